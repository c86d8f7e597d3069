// ResultRows and the per-row handlers, fed rows in the engine's callback form.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "storage/ColumnMap.h"
#include "storage/ResultRows.h"
#include "storage/RowHandlers.h"

namespace vekdb_test {
namespace {

using VEKWrapper::ColumnMap;
using VEKWrapper::ResultRows;

// One result row as the engine hands it over: nullptr in `values` stands for SQL NULL.
struct EngineRow {
  // Names and values run in parallel and must have the same length. The pointers are borrowed,
  // here from string literals, so nothing is freed.
  std::vector<const char*> names;
  std::vector<const char*> values;

  // Calls the handler as sqlite3_exec calls its callback. The casts only satisfy that signature:
  // the texts are literals, so a handler must not write to them. The column count comes from the
  // names.
  int deliver(VEKWrapper::RowHandler handler, void* argument) {
    return handler(argument, static_cast<int>(names.size()), const_cast<char**>(values.data()),
                   const_cast<char**>(names.data()));
  }
};

TEST(ResultRowsTest, AddRowAppendsEmptyCellsAndGivesConsecutivePositions) {
  ResultRows rows({"SAPCode", "ProductVersion"});
  EXPECT_EQ(rows.rowCount(), 0);
  EXPECT_EQ(rows.columnCount(), 2);

  for (int32_t expected = 0; expected < 3; ++expected) {
    // A start value that no row can have, so an addRow that left the position unset would be
    // noticed.
    int32_t position = -7;
    ASSERT_TRUE(rows.addRow(position));
    EXPECT_EQ(position, expected);
  }
  EXPECT_EQ(rows.rowCount(), 3);
  std::string cell = "untouched";
  // The last row and last column: the new cells must be readable as empty text without having been
  // set.
  ASSERT_TRUE(rows.valueAt(2, 1, cell));
  EXPECT_EQ(cell, "");
}

TEST(ResultRowsTest, ColumnIndexMatchesExactBytesAndFindsTheFirstOfDuplicates) {
  ResultRows rows({"Value", "Key", "Value"});
  EXPECT_EQ(rows.columnIndex("Value"), 0);
  EXPECT_EQ(rows.columnIndex("Key"), 1);
  EXPECT_EQ(rows.columnIndex("value"), -1);
  // A mere prefix must not match, which a comparison limited to the length of the argument would
  // allow.
  EXPECT_EQ(rows.columnIndex("Valu"), -1);
  EXPECT_EQ(rows.columnIndex(""), -1);
  EXPECT_EQ(rows.columnIndex(nullptr), -1);
  EXPECT_EQ(ResultRows({}).columnIndex("Value"), -1);
}

TEST(ResultRowsTest, ValueAtOutOfRangeFailsAndLeavesTheOutputAlone) {
  ResultRows rows({"A", "B"});
  int32_t position = 0;
  rows.addRow(position);
  rows.setCell(0, 1, "b0");

  // With one row and two columns, row 1 and column 2 are the first positions outside. The extreme
  // values check that the range test comes before any arithmetic on the indexes.
  const struct {
    int32_t row;
    int32_t column;
  } outside[] = {{-1, 0}, {1, 0}, {0, 2}, {0, -1}, {INT32_MIN, 0}, {0, INT32_MAX}};
  for (const auto& c : outside) {
    std::string out = "kept";
    EXPECT_FALSE(rows.valueAt(c.row, c.column, out)) << c.row << "," << c.column;
    EXPECT_EQ(out, "kept");
  }
  // The same cell that was set, read with the same start text, shows that the failures above came
  // from the positions.
  std::string out = "kept";
  ASSERT_TRUE(rows.valueAt(0, 1, out));
  EXPECT_EQ(out, "b0");
}

TEST(RowHandlersTest, AppendResultRowStoresRequestedColumnsByExactName) {
  ResultRows rows({"Value", "SAPCode", "Missing"});
  // The row's columns come in another order than the requested ones, one of them is not wanted,
  // and "Missing" is not among them, so cells have to be placed by name.
  EngineRow row{{"SAPCode", "value", "Extra", "Value"}, {"ABCD", "lower", "x", nullptr}};
  // In the engine's callback form 0 means "go on"; any other value would abort the query.
  EXPECT_EQ(row.deliver(VEKWrapper::appendResultRow, &rows), 0);
  EngineRow second{{"Value", "SAPCode"}, {"v2", "EFGH"}};
  EXPECT_EQ(second.deliver(VEKWrapper::appendResultRow, &rows), 0);

  ASSERT_EQ(rows.rowCount(), 2);
  // "value" differs from "Value" only in case and is not stored; the NULL reads as empty.
  EXPECT_EQ(rows.cell(0, 0), "");
  EXPECT_EQ(rows.cell(0, 1), "ABCD");
  EXPECT_EQ(rows.cell(0, 2), "");
  EXPECT_EQ(rows.cell(1, 0), "v2");
  EXPECT_EQ(rows.cell(1, 1), "EFGH");
}

// The number of rows must be right even if no column is asked for, so that a caller can still tell
// whether a query matched anything.
TEST(RowHandlersTest, AppendResultRowAddsARowEvenWithoutRequestedColumns) {
  ResultRows rows({});
  EngineRow row{{"SAPCode"}, {"ABCD"}};
  row.deliver(VEKWrapper::appendResultRow, &rows);
  row.deliver(VEKWrapper::appendResultRow, &rows);
  EXPECT_EQ(rows.rowCount(), 2);
  EXPECT_EQ(rows.columnCount(), 0);
}

// A lookup of one value reads what appendResultRow would have put in the first row's cell.
TEST(RowHandlersTest, KeepFirstCellKeepsTheFirstRowsCellAsAppendResultRowWouldStoreIt) {
  // "found" says that a row came, not that it had the column: with "value" instead of "Value", or
  // with no columns at all, it is true and the text is empty.
  const struct {
    const char* name;
    std::vector<EngineRow> rows;
    bool found;
    const char* text;
  } cases[] = {
      {"no row", {}, false, ""},
      {"first of two", {{{"Value"}, {"one"}}, {{"Value"}, {"two"}}}, true, "one"},
      {"NULL", {{{"Value"}, {nullptr}}, {{"Value"}, {"two"}}}, true, ""},
      {"other letter case", {{{"value"}, {"lower"}}}, true, ""},
      {"among others", {{{"SAPCode", "Value", "Extra"}, {"ABCD", "v", "x"}}}, true, "v"},
      {"no column", {{{}, {}}}, true, ""},
  };
  // Copied rather than bound by reference, because deliver() is not const and the table is.
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    VEKWrapper::FirstCell first("Value");
    ResultRows rows({"Value"});
    for (EngineRow& row : c.rows) {
      // Both handlers get the same rows, so the shortcut is checked against the general handler as
      // well as against the table.
      EXPECT_EQ(row.deliver(VEKWrapper::keepFirstCell, &first), 0);
      row.deliver(VEKWrapper::appendResultRow, &rows);
    }
    EXPECT_EQ(first.found, c.found);
    EXPECT_EQ(first.text, c.text);
    EXPECT_EQ(first.found, rows.rowCount() > 0);
    // Without a row there is no cell (0, 0) to compare with.
    if (rows.rowCount() > 0) {
      EXPECT_EQ(first.text, rows.cell(0, 0));
    }
  }
}

TEST(RowHandlersTest, FillMapValuesOverwritesOnlyExistingKeysAndTheLastRowWins) {
  ColumnMap wanted{{"Value", "old"}, {"Other", "keep"}};
  EngineRow first{{"Key", "Value"}, {"schema_version", "1"}};
  // The later row brings a NULL for the wanted key and a column that differs from it in case
  // alone.
  EngineRow second{{"Key", "Value", "value"}, {"schema_version", nullptr, "lower"}};

  EXPECT_EQ(first.deliver(VEKWrapper::fillMapValues, &wanted), 0);
  EXPECT_EQ(wanted, (ColumnMap{{"Value", "1"}, {"Other", "keep"}}));
  EXPECT_EQ(second.deliver(VEKWrapper::fillMapValues, &wanted), 0);
  // No key is added ("Key", "value"), NULL becomes the empty text.
  EXPECT_EQ(wanted, (ColumnMap{{"Value", ""}, {"Other", "keep"}}));
}

TEST(RowHandlersTest, CountRowReadsTheLeadingDecimalOfAOneColumnRow) {
  // Reading stops at the first character that does not fit, so "12abc" gives 12 and "2.9" gives 2.
  // Values beyond the range are clamped: 2147483648 is one more than INT32_MAX and becomes it,
  // while -2147483648 is INT32_MIN itself.
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"2", 2},
      {"12abc", 12},
      {"-3", -3},
      {"+4", 4},
      {"  \t 7", 7},
      {"abc", 0},
      {"", 0},
      {nullptr, 0},
      {"- 5", 0},
      {"2.9", 2},
      {"99999999999999999999", INT32_MAX},
      {"-99999999999999999999", INT32_MIN},
      {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN},
  };
  for (const auto& c : cases) {
    // None of the expected values is -99, so a handler that left the integer alone would fail,
    // also where 0 is expected.
    int32_t value = -99;
    EngineRow row{{"count(*)"}, {c.text}};
    EXPECT_EQ(row.deliver(VEKWrapper::countRow, &value), 0);
    EXPECT_EQ(value, c.expected) << (c.text ? c.text : "NULL");
  }
}

// With two columns or none the handler cannot tell which cell is the count, so the caller's value
// has to survive.
TEST(RowHandlersTest, CountRowLeavesTheIntegerForOtherColumnCounts) {
  int32_t value = 41;
  EngineRow two{{"a", "b"}, {"1", "2"}};
  two.deliver(VEKWrapper::countRow, &value);
  EXPECT_EQ(value, 41);
  EngineRow none{{}, {}};
  none.deliver(VEKWrapper::countRow, &value);
  EXPECT_EQ(value, 41);
}

TEST(RowHandlersTest, IgnoreRowsContinues) {
  // The handler is given a null argument and so must not rely on one.
  EngineRow row{{"a"}, {"1"}};
  EXPECT_EQ(row.deliver(VEKWrapper::ignoreRows, nullptr), 0);
}

}  // namespace
}  // namespace vekdb_test
