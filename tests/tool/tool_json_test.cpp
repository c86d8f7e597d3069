// Every command's --json document held to the documented shapes, and the documentation's
// examples held to the same shapes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "ShapeChecker.h"
#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

ShapeChecker::Json readShapes() {
  ShapeChecker::Json shapes =
      ShapeChecker::Json::parse(readFile(VEKDB_JSON_SHAPES), nullptr, false);
  EXPECT_FALSE(shapes.is_discarded()) << VEKDB_JSON_SHAPES << " is not JSON";
  return shapes;
}

struct Example {
  std::string document;
  std::string text;
};

// The blocks of the page that open with "```json NAME": an example of the document NAME.
std::vector<Example> examplesOf(const std::string& page) {
  const std::string opening = "```json ";
  std::vector<Example> examples;
  for (std::size_t at = page.find(opening); at != std::string::npos;
       at = page.find(opening, at + 1)) {
    const std::size_t nameEnd = page.find('\n', at);
    const std::size_t end = page.find("\n```", nameEnd);
    if (nameEnd == std::string::npos || end == std::string::npos) break;
    examples.push_back({page.substr(at + opening.size(), nameEnd - at - opening.size()),
                        page.substr(nameEnd + 1, end - nameEnd)});
  }
  return examples;
}

class ToolJsonTest : public ToolTest {
 protected:
  void SetUp() override {
    file_ = installationFile();
    // What the shapes allow beyond the usual: a status the row does not hold, a reference to an
    // empty family text, and another program's bookkeeping that adds rows while one is removed.
    execSql(file_,
            "UPDATE product_installation_info SET Status = NULL WHERE SAPCode = 'CYB';"
            "INSERT INTO product_reference_info VALUES ('BLANK', '1.0', '', 'APP', '1.0', "
            "'64Bit', 'optional');"
            "CREATE TRIGGER bookkeeping AFTER DELETE ON product_installation_info BEGIN "
            "INSERT INTO user_action_info VALUES (old.SAPCode, old.ProductVersion, "
            "old.ProcessorFamily, 'uninstall', '2026-01-01T00:00:00Z');"
            "INSERT OR REPLACE INTO vek_meta VALUES ('LastRemoval', old.SAPCode); END;"
            // A problem of the file as a whole, which names no product, for check.
            "UPDATE vek_meta SET Value = '7' WHERE Key = 'schema_compatibility_version';"
            // The orphan CYA's base version, which TOOL uses: autoremove takes it along and
            // leaves TOOL using it.
            "INSERT INTO product_installation_meta_info VALUES ('CYA', '1.0', '64Bit', "
            "'BaseVersion', '0.9');"
            "INSERT INTO product_installation_info VALUES ('CYA', '0.9', '64Bit', 1);"
            "INSERT INTO product_reference_info VALUES ('CYA', '0.9', '64Bit', 'TOOL', '2.0', "
            "'32Bit', 'dependency');");
    // A second version of a code, so that naming it by CODE alone is ambiguous.
    addProduct(file_, "LIB", "2.0", "32Bit");
  }
};

TEST_F(ToolJsonTest, EveryCommandsDocumentHasTheDocumentedShape) {
  ShapeChecker checker(readShapes());
  struct Case {
    const char* document;
    Strings arguments;
    int status;
  } const cases[] = {
      {"list", {"list"}, 0},
      {"list", {"list", "--all", "--unsorted"}, 0},
      {"find", {"find", "a"}, 0},
      {"candidates", {"show", "LIB"}, 2},
      {"candidates", {"why", "app"}, 3},
      {"show", {"show", "APP", "1.0", "64"}, 0},
      {"show", {"show", "SHR", "1.0", "64"}, 0},
      {"show", {"show", "CYB", "1.0", "64"}, 0},
      {"meta", {"meta", "APP", "1.0", "64", "7"}, 0},
      {"install-dir", {"install-dir", "APP", "1.0", "64"}, 0},
      {"install-dir", {"install-dir", "TOOL", "2.0", "32"}, 3},
      {"tree", {"tree"}, 0},
      {"tree", {"tree", "--depth", "0"}, 0},
      {"tree", {"tree", "CYA", "1.0", "64"}, 0},
      {"why", {"why", "SUB", "1.0", "64"}, 0},
      {"why", {"why", "CYA", "1.0", "64"}, 0},
      {"why", {"why", "APP", "1.0", "64"}, 0},
      {"orphans", {"orphans"}, 0},
      {"owner", {"owner", appDir() + "/bin"}, 0},
      {"remove", {"remove", "--dry-run", "APP", "1.0", "64"}, 0},
      {"remove", {"remove", "--read-only", "--dry-run", "--force", "SHR", "1.0", "64"}, 0},
      {"check", {"check"}, 1},
      {"history", {"history"}, 0},
      {"history", {"history", "NONE"}, 0},
      {"inventory", {"inventory"}, 0},
      {"remove", {"remove", "--dry-run", "APP", "1.0", "64", "TOOL", "2.0", "32"}, 0},
      {"autoremove", {"autoremove", "--dry-run"}, 0},
      {"candidates", {"show", "ABC", "1.0", "64"}, 3},
      {"error", {"show", "APP", "1.0", "sixty-four"}, 2},
      {"error", {"install-dir", "LIB", "1.0", "64"}, 3},
      {"error", {"remove", "--yes", "SHR", "1.0", "64"}, 1},
      {"error", {"remove", "APP", "1.0", "64"}, 2},
      {"error", {"--colour", "list"}, 2},
      {"help", {"--help"}, 0},
      {"help", {"remove", "--help"}, 0},
      {"help", {"help", "find"}, 0},
      {"version", {"--version"}, 0},
      // Last, as they change the file.
      {"remove", {"remove", "--yes", "APP", "1.0", "64"}, 0},
      {"autoremove", {"autoremove", "--yes"}, 0},
  };
  for (const Case& c : cases) {
    Strings arguments = c.arguments;
    arguments.push_back("--json");
    const ToolRun run = runOn(file_, arguments);
    const std::string label = c.arguments[0] + " " + (c.arguments.size() > 1 ? c.arguments[1] : "");
    EXPECT_EQ(run.status, c.status) << label << "\n" << run.describe();
    const OrderedJson document = parsed(run);
    EXPECT_EQ(joined(checker.differences(c.document, document, true)), "") << label << "\n"
                                                                           << run.out;
    EXPECT_EQ(document["format"], checker.shapes()["format"]) << label;
    if (document["database"].is_string()) {
      EXPECT_EQ(document["database"], file_) << label;
    }
    EXPECT_LE(nestingDepth(document), 5u) << label;
  }
  // The removals left backups with their log entries; one more that no entry names, and then
  // it put back.
  const std::string unlogged =
      (std::filesystem::path(backupFolder()) / "vekdb-20200101T000000.000000Z.db").string();
  writeFile(unlogged, readFile(file_));
  // What the restore brings back, and what it drops.
  addProduct(unlogged, "OLD", "1.0", "64Bit");
  addProduct(file_, "NEWER", "1.0", "64Bit");
  const struct {
    const char* document;
    Strings arguments;
  } changes[] = {
      {"backups", {"backups"}},
      {"restore", {"restore", "--dry-run", unlogged}},
      {"restore", {"restore", "--yes", unlogged}},
      {"history", {"history"}},
  };
  for (const auto& c : changes) {
    Strings arguments = c.arguments;
    arguments.push_back("--json");
    const ToolRun run = runOn(file_, arguments);
    EXPECT_EQ(run.status, 0) << run.describe();
    EXPECT_EQ(joined(checker.differences(c.document, parsed(run), true)), "") << run.out;
  }
  // A file without user actions, whose inventory has no last action time.
  const std::string bare = emptyDatabase("bare.db");
  const ToolRun bareInventory = runOn(bare, {"inventory", "--json"});
  EXPECT_EQ(bareInventory.status, 0) << bareInventory.describe();
  EXPECT_EQ(joined(checker.differences("inventory", parsed(bareInventory), true)), "");
  // A file of the older layout, read through an up-to-date copy.
  const std::string older = folder_.file("older.db");
  createVersion1Database(older);
  const ToolRun olderList = runOn(older, {"list", "--json"});
  EXPECT_EQ(olderList.status, 0) << olderList.describe();
  EXPECT_EQ(joined(checker.differences("list", parsed(olderList), true)), "");
  const std::string first = folder_.file("first.db");
  createVersion1Database(first, false);
  for (const auto& [file, arguments] :
       std::vector<std::pair<std::string, Strings>>{{first, {"upgrade", "--dry-run", "--json"}},
                                                    {older, {"upgrade", "--yes", "--json"}},
                                                    {older, {"upgrade", "--yes", "--json"}}}) {
    const ToolRun upgrade = runOn(file, arguments);
    EXPECT_EQ(upgrade.status, 0) << upgrade.describe();
    EXPECT_EQ(joined(checker.differences("upgrade", parsed(upgrade), true)), "") << upgrade.out;
  }
  // Orphans that autoremove leaves, each with the reason.
  const std::string kept = folder_.file("kept.db");
  createCurrentDatabase(kept);
  execSql(kept,
          "INSERT INTO product_installation_info VALUES ('P', '1', '64bit', 1), "
          "('D', '1', '64Bit', 1); INSERT INTO product_reference_info VALUES ('D', '1', "
          "'64Bit', 'P', '1', '64bit', 'x')");
  const ToolRun keptOrphans = runOn(kept, {"orphans", "--json"});
  EXPECT_EQ(joined(checker.differences("orphans", parsed(keptOrphans), true)), "");
  // A check that stops at damage, with the problems it found before.
  const std::string damaged = folder_.file("damaged.db");
  std::filesystem::copy_file(file_, damaged);
  overwritePage(damaged,
                std::stoll(queryValue(damaged,
                                      "SELECT rootpage FROM sqlite_master WHERE name = "
                                      "'product_reference_info'")),
                '\0');
  const ToolRun unfinished = runOn(damaged, {"check", "--json"});
  EXPECT_EQ(unfinished.status, 6) << unfinished.describe();
  EXPECT_EQ(joined(checker.differences("unfinished-check", parsed(unfinished), true)), "");
  // Each alternative of every field, every list and every object of any fields with something
  // in it was shown by some document above, so that none of the shapes goes unchecked.
  EXPECT_EQ(joined(checker.unexercised()), "");
}

TEST_F(ToolJsonTest, TheDocumentedExamplesHaveTheDocumentedShapes) {
  ShapeChecker checker(readShapes());
  const std::vector<Example> examples = examplesOf(readFile(VEKDB_JSON_DOC));
  std::set<std::string> shown;
  for (const Example& example : examples) {
    const ShapeChecker::Json document = ShapeChecker::Json::parse(example.text, nullptr, false);
    ASSERT_FALSE(document.is_discarded()) << example.document << ":\n" << example.text;
    EXPECT_EQ(joined(checker.differences(example.document, document, false)), "")
        << example.document;
    EXPECT_EQ(document["format"], checker.shapes()["format"]) << example.document;
    shown.insert(example.document);
  }
  for (const std::string& name : checker.documentNames()) {
    EXPECT_EQ(shown.count(name), 1u) << "the page shows no example of " << name;
  }
}

TEST_F(ToolJsonTest, AFieldNameHasOneShapeInEveryDocument) {
  const ShapeChecker checker(readShapes());
  EXPECT_EQ(joined(checker.inconsistentFields()), "");
}

}  // namespace
}  // namespace vekdb_test
