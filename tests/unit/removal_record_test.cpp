// The record of a removal: the rows the library's removal deleted, and those another program's
// trigger wrote, as the statements ran; the read-back of just those rows; nothing of it in the
// file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspection/RemovalRecord.h"
#include "records/VEKDBCommunicator.h"
#include "storage/Transaction.h"
#include "support/ConnectionTestPeer.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::RemovalRecord;
using VEKWrapper::TableChange;
using VEKWrapper::VEKDBCommunicator;

// "table: cells|cells" per change, removed rows then added ones.
std::vector<std::string> describe(const std::vector<TableChange>& changes) {
  std::vector<std::string> lines;
  for (const TableChange& change : changes) {
    for (const bool removed : {true, false}) {
      for (const auto& row : removed ? change.removed : change.added) {
        std::string line = change.table + (removed ? " -" : " +");
        for (const std::string& cell : row) line += " " + cell;
        lines.push_back(line);
      }
    }
  }
  return lines;
}

class RemovalRecordTest : public CommonFilesTest {
 protected:
  RemovalRecordTest() : path_(prepareDatabaseFolder()) {
    createCurrentDatabase(path_);
    addProduct(path_, "APP", "1.0", "64Bit");
    addProduct(path_, "LIB", "1.0", "64Bit");
    addProduct(path_, "KEEP", "1.0", "32Bit");
    addReference(path_, "LIB", "1.0", "64Bit", "APP", "1.0", "64Bit");
    addMeta(path_, "APP", "1.0", "64Bit", "InstallDir", "/opt/app");
    addPackage(path_, "APP", "1.0", "64Bit", "app-main", "2.0");
  }

  const std::string path_;
  VEKDBCommunicator communicator_;
};

TEST_F(RemovalRecordTest, RecordsWhatTheRemovalDeletedAndWhatTriggersWrote) {
  // Another program's trigger that keeps a log of removed products.
  execSql(path_,
          "CREATE TRIGGER log_removal AFTER DELETE ON product_installation_info BEGIN INSERT INTO "
          "user_action_info VALUES (old.SAPCode, old.ProductVersion, old.ProcessorFamily, "
          "'removed', 'now'); END");
  const std::string schemaBefore =
      queryValue(path_, "SELECT group_concat(name) FROM sqlite_master");
  ASSERT_EQ(communicator_.initDatabase(1), VEKDB_OK);
  {
    RemovalRecord record(communicator_);
    ASSERT_EQ(record.start(), VEKDB_OK);
    VEKWrapper::Transaction transaction(VEKWrapper::ConnectionTestPeer::connection(communicator_),
                                        VEKWrapper::kWriteTransaction);
    ASSERT_TRUE(transaction.isActive());
    ASSERT_EQ(communicator_.deleteTopLevelProduct("APP", "1.0", Family64Bit), VEKDB_OK);
    std::vector<TableChange> changes;
    ASSERT_EQ(record.changes(changes), VEKDB_OK);
    const std::vector<std::string> expected = {
        "product_installation_info - APP 1.0 64Bit 1",
        "product_installation_info - LIB 1.0 64Bit 1",
        "package_installation_info - APP 1.0 64Bit app-main 2.0",
        "product_installation_meta_info - APP 1.0 64Bit InstallDir /opt/app",
        "product_reference_info - LIB 1.0 64Bit APP 1.0 64Bit dependency",
        "user_action_info + APP 1.0 64Bit removed now",
        "user_action_info + LIB 1.0 64Bit removed now",
    };
    EXPECT_EQ(describe(changes), expected);
    ASSERT_TRUE(transaction.commit());

    // Read back: only the reported rows are looked for, and one put back is found.
    std::vector<TableChange> present;
    ASSERT_EQ(record.stillPresent(changes, present), VEKDB_OK);
    EXPECT_TRUE(present.empty());
    addProduct(path_, "LIB", "1.0", "64Bit");
    ASSERT_EQ(record.stillPresent(changes, present), VEKDB_OK);
    EXPECT_EQ(describe(present),
              (std::vector<std::string>{"product_installation_info - LIB 1.0 64Bit 1"}));
  }
  // The record lived in the connection's temporary schema only, and is gone with it.
  EXPECT_EQ(queryValue(path_, "SELECT group_concat(name) FROM sqlite_master"), schemaBefore);
  std::vector<std::string> temporary;
  ASSERT_TRUE(VEKWrapper::ConnectionTestPeer::connection(communicator_)
                  .executeQuery(
                      "SELECT name FROM sqlite_temp_master",
                      [](void* out, int, char** values, char**) {
                        static_cast<std::vector<std::string>*>(out)->push_back(values[0]);
                        return 0;
                      },
                      &temporary));
  EXPECT_TRUE(temporary.empty());
}

// A rollback undoes the record with the removal; a row deleted and put back counts as neither.
TEST_F(RemovalRecordTest, ARolledBackRemovalLeavesNothingRecorded) {
  ASSERT_EQ(communicator_.initDatabase(1), VEKDB_OK);
  RemovalRecord record(communicator_);
  ASSERT_EQ(record.start(), VEKDB_OK);
  {
    VEKWrapper::Transaction transaction(VEKWrapper::ConnectionTestPeer::connection(communicator_),
                                        VEKWrapper::kWriteTransaction);
    ASSERT_EQ(communicator_.deleteTopLevelProduct("APP", "1.0", Family64Bit), VEKDB_OK);
  }
  std::vector<TableChange> changes;
  ASSERT_EQ(record.changes(changes), VEKDB_OK);
  EXPECT_TRUE(changes.empty()) << describe(changes).size();

  ASSERT_TRUE(
      VEKWrapper::ConnectionTestPeer::connection(communicator_)
          .executeQuery("DELETE FROM product_installation_info WHERE SAPCode = 'KEEP'; INSERT INTO "
                        "product_installation_info VALUES ('KEEP', '1.0', '32Bit', 1)",
                        nullptr, nullptr));
  ASSERT_EQ(record.changes(changes), VEKDB_OK);
  EXPECT_TRUE(changes.empty()) << describe(changes).size();
}

}  // namespace
}  // namespace vekdb_test
