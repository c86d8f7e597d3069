// POSIX stand-ins for the tool's own folder: its place, a folder and files private to the user,
// and the name of that user. Paths are opened without following a link at their end, so that
// nobody can point a backup of the machine's database somewhere it can be read.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/ToolPlatform.h"
#include "platform/posix/NewFile.h"
#include "platform/posix/Utf.h"

namespace platform {

namespace {

constexpr mode_t kPrivateFile = S_IRUSR | S_IWUSR;
constexpr mode_t kPrivateFolder = S_IRWXU;
constexpr mode_t kUsualFolder = S_IRWXU | S_IRGRP | S_IXGRP | S_IROTH | S_IXOTH;

// Makes each missing folder above `path`, as mkdir -p does.
bool makeParents(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string parent = path.substr(0, slash);
    if (::mkdir(parent.c_str(), kUsualFolder) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

bool machineBackupFolder(std::u16string& path) {
  path = u"/var/backups/vekdb";
  return true;
}

PrivateFolder preparePrivateFolder(const char16_t* path) {
  std::string native;
  if (!utf::nativePath(path, native) || native.empty()) {
    errno = EINVAL;
    return PrivateFolder::kFailed;
  }
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (::mkdir(native.c_str(), kPrivateFolder) != 0) {
    if (errno == ENOENT && makeParents(native) && ::mkdir(native.c_str(), kPrivateFolder) == 0) {
      // Made: fall through to the check, which a folder made by this process passes.
    } else if (errno != EEXIST) {
      return PrivateFolder::kFailed;
    }
  }
  const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOTDIR || errno == ELOOP ? PrivateFolder::kNotAFolder : PrivateFolder::kFailed;
  }
  struct stat info;
  const bool known = ::fstat(fd, &info) == 0;
  const int error = errno;
  ::close(fd);
  if (!known) {
    errno = error;
    return PrivateFolder::kFailed;
  }
  if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return PrivateFolder::kNotPrivate;
  }
  return PrivateFolder::kReady;
}

NewFileResult createPrivateFile(const char16_t* path, FileIdentity* identity) {
  // O_EXCL fails on a link too, dangling or not.
  return posix::createExclusiveFile(path, O_NOFOLLOW, kPrivateFile, identity);
}

bool appendToPrivateFile(const char16_t* path, const char* text, std::size_t size) {
  std::string native;
  if (text == nullptr || !utf::nativePath(path, native) || native.empty()) {
    errno = EINVAL;
    return false;
  }
  const int fd =
      ::open(native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kPrivateFile);
  if (fd < 0) return false;
  // One write of the whole line, so that another process's line never lands inside it.
  const ssize_t written = ::write(fd, text, size);
  const int error = errno;
  const bool closed = ::close(fd) == 0;
  if (written < 0 || static_cast<std::size_t>(written) != size) {
    errno = written < 0 ? error : EIO;
    return false;
  }
  return closed;
}

bool processUserName(std::string& name) {
  const uid_t user = ::geteuid();
  long room = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(room > 0 ? static_cast<std::size_t>(room) : 16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_name != nullptr) {
    name = found->pw_name;
  } else {
    name = std::to_string(user);
  }
  return true;
}

}  // namespace platform
