// The tool's hold on a database file across its look at the file and its change (an upgrade, a
// restore), so that what it compares is what it changes: nothing the library's six functions
// reach, so it is built into the static core and never into the shared library or the DLL.
#include <string>

#include "storage/VEKSqlite.h"

namespace VEKWrapper {

namespace {

constexpr const char* kReadJournalMode = "PRAGMA journal_mode";
constexpr const char* kTakeLock = "BEGIN EXCLUSIVE TRANSACTION";
// In exclusive locking mode the engine keeps the lock a transaction took after it ends, and gives
// it up at the first access after the mode is back to normal. Set only once the lock is taken:
// in that mode a connection that waits for the lock would keep its read lock while it waits, and
// the writer it waits for could never commit.
constexpr const char* kKeepLocks = "PRAGMA locking_mode = EXCLUSIVE";
constexpr const char* kEndTransaction = "COMMIT TRANSACTION";
constexpr const char* kRollBack = "ROLLBACK TRANSACTION";
constexpr const char* kReleaseLocks = "PRAGMA locking_mode = NORMAL";
constexpr const char* kAccess = "select count(*) from sqlite_master";

int firstText(void* argument, int columnCount, char** values, char** /*names*/) {
  if (columnCount > 0 && values[0] != nullptr) *static_cast<std::string*>(argument) = values[0];
  return 0;
}

}  // namespace

bool VEKSqlite::holdFile() {
  if (db_ == nullptr || inTransaction()) return false;
  // The journal mode is known once the file has been read.
  int32_t objects = 0;
  std::string journalMode;
  if (!executeQuery(kAccess, countRow, &objects) ||
      !executeQuery(kReadJournalMode, firstText, &journalMode)) {
    return false;
  }
  // Another program's file in WAL mode cannot be held so: the exclusive lock would wait for every
  // connection that merely has the file open. Such a file is changed as before, right after the
  // look, without a hold.
  if (journalMode == "wal") return true;
  if (executeStatement(kTakeLock) && executeStatement(kKeepLocks) &&
      executeStatement(kEndTransaction)) {
    return true;
  }
  const StatementFailure failure = keptFailure();
  if (inTransaction()) (void)executeStatement(kRollBack);
  (void)releaseFile();
  restoreFailure(failure);
  return false;
}

bool VEKSqlite::releaseFile() {
  if (db_ == nullptr) return true;
  int32_t objects = 0;
  return executeStatement(kReleaseLocks) && executeQuery(kAccess, countRow, &objects);
}

bool VEKSqlite::openHeld(const char* path) {
  if (db_ != nullptr) return false;
  return openFile(path, true) && holdFile();
}

}  // namespace VEKWrapper
