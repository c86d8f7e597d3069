// What a file at a path is, told without opening it for the session: a writable open brings any
// file it is given up to the current layout, so a tool that must never write into an empty file
// or someone else's database looks first.
#pragma once

namespace VEKWrapper {

enum class DatabaseFileKind {
  kMissing,               // nothing at the path
  kNotAFile,              // a folder, a FIFO, a device
  kEmpty,                 // a file of no bytes
  kNotADatabase,          // a file the engine does not take for a database
  kOtherDatabase,         // a database without the installation tables
  kInstallationDatabase,  // holds the installation tables, of the current layout or an older one
  kUnknown,               // could not be read (locked, damaged, no permission): the open will say
};

// Reads only: the schema of the file, through a read-only connection that waits for no lock.
[[nodiscard]] DatabaseFileKind inspectDatabaseFile(const char* path);

}  // namespace VEKWrapper
