// Each command once on the happy path, for a person and as JSON.
#include <gtest/gtest.h>

#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

// "CODE VERSION FAMILY" of each product in a JSON list.
Strings productNames(const OrderedJson& list) {
  // The order of the list is kept, so comparing the result also checks the order in which the tool
  // gives the products. A field that is not text makes get throw, which fails the test.
  Strings names;
  for (const auto& product : list) {
    names.push_back(product["sapCode"].get<std::string>() + " " +
                    product["version"].get<std::string>() + " " +
                    product["family"].get<std::string>());
  }
  return names;
}

// The tests share one installation, which their expected values show: APP uses LIB, SHR and the
// absent GONE, LIB uses SUB, TOOL uses SHR, and CYA and CYB use each other. A change to it touches
// most expectations below.
class ToolCommandsTest : public InstallationTest {};

TEST_F(ToolCommandsTest, ListGivesTheTopLevelProductsAsTableAndJson) {
  const ToolRun table = run({"list"});
  ASSERT_EQ(table.status, 0) << table.describe();
  EXPECT_EQ(table.err, "");
  // LIB, SHR and SUB are left out because another product uses them, and CYA and CYB because they
  // use each other. Column widths follow the longest cell, so a longer code would shift this text.
  EXPECT_EQ(table.out,
            "CODE  VERSION  FAMILY  STATUS\n"
            "APP   1.0      64Bit   1\n"
            "TOOL  2.0      32Bit   3\n");

  const ToolRun json = run({"list", "--json"});
  ASSERT_EQ(json.status, 0) << json.describe();
  const OrderedJson document = parsed(json);
  EXPECT_EQ(productNames(document["products"]), (Strings{"APP 1.0 64Bit", "TOOL 2.0 32Bit"}));
  EXPECT_EQ(document["products"][1]["status"], 3);
  EXPECT_EQ(document["database"], file_);
}

TEST_F(ToolCommandsTest, ListOfAnInstallationWithoutTopLevelProductsIsEmptyNotAFailure) {
  // Both products are installed, yet each is used by the other, so neither is top-level. The list
  // must then be an empty array with status 0. The option stands before the command here, and
  // after it in other tests.
  const std::string cycleOnly = emptyDatabase("cycle.db");
  addProduct(cycleOnly, "CYA", "1.0", "64Bit");
  addProduct(cycleOnly, "CYB", "1.0", "64Bit");
  addReference(cycleOnly, "CYB", "1.0", "64Bit", "CYA", "1.0", "64Bit");
  addReference(cycleOnly, "CYA", "1.0", "64Bit", "CYB", "1.0", "64Bit");
  const ToolRun json = runOn(cycleOnly, {"--json", "list"});
  ASSERT_EQ(json.status, 0) << json.describe();
  EXPECT_TRUE(parsed(json)["products"].empty());
}

TEST_F(ToolCommandsTest, ShowGivesRowMetaInstallDirPackagesAndBothDirectionsOfUse) {
  // The family is typed as "64" and the stored text is "64Bit": the tool must accept the short
  // form and find the same product.
  const ToolRun json = run({"show", "APP", "1.0", "64", "--json"});
  ASSERT_EQ(json.status, 0) << json.describe();
  const OrderedJson document = parsed(json);
  EXPECT_EQ(document["status"], 1);
  EXPECT_EQ(document["meta"]["Name"], "App");
  EXPECT_EQ(document["meta"]["LatestInstalledVersion"], "1.0");
  EXPECT_EQ(document["installDir"]["path"], appDir());
  EXPECT_EQ(document["installDir"]["exists"], true);
  ASSERT_EQ(document["packages"].size(), 2u);
  EXPECT_EQ(productNames(document["uses"]),
            (Strings{"LIB 1.0 64Bit", "SHR 1.0 64Bit", "GONE 1.0 64Bit"}));
  // A used product that is not installed stays in the list with a flag. Leaving it out would hide
  // the broken reference from the reader.
  EXPECT_EQ(document["uses"][2]["installed"], false);
  EXPECT_EQ(document["uses"][2]["type"], "optional");
  EXPECT_TRUE(document["usedBy"].empty());

  const ToolRun shared = run({"show", "SHR", "1.0", "64Bit", "--json"});
  ASSERT_EQ(shared.status, 0) << shared.describe();
  EXPECT_EQ(productNames(parsed(shared)["usedBy"]), (Strings{"APP 1.0 64Bit", "TOOL 2.0 32Bit"}));
  // When no directory is recorded the whole value is null. A recorded directory that is gone gives
  // an object whose "exists" is false, so the two cases can be told apart.
  EXPECT_TRUE(parsed(shared)["installDir"].is_null());

  const ToolRun text = run({"show", "TOOL", "2.0", "32Bit"});
  ASSERT_EQ(text.status, 0) << text.describe();
  EXPECT_TRUE(contains(text.out, missingDir() + "  (does not exist)")) << text.out;
  EXPECT_TRUE(contains(text.out, "SHR   1.0      64Bit   dependency  yes")) << text.out;
}

TEST_F(ToolCommandsTest, MetaTakesAKeyTextOrAnIndex) {
  // Status 3 means that the key is valid but the product has no such value; status 2 means that
  // the argument itself is wrong. The index 10 is out of range, and the twenty nines exceed 64
  // bits, so they must be refused and not wrap round to a valid index.
  struct Case {
    const char* key;
    int status;
    const char* out;
  } const cases[] = {
      {"Name", 0, "App\n"},
      {"7", 0, "App\n"},
      {"LatestInstalledVersion", 0, "1.0\n"},
      {"2", 0, "1.0\n"},
      {"InstallDir", 0, nullptr},  // has no index, but can be asked for by name
      {"BaseVersion", 3, ""},
      {"10", 2, ""},
      {"99999999999999999999", 2, ""},
  };
  for (const Case& c : cases) {
    const ToolRun result = run({"meta", "APP", "1.0", "64", c.key});
    EXPECT_EQ(result.status, c.status) << c.key << "\n" << result.describe();
    // The InstallDir value depends on the test's folder and cannot stand in a constant table, so
    // for that key the status alone is checked.
    if (c.out != nullptr) {
      EXPECT_EQ(result.out, c.out) << c.key;
    }
  }
  const ToolRun json = run({"meta", "APP", "1.0", "64", "Name", "--json"});
  EXPECT_EQ(parsed(json)["value"], "App");
  EXPECT_EQ(parsed(json)["key"], "Name");
}

TEST_F(ToolCommandsTest, InstallDirIsTheStoredPathAndMustExist) {
  const ToolRun present = run({"install-dir", "APP", "1.0", "64"});
  EXPECT_EQ(present.status, 0) << present.describe();
  EXPECT_EQ(present.out, appDir() + "\n");

  // As the library's own lookup: the stored path is still handed out, the result says missing.
  const ToolRun missing = run({"install-dir", "TOOL", "2.0", "32", "--json"});
  // The status is the same 3 as for a directory that was never recorded, below. The output makes
  // the difference: here the path is still given, there nothing is printed.
  EXPECT_EQ(missing.status, 3) << missing.describe();
  EXPECT_EQ(parsed(missing)["installDir"]["path"], missingDir());
  EXPECT_EQ(parsed(missing)["installDir"]["exists"], false);
  EXPECT_TRUE(contains(missing.err, "does not exist")) << missing.err;

  const ToolRun notRecorded = run({"install-dir", "LIB", "1.0", "64"});
  EXPECT_EQ(notRecorded.status, 3) << notRecorded.describe();
  EXPECT_EQ(notRecorded.out, "");
  EXPECT_TRUE(contains(notRecorded.err, "no install directory recorded for LIB 1.0 64Bit"));
}

TEST_F(ToolCommandsTest, TreeShowsEachProductOnceAndMarksSeenMissingAndCycles) {
  const ToolRun all = run({"tree"});
  ASSERT_EQ(all.status, 0) << all.describe();
  // The roots are the top-level products, which is why the CYA and CYB cycle does not appear. SHR
  // is listed in full under APP, and under TOOL it is only marked as seen.
  EXPECT_EQ(all.out,
            "APP 1.0 64Bit\n"
            "├── LIB 1.0 64Bit\n"
            "│   └── SUB 1.0 64Bit\n"
            "├── SHR 1.0 64Bit\n"
            "└── GONE 1.0 64Bit  (missing)\n"
            "TOOL 2.0 32Bit\n"
            "└── SHR 1.0 64Bit  (seen above)\n");

  // Asking for a product by name makes it the root, so a cycle can be shown as well. The nodes
  // hold each product once; the edge from 1 back to 0 is marked "cycle", which is where the walk
  // stops.
  const ToolRun cycle = run({"tree", "CYA", "1.0", "64", "--json"});
  ASSERT_EQ(cycle.status, 0) << cycle.describe();
  const OrderedJson document = parsed(cycle);
  EXPECT_EQ(productNames(document["nodes"]), (Strings{"CYA 1.0 64Bit", "CYB 1.0 64Bit"}));
  EXPECT_EQ(document["roots"], OrderedJson::parse(R"([{"id": 0, "mark": null}])"));
  EXPECT_EQ(document["edges"], OrderedJson::parse(R"([
      {"from": 0, "to": 1, "type": "dependency", "mark": null},
      {"from": 1, "to": 0, "type": "dependency", "mark": "cycle"}])"));
}

TEST_F(ToolCommandsTest, WhyFollowsTheUsersUpToTopLevelProducts) {
  const ToolRun sub = run({"why", "SUB", "1.0", "64", "--json"});
  ASSERT_EQ(sub.status, 0) << sub.describe();
  const OrderedJson chains = parsed(sub)["chains"];
  // A chain starts at the product asked about and goes from user to user: SUB is used by LIB, LIB
  // by APP, and APP by nobody, so it ends there as "top-level".
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_EQ(productNames(chains[0]["steps"]),
            (Strings{"SUB 1.0 64Bit", "LIB 1.0 64Bit", "APP 1.0 64Bit"}));
  EXPECT_EQ(chains[0]["mark"], "top-level");
  EXPECT_EQ(parsed(sub)["keptByTopLevel"], true);
  EXPECT_EQ(productNames(parsed(sub)["keptBy"]), (Strings{"APP 1.0 64Bit"}));

  const ToolRun shared = run({"why", "SHR", "1.0", "64"});
  ASSERT_EQ(shared.status, 0) << shared.describe();
  EXPECT_EQ(shared.out,
            "SHR 1.0 64Bit is kept by 2 top-level products:\n"
            "  APP 1.0 64Bit\n"
            "  TOOL 2.0 32Bit\n"
            "It is used along 2 chains:\n"
            "  SHR 1.0 64Bit  <-  APP 1.0 64Bit  (top-level)\n"
            "  SHR 1.0 64Bit  <-  TOOL 2.0 32Bit  (top-level)\n");

  const ToolRun top = run({"why", "APP", "1.0", "64"});
  EXPECT_EQ(top.out, "APP 1.0 64Bit is a top-level product: nothing uses it.\n");

  const ToolRun cycle = run({"why", "CYA", "1.0", "64", "--json"});
  EXPECT_EQ(parsed(cycle)["keptByTopLevel"], false);
  EXPECT_EQ(parsed(cycle)["keptBy"], OrderedJson::array());
  EXPECT_EQ(parsed(cycle)["chains"][0]["mark"], "cycle");
  // The chain ends as soon as it meets a product already on it, and that product is written again
  // as the last step. CYA, CYB, CYA therefore shows the closed circle, with no top-level product
  // to keep it.
  EXPECT_EQ(productNames(parsed(cycle)["chains"][0]["steps"]),
            (Strings{"CYA 1.0 64Bit", "CYB 1.0 64Bit", "CYA 1.0 64Bit"}));
}

TEST_F(ToolCommandsTest, OrphansAreTheProductsNoTopLevelProductReaches) {
  const ToolRun json = run({"orphans", "--json"});
  ASSERT_EQ(json.status, 0) << json.describe();
  const OrderedJson orphans = parsed(json)["orphans"];
  EXPECT_EQ(productNames(orphans), (Strings{"CYA 1.0 64Bit", "CYB 1.0 64Bit"}));
  EXPECT_EQ(productNames(orphans[0]["usedBy"]), (Strings{"CYB 1.0 64Bit"}));
  EXPECT_EQ(orphans[0]["usedBy"][0]["installed"], true);

  const ToolRun text = run({"orphans"});
  EXPECT_EQ(text.out,
            "CODE  VERSION  FAMILY  STATUS  USED BY\n"
            "CYA   1.0      64Bit   1       CYB 1.0 64Bit\n"
            "CYB   1.0      64Bit   1       CYA 1.0 64Bit\n");
}

TEST_F(ToolCommandsTest, AProductUsedOnlyByOneThatIsNotInstalledIsAnOrphan) {
  // The library lists only products that no reference row names, installed user or not.
  addProduct(file_, "LONE", "1.0", "64Bit");
  // GHOST is named only in the reference and never added as a product. The row is still enough to
  // stop LONE from being top-level, and since no installed product leads to it, it counts as an
  // orphan.
  addReference(file_, "LONE", "1.0", "64Bit", "GHOST", "9.0", "64Bit");

  const ToolRun orphans = run({"orphans", "--json"});
  ASSERT_EQ(orphans.status, 0) << orphans.describe();
  EXPECT_EQ(productNames(parsed(orphans)["orphans"]),
            (Strings{"CYA 1.0 64Bit", "CYB 1.0 64Bit", "LONE 1.0 64Bit"}));

  const ToolRun why = run({"why", "LONE", "1.0", "64"});
  ASSERT_EQ(why.status, 0) << why.describe();
  // The chain ends at GHOST with its own mark. Without the mark it would look like a top-level
  // product that keeps LONE.
  EXPECT_EQ(why.out,
            "No top-level product keeps LONE 1.0 64Bit: it stays only through the chains below "
            "(see vekdb orphans).\n"
            "It is used along 1 chain:\n"
            "  LONE 1.0 64Bit  <-  GHOST 9.0 64Bit  (not installed)\n");
}

TEST_F(ToolCommandsTest, WithoutDbTheMachineWideDatabaseIsUsed) {
  // The installation is written to the machine-wide place first, since the run below passes no
  // --db and must find it there by itself.
  writeInstallation(prepareDatabaseFolder());
  const ToolRun json = runTool({"list", "--json"});
  ASSERT_EQ(json.status, 0) << json.describe();
  EXPECT_EQ(parsed(json)["database"], databasePath());
  EXPECT_EQ(parsed(json)["products"].size(), 2u);
}

TEST_F(ToolCommandsTest, VersionIsTheProjectsWhereverItIsAsked) {
  // In the second form "list" is given without a database, and the version alone must come out:
  // the option takes precedence and the command is not carried out.
  for (const Strings& arguments : {Strings{"--version"}, Strings{"list", "--version"}}) {
    const ToolRun run = runTool(arguments);
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(run.out, std::string("vekdb ") + VEKDB_VERSION + "\n");
    EXPECT_EQ(run.err, "");
  }
  const ToolRun json = runTool({"--version", "--json"});
  ASSERT_EQ(json.status, 0) << json.describe();
  EXPECT_EQ(parsed(json)["version"], VEKDB_VERSION);
}

}  // namespace
}  // namespace vekdb_test
