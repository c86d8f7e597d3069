// POSIX stand-ins for the Windows shell, file, COM and timing calls.
#include "platform/Platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "platform/PlatformSeam.h"
#include "platform/posix/NewFile.h"
#include "platform/posix/Utf.h"

namespace platform {

// Negative status, as the shell reports an unspecified failure.
constexpr int32_t kFailureStatus = -1;

// Where the common files of 32-bit programs live when the environment names no folder.
constexpr const char* kDefaultCommonFilesFolder = "/var/lib";

// Windows publishes the folder under this environment name; honouring it lets a test or an
// installer point the library at a folder of its own.
constexpr const char* kCommonFilesEnvironmentName = "CommonProgramFiles(x86)";

struct ItemIdList {
  std::u16string path;
};

namespace {

// The native form of a path in a buffer of the longest path the system takes, so that testing
// and deleting a file need no memory: a connection does both at close, which must work when
// memory has run out. A longer path fails as the system would fail it.
class NativePath {
 public:
  explicit NativePath(const char16_t* path) {
    buffer_[0] = '\0';
    ok_ = path != nullptr && utf::toUtf8(path, utf::length(path), buffer_, sizeof buffer_);
    if (!ok_) errno = path == nullptr ? EINVAL : ENAMETOOLONG;
  }
  bool ok() const { return ok_; }
  bool empty() const { return buffer_[0] == '\0'; }
  const char* c_str() const { return buffer_; }

 private:
  // Only the first byte is set up front: a conversion that fits terminates the text itself,
  // and one that fails leaves the path refused.
  char buffer_[PATH_MAX];
  bool ok_ = false;
};

bool statPath(const char16_t* path, struct stat& info) {
  const NativePath native(path);
  return native.ok() && !native.empty() && ::stat(native.c_str(), &info) == 0;
}

// The folder path for a folder number, or false when the number names no folder here.
bool folderFor(int32_t folder, std::u16string& out) {
  if (folder != kCommonFilesX86Folder) return false;
  const char* configured = std::getenv(kCommonFilesEnvironmentName);
  const char* path =
      (configured != nullptr && configured[0] != '\0') ? configured : kDefaultCommonFilesFolder;
  // A name that is not UTF-8 has no UTF-16 form: converted with replacement characters it
  // would name another folder, which the library would then create.
  if (!utf::isValidUtf8(path, std::strlen(path))) return false;
  out = utf::toUtf16(path, std::strlen(path));
  return true;
}

bool copyToPathBuffer(const std::u16string& path, char16_t* buffer) {
  if (buffer == nullptr || path.size() >= kMaxPath) return false;
  std::memcpy(buffer, path.c_str(), (path.size() + 1) * sizeof(char16_t));
  return true;
}

}  // namespace

int32_t getFolderLocation(int32_t folder, ItemIdList** outList) {
  if (outList == nullptr) return kFailureStatus;
  *outList = nullptr;
  std::u16string path;
  if (platformSeam().failFolderLocation || !folderFor(folder, path)) return kFailureStatus;
  *outList = new ItemIdList{std::move(path)};
  return 0;
}

bool getPathFromIdList(const ItemIdList* list, char16_t* buffer) {
  if (list == nullptr || platformSeam().failPathFromIdList) return false;
  return copyToPathBuffer(list->path, buffer);
}

void freeItemIdList(ItemIdList* list) { delete list; }

int32_t getFolderPath(int32_t folder, uint32_t /*flags*/, char16_t* buffer) {
  std::u16string path;
  if (!folderFor(folder, path) || !copyToPathBuffer(path, buffer)) return kFailureStatus;
  return 0;
}

bool pathAppend(char16_t* buffer, std::size_t capacity, const char16_t* component) {
  if (buffer == nullptr || component == nullptr) return false;
  while (*component == kPathSeparator) ++component;
  const std::size_t length = utf::length(buffer);
  const std::size_t more = utf::length(component);
  if (more == 0) return length + 1 <= capacity;
  const bool separator = length != 0 && buffer[length - 1] != kPathSeparator;
  const std::size_t joined = length + (separator ? 1 : 0) + more;
  if (joined + 1 > capacity) return false;
  if (separator) buffer[length] = kPathSeparator;
  std::memcpy(buffer + joined - more, component, (more + 1) * sizeof(char16_t));
  return true;
}

bool pathFileExists(const char16_t* path) {
  struct stat info;
  return statPath(path, info);
}

bool pathIsDirectory(const char16_t* path) {
  struct stat info;
  return statPath(path, info) && S_ISDIR(info.st_mode);
}

int32_t createDirectoryTree(const char16_t* path) {
  std::string native;
  if (!utf::nativePath(path, native) || native.empty()) return EINVAL;
  // A trailing separator names the same directory; left on, the last level would be made twice.
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  // Create each level in turn; a level that already exists as a directory is fine, and the
  // last level must be made here, as the shell reports an existing target as an error. Each
  // level is the path cut short in place, so nothing is allocated once the first level exists.
  for (std::size_t pos = native.find('/', 1);; pos = native.find('/', pos + 1)) {
    const bool last = pos == std::string::npos;
    if (!last) native[pos] = '\0';
    const int made = ::mkdir(native.c_str(), 0777);
    const int error = errno;
    struct stat info;
    const bool fine = made == 0 || (!last && error == EEXIST &&
                                    ::stat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    if (!last) native[pos] = '/';
    if (!fine) return error;
    if (last) return 0;
  }
}

bool pathIsRegularFile(const char16_t* path) {
  struct stat info;
  return statPath(path, info) && S_ISREG(info.st_mode);
}

PathKind pathKind(const char16_t* path) {
  struct stat info;
  if (!statPath(path, info)) return PathKind::kMissing;
  if (S_ISREG(info.st_mode)) return PathKind::kRegularFile;
  return S_ISDIR(info.st_mode) ? PathKind::kDirectory : PathKind::kOther;
}

int32_t fullPathName(const char16_t* path, char16_t* buffer, int32_t capacity) {
  if (path == nullptr || path[0] == u'\0' || capacity < 0 || (capacity > 0 && buffer == nullptr)) {
    errno = EINVAL;
    return 0;
  }
  std::u16string full(path);
  if (full.front() != kPathSeparator) {
    std::string directory(256, '\0');
    while (::getcwd(directory.data(), directory.size()) == nullptr) {
      if (errno != ERANGE) return 0;
      directory.resize(directory.size() * 2);
    }
    directory.resize(std::strlen(directory.c_str()));
    std::u16string prefix = utf::toUtf16(directory.c_str(), directory.size());
    if (prefix.back() != kPathSeparator) prefix.push_back(kPathSeparator);
    full.insert(0, prefix);
  }
  if (full.size() >= static_cast<std::size_t>(INT32_MAX)) {
    errno = EINVAL;
    return 0;
  }
  const auto needed = static_cast<int32_t>(full.size() + 1);
  if (needed > capacity) return needed;
  // NOLINTNEXTLINE(bugprone-not-null-terminated-result): the terminator is copied with the text
  std::memcpy(buffer, full.c_str(), full.size() * sizeof(char16_t) + sizeof(char16_t));
  return needed - 1;
}

namespace {
FileIdentity identityOf(const struct stat& info) {
  FileIdentity identity;
  identity.volume = static_cast<uint64_t>(info.st_dev);
  identity.file = static_cast<uint64_t>(info.st_ino);
  return identity;
}
}  // namespace

namespace posix {

NewFileResult createExclusiveFile(const char16_t* path, int flags, mode_t mode,
                                  FileIdentity* identity) {
  std::string native;
  if (identity == nullptr || !utf::nativePath(path, native) || native.empty()) {
    errno = EINVAL;
    return NewFileResult::kFailed;
  }
  const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | flags, mode);
  if (fd < 0) return errno == EEXIST ? NewFileResult::kExists : NewFileResult::kFailed;
  struct stat info;
  const bool known = ::fstat(fd, &info) == 0;
  const int error = errno;
  ::close(fd);
  if (!known) {
    // Made but unknowable: it cannot be told apart later, so it is not left behind either.
    ::unlink(native.c_str());
    errno = error;
    return NewFileResult::kFailed;
  }
  *identity = identityOf(info);
  return NewFileResult::kCreated;
}

}  // namespace posix

NewFileResult createNewFile(const char16_t* path, FileIdentity* identity) {
  // The engine's own permissions for a database it creates, less the umask.
  return posix::createExclusiveFile(path, 0, 0644, identity);
}

bool fileIdentity(const char16_t* path, FileIdentity* identity) {
  struct stat info;
  if (identity == nullptr || !statPath(path, info)) return false;
  *identity = identityOf(info);
  return true;
}

bool fileSize(const char16_t* path, uint64_t* size) {
  struct stat info;
  if (size == nullptr || !statPath(path, info)) return false;
  *size = static_cast<uint64_t>(info.st_size);
  return true;
}

bool deleteFile(const char16_t* path) {
  const NativePath native(path);
  if (!native.ok()) return false;
  struct stat info;
  if (::lstat(native.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    errno = EISDIR;  // only files are deleted
    return false;
  }
  return ::unlink(native.c_str()) == 0;
}

uint32_t lastError() { return static_cast<uint32_t>(errno); }

void sleepMilliseconds(uint32_t milliseconds) {
  PlatformSeam& seam = platformSeam();
  ++seam.sleepCount;
  seam.sleptMilliseconds += milliseconds;
  if (!seam.skipSleeping) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int32_t wideToUtf8(const char16_t* source, int32_t sourceLength, char* destination,
                   int32_t destinationSize) {
  if (source == nullptr || sourceLength == 0 || sourceLength < -1 || destinationSize < 0 ||
      (destinationSize > 0 && destination == nullptr)) {
    errno = EINVAL;
    return 0;
  }
  const std::size_t units =
      sourceLength == -1 ? utf::length(source) + 1 : static_cast<std::size_t>(sourceLength);
  const std::size_t bytes = utf::utf8Length(source, units);
  if (bytes > static_cast<std::size_t>(INT32_MAX)) {
    errno = EINVAL;
    return 0;
  }
  const auto size = static_cast<int32_t>(bytes);
  if (destinationSize == 0) return size;
  if (size > destinationSize) {
    errno = ERANGE;
    return 0;
  }
  // The terminator is written only when the source length counted it, as the Windows call does.
  utf::writeUtf8(source, units, destination);
  return size;
}

int32_t utf8ToWide(const char* source, int32_t sourceLength, char16_t* destination,
                   int32_t destinationCount) {
  if (source == nullptr || sourceLength == 0 || sourceLength < -1 || destinationCount < 0 ||
      (destinationCount > 0 && destination == nullptr)) {
    errno = EINVAL;
    return 0;
  }
  const std::size_t bytes =
      sourceLength == -1 ? std::strlen(source) + 1 : static_cast<std::size_t>(sourceLength);
  const std::size_t units = utf::utf16Length(source, bytes);
  if (units > static_cast<std::size_t>(INT32_MAX)) {
    errno = EINVAL;
    return 0;
  }
  const auto count = static_cast<int32_t>(units);
  if (destinationCount == 0) return count;
  if (count > destinationCount) {
    errno = ERANGE;
    return 0;
  }
  utf::writeUtf16(source, bytes, destination);  // as in wideToUtf8
  return count;
}

int32_t createGuid(Guid* guid) {
  if (guid == nullptr) return kFailureStatus;
  *guid = Guid{};
  if (platformSeam().failGuidCreation) return kFailureStatus;
  // Drawn from one generator seeded once per process: opening a random device for every
  // session cost more than the rest of the session's set-up, and handles need to differ from
  // one another, not to be unpredictable.
  static std::mt19937_64 source = [] {
    std::random_device device;
    return std::mt19937_64((uint64_t{device()} << 32) | device());
  }();
  uint8_t bytes[16];
  for (std::size_t i = 0; i < sizeof bytes; i += 8) {
    const uint64_t word = source();
    std::memcpy(bytes + i, &word, 8);
  }
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4: random
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);  // variant 1
  guid->data1 = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) |
                (uint32_t{bytes[2]} << 8) | bytes[3];
  guid->data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
  guid->data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
  std::memcpy(guid->data4, bytes + 8, 8);
  return 0;
}

int32_t guidToText(const Guid& guid, char16_t* buffer, int32_t capacity) {
  constexpr int32_t kTextUnits = 39;  // 38 characters and the terminator
  if (buffer == nullptr || capacity < kTextUnits) return 0;
  // "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", written digit by digit: formatting it
  // took longer than the rest of a session's set-up outside the engine.
  char16_t* next = buffer;
  const auto hex = [&](uint64_t value, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) {
      *next++ = static_cast<char16_t>("0123456789ABCDEF"[(value >> shift) & 0xF]);
    }
  };
  *next++ = u'{';
  hex(guid.data1, 8);
  *next++ = u'-';
  hex(guid.data2, 4);
  *next++ = u'-';
  hex(guid.data3, 4);
  *next++ = u'-';
  hex((uint64_t{guid.data4[0]} << 8) | guid.data4[1], 4);
  *next++ = u'-';
  for (int i = 2; i < 8; ++i) hex(guid.data4[i], 2);
  *next++ = u'}';
  *next = u'\0';
  return kTextUnits;
}

}  // namespace platform
