// A file created only where none stood, opened with the caller's extra flags and permissions,
// and its identity: the library's new database file and the tool's private files alike.
#pragma once

#include <sys/types.h>

#include "platform/Platform.h"

namespace platform::posix {

NewFileResult createExclusiveFile(const char16_t* path, int flags, mode_t mode,
                                  FileIdentity* identity);

}  // namespace platform::posix
