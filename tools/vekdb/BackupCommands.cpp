// backups and restore: the backups the tool took before its changes, and putting one back. A
// restore replaces the whole database with the backup through the engine, in place, under the
// engine's lock of the file, so that other programs' open connections stay valid; like a
// removal it shows what it changes first, asks, takes a backup of the file as it is, and prints
// nothing while the lock is held.
#include <map>

#include "BackupFolder.h"
#include "BackupReading.h"
#include "ChangeLog.h"
#include "Commands.h"
#include "Confirmation.h"
#include "DatabaseFile.h"
#include "RemovalReport.h"
#include "inspection/DatabaseBackup.h"
#include "platform/ToolPlatform.h"

namespace vekdb_tool {

namespace {

constexpr const char* kNothingWasRestored = "nothing was restored";

Json productsJson(const std::vector<Product>& products) {
  Json list = Json::array();
  for (const Product& product : products) list.push_back(productJson(product));
  return list;
}

// The log's entry of the change each backup was taken for, by the backup's name.
std::map<std::string, Json> changesByBackup(const BackupFolder& folder) {
  std::map<std::string, Json> entries;
  for (Json& entry : loggedChanges(folder)) {
    if (entry["backup"].is_string()) entries[entry["backup"].get<std::string>()] = entry;
  }
  return entries;
}

// "remove APP 1.0 64Bit", from the log's entry; "" when there is none.
std::string changeText(const Json& entry) {
  if (!entry.is_object() || !entry["command"].is_string()) return "";
  std::string text = entry["command"].get<std::string>();
  if (entry["restoredFrom"].is_string()) {
    return text + " " + entry["restoredFrom"].get<std::string>();
  }
  const Json& targets = entry["targets"];
  for (std::size_t i = 0; targets.is_array() && i < targets.size() && i < 3; ++i) {
    const Json& target = targets[i];
    for (const char* field : {"sapCode", "version", "family"}) {
      if (target[field].is_string()) text += " " + target[field].get<std::string>();
    }
  }
  if (targets.is_array() && targets.size() > 3) {
    text += " and " + std::to_string(targets.size() - 3) + " more";
  }
  return text;
}

std::string productsText(const std::vector<Product>& products) {
  if (products.empty()) return "-";
  return targetsText(products);
}

}  // namespace

int runBackups(Context& context) {
  BackupFolder folder;
  std::string message;
  if (!folder.locate(context.options, message)) return context.reporter.fail(VEKDB_FAILED, message);
  // Beside each backup, what the database lacks of it: without a database, nothing is.
  std::string path;
  std::vector<Product> current;
  bool haveCurrent = false;
  {
    Reporter::KeptFailures quiet(context.reporter);
    int status = kExitOk;
    haveCurrent = locateDatabase(context, path, status) &&
                  checkDatabaseFile(context, path, status) &&
                  productsOfFile(path, current, message) == VEKDB_OK;
  }
  const std::map<std::string, Json> changes = changesByBackup(folder);
  std::vector<std::string> names = folder.backups();
  Json list = Json::array();
  Table table({"TIME", "BACKUP", "TAKEN BEFORE", "NOT IN THE DATABASE NOW"});
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    const auto change = changes.find(*name);
    const Json entry = change == changes.end() ? Json() : change->second;
    std::vector<Product> held;
    const bool read = productsOfFile(folder.file(*name), held, message) == VEKDB_OK;
    const std::vector<Product> gone =
        read && haveCurrent ? productsMissingFrom(held, current) : std::vector<Product>{};
    list.push_back(Json{{"name", *name},
                        {"path", folder.file(*name)},
                        {"time", BackupFolder::timeOfName(*name)},
                        {"change", entry},
                        {"readable", read},
                        {"productCount", held.size()},
                        {"notInDatabase", productsJson(gone)}});
    table.addRow({BackupFolder::timeOfName(*name), *name, changeText(entry),
                  !read         ? "(cannot be read)"
                  : haveCurrent ? productsText(gone)
                                : "?"});
  }
  if (context.reporter.json()) {
    if (haveCurrent) context.reporter.setDatabase(path);
    context.reporter.printJson(Json{{"folder", folder.path()}, {"backups", list}});
    return kExitOk;
  }
  if (names.empty()) {
    context.reporter.print("No backups in " + displayText(folder.path()) + ".\n");
    return kExitOk;
  }
  context.reporter.print("Backups in " + displayText(folder.path()) + ", newest first:\n" +
                         table.render() + "\nvekdb restore BACKUP puts one back.\n");
  return kExitOk;
}

namespace {

// The file the argument names: a backup's name in the folder, else a path.
std::string backupPath(const BackupFolder& folder, const std::string& argument) {
  if (!folder.path().empty() && BackupFolder::isBackupName(argument)) {
    std::string inFolder = folder.file(argument);
    if (fileIdentity(inFolder)) return inFolder;
  }
  return argument;
}

struct RestorePlan {
  std::string backup;                // the file put back
  std::vector<Product> broughtBack;  // in the backup, not in the database
  std::vector<Product> dropped;      // in the database, not in the backup
};

bool printPlan(Context& context, const std::string& path, const RestorePlan& plan, bool dryRun,
               const std::string& saved) {
  if (context.reporter.json()) {
    return context.reporter.printJson(Json{{"backup", plan.backup},
                                           {"dryRun", dryRun},
                                           {"restored", productsJson(plan.broughtBack)},
                                           {"dropped", productsJson(plan.dropped)},
                                           {"savedAs", saved.empty() ? Json() : Json(saved)}});
  }
  auto list = [](const std::vector<Product>& products) {
    Table table({"CODE", "VERSION", "FAMILY"});
    for (const Product& product : products) {
      table.addRow({product.sapCode, product.version, product.familyText});
    }
    return table.render("  ");
  };
  std::string out = (dryRun ? "Dry run: restoring " : "Restoring ") + displayText(plan.backup) +
                    " replaces the whole of " + displayText(path) + ".\n";
  out += "It brings back " + std::to_string(plan.broughtBack.size()) +
         (plan.broughtBack.size() == 1 ? " product" : " products") +
         (plan.broughtBack.empty() ? ".\n" : ":\n" + list(plan.broughtBack));
  out += "It drops " + std::to_string(plan.dropped.size()) +
         (plan.dropped.size() == 1 ? " product" : " products") + " installed since" +
         (plan.dropped.empty() ? ".\n" : ":\n" + list(plan.dropped));
  if (!dryRun && !saved.empty()) {
    out += "\nBackup of the database before the restore: " + displayText(saved) + "\n";
  }
  return context.reporter.print(out);
}

// The restore of the file that `database` holds, once it is found to be what was shown: its
// backup, then the backup put in its place. `change` is filled in once the write is tried.
int restoreHeld(Context& context, Database& database,
                const std::optional<platform::FileIdentity>& identity,
                const std::vector<Product>& shown, const BackupFolder& folder,
                const RestorePlan& plan, LoggedChange& change) {
  const std::string& path = database.path();
  // Another program may have renamed a file over the database, or changed it, meanwhile.
  if (!(fileIdentity(path) == identity)) {
    return context.reporter.fail(VEKDB_FAILED,
                                 "the database was replaced by another file while you were "
                                 "asked; " +
                                     std::string(kNothingWasRestored));
  }
  std::string message;
  std::vector<Product> now;
  if (productsOfHeld(database, now, message) != VEKDB_OK || now != shown) {
    return context.reporter.fail(VEKDB_FAILED,
                                 "the database changed while the question was open, so the "
                                 "restore would drop other products than shown; run it again; " +
                                     std::string(kNothingWasRestored));
  }
  std::string backup;
  if (!context.options.noBackup) {
    const int32_t written = folder.backUp(database, backup, message);
    if (written != VEKDB_OK) {
      return context.reporter.fail(written, backupFailure(message, kNothingWasRestored));
    }
  }
  change.command = "restore";
  change.database = path;
  change.restored = plan.backup;
  change.broughtBack = plan.broughtBack;
  change.dropped = plan.dropped;
  change.backup = backup;
  const int32_t result = VEKWrapper::restoreDatabase(database.communicator(), plan.backup);
  // The hold keeps other programs from the file, not from its name.
  const bool replaced = !(fileIdentity(path) == identity);
  change.committed = result == VEKDB_OK && !replaced;
  if (result != VEKDB_OK) {
    change.message = "cannot restore " + plan.backup + " into " + path + "; " + kNothingWasRestored;
    return context.reporter.fail(result, change.message);
  }
  if (replaced) {
    change.message = "the database was replaced by another file as the restore ran";
    return context.reporter.fail(VEKDB_FAILED, change.message);
  }
  return kExitOk;
}

}  // namespace

int runRestore(Context& context) {
  platform::failWritesToClosedPipes();
  const bool ask = !context.options.yes && !context.options.dryRun;
  if (ask && context.reporter.json()) {
    return context.reporter.usage(
        "with --json nothing is asked; add --yes to restore (nothing was restored)");
  }
  const std::string nobody = ask ? whyNobodyCanBeAsked() : "";
  if (!nobody.empty()) {
    return context.reporter.usage(nobody +
                                  ", so the question before restoring cannot be asked; add --yes "
                                  "to restore without asking (nothing was restored)");
  }
  std::string path;
  int status = kExitOk;
  if (!locateDatabase(context, path, status) || !checkDatabaseFile(context, path, status) ||
      (!context.options.dryRun && !checkWritable(context, path, status))) {
    return status;
  }
  BackupFolder folder;
  if (!context.options.dryRun &&
      !prepareBackupFolder(context, folder, kNothingWasRestored, status)) {
    return status;
  }
  if (context.options.dryRun) {
    std::string ignored;
    if (!folder.locate(context.options, ignored)) folder = BackupFolder{};
  }
  RestorePlan plan;
  plan.backup = backupPath(folder, context.options.arguments.at(0));
  std::vector<Product> held;
  std::vector<Product> current;
  std::string message;
  int32_t result = checkDatabaseFile(context, plan.backup, status)
                       ? productsOfFile(plan.backup, held, message)
                       : VEKDB_FAILED;
  if (result != VEKDB_OK) {
    return status != kExitOk ? status : context.reporter.fail(result, message);
  }
  const std::optional<platform::FileIdentity> identity = fileIdentity(path);
  result = productsOfFile(path, current, message);
  if (result != VEKDB_OK) return context.reporter.fail(result, message);
  plan.broughtBack = productsMissingFrom(held, current);
  plan.dropped = productsMissingFrom(current, held);
  if (context.options.dryRun) {
    return printPlan(context, path, plan, true, "") ? kExitOk : context.reporter.outputFailed("");
  }
  if (ask) {
    if (!printPlan(context, path, plan, true, "")) {
      return context.reporter.outputFailed(kNothingWasRestored);
    }
    if (!askYesNo(context.reporter, "\nRestore the backup? [y/N] ")) {
      return context.reporter.refuse("cancelled", kNothingWasRestored);
    }
  }
  // From here to the end of the write the file is held: the check that it is still what was
  // shown, its backup and the restore see one state of it, which no other program changes in
  // between. Nothing is printed while it is held.
  Database database;
  database.explainFailuresTo(context.reporter);
  context.reporter.startWaiting();
  result = database.openHeld(path, message);
  if (result != VEKDB_OK) {
    return context.reporter.fail(result, message + "; " + kNothingWasRestored);
  }
  context.reporter.hold();
  LoggedChange change;
  status = restoreHeld(context, database, identity, current, folder, plan, change);
  database.release();
  context.reporter.release();
  if (!change.command.empty()) logChange(context, folder, change);
  if (!change.committed) return status;
  const std::string saved = change.backup.empty() ? "" : folder.file(change.backup);
  if (!printPlan(context, path, plan, false, saved)) {
    return context.reporter.outputFailed("the restore of " + plan.backup + " was committed");
  }
  return kExitOk;
}

}  // namespace vekdb_tool
