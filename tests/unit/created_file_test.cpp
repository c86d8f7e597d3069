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

TEST_F(CreatedFileTest, TheSessionsFileIsDeletedAtCloseOnlyWhileNoOtherWriterRecordedAProduct) {
  const struct {
    const char* name;
    bool otherWriter;  // another installer records ABCD 1.0 64Bit while the session is open
  } cases[] = {{"untouched", false}, {"a product recorded by another writer", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      VEKWrapper::VEKDBCommunicator session;
      ASSERT_EQ(session.initDatabase(1), VEKDB_OK);
      ASSERT_TRUE(fileExists(databasePath()));
      EXPECT_TRUE(session.createdFile());
      if (c.otherWriter) addProduct(databasePath(), "ABCD", "1.0", "64Bit");
    }
    EXPECT_TRUE(std::filesystem::is_directory(databaseFolder()));
    ASSERT_EQ(fileExists(databasePath()), c.otherWriter);
    if (!c.otherWriter) continue;
    EXPECT_EQ(
        query(databasePath(), "SELECT SAPCode, ProductVersion FROM product_installation_info"),
        (Rows{{"ABCD", "1.0"}}));
    EXPECT_EQ(storedSchemaVersion(databasePath()), "2");
    std::filesystem::remove(databasePath());
  }
}

TEST_F(CreatedFileTest, AConnectionDeletesAtCloseOnlyTheFileItCreatedThatHoldsNothingElse) {
  const struct {
    const char* name;
    bool existedBefore;      // the file was there before the connection opened it
    const char* change;      // what another writer does while the connection is open
    const char* stillThere;  // a query that gives 1 when the change survived
    bool lockedAtClose;      // another process holds an exclusive lock across the close
    bool kept;
  } cases[] = {
      {"untouched", false, nullptr, nullptr, false, false},
      {"a row added and removed again", false,
       "INSERT INTO product_installation_info VALUES ('ABCD', '1.0', '64Bit', '1');"
       "DELETE FROM product_installation_info",
       nullptr, false, false},
      {"a file that existed before", true, nullptr, nullptr, false, true},
      // When the check cannot read the file, nothing is known about its contents: keep it.
      {"a file that cannot be checked", false, nullptr, nullptr, true, true},
      {"a product", false, "INSERT INTO product_installation_info VALUES ('A', '1', '64Bit', '1')",
       "SELECT count(*) FROM product_installation_info", false, true},
      {"a package", false,
       "INSERT INTO package_installation_info VALUES ('A', '1', '64Bit', 'p', '1')",
       "SELECT count(*) FROM package_installation_info", false, true},
      {"a product's meta-information", false,
       "INSERT INTO product_installation_meta_info VALUES ('A', '1', '64Bit', 'K', 'V')",
       "SELECT count(*) FROM product_installation_meta_info", false, true},
      {"a package's meta-information", false,
       "INSERT INTO package_installation_meta_info VALUES ('A', '1', '64Bit', 'p', '1', 'K', 'V')",
       "SELECT count(*) FROM package_installation_meta_info", false, true},
      {"a product reference", false,
       "INSERT INTO product_reference_info VALUES ('A', '1', '64Bit', 'B', '1', '64Bit', 'x')",
       "SELECT count(*) FROM product_reference_info", false, true},
      {"a package reference", false,
       "INSERT INTO Package_reference_info VALUES ('p', '1', 'A', '1', '64Bit', 'x')",
       "SELECT count(*) FROM Package_reference_info", false, true},
      {"a user action", false, "INSERT INTO user_action_info VALUES (NULL, NULL, NULL, NULL, NULL)",
       "SELECT count(*) FROM user_action_info", false, true},
      {"a meta row", false, "INSERT INTO vek_meta VALUES ('owner', 'installer')",
       "SELECT count(*) FROM vek_meta WHERE Key = 'owner'", false, true},
      {"a changed meta value", false,
       "UPDATE vek_meta SET Value = '3' WHERE Key = 'schema_version'",
       "SELECT count(*) FROM vek_meta WHERE Value = '3'", false, true},
      // SQL NULL compares as unknown, so a check written with = alone would miss these.
      {"a meta row of NULL key", false, "INSERT INTO vek_meta VALUES (NULL, 'installer')",
       "SELECT count(*) FROM vek_meta WHERE Key IS NULL", false, true},
      {"a meta value set NULL", false,
       "UPDATE vek_meta SET Value = NULL WHERE Key = 'schema_version'",
       "SELECT count(*) FROM vek_meta WHERE Value IS NULL", false, true},
      {"a table", false, "CREATE TABLE installer_notes (note TEXT)",
       "SELECT count(*) FROM sqlite_master WHERE name = 'installer_notes'", false, true},
      {"an index", false, "CREATE INDEX status_index ON product_installation_info (Status)",
       "SELECT count(*) FROM sqlite_master WHERE name = 'status_index'", false, true},
      {"a view", false, "CREATE VIEW products AS SELECT SAPCode FROM product_installation_info",
       "SELECT count(*) FROM sqlite_master WHERE name = 'products'", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestFolder folder;
    const std::string path = folder.file("shared.db");
    if (c.existedBefore) createCurrentDatabase(path);
    VEKSqlite connection;
    ASSERT_TRUE(connection.initWithDBPath(path.c_str(), true));
    ASSERT_EQ(connection.createdFile(), !c.existedBefore);
    if (c.change != nullptr) execSql(path, c.change);
    {
      std::unique_ptr<LockHolder> writer;
      if (c.lockedAtClose) {
        writer = std::make_unique<LockHolder>(path, -1, "BEGIN EXCLUSIVE");
        ASSERT_TRUE(writer->holding());
      }
      EXPECT_TRUE(connection.closeDB());
      EXPECT_FALSE(connection.isOpen());
    }
    ASSERT_EQ(fileExists(path), c.kept);
    if (c.stillThere != nullptr) {
      EXPECT_EQ(queryValue(path, c.stillThere), "1");
    }
  }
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

}  // namespace
}  // namespace vekdb_test
