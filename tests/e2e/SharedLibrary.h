// The shared library as a foreign caller sees it: loaded with dlopen, the six functions looked
// up by name.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "vekdb.h"

namespace vekdb_test {

struct SharedLibrary {
  SharedLibrary() {
    handle = dlopen(VEKDB_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      ADD_FAILURE() << "dlopen failed: " << dlerror();
      return;
    }
    resolve(createSession, "vekDbCreateSession");
    resolve(closeSession, "vekDbCloseSession");
    resolve(getProductMetaInfo, "vekDbGetProductMetaInfo");
    resolve(getProductInstallDir, "vekDbGetProductInstallDir");
    resolve(getAllTopLevelProducts, "vekDbGetAllTopLevelProducts");
    resolve(deleteTopLevelProduct, "vekDbDeleteTopLevelProduct");
  }
  // Left loaded: sessions still open are neither closed nor freed at unload, and the process
  // ends soon after.
  ~SharedLibrary() = default;

  template <typename Function>
  void resolve(Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (function == nullptr) ADD_FAILURE() << "missing export " << name;
  }

  void* handle = nullptr;
  decltype(&vekDbCreateSession) createSession = nullptr;
  decltype(&vekDbCloseSession) closeSession = nullptr;
  decltype(&vekDbGetProductMetaInfo) getProductMetaInfo = nullptr;
  decltype(&vekDbGetProductInstallDir) getProductInstallDir = nullptr;
  decltype(&vekDbGetAllTopLevelProducts) getAllTopLevelProducts = nullptr;
  decltype(&vekDbDeleteTopLevelProduct) deleteTopLevelProduct = nullptr;
};

// The one loaded library of a test program.
inline SharedLibrary& library() {
  static SharedLibrary loaded;
  return loaded;
}

}  // namespace vekdb_test
