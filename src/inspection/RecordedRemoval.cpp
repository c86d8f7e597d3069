#include "inspection/RecordedRemoval.h"

#include <algorithm>

#include "inspection/FailureCause.h"
#include "inspection/InspectionConnection.h"
#include "inspection/InspectionQueries.h"
#include "inspection/ProductReads.h"
#include "inspection/StoredTextRemoval.h"
#include "storage/Schema.h"
#include "storage/Transaction.h"

namespace VEKWrapper {

namespace {

std::size_t rowCount(const std::vector<TableChange>& changes, bool removed) {
  std::size_t count = 0;
  for (const TableChange& change : changes) {
    count += removed ? change.removed.size() : change.added.size();
  }
  return count;
}

const TableChange* changeOf(const std::vector<TableChange>& changes, const char* table) {
  const auto found = std::find_if(changes.begin(), changes.end(),
                                  [&](const TableChange& change) { return change.table == table; });
  return found == changes.end() ? nullptr : &*found;
}

}  // namespace

RecordedRemoval::RecordedRemoval(VEKDBCommunicator& communicator)
    : communicator_(communicator), record_(communicator) {}

RecordedRemoval::~RecordedRemoval() = default;

RemovalFailure RecordedRemoval::failed(RemovalStep step, int32_t result,
                                       const std::optional<Product>& product) const {
  RemovalFailure failure;
  failure.step = step;
  failure.result = result;
  failure.product = product;
  failure.engineMessage = failureCause(communicator_, result);
  return failure;
}

RemovalFailure RecordedRemoval::refused(RemovalStep step,
                                        const std::optional<Product>& product) const {
  RemovalFailure failure = failed(step, VEKDB_FAILED, product);
  failure.engineMessage.clear();  // no statement failed: the file's state is the cause
  return failure;
}

bool RecordedRemoval::begin(RemovalFailure& failure) {
  const int32_t result = record_.start();
  if (result != VEKDB_OK) {
    failure = failed(RemovalStep::kRecord, result);
    return false;
  }
  transaction_ =
      std::make_unique<Transaction>(InspectionConnection::of(communicator_), kWriteTransaction);
  if (!transaction_->isActive()) {
    failure = failed(RemovalStep::kLock, communicator_.failedStatementResult());
    return false;
  }
  return true;
}

bool RecordedRemoval::remove(const std::vector<Product>& order, RemovalFailure& failure) {
  changes_.clear();
  for (const Product& product : order) {
    // A target that an earlier one took along is gone already; asking the library again would
    // only scan the references for nothing.
    bool installed = false;
    int32_t result = productRowReadAs(communicator_, product, installed);
    if (result != VEKDB_OK) {
      failure = failed(RemovalStep::kRead, result, product);
      return false;
    }
    if (!installed) continue;
    // A family text that names no family is one the library's removal cannot be given.
    result = product.knownFamily()
                 ? communicator_.deleteTopLevelProduct(product.sapCode.c_str(),
                                                       product.version.c_str(), product.family)
                 : removeByStoredText(communicator_, product);
    if (result != VEKDB_OK) {
      failure = failed(RemovalStep::kRemove, result, product);
      return false;
    }
  }
  int32_t result = record_.changes(changes_);
  if (result != VEKDB_OK) {
    failure = failed(RemovalStep::kReadChanges, result);
    return false;
  }
  // After a trigger's RAISE(ROLLBACK) each statement that follows commits on its own: what the
  // record shows is then no longer the transaction's to keep or undo.
  if (!InspectionConnection::of(communicator_).inTransaction()) {
    failure = refused(RemovalStep::kTransactionEnded);
    return false;
  }
  for (const Product& product : order) {
    bool installed = false;
    result = productRowReadAs(communicator_, product, installed);
    if (result != VEKDB_OK) {
      failure = failed(RemovalStep::kReadChanges, result, product);
      return false;
    }
    if (installed) {
      failure = refused(RemovalStep::kRowStayed, product);
      failure.table = schema::kProductInstallationInfo;
      return false;
    }
  }
  return true;
}

bool RecordedRemoval::commit(RemovalFailure& failure) {
  if (!transaction_ || !transaction_->commit()) {
    failure = failed(RemovalStep::kCommit, communicator_.failedStatementResult());
    return false;
  }
  committed_ = true;
  // Unless the read-back says otherwise, what the transaction saw is all there is to report.
  confirmed_ = changes_;
  std::vector<TableChange> present;
  const int32_t result = record_.stillPresent(changes_, present);
  if (result != VEKDB_OK) {
    failure = failed(RemovalStep::kReadBack, result);
    return false;
  }
  confirmed_.clear();
  std::size_t kept = 0;
  for (const TableChange& reported : changes_) {
    TableChange confirmed = reported;
    if (const TableChange* still = changeOf(present, reported.table.c_str())) {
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
  failure = refused(RemovalStep::kStillPresent);
  failure.rowsStillPresent = kept;
  return false;
}

RemovalLeftover RecordedRemoval::abandon() {
  if (!transaction_) return {};
  // While the transaction is the engine's, its rollback is what undoes the removal; only one
  // that something ended early leaves statements behind that committed on their own.
  const bool open = InspectionConnection::of(communicator_).inTransaction();
  if (transaction_->rollback() && open) return {};
  // What the record holds now is what ran after the transaction ended: the rest was undone.
  std::vector<TableChange> left;
  if (record_.changes(left) != VEKDB_OK) return RemovalLeftover{false, 0, 0};
  return RemovalLeftover{true, rowCount(left, true), rowCount(left, false)};
}

}  // namespace VEKWrapper
