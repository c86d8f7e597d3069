// Who keeps a product: every top-level product that reaches it as orphans() reads the
// references (through users that are not installed too), complete whatever the limits on the
// chains, which come shortest first, one per product they end at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspection/ReferenceGraph.h"
#include "inspection/UserChains.h"
#include "records/VEKDBCommunicator.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::Keepers;
using VEKWrapper::Product;
using VEKWrapper::ReferenceGraph;
using Names = std::vector<std::string>;

class UserChainsTest : public CommonFilesTest {
 protected:
  UserChainsTest() : path_(prepareDatabaseFolder()) { createCurrentDatabase(path_); }

  // `user` uses `used`, both 1.0 64Bit unless the name says otherwise.
  void uses(const std::string& user, const std::string& used, const char* usedFamily = "64Bit") {
    addReference(path_, used, "1.0", usedFamily, user, "1.0", "64Bit");
  }
  void installed(const std::vector<std::string>& codes, const char* family = "64Bit") {
    for (const std::string& code : codes) addProduct(path_, code, "1.0", family);
  }

  void load() {
    ASSERT_EQ(communicator_.initDatabaseAt(path_, 0), VEKDB_OK);
    ASSERT_EQ(graph_.load(communicator_), VEKDB_OK);
  }

  Keepers keepersOf(const std::string& code, std::size_t maxUsers = 500, std::size_t maxChains = 0,
                    const char* family = "64Bit") {
    const ReferenceGraph::Id id = graph_.find(Product::withFamilyText(code, "1.0", family));
    EXPECT_NE(id, ReferenceGraph::kNone) << code;
    return VEKWrapper::keepersOf(graph_, id, maxUsers, maxChains);
  }

  Names codes(const std::vector<ReferenceGraph::Id>& ids) const {
    Names out;
    for (const ReferenceGraph::Id id : ids) out.push_back(graph_.product(id).sapCode);
    return out;
  }
  // "X<M<T top-level" per chain.
  Names chains(const Keepers& keepers) const {
    Names out;
    for (const VEKWrapper::UserChain& chain : keepers.chains) {
      std::string text;
      for (const ReferenceGraph::Id step : chain.steps) {
        text += (text.empty() ? "" : "<") + graph_.product(step).sapCode;
      }
      out.push_back(text + " " + chain.mark);
    }
    return out;
  }

  const std::string path_;
  VEKWrapper::VEKDBCommunicator communicator_;
  ReferenceGraph graph_;
};

TEST_F(UserChainsTest, KeepersAreReachedThroughUsersThatAreNotInstalled) {
  // T uses M, which is not installed, and M uses X: removing T takes M's rows and X with them.
  installed({"T", "X", "U"});
  uses("T", "M");
  uses("M", "X");
  uses("U", "X");
  load();
  const Keepers keepers = keepersOf("X");
  EXPECT_EQ(codes(keepers.topLevel), (Names{"T", "U"}));
  EXPECT_EQ(chains(keepers), (Names{"X<U top-level", "X<M<T top-level"}));
  EXPECT_EQ(keepers.chainCount, 2u);
  EXPECT_TRUE(graph_.orphans().empty());
}

TEST_F(UserChainsTest, ChainsComeShortestFirstOnePerEndAndTheLimitsLeaveTheKeepersWhole) {
  // A diamond below T and a long way up to L: every path through the diamond ends at T, which
  // has one chain; L is far.
  installed({"X", "A", "B", "T", "S", "C1", "C2", "C3", "L"});
  uses("A", "X");
  uses("B", "X");
  uses("T", "A");
  uses("T", "B");
  uses("S", "X");
  uses("C1", "X");
  uses("C2", "C1");
  uses("C3", "C2");
  uses("L", "C3");
  load();
  const Keepers all = keepersOf("X");
  EXPECT_EQ(codes(all.topLevel), (Names{"L", "S", "T"}));
  EXPECT_EQ(chains(all), (Names{"X<S top-level", "X<A<T top-level", "X<C1<C2<C3<L top-level"}));

  const Keepers shortest = keepersOf("X", 500, 1);
  EXPECT_EQ(chains(shortest), (Names{"X<S top-level"}));
  EXPECT_EQ(shortest.chainCount, 3u);
  EXPECT_EQ(codes(shortest.topLevel), codes(all.topLevel));

  const Keepers cut = keepersOf("X", 2);
  EXPECT_EQ(chains(cut),
            (Names{"X<S top-level", "X<A<T top-level", "X<C1<C2 further users left out"}));
  EXPECT_EQ(codes(cut.topLevel), codes(all.topLevel));
}

TEST_F(UserChainsTest, CyclesAndProductsOfNoFamilyEndChainsWithoutKeepingAnything) {
  installed({"X", "Y", "Z"});
  installed({"W"}, "64bit");
  uses("Y", "X");
  uses("X", "Y");
  uses("Z", "Z");
  addReference(path_, "Z", "1.0", "64Bit", "W", "1.0", "64bit");
  uses("Y", "Z");
  load();
  const Keepers cycle = keepersOf("X");
  EXPECT_TRUE(cycle.topLevel.empty());
  EXPECT_EQ(chains(cycle), (Names{"X<Y<X cycle"}));

  const Keepers held = keepersOf("Z");
  EXPECT_TRUE(held.topLevel.empty());
  EXPECT_EQ(chains(held), (Names{"Z<W unknown family", "Z<Z cycle", "Z<Y<X<Y cycle"}));
  EXPECT_TRUE(keepersOf("W", 500, 0, "64bit").topLevel.empty());
}

}  // namespace
}  // namespace vekdb_test
