// history: the stored user actions newest first, narrowed by CODE, VERSION and FAMILY, with
// the typed texts taken as values and never as SQL.
#include <gtest/gtest.h>

#include "ToolFixture.h"
#include "support/Sql.h"
#include "support/Tables.h"

namespace vekdb_test {
namespace {

class ToolHistoryTest : public ToolTest {
 protected:
  void SetUp() override {
    file_ = emptyDatabase("history.db");
    // Written out of order, as several installers would; two at the same second.
    addUserAction(file_, "APP", "1.0", "64Bit", "install", "2026-01-05T10:00:00Z");
    addUserAction(file_, "LIB", "2.0", "32Bit", "install", "2026-03-01T08:00:00Z");
    addUserAction(file_, "APP", "1.1", "64Bit", "update", "2026-02-10T12:30:00Z");
    addUserAction(file_, "APP", "1.0", "32Bit", "install", "2026-03-01T08:00:00Z");
    addUserAction(file_, "APP", "1.1", "64Bit", "repair", "2026-04-01T09:00:00Z");
  }

  // "TIME ACTION CODE VERSION FAMILY" of each action in the JSON document.
  Strings actions(const Strings& filter) const {
    Strings arguments{"history", "--json"};
    arguments.insert(arguments.end(), filter.begin(), filter.end());
    const ToolRun run = runOn(file_, arguments);
    EXPECT_EQ(run.status, 0) << run.describe();
    const OrderedJson document = parsed(run);
    Strings lines;
    for (const auto& action : document["actions"]) {
      lines.push_back(
          action["timeOfAction"].get<std::string>() + " " + action["action"].get<std::string>() +
          " " + action["sapCode"].get<std::string>() + " " + action["version"].get<std::string>() +
          " " + action["family"].get<std::string>());
    }
    return lines;
  }
};

TEST_F(ToolHistoryTest, ActionsComeNewestFirstWithTheLaterWrittenFirstAtTheSameTime) {
  const ToolRun run = runOn(file_, {"history"});
  ASSERT_EQ(run.status, 0) << run.describe();
  EXPECT_EQ(run.out,
            "TIME                  ACTION   CODE  VERSION  FAMILY\n"
            "2026-04-01T09:00:00Z  repair   APP   1.1      64Bit\n"
            "2026-03-01T08:00:00Z  install  APP   1.0      32Bit\n"
            "2026-03-01T08:00:00Z  install  LIB   2.0      32Bit\n"
            "2026-02-10T12:30:00Z  update   APP   1.1      64Bit\n"
            "2026-01-05T10:00:00Z  install  APP   1.0      64Bit\n");
}

TEST_F(ToolHistoryTest, CodeVersionAndFamilyNarrowTheActions) {
  struct Case {
    Strings filter;
    Strings expected;
  } const cases[] = {
      {{"APP"},
       {"2026-04-01T09:00:00Z repair APP 1.1 64Bit", "2026-03-01T08:00:00Z install APP 1.0 32Bit",
        "2026-02-10T12:30:00Z update APP 1.1 64Bit", "2026-01-05T10:00:00Z install APP 1.0 64Bit"}},
      {{"APP", "1.0"},
       {"2026-03-01T08:00:00Z install APP 1.0 32Bit",
        "2026-01-05T10:00:00Z install APP 1.0 64Bit"}},
      {{"APP", "1.0", "64"}, {"2026-01-05T10:00:00Z install APP 1.0 64Bit"}},
      {{"APP", "1.0", "32Bit"}, {"2026-03-01T08:00:00Z install APP 1.0 32Bit"}},
      {{"app"}, {}},  // codes match exactly, letter case included
      {{"NONE"}, {}},
      // Typed texts are values: neither a quote nor a LIKE pattern widens the match.
      {{"APP' OR '1'='1"}, {}},
      {{"%"}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(actions(c.filter), c.expected) << ::testing::PrintToString(c.filter);
  }

  const ToolRun none = runOn(file_, {"history", "NONE", "1.0"});
  EXPECT_EQ(none.status, 0) << none.describe();
  EXPECT_EQ(none.out, "No user actions recorded for NONE 1.0.\n");
}

TEST_F(ToolHistoryTest, ABadFamilyOrTooManyArgumentsAreRefused) {
  const ToolRun family = runOn(file_, {"history", "APP", "1.0", "sixty-four"});
  EXPECT_EQ(family.status, 2) << family.describe();
  EXPECT_EQ(family.out, "");
  const ToolRun many = runOn(file_, {"history", "APP", "1.0", "64", "extra"});
  EXPECT_EQ(many.status, 2) << many.describe();
  EXPECT_NE(many.err.find("usage: vekdb history [CODE [VERSION [FAMILY]]]"), std::string::npos)
      << many.err;
}

}  // namespace
}  // namespace vekdb_test
