// Copies of a database file: of an open connection's file, and of a file that no connection
// may open read-only because its layout is older.
#include <gtest/gtest.h>
#include <sqlite3.h>
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <string>

#include "storage/VEKSqlite.h"
#include "support/Files.h"
#include "support/LockHolder.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::VEKSqlite;

// Every schema object and every row of every table, as another reader of the file sees them.
Rows contents(const std::string& path) {
  Rows all = query(path, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
  for (const auto& table : query(path,
                                 "SELECT name FROM sqlite_master WHERE type = 'table' "
                                 "ORDER BY name")) {
    for (auto row : query(path, "SELECT * FROM \"" + table[0] + "\" ORDER BY 1, 2")) {
      row.insert(row.begin(), table[0]);
      all.push_back(row);
    }
  }
  return all;
}

void addRows(const std::string& path) {
  addProduct(path, "APP", "1.0", "64Bit");
  addMeta(path, "APP", "1.0", "64Bit", "InstallDir", "C:\\App");
  addPackage(path, "APP", "1.0", "64Bit", "core", "1.0");
  addReference(path, "LIB", "2.0", "64Bit", "APP", "1.0", "64Bit");
}

class DatabaseCopyTest : public ::testing::Test {
 protected:
  TestFolder folder_;
  const std::string source_ = folder_.file("qzvek.db");
  const std::string copy_ = folder_.file("copy.db");
};

TEST_F(DatabaseCopyTest, CopyOfTheOpenFileHoldsEveryTableAndRowAndOpensAsCurrent) {
  createCurrentDatabase(source_);
  addRows(source_);
  const uint64_t before = fileHash(source_);
  // The copy replaces whatever the destination held.
  writeFile(copy_, "");
  {
    VEKSqlite connection;
    ASSERT_TRUE(connection.initWithDBPath(source_.c_str(), false));
    EXPECT_TRUE(connection.copyTo(copy_.c_str()));
    EXPECT_EQ(connection.lastResult(), SQLITE_OK);
  }
  EXPECT_EQ(contents(copy_), contents(source_));
  EXPECT_EQ(fileHash(source_), before);
  VEKSqlite reader;
  EXPECT_TRUE(reader.initWithDBPath(copy_.c_str(), false));
}

TEST_F(DatabaseCopyTest, CopyWaitsOutAWriterElsewhere) {
  createCurrentDatabase(source_);
  addRows(source_);
  VEKSqlite connection;
  ASSERT_TRUE(connection.initWithDBPath(source_.c_str(), false));
  // Longer than one attempt's busy timeout, far shorter than all of them.
  LockHolder writer(source_, 1500);
  ASSERT_TRUE(writer.holding());
  EXPECT_TRUE(connection.copyTo(copy_.c_str())) << connection.lastResult();
  EXPECT_EQ(contents(copy_), contents(source_));
}

// The way back: a file's content put in the place of the open file's, in place, so that another
// connection that had the file open before reads the restored rows through its own handle.
TEST_F(DatabaseCopyTest, CopyFromPutsTheFileBackInPlaceForConnectionsAlreadyOpen) {
  createCurrentDatabase(source_);
  addRows(source_);
  createCurrentDatabase(copy_);
  addProduct(copy_, "NEW", "3.0", "64Bit");
  const Rows backup = contents(source_);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(copy_.c_str(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  {
    VEKSqlite connection;
    ASSERT_TRUE(connection.initWithDBPath(copy_.c_str(), true));
    // Waits out a writer elsewhere, as the copy the other way does.
    LockHolder writer(copy_, 1500);
    ASSERT_TRUE(writer.holding());
    EXPECT_TRUE(connection.copyFrom(source_.c_str())) << connection.lastResult();
    EXPECT_FALSE(connection.copyFrom(folder_.file("missing.db").c_str()));
    EXPECT_FALSE(connection.copyFrom(nullptr));
  }
  EXPECT_EQ(contents(copy_), backup);
  sqlite3_stmt* statement = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(other, "SELECT group_concat(SAPCode) FROM product_installation_info",
                               -1, &statement, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "APP");
  sqlite3_finalize(statement);
  sqlite3_close(other);
}

TEST_F(DatabaseCopyTest, CopyThatCannotBeMadeFailsWithTheEngineCode) {
  createCurrentDatabase(source_);
  VEKSqlite connection;
  EXPECT_FALSE(connection.copyTo(copy_.c_str())) << "no open connection";
  EXPECT_EQ(connection.lastResult(), SQLITE_OK);
  EXPECT_FALSE(fileExists(copy_));

  ASSERT_TRUE(connection.initWithDBPath(source_.c_str(), false));
  const std::string unreachable = folder_.file("missing/copy.db");
  EXPECT_FALSE(connection.copyTo(unreachable.c_str()));
  EXPECT_EQ(connection.lastResult(), SQLITE_CANTOPEN);
  EXPECT_FALSE(connection.copyTo(nullptr));
}

TEST_F(DatabaseCopyTest, FileOfTheOlderLayoutIsCopiedAsItStands) {
  createVersion1Database(source_);
  execSql(source_, "INSERT INTO product_installation_info VALUES ('APP', '1.0', 1)");
  const uint64_t before = fileHash(source_);
  {
    VEKSqlite refused;
    ASSERT_FALSE(refused.initWithDBPath(source_.c_str(), false));
  }
  int32_t result = -1;
  EXPECT_TRUE(VEKSqlite::copyFile(source_.c_str(), copy_.c_str(), &result));
  EXPECT_EQ(result, SQLITE_OK);
  EXPECT_EQ(contents(copy_), contents(source_));
  EXPECT_EQ(fileHash(source_), before);

  // The copy is then the file a writable open upgrades.
  VEKSqlite upgrading;
  EXPECT_TRUE(upgrading.initWithDBPath(copy_.c_str(), true));
}

TEST_F(DatabaseCopyTest, FileCopyRefusesWhatIsNoRegularFile) {
  const struct {
    std::string source;
    int32_t result;
  } cases[] = {
      {folder_.path().string(), SQLITE_NOTADB},
      {folder_.file("missing.db"), SQLITE_CANTOPEN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    int32_t result = -1;
    EXPECT_FALSE(VEKSqlite::copyFile(c.source.c_str(), copy_.c_str(), &result));
    EXPECT_EQ(result, c.result);
    EXPECT_FALSE(fileExists(copy_));
  }
}

#if !defined(_WIN32)  // Windows has no FIFOs
TEST_F(DatabaseCopyTest, FileCopyOfAFifoIsRefusedWithoutOpeningIt) {
  // Opened, it would block until a writer came.
  const std::string fifo = folder_.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int32_t result = -1;
  EXPECT_FALSE(VEKSqlite::copyFile(fifo.c_str(), copy_.c_str(), &result));
  EXPECT_EQ(result, SQLITE_NOTADB);
  EXPECT_FALSE(fileExists(copy_));
}
#endif

}  // namespace
}  // namespace vekdb_test
