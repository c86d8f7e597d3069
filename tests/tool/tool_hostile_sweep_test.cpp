// Every command of the tool, as its own table lists them, run on every kind of hostile file, in
// text and as JSON, and the writing ones as dry runs and for real: each run ends in time with a
// documented status, prints no raw control character, gives a document of the documented shape
// for --json, leaves a file it only reads byte for byte as it was and nothing beside it, and the
// sanitizers find nothing. A new command is swept without a change here.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "HostileFiles.h"
#include "RawControls.h"
#include "ShapeChecker.h"
#include "ToolFixture.h"
#include "support/Files.h"
#include "support/LockHolder.h"
#include "support/Tables.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace vekdb_test {

void PrintTo(const HostileFile& file, std::ostream* out) { *out << file.name; }

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// A run that takes longer than this has hung: the longest wait for a lock the tool makes is a
// few seconds per statement.
constexpr std::chrono::seconds kTimeLimit{120};

// What the tool's table says about its commands, through the hidden __commands and help.
struct SweptCommand {
  std::string name;
  std::string synopsis;  // after the name, as the help's usage line gives it
  bool changes = false;  // takes --dry-run: changes the database without it
  Strings flags;         // the options of its own that take no value, --dry-run and --yes aside
};

std::vector<SweptCommand> commandsOfTheTool() {
  const ToolRun words = runTool({"__commands"});
  EXPECT_EQ(words.status, 0) << words.describe();
  std::vector<SweptCommand> commands;
  std::map<std::string, std::set<std::string>> optionsOf;
  std::istringstream lines(words.out);
  std::string kind;
  std::string name;
  while (lines >> kind >> name) {
    if (kind == "command") {
      // help describes the others and reads no database.
      if (name != "help") commands.push_back({name, "", false, {}});
      continue;
    }
    std::string value;
    std::string takers;
    lines >> value >> takers;
    std::istringstream each(takers);
    for (std::string taker; std::getline(each, taker, ',');) {
      if (name == "--dry-run") optionsOf[taker].insert("changes");
      if (value == "none" && name != "--dry-run" && name != "--yes" && name != "--no-backup") {
        optionsOf[taker].insert(name);
      }
    }
  }
  for (SweptCommand& command : commands) {
    const ToolRun help = runTool({"help", command.name});
    const std::string usage = "usage: vekdb [options] " + command.name;
    EXPECT_EQ(help.out.rfind(usage, 0), 0u) << help.describe();
    command.synopsis = help.out.substr(usage.size(), help.out.find('\n') - usage.size());
    for (const std::string& option : optionsOf[command.name]) {
      if (option == "changes") {
        command.changes = true;
      } else {
        command.flags.push_back(option);
      }
    }
  }
  EXPECT_GT(commands.size(), 10u) << words.describe();
  return commands;
}

// The words of a synopsis that stand for arguments (CODE, [VERSION, FAMILY...), each with
// whether it may be left out; options and their values left out.
std::vector<std::pair<std::string, bool>> placeholders(const std::string& synopsis) {
  std::vector<std::pair<std::string, bool>> words;
  std::istringstream tokens(synopsis);
  int depth = 0;
  bool afterOption = false;
  for (std::string token; tokens >> token;) {
    const std::size_t opened = token.find_first_not_of('[');
    depth += static_cast<int>(opened);
    const std::size_t end = token.find_first_of("].");
    const std::string word = token.substr(opened, end == std::string::npos ? end : end - opened);
    const bool option = word.rfind('-', 0) == 0;
    if (!option && !(afterOption && depth > 0)) words.emplace_back(word, depth > 0);
    afterOption = option && token.back() != ']';
    depth -= static_cast<int>(std::count(token.begin(), token.end(), ']'));
  }
  return words;
}

// One run of the tool: its arguments after --db FILE, and what it may do to the file.
struct SweepRun {
  Strings arguments;
  bool real = false;       // --yes: changes the file when it can
  bool mayChange = false;  // a real write on a copy of the file
  std::string file;        // the file given with --db
  std::string folder;      // the run's own: a temporary folder and a backup folder inside
  ToolRun result;
  uint64_t hashAfter = 0;
  std::set<std::string> besideAfter;  // the names in the file's folder afterwards
  std::set<std::string> temporaryAfter;
  std::set<std::string> backupsBefore;
  std::map<std::string, Rows> rowsAfter;  // of a real write's copy
  ToolRun listAfter;                      // list --all --json on it
  std::set<std::string> backupsAfter;

  std::string label() const {
    std::string text;
    for (const std::string& argument : arguments) text += " " + argument;
    return visible(text);
  }
};

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

ShapeChecker::Json readShapes() {
  ShapeChecker::Json shapes =
      ShapeChecker::Json::parse(readFile(VEKDB_JSON_SHAPES), nullptr, false);
  EXPECT_FALSE(shapes.is_discarded()) << VEKDB_JSON_SHAPES << " is not JSON";
  return shapes;
}

class ToolHostileSweepTest : public ToolTest, public ::testing::WithParamInterface<HostileFile> {
 protected:
  void SetUp() override {
    const HostileFile& hostile = GetParam();
#if !defined(_WIN32)
    // Root writes any file, so the read-only file is read as the unprivileged user, who reaches
    // the test's folders and writes only the run's own.
    unprivileged_ = hostile.readOnly && geteuid() == 0;
    fs::permissions(folder_.path(), fs::perms::others_exec, fs::perm_options::add);
#endif
    fileName_ = "hostile.db";
    fs::path folder = folder_.path() / "db";
    if (hostile.oddPath) {
#if defined(_WIN32)
      fileName_ = "-odd name 'quoted'.db";  // a Windows file name holds no double quote
#else
      fileName_ = "-odd name 'single' \"double\".db";
#endif
      folder = folder_.path() / "odd 'folder'";
    }
    fs::create_directories(folder);
    fs::create_directories(folder_.path() / "originals");
    fs::permissions(folder_.path() / "originals", fs::perms::others_exec, fs::perm_options::add);
    file_ = (folder / fileName_).string();
    hostile.write(file_);
    original_ = (folder_.path() / "originals" / fileName_).string();
    fs::copy_file(file_, original_);
    originalRows_ = snapshot(original_);
    if (hostile.readOnly) makeReadOnly(file_);
    besideBefore_ = namesIn(folder);
    hashBefore_ = fileHash(file_);
    if (hostile.lock != HeldLock::kNone) {
      lock_ = std::make_unique<LockHolder>(
          file_, -1, hostile.lock == HeldLock::kExclusive ? "BEGIN EXCLUSIVE" : "BEGIN IMMEDIATE");
      ASSERT_TRUE(lock_->holding());
    }
  }

  void TearDown() override {
    lock_.reset();
    // Windows removes no read-only file, not even with the folder around it.
    if (GetParam().readOnly) fs::permissions(file_, fs::perms::owner_write, fs::perm_options::add);
  }

  static void makeReadOnly(const std::string& path) {
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }

  // The text each placeholder of a synopsis stands for on this file; failing the test for one it
  // has no text for, so that a new kind of argument is given one here.
  std::optional<std::string> valueOf(const std::string& placeholder, const Strings& product) const {
    if (placeholder == "CODE" || placeholder == "TEXT") return product[0];
    if (placeholder == "VERSION") return product[1];
    if (placeholder == "FAMILY") return product[2];
    if (placeholder == "KEY") return std::string("Name");
    if (placeholder == "PATH") return file_ + ".missing/A/bin";
    if (placeholder == "BACKUP") return original_;
    ADD_FAILURE() << "the sweep has no argument for " << placeholder;
    return std::nullopt;
  }

  // For each product the commands name, every optional argument given (marked true), and none
  // of them.
  std::vector<std::pair<Strings, bool>> argumentsFor(const SweptCommand& command) const {
    std::vector<std::pair<Strings, bool>> sets;
    for (const Strings& product : GetParam().products) {
      Strings full;
      Strings required;
      for (const auto& [placeholder, optional] : placeholders(command.synopsis)) {
        const std::optional<std::string> value = valueOf(placeholder, product);
        if (!value) continue;
        full.push_back(*value);
        if (!optional) required.push_back(*value);
      }
      for (const auto& set : {std::make_pair(full, true), std::make_pair(required, false)}) {
        const bool known = std::any_of(sets.begin(), sets.end(),
                                       [&](const auto& other) { return other.first == set.first; });
        if (!known) sets.push_back(set);
      }
    }
    return sets;
  }

  std::vector<SweepRun> runsOf(const std::vector<SweptCommand>& commands) {
    std::vector<SweepRun> runs;
    const auto add = [&](Strings arguments, bool real) {
      for (const bool json : {false, true}) {
        SweepRun run;
        run.arguments = arguments;
        if (json) run.arguments.push_back("--json");
        run.folder = (folder_.path() / "runs" / std::to_string(runs.size())).string();
        run.file = file_;
        run.real = real;
        // A lock or the file's mode is what the file is: a write is tried on it. Otherwise on a
        // copy of its own, which it may change.
        if (real && GetParam().lock == HeldLock::kNone && !GetParam().readOnly) {
          run.mayChange = true;
          const fs::path copies = folder_.path() / "copies" / std::to_string(runs.size());
          fs::create_directories(copies);
          run.file = (copies / fileName_).string();
          fs::copy_file(original_, run.file);
        }
        runs.push_back(std::move(run));
      }
    };
    for (const SweptCommand& command : commands) {
      const Strings start =
          command.changes ? Strings{command.name, "--dry-run"} : Strings{command.name};
      const std::vector<std::pair<Strings, bool>> argumentSets = argumentsFor(command);
      const auto with = [](Strings words, const Strings& more, const Strings& arguments) {
        words.insert(words.end(), more.begin(), more.end());
        words.insert(words.end(), arguments.begin(), arguments.end());
        return words;
      };
      for (const auto& [arguments, full] : argumentSets) {
        add(with(start, {}, arguments), false);
        if (!full) continue;
        if (!command.flags.empty()) add(with(start, command.flags, arguments), false);
        if (command.changes) {
          add(with({command.name, "--yes"}, command.flags, arguments), true);
          // Refused before it writes anything, on the file itself.
          add(with({command.name, "--yes", "--read-only"}, command.flags, arguments), false);
        }
      }
    }
    return runs;
  }

  // The run's backup folder, private to the user it runs as, holding the hostile file as an
  // older backup and a log that another hand has scribbled in: what backups, history and
  // restore read beside the database.
  void seedBackups(const fs::path& backups) const {
    fs::create_directory(backups);
    fs::permissions(backups, fs::perms::owner_all);
    fs::copy_file(original_, backups / "vekdb-20200101T000000.000000Z.db");
    writeFile((backups / "changes.log").string(),
              "not a change \x1b[2J\n{\"time\": 7, \"change\": []}\n\xff\xfe\n");
#if !defined(_WIN32)
    if (!unprivileged_) return;
    EXPECT_EQ(chown(backups.c_str(), kNobody, kNobody), 0);
    for (const auto& entry : fs::directory_iterator(backups)) {
      EXPECT_EQ(chown(entry.path().c_str(), kNobody, kNobody), 0);
    }
#endif
  }

  void execute(SweepRun& run) const {
    const fs::path folder(run.folder);
    fs::create_directories(folder / "tmp");
    // The unprivileged run writes its copies and backups here, and nowhere else.
    fs::permissions(folder, fs::perms::all);
    fs::permissions(folder / "tmp", fs::perms::all);
    seedBackups(folder / "backups");
    run.backupsBefore = namesIn(folder / "backups");
    ToolOptions options = {
        temporaryFolderEnvironment((folder / "tmp").string()), unprivileged_, {}};
    options.environment.emplace_back("VEKDB_BACKUP_DIR", (folder / "backups").string());
    options.timeLimit = kTimeLimit;
    Strings arguments = {"--db", run.file};
#if !defined(_WIN32)
    if (GetParam().oddPath) {
      // Relative, so that the word after --db begins with a dash.
      options.folder = fs::path(run.file).parent_path().string();
      arguments[1] = fileName_;
    }
#endif
    arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
    run.result = runTool(arguments, options);
    run.hashAfter = fileHash(run.file);
    run.besideAfter = namesIn(fs::path(run.file).parent_path());
    if (run.mayChange) {
      run.rowsAfter = snapshot(run.file);
      arguments.resize(2);
      arguments.insert(arguments.end(), {"list", "--all", "--json"});
      run.listAfter = runTool(arguments, options);
    }
    run.temporaryAfter = namesIn(folder / "tmp");
    run.backupsAfter = namesIn(folder / "backups");
  }

  // Runs them all: one after another, or all at once on a locked file, where each waits out the
  // lock.
  void executeAll(std::vector<SweepRun>& runs) const {
    const std::size_t workers = GetParam().lock == HeldLock::kNone ? 1 : runs.size();
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < workers; ++i) {
      threads.emplace_back([&] {
        for (std::size_t at = next++; at < runs.size(); at = next++) execute(runs[at]);
      });
    }
    for (std::thread& thread : threads) thread.join();
  }

  // `text` is the same run without --json, for the JSON one.
  void check(const SweepRun& run, const SweepRun* text, const SweptCommand& command,
             ShapeChecker& shapes) const {
    SCOPED_TRACE(run.label());
    const ToolRun& result = run.result;
    EXPECT_FALSE(result.timedOut) << visible(result.describe());
    EXPECT_TRUE(result.status >= 0 && result.status <= 6) << visible(result.describe());
    EXPECT_EQ(firstRawControl(result.out), "");
    EXPECT_EQ(firstRawControl(result.err), "");
    for (const char* report : {"Sanitizer", "runtime error:"}) {
      EXPECT_EQ(result.err.find(report), std::string::npos) << visible(result.err);
    }
    if (run.arguments.back() == "--json") {
      const OrderedJson document = OrderedJson::parse(result.out, nullptr, false);
      ASSERT_FALSE(document.is_discarded()) << visible(result.describe());
      // The command's own document, or one that every command may give instead.
      std::vector<std::string> differences;
      bool matched = false;
      for (const char* name : {command.name.c_str(), "error", "candidates", "unfinished-check"}) {
        const std::vector<std::string> found = shapes.differences(name, document, false);
        if (name == command.name) differences = found;
        matched = matched || found.empty();
      }
      std::string listed;
      for (const std::string& difference : differences) listed += "\n  " + difference;
      EXPECT_TRUE(matched) << listed << "\n" << visible(result.out);
      EXPECT_EQ(document["format"], shapes.shapes()["format"]);
      if (document.contains("database") && document["database"].is_string()) {
        EXPECT_EQ(document["database"], run.file);
      }
      const bool failed = document.contains("error") && document["error"].is_object();
      if (failed) {
        EXPECT_EQ(document["error"]["exitStatus"], result.status);
      }
      // A run ends as the same run in text does, unless --json is refused.
      if (text != nullptr && !(failed && result.status == 2)) {
        EXPECT_EQ(result.status, text->result.status) << visible(text->result.describe());
      }
    }
    // What a removal says it removed is no longer listed.
    if (run.mayChange && result.status == 0 && run.arguments.back() == "--json") {
      const OrderedJson document = OrderedJson::parse(result.out, nullptr, false);
      const OrderedJson listed = OrderedJson::parse(run.listAfter.out, nullptr, false);
      if (!document.is_discarded() && document.contains("targets") && !listed.is_discarded()) {
        for (const auto& target : document["targets"]) {
          for (const auto& product : listed["products"]) {
            EXPECT_FALSE(product["sapCode"] == target["sapCode"] &&
                         product["version"] == target["version"] &&
                         product["family"] == target["family"])
                << "still listed after its removal: " << visible(target.dump());
          }
        }
      }
    }
    // A change that says it changed nothing did not.
    if (run.mayChange && result.status != 0 &&
        result.err.find("nothing was removed") != std::string::npos) {
      EXPECT_EQ(run.rowsAfter, originalRows_) << visible(result.err);
    }
    if (!run.mayChange) {
      EXPECT_EQ(run.hashAfter, hashBefore_) << "the file changed";
      EXPECT_EQ(run.besideAfter, besideBefore_) << "left beside the file";
    } else {
      EXPECT_EQ(run.besideAfter, std::set<std::string>{fileName_}) << "left beside the copy";
    }
    EXPECT_TRUE(run.temporaryAfter.empty()) << "left in the temporary folder";
    // The private copies are gone when it ends: what it says names the file it was given.
    const std::string temporary = (fs::path(run.folder) / "tmp").string();
    EXPECT_EQ((result.out + result.err).find(temporary), std::string::npos)
        << visible(result.describe());
    if (!run.real) {
      EXPECT_EQ(run.backupsAfter, run.backupsBefore) << "a backup without a change";
    }
  }

  std::string fileName_;
  std::string original_;  // a copy of the file as written, the BACKUP of restore
  std::map<std::string, Rows> originalRows_;
  uint64_t hashBefore_ = 0;
  std::set<std::string> besideBefore_;
  bool unprivileged_ = false;
  std::unique_ptr<LockHolder> lock_;
};

TEST_P(ToolHostileSweepTest, EveryCommandEndsCleanlyAndLeavesWhatItReads) {
  const std::vector<SweptCommand> commands = commandsOfTheTool();
  std::vector<SweepRun> runs = runsOf(commands);
  executeAll(runs);
  ShapeChecker shapes(readShapes());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto command = std::find_if(commands.begin(), commands.end(), [&](const auto& c) {
      return c.name == runs[i].arguments[0];
    });
    // Each run in text comes right before the same run with --json.
    check(runs[i], i % 2 == 1 ? &runs[i - 1] : nullptr, *command, shapes);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, ToolHostileSweepTest, ::testing::ValuesIn(hostileFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vekdb_test
