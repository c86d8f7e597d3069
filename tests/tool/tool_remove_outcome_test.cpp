// What remove reports is what the file holds afterwards. Another program's trigger that refuses
// a delete, undoes the transaction or quietly keeps the product's row makes the removal (and its
// dry run) fail, with nothing removed and nothing printed as removed.
#include <gtest/gtest.h>

#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

class ToolRemoveOutcomeTest : public InstallationTest {};

TEST_F(ToolRemoveOutcomeTest, ARemovalThatATriggerRefusesUndoesOrDefeatsFailsWithNothingRemoved) {
  const struct {
    const char* table;
    const char* raise;
    const char* err;  // after "vekdb: "
  } cases[] = {
      {"product_installation_info", "ABORT, 'kept'",
       "constraint violated: removing APP 1.0 64Bit failed: kept; nothing was removed"},
      {"product_installation_meta_info", "ROLLBACK, 'kept'",
       "constraint violated: removing APP 1.0 64Bit failed: kept; nothing was removed"},
      {"product_reference_info", "FAIL, 'kept'",
       "constraint violated: removing APP 1.0 64Bit failed: kept; nothing was removed"},
      // Every statement succeeds, yet the product stays installed.
      {"product_installation_info", "IGNORE",
       "failed: removing APP 1.0 64Bit failed: its row stayed in product_installation_info "
       "(something in the file, a trigger?, kept it); nothing was removed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " " + c.raise);
    execSql(file_, "DROP TRIGGER IF EXISTS keep; CREATE TRIGGER keep BEFORE DELETE ON " +
                       std::string(c.table) + " BEGIN SELECT RAISE(" + c.raise + "); END;");
    const uint64_t hash = fileHash(file_);

    const ToolRun removal = runOn(file_, {"remove", "--yes", "APP", "1.0", "64"});
    EXPECT_EQ(removal.status, 1) << removal.describe();
    EXPECT_EQ(removal.err, "vekdb: " + std::string(c.err) + "\n");
    EXPECT_EQ(removal.out, "");
    EXPECT_EQ(fileHash(file_), hash);

    const ToolRun dryRun = runOn(file_, {"remove", "--dry-run", "APP", "1.0", "64"});
    EXPECT_EQ(dryRun.status, 1) << dryRun.describe();
    EXPECT_EQ(dryRun.err.rfind("vekdb: ", 0), 0u) << dryRun.err;
    EXPECT_NE(dryRun.err.find("the dry run of removing APP 1.0 64Bit failed"), std::string::npos)
        << dryRun.err;
    EXPECT_EQ(dryRun.out, "");
    EXPECT_EQ(fileHash(file_), hash);
  }
}

// A key text with a NUL character in it reads as the text before it, and no query of the
// library, which compares the whole text, matches it: such a product is listed, but its removal
// can only fail, never say it removed a product that is still there.
TEST_F(ToolRemoveOutcomeTest, AKeyTextHoldingANulCharacterMakesTheRemovalFailAndCheckSaysWhy) {
  execSql(file_,
          "INSERT INTO product_installation_info VALUES ('NUL' || char(0) || 'X', '1.0', "
          "'64Bit', 1), ('FAM', '1.0', '64Bit' || char(0), 1)");
  const uint64_t hash = fileHash(file_);
  for (const char* code : {"NUL", "FAM"}) {
    SCOPED_TRACE(code);
    const ToolRun removal = runOn(file_, {"remove", "--yes", code, "1.0", "64"});
    EXPECT_EQ(removal.status, 1) << removal.describe();
    EXPECT_EQ(removal.err, "vekdb: failed: removing " + std::string(code) +
                               " 1.0 64Bit failed: its row stayed in product_installation_info "
                               "(something in the file, a trigger?, kept it); nothing was "
                               "removed\n");
    EXPECT_EQ(removal.out, "");
    EXPECT_EQ(fileHash(file_), hash);
  }
  const ToolRun check = runOn(file_, {"check"});
  EXPECT_EQ(check.status, 1) << check.describe();
  EXPECT_NE(check.out.find("non-text-key         2 rows of product_installation_info hold a key "
                           "cell that is not text (a BLOB, a number or NULL) or is a text with a "
                           "NUL character in it"),
            std::string::npos)
      << check.out;
}

}  // namespace
}  // namespace vekdb_test
