// tree, why and orphans on large graphs, held against a per-product reference and against
// shapes known in advance, and tree's --depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <tuple>

#include "GraphReference.h"
#include "ToolFixture.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

using Strings = std::vector<std::string>;
using Key = GraphReference::Key;

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string numbered(const char* prefix, int number) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%04d", prefix, number);
  return text;
}

std::string rowValues(const Key& key) {
  return quoted(key.sapCode) + ", " + quoted(key.version) + ", " + quoted(key.family);
}

// A generated installation of `count` product keys with everything the walks must get right:
// products used by several others, cycles, references to products that are not installed, to a
// family text that names no family, from products that are not installed, an installed product
// of such a family, and rows stored in an order unrelated to their keys.
void writeGeneratedInstallation(const std::string& path, int count, unsigned seed) {
  std::mt19937 random(seed);
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  std::vector<Key> products;
  for (int i = 0; i < count; ++i) {
    products.push_back({numbered(i % 3 == 0 ? "Q" : "P", static_cast<int>(random() % 10000)),
                        i % 7 == 0 ? "2.0" : "1.0", i % 4 == 0 ? "32Bit" : "64Bit"});
  }
  std::sort(products.begin(), products.end());
  products.erase(std::unique(products.begin(), products.end()), products.end());
  std::shuffle(products.begin(), products.end(), random);

  createCurrentDatabase(path);
  std::string sql = "BEGIN;";
  for (Key product : products) {
    if (chance(4)) continue;  // named by references only: missing
    if (chance(1)) product.family = "64bit";
    sql += "INSERT INTO product_installation_info VALUES (" + rowValues(product) + ", " +
           std::to_string(random() % 4) + ");";
  }
  // Mostly from earlier to later products in the shuffled order, so that there are top-level
  // products and long paths; now and then backwards, which closes cycles.
  std::set<std::pair<Key, Key>> references;
  const char* const types[] = {"dependency", "optional", ""};
  for (std::size_t user = 0; user < products.size(); ++user) {
    const int uses = static_cast<int>(random() % 4);
    for (int n = 0; n < uses; ++n) {
      const std::size_t span = std::min<std::size_t>(products.size() - user - 1, 40);
      std::size_t used =
          span == 0 || chance(3) ? random() % products.size() : user + 1 + random() % span;
      Key usedKey = products[used];
      if (chance(2)) usedKey.family = "64bit";
      Key userKey = products[user];
      if (chance(2)) userKey.sapCode = "GHOST" + userKey.sapCode;
      references.insert({usedKey, userKey});
    }
  }
  std::vector<std::pair<Key, Key>> rows(references.begin(), references.end());
  std::shuffle(rows.begin(), rows.end(), random);
  for (const auto& [used, user] : rows) {
    sql += "INSERT INTO product_reference_info VALUES (" + rowValues(used) + ", " +
           rowValues(user) + ", " + quoted(types[random() % 3]) + ");";
  }
  execSql(path, sql + "COMMIT;");
}

// L0000 uses L0001, which uses L0002, ... up to L(length - 1).
void writeChain(const std::string& path, int length) {
  createCurrentDatabase(path);
  std::string sql = "BEGIN;";
  for (int i = 0; i < length; ++i) {
    sql += "INSERT INTO product_installation_info VALUES ('" + numbered("L", i) +
           "', '1.0', '64Bit', 1);";
    if (i > 0) {
      sql += "INSERT INTO product_reference_info VALUES ('" + numbered("L", i) +
             "', '1.0', '64Bit', '" + numbered("L", i - 1) + "', '1.0', '64Bit', 'dependency');";
    }
  }
  execSql(path, sql + "COMMIT;");
}

// What tree --json holds, written out as tree prints it.
void renderJson(const OrderedJson& node, const std::string& prefix, bool root, bool last,
                std::string& out) {
  const std::string family = node["family"];
  out += root ? "" : prefix + (last ? "└── " : "├── ");
  out += node["sapCode"].get<std::string>() + " " + node["version"].get<std::string>() + " " +
         (family.empty() ? "?" : family);
  out += node.contains("mark") ? "  (" + node["mark"].get<std::string>() + ")\n" : "\n";
  if (!node.contains("uses")) return;
  const std::string below = root ? "" : prefix + (last ? "    " : "│   ");
  for (std::size_t i = 0; i < node["uses"].size(); ++i) {
    renderJson(node["uses"][i], below, false, i + 1 == node["uses"].size(), out);
  }
}

class ToolGraphTest : public ToolTest {
 protected:
  ToolRun run(Strings arguments) const { return runOn(file_, std::move(arguments)); }
  std::string file_ = folder_.file("graph.db");
};

TEST_F(ToolGraphTest, TreeOfALargeInstallationIsWhatThePerProductWalkGives) {
  writeGeneratedInstallation(file_, 2000, 14);
  GraphReference reference(file_);

  const ToolRun tree = run({"tree"});
  ASSERT_EQ(tree.status, 0) << tree.err;
  EXPECT_EQ(tree.out, reference.tree(500));
  for (const char* mark : {"(seen above)", "(cycle)", "(missing)", "(unknown family)"}) {
    EXPECT_TRUE(contains(tree.out, mark)) << "the generated graph has no " << mark;
  }

  const ToolRun shallow = run({"tree", "--depth", "3"});
  ASSERT_EQ(shallow.status, 0) << shallow.err;
  EXPECT_EQ(shallow.out, reference.tree(3));
  EXPECT_TRUE(contains(shallow.out, "(deeper levels left out)"));

  for (const Strings& arguments : {Strings{"tree"}, Strings{"tree", "--depth=3"}}) {
    Strings asJson = arguments;
    asJson.push_back("--json");
    const OrderedJson document = parsed(run(asJson));
    std::string rendered;
    for (const OrderedJson& root : document["roots"]) {
      renderJson(root, "", true, true, rendered);
    }
    EXPECT_EQ(rendered, run(arguments).out) << arguments.back();
  }
}

TEST_F(ToolGraphTest, OrphansAndWhyOfALargeInstallationAreWhatThePerProductWalkGives) {
  writeGeneratedInstallation(file_, 2000, 41);
  GraphReference reference(file_);

  const ToolRun orphans = run({"orphans", "--json"});
  ASSERT_EQ(orphans.status, 0) << orphans.err;
  EXPECT_EQ(parsed(orphans), reference.orphans());
  EXPECT_GT(parsed(orphans)["orphans"].size(), 10u);

  const std::vector<Key> installed = reference.installed();
  int asked = 0;
  for (std::size_t i = 0; i < installed.size(); i += 37) {
    const Key& product = installed[i];
    if (product.family != "32Bit" && product.family != "64Bit") continue;
    const ToolRun why = run({"why", product.sapCode, product.version, product.family, "--json"});
    ASSERT_EQ(why.status, 0) << why.err;
    EXPECT_EQ(parsed(why), reference.why(product)) << product.sapCode;
    ++asked;
  }
  EXPECT_GT(asked, 40);
}

TEST_F(ToolGraphTest, AChainOfAThousandIsCutAtFiveHundredLevelsUnlessDepthSaysOtherwise) {
  writeChain(file_, 1000);
  auto chain = [](int levels, bool cut) {
    std::string text = "L0000 1.0 64Bit\n";
    for (int level = 1; level <= levels; ++level) {
      text += std::string(4 * static_cast<std::size_t>(level - 1), ' ') + "└── " +
              numbered("L", level) + " 1.0 64Bit" +
              (cut && level == levels ? "  (deeper levels left out)\n" : "\n");
    }
    return text;
  };
  EXPECT_EQ(run({"tree"}).out, chain(500, true));
  EXPECT_EQ(run({"tree", "--depth", "999"}).out, chain(999, false));
  EXPECT_EQ(run({"tree", "--depth", "100000"}).out, chain(999, false));

  const OrderedJson bottom = parsed(run({"why", "L0999", "1.0", "64", "--json"}));
  ASSERT_EQ(bottom["chains"].size(), 1u);
  EXPECT_EQ(bottom["chains"][0].size(), 501u);
  EXPECT_EQ(bottom["chains"][0][500]["sapCode"], "L0499");
  EXPECT_EQ(bottom["chains"][0][500]["mark"], "further users left out");

  const OrderedJson middle = parsed(run({"why", "L0400", "1.0", "64", "--json"}));
  ASSERT_EQ(middle["chains"].size(), 1u);
  EXPECT_EQ(middle["chains"][0].size(), 401u);
  EXPECT_EQ(middle["chains"][0][400]["mark"], "top-level");
}

TEST_F(ToolGraphTest, DepthLimitsTheLevelsShownAndMarksOnlyWhatItCuts) {
  file_ = installationFile();
  EXPECT_EQ(run({"tree", "--depth", "1"}).out,
            "APP 1.0 64Bit\n"
            "├── LIB 1.0 64Bit  (deeper levels left out)\n"
            "├── SHR 1.0 64Bit\n"
            "└── GONE 1.0 64Bit  (missing)\n"
            "TOOL 2.0 32Bit\n"
            "└── SHR 1.0 64Bit  (seen above)\n");
  EXPECT_EQ(run({"tree", "--depth=0"}).out,
            "APP 1.0 64Bit  (deeper levels left out)\n"
            "TOOL 2.0 32Bit  (deeper levels left out)\n");
  EXPECT_EQ(run({"tree", "--depth", "2"}).out, run({"tree"}).out);

  const OrderedJson root = parsed(run({"tree", "APP", "1.0", "64", "--depth", "1", "--json"}));
  const OrderedJson lib = root["roots"][0]["uses"][0];
  EXPECT_EQ(lib["sapCode"], "LIB");
  EXPECT_EQ(lib["mark"], "deeper levels left out");
  EXPECT_FALSE(lib.contains("uses"));
  EXPECT_TRUE(contains(runTool({"tree", "--help"}).out, "--depth N"));
}

TEST_F(ToolGraphTest, AProductCutOffBelowOneProductIsShownWholeBelowTheNext) {
  createCurrentDatabase(file_);
  for (const char* code : {"A", "B", "C", "D", "E"}) addProduct(file_, code, "1", "64Bit");
  addReference(file_, "B", "1", "64Bit", "A", "1", "64Bit");
  addReference(file_, "C", "1", "64Bit", "B", "1", "64Bit");
  addReference(file_, "D", "1", "64Bit", "C", "1", "64Bit");
  addReference(file_, "C", "1", "64Bit", "E", "1", "64Bit");
  EXPECT_EQ(run({"tree", "--depth", "2"}).out,
            "A 1 64Bit\n"
            "└── B 1 64Bit\n"
            "    └── C 1 64Bit  (deeper levels left out)\n"
            "E 1 64Bit\n"
            "└── C 1 64Bit\n"
            "    └── D 1 64Bit\n");
}

}  // namespace
}  // namespace vekdb_test
