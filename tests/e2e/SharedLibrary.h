// The library as a foreign caller loads it: libvekdb.so with dlopen on POSIX, vekdb.dll with
// LoadLibraryW on Windows, and the six functions looked up by name (on Windows the undecorated
// names, called through the header's __cdecl types).
#pragma once

#include <string>

#include "vekdb.h"

namespace vekdb_test {

struct SharedLibrary {
  SharedLibrary();
  // Left loaded: sessions still open are neither closed nor freed at unload, and the process
  // ends soon after.
  ~SharedLibrary() = default;

  // Whether the library was loaded and all six functions were found.
  bool complete() const;

  void* handle = nullptr;  // what dlopen gave, or the module handle of the DLL
  std::string error;       // why loading or a lookup failed
  decltype(&vekDbCreateSession) createSession = nullptr;
  decltype(&vekDbCloseSession) closeSession = nullptr;
  decltype(&vekDbGetProductMetaInfo) getProductMetaInfo = nullptr;
  decltype(&vekDbGetProductInstallDir) getProductInstallDir = nullptr;
  decltype(&vekDbGetAllTopLevelProducts) getAllTopLevelProducts = nullptr;
  decltype(&vekDbDeleteTopLevelProduct) deleteTopLevelProduct = nullptr;
};

// The one loaded library of a test program.
SharedLibrary& library();

}  // namespace vekdb_test
