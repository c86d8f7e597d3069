// The Windows file calls only the tool makes: write access, temporary folders and the
// replacement of a file in one step.
//
// wchar_t is 16 bits here, so char16_t texts cross the API by a pointer cast.
#include <windows.h>

#include <objbase.h>

#include <cstdint>
#include <string>

#include "platform/Platform.h"
#include "platform/ToolPlatform.h"

namespace platform {

namespace {

wchar_t* wide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }
const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

WriteAccess writeAccess(const char16_t* path) {
  if (path == nullptr || path[0] == u'\0') return WriteAccess::kWritable;
  const DWORD attributes = GetFileAttributesW(wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) return WriteAccess::kWritable;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return WriteAccess::kReadOnlyFile;
  // Shared every way, so that the test never conflicts with a process that holds the file.
  HANDLE handle = CreateFileW(wide(path), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return WriteAccess::kWritable;
  }
  switch (GetLastError()) {
    case ERROR_ACCESS_DENIED:
      return WriteAccess::kPermissionDenied;
    case ERROR_WRITE_PROTECT:
      return WriteAccess::kReadOnlyFileSystem;
    default:
      return WriteAccess::kWritable;
  }
}

bool temporaryFolder(std::u16string& path) {
  const DWORD needed = GetTempPathW(0, nullptr);
  if (needed == 0) return false;
  std::u16string folder(needed, u'\0');
  const DWORD length = GetTempPathW(needed, wide(folder.data()));
  if (length == 0 || length >= needed) return false;
  folder.resize(length);
  // A drive's root such as C:\ keeps its separator; every other folder loses it.
  if (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
  path = folder;
  return true;
}

bool environmentVariable(const char* name, std::string& value) {
  if (name == nullptr) return false;
  std::u16string wideName;
  for (const char* c = name; *c != '\0'; ++c) wideName.push_back(static_cast<char16_t>(*c));
  // The value may change between the two calls; the size is asked again until it fits.
  std::u16string text(1, u'\0');
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetEnvironmentVariableW(wide(wideName.c_str()), wide(&text[0]),
                                                 static_cast<DWORD>(text.size()));
    if (length == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
      value.clear();
      return true;
    }
    if (length < text.size()) {
      text.resize(length);
      break;
    }
    text.assign(length, u'\0');
  }
  const int32_t size = wideToUtf8(text.c_str(), static_cast<int32_t>(text.size()), nullptr, 0);
  if (size <= 0) return false;
  value.assign(static_cast<std::size_t>(size), '\0');
  if (wideToUtf8(text.c_str(), static_cast<int32_t>(text.size()), &value[0], size) != size) {
    return false;
  }
  return true;
}

bool createUniqueFolder(const char16_t* parent, const char16_t* prefix, std::u16string& path) {
  if (parent == nullptr || parent[0] == u'\0' || prefix == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::u16string base(parent);
  if (base.back() != u'\\' && base.back() != u'/') base.push_back(u'\\');
  base += prefix;
  // A random suffix, as mkdtemp's; a name someone took meanwhile is tried again with another.
  // The folder inherits its parent's permissions, which for the user's own temporary folder
  // admit that user alone.
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    GUID guid{};
    const HRESULT status = CoCreateGuid(&guid);
    if (FAILED(status)) {
      SetLastError(static_cast<DWORD>(status));
      return false;
    }
    std::u16string candidate = base;
    const uint64_t random = (uint64_t{guid.Data1} << 16) | guid.Data2;
    for (int shift = 44; shift >= 0; shift -= 4) {
      candidate.push_back(u"0123456789ABCDEF"[(random >> shift) & 0xF]);
    }
    if (CreateDirectoryW(wide(candidate.c_str()), nullptr)) {
      path = candidate;
      return true;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) return false;
  }
  SetLastError(ERROR_ALREADY_EXISTS);
  return false;
}

bool replaceFile(const char16_t* source, const char16_t* destination) {
  if (source == nullptr || destination == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // Write-through: the move is on the disk before the call returns, so that a crash right after
  // leaves the one file or the other, not a name that points at neither.
  return MoveFileExW(wide(source), wide(destination),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

}  // namespace platform
