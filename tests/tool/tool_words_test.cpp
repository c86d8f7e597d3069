// The words people type for help, commands, options and families: -?, x86 and x64 everywhere;
// on Windows also /? and /help, and command names and options in any letter case, which other
// systems match exactly.
#include <gtest/gtest.h>

#include "ToolFixture.h"

namespace vekdb_test {
namespace {

class ToolWordsTest : public ToolTest {
 protected:
  void SetUp() override { file_ = installationFile(); }
};

TEST_F(ToolWordsTest, HelpSwitchesGiveTheSameHelpAsHelp) {
  struct Case {
    Strings arguments;
    Strings same;  // the line whose help it is
    bool everywhere;
  };
  const Case cases[] = {
      {{"-?"}, {"--help"}, true},
      {{"list", "-?"}, {"list", "--help"}, true},
      {{"/?"}, {"--help"}, false},
      {{"/help"}, {"--help"}, false},
      {{"/HELP"}, {"--help"}, false},
      {{"remove", "/?"}, {"remove", "--help"}, false},
      {{"--HELP", "Tree"}, {"tree", "--help"}, false},
      {{"HELP", "Show"}, {"show", "--help"}, false},
  };
  const ToolRun expected = runTool({"--help"});
  ASSERT_EQ(expected.status, 0) << expected.describe();
  EXPECT_EQ(expected.out.find("/? and /help show this help too") != std::string::npos, kOnWindows)
      << expected.out;
  for (const Case& c : cases) {
    const ToolRun help = runTool(c.arguments);
    if (c.everywhere || kOnWindows) {
      EXPECT_EQ(help.status, 0) << help.describe();
      EXPECT_EQ(help.out, runTool(c.same).out) << ::testing::PrintToString(c.arguments);
      EXPECT_EQ(help.err, "");
    } else {
      // Elsewhere /? is a word like any other, and names and options keep their letter case.
      EXPECT_EQ(help.status, 2) << help.describe();
      EXPECT_EQ(help.out, "");
    }
  }
}

TEST_F(ToolWordsTest, CommandsAndOptionsInAnyLetterCaseOnlyOnWindows) {
  const ToolRun list = run({"list", "--json", "--all"});
  ASSERT_EQ(list.status, 0) << list.describe();
  // The value of an option keeps its letter case: the file is named as given.
  for (const Strings& arguments :
       {Strings{"LIST", "--JSON", "--All"}, Strings{"List", "--Json", "--ALL", "--Read-Only"}}) {
    const ToolRun typed = run(arguments);
    if (kOnWindows) {
      EXPECT_EQ(typed.status, 0) << typed.describe();
      EXPECT_EQ(typed.out, list.out) << ::testing::PrintToString(arguments);
    } else {
      EXPECT_EQ(typed.status, 2) << typed.describe();
    }
  }
  const ToolRun byValue = runTool({"--DB=" + file_, "Tree", "--Depth=0", "APP"});
  if (kOnWindows) {
    EXPECT_EQ(byValue.status, 0) << byValue.describe();
    EXPECT_EQ(byValue.out, run({"tree", "--depth=0", "APP"}).out);
  } else {
    EXPECT_EQ(byValue.status, 2) << byValue.describe();
    EXPECT_EQ(byValue.err, "vekdb: bad arguments: unknown option --DB=" + file_ + "\n");
  }
}

TEST_F(ToolWordsTest, X86AndX64AreTheFamiliesOf32And64Bit) {
  struct Case {
    Strings typed;
    Strings same;
  };
  const Case cases[] = {
      {{"show", "TOOL", "2.0", "x86"}, {"show", "TOOL", "2.0", "32"}},
      {{"why", "SHR", "1.0", "x64"}, {"why", "SHR", "1.0", "64Bit"}},
      {{"meta", "APP", "1.0", "x64", "Name"}, {"meta", "APP", "1.0", "64", "Name"}},
      {{"history", "APP", "1.0", "x64", "--json"}, {"history", "APP", "1.0", "64", "--json"}},
      {{"remove", "--dry-run", "--force", "TOOL", "2.0", "x86", "LIB", "1.0", "x64"},
       {"remove", "--dry-run", "--force", "TOOL", "2.0", "32", "LIB", "1.0", "64"}},
  };
  for (const Case& c : cases) {
    const ToolRun typed = run(c.typed);
    const ToolRun same = run(c.same);
    EXPECT_EQ(typed.status, same.status) << typed.describe();
    EXPECT_EQ(typed.out, same.out) << ::testing::PrintToString(c.typed);
    EXPECT_EQ(typed.err, same.err);
  }
  const ToolRun neither = run({"show", "TOOL", "2.0", "x32"});
  EXPECT_EQ(neither.status, 2) << neither.describe();
  EXPECT_EQ(neither.err,
            "vekdb: bad arguments: bad family 'x32': use 32, 64, 32Bit, 64Bit, x86 or x64\n");
}

}  // namespace
}  // namespace vekdb_test
