// Removing registered paths when the process is interrupted, with a console control handler.
//
// The handler runs on a thread of its own while the program goes on. Windows deletes no file that
// is open, and the engine keeps its files open until the program closes them, so the handler
// tries again until every registered path is gone, either because it could delete it or because
// the program's own clean-up did (forgetInterruptRemovals); then it lets the default handler end
// the process. A program interrupted while it only prints, its files closed, ends at once.
#include <windows.h>

#include <cstring>

#include "platform/ToolPlatform.h"

namespace platform {

namespace {

// Registered paths are copied here, never allocated: the temporary folder's paths are short.
constexpr std::size_t kPathRoom = 1024;
wchar_t registeredPaths[kInterruptRemovals][kPathRoom];
volatile LONG registeredCount = 0;

// Set while nothing is registered; the handler waits on it between its attempts.
HANDLE cleanedUp = nullptr;
bool handlerInstalled = false;

// How long the handler waits before it tries again to delete what is still open.
constexpr DWORD kRetryMilliseconds = 20;

bool removed(const wchar_t* path) {
  if (DeleteFileW(path) || RemoveDirectoryW(path)) return true;
  const DWORD error = GetLastError();
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

BOOL WINAPI removeRegisteredPaths(DWORD /*event*/) {
  // Files go before the folder that holds them: in the reverse order of their registration.
  // A path the program is still using stays registered for the next attempt.
  for (;;) {
    const LONG count = registeredCount;
    LONG left = 0;
    for (LONG i = count; i-- > 0;) {
      if (!removed(registeredPaths[i])) ++left;
    }
    if (left == 0 || cleanedUp == nullptr ||
        WaitForSingleObject(cleanedUp, kRetryMilliseconds) == WAIT_OBJECT_0) {
      break;
    }
  }
  InterlockedExchange(&registeredCount, 0);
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
