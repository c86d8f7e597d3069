/*
 * Gives each test a temporary folder of its own and makes the library take it for the common-files
 * folder, through the platform seam on Windows and an environment variable elsewhere. The fixture
 * sets this up before the test body and undoes it afterwards.
 */
#include "support/TestFolder.h"

#include <cstdlib>
#include <random>

#include "platform/PlatformSeam.h"

namespace vekdb_test {

namespace fs = std::filesystem;

TestFolder::TestFolder() {
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  for (;;) {
    fs::path candidate =
        base / ("vekdb-test-" + std::to_string(random()) + "-" + std::to_string(random()));
    std::error_code error;
    // True only when this call made the folder, so a name already taken leads to another draw.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
}

TestFolder::~TestFolder() {
  std::error_code error;
  // Tests may leave folders without permissions behind; give them back before removing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  for (auto it = fs::recursive_directory_iterator(path_, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Must come before the increment, which enters the folder and needs its permissions to do so.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  }
  fs::remove_all(path_, error);
}

#if defined(_WIN32)
// The shell's folder lookup reads the machine's settings, so the seam stands in there.
static void setCommonFiles(const std::string& value) {
  platform::platformSeam().commonFilesFolder = fs::path(value).u16string();
}
static void clearCommonFiles() { platform::platformSeam().commonFilesFolder.clear(); }
#else
static void setCommonFiles(const std::string& value) {
  setenv("CommonProgramFiles(x86)", value.c_str(), 1);
}
static void clearCommonFiles() { unsetenv("CommonProgramFiles(x86)"); }
#endif

CommonFilesTest::CommonFilesTest() {
  // Resetting first matters on Windows, where the folder is set in the seam itself.
  platform::resetPlatformSeam();
  setCommonFiles(folder_.path().string());
}

CommonFilesTest::~CommonFilesTest() {
  clearCommonFiles();
  platform::resetPlatformSeam();
}

std::string CommonFilesTest::prepareDatabaseFolder() const {
  fs::create_directories(databaseFolder());
  return databasePath();
}

}  // namespace vekdb_test
