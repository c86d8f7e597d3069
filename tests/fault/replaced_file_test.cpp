// A writable session that found no file creates it, and deletes it at close only while the path
// still names that very file and it holds only the schema. Another process may replace the file
// during the session, or the caller's working directory may move under a relative common-files
// folder: whatever then lies at the path is someone else's and must survive the close.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "fault/FaultSupport.h"
#include "support/Files.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;

// A database of the current layout holding one product, written by a process of its own.
void writeDatabaseInAnotherProcess(const std::string& path, const std::string& sapCode) {
  const pid_t writer = forkChild([&] {
    createCurrentDatabase(path);
    addProductTree(path, sapCode, 1);
    return 0;
  });
  ASSERT_EQ(waitForChild(writer), 0);
}

struct DuringSession {
  const char* name;
  // Done to the file the session created, while the session is open.
  std::function<void(const std::string& path)> act;
  // The product found at the path after the close; empty when no file may be left there.
  const char* survivor;
};

const DuringSession kDuringSession[] = {
    {"left_alone", [](const std::string&) {}, ""},
    {"product_added_by_another_process",
     [](const std::string& path) {
       const pid_t writer = forkChild([&] {
         addProductTree(path, "ADDED", 1);
         return 0;
       });
       ASSERT_EQ(waitForChild(writer), 0);
     },
     "ADDED"},
    {"deleted_and_made_anew_by_another_process",
     [](const std::string& path) {
       ASSERT_EQ(unlink(path.c_str()), 0);
       writeDatabaseInAnotherProcess(path, "ANEW");
     },
     "ANEW"},
    {"another_database_renamed_over_it",
     [](const std::string& path) {
       const std::string other = path + ".other";
       writeDatabaseInAnotherProcess(other, "MOVED");
       ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
     },
     "MOVED"},
};

class ReplacedFileTest : public CommonFilesTest {};

TEST_F(ReplacedFileTest, CloseDeletesOnlyTheUntouchedFileItCreated) {
  const std::string path = databasePath();
  for (const DuringSession& during : kDuringSession) {
    SCOPED_TRACE(during.name);
    std::error_code ignored;
    fs::remove_all(commonFiles() / "Zarbo", ignored);

    const char* session = nullptr;
    ASSERT_EQ(vekDbCreateSession(&session, 1), VEKDB_OK);
    ASSERT_TRUE(fileExists(path));
    during.act(path);
    EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);

    const std::string survivor = during.survivor;
    if (survivor.empty()) {
      EXPECT_FALSE(fileExists(path)) << "the untouched file was kept";
      continue;
    }
    if (!fileExists(path)) {
      ADD_FAILURE() << "the file another process left at the path was deleted";
      continue;
    }
    EXPECT_EQ(query(path, "SELECT SAPCode FROM product_installation_info ORDER BY SAPCode"),
              (Rows{{survivor}, {survivor + "-D0"}}));
    EXPECT_EQ(integrityCheck(path), "ok");
  }
}

// Puts the working directory back however the test ends.
class WorkingDirectory {
 public:
  WorkingDirectory() : saved_(fs::current_path()) {}
  ~WorkingDirectory() {
    std::error_code ignored;
    fs::current_path(saved_, ignored);
  }
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  fs::path saved_;
};

TEST_F(ReplacedFileTest, ARelativeFolderIsResolvedAtOpenSoAMovedWorkingDirectoryLosesNothing) {
  // Two folders holding the same relative tree: the session opens in the first, which has no
  // database yet; the second holds a database full of records.
  const fs::path relative = fs::path("common") / "Zarbo" / "vorn" / "qzvek.db";
  const fs::path first = commonFiles() / "first";
  const fs::path second = commonFiles() / "second";
  fs::create_directory(first);
  fs::create_directories((second / relative).parent_path());
  const std::string created = (first / relative).string();
  const std::string kept = (second / relative).string();
  createCurrentDatabase(kept);
  addProductTree(kept, "KEPT", 20);
  const std::set<std::string> rowsBefore = allRows(kept);

  WorkingDirectory restore;
  fs::current_path(first);
  ASSERT_EQ(setenv("CommonProgramFiles(x86)", "common", 1), 0);
  const char* session = nullptr;
  ASSERT_EQ(vekDbCreateSession(&session, 1), VEKDB_OK);
  EXPECT_TRUE(fileExists(created));
  fs::current_path(second);
  EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);

  EXPECT_FALSE(fileExists(created)) << "the file the session created was kept";
  ASSERT_TRUE(fileExists(kept)) << "the database under the new working directory was deleted";
  EXPECT_EQ(allRows(kept), rowsBefore);
}

}  // namespace
}  // namespace vekdb_test
