// remove and remove --dry-run: the preview names exactly the rows the real removal deletes,
// and leaves the file as it was, byte for byte.
#include <gtest/gtest.h>

#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"
#include "support/Tables.h"

namespace vekdb_test {
namespace {

using TableRows = std::map<std::string, Rows>;

// The rows of each table that are in `before` but no longer in `after`.
TableRows removedRowsOf(const std::map<std::string, Rows>& before,
                        const std::map<std::string, Rows>& after) {
  // `at` throws if a table of `before` is missing from `after`, so a table that vanished fails the
  // test instead of passing as unchanged.
  TableRows removed;
  for (const auto& [table, rows] : before) {
    Rows gone;
    const Rows& left = after.at(table);
    // set_difference needs both row lists sorted in the same order. It counts duplicates: a row
    // held twice before and once after is reported as gone once.
    std::set_difference(rows.begin(), rows.end(), left.begin(), left.end(),
                        std::back_inserter(gone));
    // Tables that lost nothing are left out, so the result can be compared directly with that of
    // deletedRowsOf, which leaves them out too.
    if (!gone.empty()) removed[table] = gone;
  }
  return removed;
}

// Turns the `deleted` object of a JSON report into the shape removedRowsOf returns, so that what
// the tool says and what the file lost can be compared with a plain ==.
TableRows deletedRowsOf(const OrderedJson& document) {
  TableRows rows;
  for (const auto& [table, objects] : document["deleted"].items()) {
    if (!objects.empty()) rows[table] = rowsOf(objects);
  }
  return rows;
}

class ToolRemoveTest : public InstallationTest {};

// The order matters: hash and snapshot first, then the dry run, then the real removal on the same
// file. The preview is therefore made from the very rows that the removal goes on to delete.
TEST_F(ToolRemoveTest, DryRunChangesNothingAndNamesExactlyTheRowsTheRemovalDeletes) {
  const uint64_t hashBefore = fileHash(file_);
  const auto tablesBefore = snapshot(file_);

  const ToolRun dryRun = run({"remove", "--dry-run", "APP", "1.0", "64", "--json"});
  ASSERT_EQ(dryRun.status, 0) << dryRun.describe();
  // This has to be checked before the removal, which changes the file for good.
  EXPECT_EQ(fileHash(file_), hashBefore);
  const OrderedJson preview = parsed(dryRun);
  EXPECT_EQ(preview["dryRun"], true);

  const ToolRun removal = run({"remove", "--yes", "APP", "1.0", "64", "--json"});
  ASSERT_EQ(removal.status, 0) << removal.describe();
  const OrderedJson report = parsed(removal);
  EXPECT_EQ(report["dryRun"], false);

  // The difference between the two snapshots comes from the file itself, not from the tool's
  // output. Comparing both documents with it catches a mistake that the preview and the report
  // share, which comparing them only with each other would miss.
  const TableRows actuallyRemoved = removedRowsOf(tablesBefore, snapshot(file_));
  EXPECT_EQ(deletedRowsOf(preview), actuallyRemoved);
  EXPECT_EQ(deletedRowsOf(report), actuallyRemoved);
  EXPECT_EQ(preview["deletedRows"], report["deletedRows"]);

  // What went: APP, and LIB and SUB, which only it used. SHR stays for TOOL; user actions stay.
  EXPECT_EQ(actuallyRemoved.at("product_installation_info"), (Rows{{"APP", "1.0", "64Bit", "1"},
                                                                   {"LIB", "1.0", "64Bit", "1"},
                                                                   {"SUB", "1.0", "64Bit", "1"}}));
  // `count` is used because an unchanged table has no entry here, and `at` would throw.
  EXPECT_EQ(actuallyRemoved.count("user_action_info"), 0u);
  // Rows with SHR in SAPCode name the products that use it. APP's row went with APP, and the one
  // left is TOOL's.
  EXPECT_EQ(queryValue(file_, "SELECT count(*) FROM product_reference_info WHERE SAPCode = 'SHR'"),
            "1");
}

TEST_F(ToolRemoveTest, TheReportForAPersonSumsUpProductsAndTablesAndListsEveryRowWhenVerbose) {
  // Both dry runs below must contain this block unchanged. The counts add up to the headline: one
  // row in each of three tables makes 3 rows. TOOL takes no other product along, because APP still
  // uses SHR, so the product table has no GOES WITH column.
  const std::string summary =
      "\n"
      "Products (1):\n"
      "  CODE  VERSION  FAMILY\n"
      "  TOOL  2.0      32Bit\n"
      "\n"
      "Rows per table:\n"
      "  TABLE                           ROWS\n"
      "  product_installation_info       1\n"
      "  product_installation_meta_info  1\n"
      "  product_reference_info          1\n";
  const ToolRun brief = run({"remove", "--dry-run", "TOOL", "2.0", "32"});
  ASSERT_EQ(brief.status, 0) << brief.describe();
  EXPECT_EQ(brief.out,
            "Dry run on a copy: removing TOOL 2.0 32Bit would delete 3 rows from 3 tables "
            "(nothing was changed):\n" +
                summary);

  // With --verbose the rows follow the same summary. The directory is the last cell of its row, so
  // its length, which depends on where the test runs, shifts no other column.
  const ToolRun dryRun = run({"remove", "--dry-run", "--verbose", "TOOL", "2.0", "32"});
  ASSERT_EQ(dryRun.status, 0) << dryRun.describe();
  EXPECT_EQ(dryRun.out,
            "Dry run on a copy: removing TOOL 2.0 32Bit would delete 3 rows from 3 tables "
            "(nothing was changed):\n" +
                summary +
                "\n"
                "product_installation_info (1 to delete)\n"
                "  SAPCode  ProductVersion  ProcessorFamily  Status\n"
                "  TOOL     2.0             32Bit            3\n"
                "\n"
                "product_installation_meta_info (1 to delete)\n"
                "  SAPCode  ProductVersion  ProcessorFamily  Key         Value\n"
                "  TOOL     2.0             32Bit            InstallDir  " +
                missingDir() +
                "\n"
                "\n"
                "product_reference_info (1 to delete)\n"
                "  SAPCode  ProductVersion  ProcessorFamily  ReferencingSAPCode  "
                "ReferencingProductVersion  ReferencingProcessorFamily  Type\n"
                "  SHR      1.0             64Bit            TOOL                2.0"
                "                        32Bit                       dependency\n");

  // The real removal comes after both dry runs, since TOOL is gone once it has run.
  const ToolRun removal = run({"remove", "--yes", "--verbose", "TOOL", "2.0", "32"});
  ASSERT_EQ(removal.status, 0) << removal.describe();
  // The first lines differ in wording, so this one is checked alone and the rest is compared from
  // the first line break on.
  EXPECT_EQ(removal.out.substr(0, removal.out.find('\n')),
            "Removed TOOL 2.0 32Bit: deleted 3 rows from 3 tables:");
  std::string sameRows = dryRun.out.substr(dryRun.out.find('\n'));
  // Rewrites the dry run's table headings in the removal's words: `(1 to delete)` becomes `(1
  // deleted)`. The 9 is the length of `to delete`, and the loop ends because the replacement does
  // not contain the text searched for.
  for (std::size_t at; (at = sameRows.find("to delete")) != std::string::npos;) {
    sameRows.replace(at, 9, "deleted");
  }
  // The report ends by naming the backup taken before the removal.
  const std::size_t backupLine = removal.out.rfind("\nBackup of the database before the removal: ");
  // Without this stop, the substr calls below would work with npos, and the last one would start
  // at a meaningless offset.
  ASSERT_NE(backupLine, std::string::npos) << removal.describe();
  const std::size_t first = removal.out.find('\n');
  // The slice starts at the line break that ends the first line, as sameRows does, and stops
  // before the one that opens the backup line. As sameRows ends in a line break of its own, the
  // match also requires an empty line between the rows and the backup line.
  EXPECT_EQ(removal.out.substr(first, backupLine - first), sameRows);
  // 44 is the length of the text searched for above, its leading line break included, so the
  // comparison starts at the path. Only the folder is compared, not the file name after it.
  EXPECT_EQ(removal.out.substr(backupLine + 44, backupFolder().size()), backupFolder());
}

// No --db is given here, so the tool has to find the database by itself. The folder must be
// prepared and the installation written before it runs.
TEST_F(ToolRemoveTest, TheMachineWideDatabaseIsRemovedFromWithYes) {
  const std::string path = prepareDatabaseFolder();
  writeInstallation(path);
  const ToolRun removal = runTool({"remove", "--yes", "TOOL", "2.0", "32Bit"});
  ASSERT_EQ(removal.status, 0) << removal.describe();
  EXPECT_EQ(queryValue(path,
                       "SELECT count(*) FROM product_installation_info "
                       "WHERE SAPCode = 'TOOL'"),
            "0");
}

// Refused, as a dry run too, with the file as it was; forced, the product goes with what only it
// uses. A product of a reference cycle is used too, and list can never offer it.
TEST_F(ToolRemoveTest, AProductOtherProductsUseIsRemovedOnlyWithForce) {
  // SHR uses no product, so its forced removal deletes no reference row. CYA and CYB use each
  // other: forcing CYA out takes CYB along, and with them go both reference rows of the cycle. In
  // the SHR case the cycle stays and is listed as orphans afterwards.
  const struct {
    const char* code;
    const char* usedBy;
    Rows products;           // the product rows the forced removal deletes
    std::size_t references;  // how many reference rows it deletes
    const char* orphans;     // the codes orphans lists afterwards
  } cases[] = {
      // APP and TOOL are left using SHR: their reference rows stay.
      {"SHR", "2 products", {{"SHR", "1.0", "64Bit", "1"}}, 0, "CYA CYB"},
      {"CYA", "1 product", {{"CYA", "1.0", "64Bit", "1"}, {"CYB", "1.0", "64Bit", "1"}}, 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // Each case gets a fresh installation in its own file, and file_ is pointed at it. Otherwise
    // the forced removal of SHR would still show in the case of CYA.
    writeInstallation(file_ = folder_.file(std::string(c.code) + ".db"));
    const uint64_t hashBefore = fileHash(file_);
    const std::string product = std::string(c.code) + " 1.0 64Bit";
    // The refusal reads the same for both ways of running, and the hash after the loop covers them
    // together.
    for (const char* how : {"--yes", "--dry-run"}) {
      const ToolRun refused = run({"remove", how, c.code, "1.0", "64"});
      EXPECT_EQ(refused.status, 1) << refused.describe();
      EXPECT_EQ(refused.err, "vekdb: in use: " + product + " is used by " + c.usedBy +
                                 " (see vekdb why " + product +
                                 "); nothing removed; --force removes it anyway\n");
      EXPECT_EQ(refused.out, "");
    }
    EXPECT_EQ(fileHash(file_), hashBefore);

    const ToolRun forced = run({"remove", "-y", "--force", c.code, "1.0", "64", "--json"});
    ASSERT_EQ(forced.status, 0) << forced.describe();
    EXPECT_EQ(rowsOf(parsed(forced)["deleted"]["product_installation_info"]), c.products);
    EXPECT_EQ(rowsOf(parsed(forced)["deleted"]["product_reference_info"]).size(), c.references);
    // The orphans are read from the file after the forced removal, so this checks the state it
    // left and not only its report.
    EXPECT_EQ(codesOf(parsed(run({"orphans", "--json"}))["orphans"]), c.orphans);
  }
}

// Status 3 stands for a product that is not installed and 2 for arguments that contradict each
// other. The last case gives no --yes either, yet its error is about --read-only, so that conflict
// is reported ahead of the missing confirmation.
TEST_F(ToolRemoveTest, NothingIsRemovedForAProductThatIsNotInstalledOrARefusedRequest) {
  const uint64_t hashBefore = fileHash(file_);
  struct Case {
    Strings arguments;
    int status;
    const char* err;
  } const cases[] = {
      {{"remove", "--yes", "NOPE", "1.0", "64"},
       3,
       "vekdb: not found: no product NOPE 1.0 64Bit\n"},
      {{"remove", "--dry-run", "APP", "1.0", "32"},
       3,
       "vekdb: not found: no product APP 1.0 32Bit (did you mean APP 1.0 64Bit?)\n"},
      {{"remove", "--yes", "GONE", "1.0", "64"},
       3,
       "vekdb: not found: no product GONE 1.0 64Bit\n"},
      {{"remove", "--read-only", "APP", "1.0", "64"},
       2,
       "vekdb: bad arguments: remove with --read-only needs --dry-run: a read-only database "
       "cannot be changed\n"},
  };
  for (const Case& c : cases) {
    const ToolRun result = run(c.arguments);
    EXPECT_EQ(result.status, c.status) << result.describe();
    EXPECT_EQ(result.err, c.err);
  }
  // One hash after all the cases is enough, as a change made by an earlier one would still show.
  EXPECT_EQ(fileHash(file_), hashBefore);

  // With --dry-run the same option is accepted, because the preview works on a copy and never has
  // to write to the file.
  const ToolRun readOnlyPreview = run({"remove", "--read-only", "--dry-run", "APP", "1.0", "64"});
  EXPECT_EQ(readOnlyPreview.status, 0) << readOnlyPreview.describe();
  EXPECT_EQ(fileHash(file_), hashBefore);
}

TEST_F(ToolRemoveTest, AnOlderLayoutIsPreviewedAsTheUpgradingRemovalDeletesAndUpgradedOnlyByIt) {
  // A read-only open refuses a file of the older layout; the real removal's writable open
  // upgrades it first. The preview must not refuse what the removal then does.
  const std::string old = folder_.file("old.db");
  // Rows of this layout have no processor family: the product rows below hold only code, version
  // and status. The runs still ask for family 64, and the reports show these products as 64Bit.
  createVersion1Database(old);
  // The reference row says that APP uses LIB. This is why LIB alone is refused further down, and
  // why it goes along when APP is removed.
  execSql(old,
          "INSERT INTO product_installation_info VALUES ('APP', '1.0', 1);"
          "INSERT INTO product_installation_info VALUES ('LIB', '1.0', 1);"
          "INSERT INTO product_installation_meta_info VALUES ('APP', '1.0', 'Name', 'App');"
          "INSERT INTO product_reference_info VALUES ('LIB', '1.0', 'APP', '1.0', 'dependency');");
  const uint64_t hashBefore = fileHash(old);

  const ToolRun dryRun = runOn(old, {"remove", "--dry-run", "APP", "1.0", "64", "--json"});
  ASSERT_EQ(dryRun.status, 0) << dryRun.describe();
  EXPECT_EQ(fileHash(old), hashBefore);

  // Nor does a removal with --yes that removes nothing: the writable open would upgrade it.
  const struct {
    Strings arguments;
    int status;
  } refused[] = {
      {{"remove", "--yes", "NOPE", "1.0", "64"}, 3},
      {{"remove", "--yes", "LIB", "1.0", "64"}, 1},  // APP uses it
  };
  // These refusals have to run before the successful removal, while the file still has the older
  // layout. An upgrade without a removal would change the hash.
  for (const auto& c : refused) {
    const ToolRun run = runOn(old, c.arguments);
    EXPECT_EQ(run.status, c.status) << run.describe();
    EXPECT_EQ(fileHash(old), hashBefore);
  }

  const ToolRun removal = runOn(old, {"remove", "--yes", "APP", "1.0", "64", "--json"});
  ASSERT_EQ(removal.status, 0) << removal.describe();
  // Both documents must give the rows in the upgraded layout, family included, although the dry
  // run left the file itself in the old one.
  EXPECT_EQ(deletedRowsOf(parsed(dryRun)), deletedRowsOf(parsed(removal)));
  // The dry run read a copy; the removal brought the file itself up to date.
  EXPECT_EQ(parsed(dryRun)["olderLayout"],
            (OrderedJson{{"layoutVersion", 1}, {"upgraded", false}}));
  // The layout version is 1 here too: it names the layout that was found, not the one the file has
  // after the upgrade.
  EXPECT_EQ(parsed(removal)["olderLayout"],
            (OrderedJson{{"layoutVersion", 1}, {"upgraded", true}}));
  EXPECT_EQ(rowsOf(parsed(removal)["deleted"]["product_installation_info"]),
            (Rows{{"APP", "1.0", "64Bit", "1"}, {"LIB", "1.0", "64Bit", "1"}}));
  EXPECT_EQ(queryValue(old, "SELECT count(*) FROM product_installation_info"), "0");
}

}  // namespace
}  // namespace vekdb_test
