/*
 * Answers questions about the records file as a whole: the engine's own integrity check, the
 * stored version texts, the meta-information rows under chosen keys, and the package rows whose
 * product row is gone. Each function passes a statement and its bound values through one helper,
 * which turns a failure into the communicator's result code. The cells are then read by position,
 * so the column names given to a ResultRows must keep the order the reader expects.
 */
#include "records/CheckQueries.h"

#include "records/RecordFilter.h"
#include "storage/Schema.h"

namespace VEKWrapper {

namespace {

constexpr const char* kIntegrityCheck = "PRAGMA integrity_check";
constexpr const char* kIntegrityColumn = "integrity_check";

constexpr const char* kSelectVersions = "SELECT Key, Value FROM vek_meta WHERE Key = ? OR Key = ?";

// IS rather than =, so that a row whose key columns hold NULL matches a product row that holds
// NULL there too, as the tool's other readers take both for the empty text.
constexpr const char* kSelectPackagesOfMissingProducts =
    "SELECT SAPCode, ProductVersion, ProcessorFamily, PackageName, PackageVersion "
    "FROM package_installation_info AS p WHERE NOT EXISTS (SELECT 1 FROM "
    "product_installation_info AS i WHERE i.SAPCode IS p.SAPCode AND i.ProductVersion IS "
    "p.ProductVersion AND i.ProcessorFamily IS p.ProcessorFamily) "
    "ORDER BY SAPCode, ProductVersion, ProcessorFamily, PackageName, PackageVersion";
// Only the product row is looked for: a reference whose package row is gone, but whose product is
// still there, is not listed.
constexpr const char* kSelectPackageReferencesOfMissingProducts =
    "SELECT SAPCode, ProductVersion, ProcessorFamily, PackageName, PackageVersion "
    "FROM Package_reference_info AS p WHERE NOT EXISTS (SELECT 1 FROM "
    "product_installation_info AS i WHERE i.SAPCode IS p.SAPCode AND i.ProductVersion IS "
    "p.ProductVersion AND i.ProcessorFamily IS p.ProcessorFamily) "
    "ORDER BY SAPCode, ProductVersion, ProcessorFamily, PackageName, PackageVersion";

std::vector<std::string> packageColumns() {
  return {columns::kSapCode, columns::kProductVersion, columns::kProcessorFamily,
          columns::kPackageName, columns::kPackageVersion};
}

// `values` fill the question marks from left to right; statements without any pass an empty list.
int32_t select(VEKDBCommunicator& communicator, const char* sql,
               const std::vector<std::string>& values, ResultRows& rows) {
  return communicator.connection().selectWithBoundValues(sql, values, rows)
             ? VEKDB_OK
             : communicator.failedStatementResult();
}

}  // namespace

// VEKDB_OK means only that the check ran. SQLite reports a sound file as the single row "ok" and
// problems as rows of text, so the caller has to read `messages`. A failed check leaves them as
// they were.
int32_t integrityCheck(VEKDBCommunicator& communicator, std::vector<std::string>& messages) {
  ResultRows rows({kIntegrityColumn});
  const int32_t result = select(communicator, kIntegrityCheck, {}, rows);
  if (result != VEKDB_OK) return result;
  messages.clear();
  for (int32_t i = 0; i < rows.rowCount(); ++i) messages.push_back(rows.cell(i, 0));
  return VEKDB_OK;
}

int32_t storedVersions(VEKDBCommunicator& communicator, StoredVersions& versions) {
  ResultRows rows({columns::kKey, columns::kValue});
  const int32_t result =
      select(communicator, kSelectVersions,
             {schema::kSchemaVersionKey, schema::kCompatibilityVersionKey}, rows);
  if (result != VEKDB_OK) return result;
  // Reset only after the query succeeded: a failure keeps the caller's old values, while a key
  // without a row leaves its field at the default.
  versions = StoredVersions{};
  for (int32_t i = 0; i < rows.rowCount(); ++i) {
    // Rows may come in either order, so the key decides. The statement admits just two keys, hence
    // whatever is not the schema version is the compatibility version.
    auto& slot = rows.cell(i, 0) == schema::kSchemaVersionKey ? versions.schemaVersion
                                                              : versions.compatibilityVersion;
    slot = rows.cell(i, 1);
  }
  return VEKDB_OK;
}

// Unlike the two package queries below, this one leaves it to the caller to set up the columns of
// `rows`.
int32_t metaRowsWithKeys(VEKDBCommunicator& communicator, const std::vector<std::string>& keys,
                         ResultRows& rows) {
  std::string sql =
      "SELECT SAPCode, ProductVersion, ProcessorFamily, Key, Value FROM "
      "product_installation_meta_info WHERE Key IN (";
  // One placeholder per key, so that key texts are bound and never become part of the SQL: two
  // keys give "IN (?, ?)". No keys give "IN ()", which SQLite accepts and which matches nothing.
  for (std::size_t i = 0; i < keys.size(); ++i) sql += i == 0 ? "?" : ", ?";
  sql += ") ORDER BY SAPCode, ProductVersion, ProcessorFamily, Key";
  return select(communicator, sql.c_str(), keys, rows);
}

int32_t packagesOfMissingProducts(VEKDBCommunicator& communicator, ResultRows& rows) {
  // Replaced before the query runs, so the caller's earlier rows are gone even when it fails.
  rows = ResultRows(packageColumns());
  return select(communicator, kSelectPackagesOfMissingProducts, {}, rows);
}

int32_t packageReferencesOfMissingProducts(VEKDBCommunicator& communicator, ResultRows& rows) {
  rows = ResultRows(packageColumns());
  return select(communicator, kSelectPackageReferencesOfMissingProducts, {}, rows);
}

}  // namespace VEKWrapper
