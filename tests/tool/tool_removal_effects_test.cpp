// What a removal says before it breaks anything: the products that go because the targets do,
// with the targets they go with, and every installed product a forced removal leaves using what
// it removes, alike in the dry run, the report after --yes and the JSON document; and what it
// says is what the file holds afterwards.
#include <gtest/gtest.h>

#include "ToolFixture.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

// "USER>USED" for each entry of leftUsing.
Strings leftUsing(const OrderedJson& document) {
  Strings out;
  for (const OrderedJson& left : document["leftUsing"]) {
    out.push_back(left["user"]["sapCode"].get<std::string>() + ">" +
                  left["used"]["sapCode"].get<std::string>());
  }
  return out;
}

// "CODE:TARGET,TARGET" for each entry of takenAlong.
Strings takenAlong(const OrderedJson& document) {
  Strings out;
  for (const OrderedJson& taken : document["takenAlong"]) {
    std::string text = taken["sapCode"].get<std::string>() + ":";
    for (const OrderedJson& target : taken["because"]) {
      text += (text.back() == ':' ? "" : ",") + target["sapCode"].get<std::string>();
    }
    out.push_back(text);
  }
  return out;
}

class ToolRemovalEffectsTest : public InstallationTest {};

TEST_F(ToolRemovalEffectsTest, TheDryRunNamesWhatGoesWithTheTargetsAndWhoIsLeftUsingWhatGoes) {
  const struct {
    Strings arguments;
    Strings taken;
    Strings left;
    std::vector<const char*> lines;  // in the text report, in this order
  } cases[] = {
      {{"APP", "1.0", "64"},
       {"LIB:APP", "SUB:APP"},
       {},
       {"Products (3): APP 1.0 64Bit, and 2 more that only it uses:\n"
        "  CODE  VERSION  FAMILY  GOES WITH\n"
        "  APP   1.0      64Bit\n"
        "  LIB   1.0      64Bit   APP 1.0 64Bit\n"
        "  SUB   1.0      64Bit   APP 1.0 64Bit\n"}},
      // SHR, which only the two targets use, goes with both.
      {{"APP", "1.0", "64", "TOOL", "2.0", "32"},
       {"LIB:APP", "SHR:APP,TOOL", "SUB:APP"},
       {},
       {"Products (5): APP 1.0 64Bit and TOOL 2.0 32Bit, and 3 more that only they use:\n",
        "  SHR   1.0      64Bit   APP 1.0 64Bit, TOOL 2.0 32Bit\n"}},
      {{"--force", "SHR", "1.0", "64"},
       {},
       {"APP>SHR", "TOOL>SHR"},
       {"Products (1):\n",
        "\nLeft using what is removed (2):\n"
        "  APP 1.0 64Bit will be left using SHR 1.0 64Bit\n"
        "  TOOL 2.0 32Bit will be left using SHR 1.0 64Bit\n"
        "\nRows per table:\n"}},
      // LIB goes, and SUB with it; APP is left using LIB, not SUB.
      {{"--force", "LIB", "1.0", "64"},
       {"SUB:LIB"},
       {"APP>LIB"},
       {"  APP 1.0 64Bit will be left using LIB 1.0 64Bit\n"}},
      {{"TOOL", "2.0", "32"}, {}, {}, {"Products (1):\n  CODE  VERSION  FAMILY\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    Strings arguments{"remove", "--dry-run"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ToolRun text = run(arguments);
    ASSERT_EQ(text.status, 0) << text.describe();
    std::size_t at = 0;
    for (const char* line : c.lines) {
      const std::size_t found = text.out.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << "\n" << text.out;
      at = found == std::string::npos ? at : found;
    }
    EXPECT_EQ(contains(text.out, "Left using"), !c.left.empty()) << text.out;
    arguments.push_back("--json");
    const OrderedJson document = parsed(run(arguments));
    EXPECT_EQ(takenAlong(document), c.taken);
    EXPECT_EQ(leftUsing(document), c.left);
  }
}

TEST_F(ToolRemovalEffectsTest, AForcedRemovalReportsWhoIsLeftUsingItAndCheckFindsJustThose) {
  const OrderedJson preview =
      parsed(run({"remove", "--dry-run", "--force", "SHR", "1.0", "64", "--json"}));
  const ToolRun removal = run({"remove", "--yes", "--force", "SHR", "1.0", "64"});
  ASSERT_EQ(removal.status, 0) << removal.describe();
  EXPECT_TRUE(contains(removal.out,
                       "\nLeft using what was removed (2):\n"
                       "  APP 1.0 64Bit is left using SHR 1.0 64Bit\n"
                       "  TOOL 2.0 32Bit is left using SHR 1.0 64Bit\n"))
      << removal.out;

  // What the removal said it leaves behind is what check finds dangling now, and no more.
  Strings dangling;
  const OrderedJson check = parsed(run({"check", "--json"}));
  for (const OrderedJson& problem : check["problems"]) {
    if (problem["kind"] == "dangling-reference" &&
        contains(problem["message"].get<std::string>(), "SHR 1.0 64Bit")) {
      dangling.push_back(problem["product"]["sapCode"].get<std::string>() + ">SHR");
    }
  }
  EXPECT_EQ(dangling, leftUsing(preview));
}

}  // namespace
}  // namespace vekdb_test
