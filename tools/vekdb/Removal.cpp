#include "Removal.h"

#include <algorithm>

#include "Progress.h"
#include "storage/Schema.h"

namespace vekdb_tool {

namespace {

std::size_t rowCount(const std::vector<TableChange>& changes, bool removed) {
  std::size_t count = 0;
  for (const TableChange& change : changes) {
    count += removed ? change.removed.size() : change.added.size();
  }
  return count;
}

std::string rows(std::size_t count) {
  return std::to_string(count) + (count == 1 ? " row" : " rows");
}

}  // namespace

bool Removal::begin(RemovalFailure& failure) {
  VEKWrapper::VEKDBCommunicator& communicator = database_.communicator();
  failure = {record_.start(), "cannot read " + database_.path(), std::nullopt};
  if (failure.result != VEKDB_OK) return false;
  transaction_.emplace(communicator.connection(), VEKWrapper::kWriteTransaction);
  if (transaction_->isActive()) return true;
  failure = {communicator.failedStatementResult(),
             "cannot lock " + database_.path() + " for writing", std::nullopt};
  return false;
}

bool Removal::remove(const std::vector<Product>& products, RemovalFailure& failure) {
  VEKWrapper::VEKDBCommunicator& communicator = database_.communicator();
  const ProgressLine progress(products.size() == 1
                                  ? "removing " + productText(products.front())
                                  : "removing " + std::to_string(products.size()) + " products");
  changes_.clear();
  for (const Product& product : products) {
    // A target that an earlier one took along is gone already; asking the library again would
    // only scan the references for nothing.
    bool installed = false;
    failure = {database_.isInstalled(product, installed), "cannot read " + database_.path(),
               product};
    if (failure.result != VEKDB_OK) return false;
    if (!installed) continue;
    failure = {communicator.deleteTopLevelProduct(product.sapCode.c_str(), product.version.c_str(),
                                                  product.family),
               "", product};
    if (failure.result != VEKDB_OK) return false;
  }
  failure = {record_.changes(changes_), "cannot read " + database_.path() + " after the removal",
             std::nullopt};
  if (failure.result != VEKDB_OK) return false;
  // After a trigger's RAISE(ROLLBACK) each statement that follows commits on its own: what the
  // record shows is then no longer the transaction's to keep or undo.
  if (!communicator.connection().inTransaction()) {
    failure = {VEKDB_FAILED,
               "something in the file (a trigger?) ended the transaction under the removal",
               std::nullopt};
    return false;
  }
  for (const Product& product : products) {
    bool installed = false;
    failure = {VEKWrapper::productRowReadAs(communicator, product, installed),
               "cannot read " + database_.path() + " after the removal", product};
    if (failure.result != VEKDB_OK) return false;
    if (installed) {
      failure = {VEKDB_FAILED,
                 "its row stayed in " + std::string(VEKWrapper::schema::kProductInstallationInfo) +
                     " (something in the file, a trigger?, kept it)",
                 product};
      return false;
    }
  }
  return true;
}

bool Removal::commit(RemovalFailure& failure) {
  if (!transaction_ || !transaction_->commit()) {
    failure = {database_.communicator().failedStatementResult(), "could not be committed",
               std::nullopt};
    return false;
  }
  committed_ = true;
  // Unless the read-back says otherwise, what the transaction saw is all there is to report.
  confirmed_ = changes_;
  std::vector<TableChange> present;
  failure = {record_.stillPresent(changes_, present),
             "was committed, but " + database_.path() + " could not be read back to check it",
             std::nullopt};
  if (failure.result != VEKDB_OK) return false;
  confirmed_.clear();
  std::size_t kept = 0;
  for (const TableChange& reported : changes_) {
    TableChange confirmed = reported;
    const auto still = std::find_if(present.begin(), present.end(), [&](const TableChange& t) {
      return t.table == reported.table;
    });
    if (still != present.end()) {
      confirmed.removed.clear();
      for (const auto& row : reported.removed) {
        if (std::binary_search(still->removed.begin(), still->removed.end(), row)) {
          ++kept;
        } else {
          confirmed.removed.push_back(row);
        }
      }
    }
    if (!confirmed.removed.empty() || !confirmed.added.empty()) {
      confirmed_.push_back(std::move(confirmed));
    }
  }
  if (kept == 0) return true;
  failure = {
      VEKDB_FAILED,
      "was committed, but " + rows(kept) + " reported deleted are still in " + database_.path(),
      std::nullopt};
  return false;
}

std::string Removal::abandon() {
  if (!transaction_) return kNothingWasRemoved;
  // While the transaction is the engine's, its rollback is what undoes the removal; only one
  // that something ended early leaves statements behind that committed on their own.
  const bool open = database_.communicator().connection().inTransaction();
  if (transaction_->rollback() && open) return kNothingWasRemoved;
  // What the record holds now is what ran after the transaction ended: the rest was undone.
  std::vector<TableChange> left;
  if (record_.changes(left) != VEKDB_OK) {
    return "what is left in " + database_.path() + " could not be read back";
  }
  const std::size_t removed = rowCount(left, true);
  const std::size_t added = rowCount(left, false);
  if (removed == 0 && added == 0) return kNothingWasRemoved;
  return "yet " + rows(removed) + " were deleted" +
         (added == 0 ? "" : " and " + rows(added) + " added") + " all the same";
}

}  // namespace vekdb_tool
