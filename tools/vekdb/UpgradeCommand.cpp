// upgrade: brings a file of an older layout to the current one on purpose, with the library's own
// upgrade steps, as remove removes: what it changes is first shown from the same upgrade run on a
// private copy, then asked for (or given with --yes); the file is opened for writing only once the
// upgrade is wanted, and nothing is written to stdout or stderr while its write lock is held.
#include <cstdlib>

#include "BackupFolder.h"
#include "ChangeLog.h"
#include "Commands.h"
#include "Confirmation.h"
#include "DatabaseFile.h"
#include "TemporaryFolder.h"
#include "inspection/DatabaseFiles.h"
#include "inspection/HeldDatabase.h"
#include "inspection/InspectionQueries.h"
#include "platform/ToolPlatform.h"

namespace vekdb_tool {

namespace {

using VEKWrapper::LayoutChanges;
using VEKWrapper::StoredLayout;

constexpr const char* kNothingWasChanged = "nothing was changed";

int32_t currentVersion() { return VEKWrapper::VEKDBCommunicator::currentLayoutVersion(); }

enum class UpgradeStage { kDryRun, kQuestion, kUpgraded, kAnswered };

// What the upgrade of the file does, as found on a private copy.
struct UpgradePlan {
  int32_t fromVersion = 0;
  StoredLayout before;  // the file's layout as it stood when the copy was made
  LayoutChanges changes;
  std::optional<platform::FileIdentity> identity;  // what the path named then
};

std::string versionText(int32_t version) {
  return version > 0 ? "layout version " + std::to_string(version)
                     : "a layout without a recorded version";
}

std::string headline(const std::string& path, const UpgradePlan& plan, UpgradeStage stage) {
  const std::string what = displayText(path) + " from " + versionText(plan.fromVersion) + " to " +
                           std::to_string(currentVersion());
  switch (stage) {
    case UpgradeStage::kDryRun:
      return "Dry run on a copy: upgrading " + what + " would make these changes (nothing was " +
             "changed):";
    case UpgradeStage::kQuestion:
      return "Upgrading " + what + " makes these changes:";
    case UpgradeStage::kUpgraded:
      return "Upgraded " + what + ":";
    case UpgradeStage::kAnswered:
      break;
  }
  return "Upgraded " + what + ".";
}

std::string changesTable(const LayoutChanges& changes) {
  Table table({"CHANGE", "NAME"});
  for (const std::string& name : changes.tablesAdded) table.addRow({"table added", name});
  for (const auto& [name, column] : changes.columnsAdded) {
    table.addRow({"column added", name + "." + column});
  }
  for (const std::string& name : changes.indexesDropped) table.addRow({"index dropped", name});
  return table.empty() ? "  (no table, column or index changes)\n" : table.render("  ");
}

// `backup`: the path of the backup written before the upgrade; empty when none was.
Json upgradeJson(const UpgradePlan& plan, int32_t toVersion, bool dryRun, bool upgraded,
                 const std::string& backup = "") {
  Json columns = Json::array();
  for (const auto& [table, column] : plan.changes.columnsAdded) {
    columns.push_back(Json{{"table", table}, {"column", column}});
  }
  return Json{{"dryRun", dryRun},
              {"upgraded", upgraded},
              {"fromVersion", plan.fromVersion},
              {"toVersion", toVersion},
              {"tablesAdded", plan.changes.tablesAdded},
              {"columnsAdded", std::move(columns)},
              {"indexesDropped", plan.changes.indexesDropped},
              {"backup", backup.empty() ? Json() : Json(backup)}};
}

bool printReport(Context& context, const std::string& path, const UpgradePlan& plan,
                 UpgradeStage stage, const std::string& backup = "") {
  if (context.reporter.json()) {
    if (stage == UpgradeStage::kQuestion) return true;
    return context.reporter.printJson(upgradeJson(plan, currentVersion(),
                                                  stage == UpgradeStage::kDryRun,
                                                  stage != UpgradeStage::kDryRun, backup));
  }
  std::string text = headline(path, plan, stage) + "\n";
  if (stage != UpgradeStage::kAnswered) text += "\n" + changesTable(plan.changes);
  return context.reporter.print(text);
}

// A file a read-only open takes needs no upgrade: it is current, or newer and readable as it
// stands. Said, or given as a document, with status 0.
int reportNothingToUpgrade(Context& context, Database& source, const std::string& path) {
  VEKWrapper::StoredVersions versions;
  const int32_t result = VEKWrapper::storedVersions(source.communicator(), versions);
  if (result != VEKDB_OK) return context.reporter.fail(result, "cannot read the layout version");
  const std::string stored = versions.schemaVersion.value_or(std::to_string(currentVersion()));
  const long number = std::strtol(stored.c_str(), nullptr, 10);
  const bool newer = number > currentVersion();
  UpgradePlan plan;
  plan.fromVersion = newer ? static_cast<int32_t>(number) : currentVersion();
  const bool printed =
      context.reporter.json()
          ? context.reporter.printJson(
                upgradeJson(plan, plan.fromVersion, context.options.dryRun, false))
          : context.reporter.print(
                displayText(path) + " is of " +
                (newer ? versionText(plan.fromVersion) + ", newer than the current " +
                             std::to_string(currentVersion()) + " and read as it stands"
                       : "the current layout (version " + std::to_string(currentVersion()) + ")") +
                ": nothing to upgrade.\n");
  return printed ? kExitOk : context.reporter.outputFailed("");
}

// Runs the upgrade on a private copy of the file and reads what it changed, the file itself only
// read. False when there is nothing more to do: nothing to upgrade (said, status 0) or a failure
// (reported).
bool planUpgrade(Context& context, const std::string& path, UpgradePlan& plan, int& status) {
  plan = UpgradePlan{};
  plan.identity = fileIdentity(path);
  std::string message;
  {
    Database source;
    source.explainFailuresTo(context.reporter);
    context.reporter.startWaiting();
    const int32_t result = source.open(path, false, message);
    if (result == VEKDB_OK) {
      status = reportNothingToUpgrade(context, source, path);
      return false;
    }
    // Only a file that a read-only open refuses can be of an older layout.
    if (result != VEKDB_PERMISSION_DENIED) {
      status = context.reporter.fail(result, message);
      return false;
    }
  }
  if (!VEKWrapper::readStoredLayout(path.c_str(), plan.before)) {
    status = context.reporter.fail(VEKDB_PERMISSION_DENIED, message);
    return false;
  }
  TemporaryFolder folder;
  Database copy;
  std::string copyMessage;
  const int32_t copied = copy.openUpToDateCopy(path, folder, copyMessage);
  if (copied != VEKDB_OK || !copy.olderLayout()) {
    // Unless no copy could be made at all, the read-only open said best what is wrong.
    status = copied == VEKDB_IO_ERROR ? context.reporter.fail(copied, copyMessage)
                                      : context.reporter.fail(VEKDB_PERMISSION_DENIED, message);
    return false;
  }
  plan.fromVersion = *copy.olderLayout();
  StoredLayout after;
  if (!VEKWrapper::readStoredLayout(copy.communicator().dbPath().c_str(), after)) {
    status = context.reporter.fail(VEKDB_IO_ERROR, "cannot read the upgraded copy of " + path);
    return false;
  }
  plan.changes = VEKWrapper::layoutChanges(plan.before, after);
  return true;
}

std::string replacedText(bool asked) {
  return asked ? "the database was replaced while you were asked"
               : "the database was replaced by another file as the upgrade began";
}

int reportDoneElsewhere(Context& context, const std::string& path) {
  const bool printed = context.reporter.print(
      displayText(path) + " was brought up to date by another program meanwhile; " +
      kNothingWasChanged + ".\n");
  return printed ? kExitOk : context.reporter.outputFailed("");
}

// Whether the file that `database` holds is still the one the plan was made from, said when it is
// not: its path still names it, and its layout is the same. Another program that has brought it
// up to date meanwhile has done what was asked: status 0, with `done` set.
bool stillAsPlanned(Context& context, Database& database, const UpgradePlan& plan, bool asked,
                    int& status, bool& done) {
  const std::string& path = database.path();
  if (plan.identity && !(fileIdentity(path) == plan.identity)) {
    status = context.reporter.fail(VEKDB_FAILED, replacedText(asked) + "; " + kNothingWasChanged);
    return false;
  }
  StoredLayout now;
  const int32_t read = VEKWrapper::storedLayoutOf(database.communicator(), now);
  if (read != VEKDB_OK) {
    status = context.reporter.fail(read,
                                   "cannot read the layout of " + path + "; " + kNothingWasChanged);
    return false;
  }
  if (now == plan.before) return true;
  VEKWrapper::StoredVersions versions;
  if (VEKWrapper::storedVersions(database.communicator(), versions) == VEKDB_OK &&
      versions.schemaVersion == std::to_string(currentVersion())) {
    done = true;
    return false;
  }
  status = context.reporter.fail(
      VEKDB_FAILED, std::string("the database changed ") +
                        (asked ? "while the question was open" : "as the upgrade began") +
                        ", so upgrading it would make other changes than shown; run it again; " +
                        kNothingWasChanged);
  return false;
}

// Opens the file held, compares it with the plan, backs it up and upgrades it with the library's
// steps, each in a transaction of its own, all under the one hold: no other program changes the
// file between the look and the upgrade. What it has to say is held until the hold is over.
int upgradeAndReport(Context& context, const std::string& path, const UpgradePlan& plan, bool asked,
                     const BackupFolder& folder) {
  Database database;
  database.explainFailuresTo(context.reporter);
  std::string message;
  context.reporter.startWaiting();
  const int32_t opened = database.openHeld(path, message);
  if (opened != VEKDB_OK) {
    return context.reporter.fail(opened, message + "; " + kNothingWasChanged);
  }
  context.reporter.hold();
  int status = kExitOk;
  bool doneElsewhere = false;
  if (!stillAsPlanned(context, database, plan, asked, status, doneElsewhere)) {
    database.release();
    context.reporter.release();
    return doneElsewhere ? reportDoneElsewhere(context, path) : status;
  }

  // The backup of the file as it is, before anything changes it.
  LoggedChange change;
  change.command = "upgrade";
  change.database = path;
  if (!context.options.noBackup) {
    std::string failure;
    const int32_t written = folder.backUp(database, change.backup, failure);
    if (written != VEKDB_OK) {
      database.release();
      context.reporter.release();
      return context.reporter.fail(written, backupFailure(failure, kNothingWasChanged));
    }
  }
  const int32_t upgraded = database.upgradeHeld(message);
  const std::optional<int32_t> upgradedFrom = database.communicator().upgradedFromVersion();
  database.release();
  context.reporter.release();
  change.committed = upgraded == VEKDB_OK && upgradedFrom.has_value();
  if (upgraded != VEKDB_OK) change.message = "upgrading " + path + " failed: " + message;
  logChange(context, folder, change);
  if (upgraded != VEKDB_OK) {
    return context.reporter.fail(
        upgraded, "upgrading " + path + " failed: " + message + "; " + kNothingWasChanged);
  }
  if (!upgradedFrom) return reportDoneElsewhere(context, path);
  context.reporter.setOlderLayout(*upgradedFrom, true);
  UpgradePlan done = plan;
  done.fromVersion = *upgradedFrom;
  StoredLayout after;
  if (!VEKWrapper::readStoredLayout(path.c_str(), after)) {
    return context.reporter.fail(VEKDB_FAILED, path + " was upgraded to layout version " +
                                                   std::to_string(currentVersion()) +
                                                   ", but could not be read back to say how");
  }
  done.changes = VEKWrapper::layoutChanges(plan.before, after);
  const bool printed =
      printReport(context, path, done, asked ? UpgradeStage::kAnswered : UpgradeStage::kUpgraded,
                  change.backup.empty() ? "" : folder.file(change.backup)) &&
      (change.backup.empty() ||
       context.reporter.print("\nBackup of the database before the upgrade: " +
                              displayText(folder.file(change.backup)) +
                              "\n(vekdb restore puts it back)\n"));
  if (!printed) return context.reporter.outputFailed("the upgrade was committed");
  return kExitOk;
}

}  // namespace

int runUpgrade(Context& context) {
  platform::failWritesToClosedPipes();
  const bool dryRun = context.options.dryRun;
  const bool ask = !dryRun && !context.options.yes;
  // Nobody could answer: refused before the file is opened.
  if (ask && context.reporter.json()) {
    return context.reporter.usage(
        "with --json nothing is asked; add --yes to upgrade (nothing was changed)");
  }
  const std::string nobody = ask ? whyNobodyCanBeAsked() : "";
  if (!nobody.empty()) {
    return context.reporter.usage(nobody +
                                  ", so the question before upgrading cannot be asked; add --yes "
                                  "to upgrade without asking (nothing was changed)");
  }
  std::string path;
  int status = kExitOk;
  if (!locateDatabase(context, path, status) || !checkDatabaseFile(context, path, status) ||
      (!dryRun && !checkWritable(context, path, status))) {
    return status;
  }
  UpgradePlan plan;
  if (!planUpgrade(context, path, plan, status)) return status;
  if (dryRun) {
    context.reporter.setOlderLayout(plan.fromVersion, false);
    return printReport(context, path, plan, UpgradeStage::kDryRun)
               ? kExitOk
               : context.reporter.outputFailed("");
  }
  // A backup that cannot be written stops the upgrade before anyone is asked.
  BackupFolder folder;
  if (!prepareBackupFolder(context, folder, kNothingWasChanged, status)) return status;
  if (ask) {
    const char* backupNote = context.options.noBackup
                                 ? "\nNo backup is written (--no-backup).\n"
                                 : "\nA backup of the database is written first; vekdb restore "
                                   "BACKUP puts it back.\n";
    if (!printReport(context, path, plan, UpgradeStage::kQuestion) ||
        !context.reporter.print(backupNote)) {
      return context.reporter.outputFailed(kNothingWasChanged);
    }
    const std::string question =
        "\nUpgrade to layout version " + std::to_string(currentVersion()) + "?";
    if (!askYesNo(context.reporter, question)) {
      return context.reporter.refuse("cancelled", kNothingWasChanged);
    }
  }
  return upgradeAndReport(context, path, plan, ask, folder);
}

}  // namespace vekdb_tool
