/*
 * Builds SQL statements, runs them on the session's own connection and turns a failure into a
 * result code. Most reads collect their rows through one helper, while the reference and install
 * directory reads hand each row to the caller's handler. Recording a removal needs an order of
 * calls: startRecording, the changes, the reads of the recorded rows, and stopRecording last,
 * since it drops the tables those reads use. The recording lives in temporary tables, which belong
 * to one connection, so all of these calls must use the same communicator.
 */
#include "inspection/InspectionQueries.h"

#include <cstddef>
#include <cstdlib>
#include <string>

#include "inspection/InspectionConnection.h"
#include "records/MetaInfoKeys.h"
#include "records/RecordFilter.h"
#include "storage/RowHandlers.h"
#include "storage/Schema.h"
#include "storage/StatementText.h"

namespace VEKWrapper {

namespace {

constexpr const char* kSelectSchemaObjects =
    "SELECT type, name, tbl_name FROM sqlite_master ORDER BY type, name";

constexpr const char* kIntegrityCheck = "PRAGMA integrity_check";
constexpr const char* kIntegrityColumn = "integrity_check";

constexpr const char* kSelectObjectTables = "SELECT name, tbl_name FROM sqlite_master";
// Views and triggers have no b-tree and so no root page; the condition drops them. The third
// column gives this query the shape of the page statistics' one, so that a single loop in
// readSchemaMap reads both.
constexpr const char* kSelectRootPages =
    "SELECT rootpage AS page, tbl_name AS owner, '' AS kind FROM sqlite_master WHERE rootpage > 0";
// The page statistics walk every b-tree of the file, naming each page's tree and marking the
// pages it cannot read as "corrupted". Not every build of the engine has them.
constexpr const char* kSelectPageTrees =
    "SELECT s.pageno AS page, coalesce(m.tbl_name, s.name) AS owner, s.pagetype AS kind FROM "
    "dbstat AS s "
    "LEFT JOIN sqlite_master AS m ON m.name = s.name";
constexpr const char* kCorruptedPage = "corrupted";

constexpr const char* kSelectVersions =
    "SELECT Key, Value FROM vek_meta WHERE Key = 'schema_version' OR Key = "
    "'schema_compatibility_version'";

// IS rather than =, so that a row whose key columns hold NULL matches a product row that holds
// NULL there too, as the tool's other readers take both for the empty text.
constexpr const char* kSelectPackagesOfMissingProducts =
    "SELECT SAPCode, ProductVersion, ProcessorFamily, PackageName, PackageVersion "
    "FROM package_installation_info AS p WHERE NOT EXISTS (SELECT 1 FROM "
    "product_installation_info AS i WHERE i.SAPCode IS p.SAPCode AND i.ProductVersion IS "
    "p.ProductVersion AND i.ProcessorFamily IS p.ProcessorFamily) "
    "ORDER BY SAPCode, ProductVersion, ProcessorFamily, PackageName, PackageVersion";
constexpr const char* kSelectPackageReferencesOfMissingProducts =
    "SELECT SAPCode, ProductVersion, ProcessorFamily, PackageName, PackageVersion "
    "FROM Package_reference_info AS p WHERE NOT EXISTS (SELECT 1 FROM "
    "product_installation_info AS i WHERE i.SAPCode IS p.SAPCode AND i.ProductVersion IS "
    "p.ProductVersion AND i.ProcessorFamily IS p.ProcessorFamily) "
    "ORDER BY SAPCode, ProductVersion, ProcessorFamily, PackageName, PackageVersion";

// The columns of both package selects, in the order they list them; a change to one of the three
// needs the same change in the others.
std::vector<std::string> packageColumns() {
  return {columns::kSapCode, columns::kProductVersion, columns::kProcessorFamily,
          columns::kPackageName, columns::kPackageVersion};
}

// The primary key's index lacks Type, so this select reads the table itself, in stored order,
// as the library's query of what one product uses does.
std::string selectReferences() {
  // Walked twice, for the values and then for their typeof(), with Type in between. The storage
  // class of a key cell therefore stands seven places after its value: SAPCode is value 0 and its
  // class value 7, and the last class is value 12, which makes the 13 of kReferenceValues.
  const char* const keyColumns[] = {columns::kSapCode,
                                    columns::kProductVersion,
                                    columns::kProcessorFamily,
                                    columns::kReferencingSapCode,
                                    columns::kReferencingProductVersion,
                                    columns::kReferencingProcessorFamily};
  std::string sql = "SELECT ";
  for (const char* column : keyColumns) sql += std::string(column) + ", ";
  sql += columns::kType;
  for (const char* column : keyColumns) sql += std::string(", typeof(") + column + ")";
  return sql + " FROM " + schema::kProductReferenceInfo;
}

// Whether the key cell `column` is one no query of the library matches: not text, or a text
// with a NUL character in it, which every reader of the engine's C texts cuts short there and
// the engine compares whole.
std::string unmatchedCell(const std::string& column) {
  // With both arguments BLOBs, instr() gives the position in bytes, counted from 1, of the first
  // zero byte, or 0 when there is none: the bytes 41 00 42 give 2, so that cell is unmatched. A
  // NULL cell is caught by typeof(), which says 'null'. The outer parentheses let callers join
  // several of these tests.
  return "(typeof(" + column + ") <> 'text' OR instr(CAST(" + column + " AS BLOB), X'00') > 0)";
}

// Appends the rows to `rows`; on failure the engine's code, mapped.
int32_t select(VEKDBCommunicator& communicator, const char* sql, ResultRows& rows) {
  // Rows that arrived before a failure stay in `rows`; integrityCheck and readSchemaMap rely on
  // that.
  return InspectionConnection::of(communicator).executeQuery(sql, appendResultRow, &rows)
             ? VEKDB_OK
             : communicator.failedStatementResult();
}

}  // namespace

// Rows go to the handler as they are read and are not collected here, so after a failure part-way
// the handler has already seen the rows before it.
int32_t eachReference(VEKDBCommunicator& communicator, RowHandler handler, void* argument) {
  static const std::string kSelectReferences = selectReferences();
  return InspectionConnection::of(communicator)
                 .executeQuery(kSelectReferences.c_str(), handler, argument)
             ? VEKDB_OK
             : communicator.failedStatementResult();
}

// A quote inside the name would otherwise end the identifier early: a"b becomes "a""b".
std::string quotedIdentifier(const std::string& name) {
  std::string quoted = "\"";
  for (const char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

int32_t schemaObjects(VEKDBCommunicator& communicator, ResultRows& rows) {
  // A new object drops whatever rows the caller's held, even when the select then fails.
  rows = ResultRows({"type", "name", "tbl_name"});
  return select(communicator, kSelectSchemaObjects, rows);
}

int32_t tableColumns(VEKDBCommunicator& communicator, const std::string& table,
                     std::vector<std::string>& names) {
  ResultRows rows({"name"});
  const std::string sql = "PRAGMA table_info(" + quotedIdentifier(table) + ")";
  const int32_t result = select(communicator, sql.c_str(), rows);
  if (result != VEKDB_OK) return result;
  // Cleared only after the read succeeded, so on failure the caller's list is unchanged.
  names.clear();
  for (int32_t i = 0; i < rows.rowCount(); ++i) names.push_back(rows.cell(i, 0));
  return VEKDB_OK;
}

int32_t statementCompiles(VEKDBCommunicator& communicator, const std::string& statement,
                          bool& compiles) {
  // EXPLAIN makes the engine compile the statement, with the triggers it would fire, and return
  // the program instead of running it. The prefix covers only the first statement, so `statement`
  // must be a single one: anything after a semicolon would be run.
  const std::string sql = "EXPLAIN " + statement;
  compiles = InspectionConnection::of(communicator).executeQuery(sql.c_str(), ignoreRows, nullptr);
  if (compiles) return VEKDB_OK;
  const int32_t result = communicator.failedStatementResult();
  // These four codes say nothing about the statement itself, so they are returned, and `compiles`
  // has no meaning then. Any other failure, such as a missing table or column, is the answer
  // sought: VEKDB_OK with `compiles` false.
  const bool fileFailed = result == VEKDB_BUSY || result == VEKDB_IO_ERROR ||
                          result == VEKDB_CORRUPT || result == VEKDB_OUT_OF_MEMORY;
  return fileFailed ? result : VEKDB_OK;
}

int32_t rowsWithNonTextKeys(VEKDBCommunicator& communicator, const std::string& table,
                            const std::vector<std::string>& keyColumns, int64_t& count) {
  count = 0;
  // Without key columns the WHERE clause would be empty and the statement would not parse.
  if (keyColumns.empty()) return VEKDB_OK;
  // One result row per matching table row, so a row with two unmatched key cells still counts
  // once.
  std::string sql = "SELECT 1 FROM " + quotedIdentifier(table) + " WHERE ";
  for (std::size_t i = 0; i < keyColumns.size(); ++i) {
    sql += (i == 0 ? "" : " OR ") + unmatchedCell(quotedIdentifier(keyColumns[i]));
  }
  return InspectionConnection::of(communicator).executeQuery(sql.c_str(), tallyRow, &count)
             ? VEKDB_OK
             : communicator.failedStatementResult();
}

namespace {

// Names a recording table by the index in schema::kTables: index 2 gives vekdb_removed_2 and
// vekdb_added_2. Creating, reading and dropping all take the name from here, so they cannot drift
// apart.
std::string recordTable(std::size_t table, bool removed) {
  return std::string(removed ? "vekdb_removed_" : "vekdb_added_") + std::to_string(table);
}

// "prefix.c1, prefix.c2, ..." over the table's declared columns.
std::string columnList(const schema::Table& table, const std::string& prefix) {
  std::string list;
  for (std::size_t c = 0; c < table.columnCount; ++c) {
    list += (c == 0 ? "" : ", ") + prefix + quotedIdentifier(table.columns[c]);
  }
  return list;
}

// For texts whose rows do not matter; one text may hold several statements, as the recording calls
// pass them.
int32_t run(VEKDBCommunicator& communicator, const std::string& sql) {
  return InspectionConnection::of(communicator).executeQuery(sql.c_str(), ignoreRows, nullptr)
             ? VEKDB_OK
             : communicator.failedStatementResult();
}

}  // namespace

// `table` must be a valid index into schema::kTables. A second call for the same table before
// stopRecording fails, because the temporary tables already exist.
int32_t startRecording(VEKDBCommunicator& communicator, std::size_t table) {
  const schema::Table& recorded = schema::kTables[table];
  const std::string removed = recordTable(table, true);
  const std::string added = recordTable(table, false);
  // The schema is spelled out so that the triggers attach to the file's table even if a temporary
  // table has the same name.
  const std::string name = std::string("main.") + quotedIdentifier(recorded.name);
  // Column names without types give the temporary columns no affinity, so a recorded cell keeps
  // the storage class it had: a number stays a number and a BLOB a BLOB.
  const std::string columnsOnly = columnList(recorded, "");
  const std::string oldRow = columnList(recorded, "old.");
  const std::string newRow = columnList(recorded, "new.");
  const std::string prefix = "vekdb_record_" + std::to_string(table);
  // Inside a trigger the tables are named without their schema; the temporary one comes first.
  return run(communicator,
             "CREATE TEMP TABLE " + removed + " (" + columnsOnly + "); CREATE TEMP TABLE " + added +
                 " (" + columnsOnly + "); CREATE TEMP TRIGGER " + prefix +
                 "_delete AFTER DELETE ON " + name + " BEGIN INSERT INTO " + removed + " VALUES (" +
                 oldRow + "); END; CREATE TEMP TRIGGER " + prefix + "_insert AFTER INSERT ON " +
                 name + " BEGIN INSERT INTO " + added + " VALUES (" + newRow +
                 "); END; CREATE TEMP TRIGGER " + prefix + "_update AFTER UPDATE ON " + name +
                 " BEGIN INSERT INTO " + removed + " VALUES (" + oldRow + "); INSERT INTO " +
                 added + " VALUES (" + newRow + "); END");
}

// The triggers go before the tables, since a trigger left without its recording table would make
// later changes to the recorded table fail. IF EXISTS allows a call after a startRecording that
// failed part-way, and the temp. prefix keeps the drops away from the file's own objects.
void stopRecording(VEKDBCommunicator& communicator, std::size_t table) {
  const std::string prefix = "temp.vekdb_record_" + std::to_string(table);
  (void)run(communicator, "DROP TRIGGER IF EXISTS " + prefix + "_delete; DROP TRIGGER IF EXISTS " +
                              prefix + "_insert; DROP TRIGGER IF EXISTS " + prefix +
                              "_update; DROP TABLE IF EXISTS temp." + recordTable(table, true) +
                              "; DROP TABLE IF EXISTS temp." + recordTable(table, false));
}

int32_t recordedRows(VEKDBCommunicator& communicator, std::size_t table, bool removed,
                     ResultRows& rows) {
  // The recording tables declare no key, so their rowid rises with each insert and sorting by it
  // gives the order of recording. That order holds within one table only: the removed and the
  // added rows share no common sequence. `rows` is not started afresh here; the select appends to
  // what the caller passes.
  const std::string sql = "SELECT " + columnList(schema::kTables[table], "") + " FROM temp." +
                          recordTable(table, removed) + " ORDER BY rowid";
  return select(communicator, sql.c_str(), rows);
}

int32_t recordedRowsStillPresent(VEKDBCommunicator& communicator, std::size_t table,
                                 ResultRows& rows) {
  const schema::Table& recorded = schema::kTables[table];
  std::string matches;
  // IS takes two NULLs as equal, where = would give NULL and a row with a NULL cell would never be
  // found again.
  for (std::size_t c = 0; c < recorded.columnCount; ++c) {
    const std::string column = quotedIdentifier(recorded.columns[c]);
    matches += (c == 0 ? "" : " AND ") + std::string("m.") + column + " IS r." + column;
  }
  // Compares with the table as it stands at the call, so it belongs after the changes. A row
  // deleted and inserted again with the same values is returned; a row updated to other values is
  // not, unless some row holds the old values. A row recorded as deleted twice can come back
  // twice.
  const std::string sql = "SELECT " + columnList(recorded, "r.") + " FROM temp." +
                          recordTable(table, true) + " AS r WHERE EXISTS (SELECT 1 FROM main." +
                          quotedIdentifier(recorded.name) + " AS m WHERE " + matches + ")";
  return select(communicator, sql.c_str(), rows);
}

int32_t productRowsWithNonTextKeys(VEKDBCommunicator& communicator, ResultRows& rows) {
  static const std::string kSelectProductRowsWithNonTextKeys =
      std::string(
          "SELECT SAPCode, ProductVersion, ProcessorFamily FROM "
          "product_installation_info WHERE ") +
      unmatchedCell(columns::kSapCode) + " OR " + unmatchedCell(columns::kProductVersion) + " OR " +
      unmatchedCell(columns::kProcessorFamily);
  // One unmatched key cell of the three is enough for a row to be listed here.
  rows = ResultRows({columns::kSapCode, columns::kProductVersion, columns::kProcessorFamily});
  return select(communicator, kSelectProductRowsWithNonTextKeys.c_str(), rows);
}

int32_t integrityCheck(VEKDBCommunicator& communicator, std::vector<std::string>& messages) {
  ResultRows rows({kIntegrityColumn});
  const int32_t result = select(communicator, kIntegrityCheck, rows);
  messages.clear();
  // Copied whatever the result, so that the lines given before an error reach the caller; the list
  // is complete only with VEKDB_OK.
  for (int32_t i = 0; i < rows.rowCount(); ++i) messages.push_back(rows.cell(i, 0));
  return result;
}

void readSchemaMap(VEKDBCommunicator& communicator, SchemaMap& map) {
  map = SchemaMap{};
  ResultRows objects({"name", "tbl_name"});
  // A map drawn as far as the file allows: a failure part-way keeps the rows before it, and a
  // build without the page statistics leaves the root pages.
  (void)select(communicator, kSelectObjectTables, objects);
  for (int32_t i = 0; i < objects.rowCount(); ++i) {
    // When a name comes twice, as a trigger may share its table's name, emplace keeps the first
    // row.
    map.objectTables.emplace(objects.cell(i, 0), objects.cell(i, 1));
  }
  // The root pages come first, and emplace never replaces an entry: if the schema says page 5
  // belongs to table t, a later row of the statistics for page 5 changes nothing. The statistics
  // only add the pages below the roots, and the schema's own pages, under the name they give them.
  for (const char* sql : {kSelectRootPages, kSelectPageTrees}) {
    ResultRows rows({"page", "owner", "kind"});
    (void)select(communicator, sql, rows);
    for (int32_t i = 0; i < rows.rowCount(); ++i) {
      const int64_t page = std::strtoll(rows.cell(i, 0).c_str(), nullptr, 10);
      map.pageTables.emplace(page, rows.cell(i, 1));
      // Tested apart from the emplace, so a root page already in the map is still noted as
      // damaged.
      if (rows.cell(i, 2) == kCorruptedPage) map.corruptedPages.push_back(page);
    }
  }
}

int32_t storedVersions(VEKDBCommunicator& communicator, StoredVersions& versions) {
  ResultRows rows({columns::kKey, columns::kValue});
  const int32_t result = select(communicator, kSelectVersions, rows);
  if (result != VEKDB_OK) return result;
  // Emptied only after a successful read: a failure leaves the caller's values, while a missing
  // row leaves its optional empty.
  versions = StoredVersions{};
  for (int32_t i = 0; i < rows.rowCount(); ++i) {
    // The query returns two keys only, so a row that is not the schema version is the
    // compatibility version. A third key in the query would need its own case here.
    auto& slot = rows.cell(i, 0) == schema::kSchemaVersionKey ? versions.schemaVersion
                                                              : versions.compatibilityVersion;
    slot = rows.cell(i, 1);
  }
  return VEKDB_OK;
}

// `rows` must come prepared for the five columns, since this function only appends to it. With no
// keys the list reads IN (), which SQLite accepts and which matches nothing, so the result is
// VEKDB_OK without rows.
int32_t metaRowsWithKeys(VEKDBCommunicator& communicator, const std::vector<std::string>& keys,
                         ResultRows& rows) {
  std::string sql =
      "SELECT SAPCode, ProductVersion, ProcessorFamily, Key, Value FROM "
      "product_installation_meta_info WHERE Key IN (";
  // Literals as every statement of the core writes them, quotes doubled.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += makeValueLiteral(keys[i]);
  }
  sql += ") ORDER BY SAPCode, ProductVersion, ProcessorFamily, Key";
  return select(communicator, sql.c_str(), rows);
}

// The select sets no order, so the handler must not count on one.
int32_t eachInstallDir(VEKDBCommunicator& communicator, RowHandler handler, void* argument) {
  // The key compared as the lookup binds it, so a Key cell that holds a BLOB is no match either.
  const std::string sql =
      "SELECT SAPCode, ProductVersion, ProcessorFamily, Value FROM product_installation_meta_info "
      "WHERE Key = " +
      makeValueLiteral(kInstallDirKey) +
      " AND typeof(SAPCode) = 'text' AND typeof(ProductVersion) = 'text' AND "
      "typeof(ProcessorFamily) = 'text'";
  return InspectionConnection::of(communicator).executeQuery(sql.c_str(), handler, argument)
             ? VEKDB_OK
             : communicator.failedStatementResult();
}

int32_t newestActionTime(VEKDBCommunicator& communicator, std::optional<std::string>& time) {
  time.reset();
  // max() orders the cells as ORDER BY does, and leaves out only NULL, which that order puts last.
  ResultRows rows({"newest", "actions"});
  const int32_t result =
      select(communicator,
             "SELECT max(TimeOfAction) AS newest, count(*) AS actions FROM user_action_info", rows);
  if (result != VEKDB_OK) return result;
  // max() gives one row even for an empty table, with NULL in it, just as it does when every time
  // is NULL. The count tells them apart: with 0 actions `time` stays unset, with 3 actions that
  // all lack a time it is set to the NULL cell's text.
  if (rows.rowCount() > 0 && rows.cell(0, 1) != "0") time = rows.cell(0, 0);
  return VEKDB_OK;
}

// All three key cells must match for a product to count as present: a package of version 2.0 is
// listed when only version 1.0 of its product is installed.
int32_t packagesOfMissingProducts(VEKDBCommunicator& communicator, ResultRows& rows) {
  rows = ResultRows(packageColumns());
  return select(communicator, kSelectPackagesOfMissingProducts, rows);
}

int32_t packageReferencesOfMissingProducts(VEKDBCommunicator& communicator, ResultRows& rows) {
  rows = ResultRows(packageColumns());
  return select(communicator, kSelectPackageReferencesOfMissingProducts, rows);
}

}  // namespace VEKWrapper
