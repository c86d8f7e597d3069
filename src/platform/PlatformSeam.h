// Test seam over the platform calls: lets a test make a call fail or count how often it ran,
// for the edge cases that a healthy machine never shows. Tests set it through the static core.
// The shared library holds it too, as the platform calls that consult it are compiled into both,
// but exports only its six functions (the version script, and on Windows the VEKDB_API marks),
// so no caller can reach it; nothing in the library sets it, so there it keeps its defaults.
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

// Puts every field back to its default. Only tests call it, so it stays out of the library.
inline void resetPlatformSeam() { platformSeam() = PlatformSeam{}; }

}  // namespace platform
