/*
 * Test fixture that provides an empty place for the machine-wide database and cleans it up
 * afterwards. The constructor settles the common-files folder, SetUp removes what an earlier test
 * left there, and open() records each session it gets. TearDown closes the recorded sessions
 * before it deletes the files, and close() takes a session off the record so that it is not closed
 * twice.
 */
#include "e2e/MachineDatabaseTest.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>

#include <shlobj.h>
#endif

namespace vekdb_test {

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
fs::path machineCommonFiles() {
  wchar_t buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES_COMMONX86, nullptr, SHGFP_TYPE_DEFAULT,
                              buffer))) {
    // The empty path marks a failed lookup, and SetUp stops the test on it.
    return {};
  }
  return fs::path(buffer);
}

// Where a Windows installer puts products, so that the stored directories read as they do on
// a machine.
const wchar_t* const kInstallRoot = L"C:\\Program Files\\Zarbo Test";
#endif

// The database with the engine's side files, which a test may leave behind.
void removeDatabase(const std::string& path) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    std::error_code error;
    // With an error code this does not throw, and a side file that does not exist is no error.
    fs::remove(fs::u8path(path + suffix), error);
  }
}

}  // namespace

#if defined(_WIN32)
MachineDatabaseTest::MachineDatabaseTest() : lib(library()), commonFiles_(machineCommonFiles()) {}
MachineDatabaseTest::~MachineDatabaseTest() = default;
#else
// folder_ is declared before commonFiles_ and so already exists when its path is read here.
MachineDatabaseTest::MachineDatabaseTest() : lib(library()), commonFiles_(folder_.path()) {
  setenv("CommonProgramFiles(x86)", commonFiles_.c_str(), 1);
}
MachineDatabaseTest::~MachineDatabaseTest() { unsetenv("CommonProgramFiles(x86)"); }
#endif

void MachineDatabaseTest::SetUp() {
  ASSERT_TRUE(lib.complete()) << lib.error;
  ASSERT_FALSE(commonFiles_.empty()) << "no common-files folder";
  removeDatabase(databasePath());
  // Removed only when empty: what another program keeps there stays.
  std::error_code error;
  // The inner folder goes first: the vendor folder contains it and could not be removed before it.
  fs::remove(databaseFolder(), error);
  fs::remove(vendorFolder(), error);
}

void MachineDatabaseTest::TearDown() {
  // EXPECT rather than ASSERT, so that a failed close does not skip the remaining sessions and the
  // removal of the files.
  for (const char* session : sessions_) EXPECT_EQ(lib.closeSession(session), VEKDB_OK);
  sessions_.clear();
  removeDatabase(databasePath());
  std::error_code error;
  fs::remove(databaseFolder(), error);
  fs::remove(vendorFolder(), error);
  fs::remove_all(installRoot(), error);
}

std::string MachineDatabaseTest::prepareDatabaseFolder() const {
  fs::create_directories(databaseFolder());
  return databasePath();
}

fs::path MachineDatabaseTest::installRoot() const {
#if defined(_WIN32)
  return fs::path(kInstallRoot);
#else
  return folder_.path() / "Zarbo Test";
#endif
}

const char* MachineDatabaseTest::open(int32_t writable, int32_t expected) {
  const char* session = nullptr;
  EXPECT_EQ(lib.createSession(&session, writable), expected);
  // Recorded even when the result was not the expected one, so that a failing test still has its
  // session closed.
  if (session != nullptr) sessions_.push_back(session);
  return session;
}

void MachineDatabaseTest::close(const char* session) {
  EXPECT_EQ(lib.closeSession(session), VEKDB_OK);
  // Compares pointers, not texts, so the caller must pass the very pointer that open() returned.
  sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
}

bool fileIdentityAt(const std::string& path, platform::FileIdentity* identity) {
  // The temporary UTF-16 text lives until the call has returned, so its c_str() stays valid for
  // it.
  return platform::fileIdentity(fs::u8path(path).u16string().c_str(), identity);
}

}  // namespace vekdb_test
