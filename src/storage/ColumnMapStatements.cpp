// Column-map statements: the VEKSqlite operations that build their texts and run them.
#include "storage/Schema.h"
#include "storage/StatementText.h"
#include "storage/VEKSqlite.h"
#include "util/Log.h"

namespace VEKWrapper {

using VAVORadid::logError;
using VAVORadid::logNarrow;

bool VEKSqlite::insertOrReplaceRecordWithMapIntoTable(const char* table, const ColumnMap& values) {
  if (table == nullptr) {
    logError(logSink_,
             u"ERROR insertOrReplaceRecordWithMapIntoTable invalid params: map or table name is "
             u"null");
    return false;
  }
  // An empty map names no column to write, so it is refused before any text is built.
  if (values.empty()) {
    logError(logSink_, u"ERROR insertOrReplaceRecordWithMapIntoTable invalid params: map is empty");
    return false;
  }
  // Kept in a local because the text is needed twice: to run the statement and, on failure, to log
  // it.
  const std::string sql = makeInsertOrReplaceStatement(table, values);
  if (!executeStatement(sql.c_str())) {
    logNarrow(logSink_, "ERROR Failed to execute insert query <%s>", sql.c_str());
    return false;
  }
  return true;
}

// True means refused, so callers return false at once. The map and the conditions deletes share it
// and pass only whether their conditions are empty; both therefore log the same messages.
bool VEKSqlite::refusesDelete(const char* table, bool withoutConditions) {
  if (table == nullptr) {
    logError(logSink_, u"ERROR deleteRecordWithMapFromTable invalid params: table name is null");
    return true;
  }
  // A delete never runs without a condition clause: an empty map would empty the table.
  if (withoutConditions) {
    logError(logSink_,
             u"ERROR deleteRecordWithMapFromTable invalid params: condition map is empty");
    return true;
  }
  return false;
}

bool VEKSqlite::runDelete(const char* sql) {
  if (!executeStatement(sql)) {
    logNarrow(logSink_, "ERROR Failed to execute delete query <%s>", sql);
    return false;
  }
  return true;
}

bool VEKSqlite::deleteRecordWithMapFromTable(const ColumnMap& conditions, const char* table) {
  if (refusesDelete(table, conditions.empty())) return false;
  // The temporary text lives until the whole expression ends, so the pointer stays valid for the
  // run and for the failure log in runDelete.
  return runDelete(makeDeleteStatement(conditions, table).c_str());
}

// Reads only the meta table. Unlike the deletes, empty conditions are not refused here, and
// `values` is not cleared before the handler receives it.
bool VEKSqlite::getMapValuesWithMapInTable(const ColumnMap& conditions, ColumnMap& values) {
  const std::string sql = makeSelectEverythingStatement(conditions, schema::kMetaTable);
  if (!executeQuery(sql.c_str(), fillMapValues, &values)) {
    logNarrow(logSink_, "ERROR Failed to execute select query <%s>", sql.c_str());
    return false;
  }
  return true;
}

// The select is built from the column list `rows` was made with, so its cells are addressed by
// that same list. Failures return false without a log entry here.
bool VEKSqlite::getRowsWithMapInTable(const ColumnMap& conditions, const char* table,
                                      ResultRows& rows) {
  if (table == nullptr) return false;
  const std::string sql = makeSelectStatement(conditions, table, rows.columnNames());
  return executeQuery(sql.c_str(), appendResultRow, &rows);
}

}  // namespace VEKWrapper
