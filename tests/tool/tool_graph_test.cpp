// tree, why and orphans on large graphs, held against a per-product reference and against
// shapes known in advance, tree's --depth, and a deep tree's JSON read back by other readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>
#include <set>
#include <tuple>

#include "GraphReference.h"
#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

using Key = GraphReference::Key;

// Pads to at least four digits, so numbered("L", 7) is "L0007" and the text order of the codes is
// their numeric order up to 9999. The buffer holds 31 characters; snprintf cuts a longer text.
std::string numbered(const char* prefix, int number) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%04d", prefix, number);
  return text;
}

// The key as three SQL literals in column order. A reference row takes it twice, the used product
// first and its user second.
std::string rowValues(const Key& key) {
  return quoted(key.sapCode) + ", " + quoted(key.version) + ", " + quoted(key.family);
}

// A generated installation of `count` product keys with everything the walks must get right:
// products used by several others, cycles, references to products that are not installed, to a
// family text that names no family, from products that are not installed, an installed product
// of such a family, and rows stored in an order unrelated to their keys.
void writeGeneratedInstallation(const std::string& path, int count, unsigned seed) {
  // The engine's numbers are fixed by the seed, but std::shuffle may draw them differently in
  // another standard library. Tests therefore ask only for lower bounds and for marks that occur,
  // not for exact counts.
  std::mt19937 random(seed);
  auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  std::vector<Key> products;
  // Version and family follow from the index: i = 12 gives a Q code, "1.0" and "32Bit". The number
  // is random, so two rounds can give the same key.
  for (int i = 0; i < count; ++i) {
    products.push_back({numbered(i % 3 == 0 ? "Q" : "P", static_cast<int>(random() % 10000)),
                        i % 7 == 0 ? "2.0" : "1.0", i % 4 == 0 ? "32Bit" : "64Bit"});
  }
  // std::unique drops only neighbours that are equal, so the keys are sorted first. `count` is
  // thus an upper limit. The shuffle afterwards makes a product's position, which the references
  // below go by, independent of its key.
  std::sort(products.begin(), products.end());
  products.erase(std::unique(products.begin(), products.end()), products.end());
  std::shuffle(products.begin(), products.end(), random);

  createCurrentDatabase(path);
  // One transaction holds all the inserts; the COMMIT is appended where the text is run.
  std::string sql = "BEGIN;";
  for (Key product : products) {
    if (chance(4)) continue;  // named by references only: missing
    // `product` is a copy, so the vector keeps the original family. References made from the
    // vector still name 32Bit or 64Bit and do not meet this row, whose family text differs.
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
      // How many products after the user can be picked, at most 40. With 2000 products, user 1990
      // has a span of 9 and picks from 1991 to 1999; the last one has 0.
      const std::size_t span = std::min<std::size_t>(products.size() - user - 1, 40);
      // The test for 0 comes first because the other branch divides by span. Otherwise 3 in 100
      // references go to any product, which may be an earlier one or the user itself.
      std::size_t used =
          span == 0 || chance(3) ? random() % products.size() : user + 1 + random() % span;
      Key usedKey = products[used];
      // Both ends are changed on copies and for this reference alone, so one product can be named
      // by its true key in one row and by an altered key in the next.
      if (chance(2)) usedKey.family = "64bit";
      Key userKey = products[user];
      // Generated codes begin with P or Q, so a GHOST code has no installation row.
      if (chance(2)) userKey.sapCode = "GHOST" + userKey.sapCode;
      // A user can draw the same product twice; the set keeps the pair once.
      references.insert({usedKey, userKey});
    }
  }
  // The set yields its pairs in key order, so they are shuffled again before they are stored.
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
    // Product i is used by product i - 1, so L0000 alone has no user. A length of 1000 gives 1000
    // products and 999 references.
    if (i > 0) {
      sql += "INSERT INTO product_reference_info VALUES ('" + numbered("L", i) +
             "', '1.0', '64Bit', '" + numbered("L", i - 1) + "', '1.0', '64Bit', 'dependency');";
    }
  }
  execSql(path, sql + "COMMIT;");
}

// What tree --json holds, written out as tree prints it: below each product the edges from it,
// followed further only where they carry no mark.
class TreeRendering {
 public:
  // Builds the whole text at once. The edges are kept as pointers into the document and the nodes
  // by reference, so the document must live until the constructor returns; text() needs only the
  // finished string.
  explicit TreeRendering(const OrderedJson& document)
      : nodes_(document["nodes"]), edgesFrom_(nodes_.size()) {
    for (const OrderedJson& edge : document["edges"]) {
      // An edge's "from" is an index into the nodes. Edges of one product keep the document's
      // order, which becomes the order of the lines below it.
      edgesFrom_[edge["from"].get<std::size_t>()].push_back(&edge);
    }
    for (const OrderedJson& root : document["roots"]) {
      const std::size_t id = root["id"];
      out_ += line(id, root["mark"]);
      // A root can carry a mark too, as with --depth 0, and then nothing is written below it.
      if (root["mark"].is_null()) below(id, "");
    }
  }
  const std::string& text() const { return out_; }

 private:
  // Two family texts are written as they stand and any other as "?". A node P0001 1.0 64bit with
  // the mark "missing" gives "P0001 1.0 ?  (missing)".
  std::string line(std::size_t id, const OrderedJson& mark) const {
    const OrderedJson& node = nodes_[id];
    const bool known = node["family"] == "32Bit" || node["family"] == "64Bit";
    return node["sapCode"].get<std::string>() + " " + node["version"].get<std::string>() + " " +
           (known ? node["family"].get<std::string>() : "?") +
           (mark.is_null() ? "\n" : "  (" + mark.get<std::string>() + ")\n");
  }
  // Calls itself once per level. It ends on a cyclic graph only because the edge that closes the
  // cycle carries a mark and is not followed.
  void below(std::size_t id, const std::string& prefix) {
    const auto& edges = edgesFrom_[id];
    for (std::size_t i = 0; i < edges.size(); ++i) {
      const bool last = i + 1 == edges.size();
      const std::size_t to = (*edges[i])["to"];
      out_ += prefix + (last ? "└── " : "├── ") + line(to, (*edges[i])["mark"]);
      // Each level adds four columns: blanks below a last edge, since no sibling follows, and a
      // bar below the others to join them to the next sibling.
      if ((*edges[i])["mark"].is_null()) below(to, prefix + (last ? "    " : "│   "));
    }
  }

  // Must stay declared before edgesFrom_, which takes its size from it: members are initialized in
  // the order of declaration.
  const OrderedJson& nodes_;
  std::vector<std::vector<const OrderedJson*>> edgesFrom_;
  std::string out_;
};

// The document without the fields every document has.
OrderedJson ownFields(OrderedJson document) {
  // The parameter is a copy, so the caller's document keeps these fields.
  document.erase("format");
  document.erase("database");
  document.erase("olderLayout");
  return document;
}

// SetUp only chooses the path. Each test writes its database, or points file_ at another, before
// it runs the tool.
class ToolGraphTest : public ToolTest {
 protected:
  void SetUp() override { file_ = folder_.file("graph.db"); }
};

TEST_F(ToolGraphTest, TreeOfALargeInstallationIsWhatThePerProductWalkGives) {
  writeGeneratedInstallation(file_, 2000, 14);
  GraphReference reference(file_);

  const ToolRun tree = run({"tree"});
  ASSERT_EQ(tree.status, 0) << tree.err;
  // 500 is the depth tree uses when none is given; the thousand-product chain below pins that
  // number by itself.
  EXPECT_EQ(tree.out, reference.tree(500));
  // The comparison proves little about a case the graph lacks, so each mark must occur at least
  // once.
  for (const char* mark : {"(seen above)", "(cycle)", "(missing)", "(unknown family)"}) {
    EXPECT_TRUE(contains(tree.out, mark)) << "the generated graph has no " << mark;
  }

  const ToolRun shallow = run({"tree", "--depth", "3"});
  ASSERT_EQ(shallow.status, 0) << shallow.err;
  EXPECT_EQ(shallow.out, reference.tree(3));
  EXPECT_TRUE(contains(shallow.out, "(deeper levels left out)"));

  // The JSON is rendered and held against the text of the same arguments, which ties the two forms
  // of output to each other. The limit is spelled --depth=3 here and as two words above.
  for (const Strings& arguments : {Strings{"tree"}, Strings{"tree", "--depth=3"}}) {
    Strings asJson = arguments;
    asJson.push_back("--json");
    const OrderedJson document = parsed(run(asJson));
    EXPECT_EQ(TreeRendering(document).text(), run(arguments).out) << arguments.back();
  }
}

TEST_F(ToolGraphTest, OrphansAndWhyOfALargeInstallationAreWhatThePerProductWalkGives) {
  writeGeneratedInstallation(file_, 2000, 41);
  GraphReference reference(file_);

  const ToolRun orphans = run({"orphans", "--json"});
  ASSERT_EQ(orphans.status, 0) << orphans.err;
  // Why an orphan stays is held to its own test; the reference walk knows only what they are.
  OrderedJson listed = ownFields(parsed(orphans));
  // Removed from every entry, since the reference's list has no such field and the documents are
  // compared whole.
  for (OrderedJson& orphan : listed["orphans"]) orphan.erase("kept");
  EXPECT_EQ(listed, reference.orphans());
  EXPECT_GT(parsed(orphans)["orphans"].size(), 10u);

  const std::vector<Key> installed = reference.installed();
  int asked = 0;
  // Every 37th product keeps the number of runs small: at most 55 of 2000, of which more than 40
  // must remain after the skips.
  for (std::size_t i = 0; i < installed.size(); i += 37) {
    const Key& product = installed[i];
    if (product.family != "32Bit" && product.family != "64Bit") continue;
    const ToolRun why = run({"why", product.sapCode, product.version, product.family, "--json"});
    ASSERT_EQ(why.status, 0) << why.err;
    EXPECT_EQ(ownFields(parsed(why)), reference.why(product)) << product.sapCode;
    ++asked;
  }
  EXPECT_GT(asked, 40);
}

// Who keeps a product is asked of every product with users: the tool's set against walks down
// from each top-level product the library lists, and against orphans, which must agree.
TEST_F(ToolGraphTest, WhyNamesEveryTopLevelProductThatKeepsAProductOfALargeInstallation) {
  writeGeneratedInstallation(file_, 2000, 23);
  GraphReference reference(file_);
  std::set<Key> orphans;
  const OrderedJson orphanList = parsed(run({"orphans", "--json"}));
  for (const OrderedJson& orphan : orphanList["orphans"]) {
    orphans.insert(Key{orphan["sapCode"].get<std::string>(), orphan["version"].get<std::string>(),
                       orphan["family"].get<std::string>()});
  }
  // These count how often the sample meets each case, so that the loop cannot pass without having
  // met products with several keepers or with a cut list of chains.
  std::size_t asked = 0;
  std::size_t severalKeepers = 0;
  std::size_t cut = 0;
  const std::vector<Key> installed = reference.installed();
  for (std::size_t i = 0; i < installed.size(); i += 11) {
    const Key& product = installed[i];
    if (product.family != "32Bit" && product.family != "64Bit") continue;
    const ToolRun why = run({"why", product.sapCode, product.version, product.family, "--json"});
    ASSERT_EQ(why.status, 0) << why.err;
    const OrderedJson document = parsed(why);
    std::vector<Key> keptBy;
    for (const OrderedJson& keeper : document["keptBy"]) {
      keptBy.push_back(Key{keeper["sapCode"].get<std::string>(),
                           keeper["version"].get<std::string>(),
                           keeper["family"].get<std::string>()});
    }
    // The vectors are compared element by element, so the order of the keepers counts as well as
    // the set.
    EXPECT_EQ(keptBy, reference.keptBy(product)) << product.sapCode;
    // Checked in both directions: a product is listed as an orphan exactly when no top-level
    // product keeps it and it is not top-level itself.
    EXPECT_EQ(orphans.count(product) != 0, keptBy.empty() && !document["topLevel"])
        << product.sapCode;
    ++asked;
    severalKeepers += keptBy.size() > 1 ? 1 : 0;
    if (document["truncated"] == true) {
      ++cut;
      const ToolRun all =
          run({"why", "--all-chains", product.sapCode, product.version, product.family, "--json"});
      // The run without a limit is compared with the reference called with 0 in place of its usual
      // limit.
      EXPECT_EQ(ownFields(parsed(all)), reference.why(product, 0)) << product.sapCode;
    }
  }
  EXPECT_GT(asked, 150u);
  EXPECT_GT(severalKeepers, 10u);
  EXPECT_GT(cut, 0u) << "no product of the installation has more than 10 chains";
}

// 101 top-level products keep LIB, each along a chain of its own length: every one is named,
// and the chains come shortest first, 10 of them unless --all-chains.
TEST_F(ToolGraphTest, WhyOfAProductKeptByAHundredAndOneNamesThemAllAndTheShortestChains) {
  createCurrentDatabase(file_);
  std::string sql =
      "BEGIN;INSERT INTO product_installation_info VALUES ('LIB', '1.0', '64Bit', 1);";
  for (int app = 0; app < 101; ++app) {
    std::string below = "LIB";
    // From 0 to 6 products stand between. APP0000 has 100 % 7 = 2 of them, so its chain is LIB,
    // M0000, M0001, APP0000; APP0100 has none and uses LIB directly.
    const int between = (100 - app) % 7;
    for (int level = 0; level <= between; ++level) {
      // There are at most six levels of M, so app * 10 + level never repeats: app 12 at level 3 is
      // M0123. The last level is the top-level product itself.
      const std::string user =
          level == between ? numbered("APP", app) : numbered("M", app * 10 + level);
      sql += "INSERT INTO product_installation_info VALUES ('" + user + "', '1.0', '64Bit', 1);";
      sql += "INSERT INTO product_reference_info VALUES ('" + below + "', '1.0', '64Bit', '" +
             user + "', '1.0', '64Bit', 'dependency');";
      below = user;
    }
  }
  execSql(file_, sql + "COMMIT;");

  const OrderedJson document = parsed(run({"why", "LIB", "1.0", "64", "--json"}));
  ASSERT_EQ(document["keptBy"].size(), 101u);
  EXPECT_EQ(document["keptBy"][0]["sapCode"], "APP0000");
  EXPECT_EQ(document["keptBy"][100]["sapCode"], "APP0100");
  EXPECT_EQ(document["chainCount"], 101);
  EXPECT_EQ(document["truncated"], true);
  ASSERT_EQ(document["chains"].size(), 10u);
  for (const OrderedJson& chain : document["chains"]) {
    // 100 - app is a multiple of 7 for 15 products, which use LIB directly. That is more than the
    // 10 chains shown, so each of those has two steps.
    EXPECT_EQ(chain["steps"].size(), 2u);
    EXPECT_EQ(chain["mark"], "top-level");
  }

  const OrderedJson all = parsed(run({"why", "--all-chains", "LIB", "1.0", "64", "--json"}));
  ASSERT_EQ(all["chains"].size(), 101u);
  EXPECT_EQ(all["truncated"], false);
  std::set<std::string> ends;
  for (std::size_t i = 0; i < all["chains"].size(); ++i) {
    const OrderedJson& steps = all["chains"][i]["steps"];
    if (i > 0) {
      EXPECT_GE(steps.size(), all["chains"][i - 1]["steps"].size());
    }
    // Each chain ends at its keeper, so 101 different ends show that no keeper is left out and
    // none comes twice.
    ends.insert(steps.back()["sapCode"].get<std::string>());
  }
  EXPECT_EQ(ends.size(), 101u);

  const ToolRun text = run({"why", "LIB", "1.0", "64"});
  EXPECT_TRUE(contains(text.out, "LIB 1.0 64Bit is kept by 101 top-level products:\n  APP0000"))
      << text.out;
  EXPECT_TRUE(contains(text.out, "It is used along 101 chains, the 10 shortest:\n")) << text.out;
  EXPECT_TRUE(contains(text.out, "  ... 91 more chains (--all-chains lists them)\n")) << text.out;
  // One line each for the heading, the 101 keepers, the second heading, the 10 chains and the
  // count of the rest: 114 in all.
  EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 1 + 101 + 1 + 10 + 1);
}

TEST_F(ToolGraphTest, AChainOfAThousandIsCutAtFiveHundredLevelsUnlessDepthSaysOtherwise) {
  writeChain(file_, 1000);
  // The expected text for a root and `levels` levels below it. Each product has a single use, so
  // the indent is blanks only: none at level 1, 4 at level 2, 1996 at level 500.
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
  // The 999 references make 999 levels below L0000, so this limit is just enough and nothing is
  // marked; a larger one changes nothing.
  EXPECT_EQ(run({"tree", "--depth", "999"}).out, chain(999, false));
  EXPECT_EQ(run({"tree", "--depth", "100000"}).out, chain(999, false));

  const OrderedJson bottom = parsed(run({"why", "L0999", "1.0", "64", "--json"}));
  ASSERT_EQ(bottom["chains"].size(), 1u);
  // Chains of why end after 500 users as well: the product asked about and 500 more make 501
  // steps, and 999 - 500 gives L0499.
  EXPECT_EQ(bottom["chains"][0]["steps"].size(), 501u);
  EXPECT_EQ(bottom["chains"][0]["steps"][500]["sapCode"], "L0499");
  EXPECT_EQ(bottom["chains"][0]["mark"], "further users left out");

  const OrderedJson middle = parsed(run({"why", "L0400", "1.0", "64", "--json"}));
  ASSERT_EQ(middle["chains"].size(), 1u);
  EXPECT_EQ(middle["chains"][0]["steps"].size(), 401u);
  EXPECT_EQ(middle["chains"][0]["mark"], "top-level");
}

TEST_F(ToolGraphTest, DepthLimitsTheLevelsShownAndMarksOnlyWhatItCuts) {
  file_ = installationFile();
  // At the limit only LIB is marked, as it has something below it. SHR uses nothing and GONE is
  // not installed, so cutting there hides nothing.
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
  // The installation goes no deeper than two levels, so this limit cuts nothing.
  EXPECT_EQ(run({"tree", "--depth", "2"}).out, run({"tree"}).out);

  const OrderedJson app = parsed(run({"tree", "APP", "1.0", "64", "--depth", "1", "--json"}));
  EXPECT_EQ(app["depth"], 1);
  EXPECT_EQ(app["nodes"][1]["sapCode"], "LIB");
  EXPECT_EQ(app["nodes"][1]["expanded"], false);
  EXPECT_EQ(app["edges"][0], OrderedJson::parse(R"(
      {"from": 0, "to": 1, "type": "dependency", "mark": "deeper levels left out"})"));
  EXPECT_TRUE(contains(runTool({"tree", "--help"}).out, "--depth N"));
}

TEST_F(ToolGraphTest, AProductCutOffBelowOneProductIsShownWholeBelowTheNext) {
  createCurrentDatabase(file_);
  for (const char* code : {"A", "B", "C", "D", "E"}) addProduct(file_, code, "1", "64Bit");
  // The used product comes first: A uses B, B uses C and C uses D, while E uses C directly. C is
  // thus at level 2 below A and at level 1 below E.
  addReference(file_, "B", "1", "64Bit", "A", "1", "64Bit");
  addReference(file_, "C", "1", "64Bit", "B", "1", "64Bit");
  addReference(file_, "D", "1", "64Bit", "C", "1", "64Bit");
  addReference(file_, "C", "1", "64Bit", "E", "1", "64Bit");
  // Cutting C below A must not count as having shown it. Otherwise it would be "seen above" below
  // E, and D would appear nowhere.
  EXPECT_EQ(run({"tree", "--depth", "2"}).out,
            "A 1 64Bit\n"
            "└── B 1 64Bit\n"
            "    └── C 1 64Bit  (deeper levels left out)\n"
            "E 1 64Bit\n"
            "└── C 1 64Bit\n"
            "    └── D 1 64Bit\n");
}

struct Reader {
  // Looked up in the shell's path and also used as the test's name, so it may hold only letters,
  // digits and underscores.
  const char* program;
  // Given the file's name, prints the number of nodes, of edges, and the last node's code.
  const char* command;
};

// GoogleTest finds this by argument-dependent lookup and prints the program's name for a parameter
// instead of the struct's bytes.
void PrintTo(const Reader& reader, std::ostream* out) { *out << reader.program; }

// A tree too deep to nest, read back by the JSON readers scripts use.
class DeepTreeTest : public ToolTest, public testing::WithParamInterface<Reader> {};

TEST_P(DeepTreeTest, AThousandDeepChainReadsBack) {
  const Reader& reader = GetParam();
  // The shell's `command -v` fails when the program is not found; the test is then skipped, not
  // failed.
  if (std::system((std::string("command -v ") + reader.program + " >/dev/null 2>&1").c_str()) !=
      0) {
    GTEST_SKIP() << reader.program << " is not installed";
  }
  const std::string database = folder_.file("chain.db");
  writeChain(database, 1000);
  // The depth is given because the default of 500 levels would cut the chain in half.
  const ToolRun tree = runOn(database, {"tree", "--depth", "1000", "--json"});
  ASSERT_EQ(tree.status, 0) << tree.err;
  const std::string document = folder_.file("tree.json");
  writeFile(document, tree.out);

  // Error output is joined to the output, so a reader's complaint shows in the failure message.
  FILE* pipe = popen((std::string(reader.command) + " '" + document + "' 2>&1").c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
  // pclose waits for the reader and returns its exit status, so a reader that fails after printing
  // is noticed too.
  EXPECT_EQ(pclose(pipe), 0) << out;
  EXPECT_EQ(out, "1000 999 L0999\n");
}

// Both commands print the same line, so one expected text serves them: jq needs -r to leave out
// the quotes around its string, and python3 takes the appended file name as sys.argv[1].
INSTANTIATE_TEST_SUITE_P(
    Readers, DeepTreeTest,
    testing::Values(
        Reader{"jq", "jq -r '\"\\(.nodes | length) \\(.edges | length) \\(.nodes[-1].sapCode)\"'"},
        Reader{"python3",
               "python3 -c 'import json, sys; d = json.load(open(sys.argv[1])); "
               "print(len(d[\"nodes\"]), len(d[\"edges\"]), d[\"nodes\"][-1][\"sapCode\"])'"}),
    [](const testing::TestParamInfo<Reader>& info) { return std::string(info.param.program); });

}  // namespace
}  // namespace vekdb_test
