// Whether a file this connection created may be deleted at close. The file is machine-wide:
// another installer may have opened it while this connection held it and written records into
// it, and those must never be deleted with it.
#include <string>

#include "storage/Schema.h"
#include "storage/VEKSqlite.h"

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

}  // namespace

bool VEKSqlite::holdsOnlyOwnSchema() {
  // One read transaction, so that the answers come from one state of the file. Any failure
  // (a lock held elsewhere, a damaged file) keeps the file: keeping is always safe.
  //
  // A residual race stays: between the end of this check and the deletion another process can
  // still open the file and write. On POSIX the deletion then unlinks a file that process holds
  // open and its records are lost with it; Windows refuses to delete a file held open. Closing
  // that window would need a lock that outlives the connection, which the file format has not.
  if (!executeStatement("BEGIN TRANSACTION ")) return false;
  int32_t schemaObjects = -1;
  int32_t foreignObjects = -1;
  int32_t foreignRows = -1;
  const std::string foreignObjectsSql = countForeignObjectsStatement();
  bool pristine = executeQuery("SELECT count(*) FROM sqlite_master", countRow, &schemaObjects) &&
                  executeQuery(foreignObjectsSql.c_str(), countRow, &foreignObjects) &&
                  foreignObjects == 0;
  // A file whose schema creation was rolled back holds no object at all.
  if (pristine && schemaObjects > 0) {
    const std::string foreignRowsSql = countForeignRowsStatement();
    pristine = executeQuery(foreignRowsSql.c_str(), countRow, &foreignRows) && foreignRows == 0;
  }
  (void)executeStatement("ROLLBACK TRANSACTION ");
  return pristine;
}

}  // namespace VEKWrapper
