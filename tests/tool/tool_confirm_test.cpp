// remove and autoremove at a terminal: the summary of what goes, then the question, answered
// through a pseudo-terminal. Only "y" or "yes" removes; the file is left byte for byte as it was
// otherwise, of an older layout too; upgrade asks the same way; and a file changed or replaced
// while the question of remove, upgrade or restore was open is left as it then was.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>

#include "TerminalSession.h"
#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

// Plain text, so that what the terminal shows compares as written; colour is tested apart.
TerminalOptions plainText() {
  TerminalOptions options;
  options.environment = {{"NO_COLOR", "1"}};
  return options;
}

class ToolConfirmTest : public InstallationTest {
 protected:
  TerminalRun runAt(Strings arguments, const std::string& question,
                    const std::optional<std::string>& answer,
                    const std::function<void()>& meanwhile = {},
                    const std::function<void(TerminalSession&)>& then = {}) const {
    arguments.insert(arguments.begin(), {"--db", file_});
    return runOnTerminal(arguments, plainText(), Answer{question, answer, meanwhile, then});
  }
};

TEST_F(ToolConfirmTest, OnlyYesRemovesAndEveryOtherAnswerLeavesTheFileAsItWas) {
  const char* question = "Remove 3 products? [y/N] ";
  const struct {
    const char* name;
    std::optional<std::string> answer;
    bool removes;
  } cases[] = {
      {"y", "y", true},
      {"YES", "YES", true},
      {"n", "n", false},
      {"Enter alone", "", false},
      {"something else", "sure", false},
      {"blanks around Yes", " \tYes  ", true},
      {"y, a NUL and no", std::string("y\0no", 4), false},
      {"yes and a control character", "yes\x1b", false},
      {"y and more", "y no", false},
      {"end of input", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeInstallation(file_ = folder_.file(std::string("confirm-") + c.name + ".db"));
    const uint64_t hash = fileHash(file_);
    const TerminalRun run = runAt({"remove", "APP", "1.0", "64"}, question, c.answer);
    ASSERT_TRUE(run.prompted) << run.describe();
    // The summary comes before the question: every product that goes, and the rows per table.
    const std::size_t asked = run.screen().find(question);
    EXPECT_LT(run.screen().find("Removing APP 1.0 64Bit deletes 17 rows from 6 tables:\n"), asked)
        << run.describe();
    EXPECT_LT(run.screen().find("Products (3): APP 1.0 64Bit, and 2 more that only it uses:\n"
                                "  CODE  VERSION  FAMILY  GOES WITH\n"
                                "  APP   1.0      64Bit\n"
                                "  LIB   1.0      64Bit   APP 1.0 64Bit\n"
                                "  SUB   1.0      64Bit   APP 1.0 64Bit\n"),
              asked)
        << run.describe();
    EXPECT_LT(run.screen().find("  product_installation_info       3\n"), asked) << run.describe();
    if (c.removes) {
      EXPECT_EQ(run.status, 0) << run.describe();
      EXPECT_TRUE(contains(run.screen(), "Removed APP 1.0 64Bit: deleted 17 rows from 6 tables.\n"))
          << run.describe();
      EXPECT_EQ(installed(), "CYA CYB SHR TOOL");
    } else {
      EXPECT_EQ(run.status, 1) << run.describe();
      EXPECT_TRUE(contains(run.screen(), "vekdb: cancelled: nothing was removed\n"))
          << run.describe();
      EXPECT_FALSE(contains(run.screen(), "Removed ")) << run.describe();
      EXPECT_EQ(fileHash(file_), hash);
    }
  }
}

TEST_F(ToolConfirmTest, TheQuestionCoversEveryTargetAndAutoremoveAsksAlike) {
  const struct {
    Strings arguments;
    const char* question;
    const char* left;
  } cases[] = {
      // SHR, which APP and TOOL share, goes once both are removed.
      {{"remove", "APP", "1.0", "64", "TOOL", "2.0", "32"}, "Remove 5 products? [y/N] ", "CYA CYB"},
      {{"autoremove"}, "Remove 2 products? [y/N] ", "APP LIB SHR SUB TOOL"},
      // The question says how many installed products a forced removal leaves using it.
      {{"remove", "--force", "SHR", "1.0", "64"},
       "Remove 1 product, leaving 2 installed products using what it removes? [y/N] ",
       "APP CYA CYB LIB SUB TOOL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.question);
    writeInstallation(file_ = folder_.file(c.arguments[0] + std::to_string(&c - cases) + ".db"));
    const TerminalRun run = runAt(c.arguments, c.question, "y");
    ASSERT_TRUE(run.prompted) << run.describe();
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(installed(), c.left);
  }
}

TEST_F(ToolConfirmTest, YesAndTheDryRunNeverAsk) {
  const uint64_t hash = fileHash(file_);
  const TerminalRun dryRun = runAt({"remove", "--dry-run", "APP", "1.0", "64"}, "[y/N]", "n");
  EXPECT_FALSE(dryRun.prompted) << dryRun.describe();
  EXPECT_EQ(dryRun.status, 0) << dryRun.describe();
  EXPECT_EQ(fileHash(file_), hash);

  const TerminalRun yes = runAt({"remove", "-y", "APP", "1.0", "64"}, "[y/N]", "n");
  EXPECT_FALSE(yes.prompted) << yes.describe();
  EXPECT_EQ(yes.status, 0) << yes.describe();
  EXPECT_EQ(installed(), "CYA CYB SHR TOOL");
}

TEST_F(ToolConfirmTest, StdoutThatIsNotATerminalIsNotAskedOn) {
  // "vekdb remove ... > log" at a terminal: the question would go into the file.
  const uint64_t hash = fileHash(file_);
  const std::string log = folder_.file("log");
  TerminalOptions toFile = plainText();
  toFile.stdoutFile = log;
  const TerminalRun run = runOnTerminal({"--db", file_, "remove", "APP", "1.0", "64"}, toFile);
  EXPECT_EQ(run.status, 2) << run.describe();
  EXPECT_EQ(run.screen(),
            "vekdb: bad arguments: stdout is not a terminal, so the question before removing "
            "cannot be asked; add --yes to remove without asking (nothing was removed)\n");
  EXPECT_EQ(readFile(log), "");
  EXPECT_EQ(fileHash(file_), hash);
}

TEST_F(ToolConfirmTest, AFileOfTheOlderLayoutIsOnlyUpgradedOnceTheRemovalIsWanted) {
  // The summary comes from a copy; the file is opened for writing, and so upgraded, after "y".
  const struct {
    const char* name;
    Strings arguments;
    std::optional<std::string> answer;
    int status;
  } cases[] = {
      {"n", {"remove", "APP", "1.0", "64"}, "n", 1},
      {"end of input", {"remove", "APP", "1.0", "64"}, std::nullopt, 1},
      {"a product not found", {"remove", "NOPE", "1.0", "64"}, "y", 3},
      {"y", {"remove", "APP", "1.0", "64"}, "y", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    file_ = olderFile(std::string("old-") + c.name + ".db");
    const uint64_t hash = fileHash(file_);
    const TerminalRun run = runAt(c.arguments, "Remove 2 products? [y/N] ", c.answer);
    EXPECT_EQ(run.status, c.status) << run.describe();
    if (c.status == 3) {
      EXPECT_FALSE(run.prompted) << run.describe();
    } else {
      ASSERT_TRUE(run.prompted) << run.describe();
      EXPECT_TRUE(contains(run.screen(), "\n" + file_ +
                                             " is of an older layout (version 1): the removal "
                                             "brings it up to the current one (version 2) first.\n"
                                             "\nThis deletes the products' records"))
          << run.describe();
      EXPECT_TRUE(contains(run.screen(), "puts one back.\n\nRemove 2 products? [y/N] "))
          << run.describe();
    }
    if (c.status == 0) {
      EXPECT_EQ(storedSchemaVersion(file_), "2");
      EXPECT_EQ(queryValue(file_, "SELECT count(*) FROM product_installation_info"), "0");
    } else {
      EXPECT_EQ(storedSchemaVersion(file_), "1");
      EXPECT_EQ(fileHash(file_), hash);
    }
  }
}

TEST_F(ToolConfirmTest, UpgradeShowsWhatChangesAsksAndChangesTheFileOnlyOnYes) {
  const char* question = "Upgrade to layout version 2? [y/N] ";
  const struct {
    const char* name;
    std::optional<std::string> answer;
    int status;
  } cases[] = {{"n", "n", 1}, {"end of input", std::nullopt, 1}, {"y", "y", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    file_ = folder_.file(std::string("upgrade-") + c.name + ".db");
    createVersion1Database(file_);
    const uint64_t hash = fileHash(file_);
    const TerminalRun run = runAt({"upgrade"}, question, c.answer);
    ASSERT_TRUE(run.prompted) << run.describe();
    EXPECT_EQ(run.status, c.status) << run.describe();
    const std::string screen = run.screen();
    // The summary, from a copy, comes before the question.
    const std::size_t asked = screen.find(question);
    EXPECT_LT(screen.find("Upgrading " + file_ +
                          " from layout version 1 to 2 makes these "
                          "changes:\n"),
              asked)
        << run.describe();
    EXPECT_LT(screen.find("column added   product_installation_info.ProcessorFamily\n"), asked)
        << run.describe();
    if (c.status == 0) {
      EXPECT_TRUE(contains(screen, "Upgraded " + file_ + " from layout version 1 to 2.\n"))
          << run.describe();
      EXPECT_EQ(storedSchemaVersion(file_), "2");
    } else {
      EXPECT_TRUE(contains(screen, "vekdb: cancelled: nothing was changed\n")) << run.describe();
      EXPECT_EQ(fileHash(file_), hash);
    }
  }
}

// No lock is held while a person reads the summary: another program may change the file, or write
// a new one and rename it over the old one, as installers do (run as root too, this is no matter
// of permissions). What is done must still be what was shown, or nothing is done.
TEST_F(ToolConfirmTest, AFileChangedOrReplacedWhileTheQuestionIsOpenIsLeftAsItThenWas) {
  // What a restore puts back: the installation, CYA still in it.
  const std::string backup = file_;
  const struct {
    const char* command;
    Strings arguments;
    const char* question;
    std::function<void(const std::string&)> write;   // the file, and the one renamed over it
    std::function<void(const std::string&)> change;  // another program's change in place
    const char* changed;                             // what the command says when the file changed
    const char* replaced;                            // and when another was renamed over it
  } commands[] = {
      {"remove",
       {"remove", "APP", "1.0", "64"},
       "Remove 3 products? [y/N] ",
       [this](const std::string& path) { writeInstallation(path); },
       [](const std::string& path) { addPackage(path, "LIB", "1.0", "64Bit", "lib-late", "1.0"); },
       "vekdb: failed: the database changed while the question was open, so removing APP 1.0 "
       "64Bit would delete other rows than shown; run it again; nothing was removed\n",
       "vekdb: failed: the database was replaced while you were asked; nothing was removed\n"},
      {"upgrade",
       {"upgrade"},
       "Upgrade to layout version 2? [y/N] ",
       [](const std::string& path) { createVersion1Database(path); },
       [](const std::string& path) { execSql(path, "CREATE TABLE installer_notes (note TEXT)"); },
       "vekdb: failed: the database changed while the question was open, so upgrading it would "
       "make other changes than shown; run it again; nothing was changed\n",
       "vekdb: failed: the database was replaced while you were asked; nothing was changed\n"},
      {"restore",
       {"restore", backup},
       "Restore the backup? [y/N] ",
       [this](const std::string& path) {
         writeInstallation(path);
         execSql(path, "DELETE FROM product_installation_info WHERE SAPCode = 'CYA'");
       },
       [](const std::string& path) { addProduct(path, "NEW", "3.0", "64Bit"); },
       "vekdb: failed: the database changed while the question was open, so the restore would "
       "drop other products than shown; run it again; nothing was restored\n",
       "vekdb: failed: the database was replaced by another file while you were asked; nothing "
       "was restored\n"},
  };
  for (const auto& command : commands) {
    for (const bool replaced : {false, true}) {
      SCOPED_TRACE(std::string(command.command) + (replaced ? ", replaced" : ", changed"));
      file_ = folder_.file(std::string(command.command) + (replaced ? "-replaced" : "-changed"));
      command.write(file_);
      const std::string replacement = file_ + ".new";
      uint64_t hash = 0;
      const TerminalRun run = runAt(command.arguments, command.question, "y", [&] {
        if (replaced) {
          command.write(replacement);
          ASSERT_EQ(std::rename(replacement.c_str(), file_.c_str()), 0);
        } else {
          command.change(file_);
        }
        hash = fileHash(file_);
      });
      ASSERT_TRUE(run.prompted) << run.describe();
      EXPECT_EQ(run.status, 1) << run.describe();
      EXPECT_TRUE(contains(run.screen(), replaced ? command.replaced : command.changed))
          << run.describe();
      EXPECT_EQ(fileHash(file_), hash);
    }
  }
}

TEST_F(ToolConfirmTest, AChangeThatLandsWhileTheAnsweredChangeWaitsForTheLockStopsIt) {
  // Another program holds the file's write lock as "y" is typed, and commits once the tool waits
  // for it: the tool looks at the file again only once it holds the lock itself, so what it then
  // changes is what it compared.
  const std::string backup = folder_.file("backup.db");
  const std::string replacement = folder_.file("replacement.db");
  const char* restoreQuestion = "Restore the backup? [y/N] ";
  const char* upgradeQuestion = "Upgrade to layout version 2? [y/N] ";
  const char* lateProduct =
      "INSERT INTO product_installation_info VALUES ('LATE', '1.0', '64Bit', 1)";
  const char* otherProgramsTable = "CREATE TABLE other_program_notes (Note TEXT)";
  const char* version = "SELECT Value FROM vek_meta WHERE Key = 'schema_version'";
  writeInstallation(backup);
  const struct {
    const char* name;
    bool restore;      // else upgrade
    bool renamedOver;  // another file renamed over the path while the tool waits, else a write
    const char* message;
  } cases[] = {
      {"restore, a product installed", true, false,
       "vekdb: failed: the database changed while the question was open, so the restore would "
       "drop other products than shown; run it again; nothing was restored\n"},
      {"restore, the file replaced", true, true,
       "vekdb: failed: the database was replaced by another file while you were asked; nothing "
       "was restored\n"},
      {"upgrade, a table added", false, false,
       "vekdb: failed: the database changed while the question was open, so upgrading it would "
       "make other changes than shown; run it again; nothing was changed\n"},
      {"upgrade, the file replaced", false, true,
       "vekdb: failed: the database was replaced while you were asked; nothing was changed\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    file_ = folder_.file(std::string("waits-") + c.name + ".db");
    if (c.restore) {
      writeInstallation(file_);
      addProduct(file_, "NEW", "3.0", "64Bit");
    } else {
      createVersion1Database(file_);
    }
    uint64_t replacementHash = 0;
    std::optional<PendingWrite> write;
    const TerminalRun run = runAt(
        c.restore ? Strings{"restore", backup} : Strings{"upgrade"},
        c.restore ? restoreQuestion : upgradeQuestion, "y",
        [&] { write.emplace(file_, c.restore ? lateProduct : otherProgramsTable); },
        [&](TerminalSession& session) {
          ASSERT_TRUE(session.waitFor("waiting for another program's lock on " + file_));
          if (c.renamedOver) {
            c.restore ? writeInstallation(replacement) : createVersion1Database(replacement);
            replacementHash = fileHash(replacement);
            ASSERT_EQ(std::rename(replacement.c_str(), file_.c_str()), 0);
          }
          write->commit();
        });
    ASSERT_TRUE(run.prompted) << run.describe();
    EXPECT_EQ(run.status, 1) << run.describe();
    EXPECT_TRUE(contains(run.screen(), c.message)) << run.describe();
    if (c.renamedOver) {
      EXPECT_EQ(fileHash(file_), replacementHash);
    } else if (c.restore) {
      EXPECT_EQ(installed(), "APP CYA CYB LATE LIB NEW SHR SUB TOOL");
    } else {
      EXPECT_EQ(queryValue(file_, version), "1");
    }
  }
}

}  // namespace
}  // namespace vekdb_test
