// The engine's words for a failure, as the tool is given them: only for the failure being
// reported, never left over from an earlier statement.
#include <gtest/gtest.h>

#include <string>

#include "inspection/FailureCause.h"
#include "records/VEKDBCommunicator.h"
#include "storage/VEKSqlite.h"
#include "support/ConnectionTestPeer.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::ConnectionTestPeer;
using VEKWrapper::failureCause;

class FailureCauseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    createCurrentDatabase(path_);
    ASSERT_EQ(communicator_.initDatabaseAt(path_, 1), VEKDB_OK);
  }

  // Runs a statement on the communicator's own connection, as its reads do.
  bool run(const char* sql) {
    return ConnectionTestPeer::connection(communicator_).executeQuery(sql, nullptr, nullptr);
  }

  TestFolder folder_;
  const std::string path_ = folder_.file("qzvek.db");
  VEKWrapper::VEKDBCommunicator communicator_;
};

TEST_F(FailureCauseTest, IsTheFailedStatementsMessageForItsCodeOnly) {
  EXPECT_EQ(failureCause(communicator_, VEKDB_FAILED), "");
  ASSERT_FALSE(run("SELECT * FROM gone"));
  EXPECT_EQ(failureCause(communicator_, VEKDB_FAILED), "no such table: gone");
  // A failure of another kind reported now is not this statement's.
  for (const int32_t other : {VEKDB_NOT_FOUND, VEKDB_PERMISSION_DENIED, VEKDB_BUSY, VEKDB_OK}) {
    EXPECT_EQ(failureCause(communicator_, other), "") << other;
  }
  ASSERT_TRUE(
      run("CREATE TRIGGER keep BEFORE DELETE ON user_action_info BEGIN "
          "SELECT RAISE(ABORT, 'kept'); END;"
          "INSERT INTO user_action_info VALUES ('A', '1', '32Bit', 'install', 't1')"));
  EXPECT_EQ(failureCause(communicator_, VEKDB_FAILED), "");
  ASSERT_FALSE(run("DELETE FROM user_action_info"));
  EXPECT_EQ(failureCause(communicator_, VEKDB_CONSTRAINT), "kept");
  EXPECT_EQ(failureCause(communicator_, VEKDB_FAILED), "");
}

TEST_F(FailureCauseTest, IsGoneOnceALaterCallSucceedsOrFailsWithoutAStatement) {
  struct Case {
    const char* name;
    std::string after;  // a statement; empty: a copy into a folder, which fails
  } const cases[] = {
      {"a statement that succeeds", "SELECT 1"},
      {"a copy that fails", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(run("SELECT * FROM gone"));
    ASSERT_NE(failureCause(communicator_, VEKDB_FAILED), "");
    if (c.after.empty()) {
      EXPECT_FALSE(
          ConnectionTestPeer::connection(communicator_).copyTo(folder_.path().string().c_str()));
    } else {
      EXPECT_TRUE(run(c.after.c_str()));
    }
    for (const int32_t result : {VEKDB_FAILED, VEKDB_IO_ERROR, VEKDB_PERMISSION_DENIED}) {
      EXPECT_EQ(failureCause(communicator_, result), "") << result;
    }
  }
}

}  // namespace
}  // namespace vekdb_test
