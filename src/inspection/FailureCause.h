// The engine's own words for why a read or a change failed: the message of the statement that
// failed last on a session's connection, for a program to print after its own.
#pragma once

#include <cstdint>
#include <string>

namespace VEKWrapper {

class VEKDBCommunicator;

// The engine's message for the statement that failed last on the communicator's connection
// ("no such table: main.x", a trigger's RAISE text), when that failure is the one a caller
// reports with `result`: its code maps to `result`. Empty when the last call on the connection
// succeeded, failed without a message, was no statement (an open, a copy), or failed with
// another code, so that the cause of an earlier failure is never given for a later one.
std::string failureCause(const VEKDBCommunicator& communicator, int32_t result);

}  // namespace VEKWrapper
