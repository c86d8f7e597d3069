// The schema step run on every open: a file without any schema object receives all tables, an
// older one is upgraded in place, a current one is only read.
#include <sqlite3.h>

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
  const int32_t failure = lastResult_;
  // Only a statement that found the schema changed under it points to another connection; and
  // with a transaction of this one still open, the versions read would be its own.
  if (failure != SQLITE_ERROR || sqlite3_get_autocommit(db_) == 0) return false;
  int32_t schemaVersion = 0;
  int32_t compatibilityVersion = 0;
  if (readSchemaVersions(schemaVersion, compatibilityVersion) &&
      schemaVersion == schema::kCurrentVersion) {
    logInfo(logSink_, u"VEK DB Schema was brought to version %d by another connection",
            schemaVersion);
    return true;
  }
  lastResult_ = failure;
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
  int32_t compatibilityVersion = 0;
  if (!readSchemaVersions(schemaVersion, compatibilityVersion)) {
    logError(logSink_, u"Failed to get the database schema version");
    return false;
  }
  if (schemaVersion == schema::kCurrentVersion) {
    logInfo(logSink_, u"VEK DB Schema is up to date. Current schema version is %d", schemaVersion);
    return true;
  }
  if (schemaVersion > schema::kCurrentVersion && compatibilityVersion <= schema::kCurrentVersion) {
    // A newer writer promises that readers of the compatibility version can still use the file.
    logInfo(logSink_, u"VEK DB Schema version %d is newer and compatible; using it unchanged",
            schemaVersion);
    return true;
  }
  if (schemaVersion < 0 || schemaVersion > schema::kCurrentVersion) {
    logError(logSink_, u"VEK DB Schema version %d cannot be used", schemaVersion);
    lastResult_ = SQLITE_ERROR;
    return false;
  }
  if (!runUpgradeSteps(schemaVersion)) return false;
  logInfo(logSink_, u"SUCCESS Created Tables");
  return true;
}

bool VEKSqlite::readSchemaVersions(int32_t& schemaVersion, int32_t& compatibilityVersion) {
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
  compatibilityVersion = leadingDecimal(compatibilityValue["Value"].c_str());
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
    lastResult_ = SQLITE_ERROR;  // no step exists from this version; nothing may run
    return false;
  }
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

}  // namespace VEKWrapper
