// What a removal deleted and added, recorded as its statements run by temporary triggers on the
// connection's own temporary schema, so that neither memory nor the shared file holds a copy of
// every table: the record grows with what is removed, and the file gets no object of ours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VEKWrapper {

class VEKDBCommunicator;

// The rows of one table that went, and any that appeared; each row's cells in the table's
// declared column order, rows sorted.
struct TableChange {
  std::string table;
  std::vector<std::string> columns;
  std::vector<std::vector<std::string>> removed;
  std::vector<std::vector<std::string>> added;

  bool operator==(const TableChange& other) const {
    return table == other.table && removed == other.removed && added == other.added;
  }
  bool operator!=(const TableChange& other) const { return !(*this == other); }
};

// The names of the tables a removal is recorded in, in the schema's order.
std::vector<std::string> recordedTables();

// The change of the product table, whose removed rows are the products that went; null when
// the changes hold none.
const TableChange* productTableChange(const std::vector<TableChange>& changes);

class RemovalRecord {
 public:
  explicit RemovalRecord(VEKDBCommunicator& communicator) : communicator_(communicator) {}
  // Drops the triggers and tables start() made.
  ~RemovalRecord();
  RemovalRecord(const RemovalRecord&) = delete;
  RemovalRecord& operator=(const RemovalRecord&) = delete;

  // Begins recording every delete from and insert into the installation tables. Made outside
  // the removal's transaction, so that a trigger of another program that ends the transaction
  // early leaves the record of what ran after it in place.
  int32_t start();

  // The changes recorded so far, tables in the schema's order, tables without change left out;
  // a row deleted and put back again counts as neither.
  int32_t changes(std::vector<TableChange>& out);

  // For the recorded deletes in `reported`, which of their rows the file still holds, by table;
  // asks for those keys only.
  int32_t stillPresent(const std::vector<TableChange>& reported, std::vector<TableChange>& present);

 private:
  void stop();

  VEKDBCommunicator& communicator_;
  bool started_ = false;
};

}  // namespace VEKWrapper
