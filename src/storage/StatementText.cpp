#include "storage/StatementText.h"

#include <cstring>
#include <string_view>

namespace VEKWrapper {

namespace {

// Statements are measured first and then written into room made for them at once. The listing
// builds one per installed product, and appending piece by piece (let alone building them from
// temporaries) cost several times what the rest of its work on a product did. The conditions
// come as a ColumnMap or as ColumnConditions, both in name order; the columns as strings or as
// the system's constants.
std::string_view textOf(const std::string& text) { return text; }
std::string_view textOf(const char* text) { return text; }

constexpr std::string_view kWhere = " WHERE ";
constexpr std::string_view kAnd = " AND ";
constexpr std::string_view kEquals = " == ";

// Values are short: a plain loop beats a search call per quote.
std::size_t quotesIn(std::string_view value) {
  std::size_t quotes = 0;
  for (const char c : value) quotes += c == '\'' ? 1 : 0;
  return quotes;
}

// Writes pieces into the room that `length` bytes past the end of `out` give them.
class TextWriter {
 public:
  TextWriter(std::string& out, std::size_t length) {
    const std::size_t start = out.size();
    out.resize(start + length);
    next_ = out.data() + start;
  }

  void put(std::string_view piece) {
    if (piece.empty()) return;  // an empty view may hold no address at all
    std::memcpy(next_, piece.data(), piece.size());
    next_ += piece.size();
  }
  void put(char c) { *next_++ = c; }

  // 'value', with every ' inside doubled.
  void putLiteral(std::string_view value) {
    put('\'');
    for (const char c : value) {
      put(c);
      if (c == '\'') put('\'');
    }
    put('\'');
  }

 private:
  char* next_;
};

std::size_t literalLength(std::string_view value) { return value.size() + quotesIn(value) + 2; }

template <typename Conditions>
std::size_t whereClauseLength(const Conditions& conditions) {
  std::size_t length = 0;
  for (const auto& [column, value] : conditions) {
    length += (length == 0 ? kWhere : kAnd).size() + column.size() + kEquals.size() +
              literalLength(value);
  }
  return length;
}

template <typename Conditions>
void putWhereClause(TextWriter& out, const Conditions& conditions) {
  bool first = true;
  for (const auto& [column, value] : conditions) {
    out.put(first ? kWhere : kAnd);
    first = false;
    out.put(column);
    out.put(kEquals);
    out.putLiteral(value);
  }
}

void appendValueLiteral(std::string& out, std::string_view value) {
  TextWriter(out, literalLength(value)).putLiteral(value);
}

template <typename Conditions>
void appendWhereClause(std::string& out, const Conditions& conditions) {
  TextWriter writer(out, whereClauseLength(conditions));
  putWhereClause(writer, conditions);
}

template <typename Conditions, typename Column>
void appendSelect(std::string& out, const Conditions& conditions, const char* table,
                  const Column* columns, std::size_t columnCount) {
  constexpr std::string_view kSelect = "SELECT ";
  constexpr std::string_view kEverything = " * ";
  constexpr std::string_view kFrom = " FROM ";
  const std::string_view tableName = table;
  // The names measured once; a longer list than any query asks for is measured again below.
  constexpr std::size_t kMeasured = 8;
  std::string_view names[kMeasured];
  const auto name = [&](std::size_t i) { return i < kMeasured ? names[i] : textOf(columns[i]); };
  std::size_t columnsLength = kEverything.size();
  if (columnCount != 0) {
    columnsLength = 2 + 2 * (columnCount - 1);  // the blanks around the list, the separators
    for (std::size_t i = 0; i < columnCount; ++i) {
      const std::string_view measured = textOf(columns[i]);
      if (i < kMeasured) names[i] = measured;
      columnsLength += measured.size();
    }
  }
  TextWriter writer(out, kSelect.size() + columnsLength + kFrom.size() + tableName.size() +
                             whereClauseLength(conditions));
  writer.put(kSelect);
  if (columnCount == 0) {
    writer.put(kEverything);
  } else {
    writer.put(' ');
    for (std::size_t i = 0; i < columnCount; ++i) {
      if (i != 0) writer.put(", ");
      writer.put(name(i));
    }
    writer.put(' ');
  }
  writer.put(kFrom);
  writer.put(tableName);
  putWhereClause(writer, conditions);
}

template <typename Conditions>
void appendDelete(std::string& out, const Conditions& conditions, const char* table) {
  constexpr std::string_view kDeleteFrom = "DELETE FROM ";
  const std::string_view tableName = table;
  TextWriter writer(out, kDeleteFrom.size() + tableName.size() + whereClauseLength(conditions));
  writer.put(kDeleteFrom);
  writer.put(tableName);
  putWhereClause(writer, conditions);
}

}  // namespace

std::string makeValueLiteral(const std::string& value) {
  std::string literal;
  appendValueLiteral(literal, value);
  return literal;
}

std::string makeWhereClause(const ColumnMap& conditions) {
  std::string clause;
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

void appendSelectStatement(std::string& out, const ColumnConditions& conditions, const char* table,
                           const char* const* columns, std::size_t columnCount) {
  appendSelect(out, conditions, table, columns, columnCount);
}

void appendSelectStatement(std::string& out, const ColumnConditions& conditions, const char* table,
                           const std::vector<std::string>& columns) {
  appendSelect(out, conditions, table, columns.data(), columns.size());
}

void appendDeleteStatement(std::string& out, const ColumnConditions& conditions,
                           const char* table) {
  appendDelete(out, conditions, table);
}

std::string makeSelectEverythingStatement(const ColumnMap& conditions, const char* table) {
  std::string sql = "SELECT * FROM ";
  sql += table;
  appendWhereClause(sql, conditions);
  return sql;
}

}  // namespace VEKWrapper
