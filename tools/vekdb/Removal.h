// The recorded removal of the inspection core, in the tool's words: each step's failure as the
// sentence that follows "removing X failed: " (or "the removal of X "), with the engine's own
// message where a statement failed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Database.h"
#include "inspection/RecordedRemoval.h"

namespace vekdb_tool {

// What abandon() says when the rollback left the file as it was.
inline constexpr const char* kNothingWasRemoved = "nothing was removed";

// A step that failed: its result code, and what went wrong in words (empty when the code says
// enough).
struct RemovalFailure {
  int32_t result = VEKDB_OK;
  std::string detail;
  std::optional<Product> product;  // the product whose removal failed, when it was one's
};

class Removal {
 public:
  explicit Removal(Database& database) : Removal(database, database.path()) {}
  // A removal on a private copy, which its words call by the path of the file it was made of.
  Removal(Database& database, std::string named)
      : removal_(database.communicator()), path_(std::move(named)) {}

  bool begin(RemovalFailure& failure);

  // The file its words name.
  const std::string& path() const { return path_; }

  // Removes the products in `order`, the order the plan gives (see removalOrder).
  bool remove(const std::vector<Product>& order, RemovalFailure& failure);
  const std::vector<TableChange>& changes() const { return removal_.changes(); }

  // The failure's detail follows "the removal of X ".
  bool commit(RemovalFailure& failure);
  bool committed() const { return removal_.committed(); }
  const std::vector<TableChange>& confirmedChanges() const { return removal_.confirmedChanges(); }

  // Rolls back and says what the file holds afterwards: "nothing was removed", or how many rows
  // went all the same (statements that ran after something ended the transaction).
  std::string abandon();

 private:
  RemovalFailure inWords(const VEKWrapper::RemovalFailure& failure) const;

  VEKWrapper::RecordedRemoval removal_;
  std::string path_;
};

}  // namespace vekdb_tool
