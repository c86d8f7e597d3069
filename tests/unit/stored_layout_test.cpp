// The layout of a file as stored, read without the library's schema step, and what an upgrade
// changed in it.
#include <gtest/gtest.h>

#include "records/VEKDBCommunicator.h"
#include "storage/StoredLayout.h"
#include "support/Files.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::StoredLayout;

class StoredLayoutTest : public CommonFilesTest {};

TEST_F(StoredLayoutTest, AnOlderFileIsReadAsItStandsAndItsUpgradeIsTold) {
  const std::string path = prepareDatabaseFolder();
  createVersion1Database(path);
  // Taken before the first read, so that the comparison after it shows that reading the layout
  // neither upgraded nor otherwise changed the file.
  const uint64_t hash = fileHash(path);
  StoredLayout before;
  ASSERT_TRUE(VEKWrapper::readStoredLayout(path.c_str(), before));
  EXPECT_EQ(fileHash(path), hash);
  EXPECT_EQ(before.tables.size(), 8u);
  EXPECT_EQ(before.tables["product_installation_info"],
            (std::vector<std::string>{"SAPCode", "ProductVersion", "Status"}));
  EXPECT_EQ(before.indexes.size(), 4u);

  {
    // The block ends the communicator before the file is read again, so the second layout is taken
    // with no session of this test still open.
    VEKWrapper::VEKDBCommunicator communicator;
    ASSERT_EQ(communicator.initDatabaseAt(path, 1), VEKDB_OK);
  }
  StoredLayout after;
  ASSERT_TRUE(VEKWrapper::readStoredLayout(path.c_str(), after));
  EXPECT_NE(after, before);
  const VEKWrapper::LayoutChanges changes = VEKWrapper::layoutChanges(before, after);
  // The file was created with its version table, so the upgrade adds columns but no table. The
  // next test covers the file that lacks it.
  EXPECT_TRUE(changes.tablesAdded.empty());
  EXPECT_EQ(changes.columnsAdded.size(), 8u);
  EXPECT_EQ(changes.columnsAdded.front(),
            (std::pair<std::string, std::string>{"Package_reference_info", "ProcessorFamily"}));
  // All four indexes of the old file are reported as dropped, not just some of them.
  EXPECT_EQ(changes.indexesDropped, before.indexes);
}

TEST_F(StoredLayoutTest, AFileWithoutVersionTableGainsItAndAMissingFileIsAFailure) {
  const std::string path = prepareDatabaseFolder();
  // The false leaves out vek_meta, which is why it is the one table reported as added below.
  createVersion1Database(path, false);
  StoredLayout before;
  ASSERT_TRUE(VEKWrapper::readStoredLayout(path.c_str(), before));
  {
    VEKWrapper::VEKDBCommunicator communicator;
    ASSERT_EQ(communicator.initDatabaseAt(path, 1), VEKDB_OK);
  }
  StoredLayout after;
  ASSERT_TRUE(VEKWrapper::readStoredLayout(path.c_str(), after));
  EXPECT_EQ(VEKWrapper::layoutChanges(before, after).tablesAdded,
            std::vector<std::string>{"vek_meta"});

  StoredLayout none;
  // Starts at zero so that a nonzero value afterwards proves that the failing call filled it in.
  int32_t engineResult = 0;
  EXPECT_FALSE(
      VEKWrapper::readStoredLayout(folder_.file("missing.db").c_str(), none, &engineResult));
  EXPECT_NE(engineResult, 0);
  // A failed read must not create the file it was looking for.
  EXPECT_FALSE(fileExists(folder_.file("missing.db")));
}

}  // namespace
}  // namespace vekdb_test
