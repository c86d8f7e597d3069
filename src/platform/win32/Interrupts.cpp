// Removing registered paths when the process is interrupted, with a console control handler.
//
// The handler runs on a thread of its own while the program goes on. Windows deletes no file that
// is open, and the engine keeps its files open until the program closes them, so the handler
// first waits for the program's own clean-up to finish (forgetInterruptRemovals), then removes
// whatever is still registered and lets the default handler end the process.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstring>

#include "platform/Platform.h"

namespace platform {

namespace {

// Registered paths are copied here, never allocated: the temporary folder's paths are short.
constexpr std::size_t kPathRoom = 1024;
wchar_t registeredPaths[kInterruptRemovals][kPathRoom];
volatile LONG registeredCount = 0;

// Set while nothing is registered; the handler waits for it.
HANDLE cleanedUp = nullptr;
bool handlerInstalled = false;

BOOL WINAPI removeRegisteredPaths(DWORD /*event*/) {
  if (cleanedUp != nullptr) WaitForSingleObject(cleanedUp, INFINITE);
  for (LONG i = InterlockedExchange(&registeredCount, 0); i-- > 0;) {
    if (!DeleteFileW(registeredPaths[i])) RemoveDirectoryW(registeredPaths[i]);
  }
  return FALSE;  // on to the default handler, which ends the process
}

bool installHandler() {
  if (handlerInstalled) return true;
  cleanedUp = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  if (cleanedUp == nullptr) return false;
  handlerInstalled = SetConsoleCtrlHandler(removeRegisteredPaths, TRUE) != FALSE;
  return handlerInstalled;
}

}  // namespace

bool removeOnInterrupt(const char16_t* path) {
  if (path == nullptr || path[0] == u'\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (!installHandler()) return false;
  const LONG index = registeredCount;
  const std::size_t length = std::wcslen(reinterpret_cast<const wchar_t*>(path));
  if (index >= static_cast<LONG>(kInterruptRemovals) || length >= kPathRoom) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  std::memcpy(registeredPaths[index], path, (length + 1) * sizeof(wchar_t));
  ResetEvent(cleanedUp);
  InterlockedExchange(&registeredCount, index + 1);
  return true;
}

void forgetInterruptRemovals() {
  InterlockedExchange(&registeredCount, 0);
  if (cleanedUp != nullptr) SetEvent(cleanedUp);
}

void failWritesToClosedPipes() {}

}  // namespace platform
