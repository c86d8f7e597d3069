// The connection: open and close with the created file's deletion, statement execution, and the
// bounded waits for locks held by another process and for a close that stays busy.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/ResultCodes.h"
#include "platform/PlatformSeam.h"
#include "storage/RowHandlers.h"
#include "storage/Transaction.h"
#include "storage/VEKSqlite.h"
#include "support/ConnectionTestPeer.h"
#include "support/Files.h"
#include "support/LockHolder.h"
#include "support/LogRecorder.h"
#include "support/Sql.h"
#include "support/StatementTrace.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::VEKSqlite;

// The platform seam is shared by the whole program, so it is reset both before and after each
// test; otherwise a skipped sleep or a count would carry over. The sink is attached before a test
// opens anything, so messages of the open are recorded too.
class VEKSqliteTest : public ::testing::Test {
 protected:
  VEKSqliteTest() {
    platform::resetPlatformSeam();
    connection_.setLogSink(&sink_);
  }
  ~VEKSqliteTest() override { platform::resetPlatformSeam(); }

  std::string path(const std::string& name = "qzvek.db") const { return folder_.file(name); }

  // The connection is declared last and so destroyed first: when its destructor closes and
  // deletes, the sink and the folder still exist.
  TestFolder folder_;
  LogRecorder sink_;
  VEKSqlite connection_;
};

TEST_F(VEKSqliteTest, NullPathOpensNothingAndChangesNothing) {
  for (const bool writable : {true, false}) {
    // Refused before any state changes: the code stays at its initial 0 and no path is kept, for
    // either kind of open.
    EXPECT_FALSE(connection_.initWithDBPath(nullptr, writable));
    EXPECT_FALSE(connection_.isOpen());
    EXPECT_EQ(connection_.lastResult(), 0);
    EXPECT_FALSE(connection_.createdFile());
    EXPECT_EQ(connection_.databasePath(), "");
  }
  EXPECT_TRUE(sink_.has("VEKSqlite::initWithDBPath NULL parameter"));
}

TEST_F(VEKSqliteTest, ReadOnlyOpenOfAMissingFileFailsWithCannotOpenAndLeavesNoFile) {
  EXPECT_FALSE(connection_.initWithDBPath(path().c_str(), false));
  EXPECT_EQ(connection_.lastResult(), SQLITE_CANTOPEN);
  // The flag says that the file was absent before the open, not that one exists now. The close may
  // therefore find nothing to delete, which must not be logged as a failed deletion.
  EXPECT_TRUE(connection_.createdFile());
  EXPECT_FALSE(fileExists(path()));

  EXPECT_TRUE(connection_.closeDB());
  EXPECT_FALSE(connection_.isOpen());
  EXPECT_FALSE(fileExists(path()));
  EXPECT_FALSE(sink_.has("Failed to delete")) << sink_.dump();
}

TEST_F(VEKSqliteTest, WritableOpenCreatesTheFileWithTheSchemaAndCloseDeletesIt) {
  ASSERT_TRUE(connection_.initWithDBPath(path().c_str(), true)) << sink_.dump();
  EXPECT_EQ(connection_.lastResult(), SQLITE_OK);
  EXPECT_TRUE(connection_.createdFile());
  EXPECT_EQ(connection_.databasePath(), path());
  ASSERT_TRUE(fileExists(path()));
  // Read through another connection, so the schema is already committed when the open returns.
  EXPECT_EQ(queryValue(path(), "SELECT count(*) FROM sqlite_master WHERE type = 'table'"), "8");
  EXPECT_EQ(query(path(), "SELECT Key, Value FROM vek_meta ORDER BY Key"),
            (Rows{{"schema_compatibility_version", "1"}, {"schema_version", "2"}}));

  // A file this connection created and that holds nothing beyond the schema is deleted at the
  // close. Tests that read the file after a close make it with createCurrentDatabase() first.
  EXPECT_TRUE(connection_.closeDB());
  EXPECT_FALSE(connection_.isOpen());
  EXPECT_FALSE(fileExists(path()));
}

TEST_F(VEKSqliteTest, AFileThatExistedBeforeIsKeptByEitherKindOfOpen) {
  createCurrentDatabase(path());
  // The hash covers the file's content: even a writable open of a current database must leave it
  // as it was.
  const uint64_t before = fileHash(path());
  for (const bool writable : {true, false}) {
    SCOPED_TRACE(writable);
    ASSERT_TRUE(connection_.initWithDBPath(path().c_str(), writable)) << sink_.dump();
    EXPECT_FALSE(connection_.createdFile());
    EXPECT_TRUE(connection_.closeDB());
    EXPECT_EQ(fileHash(path()), before);
  }
}

TEST_F(VEKSqliteTest, AFileThatIsNoDatabaseIsLeftUntouched) {
  const std::string bytes(4096, '\x5A');
  writeFile(path(), bytes);
  for (const bool writable : {true, false}) {
    SCOPED_TRACE(writable);
    EXPECT_FALSE(connection_.initWithDBPath(path().c_str(), writable));
    // SQLite reads the header only when it first needs the file's contents, so this code shows
    // that the open already touches the database instead of leaving the error to a later
    // statement.
    EXPECT_EQ(connection_.lastResult(), SQLITE_NOTADB);
    EXPECT_FALSE(connection_.createdFile());
    // The failed open did not create the file, so the close must not delete it.
    EXPECT_TRUE(connection_.closeDB());
    EXPECT_EQ(readFile(path()), bytes);
  }
}

TEST_F(VEKSqliteTest, ClosingWithoutAConnectionSucceedsAtOnceAndSaysNothing) {
  EXPECT_TRUE(connection_.closeDB());
  EXPECT_TRUE(sink_.messages.empty()) << sink_.dump();

  ASSERT_TRUE(connection_.initWithDBPath(path().c_str(), true));
  ASSERT_TRUE(connection_.closeDB());
  // The first close may log; the count is taken after it, so that only a message of the second
  // would show.
  const std::size_t messages = sink_.messages.size();
  EXPECT_TRUE(connection_.closeDB());
  EXPECT_EQ(sink_.messages.size(), messages) << sink_.dump();
  EXPECT_EQ(connection_.lastResult(), SQLITE_OK);
}

TEST_F(VEKSqliteTest, StatementsAfterTheCloseAreRefused) {
  ASSERT_TRUE(connection_.initWithDBPath(path().c_str(), true));
  ASSERT_TRUE(connection_.closeDB());
  EXPECT_FALSE(connection_.executeQuery("SELECT 1", nullptr, nullptr));
  // The refusal does not set a code: SQLITE_OK is left from the close. Callers have to go by the
  // returned false.
  EXPECT_EQ(connection_.lastResult(), SQLITE_OK);
  EXPECT_TRUE(sink_.has("VEKSqlite not initialized. Not executing the SQL Query"));
  EXPECT_FALSE(fileExists(path()));
}

// Row handler that counts rows into the int behind its argument. It returns 0 because a nonzero
// value tells SQLite to stop.
int countRows(void* argument, int, char**, char**) {
  ++*static_cast<int*>(argument);
  return 0;
}

TEST_F(VEKSqliteTest, ATextOfStatementsRunsUpToItsFirstFailure) {
  createCurrentDatabase(path());
  ASSERT_TRUE(connection_.initWithDBPath(path().c_str(), true));
  int rows = 0;
  // Only the select yields rows, so the handler runs twice for three statements.
  EXPECT_TRUE(connection_.executeQuery(
      "INSERT INTO user_action_info VALUES ('A', '1', '32Bit', 'install', 't1');"
      "INSERT INTO user_action_info VALUES ('B', '1', '32Bit', 'install', 't2');"
      "SELECT * FROM user_action_info;",
      countRows, &rows));
  EXPECT_EQ(rows, 2);

  // Outside a transaction each statement commits by itself: C is stored, the missing table stops
  // the text, and D is never reached, which leaves A, B and C.
  EXPECT_FALSE(connection_.executeQuery(
      "INSERT INTO user_action_info VALUES ('C', '1', '32Bit', 'install', 't3');"
      "INSERT INTO no_such_table VALUES (1);"
      "INSERT INTO user_action_info VALUES ('D', '1', '32Bit', 'install', 't4');",
      nullptr, nullptr));
  EXPECT_EQ(connection_.lastResult(), SQLITE_ERROR);
  EXPECT_TRUE(sink_.has("error : no such table: no_such_table")) << sink_.dump();
  ASSERT_TRUE(connection_.closeDB());
  EXPECT_EQ(queryValue(path(), "SELECT group_concat(SAPCode, '') FROM user_action_info"), "ABC");
}

// What a connection tells of its waits.
struct RecordedWaits : VEKWrapper::BusyObserver {
  // The time told is a running total and not the length of the last attempt, as the sorted check
  // below relies on.
  void waiting(std::chrono::milliseconds waited) override { told.push_back(waited.count()); }
  void waitOver() override { ++over; }
  std::vector<long long> told;  // milliseconds waited, at each retry
  int over = 0;
};

TEST_F(VEKSqliteTest, ALockReleasedAfterAboutTwoSecondsIsWaitedOut) {
  createCurrentDatabase(path());
  ASSERT_TRUE(connection_.initWithDBPath(path().c_str(), true));
  RecordedWaits waits;
  connection_.setBusyObserver(&waits);
  // A statement that meets no lock must not tell the observer anything, not even that a wait is
  // over.
  ASSERT_TRUE(connection_.executeQuery("SELECT 1", nullptr, nullptr));
  EXPECT_TRUE(waits.told.empty());
  EXPECT_EQ(waits.over, 0);

  LockHolder other(path(), 2000);
  ASSERT_TRUE(other.holding());
  int32_t count = -1;
  EXPECT_TRUE(
      connection_.executeQuery("SELECT count(*) FROM vek_meta", VEKWrapper::countRow, &count))
      << sink_.dump();
  EXPECT_EQ(connection_.lastResult(), SQLITE_OK);
  EXPECT_EQ(count, 2);
  // Told after each attempt that ran out of the busy timeout, and once when it was over.
  ASSERT_FALSE(waits.told.empty());
  EXPECT_GE(waits.told.front(), VEKSqlite::kBusyTimeoutMilliseconds * 9 / 10);
  EXPECT_TRUE(std::is_sorted(waits.told.begin(), waits.told.end()));
  EXPECT_EQ(waits.over, 1);
  EXPECT_TRUE(connection_.closeDB());
}

// A program a person waits on at each key gives its observer a patience: the connection then
// waits that long in one attempt, instead of six of the busy timeout.
struct ImpatientWaits : RecordedWaits {
  std::optional<std::chrono::milliseconds> patience() const override {
    return std::chrono::milliseconds(50);
  }
};

TEST_F(VEKSqliteTest, AnObserversPatienceIsOneAttempt) {
  createCurrentDatabase(path());
  ImpatientWaits waits;
  connection_.setBusyObserver(&waits);
  ASSERT_TRUE(connection_.initWithDBPath(path().c_str(), false));
  const StatementTrace attempts(connection_);
  // Held until this object is destroyed, so no amount of waiting helps.
  LockHolder other(path(), -1);
  ASSERT_TRUE(other.holding());
  EXPECT_FALSE(connection_.executeQuery("SELECT count(*) FROM vek_meta", nullptr, nullptr));
  EXPECT_EQ(connection_.lastResult(), SQLITE_BUSY);
  EXPECT_EQ(attempts.count(), 1u);
  // The observer hears of a wait between attempts. With a single attempt there is no retry, so it
  // hears neither a wait nor its end.
  EXPECT_TRUE(waits.told.empty());
  EXPECT_EQ(waits.over, 0);
}

TEST_F(VEKSqliteTest, ALockHeldThroughoutFailsAfterSixAttempts) {
  createCurrentDatabase(path());
  ASSERT_TRUE(connection_.initWithDBPath(path().c_str(), true));
  RecordedWaits waits;
  connection_.setBusyObserver(&waits);
  {
    // One statement start per attempt of executeQuery.
    const StatementTrace attempts(connection_);
    LockHolder other(path(), -1);
    ASSERT_TRUE(other.holding());
    int32_t count = -1;
    EXPECT_FALSE(
        connection_.executeQuery("SELECT count(*) FROM vek_meta", VEKWrapper::countRow, &count));
    EXPECT_EQ(connection_.lastResult(), SQLITE_BUSY);
    EXPECT_EQ(VEKWrapper::mapEngineResult(connection_.lastResult()), VEKDB_BUSY);
    EXPECT_EQ(attempts.count(), static_cast<std::size_t>(VEKSqlite::kStatementAttempts));
    EXPECT_EQ(count, -1);
    // Six attempts have five gaps between them, and the observer is told once in each. The end of
    // the wait is told even though it ended in failure, so an observer can undo there what it
    // began while waiting.
    EXPECT_EQ(waits.told.size(), static_cast<std::size_t>(VEKSqlite::kStatementAttempts - 1));
    EXPECT_EQ(waits.over, 1);
  }
  // Once the other process is gone the same connection works again.
  EXPECT_TRUE(connection_.executeQuery("SELECT 1", nullptr, nullptr));
  EXPECT_TRUE(connection_.closeDB());
  EXPECT_TRUE(fileExists(path()));
}

TEST_F(VEKSqliteTest, ACloseThatStaysBusyIsTriedSixTimesAndKeepsTheHandle) {
  ASSERT_TRUE(connection_.initWithDBPath(path().c_str(), true));
  sqlite3* const handle = VEKWrapper::ConnectionTestPeer::engineHandle(connection_);
  sqlite3_stmt* statement = nullptr;
  // An unfinished statement makes sqlite3_close return SQLITE_BUSY, so each attempt to close fails
  // until it is finalized below.
  ASSERT_EQ(sqlite3_prepare_v2(handle, "SELECT 1", -1, &statement, nullptr), SQLITE_OK);

  // The seam then only counts the pauses: five between six attempts, with none after the last.
  platform::platformSeam().skipSleeping = true;
  EXPECT_FALSE(connection_.closeDB());
  EXPECT_EQ(platform::platformSeam().sleepCount, VEKSqlite::kCloseAttempts - 1);
  EXPECT_EQ(platform::platformSeam().sleptMilliseconds,
            (VEKSqlite::kCloseAttempts - 1) * VEKSqlite::kClosePauseMilliseconds);
  EXPECT_EQ(connection_.lastResult(), SQLITE_BUSY);
  // A failed close must keep the same handle and the file: giving up the handle would leave
  // nothing to close later.
  EXPECT_TRUE(connection_.isOpen());
  EXPECT_EQ(VEKWrapper::ConnectionTestPeer::engineHandle(connection_), handle);
  EXPECT_TRUE(fileExists(path()));
  EXPECT_TRUE(sink_.has("VEKSqlite closeDB status 5"));
  EXPECT_TRUE(sink_.has("Failed to close VEKSqlite DB"));

  sqlite3_finalize(statement);
  // With the statement gone the first attempt succeeds, so the number of pauses stays at five.
  EXPECT_TRUE(connection_.closeDB());
  EXPECT_FALSE(connection_.isOpen());
  EXPECT_EQ(connection_.lastResult(), SQLITE_OK);
  EXPECT_EQ(platform::platformSeam().sleepCount, VEKSqlite::kCloseAttempts - 1);
  // Still only this connection's schema in it: the created file goes with the close.
  EXPECT_FALSE(fileExists(path()));
}

// Throws on the second row it sees: memory running out while rows are copied.
int throwOnSecondRow(void* argument, int, char**, char**) {
  // The first row passes, so the exception comes while the statement is in the middle of its
  // result.
  if (++*static_cast<int*>(argument) == 2) throw std::bad_alloc();
  return 0;
}

// Stands for exceptions other than bad_alloc, which become the general SQLITE_ERROR.
int throwLogicError(void*, int, char**, char**) { throw std::length_error("too long"); }

TEST_F(VEKSqliteTest, AnExceptionInARowHandlerStopsTheStatementAndBecomesAResult) {
  // The engine is C: an exception must not unwind through it, or the statement stays active
  // and the connection can no longer be closed.
  struct Case {
    const char* name;
    VEKWrapper::RowHandler handler;
    int32_t expected;
  };
  const Case cases[] = {
      {"out of memory", throwOnSecondRow, SQLITE_NOMEM},
      {"any other exception", throwLogicError, SQLITE_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sets the sleep count back to 0, so the check at the end covers this case's close alone. The
    // file is created anew in each round too, since the close deletes it.
    platform::resetPlatformSeam();
    platform::platformSeam().skipSleeping = true;
    ASSERT_TRUE(connection_.initWithDBPath(path().c_str(), true));
    int rows = 0;
    // Starts as true, so a false below can only come from the call.
    bool result = true;
    EXPECT_NO_THROW(result = connection_.executeQuery(
                        "SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3", c.handler, &rows));
    EXPECT_FALSE(result);
    EXPECT_EQ(connection_.lastResult(), c.expected);
    // Nothing is left running on the handle: the statement after works and the close succeeds
    // at its first attempt.
    EXPECT_TRUE(connection_.executeQuery("SELECT 1", nullptr, nullptr));
    EXPECT_TRUE(connection_.closeDB());
    EXPECT_EQ(platform::platformSeam().sleepCount, 0);
    EXPECT_FALSE(fileExists(path()));
  }
}

// The engine's own words for a failed statement stay beside its code, across the rollback of
// the transaction it failed in, until the next statement runs.
TEST_F(VEKSqliteTest, AFailedStatementKeepsTheEnginesMessageBesideItsCode) {
  createCurrentDatabase(path());
  ASSERT_TRUE(connection_.initWithDBPath(path().c_str(), true));
  // Empty, not null, before anything has failed.
  EXPECT_STREQ(connection_.lastStatementError(), "");
  // The trigger fires per row, so the table needs a row for the delete to be refused. RAISE(ABORT)
  // undoes the statement but leaves the transaction open for the rollback.
  ASSERT_TRUE(connection_.executeQuery(
      "CREATE TRIGGER keep BEFORE DELETE ON user_action_info BEGIN "
      "SELECT RAISE(ABORT, 'kept by the installer'); END;"
      "INSERT INTO user_action_info VALUES ('A', '1', '32Bit', 'install', 't1');",
      nullptr, nullptr));
  // The full message would be 15 + 400 = 415 characters. The expected text is one shorter than the
  // room, which leaves a place for the terminating zero.
  const std::string longName(400, 'x');
  struct Case {
    const char* name;
    std::string sql;
    int32_t result;
    std::string message;
  };
  const Case cases[] = {
      {"missing table", "SELECT * FROM no_such_table", SQLITE_ERROR,
       "no such table: no_such_table"},
      {"a trigger's refusal", "DELETE FROM user_action_info", SQLITE_CONSTRAINT,
       "kept by the installer"},
      // Cut to the room the connection holds, whatever the engine says.
      {"a long message", "SELECT * FROM " + longName, SQLITE_ERROR,
       ("no such table: " + longName).substr(0, VEKWrapper::VEKSqlite::kStatementErrorRoom - 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // Its destructor rolls back at the end of this block, so the code and the message are read
      // after another statement has already succeeded.
      VEKWrapper::Transaction transaction(connection_, VEKWrapper::kWriteTransaction);
      ASSERT_TRUE(transaction.isActive());
      EXPECT_FALSE(connection_.executeQuery(c.sql.c_str(), nullptr, nullptr));
    }
    EXPECT_EQ(connection_.lastResult(), c.result);
    EXPECT_EQ(connection_.lastStatementError(), c.message);
    EXPECT_TRUE(connection_.executeQuery("SELECT 1", nullptr, nullptr));
    EXPECT_STREQ(connection_.lastStatementError(), "");
  }
  EXPECT_TRUE(connection_.closeDB());
}

// A call that is no statement sets lastResult as well, and a message left from the statement
// before would then be told as the cause of a failure it had no part in.
TEST_F(VEKSqliteTest, ACallThatIsNoStatementLeavesNoEarlierStatementsMessage) {
  createCurrentDatabase(path());
  // A folder at the target path makes the copy fail, since no database file can be opened there.
  const std::string folderInTheWay = path("folder.db");
  ASSERT_TRUE(std::filesystem::create_directory(folderInTheWay));
  struct Case {
    const char* name;
    std::function<bool(VEKSqlite&)> call;
    bool succeeds;
  };
  const Case cases[] = {
      {"a copy that fails", [&](VEKSqlite& c) { return c.copyTo(folderInTheWay.c_str()); }, false},
      {"a copy", [&](VEKSqlite& c) { return c.copyTo(path("copy.db").c_str()); }, true},
      {"a restore that fails", [&](VEKSqlite& c) { return c.copyFrom(path("missing.db").c_str()); },
       false},
      {"the close", [](VEKSqlite& c) { return c.closeDB(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Opens in the first round, and again after a call that left the connection closed.
    if (!connection_.isOpen()) {
      ASSERT_TRUE(connection_.initWithDBPath(path().c_str(), true));
    }
    // Plants a message afresh for each call, so the empty text afterwards is the work of that
    // call, whether it succeeded or failed.
    EXPECT_FALSE(connection_.executeQuery("SELECT * FROM no_such_table", nullptr, nullptr));
    ASSERT_STREQ(connection_.lastStatementError(), "no such table: no_such_table");
    EXPECT_EQ(c.call(connection_), c.succeeds);
    EXPECT_STREQ(connection_.lastStatementError(), "");
  }
}

TEST_F(VEKSqliteTest, DestructionClosesAndDeletesTheCreatedFile) {
  {
    // No closeDB() is called here: the destructor alone has to close the connection and delete the
    // file.
    VEKSqlite scoped;
    ASSERT_TRUE(scoped.initWithDBPath(path().c_str(), true));
    ASSERT_TRUE(fileExists(path()));
  }
  EXPECT_FALSE(fileExists(path()));
}

}  // namespace
}  // namespace vekdb_test
