// The sample installation that the demo loads: in the library's own layout, and telling the
// story the demo walks through.
#include <gtest/gtest.h>

#include "ToolFixture.h"
#include "storage/Schema.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

// Loads the sample SQL script into a fresh database in the test folder and checks the result twice
// over: directly with SQL against the library's own schema, and through the tool's commands as a
// demo user would see it. SetUp builds the file anew for each test, and the tests only read it.
class SampleInstallationTest : public ToolTest {
 protected:
  void SetUp() override {
    std::string sql = readFile(VEKDB_SAMPLE_SQL);
    ASSERT_FALSE(sql.empty());
    const std::string placeholder = "@DEMO_DIR@";
    // Each search starts again at the front of the text, so the loop ends only because the
    // folder's path does not itself contain the placeholder.
    for (std::size_t at; (at = sql.find(placeholder)) != std::string::npos;) {
      sql.replace(at, placeholder.size(), folder_.path().string());
    }
    file_ = folder_.file("sample.db");
    execSql(file_, sql);
  }
};

TEST_F(SampleInstallationTest, HoldsExactlyTheLibrarysTablesAndVersionRows) {
  for (const auto& table : VEKWrapper::schema::kTables) {
    EXPECT_EQ(queryValue(file_, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = " +
                                    quoted(table.name)),
              table.createStatement);
  }
  // The loop above finds a missing or differing table; only this count finds an extra one.
  EXPECT_EQ(queryValue(file_, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), "8");
  EXPECT_EQ(query(file_, "SELECT Key, Value FROM vek_meta ORDER BY Key"),
            (Rows{{"schema_compatibility_version", "1"}, {"schema_version", "2"}}));
}

TEST_F(SampleInstallationTest, HasSharedDependenciesACycleAndAMissingProduct) {
  const ToolRun list = runOn(file_, {"list", "--json"});
  ASSERT_EQ(list.status, 0) << list.describe();
  EXPECT_EQ(parsed(list)["products"].size(), 4u);

  const ToolRun orphans = runOn(file_, {"orphans", "--json"});
  ASSERT_EQ(orphans.status, 0) << orphans.describe();
  EXPECT_EQ(parsed(orphans)["orphans"].size(), 2u);

  const ToolRun tree = runOn(file_, {"tree"});
  EXPECT_NE(tree.out.find("(seen above)"), std::string::npos) << tree.out;
  EXPECT_NE(tree.out.find("(missing)"), std::string::npos) << tree.out;
  EXPECT_EQ(queryValue(file_, "SELECT count(*) FROM product_installation_info"), "13");
  // DISTINCT makes this 2 when both keys occur, however many products carry them.
  EXPECT_EQ(queryValue(file_,
                       "SELECT count(DISTINCT Key) FROM product_installation_meta_info "
                       "WHERE Key IN ('LatestInstalledVersion', 'BaseVersion')"),
            "2");
}

}  // namespace
}  // namespace vekdb_test
