// The check on damaged files in process: the tables an engine line is about, where the damage
// lies, and the check of a file with a damaged page and of one the library cannot open, which
// say what they found and never that the check was completed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspection/DatabaseCheck.h"
#include "inspection/IntegrityReport.h"
#include "records/VEKDBCommunicator.h"
#include "support/ConnectionTestPeer.h"
#include "support/Files.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::kProblemKinds;
using VEKWrapper::Problem;
using VEKWrapper::SchemaMap;
using VEKWrapper::VEKDBCommunicator;
using Names = std::vector<std::string>;

// Checks how lines of the engine's integrity check become table names and page numbers, first with
// bare strings against this hand-made map, then on real database files damaged on purpose. The
// file tests build an installation, damage it, hash it, open it and run checkDatabase, whose
// problems are flattened to text for comparison. The hash has to be taken after the damage and
// before the open, so that an equal hash at the end shows that neither the open nor the check
// wrote to the file.
SchemaMap sampleMap() {
  SchemaMap map;
  map.pageTables = {{2, "product_installation_info"},
                    {3, "product_installation_info"},
                    {10, "product_reference_info"},
                    {21, "product_installation_info"}};
  map.objectTables = {{"product_installation_info", "product_installation_info"},
                      {"sqlite_autoindex_product_installation_info_1", "product_installation_info"},
                      {"product_reference_info", "product_reference_info"}};
  return map;
}

// Tables come in the order the line names them, each once: "Tree 2 page 21" gives one name, as
// both pages belong to the same table, while "Page 10 cell 2 refers to page 2" gives the reference
// table first. A number counts only where the wording makes it a page, so "index 10" names nothing
// although page 10 is in the map.
TEST(IntegrityLinesTest, ALineIsAboutTheTablesOfThePagesAndObjectsItNames) {
  const struct {
    const char* line;
    Names tables;
  } cases[] = {
      {"Page 21: btreeInitPage() returns error code 11", {"product_installation_info"}},
      {"On tree page 10 cell 3: Offset 65535 out of range", {"product_reference_info"}},
      {"Tree 2 page 21 cell 0: Rowid 5 out of order", {"product_installation_info"}},
      {"invalid page number 10", {"product_reference_info"}},
      {"Fragmentation of 601 bytes reported as 0 on page 10", {"product_reference_info"}},
      {"2nd reference to page 21", {"product_installation_info"}},
      // An index's name holds its table's as a part, which is not the table named again.
      {"row 5 missing from index sqlite_autoindex_product_installation_info_1",
       {"product_installation_info"}},
      {"NULL value in product_reference_info.SAPCode", {"product_reference_info"}},
      {"Page 10 cell 2 refers to page 2", {"product_reference_info", "product_installation_info"}},
      // A free page belongs to no table; a number that is no page names none.
      {"Page 40 is never used", {}},
      {"wrong # of entries in index 10", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VEKWrapper::tablesNamedIn(c.line, sampleMap()), c.tables) << c.line;
  }
}

TEST(IntegrityLinesTest, TheWhereaboutsNameEachTableOnceWithItsPages) {
  SchemaMap map = sampleMap();
  // No line below mentions page 3; it reaches the result through this set alone.
  map.corruptedPages = {3};
  Names tables;
  // Lines for pages 21, 10 and 2 arrive unsorted. Pages 21 and 2 join page 3 under one table and
  // are listed as 2, 3, 21, while page 40 is not in the map and adds nothing.
  EXPECT_EQ(VEKWrapper::damageWhereabouts(
                {"Page 21: x", "Page 10: y", "On tree page 2 cell 1: z", "Page 40 is never used"},
                map, tables),
            "the damage lies in product_installation_info (pages 2, 3, 21) and "
            "product_reference_info (page 10)");
  EXPECT_EQ(tables, (Names{"product_installation_info", "product_reference_info"}));
  // A fresh map is used because the corrupted page 3 in the other one would still yield a
  // location. The names left from the call above must be gone afterwards, so the output is cleared
  // even when nothing is found.
  EXPECT_EQ(VEKWrapper::damageWhereabouts({"Page 40 is never used"}, sampleMap(), tables), "");
  EXPECT_TRUE(tables.empty());
}

class DamagedCheckTest : public CommonFilesTest {
 protected:
  // An installation whose product table spans several pages.
  std::string installation(const std::string& name) const {
    const std::string path = folder_.file(name);
    createCurrentDatabase(path);
    // The recursion stops at 2000, giving P1 to P2000. That many rows push the table beyond its
    // root page, so a single leaf can be damaged while the rest stays readable. The reference
    // joins two products that both exist.
    execSql(path,
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO product_installation_info SELECT 'P' || i, '1.0', '64Bit', 1 FROM n;"
            "INSERT INTO product_reference_info VALUES ('P2', '1.0', '64Bit', 'P1', '1.0', "
            "'64Bit', 'dependency')");
    return path;
  }

  // Turns each problem into "kind: message [table]", with one bracket per table, so that a
  // comparison covers all three parts at once.
  static std::vector<std::string> lines(const std::vector<Problem>& problems) {
    std::vector<std::string> out;
    for (const Problem& problem : problems) {
      std::string tables;
      for (const std::string& table : problem.tables) tables += " [" + table + "]";
      out.push_back(std::string(kProblemKinds[problem.kind]) + ": " + problem.message + tables);
    }
    return out;
  }
};

TEST_F(DamagedCheckTest, APageZeroedIsReportedWithItsTableAndTheCheckIsNotCompleted) {
  const std::string path = installation("zeroed.db");
  const int64_t page = pageOfTree(path, "product_installation_info", "leaf");
  // Database pages are numbered from 1, so anything lower means that no leaf was found and there
  // is nothing to overwrite.
  ASSERT_GT(page, 0);
  overwritePage(path, page, '\0');
  const uint64_t hash = fileHash(path);

  VEKDBCommunicator communicator;
  // Opening succeeds despite the zeroed leaf; the damage comes to light only when the check reads
  // the table.
  ASSERT_EQ(communicator.initDatabaseAt(path, 0), VEKDB_OK);
  std::vector<Problem> problems;
  EXPECT_EQ(VEKWrapper::checkDatabase(communicator, problems), VEKDB_CORRUPT);
  const std::vector<std::string> found = lines(problems);
  // The summary of where the damage lies comes first and the engine's own lines follow, so at
  // least two entries are needed before indexing.
  ASSERT_GE(found.size(), 2u);
  EXPECT_EQ(found[0], "integrity: the damage lies in product_installation_info (page " +
                          std::to_string(page) + ") [product_installation_info]");
  // Leaving out the first letter lets the search match both "Page" and "page", as engine lines use
  // either.
  EXPECT_NE(found[1].find("age " + std::to_string(page)), std::string::npos) << found[1];
  // The check must not leave a transaction open on the connection, even when it ends early on
  // damage.
  EXPECT_FALSE(VEKWrapper::ConnectionTestPeer::connection(communicator).inTransaction());
  EXPECT_EQ(fileHash(path), hash);
}

TEST_F(DamagedCheckTest, AFileTheLibraryCannotOpenIsCheckedAsFarAsTheEngineReads) {
  const std::string path = installation("truncated.db");
  const int64_t metaRoot =
      std::stoll(queryValue(path, "SELECT rootpage FROM sqlite_master WHERE name = 'vek_meta'"));
  // Cuts the file just before the root of vek_meta: with a root at page 7, pages 1 to 6 stay and
  // the table's first page is missing.
  keepFirstPages(path, metaRoot - 1);
  const uint64_t hash = fileHash(path);

  VEKDBCommunicator communicator;
  ASSERT_EQ(communicator.initDatabaseAt(path, 0), VEKDB_CORRUPT);
  // The ordinary open has to fail first, as checked above; this second way in then gives the check
  // a connection to the same file.
  ASSERT_EQ(VEKWrapper::openPastDamage(communicator, path), VEKDB_OK);
  std::vector<Problem> problems;
  // Only success is ruled out here; which error code ends the check is left open.
  EXPECT_NE(VEKWrapper::checkDatabase(communicator, problems), VEKDB_OK);
  const std::vector<std::string> found = lines(problems);
  ASSERT_FALSE(found.empty());
  // Only the start is compared, up to "(page", so the page numbers may vary and both "page" and
  // "pages" match.
  EXPECT_EQ(found[0].rfind("integrity: the damage lies in vek_meta (page", 0), 0u) << found[0];
  ASSERT_GE(found.size(), 2u);
  EXPECT_EQ(found[1].rfind("integrity: invalid page number", 0), 0u) << found[1];
  // Nothing is written through the open past the damage.
  EXPECT_FALSE(
      VEKWrapper::ConnectionTestPeer::connection(communicator)
          .executeQuery("INSERT INTO user_action_info VALUES ('A', '1', '64Bit', 'x', 'y')",
                        nullptr, nullptr));
  EXPECT_EQ(fileHash(path), hash);
}

}  // namespace
}  // namespace vekdb_test
