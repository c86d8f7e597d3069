// What only a person at a terminal sees: colour on a terminal and never with NO_COLOR, on a dumb
// terminal or on a pipe, and a progress line on stderr for a step longer than a second (a lock
// waited out), erased when it ends.
#include <gtest/gtest.h>

#include <algorithm>

#include "TerminalSession.h"
#include "ToolFixture.h"
#include "support/LockHolder.h"

namespace vekdb_test {
namespace {

constexpr const char* kEscape = "\x1b[";

class ToolTerminalTest : public ToolTest {
 protected:
  void SetUp() override { file_ = installationFile(); }

  // NO_COLOR and TERM as the options give them, whatever the test's own environment holds:
  // NO_COLOR unset and an ordinary terminal unless they say otherwise.
  TerminalRun run(Strings arguments, TerminalOptions options) const {
    arguments.insert(arguments.begin(), {"--db", file_});
    auto given = [&](const std::string& name) {
      for (const auto& each : options.environment) {
        if (each.first == name) return true;
      }
      return std::find(options.unset.begin(), options.unset.end(), name) != options.unset.end();
    };
    if (!given("NO_COLOR")) options.unset.push_back("NO_COLOR");
    if (!given("TERM")) options.environment.emplace_back("TERM", "xterm");
    // Nothing is typed: stdin reads the null device.
    options.stdinOnTerminal = false;
    return runOnTerminal(arguments, options);
  }
};

TEST_F(ToolTerminalTest, ColourOnlyWhereATerminalReadsItAndNeverWithNoColor) {
  struct Case {
    const char* name;
    bool stdoutOnTerminal;
    bool stderrOnTerminal;
    const char* noColor;  // null: NO_COLOR unset
    const char* term;     // null: an ordinary terminal; empty: TERM unset
    bool stdoutColoured;
    bool stderrColoured;
  } const cases[] = {
      {"both on a terminal", true, true, nullptr, nullptr, true, true},
      {"NO_COLOR=1", true, true, "1", nullptr, false, false},
      {"NO_COLOR set empty", true, true, "", nullptr, false, false},
      {"TERM=dumb", true, true, nullptr, "dumb", false, false},
      {"TERM unset", true, true, nullptr, "", true, true},
      {"stdout a pipe", false, true, nullptr, nullptr, false, true},
      {"stderr a pipe", true, false, nullptr, nullptr, true, false},
  };
  for (const Case& c : cases) {
    TerminalOptions options;
    options.stdoutOnTerminal = c.stdoutOnTerminal;
    options.stderrOnTerminal = c.stderrOnTerminal;
    if (c.noColor != nullptr) options.environment.emplace_back("NO_COLOR", c.noColor);
    if (c.term != nullptr && *c.term == '\0') {
      options.unset.push_back("TERM");
    } else if (c.term != nullptr) {
      options.environment.emplace_back("TERM", c.term);
    }
    auto stdoutOf = [&](const TerminalRun& r) { return c.stdoutOnTerminal ? r.terminal : r.out; };
    auto stderrOf = [&](const TerminalRun& r) { return c.stderrOnTerminal ? r.terminal : r.err; };

    const TerminalRun check = run({"check"}, options);
    EXPECT_EQ(check.status, 1) << c.name << "\n" << check.describe();
    EXPECT_EQ(contains(stdoutOf(check), "\x1b[1;33mdangling-reference\x1b[0m"), c.stdoutColoured)
        << c.name << "\n"
        << check.describe();
    EXPECT_TRUE(contains(stdoutOf(check), "dangling-reference")) << c.name;

    const TerminalRun tree = run({"tree"}, options);
    EXPECT_EQ(tree.status, 0) << c.name << "\n" << tree.describe();
    EXPECT_EQ(contains(stdoutOf(tree), "GONE 1.0 64Bit  (\x1b[35mmissing\x1b[0m)"),
              c.stdoutColoured)
        << c.name << "\n"
        << tree.describe();
    EXPECT_EQ(contains(stdoutOf(tree), kEscape), c.stdoutColoured) << c.name;

    const TerminalRun failure = run({"show", "NOPE", "1.0", "64"}, options);
    EXPECT_EQ(failure.status, 3) << c.name << "\n" << failure.describe();
    EXPECT_EQ(contains(stderrOf(failure), "\x1b[1;31mvekdb: not found:\x1b[0m no product NOPE"),
              c.stderrColoured)
        << c.name << "\n"
        << failure.describe();
    EXPECT_EQ(contains(stderrOf(failure), kEscape), c.stderrColoured) << c.name;

    // A document for a program is never coloured.
    const TerminalRun json = run({"check", "--json"}, options);
    EXPECT_FALSE(contains(stdoutOf(json), kEscape)) << c.name << "\n" << json.describe();
  }
}

TEST_F(ToolTerminalTest, ALockWaitedOutShowsAProgressLineOnATerminalOnlyAndErasesIt) {
  const struct {
    Strings arguments;
    int status;
    const char* printed;
  } cases[] = {
      {{"check"}, 1, "4 problems found"},
      {{"list"}, 0, "TOOL  2.0      32Bit"},
      {{"remove", "--yes", "TOOL", "2.0", "32"}, 0, "Removed TOOL 2.0 32Bit"},
  };
  for (const auto& c : cases) {
    for (const bool stderrOnTerminal : {true, false}) {
      SCOPED_TRACE(c.arguments[0] + (stderrOnTerminal ? " at a terminal" : " into a pipe"));
      writeInstallation(
          file_ = folder_.file(c.arguments[0] + (stderrOnTerminal ? "-t" : "-p") + ".db"));
      // The command waits until the writer lets go, well over a second.
      LockHolder writer(file_, 2500, "BEGIN EXCLUSIVE");
      ASSERT_TRUE(writer.holding());
      TerminalOptions options;
      options.stdoutOnTerminal = false;
      options.stderrOnTerminal = stderrOnTerminal;
      const TerminalRun waited = run(c.arguments, options);
      EXPECT_EQ(waited.status, c.status) << waited.describe();
      EXPECT_TRUE(contains(waited.out, c.printed)) << waited.describe();
      const std::string& err = stderrOnTerminal ? waited.terminal : waited.err;
      EXPECT_EQ(contains(err, "vekdb: waiting for another program's lock on " + file_ + " ... 1 s"),
                stderrOnTerminal)
          << waited.describe();
      if (stderrOnTerminal) {
        // Erased: the last thing on the line is blanks over it, and the cursor back at its start.
        const std::size_t lastLine = err.rfind("vekdb: ");
        ASSERT_NE(lastLine, std::string::npos);
        const std::string rest = err.substr(lastLine);
        const std::string line = rest.substr(0, rest.find('\r'));
        EXPECT_EQ(rest.substr(line.size()), "\r" + std::string(line.size(), ' ') + "\r")
            << waited.describe();
      } else {
        EXPECT_EQ(err, "");
      }
    }
  }
}

TEST_F(ToolTerminalTest, AQuickCommandShowsNoProgressLine) {
  const TerminalRun list = run({"list"}, TerminalOptions{});
  EXPECT_EQ(list.status, 0) << list.describe();
  EXPECT_FALSE(contains(list.terminal, "vekdb:")) << list.describe();
}

}  // namespace
}  // namespace vekdb_test
