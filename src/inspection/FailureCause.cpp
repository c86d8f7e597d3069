#include "inspection/FailureCause.h"

#include "records/VEKDBCommunicator.h"

namespace VEKWrapper {

std::string failureCause(const VEKDBCommunicator& communicator, int32_t result) {
  // The connection keeps a message only while its last call is the statement that failed with
  // it, so the code beside it is that statement's.
  const char* message = communicator.lastStatementError();
  if (message[0] == '\0' || communicator.failedStatementResult() != result) return {};
  return message;
}

}  // namespace VEKWrapper
