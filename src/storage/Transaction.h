// A transaction on a connection: begun when it is made, ended by commit(), rolled back when it
// goes out of scope uncommitted, so that no early return leaves the file locked or half done.
#pragma once

namespace VEKWrapper {

class VEKSqlite;

// The statement texts of one kind of transaction. The schema steps' texts are part of what the
// engine is given and stay exactly as they are.
struct TransactionTexts {
  const char* begin;
  const char* end;
  const char* rollback;
};

// The creation of a new file's schema.
inline constexpr TransactionTexts kCreateSchemaTransaction = {"BEGIN TRANSACTION \"CREATE DB\"",
                                                              "END TRANSACTION \"CREATE DB\"",
                                                              "ROLLBACK TRANSACTION \"CREATE DB\""};

// An upgrade step, and the read of the created-file check.
inline constexpr TransactionTexts kPlainTransaction = {"BEGIN TRANSACTION ", "END TRANSACTION ",
                                                       "ROLLBACK TRANSACTION "};

// Takes the write lock when it begins rather than at its first write.
inline constexpr TransactionTexts kWriteTransaction = {
    "BEGIN IMMEDIATE TRANSACTION", "COMMIT TRANSACTION", "ROLLBACK TRANSACTION"};

// A read of several selects as one state of the file: the first select takes the shared lock,
// which no writer's commit passes until the end.
inline constexpr TransactionTexts kReadTransaction = {"BEGIN TRANSACTION", "COMMIT TRANSACTION",
                                                      "ROLLBACK TRANSACTION"};

class Transaction {
 public:
  // Runs the begin statement; isActive() tells whether it succeeded, and after a failure the
  // connection's lastResult() holds its code.
  Transaction(VEKSqlite& connection, const TransactionTexts& texts);
  // Rolls back unless committed or rolled back already.
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool isActive() const { return active_; }

  // Runs the end statement. When it fails the transaction stays active (the engine keeps it
  // open, for a lock held elsewhere say) and is rolled back like any other.
  [[nodiscard]] bool commit();

  // Runs the rollback statement; true when it succeeded or nothing was active. The
  // connection's lastResult() keeps the code of the statement that failed before, so that the
  // caller reports why the work was abandoned rather than how it was undone.
  bool rollback();

 private:
  VEKSqlite& connection_;
  TransactionTexts texts_;
  bool active_ = false;
};

}  // namespace VEKWrapper
