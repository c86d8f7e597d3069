// The words people type for help, commands, options and families: -h, -?, help, x86 and x64
// everywhere; on Windows also /? and /help, and command names and options in any letter case,
// which other systems match exactly.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "ToolFixture.h"

namespace vekdb_test {
namespace {

class ToolWordsTest : public ToolTest {
 protected:
  void SetUp() override { file_ = installationFile(); }
};

// Every way of asking for help gives the help it names, on stdout with status 0: --help, -h, -?
// and the help command, for the tool and for each command of its table.
TEST_F(ToolWordsTest, EveryWayOfAskingForHelpGivesTheSameHelp) {
  struct Case {
    Strings arguments;
    Strings same;  // the line whose help it is
    bool everywhere;
  };
  std::vector<Case> cases = {
      {{"-h"}, {"--help"}, true},
      {{"-?"}, {"--help"}, true},
      {{"help"}, {"--help"}, true},
      {{"help", "help"}, {"--help"}, true},
      {{"list", "-?"}, {"list", "--help"}, true},
      {{"/?"}, {"--help"}, false},
      {{"/help"}, {"--help"}, false},
      {{"/HELP"}, {"--help"}, false},
      {{"remove", "/?"}, {"remove", "--help"}, false},
      {{"--HELP", "Tree"}, {"tree", "--help"}, false},
      {{"HELP", "Show"}, {"show", "--help"}, false},
  };
  // The commands of the tool's table, as it names them for the completion.
  std::istringstream table(runTool({"__commands"}).out);
  std::size_t commands = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.rfind("command ", 0) != 0 || line == "command help") continue;
    const std::string command = line.substr(std::string("command ").size());
    cases.push_back({{command, "-h"}, {command, "--help"}, true});
    cases.push_back({{"help", command}, {command, "--help"}, true});
    ++commands;
  }
  EXPECT_GT(commands, 10u);

  const ToolRun expected = runTool({"--help"});
  ASSERT_EQ(expected.status, 0) << expected.describe();
  EXPECT_EQ(expected.out.rfind("usage: vekdb [options] COMMAND", 0), 0u) << expected.out;
  EXPECT_EQ(contains(expected.out, "/? and /help show this help too"), kOnWindows) << expected.out;
  std::map<Strings, std::string> helpOf = {{{"--help"}, expected.out}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    if (helpOf.count(c.same) == 0) {
      const ToolRun same = runTool(c.same);
      EXPECT_EQ(same.status, 0) << same.describe();
      EXPECT_EQ(same.out.rfind("usage: vekdb [options] " + c.same[0], 0), 0u) << same.out;
      EXPECT_EQ(same.err, "");
      helpOf[c.same] = same.out;
    }
    const ToolRun help = runTool(c.arguments);
    if (c.everywhere || kOnWindows) {
      EXPECT_EQ(help.status, 0) << help.describe();
      EXPECT_EQ(help.out, helpOf[c.same]);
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
