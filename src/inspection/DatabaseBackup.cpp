/*
 * Runs both copies through the connection layer and turns their yes-or-no outcome into a result
 * code.
 */
#include "inspection/DatabaseBackup.h"

#include "api/ResultCodes.h"
#include "inspection/InspectionConnection.h"

namespace VEKWrapper {

int32_t backUpDatabaseFile(const std::string& source, const std::string& destination) {
  int32_t engineResult = 0;
  if (VEKSqlite::copyFile(source.c_str(), destination.c_str(), &engineResult)) return VEKDB_OK;
  const int32_t result = mapEngineResult(engineResult);
  // Should a failed copy leave engineResult at 0, the mapping would give VEKDB_OK and the failure
  // would pass as success.
  return result == VEKDB_OK ? VEKDB_FAILED : result;
}

int32_t restoreDatabase(VEKDBCommunicator& communicator, const std::string& backup) {
  return InspectionConnection::of(communicator).copyFrom(backup.c_str())
             ? VEKDB_OK
             : communicator.failedStatementResult();
}

}  // namespace VEKWrapper
