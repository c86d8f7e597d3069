// Column-map statements: the texts, and the VEKSqlite operations that run them.
#include <cstring>

#include "storage/Schema.h"
#include "storage/StatementText.h"
#include "storage/VEKSqlite.h"
#include "util/Log.h"

namespace VEKWrapper {

using VAVORadid::logError;
using VAVORadid::logNarrow;

std::string makeValueLiteral(const std::string& value) {
  std::string literal;
  literal.reserve(value.size() + 2);
  literal += '\'';
  for (const char c : value) {
    if (c == '\'') literal += '\'';
    literal += c;
  }
  literal += '\'';
  return literal;
}

std::string makeWhereClause(const ColumnMap& conditions) {
  std::string clause;
  for (const auto& [column, value] : conditions) {
    clause += clause.empty() ? " WHERE " : " AND ";
    clause += column;
    clause += " == ";
    clause += makeValueLiteral(value);
  }
  return clause;
}

std::string makeInsertOrReplaceStatement(const char* table, const ColumnMap& values) {
  std::string columns;
  std::string literals;
  for (const auto& [column, value] : values) {
    if (!columns.empty()) {
      columns += ", ";
      literals += ", ";
    }
    columns += column;
    literals += makeValueLiteral(value);
  }
  return std::string("INSERT OR REPLACE INTO ") + table + "( " + columns + " ) VALUES ( " +
         literals + " )";
}

std::string makeDeleteStatement(const ColumnMap& conditions, const char* table) {
  return std::string("DELETE FROM ") + table + makeWhereClause(conditions);
}

std::string makeSelectStatement(const ColumnMap& conditions, const char* table,
                                const std::vector<std::string>& columns) {
  std::string list;
  for (const auto& column : columns) {
    if (!list.empty()) list += ", ";
    list += column;
  }
  list = columns.empty() ? " * " : " " + list + " ";
  return "SELECT " + list + " FROM " + table + makeWhereClause(conditions);
}

std::string makeSelectEverythingStatement(const ColumnMap& conditions, const char* table) {
  return std::string("SELECT * FROM ") + table + makeWhereClause(conditions);
}

bool VEKSqlite::insertOrReplaceRecordWithMapIntoTable(const char* table, const ColumnMap& values) {
  if (table == nullptr) {
    logError(logSink_,
             u"ERROR insertOrReplaceRecordWithMapIntoTable invalid params: map or table name is "
             u"null");
    return false;
  }
  if (values.empty()) {
    logError(logSink_, u"ERROR insertOrReplaceRecordWithMapIntoTable invalid params: map is empty");
    return false;
  }
  const std::string sql = makeInsertOrReplaceStatement(table, values);
  if (!executeStatement(sql.c_str())) {
    logNarrow(logSink_, "ERROR Failed to execute insert query <%s>", sql.c_str());
    return false;
  }
  return true;
}

bool VEKSqlite::deleteRecordWithMapFromTable(const ColumnMap& conditions, const char* table) {
  if (table == nullptr) {
    logError(logSink_, u"ERROR deleteRecordWithMapFromTable invalid params: table name is null");
    return false;
  }
  // A delete never runs without a condition clause: an empty map would empty the table.
  if (conditions.empty()) {
    logError(logSink_, u"ERROR deleteRecordWithMapFromTable invalid params: condition map is empty");
    return false;
  }
  const std::string sql = makeDeleteStatement(conditions, table);
  if (!executeStatement(sql.c_str())) {
    logNarrow(logSink_, "ERROR Failed to execute delete query <%s>", sql.c_str());
    return false;
  }
  return true;
}

bool VEKSqlite::getMapValuesWithMapInTable(const ColumnMap& conditions, ColumnMap& values) {
  const std::string sql = makeSelectEverythingStatement(conditions, schema::kMetaTable);
  if (!executeQuery(sql.c_str(), fillMapValues, &values)) {
    logNarrow(logSink_, "ERROR Failed to execute select query <%s>", sql.c_str());
    return false;
  }
  return true;
}

bool VEKSqlite::getRowsWithMapInTable(const ColumnMap& conditions, const char* table,
                                      ResultRows& rows) {
  if (table == nullptr) return false;
  const std::string sql = makeSelectStatement(conditions, table, rows.columnNames());
  return executeQuery(sql.c_str(), appendResultRow, &rows);
}

}  // namespace VEKWrapper
