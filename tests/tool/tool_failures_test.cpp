// The failure statuses and their one line on stderr: bad arguments, not found, files that are
// missing, not databases or locked, and texts that must not reach a terminal raw.
#include <gtest/gtest.h>

#include <filesystem>

#include "ToolFixture.h"
#include "support/Files.h"
#include "support/LockHolder.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

// Exactly one line.
bool oneLine(const std::string& text) {
  // The check for an empty text comes first because back() is undefined on one. The first line
  // break must also be the last character: "a\nb\n" fails, with its first at 1 and not at 3, while
  // a lone "\n" passes.
  return !text.empty() && text.back() == '\n' && text.find('\n') == text.size() - 1;
}

class ToolFailuresTest : public InstallationTest {};

// Each row is compared with the whole of stderr, so a changed usage line, option list or
// suggestion in the tool needs its row changed too. Status 2 stands for a command line that is
// refused, 3 for a product or value that the file does not hold.
TEST_F(ToolFailuresTest, BadCommandLinesAndUnknownProductsGiveTheirStatusAndOneLine) {
  struct Case {
    Strings arguments;
    int status;
    const char* err;
  } const cases[] = {
      {{}, 2, "vekdb: bad arguments: no command given (try vekdb --help)\n"},
      {{"frobnicate"},
       2,
       "vekdb: bad arguments: unknown command 'frobnicate' (try vekdb --help)\n"},
      {{"lsit"}, 2, "vekdb: bad arguments: unknown command 'lsit' (did you mean list?)\n"},
      {{"auto"}, 2, "vekdb: bad arguments: unknown command 'auto' (did you mean autoremove?)\n"},
      {{"help", "shwo"}, 2, "vekdb: bad arguments: unknown command 'shwo' (did you mean show?)\n"},
      {{"list", "--colour"}, 2, "vekdb: bad arguments: unknown option --colour\n"},
      {{"remove", "--yse", "APP"},
       2,
       "vekdb: bad arguments: unknown option --yse (did you mean --yes?)\n"},
      {{"show"}, 2, "vekdb: bad arguments: usage: vekdb show CODE [VERSION [FAMILY]]\n"},
      {{"tree", "APP", "1.0", "64", "x"},
       2,
       "vekdb: bad arguments: usage: vekdb tree [--depth N] [CODE [VERSION [FAMILY]]]\n"},
      {{"meta", "APP"}, 2, "vekdb: bad arguments: usage: vekdb meta CODE [VERSION [FAMILY]] KEY\n"},
      {{"remove", "APP", "1.0", "64", "TOOL"},
       2,
       "vekdb: bad arguments: usage: vekdb remove [--dry-run] [--force] [-y] CODE VERSION "
       "FAMILY... (several products as whole CODE VERSION FAMILY triples)\n"},
      // A FAMILY may be a stored text, so it is refused once the file holds no such text.
      {{"remove", "--dry-run", "APP", "1.0", "64", "TOOL", "2.0", "16"},
       2,
       "vekdb: bad arguments: bad family '16': use 32, 64, 32Bit, 64Bit, x86 or x64\n"},
      {{"find"}, 2, "vekdb: bad arguments: usage: vekdb find TEXT\n"},
      {{"list", "extra"},
       2,
       "vekdb: bad arguments: usage: vekdb list [--all] [--long] [--unsorted]\n"},
      {{"tree", "--all"}, 2, "vekdb: bad arguments: --all only applies to list\n"},
      {{"list", "--yes"},
       2,
       "vekdb: bad arguments: --yes only applies to remove, autoremove, upgrade and restore\n"},
      {{"autoremove", "--force"}, 2, "vekdb: bad arguments: --force only applies to remove\n"},
      {{"tree", "--depth"},
       2,
       "vekdb: bad arguments: --depth needs a number of levels (0 or more)\n"},
      {{"tree", "--depth", "-1"},
       2,
       "vekdb: bad arguments: --depth needs a number of levels (0 or more)\n"},
      {{"tree", "--depth=2x"},
       2,
       "vekdb: bad arguments: --depth needs a number of levels (0 or more)\n"},
      {{"why", "--depth", "2", "APP", "1.0", "64"},
       2,
       "vekdb: bad arguments: --depth only applies to tree\n"},
      {{"show", "APP", "1.0", "128"},
       2,
       "vekdb: bad arguments: bad family '128': use 32, 64, 32Bit, 64Bit, x86 or x64\n"},
      {{"show", "APP", "1.0", "64bit"},
       2,
       "vekdb: bad arguments: bad family '64bit': use 32, 64, 32Bit, 64Bit, x86 or x64\n"},
      {{"list", "--dry-run"},
       2,
       "vekdb: bad arguments: --dry-run only applies to remove, autoremove, upgrade and restore\n"},
      {{"why", "--force", "APP", "1.0", "64"},
       2,
       "vekdb: bad arguments: --force only applies to remove\n"},
      {{"show", "ABC", "1.0", "64"}, 3, "vekdb: not found: no product ABC 1.0 64Bit\n"},
      {{"show", "APP", "1.0", "32"},
       3,
       "vekdb: not found: no product APP 1.0 32Bit (did you mean APP 1.0 64Bit?)\n"},
      {{"tree", "GONE", "1.0", "64"}, 3, "vekdb: not found: no product GONE 1.0 64Bit\n"},
      {{"why", "O'Brien", "1.0'; DROP TABLE vek_meta; --", "64"},
       3,
       "vekdb: not found: no product O'Brien 1.0'; DROP TABLE vek_meta; -- 64Bit\n"},
      {{"meta", "ABC", "1.0", "64", "Name"}, 3, "vekdb: not found: no product ABC 1.0 64Bit\n"},
      {{"meta", "LIB", "1.0", "64", "InstallLang"},
       3,
       "vekdb: not found: no value for InstallLang of LIB 1.0 64Bit\n"},
      {{"install-dir", "ABC", "1.0", "64"}, 3, "vekdb: not found: no product ABC 1.0 64Bit\n"},
  };
  const uint64_t hashBefore = fileHash(file_);
  for (const Case& c : cases) {
    Strings arguments = c.arguments;
    // --db goes behind the command, and only if there is one: the empty row must stay empty to get
    // "no command given". In the row that ends in --depth, the appended --db then stands where the
    // number should be, and the message is still the one about a missing number.
    if (!arguments.empty()) arguments.insert(arguments.end(), {"--db", file_});
    const ToolRun result = runTool(arguments);
    EXPECT_EQ(result.status, c.status) << result.describe();
    EXPECT_EQ(result.err, c.err);
    // Nothing may go to stdout, where a caller would take it for the command's result.
    EXPECT_EQ(result.out, "");
  }
  // One file serves all the rows, removals among them, so a single comparison at the end covers
  // them together.
  EXPECT_EQ(fileHash(file_), hashBefore);
  // The why row passes a version that contains DROP TABLE vek_meta. That the table still answers
  // with its two rows shows that the text was taken as a value and not run as SQL.
  EXPECT_EQ(queryValue(file_, "SELECT count(*) FROM vek_meta"), "2");
}

TEST_F(ToolFailuresTest, InJsonModeAFailureIsAJsonDocumentOnStdoutToo) {
  struct Case {
    Strings arguments;
    OrderedJson database;  // null when the failure comes before a database is opened
  } const cases[] = {
      {{"--json", "show", "ABC", "1.0", "64", "--db", file_}, file_},
      // show reads the file first: a FAMILY may be a damaged row's stored text.
      {{"--json", "show", "ABC", "1.0", "sixty-four", "--db", file_}, file_},
      {{"--json", "meta", "ABC", "1.0", "sixty-four", "Name", "--db", file_}, nullptr},
      {{"--json", "nonsense"}, nullptr},
      // --json is honoured after the option that stopped the parse.
      {{"--db", file_, "list", "--colour", "--json"}, nullptr},
  };
  for (const Case& c : cases) {
    // The rows carry their own --db, before or after the command, so runOn, which is given the
    // file separately, is not used.
    const ToolRun result = runTool(c.arguments);
    EXPECT_NE(result.status, 0);
    EXPECT_TRUE(oneLine(result.err)) << result.err;
    const OrderedJson document = parsed(result);
    EXPECT_EQ(document["database"], c.database) << result.out;
    EXPECT_EQ(document["error"]["exitStatus"], result.status);
    // Rebuilds the stderr line from the document, so that the two reports cannot drift apart: the
    // reason "not found" and the message "no product ABC 1.0 64Bit" give "vekdb: not found: no
    // product ABC 1.0 64Bit" and a line break. This works because these messages hold no control
    // characters, which stderr would show escaped.
    EXPECT_EQ("vekdb: " + document["error"]["reason"].get<std::string>() + ": " +
                  document["error"]["message"].get<std::string>() + "\n",
              result.err);
  }
}

// Named by --db or by VEKDB_DATABASE, a missing file is reported by that name and never created.
TEST_F(ToolFailuresTest, AMissingFileIsNeverCreated) {
  const std::string missing = folder_.file("no-such.db");
  const struct {
    const char* how;
    Strings before;  // the arguments before the command's
    Environment environment;
    const char* named;  // what the message adds after the name
  } namings[] = {
      {"--db", {"--db", missing}, {}, ""},
      {"VEKDB_DATABASE",
       {},
       {{"VEKDB_DATABASE", missing}},
       " (named by VEKDB_DATABASE; --db FILE names another)"},
  };
  for (const auto& naming : namings) {
    // A listing, a check, a removal and its dry run, so that commands which change a file are
    // tried along with those which read it.
    for (const Strings& command :
         {Strings{"list"}, Strings{"check"}, Strings{"remove", "--yes", "APP", "1.0", "64"},
          Strings{"remove", "--dry-run", "APP", "1.0", "64"}}) {
      SCOPED_TRACE(std::string(naming.how) + ", " + command[0]);
      Strings arguments = naming.before;
      // For the variable's row `before` is empty, so there the name can reach the tool only
      // through the environment.
      arguments.insert(arguments.end(), command.begin(), command.end());
      const ToolRun result = runTool(arguments, naming.environment);
      EXPECT_EQ(result.status, 3) << result.describe();
      EXPECT_EQ(result.err, "vekdb: not found: no database file " + missing + naming.named + "\n");
      // SQLite's plain open creates a missing file, so this is looked at after each run; a file
      // made by one command would also change what the next one reports.
      EXPECT_FALSE(fileExists(missing));
    }
  }
}

TEST_F(ToolFailuresTest, AMissingMachineWideDatabaseSaysWhereItLookedAndLeavesTheDiskAsItWas) {
  // The hint ends in the same example, vekdb list, whichever command was run, so one text serves
  // all the rows.
  const std::string expected =
      "vekdb: not found: no database file " + databasePath() +
      " (the machine-wide database, under $CommonProgramFiles(x86), else /var/lib); use --db "
      "FILE or set VEKDB_DATABASE for another file, or point the variable elsewhere: env "
      "'CommonProgramFiles(x86)=/srv/common' vekdb list\n";
  for (const Strings& arguments :
       {Strings{"list"}, Strings{"show", "APP", "1.0", "64"}, Strings{"tree"}, Strings{"orphans"},
        Strings{"remove", "-y", "APP", "1.0", "64"}, Strings{"autoremove", "--yes"},
        Strings{"remove", "--dry-run", "APP", "1.0", "64"}}) {
    // Neither --db nor the variable is passed, which leaves the tool with the machine-wide path.
    const ToolRun result = runTool(arguments);
    EXPECT_EQ(result.status, 3) << result.describe();
    EXPECT_EQ(result.err, expected);
    // Not even the folders that the library's own open makes.
    EXPECT_FALSE(std::filesystem::exists(commonFiles() / "Zarbo")) << arguments[0];
  }
}

TEST_F(ToolFailuresTest, AnythingButAnInstallationDatabaseIsRefusedByEveryCommandUnchanged) {
  // The empty file has a row of its own because SQLite takes a file of no bytes for a valid
  // database without tables; the tool has to tell it apart from other.db, which has a table,
  // though not the ones needed.
  const struct {
    const char* name;
    std::string bytes;  // the file's content, or SQL for a database when `sql`
    bool sql;
    const char* what;
  } kinds[] = {
      {"empty.db", "", false, " is an empty file"},
      {"notes.txt", std::string(4096, 'x'), false, " is not a database file"},
      {"other.db", "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('kept');", true,
       " is a database without the installation tables"},
  };
  // None of the files holds APP, yet the answer must be status 1 and not the 3 of an unknown
  // product: the kind of file is judged before the product is looked up. The confirmed and the
  // forced removal are there because they would write.
  const Strings commands[] = {
      {"list"},
      {"show", "APP", "1.0", "64"},
      {"meta", "APP", "1.0", "64", "Name"},
      {"install-dir", "APP", "1.0", "64"},
      {"tree"},
      {"why", "APP", "1.0", "64"},
      {"orphans"},
      {"remove", "--yes", "APP", "1.0", "64"},
      {"remove", "--yes", "--force", "APP", "1.0", "64"},
      {"remove", "--dry-run", "APP", "1.0", "64"},
      {"autoremove", "--yes"},
      {"autoremove", "--dry-run"},
      {"find", "APP"},
  };
  for (const auto& kind : kinds) {
    const std::string path = folder_.file(kind.name);
    if (kind.sql) {
      execSql(path, kind.bytes);
    } else {
      writeFile(path, kind.bytes);
    }
    // Taken once for all the commands: each run must leave the bytes alone, so the next one starts
    // from the same file.
    const uint64_t hash = fileHash(path);
    for (const Strings& command : commands) {
      const ToolRun result = runOn(path, command);
      EXPECT_EQ(result.status, 1) << result.describe();
      EXPECT_EQ(result.err, "vekdb: not an installation database: " + path + kind.what + "\n");
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(fileHash(path), hash) << kind.name << " after " << command[0];
    }
    // SQLite keeps its rollback journal under this name beside the database; one left here would
    // show that a command had begun to write.
    EXPECT_FALSE(fileExists(path + "-journal"));
  }
}

TEST_F(ToolFailuresTest, ALockedDatabaseIsReportedAsBusyWithTheTimeWaited) {
  const uint64_t hashBefore = fileHash(file_);
  {
    // A writer that holds the file exclusively keeps even readers out.
    LockHolder writer(file_, -1, "BEGIN EXCLUSIVE");
    // Without the lock the run would simply succeed, so the test stops here rather than report
    // misleading failures. The block keeps this holder apart from the next one, as the two locks
    // exclude each other.
    ASSERT_TRUE(writer.holding());
    const ToolRun result = runOn(file_, {"list"});
    EXPECT_EQ(result.status, 4) << result.describe();
    EXPECT_TRUE(oneLine(result.err)) << result.err;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(result.err.rfind("vekdb: busy: ", 0), 0u) << result.err;
    // The time waited can vary from run to run, so only the words before it and the unit after it
    // are compared.
    EXPECT_TRUE(
        contains(result.err, "another program holds the database locked; gave up after waiting "))
        << result.err;
    EXPECT_TRUE(contains(result.err, " s)")) << result.err;
  }
  {
    // One that is about to write lets readers in, but the removal must not start.
    LockHolder writer(file_, -1, "BEGIN IMMEDIATE");
    ASSERT_TRUE(writer.holding());
    const ToolRun result = runOn(file_, {"remove", "--yes", "APP", "1.0", "64"});
    EXPECT_EQ(result.status, 4) << result.describe();
    // The status is the same 4 as for the reader; the words tell that it was the write lock that
    // could not be had.
    EXPECT_TRUE(contains(result.err, "cannot lock " + file_ + " for writing")) << result.err;
    EXPECT_TRUE(contains(result.err, "gave up after waiting")) << result.err;
  }
  // Neither holder is given a statement that changes a row, so a difference here would come from
  // the removal that had to give up.
  EXPECT_EQ(fileHash(file_), hashBefore);
}

TEST_F(ToolFailuresTest, StoredTextsReachTheTerminalEscapedAndJsonSurvivesBadUtf8) {
  // Both texts go to LIB, so that one show covers them: the first is valid UTF-8 with control
  // characters, the second has two bytes that never occur in UTF-8.
  addMeta(file_, "LIB", "1.0", "64Bit", "Platform", "win\x1b[2J\nx");
  addMeta(file_, "LIB", "1.0", "64Bit", "BuildVersion", "bad \xff\xfe utf-8");

  const ToolRun text = runOn(file_, {"show", "LIB", "1.0", "64"});
  ASSERT_EQ(text.status, 0) << text.describe();
  // Only ESC is looked for, since the output's own lines end in raw line breaks; the next check
  // covers the line break inside the value.
  EXPECT_FALSE(contains(text.out, "\x1b")) << text.out;
  EXPECT_TRUE(contains(text.out, "win\\x1b[2J\\nx")) << text.out;

  const ToolRun json = runOn(file_, {"show", "LIB", "1.0", "64", "--json"});
  ASSERT_EQ(json.status, 0) << json.describe();
  const OrderedJson document = parsed(json);
  // Parsing turns JSON's escapes back into characters, so the stored text must come back
  // unchanged.
  EXPECT_EQ(document["meta"]["Platform"], "win\x1b[2J\nx");
  // JSON text is UTF-8, so the bad bytes cannot be kept as they are: 0xff and 0xfe each become one
  // U+FFFD, the bytes EF BF BD, which makes two in a row.
  EXPECT_EQ(document["meta"]["BuildVersion"], "bad \xEF\xBF\xBD\xEF\xBF\xBD utf-8");
}

}  // namespace
}  // namespace vekdb_test
