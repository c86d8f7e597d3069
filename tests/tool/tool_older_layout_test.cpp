// A file of the older layout is read by every command that only reads, through a private copy
// brought up to date, and left as it was, byte for byte: as root, as a user who may only read it,
// and marked read-only. Each such run says so once on stderr, and every JSON document says so too;
// check, inventory and metrics report the older layout as a problem of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;

// Only kUnprivileged changes how the tool is started. kRoot means whichever user runs the tests,
// and kReadOnlyFile is that same user on a file whose write bits the test has removed.
enum class Reader { kRoot, kReadOnlyFile, kUnprivileged };

class ToolOlderLayoutTest : public ToolTest {
 protected:
  // The older file where APP 1.0 uses LIB 1.0, with APP's name, install directory, a package and
  // a user action.
  std::string olderInstallation(const std::string& name, bool withMetaTable = true) const {
    const std::string path = olderFile(name, withMetaTable);
    // The older tables have no column for the processor family, so these rows hold one value fewer
    // than those of the current layout. The 64Bit that the commands show comes from the copy
    // brought up to date.
    execSql(path,
            "INSERT INTO product_installation_meta_info VALUES ('APP', '1.0', 'Name', 'App');"
            "INSERT INTO product_installation_meta_info VALUES ('APP', '1.0', 'InstallDir', " +
                quoted(appDir()) +
                ");"
                "INSERT INTO package_installation_info VALUES ('APP', '1.0', 'app-main', '1.0');"
                "INSERT INTO user_action_info VALUES ('APP', '1.0', 'install', "
                "'2026-01-01T00:00:00Z');");
    // The recorded install directory must exist, or check would report it as missing and the older
    // layout would no longer be the only problem found.
    fs::create_directories(appDir());
    return path;
  }

  static std::string note(const std::string& file) {
    // The text names version 1, so it fits only a file that records its version, not one made
    // without the version table.
    return "vekdb: note: " + file +
           " is of an older layout (version 1): read through a private copy brought up to the "
           "current one (version 2); the file was not changed (vekdb upgrade brings it up to "
           "date)\n";
  }

  ToolRun runAs(Reader reader, const std::string& file, Strings arguments) const {
    // The option goes before the command's name. The arguments are taken by value, so the caller's
    // list stays as it was.
    arguments.insert(arguments.begin(), {"--db", file});
    // The tool's temporary folder is pointed at temporary_, so that a copy left behind can be
    // found there and is not lost among the system's other files.
    ToolOptions options{
        temporaryFolderEnvironment(temporary_), reader == Reader::kUnprivileged, {}};
    return runTool(arguments, options);
  }

  // The folder holds only the file: no journal or copy was left beside it.
  static std::set<std::string> entries(const std::string& file) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(file).parent_path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // The folder is only named here; a test that calls runAs creates it first. The initializer may
  // use folder_, as members of a base class are constructed before those of the derived one.
  std::string temporary_ = folder_.file("tmp");
};

TEST_F(ToolOlderLayoutTest, EveryReadingCommandReadsItThroughACopyAndLeavesItUnchanged) {
  // Changing commands appear only with --dry-run. check alone exits with 1, since the older layout
  // is itself a problem. inventory must show layout 1, the file's own, although the data is read
  // from a copy of layout 2.
  const struct {
    Strings arguments;
    int status;
    const char* shown;  // part of stdout
  } commands[] = {
      {{"list"}, 0, "APP   1.0      64Bit"},
      {{"list", "--all"}, 0, "LIB   1.0      64Bit"},
      {{"find", "app"}, 0, "App"},
      {{"show", "APP"}, 0, "app-main"},
      {{"meta", "APP", "Name"}, 0, "App"},
      {{"install-dir", "APP"}, 0, "apps"},
      {{"tree"}, 0, "LIB 1.0 64Bit"},
      {{"why", "LIB"}, 0, "APP 1.0 64Bit"},
      {{"orphans"}, 0, "No orphans"},
      {{"check"}, 1, "older-layout"},
      {{"history"}, 0, "install"},
      {{"owner", "apps/App/bin"}, 0, "APP"},
      {{"inventory"}, 0, "(layout 1)"},
      {{"metrics"}, 0, "vekdb_up 1"},
      {{"remove", "--dry-run", "APP", "1.0", "64"}, 0, "would delete"},
      {{"autoremove", "--dry-run"}, 0, "Nothing to remove"},
      {{"__complete", "--", "A"}, 0, "APP"},
  };
  struct Mode {
    const char* name;
    Reader reader;
  };
  std::vector<Mode> modes = {{"root", Reader::kRoot}, {"read-only file", Reader::kReadOnlyFile}};
#if !defined(_WIN32)
  // Only root can start the tool as another user, so without root this mode is left out and the
  // other two still run.
  if (geteuid() == 0) modes.push_back({"unprivileged", Reader::kUnprivileged});
#endif
  fs::create_directory(temporary_);
  // The unprivileged reader must be able to create its copy here, and below to pass through the
  // test's folder to reach the file. The bits there are added, so the owner keeps its own rights.
  fs::permissions(temporary_, fs::perms::all);
  fs::permissions(folder_.path(), fs::perms::others_exec | fs::perms::others_read,
                  fs::perm_options::add);
  for (const Mode& mode : modes) {
    const std::string file = olderInstallation(std::string("older-") + mode.name + ".db");
    if (mode.reader == Reader::kReadOnlyFile) {
      // This comes after the file has been filled, which needs write access. For root the missing
      // bits stop no write, so it is the hash comparison below that shows the file was left alone.
      fs::permissions(file,
                      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    }
    const uint64_t hash = fileHash(file);
    // The folder also holds the temporary folder and the files of earlier modes, so the names are
    // compared with this state and not with a fixed list.
    const std::set<std::string> before = entries(file);
    for (const auto& c : commands) {
      for (const bool json : {false, true}) {
        // metrics refuses --json with status 2, and for __complete the option would land after the
        // -- as one more word to complete.
        if (json && (c.arguments[0] == "metrics" || c.arguments[0] == "__complete")) continue;
        Strings arguments = c.arguments;
        // A relative path is taken from the working directory.
        if (arguments[0] == "owner") arguments[1] = appDir() + "/bin";
        if (json) arguments.push_back("--json");
        const std::string label = std::string(mode.name) + ": " + arguments[0] +
                                  (json ? " --json" : "") + " " + arguments.back();
        const ToolRun run = runAs(mode.reader, file, arguments);
        EXPECT_EQ(run.status, c.status) << label << "\n" << run.describe();
        // One check counts the notes, the other compares the text: a note printed twice, or one
        // naming the private copy instead of the file, would fail.
        EXPECT_EQ(occurrences(run.err, "vekdb: note: "), 1u) << label << "\n" << run.err;
        EXPECT_TRUE(contains(run.err, note(file))) << label << "\n" << run.err;
        if (json) {
          const OrderedJson document = parsed(run);
          EXPECT_EQ(document["olderLayout"],
                    (OrderedJson{{"layoutVersion", 1}, {"upgraded", false}}))
              << label << "\n"
              << run.out;
        } else {
          EXPECT_TRUE(contains(run.out, c.shown)) << label << "\n" << run.out;
        }
        // Compared after every run and not once at the end, so that the label names the command
        // that changed the file.
        EXPECT_EQ(fileHash(file), hash) << label;
        EXPECT_EQ(entries(file), before) << label;
      }
    }
    // All runs of a mode share this folder, so a single copy that was not deleted by any of them
    // shows here.
    EXPECT_TRUE(fs::is_empty(temporary_)) << mode.name << ": a copy was left behind";
  }
}

TEST_F(ToolOlderLayoutTest, CheckInventoryAndMetricsReportTheOlderLayoutAsAProblemOfItsOwn) {
  // The second file has no version table. Its missing version appears in three forms: in words in
  // check's text, as 0 in check's document and as an empty string in the inventory.
  const struct {
    const char* name;
    bool withMetaTable;
    const char* found;
  } files[] = {
      {"version 1", true, "the file is of layout version 1, older than the current 2"},
      {"no version table", false,
       "the file is of a layout without a recorded version, older than the current 2"},
  };
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    const std::string file = olderInstallation(std::string(f.name) + ".db", f.withMetaTable);
    const uint64_t hash = fileHash(file);

    const ToolRun text = runOn(file, {"check"});
    EXPECT_EQ(text.status, 1) << text.describe();
    EXPECT_TRUE(contains(text.out, f.found)) << text.out;
    EXPECT_TRUE(contains(text.out, "vekdb upgrade brings it up to date")) << text.out;
    EXPECT_TRUE(contains(text.out, "1 problem found in " + file + ": 1 older-layout.\n"))
        << text.out;

    const ToolRun json = runOn(file, {"check", "--json"});
    EXPECT_EQ(json.status, 1) << json.describe();
    const OrderedJson check = parsed(json);
    EXPECT_EQ(check["clean"], false);
    // The size is asserted before the first problem is indexed. Exactly one also means that
    // reading through the copy brings up no further problems.
    ASSERT_EQ(check["problems"].size(), 1u) << json.out;
    EXPECT_EQ(check["problems"][0]["kind"], "older-layout");
    EXPECT_EQ(check["counts"]["older-layout"], 1);
    EXPECT_EQ(check["olderLayout"]["layoutVersion"], f.withMetaTable ? 1 : 0);

    const ToolRun inventory = runOn(file, {"inventory", "--json"});
    // inventory and metrics only report the problem and exit with 0, where check exits with 1 for
    // the same file.
    EXPECT_EQ(inventory.status, 0) << inventory.describe();
    const OrderedJson machine = parsed(inventory);
    EXPECT_EQ(machine["layout"], f.withMetaTable ? "1" : "");
    EXPECT_EQ(machine["problemCounts"]["older-layout"], 1);
    EXPECT_EQ(machine["installedProducts"].size(), 2u);

    const ToolRun metrics = runOn(file, {"metrics"});
    EXPECT_EQ(metrics.status, 0) << metrics.describe();
    EXPECT_TRUE(contains(metrics.out, "vekdb_up 1\n")) << metrics.out;
    EXPECT_TRUE(contains(metrics.out, "vekdb_check_problems{kind=\"older-layout\"} 1\n"))
        << metrics.out;
    // A single comparison after the last command covers all four runs on this file.
    EXPECT_EQ(fileHash(file), hash);
  }
}

}  // namespace
}  // namespace vekdb_test
