// The connection's open of a damaged file, for the check alone: nothing the library's six
// functions reach, so it is built into the static core and never into the shared library or
// the DLL.
#include <sqlite3.h>

#include "storage/VEKSqlite.h"

namespace VEKWrapper {

namespace {

// query_only refuses every write, whatever the open allowed. writable_schema makes the engine
// keep reading a schema row whose root page it finds out of range instead of refusing the whole
// file; with writes refused, nothing of the schema can change through it.
constexpr const char* kReadPastDamage = "PRAGMA query_only = ON; PRAGMA writable_schema = ON";

}  // namespace

bool VEKSqlite::openPastDamage(const char* path) {
  if (path == nullptr || db_ != nullptr) return false;
  databasePath_ = path;
  upgradedFrom_.reset();
  writable_ = false;
  if (!prepareFile(false)) return false;
  setLastResult(sqlite3_open_v2(path, &db_, SQLITE_OPEN_READONLY, nullptr));
  if (lastResult_ != SQLITE_OK) return false;
  sqlite3_busy_timeout(db_, kBusyTimeoutMilliseconds);
  return executeStatement(kReadPastDamage);
}

}  // namespace VEKWrapper
