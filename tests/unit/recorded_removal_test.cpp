// The recorded removal of the inspection core and the plan it runs by: users before the products
// they use, so that no target is asked for again once its user took it; the checks inside the
// transaction; the read-back after the commit, which reads the rows reported deleted and no
// others, and finds one that another writer put back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "inspection/RecordedRemoval.h"
#include "inspection/ReferenceGraph.h"
#include "inspection/RemovalPlan.h"
#include "records/VEKDBCommunicator.h"
#include "support/Sql.h"
#include "support/StatementTrace.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::Product;
using VEKWrapper::RecordedRemoval;
using VEKWrapper::ReferenceGraph;
using VEKWrapper::RemovalFailure;
using VEKWrapper::RemovalStep;
using VEKWrapper::TableChange;
using VEKWrapper::VEKDBCommunicator;

Product product(const std::string& code) { return Product::withFamily(code, "1.0", Family64Bit); }

std::vector<Product> products(const std::vector<std::string>& codes) {
  std::vector<Product> list;
  for (const std::string& code : codes) list.push_back(product(code));
  return list;
}

std::vector<std::string> codes(const std::vector<Product>& list) {
  std::vector<std::string> out;
  for (const Product& each : list) out.push_back(each.sapCode);
  return out;
}

std::size_t removedRows(const std::vector<TableChange>& changes) {
  std::size_t count = 0;
  for (const TableChange& change : changes) count += change.removed.size();
  return count;
}

class RecordedRemovalTest : public CommonFilesTest {
 protected:
  RecordedRemovalTest() : path_(prepareDatabaseFolder()) { createCurrentDatabase(path_); }

  // Products of family 64Bit and version 1.0; "A>B" is a reference of A using B.
  void install(const std::vector<std::string>& codes, const std::vector<std::string>& uses = {}) {
    for (const std::string& code : codes) addProduct(path_, code, "1.0", "64Bit");
    for (const std::string& edge : uses) {
      const std::size_t arrow = edge.find('>');
      addReference(path_, edge.substr(arrow + 1), "1.0", "64Bit", edge.substr(0, arrow), "1.0",
                   "64Bit");
    }
  }

  const std::string path_;
  VEKDBCommunicator communicator_;
};

TEST_F(RecordedRemovalTest, ThePlanPutsUsersBeforeWhatTheyUseAndKeepsTheGivenOrderOtherwise) {
  // A chain, a cycle with a way out, a product outside the targets, and two unrelated ones.
  install({"A", "B", "C", "X", "Y", "Z", "OUT", "P", "Q"},
          {"B>A", "C>B", "X>Y", "Y>X", "Y>Z", "OUT>P"});
  ASSERT_EQ(communicator_.initDatabase(0), VEKDB_OK);
  ReferenceGraph graph;
  ASSERT_EQ(graph.load(communicator_), VEKDB_OK);
  const struct {
    std::vector<std::string> targets;
    std::vector<std::string> order;
  } cases[] = {
      {{"A", "B", "C"}, {"C", "B", "A"}},
      {{"C", "A"}, {"C", "A"}},            // B, which links them, stays: nothing orders them
      {{"X", "Y", "Z"}, {"X", "Y", "Z"}},  // the cycle broken at its first target, then Z
      {{"Z", "Y", "X"}, {"Y", "Z", "X"}},  // Z hangs below the cycle: Y goes first
      {{"P", "Q"}, {"P", "Q"}},            // OUT uses P but is not a target
      {{}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.targets));
    EXPECT_EQ(codes(VEKWrapper::removalOrder(graph, products(c.targets))), c.order);
  }
  // What stays uses a target: named with the number of such users, the targets' own not counted.
  const auto inUse = VEKWrapper::targetInUse(graph, products({"Q", "P", "B"}));
  ASSERT_TRUE(inUse.has_value());
  EXPECT_EQ(inUse->product.sapCode, "P");
  EXPECT_EQ(inUse->users, 1u);
  EXPECT_FALSE(VEKWrapper::targetInUse(graph, products({"A", "B", "C"})).has_value());
}

// A target its user's removal took along is not asked for again: each product row is deleted
// once, and the planned order deletes what the reverse order deletes.
TEST_F(RecordedRemovalTest, ATargetItsUserTookAlongIsNotRemovedAgain) {
  install({"APP", "LIB", "BASE"}, {"APP>LIB", "LIB>BASE"});
  ASSERT_EQ(communicator_.initDatabase(1), VEKDB_OK);
  ReferenceGraph graph;
  ASSERT_EQ(graph.load(communicator_), VEKDB_OK);
  const std::vector<Product> order =
      VEKWrapper::removalOrder(graph, products({"BASE", "LIB", "APP"}));
  ASSERT_EQ(codes(order), (std::vector<std::string>{"APP", "LIB", "BASE"}));

  RecordedRemoval removal(communicator_);
  RemovalFailure failure;
  ASSERT_TRUE(removal.begin(failure));
  std::size_t productDeletes = 0;
  {
    StatementTrace trace(communicator_, [&](const std::string& sql) {
      productDeletes += sql.rfind("DELETE FROM product_installation_info", 0) == 0 ? 1 : 0;
    });
    ASSERT_TRUE(removal.remove(order, failure)) << static_cast<int>(failure.step);
  }
  EXPECT_EQ(productDeletes, 3u);
  ASSERT_TRUE(removal.commit(failure));
  EXPECT_EQ(removal.confirmedChanges(), removal.changes());
  EXPECT_EQ(removedRows(removal.changes()), 5u);  // three products, two references
  EXPECT_EQ(queryValue(path_, "SELECT count(*) FROM product_installation_info"), "0");
}

// After the commit only the recorded rows are read back, one select per table with deleted rows,
// and a row that another program put back in the meantime is found and left out of what is
// reported removed.
TEST_F(RecordedRemovalTest, TheReadBackReadsOnlyTheRowsReportedDeletedAndFindsOnePutBack) {
  install({"APP", "LIB", "KEEP"}, {"APP>LIB"});
  addMeta(path_, "APP", "1.0", "64Bit", "InstallDir", "/opt/app");
  ASSERT_EQ(communicator_.initDatabase(1), VEKDB_OK);

  RecordedRemoval removal(communicator_);
  RemovalFailure failure;
  ASSERT_TRUE(removal.begin(failure));
  ASSERT_TRUE(removal.remove(products({"APP"}), failure));
  ASSERT_EQ(removal.changes().size(), 3u);  // products, meta-information, references

  std::vector<std::string> reads;
  {
    StatementTrace trace(communicator_, [&](const std::string& sql) {
      if (sql.rfind("SELECT", 0) != 0) return;
      if (reads.empty())
        execSql(path_,
                "INSERT INTO product_installation_info VALUES "
                "('LIB', '1.0', '64Bit', 1)");
      reads.push_back(sql);
    });
    EXPECT_FALSE(removal.commit(failure));
  }
  EXPECT_TRUE(removal.committed());
  EXPECT_EQ(failure.step, RemovalStep::kStillPresent);
  EXPECT_EQ(failure.rowsStillPresent, 1u);
  EXPECT_EQ(reads.size(), 3u);
  for (const std::string& sql : reads) {
    EXPECT_NE(sql.find("FROM temp.vekdb_removed_"), std::string::npos) << sql;
  }
  // Reported as removed: APP's row, its meta-information and its reference; not LIB's row.
  EXPECT_EQ(removedRows(removal.confirmedChanges()), 3u);
  EXPECT_EQ(removedRows(removal.changes()), 4u);
}

// Each check inside the transaction stops the removal with its step, the engine's message where a
// statement failed, and a rollback that leaves the file as it was.
TEST_F(RecordedRemovalTest, ARefusedOrDefeatedRemovalSaysWhereItStoppedAndLeavesNothing) {
  install({"APP", "LIB"}, {"APP>LIB"});
  const struct {
    const char* trigger;
    RemovalStep step;
    const char* engineMessage;
  } cases[] = {
      {"BEFORE DELETE ON product_reference_info BEGIN SELECT RAISE(ABORT, 'kept'); END",
       RemovalStep::kRemove, "kept"},
      {"BEFORE DELETE ON product_installation_info WHEN old.SAPCode = 'APP' BEGIN SELECT "
       "RAISE(IGNORE); END",
       RemovalStep::kRowStayed, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trigger);
    execSql(path_, std::string("DROP TRIGGER IF EXISTS keep; CREATE TRIGGER keep ") + c.trigger);
    const std::string before = ::testing::PrintToString(
        query(path_, "SELECT * FROM product_installation_info ORDER BY SAPCode"));
    VEKDBCommunicator communicator;
    ASSERT_EQ(communicator.initDatabase(1), VEKDB_OK);
    RecordedRemoval removal(communicator);
    RemovalFailure failure;
    ASSERT_TRUE(removal.begin(failure));
    EXPECT_FALSE(removal.remove(products({"APP"}), failure));
    EXPECT_EQ(failure.step, c.step);
    EXPECT_EQ(failure.engineMessage, c.engineMessage);
    ASSERT_TRUE(failure.product.has_value());
    EXPECT_EQ(failure.product->sapCode, "APP");
    EXPECT_TRUE(removal.abandon().nothing());
    EXPECT_EQ(::testing::PrintToString(
                  query(path_, "SELECT * FROM product_installation_info ORDER BY SAPCode")),
              before);
  }
}

}  // namespace
}  // namespace vekdb_test
