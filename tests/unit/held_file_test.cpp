// The tool's hold on a database file: from the hold to its release no other connection reads or
// writes the file, across the holding connection's own transactions and copies; the hold waits
// for a writer to commit rather than keeping it from committing; a file in WAL mode is not held.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <ostream>
#include <string>

#include "storage/RowHandlers.h"
#include "storage/VEKSqlite.h"
#include "support/Files.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::VEKSqlite;

// Whether another connection, which gives up at once, can read the file, and write to it.
struct Access {
  bool reads;
  bool writes;
  bool operator==(const Access& other) const {
    return reads == other.reads && writes == other.writes;
  }
};

Access accessOf(const std::string& path) {
  sqlite3* db = nullptr;
  (void)sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  const Access access{
      sqlite3_exec(db, "SELECT count(*) FROM product_installation_info", nullptr, nullptr,
                   nullptr) == SQLITE_OK,
      sqlite3_exec(db, "INSERT INTO product_installation_info VALUES ('X', '1', 'x86', 1)", nullptr,
                   nullptr, nullptr) == SQLITE_OK};
  sqlite3_close(db);
  return access;
}

std::ostream& operator<<(std::ostream& out, const Access& access) {
  return out << "{reads " << access.reads << ", writes " << access.writes << "}";
}

class HeldFileTest : public ::testing::Test {
 protected:
  void SetUp() override { createCurrentDatabase(path_); }

  TestFolder folder_;
  const std::string path_ = folder_.file("qzvek.db");
  const std::string copy_ = folder_.file("copy.db");
};

TEST_F(HeldFileTest, NobodyElseReadsOrWritesFromTheHoldToItsRelease) {
  VEKSqlite connection;
  ASSERT_TRUE(connection.openHeld(path_.c_str()));
  EXPECT_EQ(accessOf(path_), (Access{false, false}));
  // The holder's own transactions, copies and schema step keep the hold.
  ASSERT_TRUE(connection.runSchemaStep());
  ASSERT_TRUE(connection.executeQuery(
      "INSERT INTO product_installation_info VALUES ('APP', '1.0', '64Bit', 1)", nullptr, nullptr));
  ASSERT_TRUE(connection.copyTo(copy_.c_str()));
  ASSERT_TRUE(connection.copyFrom(copy_.c_str()));
  EXPECT_EQ(accessOf(path_), (Access{false, false}));
  ASSERT_TRUE(connection.releaseFile());
  EXPECT_EQ(accessOf(path_), (Access{true, true}));
  EXPECT_EQ(queryValue(path_, "SELECT count(*) FROM product_installation_info"), "2");
  // Nothing is left beside the file once the hold is over.
  EXPECT_FALSE(fileExists(path_ + "-journal"));
}

TEST_F(HeldFileTest, TheHoldWaitsForAWriterToCommitAndSeesItsRows) {
  PendingWrite write(path_, "INSERT INTO product_installation_info VALUES ('LATE', '1', 'x86', 1)");
  VEKSqlite connection;
  ASSERT_TRUE(connection.initWithDBPath(path_.c_str(), true));
  // The writer commits while the hold is being taken: a hold that kept its read lock while it
  // waited would keep the writer from committing, and both would give up.
  struct CommitOnWait : VEKWrapper::BusyObserver {
    PendingWrite& write;
    bool committed = false;
    explicit CommitOnWait(PendingWrite& w) : write(w) {}
    void waiting(std::chrono::milliseconds) override {
      if (!committed) write.commit();
      committed = true;
    }
    void waitOver() override {}
  } observer(write);
  connection.setBusyObserver(&observer);
  ASSERT_TRUE(connection.holdFile());
  EXPECT_TRUE(observer.committed);
  int32_t count = 0;
  ASSERT_TRUE(connection.executeQuery("SELECT count(*) FROM product_installation_info",
                                      VEKWrapper::countRow, &count));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(accessOf(path_), (Access{false, false}));
}

TEST_F(HeldFileTest, AFileInWalModeIsNotHeld) {
  execSql(path_, "PRAGMA journal_mode = WAL");
  VEKSqlite connection;
  ASSERT_TRUE(connection.openHeld(path_.c_str()));
  EXPECT_EQ(accessOf(path_), (Access{true, true}));
}

}  // namespace
}  // namespace vekdb_test
