// Conditions held as borrowed texts: the same order as a ColumnMap, and statement texts that
// equal, character for character, those built from the ColumnMap of the same filter.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "records/RecordFilter.h"
#include "storage/ColumnConditions.h"
#include "storage/StatementText.h"

namespace vekdb_test {
namespace {

using VEKWrapper::ColumnConditions;
using VEKWrapper::ColumnMap;
using VEKWrapper::RecordFilter;

using Entries = std::vector<std::pair<std::string, std::string>>;

Entries entriesOf(const ColumnConditions& conditions) {
  Entries entries;
  for (const auto& [column, value] : conditions) entries.emplace_back(column, value);
  return entries;
}

TEST(ColumnConditionsTest, KeepsByteOrderOfTheNamesAndTheFirstValueOfAName) {
  // Inserted out of order on purpose: upper-case letters sort before lower-case ones, and a
  // name sorts after its own prefix. The conditions borrow these texts.
  const Entries inserted = {{"SAPCode", "A"},          {"aLower", "x"},
                            {"ProductVersion", "1.0"}, {"ProcessorFamily", "64Bit"},
                            {"Product", "p"},          {"SAPCode", "second"}};
  ColumnConditions conditions;
  EXPECT_TRUE(conditions.empty());
  ColumnMap map;
  for (const auto& [column, value] : inserted) {
    EXPECT_TRUE(conditions.add(column, value));
    map.emplace(column, value);
  }
  const Entries expected = {{"ProcessorFamily", "64Bit"},
                            {"Product", "p"},
                            {"ProductVersion", "1.0"},
                            {"SAPCode", "A"},
                            {"aLower", "x"}};
  EXPECT_EQ(entriesOf(conditions), expected);
  EXPECT_EQ(Entries(map.begin(), map.end()), expected);
}

TEST(ColumnConditionsTest, RefusesAConditionBeyondItsRoomAndKeepsTheOthers) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i <= ColumnConditions::kCapacity; ++i) {
    names.push_back("C" + std::to_string(i));
  }
  ColumnConditions conditions;
  for (std::size_t i = 0; i < ColumnConditions::kCapacity; ++i) {
    EXPECT_TRUE(conditions.add(names[i], "v"));
  }
  EXPECT_FALSE(conditions.add(names.back(), "v"));
  EXPECT_TRUE(conditions.add(names.front(), "again")) << "a name already there still fits";
  EXPECT_EQ(conditions.size(), ColumnConditions::kCapacity);
  EXPECT_EQ(conditions.begin()->value, "v");
}

// Every combination of the nine fields, with values that need quoting: the select, the delete
// and the column list read exactly as the column-map statements do.
TEST(ColumnConditionsTest, EveryFilterGivesTheStatementTextsOfItsColumnMap) {
  const char* const columns[] = {"ReferencingSAPCode", "Type"};
  const std::vector<std::string> columnNames(std::begin(columns), std::end(columns));
  for (unsigned given = 0; given < (1U << 9); ++given) {
    const auto text = [&](unsigned bit, const char* value) {
      return (given & (1U << bit)) != 0 ? value : nullptr;
    };
    RecordFilter filter;
    filter.sapCode = text(0, "O'Brien");
    filter.productVersion = text(1, "1.0");
    filter.processorFamily = (given & (1U << 2)) != 0 ? Family64Bit : FamilyNotGiven;
    filter.packageName = text(3, "");
    filter.packageVersion = text(4, "'2'");
    filter.key = text(5, "InstallDir");
    filter.referencingSapCode = text(6,
                                     "R\xc3\xa9"
                                     "F");
    filter.referencingProductVersion = text(7, "3.0");
    filter.referencingProcessorFamily = (given & (1U << 8)) != 0 ? Family32Bit : 17;
    SCOPED_TRACE(given);

    const ColumnMap map = VEKWrapper::makeFilterMap(filter);
    const ColumnConditions conditions = VEKWrapper::makeFilterConditions(filter);
    const char* table = "product_reference_info";

    std::string select = "kept ";
    VEKWrapper::appendSelectStatement(select, conditions, table, columns, 2);
    EXPECT_EQ(select, "kept " + VEKWrapper::makeSelectStatement(map, table, columnNames));
    std::string everything;
    VEKWrapper::appendSelectStatement(everything, conditions, table, {});
    EXPECT_EQ(everything, VEKWrapper::makeSelectStatement(map, table, {}));
    std::string deletion;
    VEKWrapper::appendDeleteStatement(deletion, conditions, table);
    EXPECT_EQ(deletion, VEKWrapper::makeDeleteStatement(map, table));
  }
}

}  // namespace
}  // namespace vekdb_test
