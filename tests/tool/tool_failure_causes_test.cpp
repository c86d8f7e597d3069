// A read or a change that fails says why in the engine's own words, after the tool's: once,
// escaped on the terminal, exact in the JSON document's message, and always the cause of the
// failure reported.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

#include "RawControls.h"
#include "ToolFixture.h"
#include "support/Files.h"
#include "support/LockHolder.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

using Strings = std::vector<std::string>;

// Counts overlapping matches too, because each search resumes one character after the last hit:
// "aa" is found twice in "aaa". The part must not be empty, or it would match at every position.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// What the terminal is shown of a text with the control characters used below.
std::string displayed(std::string text) {
  // Only ESC and the line break are covered, so a test text with another control character needs
  // its own pair here.
  for (const auto& [raw, escaped] : {std::pair<std::string, std::string>{"\x1b", "\\x1b"},
                                     std::pair<std::string, std::string>{"\n", "\\n"}}) {
    for (std::size_t at = text.find(raw); at != std::string::npos;
         at = text.find(raw, at + escaped.size())) {
      text.replace(at, raw.size(), escaped);
    }
  }
  return text;
}

// A table named with a terminal's control sequence and a line break, which the engine's message
// repeats.
const std::string kHostileName = "gone\x1b[2J\nx";

class ToolFailureCausesTest : public InstallationTest {
 protected:
  // Damages file_ as a file kind of the table below does.
  void damage(const std::string& sql, bool overwriteHeaderPage) {
    // The SQL runs first, while the engine can still read the file; after the overwrite it could
    // not.
    if (!sql.empty()) execSql(file_, sql);
    if (overwriteHeaderPage) {
      std::string bytes = readFile(file_);
      // SQLite's file header fills the first 100 bytes and stays intact, so the file still passes
      // for a database, while the b-tree header of page 1, which starts at offset 100, is lost.
      // 200 bytes replace 200, so the file keeps its length.
      bytes.replace(100, 200, std::string(200, '\xff'));
      writeFile(file_, bytes);
    }
  }
};

TEST_F(ToolFailureCausesTest, EveryCommandThatCannotReadAFileSaysTheEnginesCauseOnceEscaped) {
  struct Kind {
    const char* name;
    std::string sql;
    bool overwriteHeaderPage;
    bool locked;
  };
  // The cases refer to these rows by index, so a new kind goes at the end, or the numbers below
  // must change with it.
  const Kind kinds[] = {
      {"a view whose body names a missing table in place of the references",
       "DROP TABLE product_reference_info; CREATE VIEW product_reference_info AS SELECT * FROM \"" +
           kHostileName + "\"",
       false, false},
      {"a view without the columns in place of the user actions",
       "DROP TABLE user_action_info; CREATE VIEW user_action_info AS SELECT 1 AS x", false, false},
      {"a dropped table", "DROP TABLE product_installation_meta_info", false, false},
      {"a trigger on a missing table, so that the schema does not compile",
       "PRAGMA writable_schema = ON; INSERT INTO sqlite_master VALUES ('trigger', 't', 'gone', 0, "
       "'CREATE TRIGGER t AFTER INSERT ON gone BEGIN SELECT 1; END')",
       false, false},
      {"a damaged first page", "", true, false},
      {"a file another program holds locked", "", false, true},
  };
  struct Case {
    std::size_t kind;
    Strings arguments;
    std::string cause;  // as the engine gives it
  };
  // The causes hold the raw name: the JSON message is compared with it as it stands, stderr with
  // its displayed() form.
  const std::string refs = "no such table: main." + kHostileName;
  const std::string columns = "no such column: SAPCode";
  const std::string meta = "no such table: product_installation_meta_info";
  const std::string schema = "malformed database schema (t) - no such table: main.gone";
  // Rows of one kind stay together, as the file is rebuilt whenever the kind changes. The cause
  // can differ by command: with the view in place of the references, list meets the missing table,
  // while the autoremove dry run fails at creating a trigger on the view.
  const Case cases[] = {
      {0, {"list"}, refs},
      {0, {"list", "--all"}, refs},
      {0, {"tree"}, refs},
      {0, {"orphans"}, refs},
      {0, {"why", "LIB", "1.0", "64"}, refs},
      {0, {"inventory"}, refs},
      {0,
       {"autoremove", "--dry-run"},
       "cannot create AFTER trigger on view: main.product_reference_info"},
      {1, {"history"}, columns},
      {1, {"list", "--long"}, columns},
      {1, {"inventory"}, columns},
      {2, {"show", "APP", "1.0", "64"}, meta},
      {2, {"meta", "APP", "1.0", "64", "Name"}, meta},
      {2, {"install-dir", "APP", "1.0", "64"}, meta},
      {2, {"owner", "/"}, meta},
      {2, {"inventory"}, meta},
      {2,
       {"remove", "--yes", "APP", "1.0", "64"},
       "no such table: main.product_installation_meta_info"},
      {3, {"list"}, schema},
      {3, {"history", "APP", "1.0", "64"}, schema},
      {3, {"remove", "--dry-run", "APP", "1.0", "64"}, schema},
      {4, {"list"}, "database disk image is malformed"},
      {5, {"list"}, "database is locked"},
  };
  // Empty at first, so the first row, of kind 0, also counts as a change and gets its file built.
  std::optional<std::size_t> damaged;
  std::unique_ptr<LockHolder> lock;
  for (const Case& c : cases) {
    const Kind& kind = kinds[c.kind];
    if (damaged != c.kind) {
      lock.reset();
      file_ = folder_.file("kind" + std::to_string(c.kind) + ".db");
      writeInstallation(file_);
      damage(kind.sql, kind.overwriteHeaderPage);
      // The lock comes last, since the installation and its damage must be written before an
      // exclusive lock shuts other connections out.
      if (kind.locked) lock = std::make_unique<LockHolder>(file_, -1, "BEGIN EXCLUSIVE");
      damaged = c.kind;
    }
    SCOPED_TRACE(std::string(kind.name) + ": " + c.arguments[0]);
    const ToolRun text = run(c.arguments);
    EXPECT_NE(text.status, 0) << text.describe();
    // A raw line break from kHostileName would make this 2.
    EXPECT_EQ(occurrences(text.err, "\n"), 1u) << text.err;
    EXPECT_EQ(firstRawControl(text.err), "") << visible(text.err);
    // After the tool's own words.
    EXPECT_EQ(occurrences(text.err, ": " + displayed(c.cause)), 1u) << text.err;

    Strings arguments = c.arguments;
    arguments.push_back("--json");
    const ToolRun json = run(arguments);
    EXPECT_EQ(json.status, text.status) << json.describe();
    const OrderedJson document = parsed(json);
    const std::string message = document["error"]["message"].get<std::string>();
    // Parsing has undone JSON's own escapes, so the message must hold the raw ESC and line break,
    // whereas stderr of the same run stays escaped.
    EXPECT_EQ(occurrences(message, ": " + c.cause), 1u) << message;
    EXPECT_EQ(occurrences(json.err, ": " + displayed(c.cause)), 1u) << json.err;
  }
}

}  // namespace
}  // namespace vekdb_test
