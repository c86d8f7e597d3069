/*
 * Copies a database in two ways: through the session's own connection, whose failure then supplies
 * the result code, or straight from a path with no session, where only success or failure is
 * known.
 */
#include "inspection/DatabaseFiles.h"

#include "inspection/InspectionConnection.h"

namespace VEKWrapper {

int32_t copyDatabase(VEKDBCommunicator& communicator, const std::string& destination) {
  return InspectionConnection::of(communicator).copyTo(destination.c_str())
             ? VEKDB_OK
             : communicator.failedStatementResult();
}

bool copyDatabaseFile(const std::string& source, const std::string& destination) {
  return VEKSqlite::copyFile(source.c_str(), destination.c_str());
}

}  // namespace VEKWrapper
