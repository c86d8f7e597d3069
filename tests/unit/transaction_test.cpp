// A transaction object on a connection: what it gives the engine, what survives it, and which
// code the connection keeps when the work inside it failed.
#include "storage/Transaction.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

#include "storage/RowHandlers.h"
#include "storage/VEKSqlite.h"
#include "support/ConnectionTestPeer.h"
#include "support/Sql.h"
#include "support/StatementTrace.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::Transaction;
using VEKWrapper::TransactionTexts;
using VEKWrapper::VEKSqlite;

// The key is fixed, so running this twice without a rollback between breaks the primary key, and
// it starts with "row", so rowsSeenElsewhere() counts it.
constexpr const char* kInsertRow = "INSERT INTO vek_meta VALUES ('row', 'x')";

class TransactionTest : public ::testing::Test {
 protected:
  TransactionTest() {
    createCurrentDatabase(path_);
    // The file is made beforehand, so the connection opens an existing database. The trace starts
    // after the open and holds none of its statements.
    EXPECT_TRUE(connection_.initWithDBPath(path_.c_str(), true));
    trace_.emplace(connection_);
  }

  bool run(const char* sql) {
    return connection_.executeQuery(sql, VEKWrapper::ignoreRows, nullptr);
  }
  // Asks the engine itself: autocommit is off, that is 0, exactly while a transaction is open.
  bool inTransaction() {
    return sqlite3_get_autocommit(VEKWrapper::ConnectionTestPeer::engineHandle(connection_)) == 0;
  }
  // What another connection sees of the rows the tests write.
  std::string rowsSeenElsewhere() {
    // A second connection sees committed rows only. The pattern leaves out the rows the schema
    // itself puts into vek_meta.
    return queryValue(path_, "SELECT count(*) FROM vek_meta WHERE Key LIKE 'row%'");
  }

  // Members are destroyed in reverse order: the trace stops, the connection closes, and the folder
  // goes last.
  TestFolder folder_;
  const std::string path_ = folder_.file("qzvek.db");
  VEKSqlite connection_;
  std::optional<StatementTrace> trace_;  // after the connection, so that it stops first
};

const TransactionTexts kEveryKind[] = {VEKWrapper::kCreateSchemaTransaction,
                                       VEKWrapper::kPlainTransaction,
                                       VEKWrapper::kWriteTransaction};

TEST_F(TransactionTest, CommitEndsWithItsOwnTextAndTheWorkStays) {
  int round = 0;
  for (const TransactionTexts& texts : kEveryKind) {
    SCOPED_TRACE(texts.begin);
    trace_->clear();
    {
      Transaction transaction(connection_, texts);
      ASSERT_TRUE(transaction.isActive());
      // Committed rows stay for the next round, so each round needs its own key: row0, row1, row2,
      // with 1, 2 and 3 rows seen afterwards.
      const std::string insert =
          "INSERT INTO vek_meta VALUES ('row" + std::to_string(round) + "', 'x')";
      ASSERT_TRUE(run(insert.c_str()));
      EXPECT_TRUE(transaction.commit());
      EXPECT_FALSE(transaction.isActive());
      EXPECT_FALSE(transaction.commit()) << "nothing is left to commit";
    }
    // Begin, insert and commit: the refused second commit and the destructor sent nothing.
    EXPECT_EQ(trace_->statements().size(), 3u);
    EXPECT_EQ(trace_->statements().front(), texts.begin);
    EXPECT_EQ(trace_->statements().back(), texts.end) << "no rollback after a commit";
    EXPECT_FALSE(inTransaction());
    EXPECT_EQ(rowsSeenElsewhere(), std::to_string(++round));
  }
}

TEST_F(TransactionTest, DestructionRollsBackAndKeepsTheCodeOfTheStatementThatFailed) {
  for (const TransactionTexts& texts : kEveryKind) {
    SCOPED_TRACE(texts.begin);
    trace_->clear();
    {
      Transaction transaction(connection_, texts);
      ASSERT_TRUE(transaction.isActive());
      ASSERT_TRUE(run(kInsertRow));
      // The engine undoes just this statement and keeps the transaction open, so the first insert
      // is still there for the destructor to roll back.
      EXPECT_FALSE(run(kInsertRow));  // the same primary key again
      EXPECT_EQ(connection_.lastResult(), SQLITE_CONSTRAINT);
    }
    // The rollback is the last statement run and succeeds, yet the code of the failed insert has
    // to survive it, or the caller would read SQLITE_OK as the outcome.
    EXPECT_EQ(trace_->statements().back(), texts.rollback);
    EXPECT_EQ(connection_.lastResult(), SQLITE_CONSTRAINT) << "not the rollback's own code";
    EXPECT_FALSE(inTransaction());
    EXPECT_EQ(rowsSeenElsewhere(), "0");
  }
}

TEST_F(TransactionTest, RollingBackAfterSuccessGivesTheRollbacksCodeAndHappensOnce) {
  trace_->clear();
  {
    Transaction transaction(connection_, VEKWrapper::kPlainTransaction);
    ASSERT_TRUE(run(kInsertRow));
    EXPECT_TRUE(transaction.rollback());
    EXPECT_FALSE(transaction.isActive());
    EXPECT_EQ(connection_.lastResult(), SQLITE_OK);
    // Unlike a second commit, a second rollback returns true; it sends nothing, as the trace below
    // shows.
    EXPECT_TRUE(transaction.rollback());
  }
  EXPECT_EQ(trace_->statements(),
            (std::vector<std::string>{"BEGIN TRANSACTION ", kInsertRow, "ROLLBACK TRANSACTION "}));
  EXPECT_EQ(rowsSeenElsewhere(), "0");
}

// A deferred foreign key is checked only at the commit, which the engine then refuses while
// keeping the transaction open: the commit fails, and the rollback after it keeps its code.
TEST_F(TransactionTest, FailedCommitLeavesTheTransactionToBeRolledBack) {
  ASSERT_TRUE(run("PRAGMA foreign_keys = ON"));
  ASSERT_TRUE(run("CREATE TABLE parent (id INTEGER PRIMARY KEY)"));
  ASSERT_TRUE(
      run("CREATE TABLE child (parent INTEGER REFERENCES parent (id) "
          "DEFERRABLE INITIALLY DEFERRED)"));
  trace_->clear();
  {
    Transaction transaction(connection_, VEKWrapper::kWriteTransaction);
    // No parent 7 exists, but the deferred key lets the insert pass and makes the commit fail.
    ASSERT_TRUE(run("INSERT INTO child VALUES (7)"));
    EXPECT_FALSE(transaction.commit());
    EXPECT_EQ(connection_.lastResult(), SQLITE_CONSTRAINT);
    EXPECT_TRUE(transaction.isActive());
    EXPECT_TRUE(inTransaction());
  }
  EXPECT_EQ(trace_->statements().back(), "ROLLBACK TRANSACTION");
  EXPECT_EQ(connection_.lastResult(), SQLITE_CONSTRAINT);
  EXPECT_FALSE(inTransaction());
  EXPECT_EQ(queryValue(path_, "SELECT count(*) FROM child"), "0");
}

// A begin refused inside another transaction must not end that one.
TEST_F(TransactionTest, FailedBeginLeavesAnOuterTransactionAlone) {
  Transaction outer(connection_, VEKWrapper::kPlainTransaction);
  ASSERT_TRUE(run(kInsertRow));
  trace_->clear();
  {
    // SQLite does not nest BEGIN, so this one fails. An inactive object must send neither commit
    // nor rollback, since either would end the outer transaction; the trace therefore holds the
    // refused begin alone.
    Transaction inner(connection_, VEKWrapper::kCreateSchemaTransaction);
    EXPECT_FALSE(inner.isActive());
    EXPECT_EQ(connection_.lastResult(), SQLITE_ERROR);
    EXPECT_FALSE(inner.commit());
  }
  EXPECT_EQ(trace_->statements(), (std::vector<std::string>{"BEGIN TRANSACTION \"CREATE DB\""}));
  EXPECT_TRUE(inTransaction());
  EXPECT_TRUE(outer.commit());
  EXPECT_EQ(rowsSeenElsewhere(), "1");
}

TEST_F(TransactionTest, TheConnectionTellsWhenATriggerEndedTheTransactionUnderIt) {
  // RAISE(ROLLBACK) ends the whole transaction, not just the insert into log, so the row written
  // before it goes too and the count at the end is 0.
  ASSERT_TRUE(
      run("CREATE TABLE log (x); CREATE TRIGGER undo BEFORE INSERT ON log BEGIN "
          "SELECT RAISE(ROLLBACK, 'undone'); END;"));
  Transaction transaction(connection_, VEKWrapper::kWriteTransaction);
  ASSERT_TRUE(transaction.isActive());
  EXPECT_TRUE(connection_.inTransaction());
  ASSERT_TRUE(run(kInsertRow));
  EXPECT_FALSE(run("INSERT INTO log VALUES (1)"));
  // The object still takes itself for active; the engine's word is what counts.
  EXPECT_TRUE(transaction.isActive());
  EXPECT_FALSE(connection_.inTransaction());
  EXPECT_EQ(rowsSeenElsewhere(), "0");
}

}  // namespace
}  // namespace vekdb_test
