// POSIX stand-ins for the file calls only the tool makes: write access, temporary folders and
// the replacement of a file in one step.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ToolPlatform.h"
#include "platform/posix/Utf.h"

namespace platform {

namespace {

// One access test: kWritable unless the system gives a clear no.
WriteAccess accessFor(const char* path, int mode) {
  if (::faccessat(AT_FDCWD, path, mode, AT_EACCESS) == 0) return WriteAccess::kWritable;
  if (errno == EROFS) return WriteAccess::kReadOnlyFileSystem;
  if (errno == EACCES || errno == EPERM) return WriteAccess::kPermissionDenied;
  return WriteAccess::kWritable;
}

}  // namespace

WriteAccess writeAccess(const char16_t* path) {
  std::string native;
  if (!utf::nativePath(path, native) || native.empty()) return WriteAccess::kWritable;
  const WriteAccess file = accessFor(native.c_str(), W_OK);
  if (file != WriteAccess::kWritable) return file;
  // The journal is made in the file's folder, which must take new entries.
  const std::size_t slash = native.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : native.substr(0, slash);
  return accessFor(folder.c_str(), W_OK | X_OK);
}

bool temporaryFolder(std::u16string& path) {
  const char* configured = std::getenv("TMPDIR");
  std::string folder = configured != nullptr && configured[0] != '\0' &&
                               utf::isValidUtf8(configured, std::strlen(configured))
                           ? configured
                           : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  path = utf::toUtf16(folder.c_str(), folder.size());
  return true;
}

bool environmentVariable(const char* name, std::string& value) {
  const char* set = name != nullptr ? std::getenv(name) : nullptr;
  if (set == nullptr) return false;
  value = set;
  return true;
}

bool createUniqueFolder(const char16_t* parent, const char16_t* prefix, std::u16string& path) {
  std::string pattern;
  std::string name;
  if (prefix == nullptr || !utf::nativePath(parent, pattern) || pattern.empty() ||
      !utf::nativePath(prefix, name)) {
    errno = EINVAL;
    return false;
  }
  if (pattern.back() != '/') pattern.push_back('/');
  pattern += name + "XXXXXX";
  // mkdtemp makes the folder with mode 0700, whatever the umask.
  if (::mkdtemp(pattern.data()) == nullptr) return false;
  path = utf::toUtf16(pattern.c_str(), pattern.size());
  return true;
}

bool replaceFile(const char16_t* source, const char16_t* destination) {
  if (source == nullptr || destination == nullptr) {
    errno = EINVAL;
    return false;
  }
  const std::string from = utf::toUtf8(source, utf::length(source));
  const std::string to = utf::toUtf8(destination, utf::length(destination));
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace platform
