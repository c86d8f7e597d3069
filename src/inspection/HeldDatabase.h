// The tool's hold on a database file for a change it has shown and been asked for (an upgrade, a
// restore): the session's connection keeps the file's exclusive lock from before the tool's last
// look at the file until after its change, so that no other program writes in between, and what
// the tool compared with what it showed is what it changes. Each returns a VEKDB_* result code.
#pragma once

#include <cstdint>
#include <string>

#include "storage/StoredLayout.h"

namespace VEKWrapper {

class VEKDBCommunicator;

// Opens the file at `path` for writing, as the library's open does, and holds it before the
// schema step: a file of an older layout is still as it was, to be compared and copied, until
// upgradeHeldDatabase. Taking the hold waits out another program's lock as a statement does.
int32_t openHeldDatabase(VEKDBCommunicator& communicator, const std::string& path);

// The library's schema step on a database opened held: a file of an older layout upgraded by the
// library's own steps, still under the hold.
int32_t upgradeHeldDatabase(VEKDBCommunicator& communicator);

// Lets other programs at the file again; the session stays open.
int32_t releaseHeldDatabase(VEKDBCommunicator& communicator);

// The layout of the session's database as stored, read through its own connection (and so as it
// stands under the hold).
int32_t storedLayoutOf(VEKDBCommunicator& communicator, StoredLayout& layout);

}  // namespace VEKWrapper
