// remove and autoremove, and their dry runs. All run the library's own removal, the dry run on a
// private copy of the file. What they print is the difference between a snapshot of every table
// taken before and one taken after, so the preview, the question and the real removal are
// reported alike. Several products go in one transaction: all of them or none.
#include <functional>

#include "Commands.h"
#include "Confirmation.h"
#include "DatabaseFile.h"
#include "Removal.h"
#include "RemovalReport.h"
#include "RemovalTargets.h"
#include "TemporaryFolder.h"
#include "platform/ToolPlatform.h"

namespace vekdb_tool {

namespace {

// Finds the products to remove in `database`, inside the removal's transaction, so that what is
// removed is what was looked at; false after reporting why nothing can be removed.
using TargetFinder =
    std::function<bool(Database& database, std::vector<Product>& targets, int& status)>;

struct RemovalRequest {
  TargetFinder findTargets;
  // Names the targets in the headline.
  std::function<std::string(const std::vector<Product>&)> subject;
  // Said, and given as an empty document, when there is nothing to remove.
  std::string nothingToRemove;
};

// Nothing to remove: said, or an empty document.
int reportNothing(Context& context, const RemovalRequest& request) {
  const bool printed = context.reporter.json()
                           ? printRemovalReport(context, "", {}, {},
                                                context.options.dryRun ? ReportStage::kDryRun
                                                                       : ReportStage::kRemoved)
                           : context.reporter.print(request.nothingToRemove + "\n");
  return printed ? kExitOk : context.reporter.outputFailed("");
}

int runDryRun(Context& context, const RemovalRequest& request) {
  std::string path;
  int status = kExitOk;
  if (!locateDatabase(context, path, status) || !checkDatabaseFile(context, path, status)) {
    return status;
  }
  Database source;
  std::string message;
  context.reporter.startWaiting();
  int32_t result = source.open(path, false, message);
  // An existing file that a read-only open refuses is usually of an older layout: the copy is
  // then brought up to date on its own, as the real removal's writable open would do.
  const bool refusedReadOnly = result == VEKDB_PERMISSION_DENIED;
  if (result != VEKDB_OK && !refusedReadOnly) return context.reporter.fail(result, message);

  TemporaryFolder folder;
  std::string copyPath;
  if (!folder.create() || !folder.databaseFile(VEKWrapper::kDatabaseFileName, copyPath)) {
    return context.reporter.fail(VEKDB_IO_ERROR, "cannot make a temporary folder for the copy");
  }
  if (refusedReadOnly) {
    result = VEKWrapper::VEKSqlite::copyFile(source.path().c_str(), copyPath.c_str())
                 ? VEKDB_OK
                 : VEKDB_PERMISSION_DENIED;
  } else {
    result = source.copyTo(copyPath);
  }
  if (result != VEKDB_OK) {
    return refusedReadOnly
               ? context.reporter.fail(VEKDB_PERMISSION_DENIED, message)
               : context.reporter.fail(result, "cannot copy " + source.path() + " for the dry run");
  }

  std::vector<Product> targets;
  std::vector<TableChange> changes;
  {
    Database copy;
    std::string copyMessage;
    result = copy.open(copyPath, true, copyMessage);
    if (result != VEKDB_OK) {
      return context.reporter.fail(result, refusedReadOnly ? message : "the copy: " + copyMessage);
    }
    // In one transaction, as the real removal runs: every statement on its own would commit,
    // and wait for the disk, once. It is rolled back, not committed: the copy is thrown away.
    Removal removal(copy);
    RemovalFailure failure;
    if (!removal.begin(failure)) return context.reporter.fail(failure.result, failure.detail);
    if (!request.findTargets(copy, targets, status)) return status;
    if (targets.empty()) return reportNothing(context, request);
    if (!removal.remove(targets, failure)) {
      const std::string which =
          failure.product ? productText(*failure.product) : request.subject(targets);
      return context.reporter.fail(failure.result,
                                   "the dry run of removing " + which + " failed" +
                                       (failure.detail.empty() ? "" : ": " + failure.detail));
    }
    changes = removal.changes();
  }
  if (!printRemovalReport(context, request.subject(targets), targets, changes,
                          ReportStage::kDryRun)) {
    return context.reporter.outputFailed("");
  }
  return kExitOk;
}

std::string failedStep(const RemovalRequest& request, const std::vector<Product>& targets,
                       const RemovalFailure& failure) {
  const std::string which =
      failure.product ? productText(*failure.product) : request.subject(targets);
  return "removing " + which + " failed" + (failure.detail.empty() ? "" : ": " + failure.detail);
}

// The failure, and what the file holds once the removal is rolled back.
int removalFailed(Context& context, Removal& removal, const std::string& message, int32_t result) {
  const std::string outcome = removal.abandon();
  if (result == VEKDB_PERMISSION_DENIED) {
    return context.reporter.fail(
        result, cannotWriteMessage(removal.path(), platform::WriteAccess::kPermissionDenied) +
                    "; " + outcome);
  }
  return context.reporter.fail(result, message + "; " + outcome);
}

// Takes the write lock and finds the targets; false after reporting why not.
bool beginRemoval(Context& context, const RemovalRequest& request, Removal& removal,
                  Database& database, std::vector<Product>& targets, int& status) {
  RemovalFailure failure;
  context.reporter.startWaiting();
  if (!removal.begin(failure)) {
    status = failure.result == VEKDB_PERMISSION_DENIED
                 ? context.reporter.fail(
                       failure.result, cannotWriteMessage(database.path(),
                                                          platform::WriteAccess::kPermissionDenied))
                 : context.reporter.fail(failure.result, failure.detail);
    return false;
  }
  // Every early return from here rolls the removal back.
  return request.findTargets(database, targets, status);
}

// Runs the removal up to the question and rolls it back: the summary is what the library does,
// and no lock is held while a person reads it. False after reporting a failure or a "no".
bool confirm(Context& context, const RemovalRequest& request, Database& database,
             std::vector<Product>& targets, std::vector<TableChange>& summary, int& status) {
  Removal removal(database);
  if (!beginRemoval(context, request, removal, database, targets, status)) return false;
  if (targets.empty()) {
    status = reportNothing(context, request);
    return false;
  }
  RemovalFailure failure;
  if (!removal.remove(targets, failure)) {
    status = removalFailed(context, removal, failedStep(request, targets, failure), failure.result);
    return false;
  }
  summary = removal.changes();
  const std::string outcome = removal.abandon();
  if (outcome != kNothingWasRemoved) {
    status =
        context.reporter.fail(VEKDB_FAILED, "the preview of removing " + request.subject(targets) +
                                                " failed; " + outcome);
    return false;
  }
  if (!printRemovalReport(context, request.subject(targets), targets, summary,
                          ReportStage::kQuestion)) {
    status = context.reporter.outputFailed(kNothingWasRemoved);
    return false;
  }
  const std::size_t products = removedProductCount(summary);
  const std::string question =
      "\nRemove " + std::to_string(products) + (products == 1 ? " product?" : " products?");
  if (!askYesNo(context.reporter, question)) {
    status = context.reporter.refuse("cancelled", kNothingWasRemoved);
    return false;
  }
  return true;
}

int runRemoval(Context& context, const RemovalRequest& request) {
  // A report cut short by a closed pipe must undo the removal (or remove the dry run's copy)
  // rather than end the process half way.
  platform::failWritesToClosedPipes();
  if (context.options.dryRun) return runDryRun(context, request);
  const bool ask = !context.options.yes;
  // Nobody could answer: refused before the file is opened, so that nothing in it changes (a
  // writable open brings an older layout up to date).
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

  Database database;
  int status = kExitOk;
  if (!openDatabase(context, database, true, status)) return status;
  std::vector<Product> asked;
  std::vector<TableChange> summary;
  if (ask && !confirm(context, request, database, asked, summary, status)) return status;

  Removal removal(database);
  std::vector<Product> targets;
  if (!beginRemoval(context, request, removal, database, targets, status)) return status;
  if (targets.empty()) return reportNothing(context, request);
  const std::string subject = request.subject(targets);
  RemovalFailure failure;
  if (!removal.remove(targets, failure)) {
    return removalFailed(context, removal, failedStep(request, targets, failure), failure.result);
  }
  // Another program may have changed the file while the question was open.
  if (ask && (targets != asked || removal.changes() != summary)) {
    return removalFailed(context, removal,
                         "the database changed while the question was open, so removing " +
                             subject + " would delete other rows than shown; run it again",
                         VEKDB_FAILED);
  }
  // Printed before the commit: a report that cannot be written (a full disk, a closed pipe)
  // leaves the removal rolled back, so that no removal is kept that nobody was told of.
  if (!printRemovalReport(context, subject, targets, removal.changes(),
                          ask ? ReportStage::kAnswered : ReportStage::kRemoved)) {
    return context.reporter.outputFailed("the removal of " + subject + " was not committed; " +
                                         removal.abandon());
  }
  context.reporter.startWaiting();
  if (!removal.commit(failure)) {
    const std::string message = "the removal of " + subject + " " + failure.detail;
    return removal.committed() ? context.reporter.fail(failure.result, message)
                               : removalFailed(context, removal, message, failure.result);
  }
  return kExitOk;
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
    if (!productPattern(context, first, step, pattern, status)) return status;
    patterns.push_back(std::move(pattern));
  }
  RemovalRequest request{[&](Database& database, std::vector<Product>& targets, int& found) {
                           return namedTargets(context, patterns, database, targets, found);
                         },
                         targetsText, ""};
  return runRemoval(context, request);
}

int runAutoremove(Context& context) {
  RemovalRequest request{
      [&](Database& database, std::vector<Product>& targets, int& found) {
        return orphanTargets(context, database, targets, found);
      },
      [](const std::vector<Product>& targets) {
        return targets.size() == 1 ? "the orphan " + productText(targets.front())
                                   : "the " + std::to_string(targets.size()) + " orphans";
      },
      "Nothing to remove: every installed product is reached from a top-level product."};
  return runRemoval(context, request);
}

}  // namespace vekdb_tool
