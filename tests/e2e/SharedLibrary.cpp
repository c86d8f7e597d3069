/*
 * Loads the shared library at run time and looks up its exports by name, so that a missing library
 * or function becomes a message a test can print instead of a program that does not start. A
 * failed load ends the constructor with every function pointer still null.
 */
#include "e2e/SharedLibrary.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace vekdb_test {
namespace {

#if defined(_WIN32)
// By name alone, from the program's own folder, where the build puts the DLL beside it as an
// installer puts it beside its caller.
void* load(std::string& error) {
  const HMODULE module = LoadLibraryW(L"vekdb.dll");
  if (module == nullptr) error = "LoadLibraryW(vekdb.dll): error " + std::to_string(GetLastError());
  return reinterpret_cast<void*>(module);
}

void* lookUp(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
#else
void* load(std::string& error) {
  // RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps the
  // exports out of the lookups of libraries loaded afterwards.
  void* handle = dlopen(VEKDB_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) error = std::string("dlopen: ") + dlerror();
  return handle;
}

void* lookUp(void* handle, const char* name) { return dlsym(handle, name); }
#endif

template <typename Function>
void resolve(void* handle, const char* name, Function& function, std::string& error) {
  function = reinterpret_cast<Function>(lookUp(handle, name));
  // Messages are joined, so one run names every missing export: "no export A, no export B".
  if (function == nullptr) error += std::string(error.empty() ? "" : ", ") + "no export " + name;
}

}  // namespace

SharedLibrary::SharedLibrary() {
  handle = load(error);
  if (handle == nullptr) return;
  resolve(handle, "vekDbCreateSession", createSession, error);
  resolve(handle, "vekDbCloseSession", closeSession, error);
  resolve(handle, "vekDbGetProductMetaInfo", getProductMetaInfo, error);
  resolve(handle, "vekDbGetProductInstallDir", getProductInstallDir, error);
  resolve(handle, "vekDbGetAllTopLevelProducts", getAllTopLevelProducts, error);
  resolve(handle, "vekDbDeleteTopLevelProduct", deleteTopLevelProduct, error);
}

bool SharedLibrary::complete() const { return handle != nullptr && error.empty(); }

SharedLibrary& library() {
  // Built at the first call; later calls get the same object, and a failed load is not tried
  // again.
  static SharedLibrary loaded;
  return loaded;
}

}  // namespace vekdb_test
