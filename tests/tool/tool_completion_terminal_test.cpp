// The bash completion typed into an interactive bash on a pseudo-terminal, as a person types:
// what readline inserts at Tab is run, and the words the shell then passes are the stored texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "BashOnTerminal.h"
#include "CompletionDriver.h"
#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

class ToolCompletionTerminalTest : public ToolTest {
 protected:
  std::string marker() const { return folder_.file("marker"); }
};

TEST_F(ToolCompletionTerminalTest, ReadlineInsertsWhatIsOfferedInAnInteractiveBash) {
  const std::string file = folder_.file("Common Files/qzvek.db");
  std::filesystem::create_directories(folder_.file("Common Files"));
  createCurrentDatabase(file);
  for (const std::string& code : hostileTexts()) addProduct(file, code, "1.0", "64Bit");
  addProduct(file, "it's", "2.0 'q'", "a b");
  const std::string elsewhere = folder_.file("elsewhere/Zarbo/vorn/qzvek.db");
  std::filesystem::create_directories(std::filesystem::path(elsewhere).parent_path());
  createCurrentDatabase(elsewhere);
  addProduct(elsewhere, "only here", "1.0", "64Bit");

  const std::string rc = folder_.file("bashrc");
  writeFile(rc,
            "PS1='<ready> '\n"
            "HISTFILE=/dev/null\n"
            "bind 'set bell-style none'\n"
            "PATH=" +
                shellQuoted(std::filesystem::path(VEKDB_TOOL).parent_path().string()) +
                ":$PATH\n"
                "source " +
                shellQuoted(VEKDB_COMPLETION) +
                "\n"
                // Ctrl-A puts this in front of the completed line: its words are recorded.
                "printargs() { ((++printed)); printf '%s\\0' \"$@\" > \"args$printed\"; }\n");
  // Each line: what is typed before Tab, what after it, and the words bash then runs.
  struct Line {
    std::string before;
    std::string after;
    Strings words;
  } const lines[] = {
      // A folder completes with its blank escaped and a / without a trailing blank.
      {"vekdb --db Common\\ F", "qzvek.db", {"vekdb", "--db", "Common Files/qzvek.db"}},
      {"vekdb --db Com", "qzvek.db", {"vekdb", "--db", "Common Files/qzvek.db"}},
      {"vekdb --db=Com", "qzvek.db", {"vekdb", "--db=Common Files/qzvek.db"}},
      {"vekdb --db 'Common Files/qzvek.db' show \\$\\(touch\\ ",
       "",
       {"vekdb", "--db", "Common Files/qzvek.db", "show", "$(touch marker)"}},
      {"vekdb --db \"Common Files/qzvek.db\" show \"it'",
       "",
       {"vekdb", "--db", "Common Files/qzvek.db", "show", "it's"}},
      {"vekdb --db=Common\\ Files/qzvek.db show a\\;",
       "",
       {"vekdb", "--db=Common Files/qzvek.db", "show", "a;touch marker"}},
      {"vekdb --db Common\\ Files/qzvek.db show new",
       "",
       {"vekdb", "--db", "Common Files/qzvek.db", "show", "new\nline"}},
      {"vekdb --db Common\\ Files/qzvek.db show $'new\\nl",
       "",
       {"vekdb", "--db", "Common Files/qzvek.db", "show", "new\nline"}},
      // History expansion, on in an interactive bash, reaches into double quotes.
      {"vekdb --db Common\\ Files/qzvek.db show \"x",
       "",
       {"vekdb", "--db", "Common Files/qzvek.db", "show", "x!y"}},
      {"vekdb --db Common\\ Files/qzvek.db show 'it'\\''s' 2",
       "",
       {"vekdb", "--db", "Common Files/qzvek.db", "show", "it's", "2.0 'q'"}},
      {"vekdb --db Common\\ Files/qzvek.db remove it\\'s 2.0\\ \\'q\\' ",
       "",
       {"vekdb", "--db", "Common Files/qzvek.db", "remove", "it's", "2.0 'q'", "a b"}},
      {"env 'CommonProgramFiles(x86)=" + folder_.path().string() + "/elsewhere' vekdb show ",
       "",
       {"env", "CommonProgramFiles(x86)=" + folder_.path().string() + "/elsewhere", "vekdb", "show",
        "only here"}},
  };
  std::vector<std::string> keystrokes;
  for (const Line& line : lines) {
    keystrokes.push_back(line.before + "\t" + line.after + "\x01printargs \r");
  }
  const BashSession session = typeIntoBash(rc, folder_.path().string(), "<ready> ", keystrokes);
  EXPECT_TRUE(session.finished) << "bash did not take every line";
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    const std::string args = folder_.file("args" + std::to_string(i + 1));
    EXPECT_EQ(nulSeparated(readFile(args)), lines[i].words)
        << lines[i].before << "<Tab>" << lines[i].after;
  }
  EXPECT_FALSE(fileExists(marker())) << "a stored text ran as a command";
  if (HasFailure()) std::cerr << session.describe() << "\n";
}

}  // namespace
}  // namespace vekdb_test
