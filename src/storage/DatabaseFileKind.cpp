#include "storage/DatabaseFileKind.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "platform/Platform.h"
#include "storage/RowHandlers.h"
#include "storage/Schema.h"
#include "util/StringUtils.h"

namespace VEKWrapper {

namespace {

// Every layout there has been holds the product table. Table names are compared as the engine
// compares them, without regard to case.
std::string countInstallationTables() {
  return std::string(
             "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND lower(name) = '") +
         schema::kProductInstallationInfo + "'";
}

DatabaseFileKind kindFromSchema(const char* path) {
  sqlite3* db = nullptr;
  DatabaseFileKind kind = DatabaseFileKind::kUnknown;
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    int32_t tables = -1;
    // Reading the statement reads the file's header and schema; no busy timeout, so a lock held
    // elsewhere gives kUnknown at once and the session's open waits for it as usual.
    const int result =
        sqlite3_exec(db, countInstallationTables().c_str(), countRow, &tables, nullptr);
    if (result == SQLITE_NOTADB) {
      kind = DatabaseFileKind::kNotADatabase;
    } else if (result == SQLITE_OK && tables >= 0) {
      kind =
          tables > 0 ? DatabaseFileKind::kInstallationDatabase : DatabaseFileKind::kOtherDatabase;
    }
  }
  sqlite3_close(db);
  return kind;
}

}  // namespace

DatabaseFileKind inspectDatabaseFile(const char* path) {
  std::u16string widePath;
  if (path == nullptr || path[0] == '\0' || !VAVORadid::StringUtils::utf8ToUtf16(path, widePath)) {
    return DatabaseFileKind::kUnknown;
  }
  if (!platform::pathFileExists(widePath.c_str())) return DatabaseFileKind::kMissing;
  // A FIFO would block the first read for ever.
  if (!platform::pathIsRegularFile(widePath.c_str())) return DatabaseFileKind::kNotAFile;
  uint64_t size = 0;
  if (platform::fileSize(widePath.c_str(), &size) && size == 0) return DatabaseFileKind::kEmpty;
  return kindFromSchema(path);
}

}  // namespace VEKWrapper
