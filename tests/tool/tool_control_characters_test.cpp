// Texts that hold control characters never reach a terminal raw: every command's output for a
// person, its headline and its errors show them escaped, while --json gives them exactly.
#include <gtest/gtest.h>

#include "RawControls.h"
#include "ToolFixture.h"
#include "support/Sql.h"
#include "support/Tables.h"

namespace vekdb_test {
namespace {

// What would set the window title (ESC ] ... BEL), clear the screen (ESC [2J), and start a
// control sequence in one character (U+009B, C1), with DEL and another C0 character.
const std::string kControls =
    "\x1b]0;owned\x07\x1b[2J\x7f\xc2\x9b"
    "31m\x01";
const std::string kShown = "\\x1b]0;owned\\x07\\x1b[2J\\x7f\\u009b31m\\x01";
// A byte outside UTF-8 that a terminal of a single-byte encoding reads as that same C1 control;
// kept out of typed arguments, which Windows hands over as UTF-16.
const std::string kStrayByte = "\x9b";

class ToolControlCharactersTest : public ToolTest {
 protected:
  void SetUp() override {
    file_ = emptyDatabase("controls.db");
    // EVIL uses DEP and GONE, which is not installed; CYA and CYB only use each other; ODD's
    // family text names no family.
    const std::string version = "1.0" + kControls + kStrayByte;
    addProduct(file_, code_, version, "64Bit");
    addMeta(file_, code_, version, "64Bit", "Name", "Name" + kControls + kStrayByte);
    addMeta(file_, code_, version, "64Bit", "InstallDir",
            folder_.file("missing") + kControls + kStrayByte);
    addMeta(file_, code_, version, "64Bit", "Key" + kControls, "value" + kControls + kStrayByte);
    addPackage(file_, code_, version, "64Bit", "pkg" + kControls + kStrayByte, "1" + kControls);
    addProduct(file_, dep_, "2.0", "64Bit");
    addReference(file_, dep_, "2.0", "64Bit", code_, version, "64Bit", "dep" + kControls);
    addReference(file_, "GONE" + kControls, "1.0", "64Bit", code_, version, "64Bit");
    addProduct(file_, "CYA" + kControls, "1.0", "64Bit");
    addProduct(file_, "CYB" + kControls, "1.0", "64Bit");
    addReference(file_, "CYA" + kControls, "1.0", "64Bit", "CYB" + kControls, "1.0", "64Bit");
    addReference(file_, "CYB" + kControls, "1.0", "64Bit", "CYA" + kControls, "1.0", "64Bit");
    addProduct(file_, "ODD" + kControls, "1.0", "64Bit" + kControls + kStrayByte);
    addUserAction(file_, code_, version, "64Bit", "install" + kControls + kStrayByte,
                  "2026-01-01" + kControls);
  }

  const std::string code_ = "EVIL" + kControls;
  const std::string dep_ = "DEP" + kControls;
};

TEST_F(ToolControlCharactersTest, EveryOutputForAPersonShowsControlCharactersEscaped) {
  const struct {
    Strings arguments;
    int status;
    std::string shown = kShown;  // what the output must show of the texts
  } cases[] = {
      {{"list"}, 0},
      {{"list", "--all"}, 0},
      {{"find", "EVIL"}, 0},
      {{"find", "nothing" + kControls}, 0},
      {{"show", code_}, 0},
      {{"meta", code_, "Name"}, 0},
      {{"meta", code_, "Key" + kControls}, 0},
      {{"install-dir", code_}, 3},
      {{"tree"}, 0},
      {{"tree", code_}, 0},
      {{"why", dep_}, 0},
      {{"orphans"}, 0},
      {{"check"}, 1},
      {{"history"}, 0},
      {{"history", code_}, 0},
      {{"history", "NONE" + kControls}, 0},
      {{"remove", "--dry-run", "--verbose", code_}, 0},
      {{"remove", "--dry-run", "--force", dep_}, 0},
      {{"autoremove", "--dry-run", "--verbose"}, 0},
      // Errors: a product not installed, with the nearest one; a family, a key, a command and an
      // option that do not exist; a product that others use; a database file that does not.
      {{"show", code_, "9.9", "64"}, 3},
      {{"show", "evil" + kControls}, 3},
      {{"meta", code_, "Nokey" + kControls}, 3},
      {{"show", code_, "1.0", "6" + kControls}, 2},
      {{"sh" + kControls + "ow"}, 2},
      {{"list", "--a" + kControls}, 2},
      {{"remove", "--yes", dep_}, 1},
      {{"remove", "--yes", code_}, 0},
      {{"--db", folder_.file("none\x1b[2J.db"), "list"}, 3, "none\\x1b[2J.db"},
  };
  for (const auto& c : cases) {
    const ToolRun run = c.arguments[0] == "--db" ? runTool(c.arguments) : runOn(file_, c.arguments);
    std::string command;
    for (const std::string& argument : c.arguments) command += " " + argument;
    SCOPED_TRACE(visible(command));
    EXPECT_EQ(run.status, c.status) << visible(run.describe());
    EXPECT_EQ(firstRawControl(run.out), "");
    EXPECT_EQ(firstRawControl(run.err), "");
    // The texts are there, escaped, rather than left out.
    EXPECT_NE((run.out + run.err).find(c.shown), std::string::npos) << visible(run.describe());
  }
}

TEST_F(ToolControlCharactersTest, ShowsProductLineEscapesTheCodeAndJsonKeepsEveryTextExact) {
  const ToolRun show = runOn(file_, {"show", code_});
  ASSERT_EQ(show.status, 0) << visible(show.describe());
  EXPECT_EQ(show.out.substr(0, show.out.find('\n')),
            "EVIL" + kShown + " 1.0" + kShown + "\\x9b 64Bit");

  const ToolRun json = runOn(file_, {"show", code_, "--json"});
  ASSERT_EQ(json.status, 0) << visible(json.describe());
  const OrderedJson document = parsed(json);
  EXPECT_EQ(document["product"]["sapCode"], code_);
  EXPECT_EQ(document["meta"]["Key" + kControls], "value" + kControls + "\xef\xbf\xbd");
}

}  // namespace
}  // namespace vekdb_test
