// Several products in one remove, and removing without anyone to ask: one transaction for all
// targets, undone whole when one of them fails, and a refusal that changes nothing.
#include <gtest/gtest.h>

#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

class ToolRemoveTargetsTest : public InstallationTest {};

TEST_F(ToolRemoveTargetsTest, WithoutATerminalOrWithJsonNothingIsRemovedUnlessYesIsGiven) {
  const uint64_t hash = fileHash(file_);
  const std::string noTerminal =
      "vekdb: bad arguments: stdin and stdout are not a terminal, so the question before "
      "removing cannot be asked; add --yes to remove without asking (nothing was removed)\n";
  const struct {
    Strings arguments;
    std::string err;
  } cases[] = {
      {{"remove", "APP", "1.0", "64"}, noTerminal},
      {{"remove", "APP", "1.0", "64", "TOOL", "2.0", "32"}, noTerminal},
      {{"remove", "--force", "SHR"}, noTerminal},
      {{"autoremove"}, noTerminal},
      {{"remove", "--json", "APP", "1.0", "64"},
       "vekdb: bad arguments: with --json nothing is asked; add --yes to remove (nothing was "
       "removed)\n"},
      {{"autoremove", "--json"},
       "vekdb: bad arguments: with --json nothing is asked; add --yes to remove (nothing was "
       "removed)\n"},
  };
  for (const auto& c : cases) {
    const ToolRun refused = run(c.arguments);
    EXPECT_EQ(refused.status, 2) << refused.describe();
    EXPECT_EQ(refused.err, c.err) << c.arguments[0];
  }
  EXPECT_EQ(fileHash(file_), hash);
  EXPECT_FALSE(fileExists(file_ + "-journal"));
}

TEST_F(ToolRemoveTargetsTest, SeveralTargetsGoInOneRemovalWithWhatOnlyTheyUse) {
  const ToolRun removal = run({"remove", "--yes", "APP", "1.0", "64", "TOOL", "2.0", "32", "APP",
                               "1.0", "64Bit", "--json"});
  ASSERT_EQ(removal.status, 0) << removal.describe();
  const OrderedJson report = parsed(removal);
  // Named twice, removed once; SHR, used by both, goes with them.
  EXPECT_EQ(report["targets"], OrderedJson::parse(R"([
      {"sapCode": "APP", "version": "1.0", "family": "64Bit"},
      {"sapCode": "TOOL", "version": "2.0", "family": "32Bit"}])"));
  EXPECT_EQ(rowsOf(report["deleted"]["product_installation_info"]),
            (Rows{{"APP", "1.0", "64Bit", "1"},
                  {"LIB", "1.0", "64Bit", "1"},
                  {"SHR", "1.0", "64Bit", "1"},
                  {"SUB", "1.0", "64Bit", "1"},
                  {"TOOL", "2.0", "32Bit", "3"}}));
  EXPECT_EQ(installed(), "CYA CYB");
}

TEST_F(ToolRemoveTargetsTest, ATargetUsedOnlyByOtherTargetsNeedsNoForce) {
  // SHR is used by APP, which goes too, and by TOOL, which stays: only TOOL counts.
  const ToolRun shared = run({"remove", "-y", "APP", "1.0", "64", "SHR", "1.0", "64"});
  EXPECT_EQ(shared.status, 1) << shared.describe();
  EXPECT_EQ(shared.err,
            "vekdb: in use: SHR 1.0 64Bit is used by 1 product (see vekdb why SHR 1.0 64Bit); "
            "nothing removed; --force removes it anyway\n");
  EXPECT_EQ(installed(), "APP CYA CYB LIB SHR SUB TOOL");

  // LIB is used by APP alone; CYA and CYB only by each other.
  const ToolRun dependency = run({"remove", "-y", "LIB", "1.0", "64", "APP", "1.0", "64"});
  EXPECT_EQ(dependency.status, 0) << dependency.describe();
  EXPECT_EQ(installed(), "CYA CYB SHR TOOL");
  const ToolRun cycle = run({"remove", "-y", "CYA", "1.0", "64", "CYB", "1.0", "64"});
  EXPECT_EQ(cycle.status, 0) << cycle.describe();
  EXPECT_EQ(installed(), "SHR TOOL");
}

TEST_F(ToolRemoveTargetsTest, OneTargetThatFailsUndoesThemAll) {
  // Another program's trigger refuses the delete of the second product, after the first one's
  // rows are gone inside the transaction.
  execSql(file_,
          "CREATE TRIGGER keep_tool BEFORE DELETE ON product_installation_info "
          "WHEN old.SAPCode = 'TOOL' BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  const uint64_t hash = fileHash(file_);
  const struct {
    Strings arguments;
    int status;
    const char* err;
  } cases[] = {
      {{"remove", "--yes", "APP", "1.0", "64", "TOOL", "2.0", "32"},
       1,
       "vekdb: constraint violated: removing TOOL 2.0 32Bit failed: kept; nothing was removed\n"},
      {{"remove", "--yes", "APP", "1.0", "64", "NOPE", "1.0", "64"},
       3,
       "vekdb: not found: no product NOPE 1.0 64Bit\n"},
      {{"remove", "--dry-run", "APP", "1.0", "64", "TOOL", "2.0", "32"},
       1,
       "vekdb: constraint violated: the dry run of removing TOOL 2.0 32Bit failed: kept\n"},
  };
  for (const auto& c : cases) {
    const ToolRun removal = run(c.arguments);
    EXPECT_EQ(removal.status, c.status) << removal.describe();
    EXPECT_EQ(removal.err, c.err);
    EXPECT_EQ(removal.out, "");
  }
  EXPECT_EQ(fileHash(file_), hash);
  EXPECT_EQ(installed(), "APP CYA CYB LIB SHR SUB TOOL");
}

}  // namespace
}  // namespace vekdb_test
