// Opening and closing sessions through the shared library, as a foreign caller does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/SharedLibrary.h"
#include "support/Files.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;

class SessionExportsTest : public CommonFilesTest {
 protected:
  SharedLibrary& lib = library();
};

TEST_F(SessionExportsTest, ReadOnlyWithoutAFileIsRefusedButLeavesTheFolder) {
  const char* const earlier = "earlier value";
  const char* session = earlier;
  EXPECT_EQ(lib.createSession(&session, 0), VEKDB_PERMISSION_DENIED);
  EXPECT_EQ(session, earlier);
  EXPECT_TRUE(fs::is_directory(databaseFolder()));
  EXPECT_FALSE(fileExists(databasePath()));
}

TEST_F(SessionExportsTest, WritableCreatesTheFileAndCloseDeletesIt) {
  const char* session = nullptr;
  ASSERT_EQ(lib.createSession(&session, 1), VEKDB_OK);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(std::string(session).size(), 38u);
  ASSERT_TRUE(fileExists(databasePath()));
  EXPECT_EQ(queryValue(databasePath(), "SELECT count(*) FROM sqlite_master WHERE type = 'table'"),
            "8");
  EXPECT_EQ(lib.closeSession(session), VEKDB_OK);
  EXPECT_FALSE(fileExists(databasePath()));
  EXPECT_TRUE(fs::is_directory(databaseFolder()));
}

TEST_F(SessionExportsTest, AFileThatExistedBeforeIsKept) {
  createCurrentDatabase(prepareDatabaseFolder());
  const uint64_t before = fileHash(databasePath());
  for (const int32_t writable : {0, 1}) {
    SCOPED_TRACE(writable);
    const char* session = nullptr;
    ASSERT_EQ(lib.createSession(&session, writable), VEKDB_OK);
    EXPECT_EQ(lib.closeSession(session), VEKDB_OK);
    EXPECT_EQ(fileHash(databasePath()), before);
  }
}

// Every export called with `session`, with otherwise valid arguments.
void expectEveryExportGives(SharedLibrary& lib, const char* session, int32_t expected) {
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
  EXPECT_EQ(lib.closeSession(session), expected);
}

TEST_F(SessionExportsTest, OnlyTheHandedOutAddressNamesTheSession) {
  const std::string path = prepareDatabaseFolder();
  createCurrentDatabase(path);
  addProduct(path, "ABC", "1.0", "64Bit");
  addMeta(path, "ABC", "1.0", "64Bit", "Name", "Alpha");
  const char* session = nullptr;
  ASSERT_EQ(lib.createSession(&session, 1), VEKDB_OK);

  const std::string copy = session;
  ASSERT_NE(copy.c_str(), session);
  expectEveryExportGives(lib, copy.c_str(), VEKDB_NO_SESSION);

  // The copy changed nothing: the product is still there, the session still works.
  EXPECT_EQ(queryValue(path, "SELECT count(*) FROM product_installation_info"), "1");
  const char* value = nullptr;
  EXPECT_EQ(lib.getProductMetaInfo(session, "ABC", "1.0", Family64Bit, MetaInfoKeyName, &value),
            VEKDB_OK);
  EXPECT_STREQ(value, "Alpha");

  EXPECT_EQ(lib.closeSession(session), VEKDB_OK);
  EXPECT_EQ(lib.closeSession(session), VEKDB_NO_SESSION);
  EXPECT_TRUE(fileExists(path));
}

TEST_F(SessionExportsTest, AClosedOrNullSessionIsUnknownToEveryExport) {
  createCurrentDatabase(prepareDatabaseFolder());
  const char* session = nullptr;
  ASSERT_EQ(lib.createSession(&session, 0), VEKDB_OK);
  // Kept as a copy of the pointer only: the block it points to is freed by the close.
  const char* const closed = session;
  ASSERT_EQ(lib.closeSession(session), VEKDB_OK);

  const char* value = "untouched";
  EXPECT_EQ(lib.getProductMetaInfo(closed, "ABC", "1.0", Family64Bit, 0, &value), VEKDB_NO_SESSION);
  EXPECT_EQ(lib.closeSession(closed), VEKDB_NO_SESSION);

  value = "untouched";
  EXPECT_EQ(lib.getProductMetaInfo(nullptr, "ABC", "1.0", Family64Bit, 0, &value),
            VEKDB_NO_SESSION);
  EXPECT_STREQ(value, "untouched");
  TopLevelProduct** products = nullptr;
  int32_t* count = nullptr;
  EXPECT_EQ(lib.getAllTopLevelProducts(nullptr, &products, &count), VEKDB_NO_SESSION);
  EXPECT_EQ(lib.deleteTopLevelProduct(nullptr, "ABC", "1.0", Family64Bit), VEKDB_NO_SESSION);
}

TEST_F(SessionExportsTest, NullPointersAreRefused) {
  EXPECT_EQ(lib.createSession(nullptr, 1), VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(lib.createSession(nullptr, 0), VEKDB_INVALID_ARGUMENT);
  EXPECT_FALSE(fs::exists(commonFiles() / "Zarbo"));
  EXPECT_EQ(lib.closeSession(nullptr), VEKDB_INVALID_ARGUMENT);

  createCurrentDatabase(prepareDatabaseFolder());
  const char* session = nullptr;
  ASSERT_EQ(lib.createSession(&session, 0), VEKDB_OK);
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
  EXPECT_EQ(lib.closeSession(session), VEKDB_OK);
}

TEST_F(SessionExportsTest, TwoSessionsAreIndependent) {
  const std::string path = prepareDatabaseFolder();
  createCurrentDatabase(path);
  addProduct(path, "ABC", "1.0", "64Bit");
  addMeta(path, "ABC", "1.0", "64Bit", "Name", "Alpha");
  const char* first = nullptr;
  const char* second = nullptr;
  ASSERT_EQ(lib.createSession(&first, 0), VEKDB_OK);
  ASSERT_EQ(lib.createSession(&second, 1), VEKDB_OK);
  EXPECT_NE(first, second);
  EXPECT_STRNE(first, second);

  const char* fromFirst = nullptr;
  const char* fromSecond = nullptr;
  ASSERT_EQ(lib.getProductMetaInfo(first, "ABC", "1.0", Family64Bit, MetaInfoKeyName, &fromFirst),
            VEKDB_OK);
  ASSERT_EQ(lib.getProductMetaInfo(second, "ABC", "1.0", Family64Bit, MetaInfoKeyName, &fromSecond),
            VEKDB_OK);
  EXPECT_NE(fromFirst, fromSecond);

  EXPECT_EQ(lib.closeSession(first), VEKDB_OK);
  // The second session's text and handle outlive the first session.
  EXPECT_STREQ(fromSecond, "Alpha");
  const char* again = nullptr;
  EXPECT_EQ(lib.getProductMetaInfo(second, "ABC", "1.0", Family64Bit, MetaInfoKeyName, &again),
            VEKDB_OK);
  EXPECT_STREQ(again, "Alpha");
  EXPECT_STREQ(fromSecond, "Alpha");
  EXPECT_EQ(lib.closeSession(second), VEKDB_OK);
  EXPECT_EQ(queryValue(path, "SELECT count(*) FROM product_installation_info"), "1");
}

}  // namespace
}  // namespace vekdb_test
