/*
 * Runs the steps of a held change on the session's own connection: open under the hold, read the
 * stored layout, run the schema step, release. Each step reports only success or failure, and the
 * code is read from the connection straight after a failure.
 */
#include "inspection/HeldDatabase.h"

#include "api/ResultCodes.h"
#include "inspection/InspectionConnection.h"

namespace VEKWrapper {

namespace {

int32_t outcome(VEKDBCommunicator& communicator, bool done) {
  return done ? VEKDB_OK : communicator.failedStatementResult();
}

}  // namespace

int32_t openHeldDatabase(VEKDBCommunicator& communicator, const std::string& path) {
  // This open bypasses the communicator's own, so the path is set here, and it stays set even when
  // the open fails.
  InspectionConnection::setPath(communicator, path);
  if (path.empty()) return VEKDB_PERMISSION_DENIED;  // as the communicator's own open says
  return outcome(communicator, InspectionConnection::of(communicator).openHeld(path.c_str()));
}

int32_t upgradeHeldDatabase(VEKDBCommunicator& communicator) {
  return outcome(communicator, InspectionConnection::of(communicator).runSchemaStep());
}

int32_t releaseHeldDatabase(VEKDBCommunicator& communicator) {
  return outcome(communicator, InspectionConnection::of(communicator).releaseFile());
}

int32_t storedLayoutOf(VEKDBCommunicator& communicator, StoredLayout& layout) {
  return outcome(communicator, readStoredLayout(InspectionConnection::of(communicator), layout));
}

}  // namespace VEKWrapper
