// The schema step run on every open: a file without any schema object receives all tables, an
// older one is upgraded in place, a current one is only read.
#include <sqlite3.h>

#include <optional>
#include <string>

#include "storage/Schema.h"
#include "storage/Transaction.h"
#include "storage/VEKSqlite.h"
#include "util/Log.h"

namespace VEKWrapper {

using VAVORadid::logError;
using VAVORadid::logFailure;
using VAVORadid::logInfo;

namespace {
constexpr const char* kCountSchemaObjects = "select count(*) from sqlite_master";
constexpr const char* kCountMetaRows = "select count(*) from vek_meta";
constexpr const char* kCountMetaTables =
    "select count(*) from sqlite_master where type = 'table' and name = 'vek_meta'";
constexpr const char* kReadLegacyAlterTable = "PRAGMA legacy_alter_table";
constexpr const char* kLegacyAlterTableOn = "PRAGMA legacy_alter_table = ON";
constexpr const char* kLegacyAlterTableOff = "PRAGMA legacy_alter_table = OFF";

// Whether leadingDecimal finds any digit in the text: blanks, then an optional sign, then one.
bool holdsLeadingDecimal(const std::string& text) {
  std::size_t at = text.find_first_not_of(" \t\n\v\f\r");
  if (at != std::string::npos && (text[at] == '+' || text[at] == '-')) ++at;
  return at < text.size() && text[at] >= '0' && text[at] <= '9';
}
}  // namespace

bool VEKSqlite::createOrUpdateVEKDbSchema() {
  int32_t count = -1;
  if (!executeQuery(kCountSchemaObjects, countRow, &count)) return false;
  const bool done = count == 0 ? createTables() : updateSchema();
  return done || madeCurrentElsewhere();
}

// Installers open the machine-wide file at the same moment: when another connection creates or
// upgrades the schema while this one tries, this one's statements fail ("table ... already
// exists", "no such index") and are rolled back, yet the file is then just what the open wants.
bool VEKSqlite::madeCurrentElsewhere() {
  const StatementFailure failure = keptFailure();
  // Only a statement that found the schema changed under it points to another connection; and
  // with a transaction of this one still open, the versions read would be its own.
  if (failure.result != SQLITE_ERROR || inTransaction()) return false;
  int32_t schemaVersion = 0;
  std::optional<int32_t> compatibilityVersion;
  if (readSchemaVersions(schemaVersion, compatibilityVersion) &&
      schemaVersion == schema::kCurrentVersion) {
    logInfo(logSink_, u"VEK DB Schema was brought to version %d by another connection",
            schemaVersion);
    return true;
  }
  restoreFailure(failure);
  return false;
}

bool VEKSqlite::createTables() {
  const TransactionTexts& texts = kCreateSchemaTransaction;
  Transaction transaction(*this, texts);
  if (!transaction.isActive()) {
    logFailure(logSink_, u"ERROR Failed to begin transaction %s", texts.begin);
    return false;
  }
  bool created = true;
  for (const schema::Table& table : schema::kTables) {
    if (!executeStatement(table.createStatement)) {
      created = false;
      break;
    }
  }
  created = created && writeSchemaVersions();

  if (created && !transaction.commit()) {
    // A transaction that cannot commit would otherwise stay open and be rolled back at close,
    // after the open had reported a schema that the file never received.
    logFailure(logSink_, u"ERROR Failed to END transaction %s", texts.end);
    created = false;
  }
  if (created) {
    schemaCreatedHere_ = true;
    logInfo(logSink_, u"successfully created the VEK table schemas");
    return true;
  }
  if (!transaction.rollback()) {
    logFailure(logSink_, u"ERROR Failed to ROLEBACK transaction %s", texts.rollback);
  }
  return false;
}

bool VEKSqlite::updateSchema() {
  int32_t schemaVersion = 0;
  std::optional<int32_t> compatibilityVersion;
  if (!readSchemaVersions(schemaVersion, compatibilityVersion)) {
    logError(logSink_, u"Failed to get the database schema version");
    return false;
  }
  if (schemaVersion == schema::kCurrentVersion) {
    logInfo(logSink_, u"VEK DB Schema is up to date. Current schema version is %d", schemaVersion);
    return true;
  }
  if (schemaVersion > schema::kCurrentVersion && compatibilityVersion.has_value() &&
      *compatibilityVersion <= schema::kCurrentVersion) {
    // A newer writer promises that readers of the compatibility version can still use the file;
    // without a number there is no such promise.
    logInfo(logSink_, u"VEK DB Schema version %d is newer and compatible; using it unchanged",
            schemaVersion);
    return true;
  }
  if (schemaVersion < 0 || schemaVersion > schema::kCurrentVersion) {
    logError(logSink_, u"VEK DB Schema version %d cannot be used", schemaVersion);
    setLastResult(SQLITE_ERROR);
    return false;
  }
  if (!runUpgradeSteps(schemaVersion)) return false;
  upgradedFrom_ = schemaVersion;
  logInfo(logSink_, u"SUCCESS Created Tables");
  return true;
}

bool VEKSqlite::readSchemaVersions(int32_t& schemaVersion,
                                   std::optional<int32_t>& compatibilityVersion) {
  int32_t rows = 0;
  if (!executeQuery(kCountMetaRows, countRow, &rows)) {
    // Only a missing table is the older layout; a count refused for want of memory, a lock or
    // a damaged file says nothing about the version and must not start an upgrade.
    if (lastResult_ != SQLITE_ERROR) return false;
    schemaVersion = 0;
    compatibilityVersion = 0;
    logInfo(
        logSink_,
        u"Could not get VEKDb SchemaVersion from current vek db, so tring to update the schema");
    return true;
  }
  ColumnMap schemaValue{{"Value", ""}};
  if (!getMapValuesWithMapInTable({{"Key", schema::kSchemaVersionKey}}, schemaValue)) {
    logError(logSink_, u"Error get schema_version  from the vek_meta table");
    return false;
  }
  ColumnMap compatibilityValue{{"Value", ""}};
  if (!getMapValuesWithMapInTable({{"Key", schema::kCompatibilityVersionKey}},
                                  compatibilityValue)) {
    logError(logSink_, u"Error get schema_compatibility_version  from the vek_meta table");
    return false;
  }
  schemaVersion = leadingDecimal(schemaValue["Value"].c_str());
  const std::string& compatibilityText = compatibilityValue["Value"];
  compatibilityVersion = holdsLeadingDecimal(compatibilityText)
                             ? std::optional<int32_t>(leadingDecimal(compatibilityText.c_str()))
                             : std::nullopt;
  return true;
}

bool VEKSqlite::writeSchemaVersions() {
  return insertOrReplaceRecordWithMapIntoTable(
             schema::kMetaTable,
             {{"Key", schema::kSchemaVersionKey}, {"Value", schema::kCurrentVersionText}}) &&
         insertOrReplaceRecordWithMapIntoTable(schema::kMetaTable,
                                               {{"Key", schema::kCompatibilityVersionKey},
                                                {"Value", schema::kCompatibilityVersionText}});
}

bool VEKSqlite::runUpgradeSteps(int32_t fromVersion) {
  int32_t step = fromVersion == 0 ? 1 : fromVersion;
  if (step == schema::kCurrentVersion) return true;
  // A file without vek_meta receives it in the first step's own transaction, so the versions
  // are never recorded over tables that the step has not yet upgraded.
  int32_t metaTables = 0;
  bool createMetaTable =
      fromVersion == 0 && executeQuery(kCountMetaTables, countRow, &metaTables) && metaTables == 0;
  for (; step < schema::kCurrentVersion; ++step) {
    if (!runUpgradeStep(step, createMetaTable)) return false;
    createMetaTable = false;
  }
  return true;
}

bool VEKSqlite::runUpgradeStep(int32_t step, bool createMetaTable) {
  std::size_t count = 0;
  const char* const* statements = schema::upgradeStep(step, count);
  if (statements == nullptr) {
    setLastResult(SQLITE_ERROR);  // no step exists from this version; nothing may run
    return false;
  }
  // The step renames as the engine did before 3.26: since then a rename also rewrites and checks
  // every view and trigger, and one of another program over a table that the step has just
  // dropped makes the rename fail, on every open, for ever.
  int32_t legacyAlterTable = 0;
  const char* failedSetting = nullptr;
  if (!executeQuery(kReadLegacyAlterTable, countRow, &legacyAlterTable)) {
    failedSetting = kReadLegacyAlterTable;
  } else if (!executeStatement(kLegacyAlterTableOn)) {
    failedSetting = kLegacyAlterTableOn;
  }
  if (failedSetting != nullptr) {
    logError(logSink_, u"ERROR Faild to execute %s", failedSetting);
    return false;
  }
  // Declared before the transaction, so that it restores the setting after the transaction has
  // ended, on every way out.
  struct RestoreLegacyAlterTable {
    VEKSqlite& connection;
    int32_t previous;
    ~RestoreLegacyAlterTable() { connection.restoreLegacyAlterTable(previous); }
  } restore{*this, legacyAlterTable};

  const TransactionTexts& texts = kPlainTransaction;
  Transaction transaction(*this, texts);
  if (!transaction.isActive()) {
    logError(logSink_, u"ERROR Failed to begin transaction %s", texts.begin);
    return false;
  }
  bool failed = false;
  auto run = [&](const char* sql) {
    if (failed) return;
    if (!executeStatement(sql)) {
      logError(logSink_, u"ERROR Faild to execute %s", sql);
      failed = true;
    }
  };
  if (createMetaTable) run(schema::kCreateMetaTable);
  for (std::size_t i = 0; i < count; ++i) run(statements[i]);

  if (!failed) {
    if (!writeSchemaVersions()) {
      logError(logSink_, u"ERROR Faild to update current version");
      failed = true;
    } else if (!transaction.commit()) {
      // Left open, the transaction would be rolled back at close while the open reported an
      // upgraded file.
      logError(logSink_, u"ERROR Faild to END transaction %s", texts.end);
      failed = true;
    }
  }
  if (failed && !transaction.rollback()) {
    logError(logSink_, u"ERROR Faild to ROLLBACK transaction %s", texts.rollback);
  }
  return !failed;
}

void VEKSqlite::restoreLegacyAlterTable(int32_t previous) noexcept {
  const StatementFailure failure = keptFailure();
  // The setting changes nothing but later renames on this connection, which the library does
  // not make; a failure to restore it is only reported.
  const char* const statement = previous != 0 ? kLegacyAlterTableOn : kLegacyAlterTableOff;
  try {
    if (!executeStatement(statement)) logError(logSink_, u"ERROR Faild to execute %s", statement);
  } catch (...) {
  }
  restoreFailure(failure);
}

}  // namespace VEKWrapper
