#include "inspection/ReadSnapshot.h"

#include "records/VEKDBCommunicator.h"

namespace VEKWrapper {

ReadSnapshot::ReadSnapshot(VEKDBCommunicator& communicator) : result_(VEKDB_OK) {
  VEKSqlite& connection = communicator.connection();
  if (connection.inTransaction()) return;
  transaction_.emplace(connection, kReadTransaction);
  if (!transaction_->isActive()) result_ = communicator.failedStatementResult();
}

}  // namespace VEKWrapper
