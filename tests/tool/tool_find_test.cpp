// Finding products: find's search of codes, versions and names regardless of letter case, list's
// order and --all, and products named by CODE alone or CODE VERSION in every command that takes
// one, with the candidates or the nearest installed products when that names none or several.
#include <gtest/gtest.h>

#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

std::string codesOf(const OrderedJson& products) {
  std::string codes;
  for (const auto& product : products) {
    codes += (codes.empty() ? "" : " ") + product["sapCode"].get<std::string>() + "-" +
             product["version"].get<std::string>();
  }
  return codes;
}

class ToolFindTest : public ToolTest {
 protected:
  void SetUp() override {
    file_ = installationFile();
    // A second LIB, so that the code alone names two products; a name beyond ASCII; and a
    // top-level product stored after the others, so that sorting shows.
    addProduct(file_, "LIB", "2.0", "32Bit");
    addMeta(file_, "SUB", "1.0", "64Bit", "Name", "Éclair Données");
    addProduct(file_, "AAA", "0.9", "64Bit");
  }
};

TEST_F(ToolFindTest, FindMatchesPartsOfCodesVersionsAndNamesInAnyLetterCase) {
  const struct {
    const char* text;
    const char* found;
  } cases[] = {
      {"app", "APP-1.0"},           // the code, in another case
      {"Li", "LIB-1.0 LIB-2.0"},    // part of a code (and LIB 1.0's Name "Lib")
      {"SHARED", "SHR-1.0"},        // the Name alone
      {"2.0", "LIB-2.0 TOOL-2.0"},  // the version
      {"éCLAIR DON", "SUB-1.0"},    // letters beyond ASCII fold too
      {"y", "CYA-1.0 CYB-1.0"},    {"nothing like it", ""},
  };
  for (const auto& c : cases) {
    const ToolRun json = run({"find", c.text, "--json"});
    ASSERT_EQ(json.status, 0) << c.text << "\n" << json.describe();
    const OrderedJson document = parsed(json);
    EXPECT_EQ(codesOf(document["products"]), c.found) << c.text;
    EXPECT_EQ(document["text"], c.text);
  }

  const ToolRun text = run({"find", "a"});
  ASSERT_EQ(text.status, 0) << text.describe();
  EXPECT_EQ(text.out,
            "CODE  VERSION  FAMILY  STATUS  TOP-LEVEL  NAME\n"
            "AAA   0.9      64Bit   1       yes\n"
            "APP   1.0      64Bit   1       yes        App\n"
            "CYA   1.0      64Bit   1       no\n"
            "SHR   1.0      64Bit   1       no         Shared\n"
            "SUB   1.0      64Bit   1       no         Éclair Données\n");
  const ToolRun none = run({"find", "zz"});
  EXPECT_EQ(none.status, 0) << none.describe();
  EXPECT_EQ(none.out, "No installed product's code, version or name contains 'zz'.\n");
}

TEST_F(ToolFindTest, FindFoldsLetterCaseFullyInEveryScript) {
  // Each product's Name, and a text that must find that product alone.
  const struct {
    const char* code;
    const char* name;
    const char* text;
  } cases[] = {
      {"CZ", "Žluťoučký kůň", "ŽLUŤOUČKÝ KŮŇ"},
      {"RO", "Școală Țară", "școală țară"},
      {"TONOS", "Άλφα", "άλφα"},
      {"SIGMA", "ΟΔΟΣ", "οδος"},
      {"UK", "Ґанок Їжак", "ґанок їжак"},
      {"RU", "Ёлка", "ёЛКА"},
      // The ligature և folds to the two letters it joins.
      {"HY", "Երևան", "ԵՐԵՒԱՆ"},
      // Mtavruli capitals against Mkhedruli.
      {"KA", "ᲡᲐᲥᲐᲠᲗᲕᲔᲚᲝ", "საქართველო"},
      {"DE", "Straße", "STRASSE"},
      {"DE2", "Große Außenmaße", "GROẞE AUSSENMASSE"},
      // A stored base letter with a combining ring against the precomposed capital.
      {"SV", "Ångström", "ÅNGSTRÖM"},
  };
  for (const auto& c : cases) addProduct(file_, c.code, "1.0", "64Bit");
  for (const auto& c : cases) addMeta(file_, c.code, "1.0", "64Bit", "Name", c.name);
  for (const auto& c : cases) {
    const ToolRun json = run({"find", c.text, "--json"});
    ASSERT_EQ(json.status, 0) << c.code << "\n" << json.describe();
    EXPECT_EQ(codesOf(parsed(json)["products"]), std::string(c.code) + "-1.0") << c.code;
  }
  // Folding keeps different letters apart: s with a cedilla is not s with a comma below, and a
  // letter with a mark is not the letter alone.
  for (const char* text : {"şcoală", "angstr"}) {
    EXPECT_EQ(codesOf(parsed(run({"find", text, "--json"}))["products"]), "") << text;
  }
}

TEST_F(ToolFindTest, ListIsSortedUnlessUnsortedAndAllListsEveryInstalledProduct) {
  const struct {
    Strings arguments;
    const char* products;
  } cases[] = {
      {{"list"}, "AAA-0.9 APP-1.0 LIB-2.0 TOOL-2.0"},
      {{"list", "--unsorted"}, "APP-1.0 TOOL-2.0 LIB-2.0 AAA-0.9"},
      {{"list", "--all"},
       "AAA-0.9 APP-1.0 CYA-1.0 CYB-1.0 LIB-1.0 LIB-2.0 SHR-1.0 SUB-1.0 TOOL-2.0"},
      {{"list", "--all", "--unsorted"},
       "APP-1.0 LIB-1.0 SUB-1.0 SHR-1.0 CYA-1.0 CYB-1.0 TOOL-2.0 LIB-2.0 AAA-0.9"},
  };
  for (const auto& c : cases) {
    Strings arguments = c.arguments;
    arguments.push_back("--json");
    const ToolRun json = run(arguments);
    ASSERT_EQ(json.status, 0) << json.describe();
    EXPECT_EQ(codesOf(parsed(json)["products"]), c.products) << arguments.size();
  }
  const OrderedJson all = parsed(run({"list", "--all", "--json"}))["products"];
  // Built field by field: a Windows path's backslashes are no JSON text.
  OrderedJson app = OrderedJson::parse(R"({"sapCode": "APP", "version": "1.0", "family": "64Bit",
      "status": 1, "topLevel": true, "name": "App"})");
  app["installDir"] = OrderedJson{{"path", appDir()}, {"exists", true}};
  app["installedAt"] = "2026-01-01T00:00:00Z";
  app["size"] = 10;
  EXPECT_EQ(all[1], app);
  EXPECT_EQ(all[2]["topLevel"], false);

  const ToolRun text = run({"list", "--all"});
  EXPECT_EQ(text.out.substr(0, text.out.find('\n', text.out.find('\n') + 1) + 1),
            "CODE  VERSION  FAMILY  STATUS  TOP-LEVEL\n"
            "AAA   0.9      64Bit   1       yes\n");
}

TEST_F(ToolFindTest, CodeAloneOrCodeAndVersionNameAProductWhenOneIsInstalled) {
  const struct {
    Strings arguments;
    int status;
    std::string out;  // the beginning of stdout
    const char* err;
  } cases[] = {
      {{"show", "APP"}, 0, "APP 1.0 64Bit\n", ""},
      {{"show", "LIB", "2.0"}, 0, "LIB 2.0 32Bit\n", ""},
      {{"meta", "APP", "Name"}, 0, "App\n", ""},
      {{"meta", "APP", "1.0", "7"}, 0, "App\n", ""},
      {{"install-dir", "APP"}, 0, appDir() + "\n", ""},
      {{"why", "SUB"}, 0, "SUB 1.0 64Bit is kept by 1 top-level product:\n", ""},
      {{"tree", "SUB", "1.0"}, 0, "SUB 1.0 64Bit\n", ""},
      {{"remove", "--dry-run", "TOOL"},
       0,
       "Dry run on a copy: removing TOOL 2.0 32Bit would delete 3 rows from 3 tables",
       ""},
      {{"show", "LIB"},
       2,
       "",
       "vekdb: bad arguments: LIB names 2 installed products (LIB 1.0 64Bit, LIB 2.0 32Bit); "
       "give its VERSION and FAMILY\n"},
      {{"remove", "--dry-run", "LIB"},
       2,
       "",
       "vekdb: bad arguments: LIB names 2 installed products (LIB 1.0 64Bit, LIB 2.0 32Bit); "
       "give its VERSION and FAMILY\n"},
      {{"show", "app"}, 3, "", "vekdb: not found: no product app (did you mean APP 1.0 64Bit?)\n"},
      {{"tree", "lib", "3.0"},
       3,
       "",
       "vekdb: not found: no product lib 3.0 (did you mean LIB 1.0 64Bit or LIB 2.0 32Bit?)\n"},
      {{"why", "GONE"}, 3, "", "vekdb: not found: no product GONE\n"},
  };
  const uint64_t hash = fileHash(file_);
  for (const auto& c : cases) {
    const ToolRun result = run(c.arguments);
    EXPECT_EQ(result.status, c.status) << c.arguments[0] << " " << c.arguments[1] << "\n"
                                       << result.describe();
    EXPECT_EQ(result.out.rfind(c.out, 0), 0u) << result.out;
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_EQ(fileHash(file_), hash);

  const OrderedJson candidates = parsed(run({"show", "LIB", "--json"}));
  EXPECT_EQ(candidates["error"]["exitStatus"], 2);
  EXPECT_EQ(codesOf(candidates["candidates"]), "LIB-1.0 LIB-2.0");

  // The one product CODE VERSION names is the one removed.
  const ToolRun removal = run({"remove", "--yes", "--force", "LIB", "2.0", "--json"});
  ASSERT_EQ(removal.status, 0) << removal.describe();
  EXPECT_EQ(codesOf(parsed(removal)["targets"]), "LIB-2.0");
  EXPECT_EQ(
      queryValue(file_, "SELECT count(*) FROM product_installation_info WHERE SAPCode = 'LIB'"),
      "1");
}

}  // namespace
}  // namespace vekdb_test
