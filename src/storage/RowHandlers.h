// Per-row callbacks for VEKSqlite::executeQuery, in the engine's exec-callback form: handler
// argument, column count, column texts (null for SQL NULL), column names. All return 0.
#pragma once

#include <cstdint>
#include <string>

namespace VEKWrapper {

using RowHandler = int (*)(void* argument, int columnCount, char** values, char** names);

// Does nothing.
int ignoreRows(void* argument, int columnCount, char** values, char** names);

// For a one-column row, stores the column's leading decimal number into the int32_t argument.
int countRow(void* argument, int columnCount, char** values, char** names);

// Adds one to the int64_t argument per row; for a caller that needs to know only how many.
int tallyRow(void* argument, int columnCount, char** values, char** names);

// What keepFirstCell keeps: the text of the named column in the first row, found by exact name
// as appendResultRow finds it (an SQL NULL, or a row without the column, gives the empty text).
struct FirstCell {
  explicit FirstCell(const char* wanted) : column(wanted) {}
  const char* column;
  std::string text;
  bool found = false;  // whether a row came
};

// Keeps the FirstCell argument's column of the first row and ignores the rows after it: for a
// lookup of one value, which needs no table of rows.
int keepFirstCell(void* argument, int columnCount, char** values, char** names);

// Copies the columns whose names are keys of the ColumnMap argument into it.
int fillMapValues(void* argument, int columnCount, char** values, char** names);

// Appends a row to the ResultRows argument, filling the requested columns.
int appendResultRow(void* argument, int columnCount, char** values, char** names);

// Leading blanks, an optional sign, then digits up to the first other character; 0 without
// digits, clamped to the 32-bit range.
int32_t leadingDecimal(const char* text);

}  // namespace VEKWrapper
