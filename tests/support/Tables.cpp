#include "support/Tables.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>

namespace vekdb_test {

namespace {

std::string errorRow(sqlite3* db) { return std::string("<error: ") + sqlite3_errmsg(db) + ">"; }

// Appends the rows of `sql`, and when the engine fails, a row saying why; false then.
bool readRows(sqlite3* db, const std::string& sql, Rows& rows) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
    rows.push_back({errorRow(db)});
    return false;
  }
  int step = SQLITE_ROW;
  while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
    rows.emplace_back();
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
      rows.back().push_back(text != nullptr ? text : "<null>");
    }
  }
  if (step != SQLITE_DONE) rows.push_back({errorRow(db)});
  sqlite3_finalize(statement);
  return step == SQLITE_DONE;
}

// The file opened as the next program to read it opens it: writable, so that a journal left by
// a killed writer is rolled back first. A missing file is not created.
class Reader {
 public:
  explicit Reader(const std::string& path) {
    std::error_code error;
    exists_ = std::filesystem::exists(std::filesystem::u8path(path), error);
    if (exists_ &&
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      openError_ = errorRow(db_);
    }
    if (db_ != nullptr) sqlite3_busy_timeout(db_, 5000);
  }
  ~Reader() { sqlite3_close(db_); }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // The names of the file's tables; none when not even the schema can be read.
  std::optional<std::set<std::string>> tables() {
    if (!exists_) return std::set<std::string>{};
    Rows names;
    if (!openError_.empty() ||
        !readRows(db_, "SELECT name FROM sqlite_master WHERE type = 'table'", names)) {
      return std::nullopt;
    }
    std::set<std::string> tables;
    for (const auto& name : names) tables.insert(name[0]);
    return tables;
  }

  Rows sorted(const std::string& table) {
    Rows rows;
    if (!exists_) {
      rows.push_back({"<error: no such file>"});
    } else if (!openError_.empty()) {
      rows.push_back({openError_});
    } else {
      (void)readRows(db_, "SELECT * FROM \"" + table + "\"", rows);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }

 private:
  bool exists_ = false;
  sqlite3* db_ = nullptr;
  std::string openError_;
};

}  // namespace

std::map<std::string, Rows> snapshot(const std::string& path) {
  Reader reader(path);
  // When not even the schema can be read, every table is tried and shows why it cannot be.
  const std::optional<std::set<std::string>> tables = reader.tables();
  std::map<std::string, Rows> snapshot;
  for (const char* table : kRecordTables) {
    if (!tables || tables->count(table) != 0) snapshot[table] = reader.sorted(table);
  }
  return snapshot;
}

Rows sortedRows(const std::string& path, const std::string& table) {
  return Reader(path).sorted(table);
}

std::set<std::string> allRows(const std::string& path) {
  std::set<std::string> rows;
  for (const auto& [table, tableRows] : snapshot(path)) {
    for (const auto& row : tableRows) {
      std::string text = table;
      for (const std::string& cell : row) text += "|" + cell;
      rows.insert(text);
    }
  }
  return rows;
}

}  // namespace vekdb_test
