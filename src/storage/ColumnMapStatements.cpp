// Column-map statements: the texts, and the VEKSqlite operations that run them.
#include <cstring>

#include "storage/Schema.h"
#include "storage/StatementText.h"
#include "storage/VEKSqlite.h"
#include "util/Log.h"

namespace VEKWrapper {

using VAVORadid::logError;
using VAVORadid::logNarrow;

namespace {

// Statements are built by appending into one buffer reserved up front. The listing builds one
// per installed product, and building them from temporaries took over a third of the library's
// own instructions there.
void appendValueLiteral(std::string& out, const std::string& value) {
  out += '\'';
  std::size_t start = 0;
  for (std::size_t quote = value.find('\''); quote != std::string::npos;
       quote = value.find('\'', start)) {
    out.append(value, start, quote + 1 - start);
    out += '\'';
    start = quote + 1;
  }
  out.append(value, start, std::string::npos);
  out += '\'';
}

// Enough for the clause unless values hold quotes: each term adds at most 13 bytes to its name
// and value (" WHERE ", " == " and the two quotes).
std::size_t whereClauseCapacity(const ColumnMap& conditions) {
  std::size_t capacity = 0;
  for (const auto& [column, value] : conditions) capacity += column.size() + value.size() + 13;
  return capacity;
}

void appendWhereClause(std::string& out, const ColumnMap& conditions) {
  bool first = true;
  for (const auto& [column, value] : conditions) {
    out += first ? " WHERE " : " AND ";
    first = false;
    out += column;
    out += " == ";
    appendValueLiteral(out, value);
  }
}

}  // namespace

std::string makeValueLiteral(const std::string& value) {
  std::string literal;
  literal.reserve(value.size() + 2);
  appendValueLiteral(literal, value);
  return literal;
}

std::string makeWhereClause(const ColumnMap& conditions) {
  std::string clause;
  clause.reserve(whereClauseCapacity(conditions));
  appendWhereClause(clause, conditions);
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
  std::string sql;
  sql.reserve(12 + std::strlen(table) + whereClauseCapacity(conditions));
  sql += "DELETE FROM ";
  sql += table;
  appendWhereClause(sql, conditions);
  return sql;
}

std::string makeSelectStatement(const ColumnMap& conditions, const char* table,
                                const std::vector<std::string>& columns) {
  std::size_t capacity = 20 + std::strlen(table) + whereClauseCapacity(conditions);
  for (const auto& column : columns) capacity += column.size() + 2;
  std::string sql;
  sql.reserve(capacity);
  sql += "SELECT ";
  if (columns.empty()) {
    sql += " * ";
  } else {
    sql += ' ';
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i != 0) sql += ", ";
      sql += columns[i];
    }
    sql += ' ';
  }
  sql += " FROM ";
  sql += table;
  appendWhereClause(sql, conditions);
  return sql;
}

std::string makeSelectEverythingStatement(const ColumnMap& conditions, const char* table) {
  std::string sql;
  sql.reserve(14 + std::strlen(table) + whereClauseCapacity(conditions));
  sql += "SELECT * FROM ";
  sql += table;
  appendWhereClause(sql, conditions);
  return sql;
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
    logError(logSink_,
             u"ERROR deleteRecordWithMapFromTable invalid params: condition map is empty");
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
