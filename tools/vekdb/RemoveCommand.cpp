// remove and remove --dry-run. Both run the library's own removal; the dry run on a private
// copy of the file. What they print is the difference between a snapshot of every table taken
// before and one taken after, so the preview and the real removal are reported alike.
#include "Commands.h"
#include "DatabaseFile.h"
#include "Graph.h"
#include "Removal.h"
#include "TemporaryFolder.h"
#include "platform/Platform.h"

namespace vekdb_tool {

namespace {

// Checks that the product may go: installed, and unless --force, used by no other product.
bool checkRemovable(Context& context, Database& database, const Product& product, int& status) {
  if (!requireInstalled(context, database, product, status)) return false;
  if (context.options.force) return true;
  Graph graph;
  const int32_t result = graph.load(database);
  if (result != VEKDB_OK) {
    status = context.reporter.fail(result, "cannot read the users of " + productText(product));
    return false;
  }
  const Graph::Id id = graph.find(product);
  const std::size_t users = id == Graph::kNone ? 0 : graph.users(id).size();
  if (users == 0) return true;
  const std::string& code = product.sapCode;
  status = context.reporter.refuse(
      "in use", productText(product) + " is used by " + std::to_string(users) +
                    (users == 1 ? " product" : " products") + " (see vekdb why " + code + " " +
                    product.version + " " + product.familyText +
                    "); nothing removed; --force removes it anyway");
  return false;
}

// False when stdout refused the report.
bool printChanges(Context& context, const Product& product, const std::vector<TableChange>& changes,
                  bool dryRun) {
  std::size_t removedRows = 0;
  for (const TableChange& change : changes) removedRows += change.removed.size();

  if (context.reporter.json()) {
    return context.reporter.printJson(Json{{"product", productJson(product)},
                                           {"dryRun", dryRun},
                                           {"deletedRows", removedRows},
                                           {"deleted", changedRowsJson(changes, true)},
                                           {"added", changedRowsJson(changes, false)}});
  }

  std::string out;
  const std::string name = displayText(productText(product));
  if (removedRows == 0) {
    out = dryRun ? "Dry run: removing " + name + " would delete no rows.\n"
                 : "Removed " + name + ": no rows were deleted.\n";
  } else {
    std::size_t tables = 0;
    for (const TableChange& change : changes) tables += change.removed.empty() ? 0 : 1;
    const std::string amount = std::to_string(removedRows) + (removedRows == 1 ? " row" : " rows") +
                               " from " + std::to_string(tables) +
                               (tables == 1 ? " table" : " tables");
    out = dryRun ? "Dry run on a copy: removing " + name + " would delete " + amount +
                       " (nothing was changed):\n"
                 : "Removed " + name + ": deleted " + amount + ":\n";
  }
  for (const TableChange& change : changes) {
    auto section = [&](const std::vector<std::vector<std::string>>& rows, const char* what) {
      if (rows.empty()) return;
      out += "\n" + change.table + " (" + std::to_string(rows.size()) + " " + what + ")\n";
      Table table(change.columns);
      for (const auto& row : rows) table.addRow(row);
      out += table.render("  ");
    };
    section(change.removed, dryRun ? "to delete" : "deleted");
    section(change.added, "added");
  }
  return context.reporter.print(out);
}

int runDryRun(Context& context, const Product& product) {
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
    if (!checkRemovable(context, copy, product, status)) return status;
    if (!removal.remove(product, failure)) {
      return context.reporter.fail(failure.result,
                                   "the dry run of removing " + productText(product) + " failed" +
                                       (failure.detail.empty() ? "" : ": " + failure.detail));
    }
    changes = removal.changes();
  }
  if (!printChanges(context, product, changes, true)) return context.reporter.outputFailed("");
  return kExitOk;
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

}  // namespace

int runRemove(Context& context) {
  Product product;
  int status = kExitOk;
  if (!productArgument(context, 0, product, status)) return status;
  // A report cut short by a closed pipe must undo the removal (or remove the dry run's copy)
  // rather than end the process half way.
  platform::failWritesToClosedPipes();
  if (context.options.dryRun) return runDryRun(context, product);

  Database database;
  if (!openDatabase(context, database, true, status)) return status;
  const std::string name = productText(product);
  Removal removal(database);
  RemovalFailure failure;
  context.reporter.startWaiting();
  if (!removal.begin(failure)) {
    return failure.result == VEKDB_PERMISSION_DENIED
               ? context.reporter.fail(
                     failure.result,
                     cannotWriteMessage(database.path(), platform::WriteAccess::kPermissionDenied))
               : context.reporter.fail(failure.result, failure.detail);
  }
  // Every early return below rolls the removal back.
  if (!checkRemovable(context, database, product, status)) return status;
  if (!removal.remove(product, failure)) {
    return removalFailed(
        context, removal,
        "removing " + name + " failed" + (failure.detail.empty() ? "" : ": " + failure.detail),
        failure.result);
  }
  // Printed before the commit: a report that cannot be written (a full disk, a closed pipe)
  // leaves the removal rolled back, so that no removal is kept that nobody was told of.
  if (!printChanges(context, product, removal.changes(), false)) {
    return context.reporter.outputFailed("the removal of " + name + " was not committed; " +
                                         removal.abandon());
  }
  context.reporter.startWaiting();
  if (!removal.commit(failure)) {
    const std::string message = "the removal of " + name + " " + failure.detail;
    return removal.committed() ? context.reporter.fail(failure.result, message)
                               : removalFailed(context, removal, message, failure.result);
  }
  return kExitOk;
}

}  // namespace vekdb_tool
