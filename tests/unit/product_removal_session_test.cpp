// What a removal leaves with its session: nothing of what it read for itself, and, on a writable
// session, the code of a delete that was refused.
#include <gtest/gtest.h>

#include <string>

#include "records/VEKDBCommunicator.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

using VEKWrapper::VEKDBCommunicator;

namespace vekdb_test {
namespace {

// A dependency used by many products: each removal reads its list of users for itself, and
// none of that may stay with the session, which can live through many removals.
TEST(ProductRemovalMemoryTest, WhatTheRemovalReadsForItselfIsReleasedWhenItReturns) {
  constexpr int kUsers = 200;
  TestFolder folder;
  const std::string path = folder.file("qzvek.db");
  createCurrentDatabase(path);
  std::string sql =
      "BEGIN;INSERT INTO product_installation_info VALUES ('LIB', '1.0', '64Bit', 1);";
  for (int i = 0; i < kUsers; ++i) {
    const std::string code = quoted("APP" + std::to_string(i));
    sql += "INSERT INTO product_installation_info VALUES (" + code + ", '1.0', '64Bit', 1);";
    sql += "INSERT INTO package_installation_info VALUES (" + code + ", '1.0', '64Bit', 'p', '1');";
    sql += "INSERT INTO product_reference_info VALUES ('LIB', '1.0', '64Bit', " + code +
           ", '1.0', '64Bit', 'dependency');";
  }
  execSql(path, sql + "COMMIT;");

  VEKDBCommunicator communicator;
  ASSERT_EQ(communicator.initDatabaseAt(path, 1), VEKDB_OK);
  for (int i = 0; i < kUsers / 2; ++i) {
    const std::string code = "APP" + std::to_string(i);
    ASSERT_EQ(communicator.deleteTopLevelProduct(code.c_str(), "1.0", Family64Bit), VEKDB_OK);
  }
  EXPECT_EQ(communicator.issuedBlocks().count(), 0u);
  EXPECT_EQ(queryValue(path, "SELECT COUNT(*) FROM product_installation_info"),
            std::to_string(kUsers / 2 + 1));
}

// On a writable session a delete that another program's trigger refuses ends the removal with
// the engine's code; the deletes before it stay, and the product is still found by its row.
TEST(ProductRemovalRefusalTest, ADeleteRefusedByATriggerEndsTheRemovalWithItsCode) {
  TestFolder folder;
  const std::string path = folder.file("qzvek.db");
  createCurrentDatabase(path);
  addProduct(path, "APP", "1.0", "64Bit");
  addMeta(path, "APP", "1.0", "64Bit", "Name", "app");
  addProduct(path, "LIB", "1.0", "64Bit");
  addReference(path, "LIB", "1.0", "64Bit", "APP", "1.0", "64Bit");
  execSql(path,
          "CREATE TRIGGER keep BEFORE DELETE ON product_installation_info "
          "BEGIN SELECT RAISE(ABORT, 'kept'); END;");
  {
    VEKDBCommunicator readOnly;
    ASSERT_EQ(readOnly.initDatabaseAt(path, 0), VEKDB_OK);
    EXPECT_EQ(readOnly.deleteTopLevelProduct("APP", "1.0", Family64Bit), VEKDB_OK);
  }
  VEKDBCommunicator communicator;
  ASSERT_EQ(communicator.initDatabaseAt(path, 1), VEKDB_OK);
  EXPECT_EQ(communicator.deleteTopLevelProduct("APP", "1.0", Family64Bit), VEKDB_CONSTRAINT);
  EXPECT_EQ(queryValue(path, "SELECT COUNT(*) FROM product_installation_info"), "2");
}

}  // namespace
}  // namespace vekdb_test
