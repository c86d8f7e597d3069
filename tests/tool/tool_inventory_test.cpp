// inventory: one document for the machine that says what list --all, orphans and check say,
// product for product and kind for kind, and an error document when the file cannot be read.
#include <gtest/gtest.h>

#include <set>

#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"
#include "support/Tables.h"

namespace vekdb_test {
namespace {

class ToolInventoryTest : public ToolTest {
 protected:
  // The fixture's installation with what a real machine's file may hold besides: a family text
  // that names no family, a NULL status, codes with quotes and control characters, another
  // program's view, and a later user action in another row.
  std::string oddInstallation() const {
    const std::string path = installationFile();
    addProduct(path, "ODD", "1.0", "x86");
    addProduct(path, "Q\"T\\\n$(rm)", "1.0", "64Bit");
    execSql(path,
            "UPDATE product_installation_info SET Status = NULL WHERE SAPCode = 'CYB';"
            "CREATE VIEW other_program AS SELECT * FROM product_installation_info;");
    addUserAction(path, "LIB", "1.0", "64Bit", "update", "2026-03-04T05:06:07Z");
    return path;
  }

  OrderedJson json(const std::string& file, const Strings& arguments) const {
    Strings line = arguments;
    line.push_back("--json");
    const ToolRun run = runOn(file, line);
    EXPECT_EQ(run.status, arguments[0] == "check" ? 1 : 0) << run.describe();
    return parsed(run);
  }
};

// Each product as "CODE VERSION FAMILY" with the given field of its object.
std::set<std::string> keyed(const OrderedJson& products, const std::string& field) {
  std::set<std::string> out;
  for (const OrderedJson& each : products) {
    out.insert(each["sapCode"].get<std::string>() + " " + each["version"].get<std::string>() + " " +
               each["family"].dump() + " " + (field.empty() ? "" : each[field].dump()));
  }
  return out;
}

TEST_F(ToolInventoryTest, SaysWhatListOrphansAndCheckSay) {
  const std::string file = oddInstallation();
  const OrderedJson inventory = json(file, {"inventory"});
  const OrderedJson list = json(file, {"list", "--all"});
  EXPECT_EQ(keyed(inventory["installedProducts"], "topLevel"), keyed(list["products"], "topLevel"));
  EXPECT_EQ(keyed(inventory["installedProducts"], "name"), keyed(list["products"], "name"));
  EXPECT_EQ(keyed(inventory["installedProducts"], "status"), keyed(list["products"], "status"));
  EXPECT_EQ(inventory["orphans"], json(file, {"orphans"})["orphans"]);
  EXPECT_EQ(inventory["problemCounts"], json(file, {"check"})["counts"]);
  EXPECT_EQ(inventory["layout"], "2");
  EXPECT_EQ(inventory["lastActionTime"], "2026-03-04T05:06:07Z");
  EXPECT_EQ(inventory["toolVersion"], VEKDB_VERSION);
  EXPECT_FALSE(inventory["host"].get<std::string>().empty());
  EXPECT_EQ(inventory["host"].get<std::string>().find('.'), std::string::npos);
}

TEST_F(ToolInventoryTest, GivesEachInstallDirectoryAndWhetherItExists) {
  const OrderedJson inventory = json(installationFile(), {"inventory"});
  std::map<std::string, OrderedJson> directories;
  for (const OrderedJson& each : inventory["installedProducts"]) {
    directories[each["sapCode"].get<std::string>()] = each["installDir"];
  }
  EXPECT_EQ(directories["APP"], (OrderedJson{{"path", appDir()}, {"exists", true}}));
  EXPECT_EQ(directories["TOOL"], (OrderedJson{{"path", missingDir()}, {"exists", false}}));
  EXPECT_TRUE(directories["LIB"].is_null());
}

TEST_F(ToolInventoryTest, TellsAPersonTheSameInLines) {
  const std::string file = oddInstallation();
  const ToolRun run = runOn(file, {"inventory"});
  ASSERT_EQ(run.status, 0) << run.describe();
  const std::string tool = std::string("Tool         vekdb ") + VEKDB_VERSION;
  for (const std::string& part : Strings{"(layout 2)", "9 installed, 3 top-level, 3 orphaned",
                                         "Last action  2026-03-04T05:06:07Z", "1 unknown-family",
                                         "Q\"T\\\\n$(rm)", " (missing)", tool}) {
    EXPECT_NE(run.out.find(part), std::string::npos) << part << "\n" << run.out;
  }
  // Control characters of a stored code never reach the terminal raw.
  EXPECT_EQ(run.out.find("T\\\n"), std::string::npos);
}

TEST_F(ToolInventoryTest, AFileThatCannotBeReadGivesTheErrorDocumentAndItsStatus) {
  const std::string damaged = folder_.file("damaged.db");
  writeFile(damaged, std::string(8192, 'x'));
  const struct {
    std::string file;
    int status;
    const char* reason;
  } cases[] = {
      {folder_.file("missing.db"), 3, "not found"},
      // As check says it: the check the inventory carries could not be completed.
      {damaged, 6, "not an installation database"},
  };
  for (const auto& c : cases) {
    const ToolRun run = runOn(c.file, {"inventory", "--json"});
    EXPECT_EQ(run.status, c.status) << run.describe();
    const OrderedJson document = parsed(run);
    EXPECT_EQ(document["error"]["reason"], c.reason) << run.out;
    EXPECT_EQ(document["error"]["exitStatus"], c.status) << run.out;
    EXPECT_EQ(document["database"], c.file) << run.out;
  }
}

}  // namespace
}  // namespace vekdb_test
