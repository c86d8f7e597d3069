// The file a writable connection creates, and whether it may be deleted at close. The file is
// machine-wide: several installers may find it missing at the same moment, another may open it
// while this connection holds it and write records into it, or replace it altogether; none of
// their work may ever be deleted with it.
//
// So the connection makes a missing file itself, in one step that fails when anything is
// already there: of several connections racing, exactly one knows that it made the file, and it
// notes the file's identity. At close it deletes the file only while the path still names that
// very file and the file holds nothing but the schema this connection gave it.
//
// On Windows the engine opens the database without sharing it for deletion, so while the
// connection holds it nobody can delete it or rename another file over it; the identity check
// then guards only against a path that names another file through a changed mapping.
#include <sqlite3.h>

#include <new>
#include <string>

#include "storage/Schema.h"
#include "storage/Transaction.h"
#include "storage/VEKSqlite.h"
#include "util/FileUtils.h"
#include "util/Log.h"
#include "util/StringUtils.h"

namespace VEKWrapper {

namespace {

// Schema objects that are neither one of the eight tables nor the index of a primary key.
std::string countForeignObjectsStatement() {
  std::string names;
  for (const schema::Table& table : schema::kTables) {
    if (!names.empty()) names += ", ";
    names += "'" + std::string(table.name) + "'";
  }
  return "SELECT count(*) FROM sqlite_master WHERE NOT ((type = 'table' AND name IN (" + names +
         ")) OR (type = 'index' AND name LIKE 'sqlite_autoindex_%'))";
}

// Rows that this connection did not write: any row of the seven record tables, and any row of
// vek_meta but the two version rows.
std::string countForeignRowsStatement() {
  std::string sql = "SELECT 0";
  for (const schema::Table& table : schema::kTables) {
    if (std::string(table.name) == schema::kMetaTable) continue;
    sql += " + (SELECT count(*) FROM " + std::string(table.name) + ")";
  }
  // IS rather than =: a NULL would make the condition unknown and hide the row from the count.
  sql += std::string(" + (SELECT count(*) FROM vek_meta WHERE NOT ((Key IS '") +
         schema::kSchemaVersionKey + "' AND Value IS '" + schema::kCurrentVersionText +
         "') OR (Key IS '" + schema::kCompatibilityVersionKey + "' AND Value IS '" +
         schema::kCompatibilityVersionText + "')))";
  return sql;
}

// The two statements of the check at close, built once.
struct CreatedFileChecks {
  std::string countForeignObjects = countForeignObjectsStatement();
  std::string countForeignRows = countForeignRowsStatement();
};

const CreatedFileChecks& createdFileChecks() {
  static const CreatedFileChecks checks;
  return checks;
}

}  // namespace

bool VEKSqlite::prepareFile(bool writable) {
  createdFile_ = false;
  createdIdentity_.reset();
  schemaCreatedHere_ = false;
  widePath_.clear();
  VAVORadid::Outcome converted =
      VAVORadid::StringUtils::utf8ToUtf16(databasePath_.c_str(), widePath_);
  // The engine opens the UTF-8 path as it stands; a path that does not survive the round trip
  // would have this connection test and create one file while the engine opens another.
  std::string roundTrip;
  if (converted) converted = VAVORadid::StringUtils::utf16ToUtf8(widePath_.c_str(), roundTrip);
  if (!converted || roundTrip != databasePath_) {
    setLastResult(converted.isOutOfMemory() ? SQLITE_NOMEM : SQLITE_CANTOPEN);
    return false;
  }
  switch (platform::pathKind(widePath_.c_str())) {
    case platform::PathKind::kRegularFile:
    case platform::PathKind::kDirectory:  // left to the engine, which refuses to open it
      return true;
    case platform::PathKind::kOther:
      // A FIFO or a device is no database, and opening one can block for ever.
      setLastResult(SQLITE_NOTADB);
      return false;
    case platform::PathKind::kMissing:
      break;
  }
  createdFile_ = true;
  if (!writable) return true;  // the engine refuses to open a missing file read-only
  // Built now, so that the check at close needs no memory of its own.
  (void)createdFileChecks();
  platform::FileIdentity identity;
  switch (platform::createNewFile(widePath_.c_str(), &identity)) {
    case platform::NewFileResult::kCreated:
      createdIdentity_ = identity;
      break;
    case platform::NewFileResult::kExists:
      createdFile_ = false;  // another connection made it a moment ago
      break;
    case platform::NewFileResult::kFailed:
      break;  // the engine's open tells why (a folder that cannot be written, say)
  }
  return true;
}

bool VEKSqlite::pathNamesCreatedFile() const {
  platform::FileIdentity current;
  return createdIdentity_.has_value() && platform::fileIdentity(widePath_.c_str(), &current) &&
         current == *createdIdentity_;
}

bool VEKSqlite::mayDeleteCreatedFile() noexcept {
  // Memory that runs out while looking leaves the answer open: one more look, since a
  // schema-only file left behind is taken by every later session for another installer's.
  // Any other doubt keeps the file: keeping is always safe.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      if (!pathNamesCreatedFile()) return false;
      if (holdsOnlyOwnSchema()) return true;
      if (lastResult_ != SQLITE_NOMEM) return false;
    } catch (const std::bad_alloc&) {
    } catch (...) {
      return false;
    }
  }
  return false;
}

bool VEKSqlite::createdFileIsEmpty() const noexcept {
  try {
    uint64_t size = 0;
    return pathNamesCreatedFile() && platform::fileSize(widePath_.c_str(), &size) && size == 0;
  } catch (...) {
    return false;
  }
}

void VEKSqlite::deleteCreatedFile() noexcept {
  bool deleted = false;
  try {
    deleted = VAVORadid::FileUtils::deleteFile(widePath_);
  } catch (...) {
    deleted = false;
  }
  if (!deleted) logError(logSink_, u"Failed to delete empty file Path '%s'", databasePath_.c_str());
}

bool VEKSqlite::holdsOnlyOwnSchema() {
  // One read transaction, so that the answers come from one state of the file. Any failure
  // (a lock held elsewhere, a damaged file) keeps the file: keeping is always safe.
  //
  // A residual race stays: between the end of this check and the deletion another process can
  // still open the file and write. On POSIX the deletion then unlinks a file that process holds
  // open and its records are lost with it; Windows refuses to delete a file held open. Closing
  // that window would need a lock that outlives the connection, which the file format has not.
  Transaction reading(*this, kPlainTransaction);
  if (!reading.isActive()) return false;
  int32_t schemaObjects = -1;
  int32_t foreignObjects = -1;
  int32_t foreignRows = -1;
  const CreatedFileChecks& checks = createdFileChecks();
  bool pristine = executeQuery("SELECT count(*) FROM sqlite_master", countRow, &schemaObjects) &&
                  executeQuery(checks.countForeignObjects.c_str(), countRow, &foreignObjects) &&
                  foreignObjects == 0;
  // A file whose schema creation was rolled back holds no object at all. A schema that another
  // connection gave the file is that connection's to keep.
  if (pristine && schemaObjects > 0 && !schemaCreatedHere_) pristine = false;
  if (pristine && schemaObjects > 0) {
    pristine =
        executeQuery(checks.countForeignRows.c_str(), countRow, &foreignRows) && foreignRows == 0;
  }
  return pristine;
}

}  // namespace VEKWrapper
