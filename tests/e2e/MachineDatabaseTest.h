// The machine-wide database of one test, where the loaded library looks for it. On POSIX it lies
// under a fresh folder that the environment names the common-files folder of 32-bit programs, as
// the library reads it. On Windows the shell gives the library that folder, and nothing outside
// the DLL can point it elsewhere, so the database is the prefix's real one: every test owns that
// location while it runs, and ctest runs these tests one at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/SharedLibrary.h"
#include "platform/Platform.h"

#if !defined(_WIN32)
#include "support/TestFolder.h"
#endif

namespace vekdb_test {

class MachineDatabaseTest : public ::testing::Test {
 protected:
  MachineDatabaseTest();
  ~MachineDatabaseTest() override;

  // Stops the test when the library or one of its exports is missing. Each test starts without
  // a database and, on Windows, without the vendor's folder, when nothing else is in it.
  void SetUp() override;
  // Closes the sessions the test left open and removes the database and the install folders.
  void TearDown() override;

  const std::filesystem::path& commonFiles() const { return commonFiles_; }
  std::filesystem::path vendorFolder() const { return commonFiles_ / "Zarbo"; }
  std::filesystem::path databaseFolder() const { return vendorFolder() / "vorn"; }
  // In UTF-8, as the engine and the fixture helpers take paths.
  std::string databasePath() const { return (databaseFolder() / "qzvek.db").u8string(); }

  // Creates the database folder and gives the database path.
  std::string prepareDatabaseFolder() const;

  // A folder for the install directories a test records, removed with its contents at the end.
  std::filesystem::path installRoot() const;

  // A session that is closed at the end of the test unless the test closes it with close().
  const char* open(int32_t writable, int32_t expected = VEKDB_OK);
  void close(const char* session);

  SharedLibrary& lib;

 private:
#if !defined(_WIN32)
  TestFolder folder_;
#endif
  std::filesystem::path commonFiles_;
  std::vector<const char*> sessions_;
};

// The identity of the file at a UTF-8 path, read without getting in the way of the engine's
// handle; false when nothing is there.
bool fileIdentityAt(const std::string& path, platform::FileIdentity* identity);

}  // namespace vekdb_test
