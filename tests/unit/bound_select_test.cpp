// Selects with bound values: texts from outside are matched as values, never read as SQL; a
// lock held elsewhere is waited out without rows counted twice; a failure leaves the rows alone.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "storage/VEKSqlite.h"
#include "support/LockHolder.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::ResultRows;
using VEKWrapper::VEKSqlite;

// The one ? takes the SAPCode to match. The ORDER BY fixes the row order, so the tests can compare
// whole lists. The statement returns three columns, more than the rows of the tests below ask for.
constexpr const char* kSelectByCode =
    "SELECT SAPCode, ProductVersion, Status FROM product_installation_info WHERE SAPCode = ? "
    "ORDER BY ProductVersion";

// Copies every cell into nested vectors, so one comparison covers row count, column count and
// texts. No rows give an empty outer vector, which is what a bare {} expects below.
std::vector<std::vector<std::string>> cellsOf(const ResultRows& rows) {
  std::vector<std::vector<std::string>> cells;
  for (int32_t r = 0; r < rows.rowCount(); ++r) {
    cells.emplace_back();
    for (int32_t c = 0; c < rows.columnCount(); ++c) cells.back().push_back(rows.cell(r, c));
  }
  return cells;
}

class BoundSelectTest : public ::testing::Test {
 protected:
  // The helpers write through the path before the connection under test opens the file, here for
  // reading only.
  void SetUp() override {
    createCurrentDatabase(path_);
    addProduct(path_, "APP", "1.0", "64Bit");
    addProduct(path_, "APP", "2.0", "64Bit");
    addProduct(path_, "O'NEIL", "1.0", "64Bit");
    // Only APP 2.0 matches, so it supplies the one NULL among the three products.
    execSql(path_,
            "UPDATE product_installation_info SET Status = NULL WHERE ProductVersion = '2.0'");
    ASSERT_TRUE(connection_.initWithDBPath(path_.c_str(), false));
  }

  TestFolder folder_;
  // Built from folder_, so it must stay declared after it. connection_ comes last and is therefore
  // destroyed before the folder.
  const std::string path_ = folder_.file("qzvek.db");
  VEKSqlite connection_;
};

TEST_F(BoundSelectTest, ValuesMatchExactlyAndOnlyRequestedColumnsAreFilled) {
  struct Case {
    std::string value;
    std::vector<std::vector<std::string>> expected;
  } const cases[] = {
      // NULL reads as the empty text; ProductVersion was not asked for.
      {"APP", {{"APP", "1"}, {"APP", ""}}},
      {"O'NEIL", {{"O'NEIL", "1"}}},
      {"APP' OR '1'='1", {}},
      {"%", {}},
      {"app", {}},
  };
  for (const Case& c : cases) {
    // Status is the third column of the statement but the second here, so cells must be matched by
    // column name. Matching by position would give "1.0" instead of "1" for the first APP row.
    ResultRows rows({"SAPCode", "Status"});
    EXPECT_TRUE(connection_.selectWithBoundValues(kSelectByCode, {c.value}, rows)) << c.value;
    EXPECT_EQ(cellsOf(rows), c.expected) << c.value;
  }
}

TEST_F(BoundSelectTest, AFailureLeavesTheRowsAsTheyWereWithTheEnginesCode) {
  ResultRows rows({"SAPCode"});
  // One row is put in first, because an unchanged empty result would prove nothing. The same rows
  // then go through every failing case.
  ASSERT_TRUE(connection_.selectWithBoundValues(kSelectByCode, {"O'NEIL"}, rows));
  // The statement has one ?, so no value and two values are both out of range. The third statement
  // names a table that does not exist.
  struct Case {
    const char* sql;
    std::vector<std::string> values;
    int32_t code;
  } const cases[] = {
      {kSelectByCode, {}, SQLITE_RANGE},
      {kSelectByCode, {"APP", "extra"}, SQLITE_RANGE},
      {"SELECT nothing FROM nowhere WHERE a = ?", {"x"}, SQLITE_ERROR},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(connection_.selectWithBoundValues(c.sql, c.values, rows)) << c.sql;
    EXPECT_EQ(connection_.lastResult(), c.code) << c.sql;
    EXPECT_EQ(cellsOf(rows), (std::vector<std::vector<std::string>>{{"O'NEIL"}})) << c.sql;
  }
}

TEST_F(BoundSelectTest, ALockHeldElsewhereIsWaitedOutAndEveryRowCountedOnce) {
  // Longer than one attempt's busy timeout, shorter than all of them together.
  LockHolder writer(path_, 1500, "BEGIN EXCLUSIVE");
  // Without the lock the select would succeed at once and the test would pass without any waiting.
  ASSERT_TRUE(writer.holding());
  ResultRows rows({"SAPCode", "ProductVersion"});
  EXPECT_TRUE(connection_.selectWithBoundValues(kSelectByCode, {"APP"}, rows));
  // Rows kept from an interrupted attempt and read again by the next one would show up here as
  // more than two.
  EXPECT_EQ(cellsOf(rows), (std::vector<std::vector<std::string>>{{"APP", "1.0"}, {"APP", "2.0"}}));
}

}  // namespace
}  // namespace vekdb_test
