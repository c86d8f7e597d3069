// Selects whose values travel as bound parameters: for questions asked with texts from outside
// (a product code typed on a command line), which must never become part of a statement's text.
#include <sqlite3.h>

#include <utility>

#include "storage/VEKSqlite.h"
#include "util/Log.h"

namespace VEKWrapper {

using VAVORadid::logNarrow;

namespace {

// One attempt: prepare, bind, step through every row. The engine's code of the attempt.
int selectOnce(sqlite3* db, const char* sql, const std::vector<std::string>& values,
               ResultRows& rows) {
  sqlite3_stmt* statement = nullptr;
  int result = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
  if (result != SQLITE_OK) return result;
  if (static_cast<std::size_t>(sqlite3_bind_parameter_count(statement)) != values.size()) {
    sqlite3_finalize(statement);
    return SQLITE_RANGE;
  }
  for (std::size_t i = 0; i < values.size() && result == SQLITE_OK; ++i) {
    result = sqlite3_bind_text(statement, static_cast<int>(i + 1), values[i].c_str(),
                               static_cast<int>(values[i].size()), SQLITE_TRANSIENT);
  }
  if (result == SQLITE_OK) {
    const int columnCount = sqlite3_column_count(statement);
    std::vector<int32_t> targets;
    for (int c = 0; c < columnCount; ++c) {
      targets.push_back(rows.columnIndex(sqlite3_column_name(statement, c)));
    }
    while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
      int32_t row = 0;
      rows.addRow(row);
      for (int c = 0; c < columnCount; ++c) {
        if (targets[c] < 0) continue;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
        if (text == nullptr && sqlite3_errcode(db) == SQLITE_NOMEM) {
          result = SQLITE_NOMEM;
          break;
        }
        rows.setCell(row, targets[c], text);
      }
      if (result == SQLITE_NOMEM) break;
    }
    if (result == SQLITE_DONE) result = SQLITE_OK;
  }
  sqlite3_finalize(statement);
  return result;
}

}  // namespace

bool VEKSqlite::selectWithBoundValues(const char* sql, const std::vector<std::string>& values,
                                      ResultRows& rows) {
  if (db_ == nullptr || sql == nullptr) {
    logNarrow(logSink_, "VEKSqlite not initialized. Not executing the SQL Query");
    return false;
  }
  int result = SQLITE_BUSY;
  // As executeQuery: each attempt already waits through the busy timeout. The rows of an
  // attempt that met a lock part-way are dropped, so that none is counted twice.
  for (int attempt = 0; result == SQLITE_BUSY && attempt < kStatementAttempts; ++attempt) {
    ResultRows attemptRows(rows.columnNames());
    result = selectOnce(db_, sql, values, attemptRows);
    if (result == SQLITE_OK && rows.rowCount() == 0) {
      rows = std::move(attemptRows);
    } else if (result == SQLITE_OK) {
      for (int32_t r = 0; r < attemptRows.rowCount(); ++r) {
        int32_t row = 0;
        rows.addRow(row);
        for (int32_t c = 0; c < attemptRows.columnCount(); ++c) {
          rows.setCell(row, c, attemptRows.cell(r, c).c_str());
        }
      }
    }
  }
  lastResult_ = result;
  if (result != SQLITE_OK) {
    logNarrow(logSink_, "ERROR Failed to execute select query <%s>: %s", sql, sqlite3_errmsg(db_));
    return false;
  }
  return true;
}

}  // namespace VEKWrapper
