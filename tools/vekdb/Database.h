// The tool's view of one database file, through the library's own communicator: opening the
// machine-wide file or a given one, the per-product questions, the reference graph and a
// private copy for dry runs. Every operation returns a VEKDB_* result code; a query that finds
// nothing gives VEKDB_OK with an empty list unless it says otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Output.h"
#include "Progress.h"
#include "TemporaryFolder.h"
#include "inspection/ProductReads.h"
#include "inspection/ProductText.h"
#include "inspection/ProductTextReads.h"
#include "inspection/ReferenceGraph.h"
#include "inspection/RemovalRecord.h"
#include "records/VEKDBCommunicator.h"

namespace vekdb_tool {

using VEKWrapper::Product;
using VEKWrapper::ProductRow;
using VEKWrapper::productText;
using VEKWrapper::ReferenceGraph;
using VEKWrapper::TableChange;

// A product named by a reference row, with the row's Type.
using Reference = VEKWrapper::ReferenceRow;
using Package = VEKWrapper::PackageRow;

class Database {
 public:
  Database() = default;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // From now on, while this object lives, a failure that `reporter` reports after a statement
  // of this database's failed with the failure's code ends with the engine's message for it.
  void explainFailuresTo(Reporter& reporter);

  // The file at `path`, which must exist. On failure `message` says what went wrong.
  int32_t open(const std::string& path, bool writable, std::string& message);

  // How long each statement may wait for another program's lock, when it must be shorter than
  // the library's own wait; set before open().
  void setLockPatience(std::chrono::milliseconds patience) { waitLine_.setPatience(patience); }

  // The file at `path`, which must exist, opened for a change the tool has shown and been asked
  // for: for writing, and held, so that no other program reads or writes it until release() or
  // the close; the schema step has not run yet, and a file of an older layout is still as it
  // was, until upgradeHeld(). Waits out another program's lock, as a statement does.
  int32_t openHeld(const std::string& path, std::string& message);
  // The library's own upgrade of a file opened held, under the hold; on failure `message` gives
  // the engine's words for the step that failed.
  int32_t upgradeHeld(std::string& message);
  // Lets other programs at a file opened held again.
  void release();

  // After open() found the file damaged: the file opened for the check alone, as far as the
  // damage lets the engine read (VEKWrapper::openPastDamage).
  int32_t openPastDamage();

  // In place of the file at `path`, a private copy of it made in `folder` and opened for writing,
  // so brought up to date by the library's own upgrade steps; the file itself is only read. For
  // a file of an older layout, which a read-only open refuses: its upgrade would write.
  int32_t openUpToDateCopy(const std::string& path, TemporaryFolder& folder, std::string& message);

  // The file at `path` for reading: itself, read-only; or, when it is of an older layout, its
  // up-to-date copy (openUpToDateCopy) in a folder of this object's own.
  int32_t openForReading(const std::string& path, std::string& message);

  // The layout version of the file whose up-to-date copy this object reads (0: the file records
  // none); empty when it reads the file itself.
  std::optional<int32_t> olderLayout() const { return olderLayout_; }

  // The database file this object reads: the one opened, or the one a copy was made of.
  const std::string& path() const { return copyOf_.empty() ? communicator_.dbPath() : copyOf_; }
  VEKWrapper::VEKDBCommunicator& communicator() { return communicator_; }

  // The product's row; VEKDB_NOT_FOUND when it is not installed.
  int32_t productRow(const Product& product, ProductRow& row);
  // VEKDB_OK with `installed` telling whether the product has a row.
  int32_t isInstalled(const Product& product, bool& installed);
  // Every meta-information key and value of the product, in the order stored.
  int32_t metaValues(const Product& product, std::vector<std::pair<std::string, std::string>>& out);
  // What vekDbGetProductInstallDir answers: the stored path, then whether it exists
  // (VEKDB_NOT_FOUND when it is not stored or does not exist; `stored` tells which).
  int32_t installDir(const Product& product, std::string& path, bool& stored);
  int32_t packages(const Product& product, std::vector<Package>& out);
  // The products this product uses, and the products that use it.
  int32_t uses(const Product& product, std::vector<Reference>& out);
  int32_t usedBy(const Product& product, std::vector<Reference>& out);
  // What vekDbGetAllTopLevelProducts lists, in its order; empty when it lists nothing.
  int32_t topLevel(std::vector<ProductRow>& out);
  int32_t installedProducts(std::vector<ProductRow>& out);
  // Every product's value of one meta-information key, in one select.
  int32_t valuesOfKey(const std::string& key, std::map<Product, std::string>& out);

  // The reference graph, read in one snapshot while a progress line says so.
  int32_t loadGraph(ReferenceGraph& graph);

  // A consistent copy of the open database into a new file.
  int32_t copyTo(const std::string& destination);

 private:
  // Whether the file at `path` is there to be opened, with the wait line set to tell of it.
  bool prepareOpen(const std::string& path, std::string& message);
  // The result of an open, with `message` saying what went wrong.
  int32_t opened(int32_t result, bool writable, std::string& message);
  int32_t referenceList(const Product& product, bool uses, std::vector<Reference>& out);

  // Declared first, so that they outlive the connection: the line it tells of every wait, and
  // the folder of a copy it may have open.
  LockWaitLine waitLine_;
  TemporaryFolder ownFolder_;
  std::string copyOf_;
  std::optional<int32_t> olderLayout_;
  VEKWrapper::VEKDBCommunicator communicator_;
  Reporter* reporter_ = nullptr;
};

}  // namespace vekdb_tool
