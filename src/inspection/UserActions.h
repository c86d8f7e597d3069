// The stored user actions (user_action_info), which the library itself never reads: for a tool
// that shows what was done to which product, and when.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "records/VEKDBCommunicator.h"
#include "storage/ResultRows.h"

namespace VEKWrapper {

// Which actions to read; a field left unset matches every row.
struct UserActionFilter {
  std::optional<std::string> sapCode;
  std::optional<std::string> productVersion;
  std::optional<std::string> processorFamily;  // the stored text, "32Bit" or "64Bit"
};

// The matching rows, newest first: by the stored time text, which orders the ISO 8601 times
// installers write, and among equal times the row written last first. Columns SAPCode,
// ProductVersion, ProcessorFamily, Action, TimeOfAction.
int32_t userActions(VEKDBCommunicator& communicator, const UserActionFilter& filter,
                    ResultRows& rows);

}  // namespace VEKWrapper
