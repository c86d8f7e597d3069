// The SQL texts that column maps turn into. Values are always written as single-quoted literals
// with embedded quotes doubled; column and table names are always the system's own constants
// and are written as they stand.
#pragma once

#include <string>
#include <vector>

#include "storage/ColumnConditions.h"
#include "storage/ColumnMap.h"

namespace VEKWrapper {

// 'value', with every ' inside doubled.
std::string makeValueLiteral(const std::string& value);

// " WHERE A == 'x' AND B == 'y'" in map order, or the empty text for an empty map.
std::string makeWhereClause(const ColumnMap& conditions);

// "INSERT OR REPLACE INTO table( A, B ) VALUES ( 'x', 'y' )"
std::string makeInsertOrReplaceStatement(const char* table, const ColumnMap& values);

// "DELETE FROM table WHERE ..."
std::string makeDeleteStatement(const ColumnMap& conditions, const char* table);

// "SELECT  A, B  FROM table WHERE ...", or "SELECT  *  FROM table..." without columns.
std::string makeSelectStatement(const ColumnMap& conditions, const char* table,
                                const std::vector<std::string>& columns);

// The texts of makeSelectStatement and makeDeleteStatement for conditions held as borrowed
// texts, appended to `out`: the queries that run once per product build them into a buffer
// that keeps its room from one statement to the next.
void appendSelectStatement(std::string& out, const ColumnConditions& conditions, const char* table,
                           const char* const* columns, std::size_t columnCount);
void appendSelectStatement(std::string& out, const ColumnConditions& conditions, const char* table,
                           const std::vector<std::string>& columns);
void appendDeleteStatement(std::string& out, const ColumnConditions& conditions, const char* table);

// "SELECT * FROM table WHERE ..."
std::string makeSelectEverythingStatement(const ColumnMap& conditions, const char* table);

}  // namespace VEKWrapper
