// The reference graph: the same top-level products as the library's listing, the same uses and
// users in the same order as its per-product queries, the engine's notion of the same product
// for BLOB, NULL and empty cells, and one snapshot of the file.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "inspection/ReferenceGraph.h"
#include "records/VEKDBCommunicator.h"
#include "support/ConnectionTestPeer.h"
#include "support/Sql.h"
#include "support/StatementTrace.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::Product;
using VEKWrapper::ProductReference;
using VEKWrapper::ReferenceGraph;
using VEKWrapper::VEKDBCommunicator;

// "code/version/family" per product, in order.
using Names = std::vector<std::string>;

// Both sides of the comparisons, the graph's products and the library's records, are reduced to
// this one spelling, so a mismatch prints as readable text. Code "A", version "1" and family
// "64Bit" give "A/1/64Bit"; an empty code gives "/1/64Bit".
std::string name(const std::string& sapCode, const std::string& version,
                 const std::string& family) {
  return sapCode + "/" + version + "/" + family;
}

// Takes the family as the text that was stored, not as a number, so a row whose family is '64bit'
// shows up as "P/1/64bit" and stays distinct from "64Bit".
std::string name(const Product& product) {
  return name(product.sapCode, product.version, product.familyText);
}

// Keeps the order of the ids, so comparing two lists checks the order as well as the members.
Names names(const ReferenceGraph& graph, const std::vector<ReferenceGraph::Id>& ids) {
  Names list;
  for (const ReferenceGraph::Id id : ids) list.push_back(name(graph.product(id)));
  return list;
}

// An edge's end is looked up through referenced(), not product() as for ids. The reference type
// follows after a colon, as in "B/1/64Bit:dep", so a wrong type fails the comparison too.
Names names(const ReferenceGraph& graph, const std::vector<ReferenceGraph::Edge>& edges) {
  Names list;
  for (const ReferenceGraph::Edge& edge : edges) {
    list.push_back(name(graph.referenced(edge.product)) + ":" + edge.type);
  }
  return list;
}

// The library's form of the same list. A null count stands for "nothing found" and yields an empty
// list without reading the array; the records carry the family as a number, which is turned back
// into text to match the graph's spelling.
Names names(ProductReference** list, const int32_t* count) {
  Names out;
  for (int32_t i = 0; count != nullptr && i < *count; ++i) {
    out.push_back(name(list[i]->sapCode, list[i]->productVersion,
                       VEKWrapper::processorFamilyText(list[i]->processorFamily)) +
                  ":" + list[i]->type);
  }
  return out;
}

// One database content, which every TEST_P below runs against. The name also becomes the suffix of
// the test's name once blanks and punctuation are dropped, so two fixtures must still differ in
// their letters and digits.
struct Fixture {
  const char* name;
  const char* sql;  // products and references, beyond the empty current schema
};

// The arguments are C string literals that hold complete SQL literals, quotes included. That lets
// a fixture pass X'42' or an empty text as a cell, and lets neighbouring macros join into one
// script by literal concatenation.
#define PRODUCT(code, version, family) \
  "INSERT INTO product_installation_info VALUES (" code ", " version ", " family ", 1);"
// The arguments read "user uses used", but the table holds the used product in its first three
// columns and the user in the next three, hence the swap. Each argument is a list of three cells,
// such as "'A', '1', '64Bit'".
#define USES(user, used) "INSERT INTO product_reference_info VALUES (" used ", " user ", 'dep');"

// Each entry is a script in which the order of insertion matters, as results are compared in
// order. In the BLOB case X'41' holds the byte of 'A', yet SQLite does not compare a BLOB equal to
// a text. In the last case the users go in out of key order: by bytes '10' sorts before '2' and
// 'Z' before 'a', so sorting by insertion, by number or without regard to case would give another
// list.
const Fixture kFixtures[] = {
    {"chain", PRODUCT("'A'", "'1'", "'64Bit'") PRODUCT("'B'", "'1'", "'64Bit'")
                  PRODUCT("'C'", "'1'", "'32Bit'") USES("'A', '1', '64Bit'", "'B', '1', '64Bit'")
                      USES("'B', '1', '64Bit'", "'C', '1', '32Bit'")},
    {"cycle and self", PRODUCT("'A'", "'1'", "'64Bit'") PRODUCT("'B'", "'1'", "'64Bit'") PRODUCT(
                           "'S'", "'1'", "'64Bit'") USES("'A', '1', '64Bit'", "'B', '1', '64Bit'")
                           USES("'B', '1', '64Bit'", "'A', '1', '64Bit'")
                               USES("'S', '1', '64Bit'", "'S', '1', '64Bit'")},
    {"missing users and used", PRODUCT("'A'", "'1'", "'64Bit'") PRODUCT("'B'", "'2'", "'32Bit'")
                                   USES("'GONE', '1', '64Bit'", "'A', '1', '64Bit'")
                                       USES("'B', '2', '32Bit'", "'NOWHERE', '9', '32Bit'")},
    {"unknown families",
     PRODUCT("'P'", "'1'", "'64bit'") PRODUCT("'D'", "'1'", "'64Bit'") PRODUCT("'Q'", "'1'", "''")
         PRODUCT("'T'", "'1'", "'32Bit'") USES("'P', '1', '64bit'", "'D', '1', '64Bit'")
             USES("'T', '1', '32Bit'", "'Q', '1', ''")},
    {"BLOB, NULL and empty cells",
     PRODUCT("'A'", "'1'", "'64Bit'") PRODUCT("''", "'1'", "'64Bit'")
         PRODUCT("'E'", "'1'", "'32Bit'") PRODUCT("X'42'", "'1'", "'64Bit'")
             PRODUCT("'B'", "'1'", "'64Bit'") USES("'GONE', '1', '64Bit'", "X'41', '1', '64Bit'")
                 USES("'GONE', '1', '64Bit'", "NULL, '1', '64Bit'")
                     USES("'E', '1', '32Bit'", "'B', '1', '64Bit'")
                         USES("X'45', '1', '32Bit'", "'A', '1', '64Bit'")},
    {"users in key order",
     PRODUCT("'U'", "'1'", "'64Bit'") PRODUCT("'Z'", "'1'", "'64Bit'")
         PRODUCT("'a'", "'1'", "'32Bit'") USES("'Z', '1', '64Bit'", "'U', '1', '64Bit'")
             USES("'a', '1', '32Bit'", "'U', '1', '64Bit'")
                 USES("'B', '2', '64Bit'", "'U', '1', '64Bit'")
                     USES("'B', '10', '64Bit'", "'U', '1', '64Bit'")
                         USES("'B', '10', '32Bit'", "'U', '1', '64Bit'")},
};

// The constructor leaves a database with the current schema and no products. A test adds its rows
// with execSql first and calls load() after that, because the graph holds what the file contained
// when it was loaded.
class ReferenceGraphTest : public CommonFilesTest, public ::testing::WithParamInterface<Fixture> {
 protected:
  ReferenceGraphTest() : path_(prepareDatabaseFolder()) { createCurrentDatabase(path_); }

  // Opens the library's connection and fills the graph through it, so graph and library queries
  // read the same file. It returns void because the ASSERT macros leave the function with a plain
  // return.
  void load() {
    ASSERT_EQ(communicator_.initDatabase(0), VEKDB_OK);
    ASSERT_EQ(graph_.load(communicator_), VEKDB_OK);
  }

  // The library's own answer, used as the expected value. "Not found" counts as an empty listing,
  // and the loop tests the result before it reads count, which may still be null then. EXPECT is
  // used since ASSERT cannot stand in a function that returns a value.
  Names listing() {
    TopLevelProduct** list = nullptr;
    int32_t* count = nullptr;
    const int32_t result = communicator_.getAllTopLevelProducts(&list, &count);
    EXPECT_TRUE(result == VEKDB_OK || result == VEKDB_NOT_FOUND) << result;
    Names out;
    for (int32_t i = 0; result == VEKDB_OK && i < *count; ++i) {
      out.push_back(name(list[i]->sapCode, list[i]->productVersion,
                         VEKWrapper::processorFamilyText(list[i]->processorFamily)));
    }
    return out;
  }

  const std::string path_;
  VEKDBCommunicator communicator_;
  ReferenceGraph graph_;
};

TEST_P(ReferenceGraphTest, TopLevelIsWhatTheListingGivesInItsOrder) {
  // The rows must be in the file before load(), which reads them once.
  execSql(path_, GetParam().sql);
  load();
  EXPECT_EQ(names(graph_, graph_.topLevel()), listing());
}

TEST_P(ReferenceGraphTest, UsesAndUsersAreWhatTheLibraryQueriesGiveInTheirOrder) {
  execSql(path_, GetParam().sql);
  load();
  for (const ReferenceGraph::Id id : graph_.installedProducts()) {
    const Product& product = graph_.product(id);
    // The library's queries take the family as a number, so a product whose family text names none
    // cannot be asked for. Such products are left to the rules tests below.
    if (!product.knownFamily()) continue;
    ProductReference** list = nullptr;
    int32_t* count = nullptr;
    const char* sap = product.sapCode.c_str();
    const char* version = product.version.c_str();
    // getDependentProducts answers with what the product uses, so it is the counterpart of uses(),
    // while getReferencingProducts below is that of users().
    const int32_t used =
        communicator_.getDependentProducts(sap, version, product.family, &list, &count);
    ASSERT_TRUE(used == VEKDB_OK || used == VEKDB_NOT_FOUND);
    // The count is replaced by null unless the query succeeded, so names() does not touch a list
    // that was not filled. This comparison has to come before the second query, which is given the
    // same two pointers to write to.
    EXPECT_EQ(names(graph_, graph_.uses(id)), names(list, used == VEKDB_OK ? count : nullptr))
        << name(product);
    const int32_t users =
        communicator_.getReferencingProducts(sap, version, product.family, &list, &count);
    ASSERT_TRUE(users == VEKDB_OK || users == VEKDB_NOT_FOUND);
    EXPECT_EQ(names(graph_, graph_.users(id)), names(list, users == VEKDB_OK ? count : nullptr))
        << name(product);
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReferenceGraphTest, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture>& info) {
                           // gtest does not accept blanks or commas in a parameter's name, so they
                           // are dropped: "BLOB, NULL and empty cells" becomes
                           // "BLOBNULLandemptycells".
                           std::string text;
                           for (const char c : std::string(info.param.name)) {
                             // The cast is needed because isalnum is undefined for negative
                             // values, which a plain char can hold.
                             if (std::isalnum(static_cast<unsigned char>(c))) text += c;
                           }
                           return text;
                         });

// These tests run through TEST_F and have no parameter, so they write their own rows and must not
// call GetParam(), which gtest aborts on in such a test.
class ReferenceGraphRulesTest : public ReferenceGraphTest {};

// A product used only through a BLOB or NULL cell is named by no query of the library: it is
// top-level to the listing, and so it is no orphan and nothing autoremove takes.
TEST_F(ReferenceGraphRulesTest, ACellThatIsNoTextNamesNoProduct) {
  // X'41' is the byte of 'A' as a BLOB, and the NULL stands against the product with the empty
  // code. If either were taken for its text neighbour, that product would count as used.
  execSql(path_, PRODUCT("'A'", "'1'", "'64Bit'") PRODUCT("''", "'1'", "'64Bit'")
                     USES("'GONE', '1', '64Bit'", "X'41', '1', '64Bit'")
                         USES("'GONE', '1', '64Bit'", "NULL, '1', '64Bit'"));
  load();
  // "/1/64Bit" is the product with the empty code. The expected order is that of insertion; sorted
  // by key, the empty code would come first.
  EXPECT_EQ(names(graph_, graph_.topLevel()), (Names{"A/1/64Bit", "/1/64Bit"}));
  EXPECT_EQ(listing(), names(graph_, graph_.topLevel()));
  EXPECT_TRUE(graph_.orphans().empty());
  EXPECT_TRUE(graph_.removableOrphans().empty());
  const ReferenceGraph::Id a = graph_.find(Product::withFamilyText("A", "1", "64Bit"));
  ASSERT_NE(a, ReferenceGraph::kNone);
  EXPECT_TRUE(graph_.users(a).empty());
  EXPECT_TRUE(graph_.textKey(a));
}

// An installed product whose family text names no family cannot be removed, and neither can
// what it uses: such products are orphans by the rule, and say why, but autoremove leaves them.
TEST_F(ReferenceGraphRulesTest, WhatAProductOfNoFamilyUsesStays) {
  // P uses D and D uses E, while O is used by GONE, which is not installed. P's family '64bit'
  // differs from the known '64Bit' in one letter's case.
  execSql(path_, PRODUCT("'P'", "'1'", "'64bit'") PRODUCT("'D'", "'1'", "'64Bit'")
                     PRODUCT("'E'", "'1'", "'64Bit'") PRODUCT("'O'", "'1'", "'32Bit'")
                         USES("'P', '1', '64bit'", "'D', '1', '64Bit'")
                             USES("'D', '1', '64Bit'", "'E', '1', '64Bit'")
                                 USES("'GONE', '1', '64Bit'", "'O', '1', '32Bit'"));
  load();
  // All four are orphans, and they come in key order although P was inserted first.
  EXPECT_EQ(names(graph_, graph_.orphans()),
            (Names{"D/1/64Bit", "E/1/64Bit", "O/1/32Bit", "P/1/64bit"}));
  // O alone is left: its one user is not installed, so nothing that stays in the table needs it.
  EXPECT_EQ(names(graph_, graph_.removableOrphans()), (Names{"O/1/32Bit"}));
  // D is held by P directly and E through D, so this also checks that being held passes along a
  // chain of references.
  for (const char* held : {"D", "E"}) {
    const ReferenceGraph::Id id = graph_.find(Product::withFamilyText(held, "1", "64Bit"));
    ASSERT_NE(id, ReferenceGraph::kNone);
    EXPECT_TRUE(graph_.heldByUnremovable(id)) << held;
  }
}

// Three hundred orphans in a cycle all go; what keeps one of them keeps them all.
TEST_F(ReferenceGraphRulesTest, ACycleOfOrphansGoesWholeUnlessSomethingStayingUsesIt) {
  std::string sql;
  const int n = 300;
  for (int i = 0; i < n; ++i) {
    const std::string code = "'C" + std::to_string(i) + "'";
    // The modulus closes the ring: C0 uses C1, C1 uses C2, and C299 uses C0 again.
    const std::string next = "'C" + std::to_string((i + 1) % n) + "'";
    sql += "INSERT INTO product_installation_info VALUES (" + code + ", '1', '64Bit', 1);";
    // The used product goes into the first columns and the user after it, so the row reads "code
    // uses next".
    sql += "INSERT INTO product_reference_info VALUES (" + next + ", '1', '64Bit', " + code +
           ", '1', '64Bit', 'dep');";
  }
  execSql(path_, sql);
  load();
  EXPECT_EQ(graph_.removableOrphans().size(), static_cast<std::size_t>(n));
  // Each product has a user in the ring, so the listing would offer none of them as top-level.
  EXPECT_TRUE(graph_.topLevel().empty());

  // P cannot be removed because of its family, so it holds C7. C7 holds C8, and so on through C299
  // and C0 round to C6, which leaves nothing removable.
  execSql(path_, PRODUCT("'P'", "'1'", "'64bit'") USES("'P', '1', '64bit'", "'C7', '1', '64Bit'"));
  // Loading the same graph again must replace what it held; leftovers of the first load would
  // still show 300 removable products.
  ASSERT_EQ(graph_.load(communicator_), VEKDB_OK);
  EXPECT_TRUE(graph_.removableOrphans().empty());
}

// A writer that commits a product and the reference to it in one transaction, between the
// graph's two selects, never shows up half: the graph reads one state of the file.
TEST_F(ReferenceGraphRulesTest, AWriterCommittingBetweenTheSelectsIsNotSeenHalf) {
  execSql(path_, PRODUCT("'A'", "'1'", "'64Bit'"));
  // Only the connection is opened here; the graph is loaded further down, once the trace is in
  // place.
  ASSERT_EQ(communicator_.initDatabase(0), VEKDB_OK);

  int attempts = 0;
  {
    // The writer runs from inside the graph's own load. A busy timeout of 0 makes it give up at
    // once when it is refused: the load cannot go on and release its lock before this callback
    // returns, so waiting would gain nothing.
    StatementTrace trace(communicator_, [&](const std::string& sql) {
      // Picks out the statement during which the writer strikes by the word "typeof" in its text.
      // If the graph's SQL changes, this mark must change with it.
      if (sql.find("typeof") == std::string::npos) return;
      ++attempts;
      // Refused while the graph holds its snapshot; committed at once without one.
      (void)tryExecSql(path_,
                       "PRAGMA busy_timeout = 0; BEGIN IMMEDIATE;" PRODUCT("'N'", "'1'", "'64Bit'")
                           USES("'A', '1', '64Bit'", "'N', '1', '64Bit'") "COMMIT;");
    });
    ASSERT_EQ(graph_.load(communicator_), VEKDB_OK);
  }
  // Shows that the writer really had its one try. With no matching statement the checks below
  // would pass without testing anything.
  EXPECT_EQ(attempts, 1);
  // Ids run from 0 to size() - 1. Had the reference to N been read without N's own row, N would be
  // in the graph as a product that is not installed.
  for (ReferenceGraph::Id id = 0; id < graph_.size(); ++id) {
    EXPECT_TRUE(graph_.installed(id)) << name(graph_.product(id)) << " shown as missing";
  }
  // The load must end its read transaction as well, or the connection would keep holding off
  // writers.
  EXPECT_FALSE(VEKWrapper::ConnectionTestPeer::connection(communicator_).inTransaction());
}

}  // namespace
}  // namespace vekdb_test
