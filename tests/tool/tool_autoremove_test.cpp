// autoremove: what no top-level product reaches goes (reference cycles, what a removal that
// stopped part-way left behind), and nothing else; its dry run names exactly those rows.
#include <gtest/gtest.h>

#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

class ToolAutoremoveTest : public InstallationTest {};

TEST_F(ToolAutoremoveTest, RemovesTheOrphansOfACycleAndOfAHalfFinishedRemoval) {
  const struct {
    const char* name;
    const char* damage;  // SQL run on the installation first
    const char* targets;
    const char* left;
  } cases[] = {
      // CYA and CYB use each other and nothing else reaches them.
      {"cycle", "", "CYA CYB", "APP LIB SHR SUB TOOL"},
      // APP's row went, its reference rows stayed: LIB and SUB are reached no more. SHR stays
      // for TOOL.
      {"half-finished removal", "DELETE FROM product_installation_info WHERE SAPCode = 'APP';",
       "CYA CYB LIB SUB", "SHR TOOL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeInstallation(file_ = folder_.file(std::string(c.name) + ".db"));
    execSql(file_, c.damage);
    const uint64_t hash = fileHash(file_);

    const ToolRun dryRun = run({"autoremove", "--dry-run", "--json"});
    ASSERT_EQ(dryRun.status, 0) << dryRun.describe();
    EXPECT_EQ(fileHash(file_), hash);
    const ToolRun removal = run({"autoremove", "--yes", "--json"});
    ASSERT_EQ(removal.status, 0) << removal.describe();

    const OrderedJson report = parsed(removal);
    EXPECT_EQ(codesOf(report["targets"]), c.targets);
    EXPECT_EQ(installed(), c.left);
    EXPECT_EQ(parsed(dryRun)["deleted"], report["deleted"]);
    EXPECT_EQ(parsed(dryRun)["targets"], report["targets"]);
    EXPECT_TRUE(parsed(run({"orphans", "--json"}))["orphans"].empty());

    // Nothing is left to remove.
    const ToolRun again = run({"autoremove", "--yes"});
    EXPECT_EQ(again.status, 0) << again.describe();
    EXPECT_EQ(again.out,
              "Nothing to remove: every installed product is reached from a top-level product.\n");
    const ToolRun empty = run({"autoremove", "--yes", "--json"});
    EXPECT_EQ(parsed(empty)["targets"], OrderedJson::array());
    EXPECT_EQ(parsed(empty)["deletedRows"], 0);
  }
}

TEST_F(ToolAutoremoveTest, TheReportSaysWhichOrphansGoAndWhatTheyTakeAlong) {
  const ToolRun removal = run({"autoremove", "--yes", "--no-backup"});
  ASSERT_EQ(removal.status, 0) << removal.describe();
  EXPECT_EQ(removal.out,
            "Removed the 2 orphans: deleted 4 rows from 2 tables:\n"
            "\n"
            "Products (2):\n"
            "  CODE  VERSION  FAMILY\n"
            "  CYA   1.0      64Bit\n"
            "  CYB   1.0      64Bit\n"
            "\n"
            "Rows per table:\n"
            "  TABLE                      ROWS\n"
            "  product_installation_info  2\n"
            "  product_reference_info     2\n");
}

// What the library takes for the same product decides: a product used by one whose family text
// names no family stays with what it uses, and a product named only through a BLOB or NULL
// cell is top-level to the library, so neither orphans nor autoremove take it.
TEST_F(ToolAutoremoveTest, LeavesWhatTheLibraryListsOrWhatAnInstalledProductUses) {
  const struct {
    const char* name;
    const char* sql;
    const char* orphans;  // the codes orphans lists
    const char* left;     // the codes installed after autoremove --yes
    const char* count;    // how many products that is
  } cases[] = {
      {"user of no family",
       "INSERT INTO product_installation_info VALUES ('P', '1', '64bit', 1), "
       "('D', '1', '64Bit', 1), ('E', '1', '64Bit', 1), ('O', '1', '64Bit', 1);"
       "INSERT INTO product_reference_info VALUES ('D', '1', '64Bit', 'P', '1', '64bit', 'x'), "
       "('E', '1', '64Bit', 'D', '1', '64Bit', 'x'), ('O', '1', '64Bit', 'GONE', '1', '64Bit', "
       "'x');",
       "D E O P", "D E P", "3"},
      {"BLOB used code",
       "INSERT INTO product_installation_info VALUES ('A', '1', '64Bit', 1);"
       "INSERT INTO product_reference_info VALUES (X'41', '1', '64Bit', 'GONE', '1', '64Bit', "
       "'x');",
       "", "A", "1"},
      {"NULL used code",
       "INSERT INTO product_installation_info VALUES ('', '1', '64Bit', 1);"
       "INSERT INTO product_reference_info VALUES (NULL, '1', '64Bit', 'GONE', '1', '64Bit', 'x');",
       "", "", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    file_ = folder_.file(std::string(c.name) + ".db");
    createCurrentDatabase(file_);
    execSql(file_, c.sql);
    const ToolRun listed = run({"orphans", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.describe();
    EXPECT_EQ(codesOf(parsed(listed)["orphans"]), c.orphans);
    const ToolRun removal = run({"autoremove", "--yes"});
    ASSERT_EQ(removal.status, 0) << removal.describe();
    EXPECT_EQ(installed(), c.left);
    EXPECT_EQ(queryValue(file_, "SELECT count(*) FROM product_installation_info"), c.count);
  }
}

// An orphan autoremove leaves is listed with the reason, check says who keeps it, and an
// autoremove that finds only such orphans says that it removed nothing and why.
TEST_F(ToolAutoremoveTest, OrphansThatStaySayWhyAndAutoremoveSaysItRemovedNothing) {
  file_ = folder_.file("kept.db");
  createCurrentDatabase(file_);
  execSql(file_,
          "INSERT INTO product_installation_info VALUES ('P', '1', '64bit', 1), "
          "('D', '1', '64Bit', 1), ('E', '1', '64Bit', 1);"
          "INSERT INTO product_reference_info VALUES ('D', '1', '64Bit', 'P', '1', '64bit', 'x'), "
          "('E', '1', '64Bit', 'D', '1', '64Bit', 'x');");
  const std::string heldBy =
      "kept in use by P 1 64bit, directly or through others: a product whose family text names "
      "no family, which no removal can take, nor what it uses";
  const OrderedJson orphans = parsed(run({"orphans", "--json"}))["orphans"];
  ASSERT_EQ(orphans.size(), 3u);
  EXPECT_EQ(orphans[0]["kept"], heldBy);
  EXPECT_EQ(orphans[1]["kept"], heldBy);
  EXPECT_EQ(orphans[2]["kept"], "its family text names no family, so no removal can name it");
  EXPECT_TRUE(contains(run({"orphans"}).out,
                       "E     1        64Bit   1       D 1 64Bit (" + heldBy + ")\n"));

  const ToolRun check = run({"check"});
  EXPECT_TRUE(contains(check.out,
                       "unreachable          D 1 64Bit: no top-level product reaches it (used by "
                       "P 1 64bit); P 1 64bit, whose family text names no family, keeps it in "
                       "use, so it stays\n"
                       "                     -> P 1 64bit keeps it in use, and autoremove leaves "
                       "it while that stays; vekdb --db " +
                           file_ + " show P 1 64bit names that product by its stored texts\n"))
      << check.out;

  const uint64_t hash = fileHash(file_);
  for (const char* option : {"--dry-run", "--yes"}) {
    const ToolRun removal = run({"autoremove", option});
    EXPECT_EQ(removal.status, 0) << removal.describe();
    EXPECT_EQ(removal.out,
              "Nothing removed: the 3 orphans all stay: a product whose family text names no "
              "family cannot be removed, nor what it uses (vekdb orphans says which keeps "
              "which).\n");
  }
  EXPECT_EQ(fileHash(file_), hash);
}

}  // namespace
}  // namespace vekdb_test
