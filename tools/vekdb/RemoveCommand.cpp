// remove and autoremove, and their dry runs. All run the library's own removal: the dry run,
// and the summary before the question, on a private copy of the file, so that the file is
// opened for writing only once the removal is wanted. What they print is the record of the rows
// the removal deleted and wrote, so the preview, the question and the real removal are reported
// alike. Several products go in one transaction: all of them or
// none. Nothing is written to stdout or stderr while the write lock is held: a reader that
// stalls (a pager, a full pipe) would keep every installer on the machine waiting.
#include <functional>
#include <optional>

#include "BackupFolder.h"
#include "ChangeLog.h"
#include "Commands.h"
#include "Confirmation.h"
#include "DatabaseFile.h"
#include "Removal.h"
#include "RemovalPreview.h"
#include "RemovalReport.h"
#include "RemovalTargets.h"
#include "platform/ToolPlatform.h"

namespace vekdb_tool {

namespace {

using platform::FileIdentity;

// Nothing to remove: said, or an empty document.
int reportNothing(Context& context, const RemovalRequest& request) {
  const bool printed = context.reporter.json()
                           ? printRemovalReport(context, "", {}, {}, {},
                                                context.options.dryRun ? ReportStage::kDryRun
                                                                       : ReportStage::kRemoved)
                           : context.reporter.print(request.nothingToRemove() + "\n");
  return printed ? kExitOk : context.reporter.outputFailed("");
}

// The preview's report, and the note on the upgrade its removal makes; false when stdout
// refused them.
bool printPreview(Context& context, const RemovalRequest& request, const std::string& path,
                  const Preview& preview, ReportStage stage) {
  return printRemovalReport(context, request.subject(preview.targets), preview.targets,
                            preview.changes, preview.effects, stage) &&
         (!preview.upgradedFrom || context.reporter.json() ||
          printUpgradeNote(context, path, *preview.upgradedFrom, stage));
}

int runDryRun(Context& context, const RemovalRequest& request) {
  std::string path;
  int status = kExitOk;
  if (!locateDatabase(context, path, status) || !checkDatabaseFile(context, path, status)) {
    return status;
  }
  TemporaryFolder folder;
  Preview preview;
  if (!previewRemoval(context, request, path, "the dry run", folder, preview, status)) {
    return status;
  }
  if (preview.upgradedFrom) tellReadThroughCopy(context, path, *preview.upgradedFrom);
  if (preview.targets.empty()) return reportNothing(context, request);
  if (!printPreview(context, request, path, preview, ReportStage::kDryRun)) {
    return context.reporter.outputFailed("");
  }
  return kExitOk;
}

// Shows what the removal deletes, found on a private copy of the file, and asks. The file is
// only read, and no lock is held while a person reads the summary. False after reporting a
// failure or a "no".
bool confirm(Context& context, const RemovalRequest& request, const std::string& path,
             const BackupFolder* backups, Preview& preview, int& status) {
  TemporaryFolder folder;
  if (!previewRemoval(context, request, path, "the preview", folder, preview, status)) {
    return false;
  }
  if (preview.targets.empty()) {
    status = reportNothing(context, request);
    return false;
  }
  if (!printPreview(context, request, path, preview, ReportStage::kQuestion)) {
    status = context.reporter.outputFailed(kNothingWasRemoved);
    return false;
  }
  if (!context.reporter.print(removalNote(backups != nullptr))) {
    status = context.reporter.outputFailed(kNothingWasRemoved);
    return false;
  }
  const std::string question = "\n" + removalQuestion(preview.changes, preview.effects);
  if (!askYesNo(context.reporter, question)) {
    status = context.reporter.refuse("cancelled", kNothingWasRemoved);
    return false;
  }
  return true;
}

std::string replacedText(bool asked) {
  return asked ? "the database was replaced while you were asked"
               : "the database was replaced by another file as the removal began";
}

std::string failedStep(const RemovalRequest& request, const std::vector<Product>& targets,
                       const RemovalFailure& failure) {
  const std::string which =
      failure.product ? productText(*failure.product) : request.subject(targets);
  return "removing " + which + " failed" + (failure.detail.empty() ? "" : ": " + failure.detail);
}

// What became of the removal under the write lock, printed once the lock is released.
struct RemovalRun {
  std::vector<Product> targets;
  std::vector<TableChange> changes;    // as far as the read-back confirms them
  VEKWrapper::RemovalEffects effects;  // of the removal run, when nobody was asked first
  bool began = false;                  // the backup, or the removal, was tried
  bool committed = false;
  std::string backup;   // the name of the backup taken before the removal
  std::string message;  // what the failure said
};

// The removal under the write lock: takes the lock, finds the targets, removes, commits and reads
// the file back. It writes nothing: what it reports is held by the reporter until the caller
// releases it, after the lock is gone. `asked` is what the question showed; `identity` what the
// path named before the file was opened.
class LockedRemoval {
 public:
  // `backups` is where the backup goes before the removal begins, when one is taken under the
  // lock.
  LockedRemoval(Context& context, const RemovalRequest& request, Database& database,
                const Preview* asked, const std::optional<FileIdentity>& identity,
                const BackupFolder* backups)
      : context_(context),
        request_(request),
        database_(database),
        asked_(asked),
        identity_(identity),
        backups_(backups),
        removal_(database) {}

  int run(RemovalRun& done) {
    done_ = &done;
    RemovalFailure failure;
    context_.reporter.startWaiting();
    // Nothing has run yet that a rollback would undo.
    if (!removal_.begin(failure)) return report(failure.detail, failure.result, "");
    // With the lock held the file can no longer change, but it can still have been renamed over
    // since it was looked at.
    if (replaced()) return failed(replacedText(asked_ != nullptr), VEKDB_FAILED);
    int status = kExitOk;
    std::vector<Product> order;
    std::optional<ReferenceGraph> before;
    if (!request_.findTargets(database_, done.targets, order, before, status)) return status;
    // Another program may have changed the file while the question was open.
    if (asked_ != nullptr && done.targets != asked_->targets) return changed();
    if (done.targets.empty()) return kExitOk;
    // What the question showed already needs no second reading under the lock.
    if (asked_ == nullptr && !graphBeforeRemoval(context_, database_, before, status)) {
      return status;
    }
    done.began = true;
    // The change begins here. The write lock keeps every other writer out, and a connection of
    // its own reads the file for the backup as it stands, untouched yet.
    if (backups_ != nullptr) {
      std::string message;
      const int32_t written = backups_->backUp(database_.path(), done.backup, message);
      if (written != VEKDB_OK) {
        done.message = backupFailure(message, removal_.abandon());
        return context_.reporter.fail(written, done.message);
      }
    }
    if (!removal_.remove(order, failure)) {
      return failed(failedStep(request_, done.targets, failure), failure.result);
    }
    if (asked_ == nullptr) {
      done.effects = VEKWrapper::removalEffects(*before, done.targets,
                                                VEKWrapper::removedProducts(removal_.changes()));
    }
    if (asked_ != nullptr && removal_.changes() != asked_->changes) return changed();
    context_.reporter.startWaiting();
    const bool committed = removal_.commit(failure);
    done.committed = removal_.committed();
    done.changes = removal_.confirmedChanges();
    if (committed) return kExitOk;
    const std::string message =
        "the removal of " + request_.subject(done.targets) + " " + failure.detail;
    if (done.committed) done.message = message;
    return done.committed ? context_.reporter.fail(failure.result, message)
                          : failed(message, failure.result);
  }

 private:
  int changed() {
    return failed("the database changed while the question was open, so removing " +
                      request_.subject(asked_->targets) +
                      " would delete other rows than shown; run it again",
                  VEKDB_FAILED);
  }

  bool replaced() const { return identity_ && !(fileIdentity(database_.path()) == identity_); }

  // The failure, and what the file holds once the removal is rolled back.
  int failed(const std::string& message, int32_t result) {
    const std::string outcome = removal_.abandon();
    return report(message, result, "; " + outcome);
  }

  // A write refused because the file was renamed over is told as that.
  int report(const std::string& message, int32_t result, const std::string& outcome) {
    if (done_ != nullptr) done_->message = message + outcome;
    if (result == VEKDB_PERMISSION_DENIED && replaced()) {
      return context_.reporter.fail(VEKDB_FAILED, replacedText(asked_ != nullptr) + outcome);
    }
    if (result == VEKDB_PERMISSION_DENIED) {
      return context_.reporter.fail(
          result,
          cannotWriteMessage(removal_.path(), platform::WriteAccess::kPermissionDenied) + outcome);
    }
    return context_.reporter.fail(result, message + outcome);
  }

  Context& context_;
  const RemovalRequest& request_;
  Database& database_;
  const Preview* asked_;
  std::optional<FileIdentity> identity_;
  const BackupFolder* backups_;
  RemovalRun* done_ = nullptr;
  Removal removal_;
};

// Opens the file for writing (bringing an older layout up to date), removes under the write
// lock, and only then prints the report and logs the change. `olderLayout`: the writable open
// changes the file, so the backup is taken before it.
int removeAndReport(Context& context, const RemovalRequest& request, const std::string& path,
                    const Preview* asked, const BackupFolder& folder, bool olderLayout) {
  const BackupFolder* backups = context.options.noBackup ? nullptr : &folder;
  const std::optional<FileIdentity> identity = asked ? asked->identity : fileIdentity(path);
  if (asked != nullptr && identity && !(fileIdentity(path) == identity)) {
    return context.reporter.fail(VEKDB_FAILED, replacedText(true) + "; " + kNothingWasRemoved);
  }
  RemovalRun done;
  if (backups != nullptr && olderLayout) {
    std::string message;
    const int32_t written = backups->backUp(path, done.backup, message);
    if (written != VEKDB_OK) {
      return context.reporter.fail(written, backupFailure(message, kNothingWasRemoved));
    }
  }
  Database database;
  database.explainFailuresTo(context.reporter);
  std::string message;
  context.reporter.startWaiting();
  const int32_t opened = database.open(path, true, message);
  if (opened != VEKDB_OK) return context.reporter.fail(opened, message);
  const std::optional<int32_t> upgraded = database.communicator().upgradedFromVersion();
  if (upgraded) context.reporter.setOlderLayout(*upgraded, true);

  context.reporter.hold();
  int status = kExitOk;
  {
    LockedRemoval locked(context, request, database, asked, identity,
                         olderLayout ? nullptr : backups);
    status = locked.run(done);
  }
  // The removal is committed or rolled back: no lock is held from here on.
  if (done.committed && (status == kExitOk || !context.reporter.json())) {
    const std::string subject = request.subject(done.targets);
    const std::string backup = done.backup.empty() ? "" : backups->file(done.backup);
    if (!printRemovalReport(context, subject, done.targets, done.changes, done.effects,
                            asked ? ReportStage::kAnswered : ReportStage::kRemoved, backup)) {
      status = context.reporter.outputFailed("the removal of " + subject + " was committed");
    }
  }
  context.reporter.release();
  if (done.began || !done.backup.empty()) {
    LoggedChange change;
    change.command = context.options.command->name;
    change.database = path;
    change.targets = done.targets;
    change.changes = done.changes;
    change.backup = done.backup;
    change.committed = done.committed;
    change.message = done.message;
    logChange(context, folder, change);
  }
  if (status == kExitOk && done.targets.empty()) return reportNothing(context, request);
  return status;
}

// The writable open brings a file of an older layout up to date. Before it does, the targets of
// such a file are found on a private copy, so that a product that is not found, or is in use,
// leaves the file as it was with --yes too. False after reporting why nothing is removed.
bool checkTargetsOfAnOlderLayout(Context& context, const RemovalRequest& request,
                                 const std::string& path, bool& older, int& status) {
  {
    Database current;
    std::string message;
    // Only a file that a read-only open refuses can be of an older layout.
    context.reporter.startWaiting();
    older = current.open(path, false, message) == VEKDB_PERMISSION_DENIED;
    if (!older) return true;
  }
  TemporaryFolder folder;
  Preview preview;
  if (!previewRemoval(context, request, path, "the preview", folder, preview, status)) {
    return false;
  }
  if (!preview.targets.empty()) return true;
  status = reportNothing(context, request);
  return false;
}

int runRemoval(Context& context, const RemovalRequest& request) {
  // A report cut short by a closed pipe must be told of (and the dry run's copy removed) rather
  // than end the process half way.
  platform::failWritesToClosedPipes();
  if (context.options.dryRun) return runDryRun(context, request);
  const bool ask = !context.options.yes;
  // Nobody could answer: refused before the file is opened.
  if (ask && context.reporter.json()) {
    return context.reporter.usage(
        "with --json nothing is asked; add --yes to remove (nothing was removed)");
  }
  const std::string nobody = ask ? whyNobodyCanBeAsked() : "";
  if (!nobody.empty()) {
    return context.reporter.usage(nobody +
                                  ", so the question before removing cannot be asked; add --yes "
                                  "to remove without asking (nothing was removed)");
  }
  std::string path;
  int status = kExitOk;
  if (!locateDatabase(context, path, status) || !checkDatabaseFile(context, path, status) ||
      !checkWritable(context, path, status)) {
    return status;
  }
  // The folder is looked at before anyone is asked: a backup that cannot be written stops the
  // removal.
  BackupFolder folder;
  if (!prepareBackupFolder(context, folder, kNothingWasRemoved, status)) return status;
  if (!ask) {
    bool older = false;
    if (!checkTargetsOfAnOlderLayout(context, request, path, older, status)) return status;
    return removeAndReport(context, request, path, nullptr, folder, older);
  }
  Preview asked;
  if (!confirm(context, request, path, context.options.noBackup ? nullptr : &folder, asked,
               status)) {
    return status;
  }
  return removeAndReport(context, request, path, &asked, folder, asked.upgradedFrom.has_value());
}

}  // namespace

int runRemove(Context& context) {
  const std::vector<std::string>& arguments = context.options.arguments;
  std::vector<ProductPattern> patterns;
  int status = kExitOk;
  // One product may be named in short; several are whole triples.
  const std::size_t step = arguments.size() <= 3 ? arguments.size() : 3;
  for (std::size_t first = 0; first < arguments.size(); first += step) {
    ProductPattern pattern;
    if (!productPattern(context, first, step, pattern, status, Families::kAnyStoredText))
      return status;
    patterns.push_back(std::move(pattern));
  }
  RemovalRequest request{
      [&](Database& database, std::vector<Product>& targets, std::vector<Product>& order,
          std::optional<ReferenceGraph>& graph, int& found) {
        return namedTargets(context, patterns, database, targets, order, graph, found);
      },
      targetsText, [] { return std::string(); }};
  return runRemoval(context, request);
}

int runAutoremove(Context& context) {
  // Orphans that autoremove leaves: of no family, or in use by one.
  std::size_t kept = 0;
  RemovalRequest request{
      [&](Database& database, std::vector<Product>& targets, std::vector<Product>& order,
          std::optional<ReferenceGraph>& graph, int& found) {
        return orphanTargets(context, database, targets, order, graph, kept, found);
      },
      [](const std::vector<Product>& targets) {
        return targets.size() == 1 ? "the orphan " + productText(targets.front())
                                   : "the " + std::to_string(targets.size()) + " orphans";
      },
      [&] {
        if (kept == 0) {
          return std::string(
              "Nothing to remove: every installed product is reached from a top-level product.");
        }
        return "Nothing removed: " +
               (kept == 1 ? std::string("the one orphan stays")
                          : "the " + std::to_string(kept) + " orphans all stay") +
               ": a product whose family text names no family cannot be removed, nor what it "
               "uses (vekdb orphans says which keeps which).";
      }};
  return runRemoval(context, request);
}

}  // namespace vekdb_tool
