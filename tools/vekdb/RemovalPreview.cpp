#include "RemovalPreview.h"

#include "DatabaseFile.h"
#include "Removal.h"
#include "inspection/DatabaseFiles.h"

namespace vekdb_tool {

bool graphBeforeRemoval(Context& context, Database& database, std::optional<ReferenceGraph>& graph,
                        int& status) {
  if (graph) return true;
  // Read in the removal's transaction, and without a progress line: the write lock may be held.
  const int32_t result = graph.emplace().load(database.communicator());
  if (result == VEKDB_OK) return true;
  status = context.reporter.fail(result, "cannot read the products and their references");
  return false;
}

bool previewRemoval(Context& context, const RemovalRequest& request, const std::string& path,
                    const std::string& what, TemporaryFolder& folder, Preview& preview,
                    int& status) {
  preview = Preview{};
  preview.identity = fileIdentity(path);
  Database source;
  source.explainFailuresTo(context.reporter);
  std::string message;
  context.reporter.startWaiting();
  int32_t result = source.open(path, false, message);
  // An existing file that a read-only open refuses is usually of an older layout: it is then
  // copied and the copy brought up to date, as the real removal's writable open would do.
  const bool refusedReadOnly = result == VEKDB_PERMISSION_DENIED;
  if (result != VEKDB_OK && !refusedReadOnly) {
    status = context.reporter.fail(result, message);
    return false;
  }

  Database copy;
  if (refusedReadOnly) {
    std::string copyMessage;
    result = copy.openUpToDateCopy(path, folder, copyMessage);
    if (result != VEKDB_OK) {
      // Unless no copy could be made at all, the read-only open said best what is wrong.
      status = context.reporter.fail(result, result == VEKDB_IO_ERROR ? copyMessage : message);
      return false;
    }
    preview.upgradedFrom = copy.olderLayout();
  } else {
    std::string copyPath;
    if (!folder.create() || !folder.databaseFile(VEKWrapper::kDatabaseFileName, copyPath)) {
      status = context.reporter.fail(VEKDB_IO_ERROR, "cannot make a temporary folder for the copy");
      return false;
    }
    result = source.copyTo(copyPath);
    if (result != VEKDB_OK) {
      status = context.reporter.fail(result, "cannot copy " + source.path() + " for " + what);
      return false;
    }
    std::string copyMessage;
    result = copy.open(copyPath, true, copyMessage);
    if (result != VEKDB_OK) {
      status = context.reporter.fail(result, "the copy: " + copyMessage);
      return false;
    }
  }
  // The dry run's reads and its removal run on the copy from here on.
  copy.explainFailuresTo(context.reporter);
  // In one transaction, as the real removal runs: every statement on its own would commit, and
  // wait for the disk, once. It is rolled back, not committed: the copy is thrown away.
  Removal removal(copy, path);
  RemovalFailure failure;
  if (!removal.begin(failure)) {
    status = context.reporter.fail(failure.result, failure.detail);
    return false;
  }
  std::vector<Product> order;
  std::optional<ReferenceGraph> before;
  if (!request.findTargets(copy, preview.targets, order, before, status)) return false;
  if (preview.targets.empty()) return true;
  if (!graphBeforeRemoval(context, copy, before, status)) return false;
  if (!removal.remove(order, failure)) {
    const std::string which =
        failure.product ? productText(*failure.product) : request.subject(preview.targets);
    status = context.reporter.fail(failure.result,
                                   what + " of removing " + which + " failed" +
                                       (failure.detail.empty() ? "" : ": " + failure.detail));
    return false;
  }
  preview.changes = removal.changes();
  preview.effects = VEKWrapper::removalEffects(*before, preview.targets,
                                               VEKWrapper::removedProducts(preview.changes));
  return true;
}

}  // namespace vekdb_tool
