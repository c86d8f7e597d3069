// Where a session's database lives and how initDatabase prepares and opens it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Platform.h"
#include "platform/PlatformSeam.h"
#include "records/VEKDBCommunicator.h"
#include "support/ConnectionTestPeer.h"
#include "support/Files.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;

using VEKWrapper::VEKDBCommunicator;

// The tests set this variable to move the common files folder under which initDatabase looks for
// Zarbo/vorn.
constexpr const char* kCommonFilesVariable = "CommonProgramFiles(x86)";

class CommunicatorSetupTest : public CommonFilesTest {};

TEST_F(CommunicatorSetupTest, ReadOnlyWithoutAFileCreatesTheFolderButNoFile) {
  // Neither "Zarbo" nor "vorn" exists yet.
  ASSERT_FALSE(fs::exists(commonFiles() / "Zarbo"));
  VEKDBCommunicator communicator;
  // Zero asks for reading only. The folders are made before the open is tried, so they remain
  // although the open fails.
  EXPECT_EQ(communicator.initDatabase(0), VEKDB_PERMISSION_DENIED);
  EXPECT_TRUE(fs::is_directory(databaseFolder()));
  EXPECT_FALSE(fileExists(databasePath()));
  EXPECT_EQ(communicator.dbPath(), databasePath());
  // 14 is SQLite's SQLITE_CANTOPEN. It shows that the engine was asked to open the file, and that
  // initDatabase reports this code as a denied permission.
  EXPECT_EQ(VEKWrapper::ConnectionTestPeer::connection(communicator).lastResult(), 14);
}

TEST_F(CommunicatorSetupTest, TheMachineWidePathIsTheOneTheOpenUsesAndCreatesNothing) {
  std::string path;
  // Needs no communicator and, unlike initDatabase, makes no folder, as the check for an empty
  // folder confirms.
  ASSERT_EQ(VEKDBCommunicator::machineWideDatabasePath(path), VEKDB_OK);
  EXPECT_EQ(path, databasePath());
  EXPECT_TRUE(fs::is_empty(commonFiles()));

  VEKDBCommunicator communicator;
  (void)communicator.initDatabase(0);
  EXPECT_EQ(communicator.dbPath(), path);
}

TEST_F(CommunicatorSetupTest, WritableCreatesTheFileWithTheSchema) {
  // 0x100 has a low byte of zero, so narrowing the argument to one byte would wrongly open for
  // reading only. Each round relies on the round before having removed its file.
  for (const int32_t writable : {1, -1, 0x100}) {  // any nonzero value opens read-write
    SCOPED_TRACE(writable);
    {
      VEKDBCommunicator communicator;
      ASSERT_EQ(communicator.initDatabase(writable), VEKDB_OK);
      EXPECT_TRUE(VEKWrapper::ConnectionTestPeer::connection(communicator).isOpen());
      EXPECT_TRUE(VEKWrapper::ConnectionTestPeer::connection(communicator).createdFile());
      ASSERT_TRUE(fileExists(databasePath()));
      EXPECT_EQ(storedSchemaVersion(databasePath()), "2");
      EXPECT_EQ(
          queryValue(databasePath(), "SELECT count(*) FROM sqlite_master WHERE type = 'table'"),
          "8");
    }
    // Destroying the communicator closes the connection, which deletes the file it created.
    EXPECT_FALSE(fileExists(databasePath()));
    // Only the file goes when the connection closes; the folders stay.
    EXPECT_TRUE(fs::is_directory(databaseFolder()));
  }
}

TEST_F(CommunicatorSetupTest, AnExistingCurrentFileOpensReadOnlyAndIsKept) {
  const std::string path = prepareDatabaseFolder();
  createCurrentDatabase(path);
  addProduct(path, "ABC", "1.0", "64Bit");
  // The hash is compared after the communicator is gone, so it covers writes made by the open as
  // well as by the close.
  const uint64_t before = fileHash(path);
  {
    VEKDBCommunicator communicator;
    ASSERT_EQ(communicator.initDatabase(0), VEKDB_OK);
    EXPECT_FALSE(VEKWrapper::ConnectionTestPeer::connection(communicator).createdFile());
  }
  EXPECT_EQ(fileHash(path), before);
}

TEST_F(CommunicatorSetupTest, ASecondInitDatabaseOnAnOpenConnectionDoesNotReopen) {
  VEKDBCommunicator communicator;
  ASSERT_EQ(communicator.initDatabase(1), VEKDB_OK);
  // Comparing the engine's handle shows whether the connection was replaced, which the status
  // cannot tell.
  const auto* handle = VEKWrapper::ConnectionTestPeer::engineHandle(communicator);
  // Asking for read-only access on a connection that is open for writing also succeeds and leaves
  // that connection as it is.
  for (const int32_t writable : {1, 0}) {
    SCOPED_TRACE(writable);
    EXPECT_EQ(communicator.initDatabase(writable), VEKDB_OK);
    EXPECT_EQ(VEKWrapper::ConnectionTestPeer::engineHandle(communicator), handle);
    EXPECT_EQ(communicator.dbPath(), databasePath());
  }
  // The folder is checked again and made when it went missing meanwhile.
  const TestFolder elsewhere;
  // The folder lookup now leads elsewhere. initDatabase makes the folders there, but the open
  // connection keeps its old file and no database appears in the new place.
  setenv(kCommonFilesVariable, elsewhere.path().string().c_str(), 1);
  EXPECT_EQ(communicator.initDatabase(1), VEKDB_OK);
  EXPECT_TRUE(fs::is_directory(elsewhere.path() / "Zarbo" / "vorn"));
  EXPECT_FALSE(fileExists((elsewhere.path() / "Zarbo" / "vorn" / "qzvek.db").string()));
  EXPECT_EQ(VEKWrapper::ConnectionTestPeer::engineHandle(communicator), handle);
}

TEST_F(CommunicatorSetupTest, DbPathHasOneSeparatorBetweenComponents) {
  const std::string base = commonFiles().string();
  // A configured folder with or without a trailing slash must lead to the same path.
  for (const std::string& configured : {base, base + "/"}) {
    SCOPED_TRACE(configured);
    setenv(kCommonFilesVariable, configured.c_str(), 1);
    VEKDBCommunicator communicator;
    EXPECT_EQ(communicator.initDatabase(0), VEKDB_PERMISSION_DENIED);
    EXPECT_EQ(communicator.dbPath(), base + "/Zarbo/vorn/qzvek.db");
  }
}

TEST_F(CommunicatorSetupTest, AFolderThatCannotBeMadeShowsAsPermissionDenied) {
  // A file stands where the vendor folder should be.
  writeFile((commonFiles() / "Zarbo").string(), "not a folder");
  // The failure to make the folder does not end the call: the engine is still asked and answers
  // 14, for writing and for reading alike.
  for (const int32_t writable : {1, 0}) {
    SCOPED_TRACE(writable);
    VEKDBCommunicator communicator;
    EXPECT_EQ(communicator.initDatabase(writable), VEKDB_PERMISSION_DENIED);
    EXPECT_EQ(VEKWrapper::ConnectionTestPeer::connection(communicator).lastResult(), 14);
  }
  EXPECT_EQ(readFile((commonFiles() / "Zarbo").string()), "not a folder");
}

TEST_F(CommunicatorSetupTest, AFileThatIsNoDatabaseGivesAnIoErrorAndIsKept) {
  const std::string path = prepareDatabaseFolder();
  // These bytes lack the header of an SQLite file. The inner block ends before they are read back,
  // so a close that deleted or changed the file would be noticed.
  const std::string bytes(2048, 'x');
  writeFile(path, bytes);
  for (const int32_t writable : {1, 0}) {
    SCOPED_TRACE(writable);
    {
      VEKDBCommunicator communicator;
      EXPECT_EQ(communicator.initDatabase(writable), VEKDB_IO_ERROR);
    }
    EXPECT_EQ(readFile(path), bytes);
  }
}

// Runs the test body from a fresh working folder, so that anything opened or made under a
// relative or empty name would show up there.
class WorkingFolder {
 public:
  // Members are set up before the body runs, so the old folder is saved before the switch.
  WorkingFolder() : previous_(fs::current_path()) { fs::current_path(folder_.path()); }
  // Goes back before folder_ is destroyed, so the process does not stand in a folder that is going
  // away.
  ~WorkingFolder() { fs::current_path(previous_); }
  bool empty() const { return fs::is_empty(folder_.path()); }

 private:
  TestFolder folder_;
  fs::path previous_;
};

TEST_F(CommunicatorSetupTest, AFailedFolderLookupOpensNothing) {
  // One character longer than kMaxPath, before any folder or file name is added.
  const std::string tooLong = "/" + std::string(platform::kMaxPath, 'p');
  struct Case {
    const char* name;
    bool failPathFromIdList;
    bool failFolderLocation;
    const std::string* configured;  // null: the test's folder
  };
  const Case cases[] = {
      {"located without a path", true, false, nullptr},
      {"path too long for the buffer", false, false, &tooLong},
      {"not located, fallback too long", false, true, &tooLong},
  };
  for (const Case& c : cases) {
    for (const int32_t writable : {1, 0}) {
      SCOPED_TRACE(std::string(c.name) + (writable ? ", writable" : ", read-only"));
      // Clears what the round before switched on; the two flags below then set exactly the
      // failures of this case.
      platform::resetPlatformSeam();
      platform::platformSeam().failPathFromIdList = c.failPathFromIdList;
      platform::platformSeam().failFolderLocation = c.failFolderLocation;
      setenv(kCommonFilesVariable,
             c.configured ? c.configured->c_str() : commonFiles().string().c_str(), 1);
      // Declared before the communicator, so it outlives it and the working folder is restored
      // only after the connection is gone.
      WorkingFolder working;
      VEKDBCommunicator communicator;
      EXPECT_EQ(communicator.initDatabase(writable), VEKDB_PERMISSION_DENIED);
      // The path must stay empty and must not be opened: SQLite takes an empty name as a request
      // for a temporary database, and such an open would succeed.
      EXPECT_EQ(communicator.dbPath(), "");
      EXPECT_FALSE(VEKWrapper::ConnectionTestPeer::connection(communicator).isOpen());
      EXPECT_EQ(VEKWrapper::ConnectionTestPeer::connection(communicator).lastResult(),
                0);  // the engine was never asked
      EXPECT_TRUE(working.empty());
      EXPECT_FALSE(fs::exists(commonFiles() / "Zarbo"));
    }
  }
}

}  // namespace
}  // namespace vekdb_test
