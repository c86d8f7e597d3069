/*
 * Reads table, column and index names from SQLite's catalogue into a StoredLayout and works out
 * what differs between two such layouts. Both readers run the same two selects inside one
 * transaction, with row callbacks filling the layout passed as their argument. One opens its own
 * read-only handle, the other borrows an open connection. Either leaves the layout empty on
 * failure, so a partial read is not mistaken for a small database.
 */
#include "storage/StoredLayout.h"

#include <sqlite3.h>

#include <algorithm>

#include "storage/Transaction.h"
#include "storage/VEKSqlite.h"

namespace VEKWrapper {

namespace {

// The table-valued pragma names each table itself, so no identifier is written into the text.
constexpr const char* kSelectColumns =
    "SELECT m.name, p.name FROM sqlite_master AS m JOIN pragma_table_info(m.name) AS p "
    "WHERE m.type = 'table' ORDER BY m.name, p.cid";
// The order matters beyond display: layoutChanges passes this list to a set difference, which
// needs sorted input.
constexpr const char* kSelectIndexes =
    "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY name";

// A NULL column arrives as a null pointer, from which no std::string may be built.
const char* cell(char** values, int column) {
  return values[column] != nullptr ? values[column] : "";
}

int addColumn(void* argument, int columnCount, char** values, char** /*names*/) {
  // A nonzero return makes sqlite3_exec stop with SQLITE_ABORT, so the whole read fails.
  if (columnCount < 2) return 1;
  static_cast<StoredLayout*>(argument)->tables[cell(values, 0)].emplace_back(cell(values, 1));
  return 0;
}

int addIndex(void* argument, int columnCount, char** values, char** /*names*/) {
  if (columnCount < 1) return 1;
  static_cast<StoredLayout*>(argument)->indexes.emplace_back(cell(values, 0));
  return 0;
}

template <typename T>
std::vector<T> without(const std::vector<T>& from, const std::vector<T>& taken) {
  std::vector<T> rest;
  // Both ranges must be sorted the same way: {a, b, c} without {a, c} gives {b}.
  std::set_difference(from.begin(), from.end(), taken.begin(), taken.end(),
                      std::back_inserter(rest));
  return rest;
}

std::vector<std::string> tableNames(const StoredLayout& layout) {
  std::vector<std::string> names;
  for (const auto& [name, columns] : layout.tables) names.push_back(name);
  return names;
}

}  // namespace

bool readStoredLayout(const char* path, StoredLayout& layout, int32_t* engineResult) {
  layout = StoredLayout{};
  sqlite3* db = nullptr;
  int result = sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr);
  if (result == SQLITE_OK) {
    sqlite3_busy_timeout(db, VEKSqlite::kBusyTimeoutMilliseconds);
    // Both in one read transaction, so that they describe one state of the file.
    result = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    if (result == SQLITE_OK) result = sqlite3_exec(db, kSelectColumns, addColumn, &layout, nullptr);
    if (result == SQLITE_OK) result = sqlite3_exec(db, kSelectIndexes, addIndex, &layout, nullptr);
    (void)sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  // Runs after a failed open too, since SQLite usually hands back a handle even then; closing null
  // does nothing.
  sqlite3_close(db);
  if (engineResult != nullptr) *engineResult = result;
  if (result != SQLITE_OK) layout = StoredLayout{};
  return result == SQLITE_OK;
}

bool readStoredLayout(VEKSqlite& connection, StoredLayout& layout) {
  layout = StoredLayout{};
  Transaction transaction(connection, kReadTransaction);
  const bool read = transaction.isActive() &&
                    connection.executeQuery(kSelectColumns, addColumn, &layout) &&
                    connection.executeQuery(kSelectIndexes, addIndex, &layout);
  (void)transaction.rollback();
  if (!read) layout = StoredLayout{};
  return read;
}

LayoutChanges layoutChanges(const StoredLayout& before, const StoredLayout& after) {
  LayoutChanges changes;
  const std::vector<std::string> beforeTables = tableNames(before);
  const std::vector<std::string> afterTables = tableNames(after);
  changes.tablesAdded = without(afterTables, beforeTables);
  for (const auto& [table, columns] : after.tables) {
    const auto earlier = before.tables.find(table);
    // A new table is reported in tablesAdded alone, without its columns.
    if (earlier == before.tables.end()) continue;
    std::vector<std::string> now = columns;
    std::vector<std::string> then = earlier->second;
    // Columns come in stored order, so copies are sorted before comparing; a mere reordering
    // therefore yields no change.
    std::sort(now.begin(), now.end());
    std::sort(then.begin(), then.end());
    for (const std::string& column : without(now, then)) {
      changes.columnsAdded.emplace_back(table, column);
    }
  }
  // Operands are swapped compared with tablesAdded: what only the earlier layout has was dropped.
  changes.indexesDropped = without(before.indexes, after.indexes);
  return changes;
}

}  // namespace VEKWrapper
