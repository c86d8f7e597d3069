// upgrade: a file of an older layout brought to the current one on purpose, with what changed
// reported; its dry run, a current file and every refusal leave the file byte for byte as it was.
#include <gtest/gtest.h>

#include <filesystem>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;
// The eight columns that the step from version 1 adds.
const Strings kFamilyColumns = {
    "Package_reference_info.ProcessorFamily",
    "package_installation_info.ProcessorFamily",
    "package_installation_meta_info.ProcessorFamily",
    "product_installation_info.ProcessorFamily",
    "product_installation_meta_info.ProcessorFamily",
    "product_reference_info.ProcessorFamily",
    "product_reference_info.ReferencingProcessorFamily",
    "user_action_info.ProcessorFamily",
};

// Every test makes its own older file with olderFile and runs the tool on it, so there is no SetUp
// here. Hashes taken before and after a run show whether the file changed, and storedSchemaVersion
// shows which layout it holds.
class ToolUpgradeTest : public ToolTest {
 protected:
  // Flattens the report's list of objects into "table.column" strings in the order the document
  // gives them. Comparing the result with kFamilyColumns therefore checks the order too, in which
  // "Package_reference_info" comes first because capitals sort before small letters.
  static Strings addedColumns(const OrderedJson& document) {
    Strings columns;
    for (const auto& each : document["columnsAdded"]) {
      columns.push_back(each["table"].get<std::string>() + "." + each["column"].get<std::string>());
    }
    return columns;
  }
};

// A backup that cannot be written stops the upgrade as it stops a removal (tool_backup_test).
TEST_F(ToolUpgradeTest, BacksUpTheFileAsItWasFirst) {
  const std::string file = olderFile("older.db");
  const ToolRun upgrade = runOn(file, {"upgrade", "--yes"});
  ASSERT_EQ(upgrade.status, 0) << upgrade.describe();
  // Exactly one backup must exist, so that backups()[0] below can only be the one this upgrade
  // wrote.
  ASSERT_EQ(backups().size(), 1u);
  // The backup is the file before the upgrade, byte for byte as the engine copies it: of the
  // older layout still, which restore puts back.
  const std::string backup = (fs::path(backupFolder()) / backups()[0]).string();
  EXPECT_NE(upgrade.out.find("Backup of the database before the upgrade: " + backup),
            std::string::npos)
      << upgrade.describe();
  EXPECT_EQ(queryValue(backup,
                       "SELECT count(*) FROM pragma_table_info('product_installation_info') "
                       "WHERE name = 'ProcessorFamily'"),
            "0");
  // restore is given the bare file name, as backups() lists it, while the query above needed the
  // full path.
  const ToolRun restore = runOn(file, {"restore", "--yes", backups()[0]});
  ASSERT_EQ(restore.status, 0) << restore.describe();
  // The same query on the file itself: the upgrade had added the column, so 0 here shows that
  // restore really put the older layout back.
  EXPECT_EQ(queryValue(file,
                       "SELECT count(*) FROM pragma_table_info('product_installation_info') "
                       "WHERE name = 'ProcessorFamily'"),
            "0");
}

TEST_F(ToolUpgradeTest, BringsAnOlderFileToTheCurrentLayoutAndSaysWhatChanged) {
  const struct {
    const char* name;
    bool withMetaTable;
    // 0 stands for a file that records no version. In that case vek_meta is itself one of the
    // tables added, while a file of version 1 has it already and gains columns only.
    int fromVersion;
    Strings tablesAdded;
  } files[] = {
      {"version 1", true, 1, {}},
      {"no version table", false, 0, {"vek_meta"}},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string file = olderFile(std::string(f.name) + ".db", f.withMetaTable);
    // Taken before the dry run, so that the comparison after it covers everything the dry run did.
    const uint64_t hash = fileHash(file);

    // The dry run shows what the upgrade does, from a copy.
    const ToolRun dryRun = runOn(file, {"upgrade", "--dry-run", "--json"});
    ASSERT_EQ(dryRun.status, 0) << dryRun.describe();
    const OrderedJson preview = parsed(dryRun);
    EXPECT_EQ(preview["dryRun"], true);
    EXPECT_EQ(preview["upgraded"], false);
    EXPECT_EQ(preview["fromVersion"], f.fromVersion);
    EXPECT_EQ(preview["toVersion"], 2);
    EXPECT_EQ(preview["tablesAdded"].get<Strings>(), f.tablesAdded);
    EXPECT_EQ(addedColumns(preview), kFamilyColumns);
    EXPECT_EQ(preview["indexesDropped"].size(), 4u);
    // olderLayout names the version found and whether the file has left it; after a dry run the
    // second part stays false.
    EXPECT_EQ(preview["olderLayout"],
              (OrderedJson{{"layoutVersion", f.fromVersion}, {"upgraded", false}}));
    EXPECT_EQ(fileHash(file), hash);

    const ToolRun upgrade = runOn(file, {"upgrade", "--yes"});
    ASSERT_EQ(upgrade.status, 0) << upgrade.describe();
    // The text output words version 0 differently from the JSON: the first case reads "from layout
    // version 1 to 2:", the second "from a layout without a recorded version to 2:".
    const std::string from =
        f.fromVersion > 0 ? "layout version 1" : "a layout without a recorded version";
    EXPECT_TRUE(contains(upgrade.out, "Upgraded " + file + " from " + from + " to 2:\n"))
        << upgrade.out;
    for (const std::string& column : kFamilyColumns) {
      EXPECT_TRUE(contains(upgrade.out, "column added   " + column + "\n")) << upgrade.out;
    }
    EXPECT_TRUE(contains(upgrade.out, "index dropped  ProductInstallationInfo_index_all\n"))
        << upgrade.out;
    EXPECT_EQ(upgrade.err, "");
    EXPECT_EQ(storedSchemaVersion(file), "2");
    // Every row kept, with the family the step gives it.
    EXPECT_EQ(query(file,
                    "SELECT SAPCode, ProcessorFamily FROM product_installation_info "
                    "ORDER BY SAPCode"),
              (Rows{{"APP", "64Bit"}, {"LIB", "64Bit"}}));
    // check exits with 1 when it finds problems, so 0 means the upgraded rows still refer to each
    // other correctly under their new family.
    const ToolRun check = runOn(file, {"check"});
    EXPECT_EQ(check.status, 0) << check.describe();

    // Once current, it is left as it is.
    const uint64_t upgraded = fileHash(file);
    // Even with --yes the second run must find nothing to do and succeed, so a script may repeat
    // the command.
    const ToolRun again = runOn(file, {"upgrade", "--yes"});
    EXPECT_EQ(again.status, 0) << again.describe();
    EXPECT_EQ(again.out, file + " is of the current layout (version 2): nothing to upgrade.\n");
    EXPECT_EQ(fileHash(file), upgraded);
  }
}

TEST_F(ToolUpgradeTest, TheJsonDocumentSaysFromWhichVersionToWhichAndThatTheFileChanged) {
  const std::string file = olderFile("older.db");
  const ToolRun run = runOn(file, {"upgrade", "--yes", "--json"});
  ASSERT_EQ(run.status, 0) << run.describe();
  const OrderedJson document = parsed(run);
  // The same member as in the dry run, now with upgraded true, though layoutVersion still gives
  // the version the file had before.
  EXPECT_EQ(document["olderLayout"], (OrderedJson{{"layoutVersion", 1}, {"upgraded", true}}));
  EXPECT_EQ(document["upgraded"], true);
  EXPECT_EQ(document["dryRun"], false);
  EXPECT_EQ(document["fromVersion"], 1);
  EXPECT_EQ(addedColumns(document), kFamilyColumns);
  // The backup written first, named where a script finds it.
  ASSERT_TRUE(document["backup"].is_string()) << run.out;
  EXPECT_EQ(fs::path(document["backup"].get<std::string>()).parent_path(),
            fs::path(backupFolder()));
  // The backup still records version 1, which shows it was copied before the step to version 2.
  EXPECT_EQ(storedSchemaVersion(document["backup"].get<std::string>()), "1");

  // This run relies on the one above having upgraded the same file.
  const ToolRun current = runOn(file, {"upgrade", "--yes", "--json"});
  ASSERT_EQ(current.status, 0) << current.describe();
  const OrderedJson nothing = parsed(current);
  // A default-constructed OrderedJson is null: a current file has no older layout to report.
  EXPECT_EQ(nothing["olderLayout"], OrderedJson());
  EXPECT_EQ(nothing["upgraded"], false);
  EXPECT_EQ(nothing["fromVersion"], 2);
  EXPECT_EQ(nothing["toVersion"], 2);
  EXPECT_TRUE(nothing["columnsAdded"].empty());
  // With nothing to upgrade no backup is made, and the member is null rather than absent or an
  // empty string.
  EXPECT_TRUE(nothing["backup"].is_null());
}

TEST_F(ToolUpgradeTest, EveryRefusalLeavesTheFileAsItWas) {
  // One file serves all the cases, since each must leave it as it was. If one did upgrade it, the
  // cases after it would no longer start from an older layout.
  const std::string file = olderFile("older.db");
  const struct {
    const char* name;
    Strings arguments;
    int status;
    const char* said;
  } cases[] = {
      {"nobody to ask", {"upgrade"}, 2, "add --yes to upgrade without asking"},
      {"--json without --yes", {"upgrade", "--json"}, 2, "add --yes to upgrade"},
      {"--read-only", {"upgrade", "--read-only", "--yes"}, 2, "needs --dry-run"},
      {"an argument", {"upgrade", "APP"}, 2, "usage: vekdb upgrade"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Hashed afresh in each round, so a change is reported under the case that made it.
    const uint64_t hash = fileHash(file);
    const ToolRun run = runOn(file, c.arguments);
    EXPECT_EQ(run.status, c.status) << run.describe();
    EXPECT_TRUE(contains(run.err, c.said)) << run.err;
    EXPECT_EQ(fileHash(file), hash);
  }
  EXPECT_EQ(storedSchemaVersion(file), "1");
}

TEST_F(ToolUpgradeTest, AFileTheCallerMayNotWriteIsRefusedBeforeAnythingIsRead) {
  const std::string file = olderFile("older.db");
  const uint64_t hash = fileHash(file);
#if defined(_WIN32)
  // Windows marks a file read-only only when no write permission is left, so all three are
  // removed. No other account is needed there.
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const ToolRun run = runOn(file, {"upgrade", "--yes"});
  const char* said = "the file is marked read-only";
#else
  // Only root can start the tool as another user, which the run below does.
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make a file the caller cannot write";
  // Lets the other user pass through the test folder. Without it the tool could not reach the file
  // at all, and the refusal would not be about writing.
  fs::permissions(folder_.path(), fs::perms::others_exec, fs::perm_options::add);
  // Calls runTool itself, because the run needs options: the true makes it unprivileged. The file
  // belongs to the user running the test, so the tool may not write it.
  const ToolRun run = runTool({"--db", file, "upgrade", "--yes"}, ToolOptions{{}, true, {}});
  const char* said = "permission denied";
#endif
  EXPECT_EQ(run.status, 5) << run.describe();
  EXPECT_TRUE(contains(run.err, said)) << run.err;
  EXPECT_EQ(fileHash(file), hash);
}

}  // namespace
}  // namespace vekdb_test
