// The Windows shell, file, COM, code-page and timing calls behind the platform layer.
//
// wchar_t is 16 bits here, so char16_t texts cross the API by a pointer cast.
#include <windows.h>

#include "platform/Platform.h"

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstring>
#include <cwchar>
#include <string>

#include "platform/PlatformSeam.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 texts cross the API as wchar_t");
static_assert(sizeof(platform::Guid) == sizeof(GUID), "Guid mirrors the system's GUID");
static_assert(platform::kMaxPath == MAX_PATH, "folder buffers hold MAX_PATH units");

namespace platform {

namespace {

// E_FAIL: the shell's unspecified failure, for calls the seam makes fail.
constexpr int32_t kFailureStatus = static_cast<int32_t>(0x80004005u);

wchar_t* wide(char16_t* text) { return reinterpret_cast<wchar_t*>(text); }
const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// The folder that a test put in place of the shell's common-files folder, or null.
const std::u16string* substituteFolder(int32_t folder) {
  const std::u16string& substitute = platformSeam().commonFilesFolder;
  return folder == kCommonFilesX86Folder && !substitute.empty() ? &substitute : nullptr;
}

}  // namespace

// ItemIdList stays incomplete: the pointers are the shell's own item lists, cast at the API.

int32_t getFolderLocation(int32_t folder, ItemIdList** outList) {
  if (outList == nullptr) return static_cast<int32_t>(E_INVALIDARG);
  *outList = nullptr;
  if (platformSeam().failFolderLocation) return kFailureStatus;
  if (const std::u16string* substitute = substituteFolder(folder)) {
    // The shell's folders have paths that fit MAX_PATH; the shell is not asked for longer ones.
    if (substitute->size() >= kMaxPath) return kFailureStatus;
    PIDLIST_ABSOLUTE list = ILCreateFromPathW(wide(substitute->c_str()));
    if (list == nullptr) return kFailureStatus;
    *outList = reinterpret_cast<ItemIdList*>(list);
    return S_OK;
  }
  LPITEMIDLIST list = nullptr;
  const HRESULT status = SHGetFolderLocation(nullptr, folder, nullptr, 0, &list);
  if (SUCCEEDED(status)) {
    *outList = reinterpret_cast<ItemIdList*>(list);
  } else if (list != nullptr) {
    CoTaskMemFree(list);
  }
  return static_cast<int32_t>(status);
}

bool getPathFromIdList(const ItemIdList* list, char16_t* buffer) {
  if (list == nullptr || buffer == nullptr || platformSeam().failPathFromIdList) return false;
  return SHGetPathFromIDListW(reinterpret_cast<LPCITEMIDLIST>(list), wide(buffer)) != FALSE;
}

void freeItemIdList(ItemIdList* list) { CoTaskMemFree(list); }

int32_t getFolderPath(int32_t folder, uint32_t flags, char16_t* buffer) {
  if (buffer == nullptr) return static_cast<int32_t>(E_INVALIDARG);
  if (const std::u16string* substitute = substituteFolder(folder)) {
    if (substitute->size() >= kMaxPath) return kFailureStatus;
    std::memcpy(buffer, substitute->c_str(), (substitute->size() + 1) * sizeof(char16_t));
    return S_OK;
  }
  return static_cast<int32_t>(SHGetFolderPathW(nullptr, folder, nullptr, flags, wide(buffer)));
}

bool pathAppend(char16_t* buffer, std::size_t capacity, const char16_t* component) {
  if (buffer == nullptr || component == nullptr || capacity == 0) return false;
  // PathAppendW assumes a buffer of MAX_PATH units. Work in a scratch of that size so a smaller
  // caller buffer is never overrun, and copy back only a result that fits.
  wchar_t scratch[MAX_PATH];
  const std::size_t length = std::wcslen(wide(buffer));
  if (length >= MAX_PATH) return false;
  std::memcpy(scratch, buffer, (length + 1) * sizeof(wchar_t));
  if (!PathAppendW(scratch, wide(component))) return false;
  const std::size_t joined = std::wcslen(scratch);
  if (joined + 1 > capacity) return false;
  std::memcpy(buffer, scratch, (joined + 1) * sizeof(wchar_t));
  return true;
}

bool pathFileExists(const char16_t* path) {
  return path != nullptr && PathFileExistsW(wide(path)) != FALSE;
}

bool pathIsDirectory(const char16_t* path) {
  return path != nullptr && PathIsDirectoryW(wide(path)) != FALSE;
}

int32_t createDirectoryTree(const char16_t* path) {
  if (path == nullptr) return ERROR_INVALID_PARAMETER;
  return SHCreateDirectoryExW(nullptr, wide(path), nullptr);
}

bool pathIsRegularFile(const char16_t* path) {
  if (path == nullptr) return false;
  const DWORD attributes = GetFileAttributesW(wide(path));
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

PathKind pathKind(const char16_t* path) {
  if (path == nullptr) return PathKind::kMissing;
  const DWORD attributes = GetFileAttributesW(wide(path));
  if (attributes == INVALID_FILE_ATTRIBUTES) return PathKind::kMissing;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return PathKind::kDirectory;
  return (attributes & FILE_ATTRIBUTE_DEVICE) != 0 ? PathKind::kOther : PathKind::kRegularFile;
}

int32_t fullPathName(const char16_t* path, char16_t* buffer, int32_t capacity) {
  if (path == nullptr || path[0] == u'\0' || capacity < 0 || (capacity > 0 && buffer == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const DWORD length = GetFullPathNameW(wide(path), static_cast<DWORD>(capacity),
                                        capacity > 0 ? wide(buffer) : nullptr, nullptr);
  // Paths end at 32,767 units; a count that does not fit would come back negative.
  if (length > static_cast<DWORD>(INT32_MAX)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return static_cast<int32_t>(length);
}

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool identityOf(HANDLE handle, FileIdentity* identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return false;
  identity->volume = info.dwVolumeSerialNumber;
  identity->file = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace

NewFileResult createNewFile(const char16_t* path, FileIdentity* identity) {
  if (path == nullptr || path[0] == u'\0' || identity == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return NewFileResult::kFailed;
  }
  // Shared every way, so that another process opening the new file in this moment is not refused.
  HANDLE handle = CreateFileW(wide(path), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? NewFileResult::kExists
                                                                       : NewFileResult::kFailed;
  }
  FileIdentity created;
  const bool known = identityOf(handle, &created);
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!known) {
    // Made but unknowable: it cannot be told apart later, so it is not left behind either.
    DeleteFileW(wide(path));
    SetLastError(error);
    return NewFileResult::kFailed;
  }
  *identity = created;
  return NewFileResult::kCreated;
}

bool fileIdentity(const char16_t* path, FileIdentity* identity) {
  if (path == nullptr || path[0] == u'\0' || identity == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // No access rights: reading the identity must not conflict with how others hold the file.
  // Backup semantics also open a directory, which has an identity too.
  HANDLE handle = CreateFileW(wide(path), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  FileIdentity read;
  const bool known = identityOf(handle, &read);
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!known) {
    SetLastError(error);
    return false;
  }
  *identity = read;
  return true;
}

bool fileSize(const char16_t* path, uint64_t* size) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (path == nullptr || size == nullptr ||
      !GetFileAttributesExW(wide(path), GetFileExInfoStandard, &data)) {
    return false;
  }
  *size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  return true;
}

bool deleteFile(const char16_t* path) {
  if (path == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return DeleteFileW(wide(path)) != FALSE;
}

uint32_t lastError() { return GetLastError(); }

void sleepMilliseconds(uint32_t milliseconds) {
  PlatformSeam& seam = platformSeam();
  ++seam.sleepCount;
  seam.sleptMilliseconds += milliseconds;
  if (!seam.skipSleeping) Sleep(milliseconds);
}

int32_t wideToUtf8(const char16_t* source, int32_t sourceLength, char* destination,
                   int32_t destinationSize) {
  return WideCharToMultiByte(CP_UTF8, 0, wide(source), sourceLength, destination, destinationSize,
                             nullptr, nullptr);
}

int32_t utf8ToWide(const char* source, int32_t sourceLength, char16_t* destination,
                   int32_t destinationCount) {
  return MultiByteToWideChar(CP_UTF8, 0, source, sourceLength, wide(destination), destinationCount);
}

int32_t createGuid(Guid* guid) {
  if (guid == nullptr) return static_cast<int32_t>(E_INVALIDARG);
  *guid = Guid{};
  if (platformSeam().failGuidCreation) return kFailureStatus;
  GUID created{};
  const HRESULT status = CoCreateGuid(&created);
  if (SUCCEEDED(status)) std::memcpy(guid, &created, sizeof created);
  return static_cast<int32_t>(status);
}

int32_t guidToText(const Guid& guid, char16_t* buffer, int32_t capacity) {
  if (buffer == nullptr || capacity <= 0) return 0;
  GUID system;
  std::memcpy(&system, &guid, sizeof system);
  return StringFromGUID2(system, wide(buffer), capacity);
}

}  // namespace platform
