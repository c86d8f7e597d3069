// One run of the library's removal inside a write transaction, and the difference it made to the
// file. What it reports is what the file holds: a removal that another program's trigger cut
// short, undid or ended is a failure, and every failure says, from the file read back, whether
// anything was removed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Database.h"
#include "inspection/RemovalRecord.h"
#include "storage/Transaction.h"

namespace vekdb_tool {

// A step that failed: its result code, and what went wrong in words (empty when the code says
// enough).
// What abandon() says when the rollback left the file as it was.
inline constexpr const char* kNothingWasRemoved = "nothing was removed";

struct RemovalFailure {
  int32_t result = VEKDB_OK;
  std::string detail;
  std::optional<Product> product;  // the product whose removal failed, when it was one's
};

class Removal {
 public:
  explicit Removal(Database& database) : database_(database), record_(database.communicator()) {}

  // Takes the write lock, so that a busy or unwritable file is reported before anything is read
  // or deleted, and the difference holds no other writer's changes.
  bool begin(RemovalFailure& failure);

  const std::string& path() const { return database_.path(); }

  // Runs the library's removal of each product in turn, recording what it deletes, and checks that
  // it took effect inside the transaction: that the transaction is still the engine's and every
  // product's row is gone. A product that an earlier one took along as its dependency is
  // removed already, and the library is not asked about it again.
  bool remove(const std::vector<Product>& products, RemovalFailure& failure);
  const std::vector<TableChange>& changes() const { return changes_; }

  // Commits, then reads back the rows reported deleted, and only those: each must be gone. The
  // failure's detail follows "the removal of X ".
  bool commit(RemovalFailure& failure);
  bool committed() const { return committed_; }
  // After the commit, the changes as far as the read-back confirms them: the rows it found
  // gone, and the rows that appeared; all of the transaction's changes when the file could not
  // be read back (the failure says so).
  const std::vector<TableChange>& confirmedChanges() const { return confirmed_; }

  // Rolls back and says what the file holds afterwards: "nothing was removed", or how many rows
  // went all the same (statements that ran after something ended the transaction).
  std::string abandon();

 private:
  Database& database_;
  VEKWrapper::RemovalRecord record_;
  std::optional<VEKWrapper::Transaction> transaction_;
  std::vector<TableChange> changes_;
  std::vector<TableChange> confirmed_;
  bool committed_ = false;
};

}  // namespace vekdb_tool
