/*
 * Replaces a file's content by way of a new file in the same folder. replaceFileContent checks the
 * folder, draws temporary names until one can be created, has written() fill that file and then
 * moves it over the destination. The destination is touched only after the whole content is
 * written and closed. Platform errors go through failure(), which turns the last error into a
 * message and a VEKDB_* code.
 */
#include "AtomicFile.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/Platform.h"
#include "platform/ToolPlatform.h"
#include "vekdb.h"

namespace vekdb_tool {

namespace {

namespace fs = std::filesystem;

// A name that no collector reads: they take *.prom only, and skip files that begin with a dot.
std::u16string temporaryName(const std::string& name) {
  platform::Guid guid{};
  char16_t text[40] = {};
  // An empty name tells the caller that no GUID could be had, and ends its search.
  if (platform::createGuid(&guid) < 0 || platform::guidToText(guid, text, 40) == 0) return u"";
  return u"." + fs::u8path(name).u16string() + u"." + std::u16string(text) + u".tmp";
}

int32_t failure(const std::string& what, const fs::path& path, std::string& message) {
  // Reads the platform's last error, so it has to run before any other call that could replace it.
  const std::error_code error(static_cast<int>(platform::lastError()), std::system_category());
  message = "cannot " + what + " " + path.u8string() + ": " + error.message();
  // Compared as a portable condition, so that each system's own number for a refused access gives
  // the same result.
  return error.default_error_condition() == std::errc::permission_denied ? VEKDB_PERMISSION_DENIED
                                                                         : VEKDB_IO_ERROR;
}

// Writes and closes the file; false when any byte may be missing.
bool written(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closed here and not by the destructor, because the last buffered bytes are flushed now and an
  // error in that, such as a full disk, must still show in fail().
  out.close();
  return !out.fail();
}

}  // namespace

int32_t replaceFileContent(const std::string& folder, const std::string& name,
                           const std::string& content, std::string& message) {
  const fs::path directory = fs::u8path(folder);
  switch (platform::pathKind(directory.u16string().c_str())) {
    case platform::PathKind::kDirectory:
      break;
    case platform::PathKind::kMissing:
      message = "no folder " + folder;
      return VEKDB_NOT_FOUND;
    case platform::PathKind::kRegularFile:
    case platform::PathKind::kOther:
      message = folder + " is not a folder";
      return VEKDB_FAILED;
  }
  const fs::path destination = directory / fs::u8path(name);
  fs::path temporary;
  // A name that exists already was left by another writer; another is drawn.
  for (int attempt = 0; attempt < 8 && temporary.empty(); ++attempt) {
    const std::u16string candidate = temporaryName(name);
    if (candidate.empty()) break;
    platform::FileIdentity identity;
    switch (platform::createNewFile((directory / candidate).u16string().c_str(), &identity)) {
      case platform::NewFileResult::kCreated:
        // A set path also ends the loop through its condition; the break leaves only the switch.
        temporary = directory / candidate;
        break;
      case platform::NewFileResult::kExists:
        continue;
      case platform::NewFileResult::kFailed:
        // Only a taken name is worth another draw. Nothing has been created yet, so there is
        // nothing to remove.
        return failure("create a file in", directory, message);
    }
  }
  if (temporary.empty()) {
    message = "cannot find a free temporary name in " + folder;
    return VEKDB_FAILED;
  }
  const std::u16string temporaryPath = temporary.u16string();
  const bool registered = platform::removeOnInterrupt(temporaryPath.c_str());
  int32_t result = VEKDB_OK;
  if (!written(temporary, content)) {
    result = failure("write", temporary, message);
  } else if (!platform::replaceFile(temporaryPath.c_str(), destination.u16string().c_str())) {
    result = failure("replace", destination, message);
  }
  // Comes after failure() has read the last error, which this call could overwrite. Its own result
  // is dropped, so the caller hears of the first failure.
  if (result != VEKDB_OK) (void)platform::deleteFile(temporaryPath.c_str());
  // Kept registered until the file has been moved or its deletion tried, so an interrupt before
  // that still removes it.
  if (registered) platform::forgetInterruptRemovals();
  return result;
}

}  // namespace vekdb_tool
