// The schema a new file receives, and that a current file is only read. The creation statements
// are written out here rather than taken from the library: the engine stores them verbatim and
// other programs of the machine read the same file, so a changed blank is a changed format.
#include "storage/Schema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "api/ResultCodes.h"
#include "storage/VEKSqlite.h"
#include "support/Files.h"
#include "support/LockHolder.h"
#include "support/LogRecorder.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::VEKSqlite;

// Listed in the order of creation, which is compared too. The uneven blanks, such as the two
// before "varchar" in package_installation_meta_info, and the capital in "Package_reference_info"
// belong to the expected text and must not be tidied.
const Rows kExpectedTables = {
    {"product_installation_info",
     "CREATE TABLE product_installation_info ( SAPCode varchar(36), ProductVersion varchar(36), "
     "ProcessorFamily varchar(36), Status INT, constraint pk PRIMARY KEY (SAPCode, "
     "ProductVersion, ProcessorFamily) )"},
    {"package_installation_info",
     "CREATE TABLE package_installation_info ( SAPCode varchar(36), ProductVersion varchar(36), "
     "ProcessorFamily varchar(36), PackageName varchar(36), PackageVersion varchar(36), "
     "constraint pk PRIMARY KEY (SAPCode, ProductVersion, ProcessorFamily, PackageName, "
     "PackageVersion) )"},
    {"product_installation_meta_info",
     "CREATE TABLE product_installation_meta_info ( SAPCode varchar(36), ProductVersion "
     "varchar(36), ProcessorFamily varchar(36), Key TEXT, Value TEXT, constraint pk PRIMARY KEY "
     "(SAPCode, ProductVersion, ProcessorFamily, Key) )"},
    {"package_installation_meta_info",
     "CREATE TABLE package_installation_meta_info ( SAPCode varchar(36), ProductVersion "
     "varchar(36), ProcessorFamily varchar(36), PackageName  varchar(36), PackageVersion "
     "varchar(36), Key TEXT, Value TEXT, constraint pk PRIMARY KEY (SAPCode, ProductVersion, "
     "ProcessorFamily, PackageName, PackageVersion, Key) )"},
    {"product_reference_info",
     "CREATE TABLE product_reference_info ( SAPCode varchar(36), ProductVersion varchar(36), "
     "ProcessorFamily varchar(36), ReferencingSAPCode varchar(36), ReferencingProductVersion "
     "varchar(36), ReferencingProcessorFamily varchar(36), Type varchar, constraint pk PRIMARY "
     "KEY (SAPCode, ProductVersion, ProcessorFamily, ReferencingSAPCode, "
     "ReferencingProductVersion, ReferencingProcessorFamily) )"},
    {"Package_reference_info",
     "CREATE TABLE Package_reference_info ( PackageName varchar(36), PackageVersion varchar(36), "
     "SAPCode varchar(36), ProductVersion varchar(36), ProcessorFamily varchar(36), Type TEXT,  "
     "constraint pk PRIMARY KEY (PackageName, PackageVersion, SAPCode, ProductVersion, "
     "ProcessorFamily) )"},
    {"user_action_info",
     "CREATE TABLE user_action_info ( SAPCode varchar(36), ProductVersion varchar(36) , "
     "ProcessorFamily varchar(36), Action TEXT, TimeOfAction TEXT, constraint pk PRIMARY KEY "
     "(SAPCode, ProductVersion, ProcessorFamily, Action, TimeOfAction) )"},
    {"vek_meta",
     "CREATE TABLE vek_meta ( Key TEXT, Value TEXT, constraint pk PRIMARY KEY ( Key) )"},
};

// Key, value and storage type, sorted by key. The third cell demands that the versions are stored
// as text: an integer 2 would print the same but be reported as "integer".
const Rows kExpectedVersionRows = {{"schema_compatibility_version", "1", "text"},
                                   {"schema_version", "2", "text"}};

// The rowid order of sqlite_master gives the tables in the order they were created, here in a file
// from which nothing was dropped.
Rows storedTables(const std::string& path) {
  return query(path, "SELECT name, sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid");
}

// The value alone would not show its storage type, as the rows come back as text; typeof makes it
// part of the comparison.
Rows versionRows(const std::string& path) {
  return query(path, "SELECT Key, Value, typeof(Value) FROM vek_meta ORDER BY Key");
}

// Every schema object that is not one of the tables or the index of a primary key.
std::string otherObjects(const std::string& path) {
  // Indexes that SQLite makes for a primary key are named sqlite_autoindex_ and so on; what is
  // left to count are triggers, views and indexes created by a statement.
  return queryValue(path,
                    "SELECT count(*) FROM sqlite_master WHERE type != 'table' AND name NOT LIKE "
                    "'sqlite_autoindex_%'");
}

TEST(SchemaTest, NewFileReceivesTheEightTablesVerbatimAndTheVersionRows) {
  TestFolder folder;
  // The path names no file yet, unlike in the tests that first write an empty one.
  const std::string path = folder.file("new.db");
  VEKSqlite connection;
  ASSERT_TRUE(connection.initWithDBPath(path.c_str(), true));
  EXPECT_TRUE(connection.createdFile());
  EXPECT_EQ(connection.lastResult(), SQLITE_OK);

  // Read from another connection while this one holds the file, as the close deletes it.
  EXPECT_EQ(storedTables(path), kExpectedTables);
  EXPECT_EQ(versionRows(path), kExpectedVersionRows);
  EXPECT_EQ(otherObjects(path), "0");
  // One automatic index for each of the eight tables. None of the keys is a single INTEGER column,
  // the one kind of primary key that SQLite keeps without an index.
  EXPECT_EQ(queryValue(path, "SELECT count(*) FROM sqlite_master WHERE type = 'index'"), "8");
  EXPECT_EQ(queryValue(path, "PRAGMA integrity_check"), "ok");
}

// Readers of whole tables take the columns from the list beside each statement; the list must
// name what the statement declares, in its order.
TEST(SchemaTest, EachTablesColumnListIsWhatItsStatementDeclares) {
  TestFolder folder;
  const std::string path = folder.file("new.db");
  createCurrentDatabase(path);
  // The loop runs over the library's tables alone, so a table absent from that list would go
  // unnoticed without this check of the sizes.
  ASSERT_EQ(VEKWrapper::schema::kTables.size(), kExpectedTables.size());
  for (const VEKWrapper::schema::Table& table : VEKWrapper::schema::kTables) {
    SCOPED_TRACE(table.name);
    std::vector<std::string> declared;
    // Asks the engine how it understood the statement instead of parsing the text; cid is the
    // column's position, so sorting by it gives the declared order.
    for (const auto& row : query(path, std::string("SELECT name FROM pragma_table_info('") +
                                           table.name + "') ORDER BY cid")) {
      declared.push_back(row[0]);
    }
    EXPECT_EQ(table.columnNames(), declared);
  }
}

TEST(SchemaTest, EmptyExistingFileReceivesTheSchemaAndIsKeptAtClose) {
  TestFolder folder;
  const std::string path = folder.file("empty.db");
  // SQLite takes a file of zero bytes for a valid database without tables.
  writeFile(path, "");
  VEKSqlite connection;
  ASSERT_TRUE(connection.initWithDBPath(path.c_str(), true));
  // The file was there before the open, and createdFile() has to say so: a file the connection
  // made itself is deleted at close, while this one must remain.
  EXPECT_FALSE(connection.createdFile());
  EXPECT_TRUE(connection.closeDB());

  ASSERT_TRUE(fileExists(path));
  EXPECT_EQ(storedTables(path), kExpectedTables);
  EXPECT_EQ(versionRows(path), kExpectedVersionRows);
}

TEST(SchemaTest, CurrentFileIsLeftByteForByteUnchanged) {
  TestFolder folder;
  const std::string path = folder.file("current.db");
  // The file is put there first so that it counts as existing and outlives the connection that
  // gives it its schema.
  writeFile(path, "");
  {
    VEKSqlite creator;
    ASSERT_TRUE(creator.initWithDBPath(path.c_str(), true));
  }
  addProduct(path, "ABCD", "1.0", "64Bit");
  // Taken after the product was added, so the hash covers a file with data and later differences
  // can come from the opens below alone.
  const uint64_t before = fileHash(path);

  // The writable open is the one that could rewrite the schema or the version rows; the read-only
  // open must reach the same verdict on the version.
  for (const bool writable : {true, false}) {
    LogRecorder sink;
    VEKSqlite connection;
    connection.setLogSink(&sink);
    ASSERT_TRUE(connection.initWithDBPath(path.c_str(), writable)) << sink.dump();
    // Shows that the version was really read and found current, so the unchanged bytes are not due
    // to a check that did not run.
    EXPECT_TRUE(sink.has("info", "VEK DB Schema is up to date. Current schema version is 2"))
        << sink.dump();
    EXPECT_TRUE(connection.closeDB());
    // Compared after the close, so that anything written while closing would show as well.
    EXPECT_EQ(fileHash(path), before) << "writable " << writable;
  }
  EXPECT_EQ(storedTables(path), kExpectedTables);
}

TEST(SchemaTest, ReadOnlyOpenOfAFileWithoutSchemaFailsAndWritesNothing) {
  TestFolder folder;
  const std::string path = folder.file("empty.db");
  writeFile(path, "");
  VEKSqlite connection;
  EXPECT_FALSE(connection.initWithDBPath(path.c_str(), false));
  // Compared after mapping, since several engine codes, among them SQLITE_READONLY and
  // SQLITE_CANTOPEN, lead to this one result and the caller sees no more than that.
  EXPECT_EQ(VEKWrapper::mapEngineResult(connection.lastResult()), VEKDB_PERMISSION_DENIED);
  // Closing has to succeed after a failed open too.
  EXPECT_TRUE(connection.closeDB());
  EXPECT_TRUE(fileExists(path));
  // Still zero bytes: not even a database header was written.
  EXPECT_EQ(readFile(path), "");
}

// The commit needs the exclusive lock, which a reader in another process holds off. The open
// must then fail and leave no schema behind, rather than report tables the file never got.
TEST(SchemaTest, CreationWhoseCommitIsBlockedFailsAndLeavesNoSchema) {
  TestFolder folder;
  const std::string path = folder.file("blocked.db");
  writeFile(path, "");
  VEKSqlite connection;
  {
    // The reader holds its lock until the end of this block, so the whole open runs against it,
    // and everything after the block runs without it.
    LockHolder reader(path, -1, "BEGIN");
    ASSERT_TRUE(reader.holding());
    EXPECT_FALSE(connection.initWithDBPath(path.c_str(), true));
    // The busy code must still be there after the failed creation was cleaned up, because callers
    // learn the reason from lastResult().
    EXPECT_EQ(connection.lastResult(), SQLITE_BUSY);
    EXPECT_EQ(VEKWrapper::mapEngineResult(connection.lastResult()), VEKDB_BUSY);
  }
  EXPECT_TRUE(connection.closeDB());
  // Read once the reader is gone, so the count shows what is in the file: none of the tables,
  // rather than some of them.
  EXPECT_EQ(queryValue(path, "SELECT count(*) FROM sqlite_master"), "0");

  // A second open of the same file must be able to create everything from the start, which a
  // partly created schema would prevent.
  VEKSqlite again;
  ASSERT_TRUE(again.initWithDBPath(path.c_str(), true));
  EXPECT_TRUE(again.closeDB());
  EXPECT_EQ(storedTables(path), kExpectedTables);
}

}  // namespace
}  // namespace vekdb_test
