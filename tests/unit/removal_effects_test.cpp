// A removal's effects, read from the graph before it: what goes because of which target (only
// through products that go too), and which installed products that stay still use what goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspection/ReferenceGraph.h"
#include "inspection/RemovalEffects.h"
#include "records/VEKDBCommunicator.h"
#include "storage/Schema.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::Product;
using Strings = std::vector<std::string>;

Product product(const std::string& code, const std::string& version = "1.0") {
  return Product::withFamily(code, version, 1);
}

class RemovalEffectsTest : public CommonFilesTest {
 protected:
  RemovalEffectsTest() : path_(prepareDatabaseFolder()) {
    createCurrentDatabase(path_);
    // APP uses LIB, which uses SUB and SHR; TOOL uses SHR too and P at 0.9, the base version of
    // P 1.0; nothing is installed as GONE, which APP uses.
    for (const char* code : {"APP", "LIB", "SUB", "SHR", "TOOL", "P"}) {
      addProduct(path_, code, "1.0", "64Bit");
    }
    addProduct(path_, "P", "0.9", "64Bit");
    addReference(path_, "LIB", "1.0", "64Bit", "APP", "1.0", "64Bit");
    addReference(path_, "GONE", "1.0", "64Bit", "APP", "1.0", "64Bit");
    addReference(path_, "SUB", "1.0", "64Bit", "LIB", "1.0", "64Bit");
    addReference(path_, "SHR", "1.0", "64Bit", "LIB", "1.0", "64Bit");
    addReference(path_, "SHR", "1.0", "64Bit", "TOOL", "1.0", "64Bit");
    addReference(path_, "P", "0.9", "64Bit", "TOOL", "1.0", "64Bit");
    EXPECT_EQ(communicator_.initDatabaseAt(path_, 0), VEKDB_OK);
    EXPECT_EQ(graph_.load(communicator_), VEKDB_OK);
  }

  // "CODE VERSION:TARGET,..." and "USER>USED".
  static Strings taken(const VEKWrapper::RemovalEffects& effects) {
    Strings out;
    for (const VEKWrapper::TakenProduct& each : effects.takenAlong) {
      std::string text = each.product.sapCode + " " + each.product.version + ":";
      for (const Product& target : each.because) text += target.sapCode + ",";
      out.push_back(text);
    }
    return out;
  }
  static Strings left(const VEKWrapper::RemovalEffects& effects) {
    Strings out;
    for (const VEKWrapper::LeftReference& each : effects.leftUsing) {
      out.push_back(each.user.sapCode + ">" + each.used.sapCode + " " + each.used.version);
    }
    return out;
  }

  const std::string path_;
  VEKWrapper::VEKDBCommunicator communicator_;
  VEKWrapper::ReferenceGraph graph_;
};

TEST_F(RemovalEffectsTest, WhatGoesWithATargetIsWhatItReachesThroughWhatGoes) {
  // SHR stays (TOOL uses it), so nothing below it is taken through it.
  const auto effects = VEKWrapper::removalEffects(graph_, {product("APP")},
                                                  {product("APP"), product("LIB"), product("SUB")});
  EXPECT_EQ(taken(effects), (Strings{"LIB 1.0:APP,", "SUB 1.0:APP,"}));
  EXPECT_EQ(left(effects), Strings{});
}

TEST_F(RemovalEffectsTest, AForcedRemovalAndABaseVersionLeaveTheirUsersNamed) {
  const auto forced = VEKWrapper::removalEffects(graph_, {product("SHR")}, {product("SHR")});
  EXPECT_EQ(left(forced), (Strings{"LIB>SHR 1.0", "TOOL>SHR 1.0"}));
  EXPECT_TRUE(forced.takenAlong.empty());

  // P's base version goes with P's rows; no reference leads there, so it names no target.
  const auto base =
      VEKWrapper::removalEffects(graph_, {product("P")}, {product("P"), product("P", "0.9")});
  EXPECT_EQ(taken(base), (Strings{"P 0.9:"}));
  EXPECT_EQ(left(base), (Strings{"TOOL>P 0.9"}));
}

TEST_F(RemovalEffectsTest, RemovedProductsAreTheRowsThatLeaveTheProductTable) {
  VEKWrapper::TableChange products{VEKWrapper::schema::kProductInstallationInfo, {}, {}, {}};
  products.removed = {{"APP", "1.0", "64Bit", "1"}, {"W", "1.0", "amd64", ""}};
  VEKWrapper::TableChange meta{VEKWrapper::schema::kProductInstallationMetaInfo, {}, {}, {}};
  meta.removed = {{"LIB", "1.0", "64Bit", "Name", "Lib"}};
  const std::vector<Product> removed = VEKWrapper::removedProducts({products, meta});
  ASSERT_EQ(removed.size(), 2u);
  EXPECT_EQ(removed[0], product("APP"));
  EXPECT_EQ(removed[1].familyText, "amd64");
  EXPECT_FALSE(removed[1].knownFamily());
}

}  // namespace
}  // namespace vekdb_test
