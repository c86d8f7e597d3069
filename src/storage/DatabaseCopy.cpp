// Copies of a database file, made with the engine's backup rather than by copying bytes: a file
// in use may be half way through a write, and its journal is not part of the copy. The backup
// calls are engine calls beyond open, busy timeout, exec, free and close; the library's six
// functions never reach them, only the tool's copies do.
#include <sqlite3.h>

#include <string>

#include "platform/Platform.h"
#include "storage/VEKSqlite.h"
#include "util/StringUtils.h"

namespace VEKWrapper {

namespace {

// The engine's page copy of `source` into `target`: one state of the source as it stands,
// whatever its layout, written into the target in one transaction of the target's.
int backupBetween(sqlite3* source, sqlite3* target, BusyObserver* observer) {
  // The engine's page copy, rather than bytes: a file in use may be half way through a write.
  sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
  // A backup that cannot start leaves its reason on the target connection only.
  if (backup == nullptr) return sqlite3_errcode(target);
  // The busy timeouts wait out a writer on either side; as for statements, a few attempts.
  BusyWait wait(observer);
  int result = SQLITE_OK;
  for (int attempt = 0; attempt < VEKSqlite::kStatementAttempts; ++attempt) {
    // Once a wait has run out the engine stops waiting for the connection until a statement
    // starts or the timeout is set again, and a backup step starts no statement.
    if (attempt > 0) {
      wait.retrying();
      sqlite3_busy_timeout(source, VEKSqlite::kBusyTimeoutMilliseconds);
      sqlite3_busy_timeout(target, VEKSqlite::kBusyTimeoutMilliseconds);
    }
    // Every page in one step, so that the copy comes from one read of the source and the
    // target's lock is held once, for the whole of it.
    result = sqlite3_backup_step(backup, -1);
    if (result != SQLITE_BUSY && result != SQLITE_LOCKED) break;
  }
  // Releases the backup; only its code tells whether the copy was written in full.
  const int finished = sqlite3_backup_finish(backup);
  return result == SQLITE_DONE ? finished : result;
}

int backupInto(sqlite3* source, const char* destinationPath, BusyObserver* observer) {
  sqlite3* target = nullptr;
  int result = sqlite3_open_v2(destinationPath, &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                               nullptr);
  if (result == SQLITE_OK) result = backupBetween(source, target, observer);
  sqlite3_close(target);
  return result;
}

// Opens the database file at `path` for reading only, refusing anything but a regular file: a
// FIFO or a device would block the first read for ever, as for the connection's open.
int openSource(const char* path, sqlite3*& source) {
  std::u16string widePath;
  const VAVORadid::Outcome converted = path != nullptr
                                           ? VAVORadid::StringUtils::utf8ToUtf16(path, widePath)
                                           : VAVORadid::Outcome(false);
  if (converted.isOutOfMemory()) return SQLITE_NOMEM;
  if (!converted) return SQLITE_CANTOPEN;
  if (platform::pathFileExists(widePath.c_str()) &&
      !platform::pathIsRegularFile(widePath.c_str())) {
    return SQLITE_NOTADB;
  }
  const int result = sqlite3_open_v2(path, &source, SQLITE_OPEN_READONLY, nullptr);
  if (result == SQLITE_OK) sqlite3_busy_timeout(source, VEKSqlite::kBusyTimeoutMilliseconds);
  return result;
}

}  // namespace

bool VEKSqlite::copyTo(const char* destinationPath) {
  if (db_ == nullptr || destinationPath == nullptr) return false;
  setLastResult(backupInto(db_, destinationPath, busyObserver_));
  return lastResult_ == SQLITE_OK;
}

bool VEKSqlite::copyFile(const char* sourcePath, const char* destinationPath,
                         int32_t* engineResult) {
  sqlite3* source = nullptr;
  int result = destinationPath != nullptr ? openSource(sourcePath, source) : SQLITE_CANTOPEN;
  if (result == SQLITE_OK) result = backupInto(source, destinationPath, nullptr);
  sqlite3_close(source);
  if (engineResult != nullptr) *engineResult = result;
  return result == SQLITE_OK;
}

bool VEKSqlite::copyFrom(const char* sourcePath) {
  if (db_ == nullptr) return false;
  sqlite3* source = nullptr;
  setLastResult(openSource(sourcePath, source));
  if (lastResult_ == SQLITE_OK) setLastResult(backupBetween(source, db_, busyObserver_));
  sqlite3_close(source);
  return lastResult_ == SQLITE_OK;
}

}  // namespace VEKWrapper
