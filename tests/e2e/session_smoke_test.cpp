// A session through the shared library from open to close.
#include <gtest/gtest.h>

#include "e2e/SharedLibrary.h"
#include "support/Files.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

// Calls the exports directly, without the open and close helpers of the other session tests, so
// each result code on the way is visible here.
class SessionSmokeTest : public CommonFilesTest {};

TEST_F(SessionSmokeTest, WritableSessionCreatesSchemaReadsAndDeletesItsFileAtClose) {
  SharedLibrary& lib = library();
  const char* session = nullptr;
  ASSERT_EQ(lib.createSession(&session, 1), VEKDB_OK);
  // The file has to be there as soon as the session is open, because the rows below are written
  // into it over a separate connection.
  ASSERT_TRUE(fileExists(databasePath()));
  EXPECT_EQ(queryValue(databasePath(), "SELECT Value FROM vek_meta WHERE Key = 'schema_version'"),
            "2");

  addProduct(databasePath(), "ABC", "1.0", "64Bit");
  addMeta(databasePath(), "ABC", "1.0", "64Bit", "Name", "Alpha");
  const char* value = nullptr;
  EXPECT_EQ(lib.getProductMetaInfo(session, "ABC", "1.0", Family64Bit, MetaInfoKeyName, &value),
            VEKDB_OK);
  EXPECT_STREQ(value, "Alpha");

  TopLevelProduct** products = nullptr;
  int32_t* count = nullptr;
  ASSERT_EQ(lib.getAllTopLevelProducts(session, &products, &count), VEKDB_OK);
  ASSERT_EQ(*count, 1);
  EXPECT_STREQ(products[0]->sapCode, "ABC");
  EXPECT_STREQ(products[0]->status, "1");

  // This removal also matters for the last check: the file is deleted at close only because no
  // record is left in it.
  EXPECT_EQ(lib.deleteTopLevelProduct(session, "ABC", "1.0", Family64Bit), VEKDB_OK);
  // With its only product gone the list is not returned empty but reported as VEKDB_NOT_FOUND.
  EXPECT_EQ(lib.getAllTopLevelProducts(session, &products, &count), VEKDB_NOT_FOUND);

  EXPECT_EQ(lib.closeSession(session), VEKDB_OK);
  // Everything written was deleted again, so the file holds only this session's schema.
  EXPECT_FALSE(fileExists(databasePath()));
}

}  // namespace
}  // namespace vekdb_test
