// One state of the file for an answer read in several selects: a read transaction begun unless
// the connection holds one already (a removal's, whose state it then is), ended when it goes.
// A writer's commit cannot fall between the selects, so no answer shows half of one.
#pragma once

#include <cstdint>
#include <optional>

#include "storage/Transaction.h"

namespace VEKWrapper {

class VEKDBCommunicator;

class ReadSnapshot {
 public:
  explicit ReadSnapshot(VEKDBCommunicator& communicator);

  // VEKDB_OK, or the code of the begin that failed.
  int32_t result() const { return result_; }

 private:
  std::optional<Transaction> transaction_;
  int32_t result_;
};

}  // namespace VEKWrapper
