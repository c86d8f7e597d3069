// A product whose stored family text names no family (a damaged row's "amd64", or "x64" written
// out instead of 64Bit) is named by that text, byte for byte, in show, tree, why and history; a
// family word still names its family first.
#include <gtest/gtest.h>

#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

class ToolFamilyTextTest : public ToolTest {
 protected:
  void SetUp() override {
    file_ = emptyDatabase("families.db");
    // APP uses WEIRD, which uses LIB.
    addProduct(file_, "APP", "1.0", "64Bit");
    addProduct(file_, "WEIRD", "1.0", "amd64");
    addProduct(file_, "LIB", "1.0", "64Bit");
    addReference(file_, "WEIRD", "1.0", "amd64", "APP", "1.0", "64Bit");
    addReference(file_, "LIB", "1.0", "64Bit", "WEIRD", "1.0", "amd64");
    addMeta(file_, "WEIRD", "1.0", "amd64", "InstallDir", appDir());
    addMeta(file_, "WEIRD", "1.0", "amd64", "Name", "Weird Tool");
    addPackage(file_, "WEIRD", "1.0", "amd64", "weird-core", "1.0.3");
    // The same code and version as 64Bit and as the text x64, and one product only as x64.
    addProduct(file_, "TWIN", "1.0", "64Bit");
    addProduct(file_, "TWIN", "1.0", "x64");
    addProduct(file_, "ALIAS", "2.0", "x64");
    execSql(file_,
            "INSERT INTO user_action_info VALUES ('WEIRD', '1.0', 'amd64', 'install', "
            "'2026-01-02T00:00:00Z'), ('ALIAS', '2.0', 'x64', 'install', '2026-01-03T00:00:00Z'), "
            "('APP', '1.0', '64Bit', 'install', '2026-01-01T00:00:00Z')");
    std::filesystem::create_directories(appDir());
  }
};

TEST_F(ToolFamilyTextTest, ShowTreeAndWhyNameTheProductByItsStoredText) {
  const struct {
    Strings arguments;
    int status;
    std::string family;  // of the product shown; empty when the run fails
  } cases[] = {
      {{"show", "WEIRD"}, 0, "amd64"},
      {{"show", "WEIRD", "1.0"}, 0, "amd64"},
      {{"show", "WEIRD", "1.0", "amd64"}, 0, "amd64"},
      {{"show", "ALIAS", "2.0", "x64"}, 0, "x64"},
      {{"show", "ALIAS"}, 0, "x64"},
      // A family word names the family first; its text alone only where the family has none.
      {{"show", "TWIN", "1.0", "x64"}, 0, "64Bit"},
      {{"show", "TWIN", "1.0", "64"}, 0, "64Bit"},
      {{"show", "TWIN"}, 2, ""},
      // Byte for byte, as the engine compares it.
      {{"show", "WEIRD", "1.0", "AMD64"}, 2, ""},
      {{"show", "WEIRD", "1.0", "64Bit"}, 3, ""},
      {{"why", "WEIRD", "1.0", "amd64"}, 0, "amd64"},
      {{"tree", "WEIRD", "1.0", "amd64"}, 0, ""},
  };
  for (const auto& each : cases) {
    Strings arguments = each.arguments;
    arguments.push_back("--json");
    const ToolRun run = runOn(file_, arguments);
    const std::string label = arguments[0] + " " + arguments[1];
    EXPECT_EQ(run.status, each.status) << label << "\n" << run.describe();
    if (!each.family.empty()) {
      EXPECT_EQ(parsed(run)["product"]["family"], each.family) << label << "\n" << run.out;
    }
  }
}

TEST_F(ToolFamilyTextTest, ShowReadsEveryPartOfTheProductByItsTexts) {
  const ToolRun run = runOn(file_, {"show", "WEIRD", "1.0", "amd64", "--json"});
  ASSERT_EQ(run.status, 0) << run.describe();
  const OrderedJson document = parsed(run);
  EXPECT_EQ(document["meta"]["Name"], "Weird Tool");
  EXPECT_EQ(document["installDir"]["path"], appDir());
  EXPECT_EQ(document["installDir"]["exists"], true);
  ASSERT_EQ(document["packages"].size(), 1u) << run.out;
  EXPECT_EQ(document["packages"][0]["packageName"], "weird-core");
  ASSERT_EQ(document["uses"].size(), 1u) << run.out;
  EXPECT_EQ(document["uses"][0]["sapCode"], "LIB");
  EXPECT_EQ(document["uses"][0]["installed"], true);
  ASSERT_EQ(document["usedBy"].size(), 1u) << run.out;
  EXPECT_EQ(document["usedBy"][0]["sapCode"], "APP");

  // Another family's rows of the same code and version stay out, as the engine keeps them apart.
  addProduct(file_, "ODD", "1.0", "amd64");
  addProduct(file_, "ODD", "1.0", "64Bit");
  addMeta(file_, "ODD", "1.0", "64Bit", "Name", "The 64-bit one");
  addPackage(file_, "ODD", "1.0", "64Bit", "odd-core", "1.0");
  addReference(file_, "LIB", "1.0", "64Bit", "ODD", "1.0", "64Bit");
  const ToolRun odd = runOn(file_, {"show", "ODD", "1.0", "amd64", "--json"});
  ASSERT_EQ(odd.status, 0) << odd.describe();
  const OrderedJson oddDocument = parsed(odd);
  EXPECT_EQ(oddDocument["meta"], OrderedJson::object()) << odd.out;
  EXPECT_EQ(oddDocument["packages"], OrderedJson::array()) << odd.out;
  EXPECT_EQ(oddDocument["uses"], OrderedJson::array()) << odd.out;

  const ToolRun tree = runOn(file_, {"tree", "WEIRD", "1.0", "amd64"});
  EXPECT_TRUE(contains(tree.out, "LIB 1.0 64Bit")) << tree.describe();
  const ToolRun why = runOn(file_, {"why", "WEIRD"});
  EXPECT_TRUE(contains(why.out, "APP 1.0 64Bit")) << why.describe();
}

TEST_F(ToolFamilyTextTest, HistoryTakesTheStoredTextAndRefusesAWordNothingHolds) {
  const struct {
    Strings arguments;
    int status;
    std::size_t actions;
  } cases[] = {
      {{"history", "WEIRD", "1.0", "amd64"}, 0, 1},      {{"history", "ALIAS", "2.0", "x64"}, 0, 1},
      {{"history", "APP", "1.0", "x64"}, 0, 1},          {{"history", "APP", "1.0", "amd64"}, 0, 0},
      {{"history", "WEIRD", "1.0", "sixty-four"}, 2, 0},
  };
  for (const auto& each : cases) {
    Strings arguments = each.arguments;
    arguments.push_back("--json");
    const ToolRun run = runOn(file_, arguments);
    EXPECT_EQ(run.status, each.status) << arguments[3] << "\n" << run.describe();
    if (each.status == 0) {
      EXPECT_EQ(parsed(run)["actions"].size(), each.actions) << run.out;
    }
  }
}

TEST_F(ToolFamilyTextTest, CommandsThatGoThroughTheLibrarySayWhyTheyCannotNameIt) {
  for (const Strings& arguments :
       {Strings{"meta", "WEIRD", "Name"}, Strings{"install-dir", "WEIRD"}}) {
    const ToolRun run = runOn(file_, arguments);
    EXPECT_EQ(run.status, 3) << run.describe();
    EXPECT_TRUE(contains(run.err, "WEIRD 1.0 amd64 has a family text that names no family"))
        << run.err;
  }
  EXPECT_EQ(queryValue(file_, "SELECT count(*) FROM product_installation_info"), "6");
}

// remove names it by its stored text too, and removes its rows by that text: what only it uses
// goes with it, and another family's rows of the same code and version stay.
TEST_F(ToolFamilyTextTest, RemoveTakesTheStoredTextAndDeletesThatProductsRowsAlone) {
  addProduct(file_, "ALIAS", "2.0", "32Bit");
  addMeta(file_, "ALIAS", "2.0", "32Bit", "Name", "The 32-bit one");
  addMeta(file_, "ALIAS", "2.0", "x64", "Name", "Written out");
  addPackage(file_, "ALIAS", "2.0", "x64", "alias-core", "2.0");
  const ToolRun inUse = runOn(file_, {"remove", "--dry-run", "WEIRD"});
  EXPECT_EQ(inUse.status, 1) << inUse.describe();
  EXPECT_TRUE(contains(inUse.err, "WEIRD 1.0 amd64 is used by 1 product")) << inUse.err;

  const ToolRun preview = runOn(file_, {"remove", "--dry-run", "--force", "WEIRD", "--json"});
  ASSERT_EQ(preview.status, 0) << preview.describe();
  const OrderedJson document = parsed(preview);
  EXPECT_EQ(document["targets"][0]["family"], "amd64");
  ASSERT_EQ(document["takenAlong"].size(), 1u) << preview.out;
  EXPECT_EQ(document["takenAlong"][0]["sapCode"], "LIB");
  ASSERT_EQ(document["leftUsing"].size(), 1u) << preview.out;
  EXPECT_EQ(document["leftUsing"][0]["user"]["sapCode"], "APP");
  EXPECT_EQ(document["deletedRows"], 6) << preview.out;

  const ToolRun removal = runOn(file_, {"remove", "--yes", "ALIAS", "2.0", "x64"});
  ASSERT_EQ(removal.status, 0) << removal.describe();
  EXPECT_TRUE(contains(removal.out, "Removed ALIAS 2.0 x64: deleted 3 rows from 3 tables"))
      << removal.out;
  EXPECT_EQ(query(file_,
                  "SELECT ProcessorFamily, Key, Value FROM product_installation_meta_info "
                  "WHERE SAPCode = 'ALIAS'"),
            (Rows{{"32Bit", "Name", "The 32-bit one"}}));
  EXPECT_EQ(queryValue(file_,
                       "SELECT ProcessorFamily FROM product_installation_info WHERE "
                       "SAPCode = 'ALIAS'"),
            "32Bit");
  EXPECT_EQ(queryValue(file_,
                       "SELECT count(*) FROM package_installation_info WHERE SAPCode = "
                       "'ALIAS'"),
            "0");
}

}  // namespace
}  // namespace vekdb_test
