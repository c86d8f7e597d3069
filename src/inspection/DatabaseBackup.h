// Whole copies of a database file for the tool's backups, and the way back: each is the engine's
// own page copy, so that a file in use is copied as one state of it and the copy put back is
// written in one transaction under the engine's lock of the file. Each returns a VEKDB_* result
// code.
#pragma once

#include <cstdint>
#include <string>

namespace VEKWrapper {

class VEKDBCommunicator;

// A copy of the database file at `source` into the file at `destination`, which is created when
// missing and whose content is replaced. The source is read as it stands, by a connection of its
// own that only reads: a file of an older layout is copied as it is, and a removal that holds
// the file's write lock on another connection can have it copied as it is before the removal.
// Anything but a regular file is refused.
int32_t backUpDatabaseFile(const std::string& source, const std::string& destination);

// Puts the content of the database file at `backup` in the place of the content of the database
// that `communicator` has open, in place: other processes' connections to the file stay valid
// and see the old content or the new. The open connection must hold no transaction.
int32_t restoreDatabase(VEKDBCommunicator& communicator, const std::string& backup);

}  // namespace VEKWrapper
