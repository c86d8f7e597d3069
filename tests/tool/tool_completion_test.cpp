// The bash completion, sourced by bash as a user's shell sources it and asked for the words of a
// command line, on a small installation given with --db; and the manual page naming every
// command and option that the tool's help names.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "ToolFixture.h"
#include "support/Files.h"

namespace vekdb_test {
namespace {

using Strings = std::vector<std::string>;

// The output of a shell command.
std::string outputOf(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  pclose(pipe);
  return output;
}

Strings wordsOf(const std::string& text) {
  std::istringstream stream(text);
  Strings words;
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

class ToolCompletionTest : public ToolTest {
 protected:
  // The completions bash offers for the words of `line`, the last being the one typed.
  Strings complete(const Strings& line) const {
    const std::string script = folder_.file("complete.sh");
    std::ofstream out(script);
    out << "source '" << VEKDB_COMPLETION << "'\nCOMP_WORDS=(";
    for (const std::string& word : line) out << " '" << word << "'";
    out << ")\nCOMP_CWORD=" << line.size() - 1 << "\n_vekdb '" << VEKDB_TOOL
        << "' \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
        << "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    out.close();
    return wordsOf(outputOf("bash '" + script + "'"));
  }
};

TEST_F(ToolCompletionTest, CommandsOptionsAndInstalledProductsAreOffered) {
  const std::string file = installationFile();
  struct Case {
    Strings line;
    Strings expected;
  } const cases[] = {
      {{"vekdb", "ch"}, {"check"}},
      {{"vekdb", "--db", file, "hi"}, {"history"}},
      {{"vekdb", "remove", "--d"}, {"--db", "--dry-run"}},
      {{"vekdb", "list", "--"},
       {"--db", "--json", "--read-only", "--help", "--version", "--all", "--unsorted"}},
      // The codes are those of every installed product, from the tool's listing of the file
      // named by --db.
      {{"vekdb", "--db", file, "show", ""}, {"APP", "CYA", "CYB", "LIB", "SHR", "SUB", "TOOL"}},
      {{"vekdb", "--db", file, "show", "T"}, {"TOOL"}},
      {{"vekdb", "--db", file, "why", "TOOL", ""}, {"2.0"}},
      {{"vekdb", "--db", file, "remove", "TOOL", "2.0", ""}, {"32Bit"}},
      // remove takes several products, each completed in turn.
      {{"vekdb", "--db", file, "remove", "TOOL", "2.0", "32Bit", "A"}, {"APP"}},
      {{"vekdb", "--db", file, "meta", "APP", "1.0", "64Bit", "Latest"},
       {"LatestInstalledVersion"}},
      {{"vekdb", "check", ""}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(complete(c.line), c.expected) << ::testing::PrintToString(c.line);
  }
}

TEST_F(ToolCompletionTest, TheManualPageNamesEveryCommandAndOptionOfTheHelp) {
  const std::string page = readFile(VEKDB_MANUAL);
  const ToolRun help = runTool({"--help"});
  ASSERT_EQ(help.status, 0) << help.describe();
  // The page writes a hyphen as \- so that it stays a hyphen in every typesetting.
  auto inRoff = [](std::string text) {
    for (std::size_t at = text.find('-'); at != std::string::npos; at = text.find('-', at + 2)) {
      text.replace(at, 1, "\\-");
    }
    return text;
  };
  std::istringstream lines(help.out);
  bool inCommands = false;
  for (std::string line; std::getline(lines, line);) {
    if (line == "Commands:") {
      inCommands = true;
      continue;
    }
    const Strings words = wordsOf(line);
    if (words.empty()) {
      inCommands = false;
      continue;
    }
    if (inCommands) {
      EXPECT_NE(page.find(".B " + inRoff(words[0])), std::string::npos)
          << "the manual page has no entry for the command " << words[0];
    }
  }
  const std::regex option("--[a-z][a-z-]*[a-z]");
  for (auto at = std::sregex_iterator(help.out.begin(), help.out.end(), option);
       at != std::sregex_iterator(); ++at) {
    EXPECT_NE(page.find(inRoff(at->str())), std::string::npos)
        << "the manual page does not name the option " << at->str();
  }
}

}  // namespace
}  // namespace vekdb_test
