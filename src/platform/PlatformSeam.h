// Test seam over the platform calls: lets a test make a call fail or count how often it ran,
// for the edge cases that a healthy machine never shows. It lives in the static core only; the
// shared library exports none of it, and nothing in the library sets it.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

struct PlatformSeam {
  bool failFolderLocation = false;  // getFolderLocation reports failure
  bool failPathFromIdList = false;  // getPathFromIdList reports failure
  bool failGuidCreation = false;    // createGuid reports failure and leaves the GUID zero
  bool skipSleeping = false;        // sleepMilliseconds counts but does not wait
  int32_t sleepCount = 0;           // calls of sleepMilliseconds
  uint32_t sleptMilliseconds = 0;   // their requested total
  // Windows: when set, the folder that the common-files number names, in place of the shell's
  // (which no process can point elsewhere); elsewhere the environment serves for this.
  std::u16string commonFilesFolder;
};

// The process-wide seam, all defaults at load.
PlatformSeam& platformSeam();

// Puts every field back to its default.
void resetPlatformSeam();

}  // namespace platform
