// The one door through which tests reach beneath the connection and the communicator: the
// engine's handle (to trace statements, hold a statement open, change a pragma) and the
// communicator's connection. Production code has no such accessor; both classes name this peer
// as a friend.
#pragma once

#include "records/VEKDBCommunicator.h"
#include "storage/VEKSqlite.h"

struct sqlite3;

namespace VEKWrapper {

class ConnectionTestPeer {
 public:
  // Null while the connection is closed.
  static sqlite3* engineHandle(const VEKSqlite& connection) { return connection.db_; }
  static VEKSqlite& connection(VEKDBCommunicator& communicator) { return communicator.connection_; }
  static sqlite3* engineHandle(VEKDBCommunicator& communicator) {
    return engineHandle(communicator.connection_);
  }
};

}  // namespace VEKWrapper
