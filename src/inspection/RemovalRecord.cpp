/*
 * Turns what was recorded per table into sorted lists of rows that went and rows that appeared.
 * start() begins recording table by table, changes() reads both sides of each table and cancels
 * what they share, and stillPresent() takes such a report back and looks its removed rows up
 * again. Tables are addressed by their index in schema::kTables, so every call has to use that
 * same order.
 */
#include "inspection/RemovalRecord.h"

#include <algorithm>

#include "inspection/InspectionQueries.h"
#include "records/VEKDBCommunicator.h"
#include "storage/Schema.h"

namespace VEKWrapper {

namespace {

// Rows that occur on both sides cancel, as often as they occur on both.
void cancelCommonRows(TableChange& change) {
  // set_difference needs both sides sorted, and it counts duplicates: removed {A, A, B} against
  // added {A} leaves removed {A, B} and added empty.
  std::sort(change.removed.begin(), change.removed.end());
  std::sort(change.added.begin(), change.added.end());
  // Both differences read the full originals, so the results go to separate vectors and replace
  // the fields only once both are done.
  std::vector<std::vector<std::string>> removed;
  std::vector<std::vector<std::string>> added;
  std::set_difference(change.removed.begin(), change.removed.end(), change.added.begin(),
                      change.added.end(), std::back_inserter(removed));
  std::set_difference(change.added.begin(), change.added.end(), change.removed.begin(),
                      change.removed.end(), std::back_inserter(added));
  change.removed = std::move(removed);
  change.added = std::move(added);
}

std::vector<std::vector<std::string>> rowsOf(const ResultRows& rows) {
  std::vector<std::vector<std::string>> out;
  for (int32_t i = 0; i < rows.rowCount(); ++i) {
    std::vector<std::string> row;
    for (int32_t c = 0; c < rows.columnCount(); ++c) row.push_back(rows.cell(i, c));
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace

std::vector<std::string> recordedTables() {
  std::vector<std::string> names;
  for (const schema::Table& table : schema::kTables) names.emplace_back(table.name);
  return names;
}

// The pointer leads into `changes` itself, so it holds only while that vector lives unmodified.
const TableChange* productTableChange(const std::vector<TableChange>& changes) {
  const auto found = std::find_if(changes.begin(), changes.end(), [](const TableChange& change) {
    return change.table == schema::kProductInstallationInfo;
  });
  return found == changes.end() ? nullptr : &*found;
}

RemovalRecord::~RemovalRecord() { stop(); }

int32_t RemovalRecord::start() {
  stop();
  // Set before the loop, so that stop() still cleans up when a table part-way through fails and
  // the earlier ones are already being recorded.
  started_ = true;
  for (std::size_t i = 0; i < schema::kTables.size(); ++i) {
    const int32_t result = startRecording(communicator_, i);
    if (result != VEKDB_OK) return result;
  }
  return VEKDB_OK;
}

void RemovalRecord::stop() {
  if (!started_) return;
  started_ = false;
  for (std::size_t i = 0; i < schema::kTables.size(); ++i) stopRecording(communicator_, i);
}

int32_t RemovalRecord::changes(std::vector<TableChange>& out) {
  out.clear();
  for (std::size_t i = 0; i < schema::kTables.size(); ++i) {
    const schema::Table& table = schema::kTables[i];
    ResultRows removed(table.columnNames());
    ResultRows added(table.columnNames());
    int32_t result = recordedRows(communicator_, i, true, removed);
    if (result == VEKDB_OK) result = recordedRows(communicator_, i, false, added);
    // On failure `out` keeps the tables finished before this one, so it is complete only with
    // VEKDB_OK.
    if (result != VEKDB_OK) return result;
    TableChange change{table.name, table.columnNames(), rowsOf(removed), rowsOf(added)};
    cancelCommonRows(change);
    if (!change.removed.empty() || !change.added.empty()) out.push_back(std::move(change));
  }
  return VEKDB_OK;
}

int32_t RemovalRecord::stillPresent(const std::vector<TableChange>& reported,
                                    std::vector<TableChange>& present) {
  present.clear();
  for (const TableChange& change : reported) {
    // A table that only gained rows has no delete to look up.
    if (change.removed.empty()) continue;
    const auto table =
        std::find_if(schema::kTables.begin(), schema::kTables.end(),
                     [&](const schema::Table& each) { return change.table == each.name; });
    if (table == schema::kTables.end()) continue;
    ResultRows rows(table->columnNames());
    // The iterator's distance from the start is the table's index, the number start() recorded it
    // under.
    const int32_t result = recordedRowsStillPresent(
        communicator_, static_cast<std::size_t>(table - schema::kTables.begin()), rows);
    if (result != VEKDB_OK) return result;
    TableChange kept{change.table, change.columns, {}, {}};
    // Only rows the report names count: one deleted and put back is reported as neither.
    for (std::vector<std::string>& row : rowsOf(rows)) {
      // The binary search relies on the reported rows being sorted, as changes() leaves them.
      if (std::binary_search(change.removed.begin(), change.removed.end(), row)) {
        kept.removed.push_back(std::move(row));
      }
    }
    std::sort(kept.removed.begin(), kept.removed.end());
    if (!kept.removed.empty()) present.push_back(std::move(kept));
  }
  return VEKDB_OK;
}

}  // namespace VEKWrapper
