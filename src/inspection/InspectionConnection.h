// The inspection core's door to the connection beneath a communicator: its selects, snapshots,
// recorded removals and copies run on the session's own connection, so that they see what the
// library's queries see. The communicator offers its connection to nobody else; the tests have
// their own door in tests/support.
#pragma once

#include <string>

#include "records/VEKDBCommunicator.h"
#include "storage/VEKSqlite.h"

namespace VEKWrapper {

class InspectionConnection {
 public:
  static VEKSqlite& of(VEKDBCommunicator& communicator) { return communicator.connection_; }
  // For a connection the core opens itself, other than through the communicator's own open.
  static void setPath(VEKDBCommunicator& communicator, const std::string& path) {
    communicator.dbPath_ = path;
  }
};

}  // namespace VEKWrapper
