// A file that a connection created is deleted at its close only while it holds nothing but what
// that connection put there. The file is machine-wide: another installer may open it in the
// meantime and record products in it, and those records must survive the close.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

#include "records/VEKDBCommunicator.h"
#include "storage/VEKSqlite.h"
#include "support/Files.h"
#include "support/LockHolder.h"
#include "support/LogRecorder.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::VEKSqlite;

class CreatedFileTest : public CommonFilesTest {};

TEST_F(CreatedFileTest, UntouchedFileIsDeletedWhenTheSessionCloses) {
  {
    VEKWrapper::VEKDBCommunicator session;
    ASSERT_EQ(session.initDatabase(1), VEKDB_OK);
    ASSERT_TRUE(fileExists(databasePath()));
    EXPECT_TRUE(session.connection().createdFile());
  }
  EXPECT_FALSE(fileExists(databasePath()));
  EXPECT_TRUE(std::filesystem::is_directory(databaseFolder()));
}

TEST_F(CreatedFileTest, ProductRecordedByAnotherWriterKeepsTheFile) {
  {
    VEKWrapper::VEKDBCommunicator session;
    ASSERT_EQ(session.initDatabase(1), VEKDB_OK);
    addProduct(databasePath(), "ABCD", "1.0", "64Bit");
  }
  ASSERT_TRUE(fileExists(databasePath()));
  EXPECT_EQ(query(databasePath(), "SELECT SAPCode, ProductVersion FROM product_installation_info"),
            (Rows{{"ABCD", "1.0"}}));
  EXPECT_EQ(queryValue(databasePath(), "SELECT Value FROM vek_meta WHERE Key = 'schema_version'"),
            "2");
}

TEST_F(CreatedFileTest, AnythingAnotherWriterAddsKeepsTheFile) {
  const struct {
    const char* change;
    const char* stillThere;  // a query that gives 1 when the change survived
  } cases[] = {
      {"INSERT INTO package_installation_info VALUES ('A', '1', '64Bit', 'p', '1')",
       "SELECT count(*) FROM package_installation_info"},
      {"INSERT INTO product_installation_meta_info VALUES ('A', '1', '64Bit', 'K', 'V')",
       "SELECT count(*) FROM product_installation_meta_info"},
      {"INSERT INTO package_installation_meta_info VALUES ('A', '1', '64Bit', 'p', '1', 'K', 'V')",
       "SELECT count(*) FROM package_installation_meta_info"},
      {"INSERT INTO product_reference_info VALUES ('A', '1', '64Bit', 'B', '1', '64Bit', 'x')",
       "SELECT count(*) FROM product_reference_info"},
      {"INSERT INTO Package_reference_info VALUES ('p', '1', 'A', '1', '64Bit', 'x')",
       "SELECT count(*) FROM Package_reference_info"},
      {"INSERT INTO user_action_info VALUES (NULL, NULL, NULL, NULL, NULL)",
       "SELECT count(*) FROM user_action_info"},
      {"INSERT INTO vek_meta VALUES ('owner', 'installer')",
       "SELECT count(*) FROM vek_meta WHERE Key = 'owner'"},
      {"UPDATE vek_meta SET Value = '3' WHERE Key = 'schema_version'",
       "SELECT count(*) FROM vek_meta WHERE Value = '3'"},
      // SQL NULL compares as unknown, so a check written with = alone would miss these.
      {"INSERT INTO vek_meta VALUES (NULL, 'installer')",
       "SELECT count(*) FROM vek_meta WHERE Key IS NULL"},
      {"UPDATE vek_meta SET Value = NULL WHERE Key = 'schema_version'",
       "SELECT count(*) FROM vek_meta WHERE Value IS NULL"},
      {"CREATE TABLE installer_notes (note TEXT)",
       "SELECT count(*) FROM sqlite_master WHERE name = 'installer_notes'"},
      {"CREATE INDEX status_index ON product_installation_info (Status)",
       "SELECT count(*) FROM sqlite_master WHERE name = 'status_index'"},
      {"CREATE VIEW products AS SELECT SAPCode FROM product_installation_info",
       "SELECT count(*) FROM sqlite_master WHERE name = 'products'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    TestFolder folder;
    const std::string path = folder.file("shared.db");
    VEKSqlite connection;
    ASSERT_TRUE(connection.initWithDBPath(path.c_str(), true));
    ASSERT_TRUE(connection.createdFile());
    execSql(path, c.change);
    EXPECT_TRUE(connection.closeDB());
    ASSERT_TRUE(fileExists(path));
    EXPECT_EQ(queryValue(path, c.stillThere), "1");
  }
}

TEST_F(CreatedFileTest, RowAddedAndRemovedAgainLeavesTheFileToBeDeleted) {
  TestFolder folder;
  const std::string path = folder.file("shared.db");
  VEKSqlite connection;
  ASSERT_TRUE(connection.initWithDBPath(path.c_str(), true));
  addProduct(path, "ABCD", "1.0", "64Bit");
  execSql(path, "DELETE FROM product_installation_info");
  EXPECT_TRUE(connection.closeDB());
  EXPECT_FALSE(fileExists(path));
}

// Starts a reader in another process right after the open has created the file, before the
// schema step runs: the reader holds off the commit, and the creation is rolled back.
class ReaderAfterOpen : public LogRecorder {
 public:
  explicit ReaderAfterOpen(std::string path) : path_(std::move(path)) {}
  void logNarrow(const char* category, const char* format, va_list args) override {
    if (std::string(format).rfind("Success sqlite3_open", 0) == 0 && !reader_) {
      reader_ = std::make_unique<LockHolder>(path_, -1, "BEGIN");
    }
    LogRecorder::logNarrow(category, format, args);
  }
  bool readerHolding() const { return reader_ && reader_->holding(); }
  void endReader() { reader_.reset(); }

 private:
  std::string path_;
  std::unique_ptr<LockHolder> reader_;
};

TEST_F(CreatedFileTest, FileWhoseCreationWasRolledBackIsDeleted) {
  TestFolder folder;
  const std::string path = folder.file("rolled-back.db");
  ReaderAfterOpen sink(path);
  VEKSqlite connection;
  connection.setLogSink(&sink);
  EXPECT_FALSE(connection.initWithDBPath(path.c_str(), true));
  ASSERT_TRUE(sink.readerHolding()) << sink.dump();
  EXPECT_EQ(connection.lastResult(), SQLITE_BUSY);
  EXPECT_TRUE(connection.createdFile());
  EXPECT_EQ(queryValue(path, "SELECT count(*) FROM sqlite_master"), "0");

  EXPECT_TRUE(connection.closeDB());
  EXPECT_FALSE(fileExists(path));
  sink.endReader();
}

// When the check cannot read the file, nothing is known about its contents: keep it.
TEST_F(CreatedFileTest, FileThatCannotBeCheckedIsKept) {
  TestFolder folder;
  const std::string path = folder.file("locked.db");
  VEKSqlite connection;
  ASSERT_TRUE(connection.initWithDBPath(path.c_str(), true));
  {
    LockHolder writer(path, -1, "BEGIN EXCLUSIVE");
    ASSERT_TRUE(writer.holding());
    EXPECT_TRUE(connection.closeDB());
    EXPECT_FALSE(connection.isOpen());
  }
  EXPECT_TRUE(fileExists(path));
}

TEST_F(CreatedFileTest, FileThatExistedBeforeIsNeverDeleted) {
  TestFolder folder;
  const std::string path = folder.file("existing.db");
  createCurrentDatabase(path);
  VEKSqlite connection;
  ASSERT_TRUE(connection.initWithDBPath(path.c_str(), true));
  EXPECT_FALSE(connection.createdFile());
  EXPECT_TRUE(connection.closeDB());
  EXPECT_TRUE(fileExists(path));
}

}  // namespace
}  // namespace vekdb_test
