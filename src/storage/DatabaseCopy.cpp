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

int backupInto(sqlite3* source, const char* destinationPath, BusyObserver* observer) {
  sqlite3* target = nullptr;
  int result = sqlite3_open_v2(destinationPath, &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                               nullptr);
  if (result == SQLITE_OK) {
    // The engine's page copy: one state of the file as it stands, whatever its layout.
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (backup == nullptr) {
      // A backup that cannot start leaves its reason on the target connection only.
      result = sqlite3_errcode(target);
    } else {
      // The source's busy timeout waits out a writer; as for statements, a few attempts.
      BusyWait wait(observer);
      for (int attempt = 0; attempt < VEKSqlite::kStatementAttempts; ++attempt) {
        // Once a wait has run out the engine stops waiting for the connection until a statement
        // starts or the timeout is set again, and a backup step starts no statement.
        if (attempt > 0) {
          wait.retrying();
          sqlite3_busy_timeout(source, VEKSqlite::kBusyTimeoutMilliseconds);
        }
        // Every page in one step, so that the copy comes from one read of the source.
        result = sqlite3_backup_step(backup, -1);
        if (result != SQLITE_BUSY && result != SQLITE_LOCKED) break;
      }
      // Releases the backup; only its code tells whether the copy was written in full.
      const int finished = sqlite3_backup_finish(backup);
      result = result == SQLITE_DONE ? finished : result;
    }
  }
  sqlite3_close(target);
  return result;
}

}  // namespace

bool VEKSqlite::copyTo(const char* destinationPath) {
  if (db_ == nullptr || destinationPath == nullptr) return false;
  lastResult_ = backupInto(db_, destinationPath, busyObserver_);
  return lastResult_ == SQLITE_OK;
}

bool VEKSqlite::copyFile(const char* sourcePath, const char* destinationPath,
                         int32_t* engineResult) {
  int result = SQLITE_CANTOPEN;
  std::u16string widePath;
  const VAVORadid::Outcome converted =
      sourcePath != nullptr && destinationPath != nullptr
          ? VAVORadid::StringUtils::utf8ToUtf16(sourcePath, widePath)
          : VAVORadid::Outcome(false);
  if (converted.isOutOfMemory()) {
    result = SQLITE_NOMEM;
  } else if (converted && platform::pathFileExists(widePath.c_str()) &&
             !platform::pathIsRegularFile(widePath.c_str())) {
    // A FIFO or a device would block the first read for ever, as for the connection's open.
    result = SQLITE_NOTADB;
  } else if (converted) {
    sqlite3* source = nullptr;
    result = sqlite3_open_v2(sourcePath, &source, SQLITE_OPEN_READONLY, nullptr);
    if (result == SQLITE_OK) {
      sqlite3_busy_timeout(source, kBusyTimeoutMilliseconds);
      result = backupInto(source, destinationPath, nullptr);
    }
    sqlite3_close(source);
  }
  if (engineResult != nullptr) *engineResult = result;
  return result == SQLITE_OK;
}

}  // namespace VEKWrapper
