// check on a sound installation and on copies of it with one planted problem of each kind: the
// kind named on each line, the count per kind, the status, and the file never written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "ToolFixture.h"
#include "support/Files.h"
#include "support/LockHolder.h"
#include "support/Sql.h"
#include "support/Tables.h"

namespace vekdb_test {
namespace {

// The first word of each problem's line up to the blank line before the summary; the indented
// lines under them say what to do.
std::map<std::string, int> kindsOnLines(const std::string& out) {
  // Counting stops at the first blank line, so the summary below it adds no entry. A repeated kind
  // raises its count: two unreachable lines give one entry with the value 2.
  std::map<std::string, int> kinds;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line) && !line.empty()) {
    // The kind ends at the first space: "unreachable          CYA 1.0 64Bit: ..." gives
    // "unreachable". Hint lines begin with a space and are skipped. A line with no space at all
    // would count as a whole, since substr cuts an overlong length to the end of the text.
    if (line[0] != ' ') ++kinds[line.substr(0, line.find(' '))];
  }
  return kinds;
}

// The first line that says what to do, without its indent and arrow.
std::string hintLineOf(const std::string& out) {
  const std::string arrow = "-> ";
  // A newline followed by a space marks the first indented line. The arrow is looked for from
  // there on, so an arrow inside the problem's own line is not mistaken for the hint.
  const std::size_t at = out.find("\n ");
  if (at == std::string::npos) return "";
  const std::size_t start = out.find(arrow, at);
  if (start == std::string::npos) return "";
  // The length is the distance from the arrow's start to the end of the line, less the three
  // characters of the arrow: an arrow at 100 and a newline at 120 leave 17 characters, starting at
  // 103. Without a closing newline the length is merely too large, and substr takes the rest.
  return out.substr(start + arrow.size(), out.find('\n', start) - start - arrow.size());
}

// Gives the tests below a database in which the check must find nothing, so that whatever it
// reports afterwards comes from what the test itself changed.
class ToolCheckTest : public ToolTest {
 protected:
  // A sound installation: APP uses LIB, both with install directories that exist, APP's
  // LatestInstalledVersion and LIB's BaseVersion naming installed versions, packages and a
  // package reference of installed products, and a user action.
  std::string soundInstallation(const std::string& name) const {
    const std::string path = emptyDatabase(name);
    addProduct(path, "APP", "1.0", "64Bit");
    addProduct(path, "LIB", "1.0", "64Bit");
    addProduct(path, "LIB", "0.9", "64Bit");
    // The used product comes first and its user second: APP uses LIB 1.0, which uses LIB 0.9. All
    // three hang together from APP, the one product without a user, so none of them is
    // unreachable.
    addReference(path, "LIB", "1.0", "64Bit", "APP", "1.0", "64Bit");
    addReference(path, "LIB", "0.9", "64Bit", "LIB", "1.0", "64Bit");
    for (const char* code : {"APP", "LIB"}) {
      // The directories lie in the test's folder and are shared by all databases a test builds
      // there. That works because create_directories accepts a directory that already exists.
      const std::string dir = folder_.file(std::string("apps/") + code);
      std::filesystem::create_directories(dir);
      addMeta(path, code, "1.0", "64Bit", "InstallDir", dir);
    }
    addMeta(path, "APP", "1.0", "64Bit", "LatestInstalledVersion", "1.0");
    // This value is sound only because LIB 0.9 was added above. The second missing-version case
    // changes it to 0.8, which is not installed.
    addMeta(path, "LIB", "1.0", "64Bit", "BaseVersion", "0.9");
    addMeta(path, "LIB", "1.0", "64Bit", "LatestInstalledVersion", "");
    addPackage(path, "APP", "1.0", "64Bit", "app-main", "1.0");
    addPackageReference(path, "app-main", "1.0", "APP", "1.0", "64Bit");
    addUserAction(path, "APP", "1.0", "64Bit", "install", "2026-01-01T00:00:00Z");
    return path;
  }
};

// Each case starts from a fresh sound database, plants its problem with SQL, and runs the check as
// text and as JSON. The text is held against the table, and the JSON against the text, so the two
// outputs cannot drift apart unnoticed.
TEST_F(ToolCheckTest, EachPlantedProblemIsReportedUnderItsKindAndNothingElse) {
  struct Case {
    const char* kind;  // null for the sound installation
    const char* plant;
    // A count above zero must be met exactly. The integrity case has -1, because the number of
    // lines there is the engine's affair; for it the test takes the number from the text and
    // checks that the summary and the JSON agree.
    int count;
    // Looked for anywhere in the text output, while the hint below is looked for only in the first
    // line that follows an arrow.
    const char* line;  // part of the problem's line
    const char* hint;  // part of the line that says what to do about it
  } const cases[] = {
      {nullptr, "", 0, "", ""},
      // The index's pages stay in the file after its schema row is gone.
      {"integrity",
       "CREATE TABLE scratch (a); CREATE INDEX scratch_a ON scratch (a);"
       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
       "INSERT INTO scratch SELECT hex(randomblob(20)) FROM n;"
       "PRAGMA writable_schema = ON; DELETE FROM sqlite_master WHERE name = 'scratch_a';",
       -1, "is never used", "keep the file as it is and work on a copy"},
      {"schema", "UPDATE vek_meta SET Value = '7' WHERE Key = 'schema_compatibility_version'", 1,
       "schema_compatibility_version is \"7\"; expected 1", "find out which program wrote them"},
      // Files the removal cannot handle: a check that called them clean would mislead.
      {"missing-table", "DROP TABLE user_action_info", 1, "user_action_info is missing",
       "put back a good copy of the file"},
      {"missing-table",
       "DROP TABLE package_installation_meta_info; CREATE VIEW package_installation_meta_info AS "
       "SELECT SAPCode, ProductVersion, ProcessorFamily, PackageName, PackageVersion, Key, Value "
       "FROM package_installation_info, product_installation_meta_info",
       1, "package_installation_meta_info is a view, not a table",
       "put back a good copy of the file"},
      {"missing-column", "ALTER TABLE user_action_info RENAME COLUMN TimeOfAction TO WhenDone", 1,
       "user_action_info has no column TimeOfAction", "put back a good copy of the file"},
      {"broken-trigger",
       "CREATE TABLE audit (x); CREATE TRIGGER keep_audit AFTER DELETE ON "
       "product_installation_info BEGIN INSERT INTO audit VALUES (old.SAPCode); END; "
       "DROP TABLE audit",
       1, "a trigger on product_installation_info (keep_audit) no longer compiles for DELETE",
       "that program must mend or drop it"},
      {"broken-view",
       "CREATE TABLE scratch (x); CREATE VIEW scratch_view AS SELECT x FROM scratch; "
       "DROP TABLE scratch",
       1, "the view scratch_view no longer compiles", "that program must mend or drop it"},
      {"non-text-key",
       "INSERT INTO product_installation_info SELECT CAST(SAPCode AS BLOB), ProductVersion, "
       "ProcessorFamily, Status FROM product_installation_info WHERE SAPCode = 'APP'",
       1, "1 row of product_installation_info holds a key cell that is not text",
       "must store the cells as text"},
      {"unknown-family", "INSERT INTO product_installation_info VALUES ('ODD', '1.0', 'x64', 1)", 1,
       "ODD 1.0 x64: the family text names no family", "name it by its stored texts: vekdb --db "},
      {"dangling-reference",
       "INSERT INTO product_reference_info VALUES ('GONE', '1.0', '64Bit', 'APP', '1.0', "
       "'64Bit', 'dependency')",
       1, "APP 1.0 64Bit: uses GONE 1.0 64Bit, which is not installed",
       "APP 1.0 64Bit still needs GONE 1.0 64Bit: install that again, or see what APP 1.0 64Bit "
       "uses: vekdb --db "},
      {"dangling-reference",
       "INSERT INTO product_reference_info VALUES ('LIB', '1.0', '64Bit', 'OLD', '1.0', "
       "'64Bit', 'dependency')",
       1, "OLD 1.0 64Bit: is not installed, yet a reference says it uses LIB 1.0 64Bit",
       "while it stands LIB 1.0 64Bit counts as in use: vekdb --db "},
      {"missing-version",
       "UPDATE product_installation_meta_info SET Value = '2.0' WHERE SAPCode = 'APP' AND "
       "Key = 'LatestInstalledVersion'",
       1, "APP 1.0 64Bit: LatestInstalledVersion names version 2.0, which is not installed",
       " meta APP 1.0 64Bit LatestInstalledVersion shows it"},
      {"missing-version",
       "UPDATE product_installation_meta_info SET Value = '0.8' WHERE Key = 'BaseVersion'", 1,
       "LIB 1.0 64Bit: BaseVersion names version 0.8, which is not installed",
       "install LIB 0.8 64Bit again, or have the installer of LIB 1.0 64Bit correct the value"},
      {"missing-install-dir",
       "UPDATE product_installation_meta_info SET Value = Value || '-gone' WHERE SAPCode = 'LIB' "
       "AND Key = 'InstallDir'",
       1, "-gone does not exist", " remove --dry-run LIB 1.0 64Bit"},
      {"stray-package",
       "INSERT INTO package_installation_info VALUES ('OLD', '1.0', '64Bit', 'old-main', '1.0')", 1,
       "OLD 1.0 64Bit: is not installed, yet holds the package old-main 1.0",
       "rows left behind by OLD 1.0 64Bit, which is gone"},
      {"stray-package",
       "INSERT INTO Package_reference_info VALUES ('old-main', '1.0', 'OLD', '1.0', '32Bit', "
       "'dependency')",
       1, "OLD 1.0 32Bit: is not installed, yet holds the package reference to old-main 1.0",
       "rows left behind by OLD 1.0 32Bit, which is gone"},
      {"unreachable",
       "INSERT INTO product_installation_info VALUES ('CYA', '1.0', '64Bit', 1);"
       "INSERT INTO product_installation_info VALUES ('CYB', '1.0', '64Bit', 1);"
       "INSERT INTO product_reference_info VALUES ('CYA', '1.0', '64Bit', 'CYB', '1.0', "
       "'64Bit', 'dependency');"
       "INSERT INTO product_reference_info VALUES ('CYB', '1.0', '64Bit', 'CYA', '1.0', "
       "'64Bit', 'dependency')",
       2, "CYA 1.0 64Bit: no top-level product reaches it (used by CYB 1.0 64Bit)",
       " why CYA 1.0 64Bit shows its users, and vekdb --db "},
  };
  // The number, not the kind, makes the file name, since several kinds have more than one case and
  // a shared name would mix their databases.
  int number = 0;
  for (const Case& c : cases) {
    const std::string label = c.kind != nullptr ? c.kind : "sound";
    const std::string file = soundInstallation("case" + std::to_string(number++) + ".db");
    if (*c.plant != '\0') execSql(file, c.plant);
    // Taken after planting and before the first run, so that a difference at the end of the loop
    // can only come from the tool.
    const uint64_t hash = fileHash(file);

    const ToolRun text = runOn(file, {"check"});
    // Status 1 means that the check ran to its end and found problems, which is a result and not
    // an error. That is why the error stream must stay empty in this case too.
    EXPECT_EQ(text.status, c.kind != nullptr ? 1 : 0) << label << "\n" << text.describe();
    EXPECT_EQ(text.err, "") << label;
    const std::map<std::string, int> kinds = kindsOnLines(text.out);
    const ToolRun json = runOn(file, {"check", "--json"});
    EXPECT_EQ(json.status, text.status) << label << "\n" << json.describe();
    const OrderedJson document = parsed(json);
    EXPECT_EQ(document["clean"], c.kind == nullptr) << label;
    if (c.kind == nullptr) {
      EXPECT_EQ(text.out, "No problems found in " + file + ".\n");
      // The sentence for a sound file has no blank line before it and starts with "No", so
      // kindsOnLines counts that word once. A second entry would mean that a problem line was
      // printed as well.
      EXPECT_TRUE(kinds.count("No") == 1 && kinds.size() == 1) << text.out;
      EXPECT_TRUE(document["problems"].empty()) << label;
    } else {
      // This is the "nothing else" of the test's name: one planted problem must not set off a
      // second kind. It has to be an ASSERT, because the lines below read kinds.begin(), which is
      // not valid on an empty map.
      ASSERT_EQ(kinds.size(), 1u) << label << "\n" << text.out;
      EXPECT_EQ(kinds.begin()->first, c.kind) << text.out;
      if (c.count > 0) {
        EXPECT_EQ(kinds.begin()->second, c.count) << text.out;
      }
      EXPECT_TRUE(contains(text.out, c.line)) << label << "\n" << text.out;
      // One line under the first problem says what to do, and --json gives the same text.
      const std::string hintLine = hintLineOf(text.out);
      EXPECT_TRUE(contains(hintLine, c.hint)) << label << "\n" << text.out;
      EXPECT_EQ(document["problems"][0]["hint"], hintLine) << label;
      // Read from the output and not from the table, so that the integrity case can be checked
      // too. With two unreachable lines the summary must read "2 problems found in ...: 2
      // unreachable."; with one line it must say "1 problem".
      const int shown = kinds.begin()->second;
      EXPECT_TRUE(contains(
          text.out, "\n" + std::to_string(shown) + (shown == 1 ? " problem" : " problems") +
                        " found in " + file + ": " + std::to_string(shown) + " " + c.kind + ".\n"))
          << text.out;
      EXPECT_EQ(static_cast<int>(document["problems"].size()), shown) << label;
    }
    // Kinds that were not found are listed with 0 and not left out. In the sound case no kind is
    // planted, so all of them must be 0; otherwise the planted kind alone carries the number of
    // lines shown.
    for (const auto& [kind, count] : document["counts"].items()) {
      EXPECT_EQ(count, kind == (c.kind != nullptr ? c.kind : "") ? kinds.begin()->second : 0)
          << label << ": " << kind;
    }
    // The size is the same for each case because the zeros are written too. A kind added to the
    // tool changes this number.
    EXPECT_EQ(document["counts"].size(), 14u) << label;
    EXPECT_EQ(fileHash(file), hash) << label << ": check changed the file";
    // SQLite keeps its rollback journal under this name while it writes. One left behind would
    // show that the check had opened a write transaction.
    EXPECT_FALSE(fileExists(file + "-journal")) << label;
  }
}

// The whole output is compared, so order, padding, wording and summary are all fixed here. A
// change to any of these texts in the tool has to be made in this test as well.
TEST_F(ToolCheckTest, EveryProblemIsListedInTheOrderOfItsKindWithACountPerKind) {
  const std::string file = installationFile();
  const ToolRun run = runOn(file, {"check"});
  ASSERT_EQ(run.status, 1) << run.describe();
  // The folder's path needs no quotes on either system.
  const std::string vekdb = "vekdb --db " + file;
  // The kind column is 21 characters wide, and the hints are indented to the same place:
  // "dangling-reference" has 18 characters and gets three spaces, "unreachable" has 11 and gets
  // ten.
  const std::string indent(21, ' ');
  // CYA and CYB use each other, so both have a user and yet no top-level product leads to them.
  // That gives two lines of one kind, and the summary adds up to 1 + 1 + 2 = 4 problems under
  // three kinds.
  EXPECT_EQ(run.out,
            "dangling-reference   APP 1.0 64Bit: uses GONE 1.0 64Bit, which is not installed\n" +
                indent +
                "-> APP 1.0 64Bit still needs GONE 1.0 64Bit: install that again, or see what APP "
                "1.0 64Bit uses: " +
                vekdb +
                " show APP 1.0 64Bit\n"
                "missing-install-dir  TOOL 2.0 32Bit: the install directory " +
                missingDir() + " does not exist\n" + indent +
                "-> its files are gone: install it again, or see what removing its records would "
                "take: " +
                vekdb +
                " remove --dry-run TOOL 2.0 32Bit\n"
                "unreachable          CYA 1.0 64Bit: no top-level product reaches it (used by "
                "CYB 1.0 64Bit)\n" +
                indent + "-> no top-level product keeps it: " + vekdb +
                " why CYA 1.0 64Bit shows its users, and " + vekdb +
                " autoremove --dry-run what autoremove would take\n"
                "unreachable          CYB 1.0 64Bit: no top-level product reaches it (used by "
                "CYA 1.0 64Bit)\n" +
                indent + "-> no top-level product keeps it: " + vekdb +
                " why CYB 1.0 64Bit shows its users, and " + vekdb +
                " autoremove --dry-run what autoremove would take\n"
                "\n4 problems found in " +
                file + ": 1 dangling-reference, 1 missing-install-dir, 2 unreachable.\n");
}

// Two ways in which the check gets no answer: another connection holds the file, or the pages
// cannot be read. Each has its own status, and neither may be taken for the 0 of a sound file or
// the 1 of a file with problems.
TEST_F(ToolCheckTest, ACheckThatCannotFinishFailsAndNeverSaysClean) {
  const std::string file = soundInstallation("sound.db");
  {
    // The exclusive transaction lasts as long as this object, so the block around it sets how long
    // the file is locked. The next line makes sure that the lock was really obtained; without it
    // the run would simply succeed.
    LockHolder writer(file, -1, "BEGIN EXCLUSIVE");
    ASSERT_TRUE(writer.holding());
    const ToolRun run = runOn(file, {"check"});
    EXPECT_EQ(run.status, 4) << run.describe();
    EXPECT_FALSE(contains(run.out, "No problems")) << run.out;
    // With a start position of 0, rfind can match only at the very beginning, so this asks whether
    // the message starts with the text and does not search the rest.
    EXPECT_EQ(run.err.rfind("vekdb: busy: ", 0), 0u) << run.err;
  }
  // Pages overwritten past what the engine can read: a failure, not a verdict.
  const std::string damaged = soundInstallation("damaged.db");
  std::string bytes = readFile(damaged);
  // The overwritten range ends at byte 12288, so the file must be longer than that. Otherwise the
  // replacement would run to the end of the file or beyond it and change its length.
  ASSERT_GT(bytes.size(), 3u * 4096);
  // With pages of 4096 bytes this fills the second and third page and leaves the first, which
  // holds the file header. The file is still recognised as a database, so the failure is "corrupt"
  // and not "not a database".
  bytes.replace(4096, 2 * 4096, 2 * 4096, '\xff');
  writeFile(damaged, bytes);
  for (const char* option : {"--json", "--read-only"}) {
    const ToolRun run = runOn(damaged, {"check", option});
    EXPECT_EQ(run.status, 6) << run.describe();
    EXPECT_EQ(run.err.rfind("vekdb: corrupt: ", 0), 0u) << run.err;
    EXPECT_FALSE(contains(run.out, "No problems")) << run.out;
    // The JSON must leave the key out altogether. Even a false value would be a verdict on a file
    // that could not be checked.
    EXPECT_FALSE(contains(run.out, "\"clean\"")) << run.out;
  }
  EXPECT_EQ(readFile(damaged), bytes);
}

// A stored text in a suggested command stays one literal word when the line is pasted into a
// shell: quoted when it holds what a shell reads, after "--" when it starts like an option, and
// left out, with the reason, when it cannot be typed at all.
TEST_F(ToolCheckTest, AHintsCommandRunsNothingButTheToolOnTheProductItNames) {
  // On a POSIX shell a single quote inside the text closes the quoted part, is written as \', and
  // opens the next part: A$(touch pwned)'b;c becomes 'A$(touch pwned)'\''b;c'. The $( ) and the
  // semicolon stay inside quotes and are not acted upon.
  const struct {
    const char* code;
    const char* word;  // as the command gives it; null for none
  } cases[] = {
#if defined(_WIN32)
    {"A b", "\"A b\""},
    {"A%PATH%b", nullptr},
#else
    {"A$(touch pwned)'b;c", "'A$(touch pwned)'\\''b;c'"},
    {"A b", "'A b'"},
#endif
    {"-rf", "-- -rf"},
    {"X\nY", nullptr},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string file = soundInstallation("quoted" + std::to_string(number++) + ".db");
    // The planted product uses GONE, which is not installed, so the check reports a dangling
    // reference. The hint for that kind suggests a show command for the user, and so has to write
    // out the product's code.
    execSql(file, "INSERT INTO product_installation_info VALUES (" + quoted(c.code) +
                      ", '1.0', '64Bit', 1); INSERT INTO product_reference_info VALUES ('GONE', "
                      "'1.0', '64Bit', " +
                      quoted(c.code) + ", '1.0', '64Bit', 'dependency')");
    const ToolRun json = runOn(file, {"check", "--json"});
    const OrderedJson document = parsed(json);
    // Stays empty when no dangling reference is reported. No command is found then, and the
    // assertion or the expected reason below fails, so a missing report does not pass unseen.
    std::string hint;
    for (const auto& problem : document["problems"]) {
      if (problem["kind"] == "dangling-reference") hint = problem["hint"];
    }
    const std::string show = " show ";
    const std::size_t command = hint.find("vekdb --db ");
    if (c.word == nullptr) {
      EXPECT_EQ(command, std::string::npos) << hint;
      EXPECT_TRUE(contains(hint, "cannot carry safely")) << hint;
      continue;
    }
    ASSERT_NE(command, std::string::npos) << hint;
    const std::string line = hint.substr(command);
    // Everything after " show " is compared up to the end of the hint, so nothing may follow the
    // product. For the code "A b" on a POSIX shell the rest must be exactly 'A b' 1.0 64Bit.
    EXPECT_EQ(line.substr(line.find(show) + show.size()), std::string(c.word) + " 1.0 64Bit")
        << line;
#if !defined(_WIN32)
    // Pasted into a shell in the test's folder, with the tool's path for its name.
    const std::string pasted = "cd '" + folder_.path().string() + "' && '" + VEKDB_TOOL + "'" +
                               line.substr(std::string("vekdb").size()) + " >/dev/null";
    // Status 0 needs both the cd and the tool to succeed, so the shell must have handed over the
    // code unchanged for the product to be found. The command line replaces only the leading word
    // "vekdb" with the tool's quoted path.
    EXPECT_EQ(std::system(pasted.c_str()), 0) << pasted;
    // The cd above makes the test's folder the place where an executed "touch pwned" would leave
    // its file.
    EXPECT_FALSE(fileExists(folder_.file("pwned"))) << pasted;
#endif
  }
}

// Damage as disks and interrupted copies leave it: each says where it lies and gives the engine's
// own lines, and fails with status 6, which no file with problems that could be checked gives.
TEST_F(ToolCheckTest, ADamagedFileSaysWhatIsDamagedAndThatTheCheckCouldNotBeCompleted) {
  // The name appears in failure messages, the function damages the file and returns the table the
  // report must name, and the last field chooses between the two kinds of failure tested below.
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> damage;  // gives the table it damaged
    const char* engineLine;  // part of one of the engine's lines; null when it cannot run
  };
  const Case cases[] = {
      {"a page zeroed",
       [](const std::string& file) {
         // A leaf is used so that the table's root stays readable and the damage is met further
         // down the tree. A zeroed page has no valid b-tree page type, so the engine cannot set it
         // up.
         overwritePage(file, pageOfTree(file, "product_installation_info", "leaf"), '\0');
         return std::string("product_installation_info");
       },
       "btreeInitPage() returns error code"},
      {"a table's root page overwritten",
       [](const std::string& file) {
         // The root page's number is looked up and not fixed, since it depends on how the tables
         // were laid out. It is read before the page is overwritten, while the schema and file are
         // still whole.
         overwritePage(file,
                       std::stoll(queryValue(file,
                                             "SELECT rootpage FROM sqlite_master WHERE "
                                             "name = 'product_reference_info'")),
                       '\xff');
         return std::string("product_reference_info");
       },
       "btreeInitPage() returns error code"},
      {"a truncated file",
       [](const std::string& file) {
         keepFirstPages(file,
                        std::stoll(queryValue(file,
                                              "SELECT rootpage FROM sqlite_master WHERE name = "
                                              "'user_action_info'")));
         // The cut is placed by the root page of one table, but the damage shows in another:
         // vek_meta has pages past the cut, and a reference to a page beyond the end of the file
         // is what the engine calls an invalid page number.
         return std::string("vek_meta");
       },
       "invalid page number"},
      {"a file that is not a database",
       [](const std::string& file) {
         // Two pages' worth of a letter without the SQLite header. No table can be named for it,
         // and the returned text is not used in this case.
         writeFile(file, std::string(8192, 'x'));
         return std::string();
       },
       nullptr},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = soundInstallation("damaged" + std::to_string(number++) + ".db");
    // Enough products for the product table to span several pages, one of them a leaf.
    execSql(file,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO product_installation_info SELECT 'P' || i, '1.0', '64Bit', 1 FROM n");
    // The damage comes after the products are inserted, because it picks its pages from the
    // finished layout, and the insert needs a file that is still whole.
    const std::string table = c.damage(file);
    const uint64_t hash = fileHash(file);

    const ToolRun text = runOn(file, {"check"});
    EXPECT_EQ(text.status, 6) << text.describe();
    EXPECT_FALSE(contains(text.out, "No problems")) << text.out;
    const ToolRun json = runOn(file, {"check", "--json"});
    EXPECT_EQ(json.status, 6) << json.describe();
    const OrderedJson document = parsed(json);
    EXPECT_FALSE(document.contains("clean")) << json.out;
    // The JSON repeats the process status inside its error object, so a reader who has only the
    // output can still tell this failure from others.
    EXPECT_EQ(document["error"]["exitStatus"], 6) << json.out;
    // A file that is not a database is refused before any check runs, and one message is all there
    // is. With a damaged database the findings so far still go to the output, while the error
    // stream says that the check could not be completed.
    if (c.engineLine == nullptr) {
      EXPECT_EQ(text.err,
                "vekdb: not an installation database: " + file + " is not a database file\n");
    } else {
      EXPECT_EQ(
          text.err.rfind("vekdb: corrupt: the check of " + file + " could not be completed", 0), 0u)
          << text.err;
      EXPECT_EQ(text.out.rfind("integrity            the damage lies in " + table + " (page", 0),
                0u)
          << text.out;
      EXPECT_TRUE(contains(text.out, c.engineLine)) << text.out;
      // Checked with ASSERT because the next lines take the first element. A failed check must
      // still carry its findings in the JSON, next to the error.
      ASSERT_TRUE(document["problems"].is_array() && !document["problems"].empty()) << json.out;
      EXPECT_EQ(document["problems"][0]["kind"], "integrity");
      EXPECT_EQ(document["problems"][0]["tables"][0], table) << json.out;
    }
    // Inventory carries the check's counts, so its status says the same; the metrics say that
    // the file cannot be read, never that it has problems.
    EXPECT_EQ(runOn(file, {"inventory"}).status, 6);
    const ToolRun metrics = runOn(file, {"metrics"});
    // The command succeeds although the file cannot be read: the value 0 of vekdb_up carries that
    // news. The newlines on both sides in the next check make sure that it is a whole line and not
    // part of another.
    EXPECT_EQ(metrics.status, 0) << metrics.describe();
    EXPECT_TRUE(contains(metrics.out, "\nvekdb_up 0\n")) << metrics.out;
    EXPECT_FALSE(contains(metrics.out, "vekdb_check_problems")) << metrics.out;
    // The hash was taken after the damage, so this covers all four runs: the check in both forms,
    // the inventory and the metrics.
    EXPECT_EQ(fileHash(file), hash) << "the check changed the damaged file";
  }
}

}  // namespace
}  // namespace vekdb_test
