// The backup written before every removal, and the log line beside it: what the backup holds,
// how the folder is made and pruned, and that a backup that cannot be written stops the removal
// with the file as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"
#include "support/Tables.h"

#if defined(_WIN32)
#include <windows.h>

#include <aclapi.h>
#else
#include <sys/stat.h>
#endif

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;

class ToolBackupTest : public InstallationTest {
 protected:
  // The log's entries.
  std::vector<OrderedJson> logEntries() const {
    std::vector<OrderedJson> entries;
    std::ifstream in(fs::path(backupFolder()) / "changes.log", std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      OrderedJson entry = OrderedJson::parse(line, nullptr, false);
      EXPECT_TRUE(entry.is_object()) << "a log line that is no JSON object: " << line;
      entries.push_back(entry);
    }
    return entries;
  }
};

TEST_F(ToolBackupTest, ARemovalBacksUpTheWholeFileFirstAndLogsWhatItRemoved) {
  const auto before = snapshot(file_);
  const ToolRun removal = run({"remove", "--yes", "APP", "1.0", "64"});
  ASSERT_EQ(removal.status, 0) << removal.describe();
  ASSERT_EQ(backups().size(), 1u);
  const std::string backup = (fs::path(backupFolder()) / backups()[0]).string();
  // The backup is the file as it was before: every row the removal deleted is in it.
  EXPECT_EQ(snapshot(backup), before);
  EXPECT_NE(snapshot(file_), before);
  EXPECT_NE(removal.out.find("Backup of the database before the removal: " + backup),
            std::string::npos)
      << removal.describe();

  const std::vector<OrderedJson> entries = logEntries();
  ASSERT_EQ(entries.size(), 1u);
  const OrderedJson& entry = entries[0];
  EXPECT_EQ(entry["command"], "remove");
  EXPECT_EQ(entry["outcome"], "committed");
  EXPECT_EQ(entry["backup"], backups()[0]);
  EXPECT_EQ(entry["database"], file_);
  EXPECT_EQ(entry["commandLine"].size(), 8u);  // vekdb --db FILE remove --yes APP 1.0 64
  EXPECT_EQ(entry["targets"][0]["sapCode"], "APP");
  EXPECT_EQ(entry["removed"].size(), 3u) << entry.dump();  // APP, LIB and SUB
  EXPECT_EQ(entry["deletedPerTable"]["product_installation_info"], 3);
  EXPECT_FALSE(entry["userName"].get<std::string>().empty());

  // The JSON document names the backup too; a dry run takes none.
  const ToolRun json = run({"remove", "--yes", "--json", "TOOL", "2.0", "32"});
  ASSERT_EQ(json.status, 0) << json.describe();
  ASSERT_EQ(backups().size(), 2u);
  EXPECT_EQ(parsed(json)["backup"], (fs::path(backupFolder()) / backups()[1]).string());
  const ToolRun dryRun = run({"autoremove", "--dry-run", "--json"});
  EXPECT_TRUE(parsed(dryRun)["backup"].is_null());
  // Nothing to remove: no backup, no log line.
  EXPECT_EQ(run({"remove", "--yes", "GONE", "1.0", "64"}).status, 3);
  EXPECT_EQ(backups().size(), 2u);
  EXPECT_EQ(logEntries().size(), 2u);

  // --no-backup writes none, and the change is logged all the same.
  ASSERT_EQ(run({"autoremove", "--yes", "--no-backup"}).status, 0);
  EXPECT_EQ(backups().size(), 2u);
  ASSERT_EQ(logEntries().size(), 3u);
  EXPECT_TRUE(logEntries()[2]["backup"].is_null());
}

TEST_F(ToolBackupTest, LogLinesStayOneJsonObjectWhateverTheTextsHold) {
  // Valid UTF-8, so that vekdb.exe can take it as an argument too.
  const std::string hostile = "E\"V\\IL\n{\"forged\": 1}\x1b[31m\t\u00e9";
  addProduct(file_, hostile, "1.0", "64Bit");
  const ToolRun removal = run({"remove", "--yes", hostile, "1.0", "64"});
  ASSERT_EQ(removal.status, 0) << removal.describe();
  const std::string log = readFile((fs::path(backupFolder()) / "changes.log").string());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
  const std::vector<OrderedJson> entries = logEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["targets"][0]["sapCode"], hostile);
  EXPECT_EQ(entries[0]["commandLine"][5], entries[0]["targets"][0]["sapCode"]);
}

TEST_F(ToolBackupTest, TheNewestTenAreKeptAndNamesSortAsTheirTimes) {
  fs::create_directories(backupFolder());
#if !defined(_WIN32)
  fs::permissions(backupFolder(), fs::perms::owner_all);
#endif
  // Older backups, and files that only look like them, which are never touched.
  for (int i = 0; i < 11; ++i) {
    writeFile((fs::path(backupFolder()) / ("vekdb-2020010" + std::to_string(i / 10) + "T0000" +
                                           std::to_string(i % 10) + "0.000000Z.db"))
                  .string(),
              "old");
  }
  writeFile((fs::path(backupFolder()) / "notes.txt").string(), "mine");
  writeFile((fs::path(backupFolder()) / "vekdb-old.db").string(), "mine");
  // Two removals in the same second get names of their own, in the order they were taken.
  ASSERT_EQ(run({"remove", "--yes", "TOOL", "2.0", "32"}).status, 0);
  ASSERT_EQ(run({"autoremove", "--yes"}).status, 0);
  const std::vector<std::string> names = backups();
  ASSERT_EQ(names.size(), 11u);  // ten backups and vekdb-old.db
  EXPECT_EQ(names[0], "vekdb-20200100T000030.000000Z.db");
  EXPECT_EQ(names[10], "vekdb-old.db");
  const OrderedJson first = logEntries()[0];
  const OrderedJson second = logEntries()[1];
  EXPECT_LT(first["backup"].get<std::string>(), second["backup"].get<std::string>());
  EXPECT_EQ(names[8], first["backup"]);
  EXPECT_EQ(names[9], second["backup"]);
  EXPECT_TRUE(fileExists((fs::path(backupFolder()) / "notes.txt").string()));
  // The second backup holds what the first removal left.
  EXPECT_EQ(queryValue((fs::path(backupFolder()) / names[9]).string(),
                       "SELECT count(*) FROM product_installation_info WHERE SAPCode = 'TOOL'"),
            "0");
}

// A folder that cannot take the backup stops the removal before anything is deleted.
TEST_F(ToolBackupTest, ABackupThatCannotBeWrittenStopsEveryChangeWithTheFileUnchanged) {
  struct Case {
    const char* name;
    std::string folder;  // given with --backup-dir; made by `prepare`
    void (*prepare)(const std::string& folder, const std::string& elsewhere);
  };
  const std::string elsewhere = folder_.file("elsewhere");
  fs::create_directories(elsewhere);
  const std::vector<Case> cases = {
    {"a file", folder_.file("plain-file"),
     [](const std::string& folder, const std::string&) { writeFile(folder, "x"); }},
    {"a folder below a file", folder_.file("plain-file2") + "/backups",
     [](const std::string& folder, const std::string&) {
       writeFile(fs::path(folder).parent_path().string(), "x");
     }},
#if !defined(_WIN32)
    {"a link to another folder", folder_.file("link"),
     [](const std::string& folder, const std::string& other) {
       fs::create_symlink(other, folder);
     }},
    {"a folder others may write", folder_.file("open"),
     [](const std::string& folder, const std::string&) {
       fs::create_directories(folder);
       fs::permissions(folder, fs::perms::all);
     }},
#else
    // No access list lets everyone in; Wine, which keeps the POSIX mode instead of the list,
    // makes the folder one that everybody may write, which it then lists as Everyone's.
    {"a folder others may write", folder_.file("open"),
     [](const std::string& folder, const std::string&) {
       fs::create_directories(folder);
       ASSERT_EQ(SetNamedSecurityInfoW(const_cast<wchar_t*>(fs::u8path(folder).wstring().c_str()),
                                       SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                       nullptr, nullptr),
                 static_cast<DWORD>(ERROR_SUCCESS));
     }},
#endif
  };
  const std::string older = olderFile("older.db");
  const std::string restored = emptyDatabase("restored.db");
  const struct {
    std::string file;
    Strings arguments;
    const char* nothing;
  } commands[] = {
      {file_, {"remove", "TOOL", "2.0", "32"}, "nothing was removed"},
      {file_, {"autoremove"}, "nothing was removed"},
      {older, {"upgrade"}, "nothing was changed"},
      {file_, {"restore", restored}, "nothing was restored"},
  };
  for (const Case& c : cases) {
    c.prepare(c.folder, elsewhere);
    for (const auto& command : commands) {
      SCOPED_TRACE(command.arguments[0] + " with " + c.name);
      const uint64_t hash = fileHash(command.file);
      Strings arguments = command.arguments;
      arguments.insert(arguments.begin() + 1, {"--yes", "--backup-dir", c.folder});
      const ToolRun change = runOn(command.file, arguments);
      EXPECT_NE(change.status, 0) << change.describe();
      EXPECT_TRUE(contains(change.err, "cannot back up the database before the change: "))
          << change.describe();
      EXPECT_TRUE(contains(change.err, command.nothing)) << change.describe();
      EXPECT_EQ(fileHash(command.file), hash);
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }
}

TEST_F(ToolBackupTest, RestoreAfterARemovalGivesBackTheSameRowsAndSaysWhatItDrops) {
  const auto before = snapshot(file_);
  ASSERT_EQ(run({"remove", "--yes", "APP", "1.0", "64"}).status, 0);
  const std::string backup = backups().at(0);
  // Installed since the backup: the restore drops it, and says so.
  addProduct(file_, "NEW", "3.0", "64Bit");
  const auto removed = snapshot(file_);

  const ToolRun listed = run({"backups", "--json"});
  ASSERT_EQ(listed.status, 0) << listed.describe();
  const OrderedJson entry = parsed(listed)["backups"][0];
  EXPECT_EQ(entry["name"], backup);
  EXPECT_EQ(entry["change"]["command"], "remove");
  EXPECT_EQ(entry["notInDatabase"].size(), 3u) << entry.dump();  // APP, LIB and SUB

  const uint64_t hash = fileHash(file_);
  const ToolRun dryRun = run({"restore", "--dry-run", "--json", backup});
  ASSERT_EQ(dryRun.status, 0) << dryRun.describe();
  EXPECT_EQ(parsed(dryRun)["restored"].size(), 3u);
  ASSERT_EQ(parsed(dryRun)["dropped"].size(), 1u);
  EXPECT_EQ(parsed(dryRun)["dropped"][0]["sapCode"], "NEW");
  // Nobody to ask: refused, as a removal is.
  EXPECT_EQ(run({"restore", backup}).status, 2);
  EXPECT_EQ(fileHash(file_), hash);
  EXPECT_EQ(backups().size(), 1u);

  const ToolRun restore = run({"restore", "--yes", backup});
  ASSERT_EQ(restore.status, 0) << restore.describe();
  EXPECT_NE(restore.out.find("It drops 1 product installed since:"), std::string::npos)
      << restore.describe();
  EXPECT_EQ(snapshot(file_), before);
  // The file as it was before the restore is a backup of its own, and the restore is logged.
  ASSERT_EQ(backups().size(), 2u);
  EXPECT_EQ(snapshot((fs::path(backupFolder()) / backups()[1]).string()), removed);
  const OrderedJson logged = logEntries().at(1);
  EXPECT_EQ(logged["command"], "restore");
  EXPECT_EQ(logged["outcome"], "committed");
  EXPECT_EQ(logged["backup"], backups()[1]);
  EXPECT_EQ(logged["removed"][0]["sapCode"], "NEW");

  // history shows the tool's changes beside the installers' actions, marked as the tool's.
  const ToolRun history = run({"history", "APP"});
  ASSERT_EQ(history.status, 0) << history.describe();
  EXPECT_NE(history.out.find("vekdb restore: brought back  APP"), std::string::npos)
      << history.describe();
  EXPECT_NE(history.out.find("vekdb remove                 APP"), std::string::npos)
      << history.describe();
  EXPECT_NE(history.out.find("install                      APP"), std::string::npos)
      << history.describe();
  const OrderedJson changes = parsed(run({"history", "--json", "NEW"}))["changes"];
  ASSERT_EQ(changes.size(), 1u) << changes.dump();
  EXPECT_EQ(changes[0]["command"], "restore");

  // What is not a database is never put in its place.
  const std::string bogus = folder_.file("bogus.db");
  writeFile(bogus, "not a database");
  const uint64_t restored = fileHash(file_);
  EXPECT_NE(run({"restore", "--yes", bogus}).status, 0);
  EXPECT_NE(run({"restore", "--yes", folder_.file("missing.db")}).status, 0);
  EXPECT_EQ(fileHash(file_), restored);
}

#if !defined(_WIN32)
TEST_F(ToolBackupTest, TheFolderAndTheBackupsAreTheUsersAlone) {
  ::chmod(file_.c_str(), 0644);
  ASSERT_EQ(run({"remove", "--yes", "TOOL", "2.0", "32"}).status, 0);
  struct stat folder;
  ASSERT_EQ(::stat(backupFolder().c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  for (const std::string& name : {backups()[0], std::string("changes.log")}) {
    struct stat file;
    ASSERT_EQ(::stat((fs::path(backupFolder()) / name).c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u) << name;
  }
}
#endif

}  // namespace
}  // namespace vekdb_test
