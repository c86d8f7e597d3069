// Opening and closing sessions through the loaded library, as a foreign caller does.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

#include "e2e/MachineDatabaseTest.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;

// There is no common set-up here on purpose of the tests: each one decides whether a file exists
// before its first session, and that decides whether the close deletes or keeps it.
class SessionExportsTest : public MachineDatabaseTest {};

TEST_F(SessionExportsTest, ReadOnlyWithoutAFileIsRefusedButMakesTheFolder) {
  // Without this precondition the check for a newly made folder below would prove nothing.
  ASSERT_FALSE(fs::exists(vendorFolder())) << "the vendor's folder holds something";
  const char* const earlier = "earlier value";
  const char* session = earlier;
  EXPECT_EQ(lib.createSession(&session, 0), VEKDB_PERMISSION_DENIED);
  // The refused call must leave the caller's own pointer in place, so the addresses are compared.
  EXPECT_EQ(session, earlier);
  // The folder is made before the missing file is noticed, so it stays behind although no session
  // was opened.
  EXPECT_TRUE(fs::is_directory(databaseFolder()));
  EXPECT_FALSE(fileExists(databasePath()));
}

TEST_F(SessionExportsTest, WritableSessionCreatesTheFileWithTheSchemaAndItsCloseDeletesIt) {
  const char* session = open(1);
  ASSERT_NE(session, nullptr);
  // The handle is a braced GUID text.
  const std::string handle = session;
  // A GUID text has 32 hexadecimal digits and 4 hyphens, and the two braces bring it to 38
  // characters.
  ASSERT_EQ(handle.size(), 38u) << handle;
  EXPECT_EQ(handle.front(), '{') << handle;
  EXPECT_EQ(handle.back(), '}') << handle;
  // The brace takes position 0 and the first eight digits take 1 to 8, so the first hyphen is at
  // 9. Groups of four digits then put the others at 14, 19 and 24.
  for (const std::size_t i : {9u, 14u, 19u, 24u}) EXPECT_EQ(handle[i], '-') << handle;

  ASSERT_TRUE(fileExists(databasePath()));
  // SQLite compares text by bytes unless told otherwise, so the one table name with a capital
  // letter sorts before the lower-case ones.
  EXPECT_EQ(
      query(databasePath(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
      (Rows{{"Package_reference_info"},
            {"package_installation_info"},
            {"package_installation_meta_info"},
            {"product_installation_info"},
            {"product_installation_meta_info"},
            {"product_reference_info"},
            {"user_action_info"},
            {"vek_meta"}}));
  EXPECT_EQ(query(databasePath(), "SELECT Key, Value FROM vek_meta ORDER BY Key"),
            (Rows{{"schema_compatibility_version", "1"}, {"schema_version", "2"}}));
  // SQLite keeps the text of the CREATE statement, so this fixes the table definition down to its
  // spacing and letter case.
  EXPECT_EQ(queryValue(databasePath(),
                       "SELECT sql FROM sqlite_master WHERE name = 'product_installation_info'"),
            "CREATE TABLE product_installation_info ( SAPCode varchar(36), ProductVersion "
            "varchar(36), ProcessorFamily varchar(36), Status INT, constraint pk PRIMARY KEY "
            "(SAPCode, ProductVersion, ProcessorFamily) )");
  TopLevelProduct** products = nullptr;
  int32_t* count = nullptr;
  // A database without products gives VEKDB_NOT_FOUND, not VEKDB_OK with a count of zero.
  EXPECT_EQ(lib.getAllTopLevelProducts(session, &products, &count), VEKDB_NOT_FOUND);

  // Another installer records a product meanwhile; the session reads, lists and removes it.
  addProduct(databasePath(), "ABC", "1.0", "64Bit");
  addMeta(databasePath(), "ABC", "1.0", "64Bit", "Name", "Alpha");
  const char* value = nullptr;
  EXPECT_EQ(lib.getProductMetaInfo(session, "ABC", "1.0", Family64Bit, MetaInfoKeyName, &value),
            VEKDB_OK);
  EXPECT_STREQ(value, "Alpha");
  ASSERT_EQ(lib.getAllTopLevelProducts(session, &products, &count), VEKDB_OK);
  ASSERT_EQ(*count, 1);
  EXPECT_STREQ(products[0]->sapCode, "ABC");
  // addProduct was called without a status here, and the row it writes then has status 1.
  EXPECT_STREQ(products[0]->status, "1");
  EXPECT_EQ(lib.deleteTopLevelProduct(session, "ABC", "1.0", Family64Bit), VEKDB_OK);
  EXPECT_EQ(lib.getAllTopLevelProducts(session, &products, &count), VEKDB_NOT_FOUND);

  close(session);
  // Everything written was deleted again, so the file held only this session's schema.
  EXPECT_FALSE(fileExists(databasePath()));
  // The close takes back the file but not the folder that was made for it.
  EXPECT_TRUE(fs::is_directory(databaseFolder()));
}

// What counts for the close is whether the file was there before the session, not what it holds:
// even an empty file that the session filled with its schema must be kept.
TEST_F(SessionExportsTest, AFileThatExistedBeforeIsKeptAtClose) {
  const struct {
    const char* name;
    // A plain function pointer is enough, because a lambda without captures converts to one and
    // createCurrentDatabase can be named directly.
    void (*prepare)(const std::string& path);
    int32_t writable;
    bool unchanged;  // byte for byte; an empty file is given the schema
  } cases[] = {
      {"an empty file", [](const std::string& path) { writeFile(path, ""); }, 1, false},
      {"another program's database, read-only", createCurrentDatabase, 0, true},
      {"another program's database, writable", createCurrentDatabase, 1, true},
  };
  const std::string path = prepareDatabaseFolder();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code error;
    // The file of the case before was kept, as it should be, so it has to go before the next one
    // is prepared. The overload with an error code does not throw, and in the first case there is
    // nothing to remove.
    fs::remove(fs::u8path(path), error);
    ASSERT_FALSE(fileExists(path)) << error.message();
    c.prepare(path);
    platform::FileIdentity before;
    // The identity is taken as well as the hash, because a file that was deleted and written again
    // with the same bytes would have an equal hash.
    ASSERT_TRUE(fileIdentityAt(path, &before));
    const uint64_t hash = fileHash(path);

    const char* session = open(c.writable);
    ASSERT_NE(session, nullptr);
    TopLevelProduct** products = nullptr;
    int32_t* count = nullptr;
    EXPECT_EQ(lib.getAllTopLevelProducts(session, &products, &count), VEKDB_NOT_FOUND);
    // The file is examined only after the close, since the close is the step that might delete or
    // change it.
    close(session);

    platform::FileIdentity after;
    ASSERT_TRUE(fileIdentityAt(path, &after));
    EXPECT_EQ(after, before);
    if (c.unchanged) {
      EXPECT_EQ(fileHash(path), hash);
    }
    // This holds for the empty file too, which shows that the session gave it the schema and that
    // the close left it there.
    EXPECT_EQ(queryValue(path, "SELECT Value FROM vek_meta WHERE Key = 'schema_version'"), "2");
  }
}

// Every export called with `session`, with otherwise valid arguments.
void expectEveryExportGives(SharedLibrary& lib, const char* session, int32_t expected) {
  // Outputs that keep their first values are part of what is checked, so this helper fits only
  // results that are decided before any output is written, such as VEKDB_NO_SESSION.
  const char* value = "untouched";
  EXPECT_EQ(lib.getProductMetaInfo(session, "ABC", "1.0", Family64Bit, MetaInfoKeyName, &value),
            expected);
  EXPECT_STREQ(value, "untouched");
  const char* directory = "untouched";
  EXPECT_EQ(lib.getProductInstallDir(session, "ABC", "1.0", Family64Bit, &directory), expected);
  EXPECT_STREQ(directory, "untouched");
  TopLevelProduct** products = nullptr;
  int32_t* count = nullptr;
  EXPECT_EQ(lib.getAllTopLevelProducts(session, &products, &count), expected);
  EXPECT_EQ(products, nullptr);
  EXPECT_EQ(count, nullptr);
  EXPECT_EQ(lib.deleteTopLevelProduct(session, "ABC", "1.0", Family64Bit), expected);
  // The close comes last, so that if it took effect by mistake the calls before it would still
  // have met an open session.
  EXPECT_EQ(lib.closeSession(session), expected);
}

// A session is known by the address of its handle and not by its characters. Product and name are
// stored so that a handle accepted by mistake would really find and delete something.
TEST_F(SessionExportsTest, OnlyTheHandedOutAddressNamesTheSession) {
  const std::string path = prepareDatabaseFolder();
  createCurrentDatabase(path);
  addProduct(path, "ABC", "1.0", "64Bit");
  addMeta(path, "ABC", "1.0", "64Bit", "Name", "Alpha");
  const char* session = open(1);
  ASSERT_NE(session, nullptr);

  const std::string copy = session;
  // The test depends on equal characters at two different addresses.
  ASSERT_NE(copy.c_str(), session);
  expectEveryExportGives(lib, copy.c_str(), VEKDB_NO_SESSION);

  // The copy changed nothing: the product is still there, the session still works.
  EXPECT_EQ(queryValue(path, "SELECT count(*) FROM product_installation_info"), "1");
  // The helper also tried to close the copy, so a lookup that still works proves the real session
  // stayed open.
  const char* value = nullptr;
  EXPECT_EQ(lib.getProductMetaInfo(session, "ABC", "1.0", Family64Bit, MetaInfoKeyName, &value),
            VEKDB_OK);
  EXPECT_STREQ(value, "Alpha");

  close(session);
  // A second close finds no session under the address any more and reports that.
  EXPECT_EQ(lib.closeSession(session), VEKDB_NO_SESSION);
  // The file was there before the session, so it is kept.
  EXPECT_TRUE(fileExists(path));
}

TEST_F(SessionExportsTest, AClosedOrNullSessionIsUnknownToEveryExport) {
  createCurrentDatabase(prepareDatabaseFolder());
  const char* session = open(0);
  ASSERT_NE(session, nullptr);
  // Kept as a copy of the pointer only: the block it points to is freed by the close.
  const char* const closed = session;
  close(session);

  const char* value = "untouched";
  // The pointer is passed on only as an address to look up. Its characters must not be read any
  // more, neither by the test nor by the library.
  EXPECT_EQ(lib.getProductMetaInfo(closed, "ABC", "1.0", Family64Bit, 0, &value), VEKDB_NO_SESSION);
  EXPECT_EQ(lib.closeSession(closed), VEKDB_NO_SESSION);

  value = "untouched";
  EXPECT_EQ(lib.getProductMetaInfo(nullptr, "ABC", "1.0", Family64Bit, 0, &value),
            VEKDB_NO_SESSION);
  // Nothing was issued, because there is no session that could own a text.
  EXPECT_STREQ(value, "untouched");
  TopLevelProduct** products = nullptr;
  int32_t* count = nullptr;
  EXPECT_EQ(lib.getAllTopLevelProducts(nullptr, &products, &count), VEKDB_NO_SESSION);
  EXPECT_EQ(lib.deleteTopLevelProduct(nullptr, "ABC", "1.0", Family64Bit), VEKDB_NO_SESSION);
}

TEST_F(SessionExportsTest, NullPointersAreRefused) {
  // The flag makes no difference: the missing output is refused for writable and read-only
  // sessions alike.
  EXPECT_EQ(lib.createSession(nullptr, 1), VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(lib.createSession(nullptr, 0), VEKDB_INVALID_ARGUMENT);
  // The null pointer is noticed before anything is done on disk. A read-only open without a file
  // is different, as it leaves the folder behind.
  EXPECT_FALSE(fs::exists(vendorFolder()));
  // Only the close calls a null handle an invalid argument. The four product exports, given
  // otherwise valid arguments, answer it with VEKDB_NO_SESSION.
  EXPECT_EQ(lib.closeSession(nullptr), VEKDB_INVALID_ARGUMENT);

  createCurrentDatabase(prepareDatabaseFolder());
  const char* session = open(0);
  ASSERT_NE(session, nullptr);
  const char* value = nullptr;
  EXPECT_EQ(lib.getProductMetaInfo(session, nullptr, "1.0", Family64Bit, 0, &value),
            VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(lib.getProductMetaInfo(session, "ABC", nullptr, Family64Bit, 0, &value),
            VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(lib.getProductMetaInfo(session, "ABC", "1.0", Family64Bit, 0, nullptr),
            VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(lib.getProductInstallDir(session, "ABC", "1.0", Family64Bit, nullptr),
            VEKDB_INVALID_ARGUMENT);
  int32_t* count = nullptr;
  TopLevelProduct** products = nullptr;
  EXPECT_EQ(lib.getAllTopLevelProducts(session, nullptr, &count), VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(lib.getAllTopLevelProducts(session, &products, nullptr), VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(lib.deleteTopLevelProduct(session, nullptr, "1.0", Family64Bit),
            VEKDB_INVALID_ARGUMENT);
  close(session);
}

TEST_F(SessionExportsTest, TwoSessionsAreIndependent) {
  const std::string path = prepareDatabaseFolder();
  createCurrentDatabase(path);
  addProduct(path, "ABC", "1.0", "64Bit");
  addMeta(path, "ABC", "1.0", "64Bit", "Name", "Alpha");
  // One session reads only and the other may write, both on the same file at the same time.
  const char* first = open(0);
  const char* second = open(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  // The handles have to differ in their characters as well as in their addresses.
  EXPECT_STRNE(first, second);

  const char* fromFirst = nullptr;
  const char* fromSecond = nullptr;
  ASSERT_EQ(lib.getProductMetaInfo(first, "ABC", "1.0", Family64Bit, MetaInfoKeyName, &fromFirst),
            VEKDB_OK);
  ASSERT_EQ(lib.getProductMetaInfo(second, "ABC", "1.0", Family64Bit, MetaInfoKeyName, &fromSecond),
            VEKDB_OK);
  // Each session issues a block of its own for the same stored value, which is why closing one
  // cannot free the other's text.
  EXPECT_NE(fromFirst, fromSecond);

  close(first);
  // The second session's text and handle outlive the first session.
  EXPECT_STREQ(fromSecond, "Alpha");
  // From here on fromFirst is not read, since its session is closed. The second session must still
  // be able to issue new texts.
  const char* again = nullptr;
  EXPECT_EQ(lib.getProductMetaInfo(second, "ABC", "1.0", Family64Bit, MetaInfoKeyName, &again),
            VEKDB_OK);
  EXPECT_STREQ(again, "Alpha");
  EXPECT_STREQ(fromSecond, "Alpha");
  close(second);
  // Neither close removed the product or the file, which was there before both sessions.
  EXPECT_EQ(queryValue(path, "SELECT count(*) FROM product_installation_info"), "1");
}

}  // namespace
}  // namespace vekdb_test
