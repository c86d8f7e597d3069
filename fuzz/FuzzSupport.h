// Shared by the fuzz targets: a private common-files folder for the process, the small database
// the export target runs against, and the checks every target makes on what the library returns.
#pragma once

#include <cstdint>
#include <string>

namespace vekdb_fuzz {

// Stops the run so that libFuzzer records the input: a broken promise of the interface.
[[noreturn]] void fail(const char* what);

// Whether the code is one of the result codes the interface defines.
bool isDefinedResult(int32_t code);

// Makes a fresh folder once per process, points the common-files folder at it and creates the
// database folder inside. Gives the database file's path.
const std::string& databasePath();

// Removes the database file and whatever journal the engine left beside it.
void removeDatabaseFiles();

// Writes the small database the export target runs against: every table, a few products with
// meta-information, references and packages, one of them with quotes and SQL in its texts.
// It is made at databasePath(), through a writable session as an installer's first run would
// make it; `pageSize` keeps the file small when it is committed as a seed. False on any failure.
bool createSmallDatabase(int pageSize);

}  // namespace vekdb_fuzz
