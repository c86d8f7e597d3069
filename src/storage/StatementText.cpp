#include "storage/StatementText.h"

#include <cstring>

namespace VEKWrapper {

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

}  // namespace VEKWrapper
