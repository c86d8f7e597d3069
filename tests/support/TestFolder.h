// Temporary folders for tests, and a fixture whose folder stands in for the common-files folder
// of 32-bit programs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vekdb_test {

// A fresh, empty folder, removed with everything in it at destruction.
class TestFolder {
 public:
  TestFolder();
  ~TestFolder();
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Points the library's common-files folder at a fresh temporary folder for each test and puts
// the platform seam back to its defaults.
class CommonFilesTest : public ::testing::Test {
 protected:
  CommonFilesTest();
  ~CommonFilesTest() override;

  // The common-files folder, the database folder and the database file of this test.
  std::filesystem::path commonFiles() const { return folder_.path(); }
  std::filesystem::path databaseFolder() const { return folder_.path() / "Zarbo" / "vorn"; }
  std::string databasePath() const { return (databaseFolder() / "qzvek.db").string(); }

  // Creates the database folder and gives the database path.
  std::string prepareDatabaseFolder() const;

  TestFolder folder_;
};

}  // namespace vekdb_test
