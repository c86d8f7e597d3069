// remove and remove --dry-run. Both run the library's own removal; the dry run on a private
// copy of the file. What they print is the difference between a snapshot of every table taken
// before and one taken after, so the preview and the real removal are reported alike.
#include <filesystem>

#include "Commands.h"
#include "Graph.h"
#include "platform/Platform.h"
#include "storage/Transaction.h"

namespace vekdb_tool {

namespace {

namespace fs = std::filesystem;

// A private folder for the dry run's copy, removed with everything in it (the engine's journal
// included).
class TemporaryFolder {
 public:
  bool create() {
    std::u16string parent;
    std::u16string folder;
    if (!platform::temporaryFolder(parent) ||
        !platform::createUniqueFolder(parent.c_str(), u"vekdb-dry-run-", folder)) {
      return false;
    }
    path_ = fs::path(folder);
    return true;
  }
  ~TemporaryFolder() {
    std::error_code error;
    if (!path_.empty()) fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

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

// Runs the library's removal between two snapshots.
int32_t removeBetweenSnapshots(Database& database, const Product& product,
                               std::vector<TableChange>& changes) {
  Snapshot before;
  Snapshot after;
  int32_t result = database.snapshot(before);
  if (result != VEKDB_OK) return result;
  result = database.communicator().deleteTopLevelProduct(product.sapCode.c_str(),
                                                         product.version.c_str(), product.family);
  if (result != VEKDB_OK) return result;
  result = database.snapshot(after);
  if (result != VEKDB_OK) return result;
  changes = compareSnapshots(before, after);
  return VEKDB_OK;
}

void printChanges(Context& context, const Product& product, const std::string& databasePath,
                  const std::vector<TableChange>& changes, bool dryRun) {
  std::size_t removedRows = 0;
  for (const TableChange& change : changes) removedRows += change.removed.size();

  if (context.reporter.json()) {
    Json deleted = Json::object();
    Json added = Json::object();
    for (const TableChange& change : changes) {
      auto rowsJson = [&](const std::vector<std::vector<std::string>>& rows) {
        Json list = Json::array();
        for (const auto& row : rows) {
          Json object = Json::object();
          for (std::size_t c = 0; c < change.columns.size(); ++c)
            object[change.columns[c]] = row[c];
          list.push_back(std::move(object));
        }
        return list;
      };
      if (!change.removed.empty()) deleted[change.table] = rowsJson(change.removed);
      if (!change.added.empty()) added[change.table] = rowsJson(change.added);
    }
    Json document = {{"product", productJson(product)},
                     {"dryRun", dryRun},
                     {"database", databasePath},
                     {"deletedRows", removedRows},
                     {"deleted", deleted}};
    if (!added.empty()) document["added"] = added;
    context.reporter.printJson(document);
    return;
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
  context.reporter.print(out);
}

int runDryRun(Context& context, const Product& product) {
  Database source;
  std::string message;
  context.reporter.startWaiting();
  int32_t result = source.open(context.options.databaseFile, false, message);
  // An existing file that a read-only open refuses is usually of an older layout: the copy is
  // then brought up to date on its own, as the real removal's writable open would do.
  const bool refusedReadOnly = result == VEKDB_PERMISSION_DENIED;
  if (result != VEKDB_OK && !refusedReadOnly) return context.reporter.fail(result, message);

  TemporaryFolder folder;
  if (!folder.create()) {
    return context.reporter.fail(VEKDB_IO_ERROR, "cannot make a temporary folder for the copy");
  }
  const std::string copyPath = (folder.path() / VEKWrapper::kDatabaseFileName).u8string();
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
    int status = kExitOk;
    std::string copyMessage;
    result = copy.open(copyPath, true, copyMessage);
    if (result != VEKDB_OK) {
      return context.reporter.fail(result, refusedReadOnly ? message : "the copy: " + copyMessage);
    }
    if (!checkRemovable(context, copy, product, status)) return status;
    result = removeBetweenSnapshots(copy, product, changes);
  }
  if (result != VEKDB_OK) {
    return context.reporter.fail(result,
                                 "the dry run of removing " + productText(product) + " failed");
  }
  printChanges(context, product, source.path(), changes, true);
  return kExitOk;
}

}  // namespace

int runRemove(Context& context) {
  Product product;
  int status = kExitOk;
  if (!productArgument(context, 0, product, status)) return status;
  if (context.options.dryRun) return runDryRun(context, product);

  Database database;
  if (!openDatabase(context, database, true, status)) return status;
  VEKWrapper::VEKDBCommunicator& communicator = database.communicator();
  context.reporter.startWaiting();
  // Taking the write lock first means a busy file is reported before anything is read or
  // deleted, and the before/after difference holds no other writer's changes. Every early
  // return below rolls the removal back.
  VEKWrapper::Transaction transaction(communicator.connection(), VEKWrapper::kWriteTransaction);
  if (!transaction.isActive()) {
    return context.reporter.fail(communicator.failedStatementResult(),
                                 "cannot lock " + database.path() + " for writing");
  }
  if (!checkRemovable(context, database, product, status)) return status;

  std::vector<TableChange> changes;
  const int32_t result = removeBetweenSnapshots(database, product, changes);
  if (result != VEKDB_OK) {
    return context.reporter.fail(
        result, "removing " + productText(product) + " failed; nothing was removed");
  }
  context.reporter.startWaiting();
  if (!transaction.commit()) {
    return context.reporter.fail(
        communicator.failedStatementResult(),
        "the removal of " + productText(product) + " could not be committed; nothing was removed");
  }
  printChanges(context, product, database.path(), changes, false);
  return kExitOk;
}

}  // namespace vekdb_tool
