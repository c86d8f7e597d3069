/*
 * Begins a read transaction when the connection holds none, keeping a failed begin's code for the
 * caller to check.
 */
#include "inspection/ReadSnapshot.h"

#include "inspection/InspectionConnection.h"
#include "records/VEKDBCommunicator.h"

namespace VEKWrapper {

ReadSnapshot::ReadSnapshot(VEKDBCommunicator& communicator) : result_(VEKDB_OK) {
  VEKSqlite& connection = InspectionConnection::of(communicator);
  // The transaction already open stays its holder's to end.
  if (connection.inTransaction()) return;
  transaction_.emplace(connection, kReadTransaction);
  if (!transaction_->isActive()) result_ = communicator.failedStatementResult();
}

}  // namespace VEKWrapper
