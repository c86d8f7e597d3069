#include "storage/VEKSqlite.h"

#include <sqlite3.h>

#include <cstring>
#include <new>

#include "platform/Platform.h"
#include "util/Log.h"

namespace VEKWrapper {

using VAVORadid::logError;
using VAVORadid::logInfo;
using VAVORadid::logNarrow;
using VAVORadid::logText;

namespace {

// The engine is C and must never be unwound through: an exception thrown by a row handler would
// leave its statement active, and the connection could then no longer be closed. The handler
// runs inside this guard instead, which stops the statement and notes the engine code that the
// exception stands for.
struct GuardedRowHandler {
  RowHandler handler;
  void* argument;
  int32_t failure = SQLITE_OK;
};

int callGuardedRowHandler(void* guard, int columnCount, char** values, char** names) {
  auto& guarded = *static_cast<GuardedRowHandler*>(guard);
  try {
    return guarded.handler(guarded.argument, columnCount, values, names);
  } catch (const std::bad_alloc&) {
    guarded.failure = SQLITE_NOMEM;
  } catch (...) {
    guarded.failure = SQLITE_ERROR;
  }
  return 1;
}

}  // namespace

BusyWait::BusyWait(BusyObserver* observer) : observer_(observer) {
  // The clock is read only for a program that watches; the library's sessions set no observer.
  if (observer_ != nullptr) start_ = std::chrono::steady_clock::now();
}

BusyWait::~BusyWait() {
  if (waited_) observer_->waitOver();
}

void BusyWait::retrying() {
  if (observer_ == nullptr) return;
  waited_ = true;
  observer_->waiting(std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start_));
}

VEKSqlite::~VEKSqlite() { closeDB(); }

bool VEKSqlite::initWithDBPath(const char* path, bool writable) {
  return openFile(path, writable) && runSchemaStep();
}

bool VEKSqlite::openFile(const char* path, bool writable) {
  if (path == nullptr) {
    logNarrow(logSink_, "VEKSqlite::initWithDBPath NULL parameter");
    return false;
  }
  databasePath_ = path;
  upgradedFrom_.reset();
  writable_ = writable;
  if (!prepareFile(writable)) {
    logNarrow(logSink_, "Error unable to open Sqlite Data base from the path: %s", path);
    return false;
  }

  const int flags = writable ? (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) : SQLITE_OPEN_READONLY;
  setLastResult(sqlite3_open_v2(path, &db_, flags, nullptr));
  if (lastResult_ != SQLITE_OK) {
    logNarrow(logSink_, "Error unable to open Sqlite Data base from the path: %s", path);
    return false;
  }
  logNarrow(logSink_, "Success sqlite3_open from the path: %s", path);
  const std::optional<std::chrono::milliseconds> patience =
      busyObserver_ != nullptr ? busyObserver_->patience() : std::nullopt;
  statementAttempts_ = patience ? 1 : kStatementAttempts;
  sqlite3_busy_timeout(db_,
                       patience ? static_cast<int>(patience->count()) : kBusyTimeoutMilliseconds);
  return true;
}

bool VEKSqlite::runSchemaStep() {
  if (createOrUpdateVEKDbSchema()) {
    logInfo(logSink_, u"VEK Database is Up To Date");
    return true;
  }
  logNarrow(logSink_, "Could not createOrUpdateVEKDbSchema.");
  return false;
}

bool VEKSqlite::inTransaction() const {
  // An engine call beyond open, busy timeout, exec, free and close: only the engine knows whether
  // a transaction that a trigger or a failure may have ended is still open.
  return db_ != nullptr && sqlite3_get_autocommit(db_) == 0;
}

bool VEKSqlite::closeDB() {
  if (db_ == nullptr) {
    // An open that the engine refused before it gave a handle leaves the empty file that this
    // connection made for it.
    if (createdIdentity_ && createdFileIsEmpty()) deleteCreatedFile();
    createdIdentity_.reset();
    return true;
  }

  // A transaction left open by an operation cut short (an exception inside the schema step)
  // would be rolled back by the close anyway; ending it first lets the check below see the file
  // as the close leaves it.
  if (inTransaction()) (void)executeStatement("ROLLBACK TRANSACTION ");

  // Decided before the close, while this connection still holds the file open (so its identity
  // cannot pass to another file) and can look inside it.
  const bool mayDelete = createdIdentity_ && mayDeleteCreatedFile();

  int result = sqlite3_close(db_);
  for (int attempt = 1; result == SQLITE_BUSY && attempt < kCloseAttempts; ++attempt) {
    platform::sleepMilliseconds(kClosePauseMilliseconds);
    result = sqlite3_close(db_);
  }
  setLastResult(result);
  logInfo(logSink_, u"VEKSqlite closeDB status %d", static_cast<int32_t>(result));
  if (result != SQLITE_OK) {
    // The handle stays, so that a later close (at the latest the destructor's) tries again.
    logError(logSink_, u"Failed to close VEKSqlite DB");
    return false;
  }
  db_ = nullptr;
  // A failed open that wrote no page at all leaves an empty file, which nobody can have put
  // records into either.
  if (createdIdentity_ && (mayDelete || createdFileIsEmpty())) deleteCreatedFile();
  createdIdentity_.reset();
  return true;
}

void VEKSqlite::keepStatementError(const char* text) noexcept {
  std::size_t length = text != nullptr ? std::strlen(text) : 0;
  if (length >= kStatementErrorRoom) length = kStatementErrorRoom - 1;
  std::memcpy(failure_.text, text != nullptr ? text : "", length);
  failure_.text[length] = '\0';
}

VEKSqlite::StatementFailure VEKSqlite::keptFailure() const noexcept {
  StatementFailure kept = failure_;
  kept.result = lastResult_;
  return kept;
}

void VEKSqlite::restoreFailure(const StatementFailure& failure) noexcept {
  setLastResult(failure.result);
  keepStatementError(failure.text);
}

bool VEKSqlite::executeQuery(const char* sql, RowHandler rowHandler, void* handlerArgument) {
  if (db_ == nullptr) {
    logText(logSink_, u"VEKSqlite not initialized. Not executing the SQL Query");
    keepStatementError(nullptr);  // no statement ran, so no earlier one's message stands for it
    return false;
  }
  GuardedRowHandler guard{rowHandler, handlerArgument};
  const RowHandler callback = rowHandler != nullptr ? callGuardedRowHandler : nullptr;
  char* errorText = nullptr;
  BusyWait wait(busyObserver_);
  int result = sqlite3_exec(db_, sql, callback, &guard, &errorText);
  // Each attempt already waits through the busy timeout, so the retries follow at once.
  for (int attempt = 1; result == SQLITE_BUSY && attempt < statementAttempts_; ++attempt) {
    sqlite3_free(errorText);
    errorText = nullptr;
    wait.retrying();
    result = sqlite3_exec(db_, sql, callback, &guard, &errorText);
  }
  if (guard.failure != SQLITE_OK) result = guard.failure;
  setLastResult(result);
  // A row handler's own failure is not the engine's to explain.
  keepStatementError(result == SQLITE_OK || guard.failure != SQLITE_OK ? nullptr : errorText);
  if (result == SQLITE_OK) {
    sqlite3_free(errorText);
    return true;
  }
  if (errorText != nullptr) {
    logNarrow(logSink_, "error : %s", errorText);
    sqlite3_free(errorText);
  }
  return false;
}

}  // namespace VEKWrapper
