// Record filters: which fields turn into conditions, under which column names, in which order.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "records/RecordFilter.h"
#include "storage/Schema.h"
#include "storage/VEKSqlite.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::ColumnMap;
using VEKWrapper::makeFilterMap;
using VEKWrapper::processorFamilyFromText;
using VEKWrapper::processorFamilyText;
using VEKWrapper::RecordFilter;

using Entries = std::vector<std::pair<std::string, std::string>>;

// Copies the pairs in the map's own iteration order, so comparing the result with an expected list
// checks the order of the conditions as well as their names and values.
Entries entriesOf(const ColumnMap& map) { return Entries(map.begin(), map.end()); }

TEST(RecordFilterTest, EmptyFilterGivesEmptyMapAndADeleteWithItIsRefused) {
  EXPECT_TRUE(makeFilterMap(RecordFilter{}).empty());

  TestFolder folder;
  const std::string path = folder.file("filter.db");
  createCurrentDatabase(path);
  // The two rows differ in code, version and family, and both must survive: a delete carried out
  // without conditions would match them both and bring the count from 2 to 0.
  addProduct(path, "ABC", "1.0", "64Bit");
  addProduct(path, "DEF", "2.0", "32Bit");

  VEKWrapper::VEKSqlite connection;
  ASSERT_TRUE(connection.initWithDBPath(path.c_str(), true));
  EXPECT_FALSE(connection.deleteRecordWithMapFromTable(
      makeFilterMap(RecordFilter{}), VEKWrapper::schema::kProductInstallationInfo));
  connection.closeDB();
  // Counts through the path after the connection is closed, so the result comes from the database
  // and not only from the refused call's return value.
  EXPECT_EQ(queryValue(path, "SELECT COUNT(*) FROM product_installation_info"), "2");
}

TEST(RecordFilterTest, EveryFieldGivenListsItsConditionsInColumnNameOrder) {
  RecordFilter filter;
  // The fields are set in another order than the expected list: the code assigned first comes out
  // last, as SAPCode. The three versions and the two families differ, so a value landing under the
  // wrong column would show.
  filter.sapCode = "SAP";
  filter.productVersion = "1.0";
  filter.processorFamily = Family64Bit;
  filter.packageName = "pkg";
  filter.packageVersion = "2.0";
  filter.key = "Name";
  filter.referencingSapCode = "RSAP";
  filter.referencingProductVersion = "3.0";
  filter.referencingProcessorFamily = Family32Bit;

  // The order is alphabetical by column name: ProcessorFamily precedes ProductVersion because
  // "Proc" sorts before "Prod".
  const Entries expected = {
      {"Key", "Name"},
      {"PackageName", "pkg"},
      {"PackageVersion", "2.0"},
      {"ProcessorFamily", "64Bit"},
      {"ProductVersion", "1.0"},
      {"ReferencingProcessorFamily", "32Bit"},
      {"ReferencingProductVersion", "3.0"},
      {"ReferencingSAPCode", "RSAP"},
      {"SAPCode", "SAP"},
  };
  EXPECT_EQ(entriesOf(makeFilterMap(filter)), expected);
}

TEST(RecordFilterTest, OnlyFamiliesZeroAndOneAddACondition) {
  struct Case {
    ProcessorFamily family;
    const char* text;  // null: no condition
  };
  // Besides the two known families and FamilyNotGiven, out-of-range numbers up to both ends of the
  // 32-bit range must add no condition, rather than one with an empty text.
  const Case cases[] = {
      {Family32Bit, "32Bit"}, {Family64Bit, "64Bit"}, {FamilyNotGiven, nullptr}, {-1, nullptr},
      {5, nullptr},           {INT32_MIN, nullptr},   {INT32_MAX, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.family);
    RecordFilter own;
    own.processorFamily = c.family;
    RecordFilter referencing;
    referencing.referencingProcessorFamily = c.family;
    // Null is handled apart because the expected entries hold std::string, which must not be built
    // from a null pointer.
    if (c.text == nullptr) {
      EXPECT_TRUE(makeFilterMap(own).empty());
      EXPECT_TRUE(makeFilterMap(referencing).empty());
    } else {
      EXPECT_EQ(entriesOf(makeFilterMap(own)), (Entries{{"ProcessorFamily", c.text}}));
      EXPECT_EQ(entriesOf(makeFilterMap(referencing)),
                (Entries{{"ReferencingProcessorFamily", c.text}}));
    }
  }
}

TEST(RecordFilterTest, EmptyTextIsAConditionAndNullIsNone) {
  RecordFilter filter;
  filter.sapCode = "";
  filter.key = "";
  EXPECT_EQ(entriesOf(makeFilterMap(filter)), (Entries{{"Key", ""}, {"SAPCode", ""}}));

  // Conditions on the referencing side stand alone; no column of the product's own is added for
  // them.
  RecordFilter referencingOnly;
  referencingOnly.referencingSapCode = "R";
  referencingOnly.referencingProductVersion = "";
  referencingOnly.referencingProcessorFamily = Family64Bit;
  EXPECT_EQ(entriesOf(makeFilterMap(referencingOnly)),
            (Entries{{"ReferencingProcessorFamily", "64Bit"},
                     {"ReferencingProductVersion", ""},
                     {"ReferencingSAPCode", "R"}}));
}

TEST(RecordFilterTest, FamilyTextsRoundTripAndOnlyExactTextsNameAFamily) {
  EXPECT_STREQ(processorFamilyText(Family32Bit), "32Bit");
  EXPECT_STREQ(processorFamilyText(Family64Bit), "64Bit");
  // The elements of a braced list in a range-based for must share one type, hence the explicit
  // conversion of FamilyNotGiven. EXPECT_STREQ tells an empty text from null, so these families
  // must give "" and not a null pointer.
  for (const ProcessorFamily family : {ProcessorFamily{FamilyNotGiven}, 5, -1, INT32_MIN}) {
    EXPECT_STREQ(processorFamilyText(family), "") << family;
  }

  struct Case {
    const char* text;
    ProcessorFamily family;
  };
  // Matching is exact: other letter case, surrounding blanks, a shortened or lengthened text and
  // the bare digits all give FamilyNotGiven, as do empty and null.
  const Case cases[] = {
      {"32Bit", Family32Bit},    {"64Bit", Family64Bit},     {"32BIT", FamilyNotGiven},
      {"64bit", FamilyNotGiven}, {" 32Bit", FamilyNotGiven}, {"64Bit ", FamilyNotGiven},
      {"32Bi", FamilyNotGiven},  {"64Bitx", FamilyNotGiven}, {"", FamilyNotGiven},
      {"0", FamilyNotGiven},     {"1", FamilyNotGiven},      {nullptr, FamilyNotGiven},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(processorFamilyFromText(c.text), c.family) << (c.text != nullptr ? c.text : "<null>");
  }
}

}  // namespace
}  // namespace vekdb_test
