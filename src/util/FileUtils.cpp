/*
 * Small path and file operations that leave the actual work to the platform layer and turn its
 * answers into a plain flag or an Outcome. Paths travel as UTF-16; the functions that take UTF-8
 * convert first and answer false when the conversion fails. Nothing is remembered between calls,
 * and a directory that cannot be created or a file that cannot be deleted is reported through the
 * process-wide log hooks.
 */
#include "util/FileUtils.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/Platform.h"
#include "util/Log.h"
#include "util/StringUtils.h"

namespace VAVORadid::FileUtils {

namespace {
// Scratch blocks and item lists are released on every way out: assigning a path may throw.
struct FreeBlock {
  void operator()(void* block) const { std::free(block); }
};
struct FreeItemIdList {
  void operator()(platform::ItemIdList* list) const { platform::freeItemIdList(list); }
};
}  // namespace

bool knownFolderPath(int32_t folder, std::u16string& path) {
  char16_t buffer[platform::kMaxPath];
  bool found = false;
  platform::ItemIdList* list = nullptr;
  if (platform::getFolderLocation(folder, &list) >= 0) {
    const std::unique_ptr<platform::ItemIdList, FreeItemIdList> owned(list);
    // A failure to turn the item list into a path is final: the second form is only for a
    // folder the shell could not locate at all.
    if (platform::getPathFromIdList(list, buffer)) {
      path.assign(buffer);
      found = true;
    }
  } else if (platform::getFolderPath(folder, platform::kFolderPathDefault, buffer) >= 0) {
    path.assign(buffer);
    found = true;
  }
  // Runs after a failed lookup too, so a path the caller passed in can lose its trailing separator
  // although the result is false.
  if (!path.empty() && path.back() == platform::kPathSeparator) path.pop_back();
  return found;
}

Outcome appendPath(std::u16string& path, const std::u16string& component) {
  if (path.empty() || component.empty()) return false;
  // Room for both texts, the separator and the terminator, with some to spare: a path of 20 units
  // and a component of 5 need 27 and get 36, or 72 bytes. The sum is made in 64 bits so that it
  // cannot wrap before the check against 32 bits.
  const uint64_t units = uint64_t{path.size()} + component.size() + 11;
  const uint64_t bytes = units * sizeof(char16_t);
  if (bytes > UINT32_MAX) return false;
  const std::unique_ptr<char16_t[], FreeBlock> buffer(
      static_cast<char16_t*>(std::malloc(static_cast<std::size_t>(bytes))));
  if (!buffer) return Outcome::outOfMemory();
  std::memcpy(buffer.get(), path.c_str(), (path.size() + 1) * sizeof(char16_t));
  const bool appended =
      platform::pathAppend(buffer.get(), static_cast<std::size_t>(units), component.c_str());
  // The buffer is taken over whatever the append answered, so after a false from here the path
  // holds what the platform call left in it.
  path.assign(buffer.get());
  return appended;
}

Outcome absolutePath(std::u16string& path) {
  if (path.empty()) return false;
  std::u16string full(platform::kMaxPath, u'\0');
  int32_t length =
      platform::fullPathName(path.c_str(), full.data(), static_cast<int32_t>(full.size()));
  // A result that does not fit is the size to provide, terminator included. If the first call asks
  // for 300 units, the second gets 300 and answers 299 for the text alone.
  if (length > 0 && static_cast<std::size_t>(length) >= full.size()) {
    full.assign(static_cast<std::size_t>(length), u'\0');
    length = platform::fullPathName(path.c_str(), full.data(), static_cast<int32_t>(full.size()));
  }
  // The second result is checked again because the current directory, and with it the length, may
  // have changed between the calls.
  if (length <= 0 || static_cast<std::size_t>(length) >= full.size()) return false;
  full.resize(static_cast<std::size_t>(length));
  path.swap(full);
  return true;
}

bool ensureDirectory(const std::u16string& path) {
  // A file in the way gives false without a log message, since no creation was tried.
  if (platform::pathFileExists(path.c_str())) return platform::pathIsDirectory(path.c_str());
  const int32_t result = platform::createDirectoryTree(path.c_str());
  if (result == 0) return true;
  logProcess(kLevelFileUtils, kFileUtilsTag, u"SHCreateDirectoryEx failed. Error: %d", result);
  return false;
}

bool deleteFile(const std::u16string& path) {
  if (!platform::pathFileExists(path.c_str())) return true;
  if (platform::deleteFile(path.c_str())) return true;
  if (processLogEnabled()) {
    // Fetched before the logging call, as further system calls could overwrite the code.
    const auto error = static_cast<int32_t>(platform::lastError());
    logProcess(kLevelFileUtils, kFileUtilsTag, u"Failed to delete file: '%s' LastError:%d",
               path.c_str(), error);
  }
  return false;
}

bool deleteFileUtf8(const char* path) {
  std::u16string widePath;
  if (!StringUtils::utf8ToUtf16(path, widePath)) return false;
  return deleteFile(widePath);
}

bool existsUtf8(const char* path) {
  std::u16string widePath;
  return StringUtils::utf8ToUtf16(path, widePath) && platform::pathFileExists(widePath.c_str());
}

}  // namespace VAVORadid::FileUtils
