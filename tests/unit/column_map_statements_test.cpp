// The four column-map operations on real database files, checked against what another writer
// of the same file stores and sees.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>

#include "storage/ColumnMap.h"
#include "storage/ResultRows.h"
#include "storage/Schema.h"
#include "storage/VEKSqlite.h"
#include "support/Files.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::ColumnMap;
using VEKWrapper::ResultRows;
using VEKWrapper::VEKSqlite;
namespace schema = VEKWrapper::schema;

// Ends each cell with | and each row with a newline, so an empty cell stays visible: EFGH with a
// NULL Status reads "EFGH||".
std::string cellsOf(const ResultRows& rows) {
  std::string out;
  for (int32_t r = 0; r < rows.rowCount(); ++r) {
    for (int32_t c = 0; c < rows.columnCount(); ++c) out += rows.cell(r, c) + "|";
    out += "\n";
  }
  return out;
}

// Two writers share one file. The helpers that take path_ seed and inspect it, while connection_
// runs the operations under test, so a wrong write cannot be hidden by the same code reading it
// back. The file exists before connection_ opens it, so the connection did not create it and
// closing leaves it in place.
class ColumnMapStatementsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.file("records.db");
    createCurrentDatabase(path_);
    addProduct(path_, "ABCD", "1.0", "64Bit", "1");
    // The last argument goes in as an SQL literal: the word NULL stores a real null, which query()
    // later shows as <null>.
    addProduct(path_, "EFGH", "2.0", "32Bit", "NULL");
    addMeta(path_, "ABCD", "1.0", "64Bit", "InstallDir", "/opt/abcd");
    ASSERT_TRUE(connection_.initWithDBPath(path_.c_str(), true));
  }

  // Leaves a known nonzero code in lastResult, so that a refusal can be seen not to touch it.
  void failAStatement() {
    // These assertions only leave this helper when they fail; the calling test carries on, and its
    // own checks of lastResult then show the trouble.
    ASSERT_FALSE(connection_.executeQuery("SELECT * FROM no_such_table", nullptr, nullptr));
    ASSERT_EQ(connection_.lastResult(), SQLITE_ERROR);
  }

  // Counts through the path rather than through connection_, so it still works after the
  // connection is closed. The count comes back as text.
  std::string productCount() {
    return queryValue(path_, "SELECT count(*) FROM product_installation_info");
  }

  TestFolder folder_;
  std::string path_;
  VEKSqlite connection_;
};

// Starts from a known error code. A call that reached the engine and succeeded would replace it,
// so the code is checked after each refusal and not once at the end.
TEST_F(ColumnMapStatementsTest, RefusedArgumentsRunNothingAndKeepLastResult) {
  failAStatement();
  const ColumnMap product{{"SAPCode", "ABCD"}};

  EXPECT_FALSE(connection_.insertOrReplaceRecordWithMapIntoTable(nullptr, product));
  EXPECT_EQ(connection_.lastResult(), SQLITE_ERROR);
  EXPECT_FALSE(connection_.insertOrReplaceRecordWithMapIntoTable(schema::kProductInstallationInfo,
                                                                 ColumnMap{}));
  EXPECT_EQ(connection_.lastResult(), SQLITE_ERROR);
  EXPECT_FALSE(connection_.deleteRecordWithMapFromTable(product, nullptr));
  EXPECT_EQ(connection_.lastResult(), SQLITE_ERROR);
  // An empty condition would otherwise empty the table.
  EXPECT_FALSE(
      connection_.deleteRecordWithMapFromTable(ColumnMap{}, schema::kProductInstallationInfo));
  EXPECT_EQ(connection_.lastResult(), SQLITE_ERROR);
  ResultRows rows({"SAPCode"});
  // Only the missing table name is refused here. Unlike the delete, a select with no conditions is
  // allowed and reads the whole table, as a later test shows.
  EXPECT_FALSE(connection_.getRowsWithMapInTable(product, nullptr, rows));
  EXPECT_EQ(connection_.lastResult(), SQLITE_ERROR);

  EXPECT_EQ(productCount(), "2");
}

TEST_F(ColumnMapStatementsTest, FailedExecutionsReportFalseWithTheEngineCode) {
  // A null table name is refused beforehand, but an unknown one is only found out by the engine,
  // so here lastResult does change.
  EXPECT_FALSE(connection_.insertOrReplaceRecordWithMapIntoTable("no_such_table", {{"A", "1"}}));
  EXPECT_EQ(connection_.lastResult(), SQLITE_ERROR);
  EXPECT_FALSE(connection_.deleteRecordWithMapFromTable({{"NoColumn", "1"}},
                                                        schema::kProductInstallationInfo));
  EXPECT_EQ(connection_.lastResult(), SQLITE_ERROR);
  ResultRows rows({"SAPCode"});
  EXPECT_FALSE(connection_.getRowsWithMapInTable({}, "no_such_table", rows));
  EXPECT_EQ(rows.rowCount(), 0);

  connection_.closeDB();
  VEKSqlite reader;
  // Opened with false, the connection may only read. Both writes are well formed and name real
  // columns, so the refusal comes from the engine as SQLITE_READONLY and not from a check of the
  // arguments.
  ASSERT_TRUE(reader.initWithDBPath(path_.c_str(), false));
  EXPECT_FALSE(reader.insertOrReplaceRecordWithMapIntoTable(schema::kProductInstallationInfo,
                                                            {{"SAPCode", "NEW"}}));
  EXPECT_EQ(reader.lastResult(), SQLITE_READONLY);
  EXPECT_FALSE(
      reader.deleteRecordWithMapFromTable({{"SAPCode", "ABCD"}}, schema::kProductInstallationInfo));
  EXPECT_EQ(reader.lastResult(), SQLITE_READONLY);
  reader.closeDB();
  EXPECT_EQ(productCount(), "2");
}

TEST_F(ColumnMapStatementsTest, OperationsOnAClosedConnectionFailWithoutTouchingLastResult) {
  failAStatement();
  connection_.closeDB();
  // Taken after the close, since closing may itself change the code. The test only requires that
  // the four calls below leave it as it is.
  const int32_t afterClose = connection_.lastResult();
  ColumnMap values{{"Value", "kept"}};
  ResultRows rows({"SAPCode"});
  EXPECT_FALSE(connection_.insertOrReplaceRecordWithMapIntoTable(schema::kProductInstallationInfo,
                                                                 {{"SAPCode", "NEW"}}));
  EXPECT_FALSE(connection_.deleteRecordWithMapFromTable({{"SAPCode", "ABCD"}},
                                                        schema::kProductInstallationInfo));
  EXPECT_FALSE(connection_.getMapValuesWithMapInTable({{"Key", "schema_version"}}, values));
  EXPECT_FALSE(connection_.getRowsWithMapInTable({}, schema::kProductInstallationInfo, rows));
  EXPECT_EQ(connection_.lastResult(), afterClose);
  // The output map must survive a failed call: its entry still holds the text it had before.
  EXPECT_EQ(values.at("Value"), "kept");
  EXPECT_EQ(productCount(), "2");
}

TEST_F(ColumnMapStatementsTest, SelectWithoutConditionsOrColumnsCountsEveryRow) {
  ResultRows rows({});
  // With no conditions and no columns there are no cells to store, yet each row found must still
  // be counted. The row count therefore cannot be derived from the number of cells.
  ASSERT_TRUE(connection_.getRowsWithMapInTable({}, schema::kProductInstallationInfo, rows));
  EXPECT_EQ(rows.rowCount(), 2);
  EXPECT_EQ(rows.columnCount(), 0);
}

TEST_F(ColumnMapStatementsTest, SelectAppendsAfterRowsAlreadyHeldAndReadsNullAsEmpty) {
  // The same object takes three selects in turn. The first two find the same ABCD row, which is
  // held twice because nothing removes duplicates; the third adds EFGH, whose null Status becomes
  // an empty cell.
  ResultRows rows({"SAPCode", "Status"});
  ASSERT_TRUE(connection_.getRowsWithMapInTable({{"SAPCode", "ABCD"}},
                                                schema::kProductInstallationInfo, rows));
  ASSERT_TRUE(connection_.getRowsWithMapInTable({{"SAPCode", "ABCD"}},
                                                schema::kProductInstallationInfo, rows));
  ASSERT_TRUE(connection_.getRowsWithMapInTable({{"ProcessorFamily", "32Bit"}},
                                                schema::kProductInstallationInfo, rows));
  EXPECT_EQ(cellsOf(rows), "ABCD|1|\nABCD|1|\nEFGH||\n");

  // A condition that matches nothing adds nothing.
  ASSERT_TRUE(connection_.getRowsWithMapInTable({{"SAPCode", "abcd"}},
                                                schema::kProductInstallationInfo, rows));
  EXPECT_EQ(rows.rowCount(), 3);
}

// Conditions are joined with AND: in the second case two of three match and the result is still no
// row. Values are compared as text, so "1" does not find "1.0", although the two are equal as
// numbers, and letter case and a trailing space count too.
TEST_F(ColumnMapStatementsTest, ConditionsMatchEveryColumnExactly) {
  const struct {
    ColumnMap conditions;
    int32_t expectedRows;
  } cases[] = {
      {{{"SAPCode", "ABCD"}, {"ProductVersion", "1.0"}, {"ProcessorFamily", "64Bit"}}, 1},
      {{{"SAPCode", "ABCD"}, {"ProductVersion", "1.0"}, {"ProcessorFamily", "32Bit"}}, 0},
      {{{"SAPCode", "abcd"}}, 0},
      {{{"SAPCode", "ABCD "}}, 0},
      {{{"ProductVersion", "1"}}, 0},
  };
  for (const auto& c : cases) {
    ResultRows rows({"SAPCode"});
    ASSERT_TRUE(
        connection_.getRowsWithMapInTable(c.conditions, schema::kProductInstallationInfo, rows));
    // A ColumnMap is ordered by column name, so the message shows the value of the first name in
    // that order. For the first two cases that is ProcessorFamily, which tells them apart as 64Bit
    // and 32Bit.
    EXPECT_EQ(rows.rowCount(), c.expectedRows) << c.conditions.begin()->second;
  }
}

TEST_F(ColumnMapStatementsTest, InsertOrReplaceReplacesTheRowWithTheSamePrimaryKey) {
  // The map hands its columns out by name, ProcessorFamily first, while the table begins with
  // SAPCode. The insert must therefore name its columns; by position, 64Bit would land in SAPCode.
  ColumnMap row;
  row["Status"] = "5";
  row["SAPCode"] = "ABCD";
  row["ProductVersion"] = "1.0";
  row["ProcessorFamily"] = "64Bit";
  ASSERT_TRUE(
      connection_.insertOrReplaceRecordWithMapIntoTable(schema::kProductInstallationInfo, row));
  EXPECT_EQ(connection_.lastResult(), SQLITE_OK);
  // Still two rows: the Status of ABCD went from 1 to 5 in place of a second ABCD row, and EFGH
  // was not touched.
  EXPECT_EQ(query(path_, "SELECT SAPCode, Status FROM product_installation_info ORDER BY 1"),
            (Rows{{"ABCD", "5"}, {"EFGH", "<null>"}}));
}

TEST_F(ColumnMapStatementsTest, MapValuesFromNoMatchingRowStayAsTheyWere) {
  // The keys of this map name the columns to fetch and their values are overwritten. Unrelated is
  // no column of the table read, so it must come back unchanged and must not make the call fail.
  ColumnMap values{{"Value", ""}, {"Unrelated", "u"}};
  ASSERT_TRUE(connection_.getMapValuesWithMapInTable({{"Key", "schema_version"}}, values));
  EXPECT_EQ(values, (ColumnMap{{"Unrelated", "u"}, {"Value", "2"}}));

  // Finding no row is a success. Value keeps the "2" of the call before, so a caller cannot tell a
  // missing key from the return value alone.
  ASSERT_TRUE(connection_.getMapValuesWithMapInTable({{"Key", "no_such_key"}}, values));
  EXPECT_EQ(values, (ColumnMap{{"Unrelated", "u"}, {"Value", "2"}}));
}

TEST_F(ColumnMapStatementsTest, MapValuesAlwaysReadVekMetaAndTheLastRowWins) {
  execSql(path_, "INSERT INTO vek_meta VALUES ('zz_last', NULL)");
  // Inserted last, so its row comes last and its NULL is what stays.
  ColumnMap values{{"Value", "x"}, {"Key", ""}};
  // With no conditions every row is read, and each one overwrites the entries filled by the row
  // before. A null overwrites as well, as an empty text, so "x" does not survive.
  ASSERT_TRUE(connection_.getMapValuesWithMapInTable({}, values));
  EXPECT_EQ(values, (ColumnMap{{"Key", "zz_last"}, {"Value", ""}}));

  // "SAPCode" is a column of the record tables, not of vek_meta.
  ColumnMap records{{"SAPCode", "none"}};
  // None of the requested names is a column here, and the call still succeeds with the map as it
  // was.
  ASSERT_TRUE(connection_.getMapValuesWithMapInTable({}, records));
  EXPECT_EQ(records.at("SAPCode"), "none");
}

TEST_F(ColumnMapStatementsTest, ValueWithAQuoteRoundTripsThroughAnotherWriter) {
  // Holds both kinds of quote, a comment marker and an ending that would close a literal and drop
  // a table if the text were pasted unescaped into a statement.
  const std::string tricky = "O'Brien's \"pro\" -- '); DROP TABLE vek_meta;";
  addProduct(path_, tricky, "1.0", "64Bit");
  // This is what the tricky code shrinks to when cut at its first quote. A delete that broke there
  // could hit this row, so its survival is checked below.
  addProduct(path_, "O", "1.0", "64Bit");
  addMeta(path_, tricky, "1.0", "64Bit", "Name'", "v'1");

  ResultRows rows({"Value"});
  ASSERT_TRUE(connection_.getRowsWithMapInTable({{"SAPCode", tricky}, {"Key", "Name'"}},
                                                schema::kProductInstallationMetaInfo, rows));
  ASSERT_EQ(rows.rowCount(), 1);
  EXPECT_EQ(rows.cell(0, 0), "v'1");

  ASSERT_TRUE(connection_.deleteRecordWithMapFromTable({{"SAPCode", tricky}},
                                                       schema::kProductInstallationInfo));
  EXPECT_EQ(query(path_, "SELECT SAPCode FROM product_installation_info ORDER BY 1"),
            (Rows{{"ABCD"}, {"EFGH"}, {"O"}}));
  // The table named in the tricky text still exists with its two rows.
  EXPECT_EQ(queryValue(path_, "SELECT count(*) FROM vek_meta"), "2");

  // And stored by this library, read back by the other writer byte for byte.
  ASSERT_TRUE(connection_.insertOrReplaceRecordWithMapIntoTable(
      schema::kProductInstallationMetaInfo, {{"SAPCode", tricky},
                                             {"ProductVersion", "1.0"},
                                             {"ProcessorFamily", "64Bit"},
                                             {"Key", "Name'"},
                                             {"Value", "'"}}));
  EXPECT_EQ(queryValue(path_, "SELECT Value FROM product_installation_meta_info WHERE SAPCode = " +
                                  quoted(tricky)),
            "'");
}

TEST_F(ColumnMapStatementsTest, DeleteRemovesOnlyMatchingRowsAndSucceedsWhenNoneMatch) {
  ASSERT_TRUE(connection_.deleteRecordWithMapFromTable({{"SAPCode", "NONE"}},
                                                       schema::kProductInstallationInfo));
  EXPECT_EQ(connection_.lastResult(), SQLITE_OK);
  EXPECT_EQ(productCount(), "2");
  // Each condition matches a different row: ABCD is 64Bit, and the 32Bit row is EFGH. Joined with
  // OR they would delete both; joined with AND they delete none.
  ASSERT_TRUE(connection_.deleteRecordWithMapFromTable(
      {{"SAPCode", "ABCD"}, {"ProcessorFamily", "32Bit"}}, schema::kProductInstallationInfo));
  EXPECT_EQ(productCount(), "2");
  ASSERT_TRUE(connection_.deleteRecordWithMapFromTable(
      {{"SAPCode", "ABCD"}, {"ProcessorFamily", "64Bit"}}, schema::kProductInstallationInfo));
  EXPECT_EQ(query(path_, "SELECT SAPCode FROM product_installation_info"), (Rows{{"EFGH"}}));
}

// Works without the fixture because the library itself has to create this file. That makes it a
// file the close might delete, which the last checks depend on.
TEST(ColumnMapOutsideWriterTest, RowsWrittenByTheCommandLineShellReadBack) {
  TestFolder folder;
  const std::string path = folder.file("shared.db");
  VEKSqlite connection;
  ASSERT_TRUE(connection.initWithDBPath(path.c_str(), true));
  ASSERT_TRUE(connection.createdFile());

  const std::string script = folder.file("fill.sql");
  writeFile(script,
            "INSERT INTO product_installation_info VALUES ('SHELL''S', '3.0', '32Bit', 4);\n"
            "INSERT INTO product_installation_meta_info VALUES "
            "('SHELL''S', '3.0', '32Bit', 'InstallDir', '/opt/caf\xc3\xa9 d''or');\n"
            "INSERT INTO product_installation_meta_info VALUES "
            "('SHELL''S', '3.0', '32Bit', 'Empty', NULL);\n");
  // Needs the sqlite3 shell on the path of the machine. The connection stays open meanwhile, so a
  // lock left behind by it would make this step fail.
  const std::string command = "sqlite3 '" + path + "' < '" + script + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  ResultRows rows({"Key", "Value"});
  ASSERT_TRUE(connection.getRowsWithMapInTable(
      {{"SAPCode", "SHELL'S"}, {"ProductVersion", "3.0"}, {"ProcessorFamily", "32Bit"}},
      schema::kProductInstallationMetaInfo, rows));
  // The doubled quotes of the script read back as single ones and the two UTF-8 bytes are
  // unchanged. Empty comes first although it was inserted second, so the expected order is not the
  // order of insertion.
  EXPECT_EQ(cellsOf(rows), "Empty||\nInstallDir|/opt/caf\xc3\xa9 d'or|\n");

  ResultRows products({"Status"});
  ASSERT_TRUE(connection.getRowsWithMapInTable({{"SAPCode", "SHELL'S"}},
                                               schema::kProductInstallationInfo, products));
  // The script writes 4 as a number without quotes; it is read as text.
  EXPECT_EQ(cellsOf(products), "4|\n");

  // The file now holds another writer's records: the close must keep it.
  EXPECT_TRUE(connection.closeDB());
  EXPECT_TRUE(fileExists(path));
  EXPECT_EQ(queryValue(path, "SELECT count(*) FROM product_installation_meta_info"), "2");
}

}  // namespace
}  // namespace vekdb_test
