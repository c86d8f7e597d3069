#include "TemporaryFolder.h"

#include "platform/ToolPlatform.h"

namespace vekdb_tool {

namespace fs = std::filesystem;

namespace {
// What the engine may make beside a database file.
constexpr const char16_t* kCompanionSuffixes[] = {u"-journal", u"-wal", u"-shm"};
}  // namespace

TemporaryFolder::~TemporaryFolder() {
  if (path_.empty()) return;
  std::error_code error;
  fs::remove_all(path_, error);
  platform::forgetInterruptRemovals();
}

bool TemporaryFolder::registered(const fs::path& path) {
  return platform::removeOnInterrupt(path.u16string().c_str());
}

bool TemporaryFolder::create() {
  std::u16string parent;
  std::u16string folder;
  if (!platform::temporaryFolder(parent) ||
      !platform::createUniqueFolder(parent.c_str(), u"vekdb-dry-run-", folder)) {
    return false;
  }
  path_ = fs::path(folder);
  // Registered first, so that it goes last, once the files in it are gone.
  return registered(path_);
}

bool TemporaryFolder::databaseFile(const std::u16string& name, std::string& path) {
  const fs::path file = path_ / name;
  for (const char16_t* suffix : kCompanionSuffixes) {
    if (!registered(fs::path(file.u16string() + suffix))) return false;
  }
  if (!registered(file)) return false;
  path = file.u8string();
  return true;
}

}  // namespace vekdb_tool
