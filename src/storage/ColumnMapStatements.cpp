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
// own instructions there. The conditions come as a ColumnMap or as ColumnConditions, both in
// name order; the columns as strings or as the system's constants.
std::string_view textOf(const std::string& text) { return text; }
std::string_view textOf(const char* text) { return text; }

void appendValueLiteral(std::string& out, std::string_view value) {
  out += '\'';
  for (std::size_t quote = value.find('\''); quote != std::string_view::npos;
       quote = value.find('\'')) {
    out.append(value.substr(0, quote + 1));
    out += '\'';
    value.remove_prefix(quote + 1);
  }
  out.append(value);
  out += '\'';
}

// Enough for the clause unless values hold quotes: each term adds at most 13 bytes to its name
// and value (" WHERE ", " == " and the two quotes).
template <typename Conditions>
std::size_t whereClauseCapacity(const Conditions& conditions) {
  std::size_t capacity = 0;
  for (const auto& [column, value] : conditions) capacity += column.size() + value.size() + 13;
  return capacity;
}

template <typename Conditions>
void appendWhereClause(std::string& out, const Conditions& conditions) {
  bool first = true;
  for (const auto& [column, value] : conditions) {
    out += first ? " WHERE " : " AND ";
    first = false;
    out.append(column);
    out += " == ";
    appendValueLiteral(out, value);
  }
}

template <typename Conditions, typename Column>
void appendSelect(std::string& out, const Conditions& conditions, const char* table,
                  const Column* columns, std::size_t columnCount) {
  const std::size_t tableLength = std::strlen(table);
  std::size_t capacity = 20 + tableLength + whereClauseCapacity(conditions);
  for (std::size_t i = 0; i < columnCount; ++i) capacity += textOf(columns[i]).size() + 2;
  out.reserve(out.size() + capacity);
  out += "SELECT ";
  if (columnCount == 0) {
    out += " * ";
  } else {
    out += ' ';
    for (std::size_t i = 0; i < columnCount; ++i) {
      if (i != 0) out += ", ";
      out.append(textOf(columns[i]));
    }
    out += ' ';
  }
  out += " FROM ";
  out.append(table, tableLength);
  appendWhereClause(out, conditions);
}

template <typename Conditions>
void appendDelete(std::string& out, const Conditions& conditions, const char* table) {
  const std::size_t tableLength = std::strlen(table);
  out.reserve(out.size() + 12 + tableLength + whereClauseCapacity(conditions));
  out += "DELETE FROM ";
  out.append(table, tableLength);
  appendWhereClause(out, conditions);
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
  appendDelete(sql, conditions, table);
  return sql;
}

std::string makeSelectStatement(const ColumnMap& conditions, const char* table,
                                const std::vector<std::string>& columns) {
  std::string sql;
  appendSelect(sql, conditions, table, columns.data(), columns.size());
  return sql;
}

void appendSelectStatement(std::string& out, const ColumnConditions& conditions,
                           const char* table, const char* const* columns,
                           std::size_t columnCount) {
  appendSelect(out, conditions, table, columns, columnCount);
}

void appendSelectStatement(std::string& out, const ColumnConditions& conditions,
                           const char* table, const std::vector<std::string>& columns) {
  appendSelect(out, conditions, table, columns.data(), columns.size());
}

void appendDeleteStatement(std::string& out, const ColumnConditions& conditions,
                           const char* table) {
  appendDelete(out, conditions, table);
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
  return runDelete(makeDeleteStatement(conditions, table).c_str());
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
