/*
 * Collects query results row by row through the caller's untyped argument, which each handler that
 * uses it casts to its own type, so the two must be paired correctly. With no rows the argument
 * keeps its initial value. Returning 0 makes the engine continue; anything else would abort the
 * query.
 */
#include "storage/RowHandlers.h"

#include <cctype>
#include <cstdint>
#include <cstring>

#include "storage/ColumnMap.h"
#include "storage/ResultRows.h"

namespace VEKWrapper {

int32_t leadingDecimal(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    // Holding at 2147483648, one past INT32_MAX, keeps long digit runs from overflowing 64 bits
    // and still lets a minus sign reach INT32_MIN: "-99999999999" gives -2147483648, without the
    // sign 2147483647.
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(value);
}

int ignoreRows(void*, int, char**, char**) { return 0; }

int countRow(void* argument, int columnCount, char** values, char**) {
  if (columnCount == 1 && argument != nullptr) {
    *static_cast<int32_t*>(argument) = leadingDecimal(values[0]);
  }
  return 0;
}

int tallyRow(void* argument, int, char**, char**) {
  ++*static_cast<int64_t*>(argument);
  return 0;
}

int keepFirstCell(void* argument, int columnCount, char** values, char** names) {
  auto& first = *static_cast<FirstCell*>(argument);
  if (first.found) return 0;
  // Set before the search, so a first row lacking the column still ends it.
  first.found = true;
  for (int i = 0; i < columnCount; ++i) {
    if (names[i] != nullptr && std::strcmp(names[i], first.column) == 0) {
      first.text = values[i] != nullptr ? values[i] : "";
    }
  }
  return 0;
}

int fillMapValues(void* argument, int columnCount, char** values, char** names) {
  auto& wanted = *static_cast<ColumnMap*>(argument);
  for (int i = 0; i < columnCount; ++i) {
    const auto entry = wanted.find(names[i]);
    // find adds no keys; with several rows the last one's values remain.
    if (entry != wanted.end()) entry->second = values[i] != nullptr ? values[i] : "";
  }
  return 0;
}

int appendResultRow(void* argument, int columnCount, char** values, char** names) {
  auto& rows = *static_cast<ResultRows*>(argument);
  int32_t row = 0;
  rows.addRow(row);
  for (int i = 0; i < columnCount; ++i) {
    const int32_t column = rows.columnIndex(names[i]);
    if (column >= 0) rows.setCell(row, column, values[i]);
  }
  return 0;
}

}  // namespace VEKWrapper
