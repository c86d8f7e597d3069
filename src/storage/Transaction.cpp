#include "storage/Transaction.h"

#include "storage/VEKSqlite.h"

namespace VEKWrapper {

Transaction::Transaction(VEKSqlite& connection, const TransactionTexts& texts)
    : connection_(connection), texts_(texts) {
  active_ = connection_.executeQuery(texts_.begin, ignoreRows, nullptr);
}

Transaction::~Transaction() {
  // Destructors run while a failure unwinds; a rollback cut short leaves the transaction to the
  // close, which rolls back whatever is still open.
  try {
    (void)rollback();
  } catch (...) {
  }
}

bool Transaction::commit() {
  if (!active_) return false;
  if (!connection_.executeQuery(texts_.end, ignoreRows, nullptr)) return false;
  active_ = false;
  return true;
}

bool Transaction::rollback() {
  if (!active_) return true;
  active_ = false;
  const VEKSqlite::StatementFailure failure = connection_.keptFailure();
  const bool rolledBack = connection_.executeQuery(texts_.rollback, ignoreRows, nullptr);
  if (failure.result != 0) connection_.restoreFailure(failure);
  return rolledBack;
}

}  // namespace VEKWrapper
