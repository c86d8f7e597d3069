// The SQL texts that column maps turn into, character for character. Other programs read the
// same file and the statements are logged verbatim, so every blank counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/ColumnMap.h"
#include "storage/StatementText.h"

namespace vekdb_test {
namespace {

using VEKWrapper::ColumnMap;
using VEKWrapper::makeDeleteStatement;
using VEKWrapper::makeInsertOrReplaceStatement;
using VEKWrapper::makeSelectEverythingStatement;
using VEKWrapper::makeSelectStatement;
using VEKWrapper::makeValueLiteral;
using VEKWrapper::makeWhereClause;

// A value with n quotes yields a literal with 2n + 2 of them: each quote doubled, plus the
// enclosing pair. So the two-quote value gives six quotes. Double quotes and UTF-8 bytes pass
// through unchanged.
TEST(StatementTextTest, ValueLiteralsDoubleEveryQuote) {
  const struct {
    std::string value;
    std::string literal;
  } cases[] = {
      {"ABCD", "'ABCD'"},
      {"O'Brien", "'O''Brien'"},
      {"", "''"},
      {"'", "''''"},
      {"''", "''''''"},
      {"'start", "'''start'"},
      {"end'", "'end'''"},
      {"a''b'c", "'a''''b''c'"},
      {"a'); DROP TABLE vek_meta; --", "'a''); DROP TABLE vek_meta; --'"},
      {"\xc3\xa9t\xc3\xa9", "'\xc3\xa9t\xc3\xa9'"},
      {"\"64Bit\"", "'\"64Bit\"'"},
  };
  for (const auto& c : cases) EXPECT_EQ(makeValueLiteral(c.value), c.literal) << c.value;
}

TEST(StatementTextTest, WhereClauseJoinsTermsInByteOrderOfTheNames) {
  // No conditions give an empty text rather than a bare WHERE, so a statement can append the
  // clause unconditionally. The clause brings its own leading blank, as the next check shows.
  EXPECT_EQ(makeWhereClause({}), "");
  EXPECT_EQ(makeWhereClause({{"Key", "schema_version"}}), " WHERE Key == 'schema_version'");

  // Inserted out of order on purpose: upper-case letters sort before lower-case ones.
  ColumnMap conditions;
  conditions["SAPCode"] = "ABCD";
  conditions["ProductVersion"] = "1.0";
  conditions["ReferencingSAPCode"] = "R'1";
  conditions["ProcessorFamily"] = "64Bit";
  // In byte order 'P' < 'R' < 'S' < 'a', so this name comes last; an order that ignored case would
  // put it first. ProcessorFamily precedes ProductVersion because they first differ at 'c' and
  // 'd'.
  conditions["aLower"] = "x";
  EXPECT_EQ(makeWhereClause(conditions),
            " WHERE ProcessorFamily == '64Bit' AND ProductVersion == '1.0' AND "
            "ReferencingSAPCode == 'R''1' AND SAPCode == 'ABCD' AND aLower == 'x'");
}

TEST(StatementTextTest, InsertOrReplaceListsColumnsAndValuesInTheSameOrder) {
  // Value goes in before Key, yet Key leads in both lists of the result. Names and values must
  // share one order, or '2' would be stored under Key.
  ColumnMap valueFirst;
  valueFirst["Value"] = "2";
  valueFirst["Key"] = "schema_version";
  EXPECT_EQ(makeInsertOrReplaceStatement("vek_meta", valueFirst),
            "INSERT OR REPLACE INTO vek_meta( Key, Value ) VALUES ( 'schema_version', '2' )");

  EXPECT_EQ(makeInsertOrReplaceStatement("vek_meta", {{"Key", "it's"}}),
            "INSERT OR REPLACE INTO vek_meta( Key ) VALUES ( 'it''s' )");
  // An empty value is written as '' and its column stays in the list; it is neither skipped nor
  // turned into NULL.
  EXPECT_EQ(
      makeInsertOrReplaceStatement("product_installation_info", {{"Status", ""},
                                                                 {"SAPCode", "ABCD"},
                                                                 {"ProductVersion", "1.0"},
                                                                 {"ProcessorFamily", "32Bit"}}),
      "INSERT OR REPLACE INTO product_installation_info( ProcessorFamily, ProductVersion, "
      "SAPCode, Status ) VALUES ( '32Bit', '1.0', 'ABCD', '' )");
}

TEST(StatementTextTest, DeleteCarriesTheWhereClauseAndNothingAfterIt) {
  // The conditions come first and the table second here, the reverse of
  // makeInsertOrReplaceStatement. The expected text ends at the last literal, without a semicolon.
  EXPECT_EQ(makeDeleteStatement(
                {{"SAPCode", "ABCD"}, {"ProductVersion", "1.0"}, {"ProcessorFamily", "64Bit"}},
                "product_installation_info"),
            "DELETE FROM product_installation_info WHERE ProcessorFamily == '64Bit' AND "
            "ProductVersion == '1.0' AND SAPCode == 'ABCD'");
}

TEST(StatementTextTest, SelectPutsTwoBlanksAroundTheColumnList) {
  const struct {
    // An empty list selects every column: it becomes a single * with the same two blanks on either
    // side.
    std::vector<std::string> columns;
    // With no conditions the statement ends right after the table name, with no trailing blank.
    ColumnMap conditions;
    std::string expected;
  } cases[] = {
      {{"Value"},
       {{"SAPCode", "ABCD"}, {"ProductVersion", "1.0"}, {"Key", "InstallDir"}},
       "SELECT  Value  FROM product_installation_meta_info WHERE Key == 'InstallDir' AND "
       "ProductVersion == '1.0' AND SAPCode == 'ABCD'"},
      // The caller's column order is kept, not sorted.
      {{"SAPCode", "ProductVersion", "ProcessorFamily"},
       {},
       "SELECT  SAPCode, ProductVersion, ProcessorFamily  FROM product_installation_meta_info"},
      {{}, {}, "SELECT  *  FROM product_installation_meta_info"},
      {{}, {{"Key", "a'b"}}, "SELECT  *  FROM product_installation_meta_info WHERE Key == 'a''b'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(makeSelectStatement(c.conditions, "product_installation_meta_info", c.columns),
              c.expected);
  }
}

TEST(StatementTextTest, SelectEverythingHasSingleBlanks) {
  // This asks for the same rows as makeSelectStatement with no columns, but the texts differ in
  // their blanks: "SELECT * FROM" here, "SELECT  *  FROM" there. Swapping one function for the
  // other would change the logged statement.
  EXPECT_EQ(makeSelectEverythingStatement({{"Key", "schema_version"}}, "vek_meta"),
            "SELECT * FROM vek_meta WHERE Key == 'schema_version'");
  EXPECT_EQ(makeSelectEverythingStatement({}, "vek_meta"), "SELECT * FROM vek_meta");
}

}  // namespace
}  // namespace vekdb_test
