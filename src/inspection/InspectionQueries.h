// The read-only statements of the inspection core beyond the library's own: every reference row
// with the storage classes of its key cells, the engine's integrity check, the stored version
// rows, the meta-information values that name other versions, and packages left by products
// that are gone. Each returns a VEKDB_* result code and changes nothing.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "records/VEKDBCommunicator.h"
#include "storage/ResultRows.h"
#include "storage/RowHandlers.h"

namespace VEKWrapper {

// Every row of product_reference_info in stored order, to `handler` with thirteen values: the
// seven columns (SAPCode, ProductVersion, ProcessorFamily, ReferencingSAPCode,
// ReferencingProductVersion, ReferencingProcessorFamily, Type), then the storage class of each
// of the six key cells as typeof() names it.
inline constexpr int kReferenceValues = 13;
int32_t eachReference(VEKDBCommunicator& communicator, RowHandler handler, void* argument);

// The file's schema objects: rows of type, name and tbl_name, sorted by type and name.
int32_t schemaObjects(VEKDBCommunicator& communicator, ResultRows& rows);

// The names of a table's (or view's) columns in their stored order; empty when there is none.
int32_t tableColumns(VEKDBCommunicator& communicator, const std::string& table,
                     std::vector<std::string>& names);

// Whether the engine can still compile `statement` (it is explained, never run): VEKDB_OK with
// `compiles` telling; a lock, damage or want of memory fails as itself instead.
int32_t statementCompiles(VEKDBCommunicator& communicator, const std::string& statement,
                          bool& compiles);

// How many rows of `table` hold something other than text, or a text with a NUL character, in
// one of `keyColumns`.
int32_t rowsWithNonTextKeys(VEKDBCommunicator& communicator, const std::string& table,
                            const std::vector<std::string>& keyColumns, int64_t& count);

// The record of a removal, for the table at `table` in schema::kTables: temporary tables of
// the rows deleted from it and of the rows written into it (an update counts as both), filled by
// temporary triggers; nothing of it is written to the database file.
int32_t startRecording(VEKDBCommunicator& communicator, std::size_t table);
void stopRecording(VEKDBCommunicator& communicator, std::size_t table);
// The recorded rows deleted (or else written), every declared column, in recording order.
int32_t recordedRows(VEKDBCommunicator& communicator, std::size_t table, bool removed,
                     ResultRows& rows);
// The recorded deleted rows that the table holds again, found by every column's value.
int32_t recordedRowsStillPresent(VEKDBCommunicator& communicator, std::size_t table,
                                 ResultRows& rows);

// The product rows with a key cell that is not text or holds a NUL character (SAPCode,
// ProductVersion, ProcessorFamily as the engine reads them): rows the listing shows but no query
// of the library finds.
int32_t productRowsWithNonTextKeys(VEKDBCommunicator& communicator, ResultRows& rows);

// `name` as an SQL identifier, in double quotes with quotes doubled.
std::string quotedIdentifier(const std::string& name);

// What "PRAGMA integrity_check" answers: {"ok"} for a sound file, else one text per fault (the
// engine stops at 100). On damage the engine can end its report part-way with an error: the code
// of that error, with `messages` holding the lines it gave before it.
int32_t integrityCheck(VEKDBCommunicator& communicator, std::vector<std::string>& messages);

// Which table each page and each schema object of the file belongs to (an index's pages and
// the index to its table; the schema's own pages to "sqlite_master"): the root page and name of
// every schema object, and every page the engine's page statistics reach where the engine offers
// them, with the pages they found damaged. As far as the damage lets the engine walk the file:
// a read that fails part-way keeps what it gave before it.
struct SchemaMap {
  std::map<int64_t, std::string> pageTables;
  std::map<std::string, std::string> objectTables;
  std::vector<int64_t> corruptedPages;
};
void readSchemaMap(VEKDBCommunicator& communicator, SchemaMap& map);

// The texts of the "schema_version" and "schema_compatibility_version" rows as stored; empty
// optionals for rows that are missing.
struct StoredVersions {
  std::optional<std::string> schemaVersion;
  std::optional<std::string> compatibilityVersion;
};
int32_t storedVersions(VEKDBCommunicator& communicator, StoredVersions& versions);

// Every product meta-information row under one of `keys`: SAPCode, ProductVersion,
// ProcessorFamily, Key, Value.
int32_t metaRowsWithKeys(VEKDBCommunicator& communicator, const std::vector<std::string>& keys,
                         ResultRows& rows);

// Every product's InstallDir row as the library's lookup of the one product finds it, whose key
// cells it compares with texts: to `handler`, SAPCode, ProductVersion, ProcessorFamily and Value
// of the rows whose three key cells hold text; one row per product, since they are its primary
// key.
inline constexpr int kInstallDirValues = 4;
int32_t eachInstallDir(VEKDBCommunicator& communicator, RowHandler handler, void* argument);

// The newest TimeOfAction of user_action_info as stored: what the first of its rows newest first
// holds (empty for a NULL time); none when the table has no rows.
int32_t newestActionTime(VEKDBCommunicator& communicator, std::optional<std::string>& time);

// Rows of package_installation_info (SAPCode, ProductVersion, ProcessorFamily, PackageName,
// PackageVersion) and of Package_reference_info (the same columns) whose product has no row.
int32_t packagesOfMissingProducts(VEKDBCommunicator& communicator, ResultRows& rows);
int32_t packageReferencesOfMissingProducts(VEKDBCommunicator& communicator, ResultRows& rows);

}  // namespace VEKWrapper
