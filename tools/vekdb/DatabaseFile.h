// Finding the file a command works on and refusing what it must not open, before the library
// opens it: a writable open creates a missing file and writes a schema into an empty one, and
// the library's machine-wide open makes the database folder even to read. Nothing here creates
// or changes anything on disk.
#pragma once

#include <optional>
#include <string>

#include "Commands.h"
#include "platform/ToolPlatform.h"

namespace vekdb_tool {

// The environment variable that names the database when --db does not.
constexpr const char* kDatabaseEnvironmentName = "VEKDB_DATABASE";

// --db FILE as given, else VEKDB_DATABASE's file, else the machine-wide database's path. False
// after reporting the failure.
bool locateDatabase(Context& context, std::string& path, int& status);

// Refuses a missing file (status 3, saying where the tool looked and how to point it elsewhere)
// and anything but an installation database (status 1, saying what the file is).
bool checkDatabaseFile(Context& context, const std::string& path, int& status);

// "cannot write FILE: ..." with what it takes to write it.
std::string cannotWriteMessage(const std::string& path, platform::WriteAccess access);

// What the path names now, to tell later whether another program has renamed a file over it;
// empty when nothing is there or it cannot be read.
std::optional<platform::FileIdentity> fileIdentity(const std::string& path);

// "FILE is of an older layout (version 1)", as every message about one begins.
std::string olderLayoutText(const std::string& path, int32_t version);

// Says, on stderr and in every JSON document from then on, that the file at `path` is of the
// older layout `version` and was read through an up-to-date private copy, unchanged.
void tellReadThroughCopy(Context& context, const std::string& path, int32_t version);

// Refuses, with status 5, a file the caller may not change.
bool checkWritable(Context& context, const std::string& path, int& status);

}  // namespace vekdb_tool
