/*
 * Readies the backup folder before a change and records the change afterwards. Call
 * prepareBackupFolder first and stop if it gives false; logChange later turns the filled
 * LoggedChange into one line of JSON and appends it, and loggedChanges reads such lines back. An
 * empty folder path is the agreed sign between the first two that no log is kept.
 */
#include "ChangeLog.h"

#include "inspection/RemovalEffects.h"
#include "platform/ToolPlatform.h"

namespace vekdb_tool {

namespace {

Json productsJson(const std::vector<Product>& products) {
  Json list = Json::array();
  for (const Product& product : products) list.push_back(productJson(product));
  return list;
}

}  // namespace

std::string changeLogLine(const LoggedChange& change, const std::vector<std::string>& commandLine) {
  std::string user;
  Json rows = Json::object();
  Json added = Json::object();
  for (const TableChange& table : change.changes) {
    // Tables that lost or gained no rows are left out, so a missing key means none.
    if (!table.removed.empty()) rows[table.table] = table.removed.size();
    if (!table.added.empty()) added[table.table] = table.added.size();
  }
  // The removed products come from the row changes when there are any, else from the dropped list.
  // A backup that was not taken is written as null, not as an empty text.
  Json entry{{"time", timeNow()},
             {"userName", platform::processUserName(user) ? user : ""},
             {"command", change.command},
             {"commandLine", commandLine},
             {"database", change.database},
             {"targets", productsJson(change.targets)},
             {"removed",
              productsJson(change.changes.empty() ? change.dropped
                                                  : VEKWrapper::removedProducts(change.changes))},
             {"deletedPerTable", rows},
             {"addedPerTable", added},
             {"backup", change.backup.empty() ? Json() : Json(change.backup)}};
  entry["restoredFrom"] = change.restored.empty() ? Json() : Json(change.restored);
  entry["broughtBack"] = productsJson(change.broughtBack);
  entry["outcome"] = change.committed ? "committed" : "failed";
  entry["message"] = change.message;
  // One line whatever the texts hold: JSON escapes every control character, and bytes that are
  // not UTF-8 become replacement characters rather than refuse the line.
  return entry.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool prepareBackupFolder(Context& context, BackupFolder& folder, const std::string& outcome,
                         int& status) {
  std::string message;
  const bool located = folder.locate(context.options, message);
  int32_t result = located ? folder.prepare(message) : VEKDB_FAILED;
  if (result == VEKDB_OK) return true;
  if (context.options.noBackup) {
    // The reset drops a path that locate may have set; logChange would otherwise try to write
    // there and warn.
    folder = BackupFolder{};
    return true;
  }
  status = context.reporter.fail(result, backupFailure(message, outcome));
  return false;
}

std::string backupFailure(const std::string& message, const std::string& outcome) {
  return "cannot back up the database before the change: " + message +
         "; choose another folder with --backup-dir, or add --no-backup; " + outcome;
}

void logChange(Context& context, const BackupFolder& folder, const LoggedChange& change) {
  if (folder.path().empty()) return;
  std::string message;
  if (folder.appendToLog(changeLogLine(change, context.options.commandLine), message) != VEKDB_OK) {
    context.reporter.warn(message + " (the change is not logged)");
  }
}

std::vector<Json> loggedChanges(const BackupFolder& folder) {
  std::vector<Json> entries;
  for (const std::string& line : folder.logLines()) {
    // With exceptions off, text that does not parse, such as a line cut short, gives a value that
    // is no object and is skipped.
    Json entry = Json::parse(line, nullptr, false);
    if (entry.is_object()) entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace vekdb_tool
