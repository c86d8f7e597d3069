// The tool's look at a database file before it opens it (what it is, its layout as it stands), and
// its copies of one: the private copy a dry run or a preview works on, made from the open session
// or, for a file of an older layout that a read-only open refuses, from the file itself.
#pragma once

#include <cstdint>
#include <string>

#include "storage/DatabaseFileKind.h"
#include "storage/StoredLayout.h"

namespace VEKWrapper {

class VEKDBCommunicator;

// A consistent copy of the communicator's open database, every table and row as one state of the
// file, into the file at `destination` (created when missing, its content replaced). VEKDB_OK or
// the failure's code.
int32_t copyDatabase(VEKDBCommunicator& communicator, const std::string& destination);

// The same for the database file at `source`, read without the schema step. False when it could
// not be copied (anything but a regular file is refused).
[[nodiscard]] bool copyDatabaseFile(const std::string& source, const std::string& destination);

}  // namespace VEKWrapper
