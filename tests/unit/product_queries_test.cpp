// Questions about one product and the deletes of its rows, on real database files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/VEKDBCommunicator.h"
#include "support/Files.h"
#include "support/LogRecorder.h"
#include "support/Sql.h"
#include "support/Tables.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

using VEKWrapper::ProductPackages;
using VEKWrapper::ProductReference;
using VEKWrapper::VEKDBCommunicator;

class ProductQueriesTest : public ::testing::Test {
 protected:
  ProductQueriesTest() { createCurrentDatabase(path_); }

  void open(bool writable = true) {
    ASSERT_EQ(communicator_.initDatabaseAt(path_, writable ? 1 : 0), VEKDB_OK);
  }

  TestFolder folder_;
  const std::string path_ = folder_.file("qzvek.db");
  VEKDBCommunicator communicator_;
};

// Placeholders that an untouched output keeps.
ProductReference** const kUntouchedList = reinterpret_cast<ProductReference**>(0x1);
int32_t* const kUntouchedCount = reinterpret_cast<int32_t*>(0x2);
ProductPackages* const kUntouchedPackages = reinterpret_cast<ProductPackages*>(0x3);

TEST_F(ProductQueriesTest, MetaInfoLookupsMatchStoredTextsExactly) {
  addMeta(path_, "ONLY32", "1.0", "32Bit", "Name", "Alpha");
  addMeta(path_, "O'Neil", "1.0", "64Bit", "Name", "Quoted");
  addMeta(path_, "LOWER", "1.0", "64bit", "Name", "Lower-case family");
  open();

  struct Case {
    const char* sapCode;
    const char* version;
    ProcessorFamily family;
    const char* key;
    int32_t result;
    const char* value;  // for VEKDB_OK
  };
  const Case cases[] = {
      {"ONLY32", "1.0", Family32Bit, "Name", VEKDB_OK, "Alpha"},
      {"ONLY32", "1.0", Family32Bit, nullptr, VEKDB_OK, "Alpha"},  // no key condition
      {"ONLY32", "1.0", Family64Bit, "Name", VEKDB_NOT_FOUND, nullptr},
      {"only32", "1.0", Family32Bit, "Name", VEKDB_NOT_FOUND, nullptr},
      {"ONLY32 ", "1.0", Family32Bit, "Name", VEKDB_NOT_FOUND, nullptr},
      {" ONLY32", "1.0", Family32Bit, "Name", VEKDB_NOT_FOUND, nullptr},
      {"ONLY32", "1.0 ", Family32Bit, "Name", VEKDB_NOT_FOUND, nullptr},
      {"ONLY32", "1.00", Family32Bit, "Name", VEKDB_NOT_FOUND, nullptr},
      {"ONLY32", "1.0", Family32Bit, "name", VEKDB_NOT_FOUND, nullptr},
      {"ONLY32", "1.0", Family32Bit, "Name ", VEKDB_NOT_FOUND, nullptr},
      {"ONLY32", "1.0", Family32Bit, "", VEKDB_NOT_FOUND, nullptr},
      {"O'Neil", "1.0", Family64Bit, "Name", VEKDB_OK, "Quoted"},
      {"x' OR '1'='1", "1.0", Family32Bit, "Name", VEKDB_NOT_FOUND, nullptr},
      {"ONLY32", "1.0", Family32Bit, "x' OR '1'='1", VEKDB_NOT_FOUND, nullptr},
      // A family text in another letter case names no family, so no family finds it.
      {"LOWER", "1.0", Family64Bit, "Name", VEKDB_NOT_FOUND, nullptr},
      {"LOWER", "1.0", Family32Bit, "Name", VEKDB_NOT_FOUND, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sapCode) + "/" + c.version + "/" + std::to_string(c.family) + "/" +
                 (c.key != nullptr ? c.key : "<null>"));
    std::string value = "keep";
    EXPECT_EQ(communicator_.getProductMetaInfo(c.sapCode, c.version, c.family, c.key, value),
              c.result);
    EXPECT_EQ(value, c.result == VEKDB_OK ? c.value : "keep");
  }
}

TEST_F(ProductQueriesTest, NullAndEmptyStoredValuesReadAsEmptyText) {
  execSql(
      path_,
      "INSERT INTO product_installation_meta_info VALUES ('ABC', '1.0', '64Bit', 'Name', NULL);"
      "INSERT INTO product_installation_meta_info VALUES ('ABC', '1.0', '64Bit', 'Platform', '')");
  open();
  for (const char* key : {"Name", "Platform"}) {
    std::string value = "stale";
    EXPECT_EQ(communicator_.getProductMetaInfo("ABC", "1.0", Family64Bit, key, value), VEKDB_OK)
        << key;
    EXPECT_EQ(value, "") << key;
  }
}

// The tool tells a directory that is not recorded from one that is recorded but missing.
TEST_F(ProductQueriesTest, InstallDirMustExistAndSaysWhetherOneIsStored) {
  const std::string missing = folder_.file("gone");
  addMeta(path_, "HERE", "1.0", "64Bit", "InstallDir", folder_.path().string());
  addMeta(path_, "GONE", "1.0", "64Bit", "InstallDir", missing);
  addMeta(path_, "EMPTY", "1.0", "64Bit", "InstallDir", "");
  addMeta(path_, "OTHER", "1.0", "64Bit", "Name", "no directory");
  open(false);

  const struct {
    const char* sapCode;
    ProcessorFamily family;
    int32_t result;
    std::string dir;
    bool stored;
  } cases[] = {
      {"HERE", Family64Bit, VEKDB_OK, folder_.path().string(), true},
      {"GONE", Family64Bit, VEKDB_NOT_FOUND, missing, true},
      {"EMPTY", Family64Bit, VEKDB_NOT_FOUND, "", true},
      {"OTHER", Family64Bit, VEKDB_NOT_FOUND, "", false},
      {"HERE", Family32Bit, VEKDB_NOT_FOUND, "", false},
      {"HERE", FamilyNotGiven, VEKDB_INVALID_ARGUMENT, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sapCode) + " " + std::to_string(c.family));
    std::string dir;
    bool stored = !c.stored;
    EXPECT_EQ(communicator_.getProductInstallDir(c.sapCode, "1.0", c.family, dir, &stored),
              c.result);
    EXPECT_EQ(dir, c.dir);
    EXPECT_EQ(stored, c.stored);
  }
}

TEST_F(ProductQueriesTest, RefusedArgumentsLeaveEveryOutputAsItWas) {
  addMeta(path_, "ABC", "1.0", "64Bit", "Name", "Alpha");
  addReference(path_, "DEP", "1.0", "64Bit", "ABC", "1.0", "64Bit");
  addReference(path_, "ABC", "1.0", "64Bit", "USER", "1.0", "64Bit");
  open();

  struct Case {
    const char* sapCode;
    const char* version;
    ProcessorFamily family;
    bool withList;
    bool withCount;
  };
  const Case cases[] = {
      {nullptr, "1.0", Family64Bit, true, true},  {"ABC", nullptr, Family64Bit, true, true},
      {"ABC", "1.0", FamilyNotGiven, true, true}, {"ABC", "1.0", -1, true, true},
      {"ABC", "1.0", INT32_MIN, true, true},      {"ABC", "1.0", Family64Bit, false, true},
      {"ABC", "1.0", Family64Bit, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(&c - cases);
    ProductReference** list = kUntouchedList;
    int32_t* count = kUntouchedCount;
    ProductReference*** listOut = c.withList ? &list : nullptr;
    int32_t** countOut = c.withCount ? &count : nullptr;
    EXPECT_EQ(communicator_.getDependentProducts(c.sapCode, c.version, c.family, listOut, countOut),
              VEKDB_INVALID_ARGUMENT);
    EXPECT_EQ(
        communicator_.getReferencingProducts(c.sapCode, c.version, c.family, listOut, countOut),
        VEKDB_INVALID_ARGUMENT);
    EXPECT_EQ(list, kUntouchedList);
    EXPECT_EQ(count, kUntouchedCount);

    if (c.withList && c.withCount) {
      std::string value = "keep";
      EXPECT_EQ(communicator_.getProductMetaInfo(c.sapCode, c.version, c.family, "Name", value),
                VEKDB_INVALID_ARGUMENT);
      EXPECT_EQ(value, "keep");
    }
  }
  EXPECT_EQ(communicator_.issuedBlocks().count(), 0u);
}

TEST_F(ProductQueriesTest, InstalledPackagesComeInEngineOrderWithCopiesOfTheProduct) {
  addPackage(path_, "ABC", "1.0", "64Bit", "", "");
  addPackage(path_, "ABC", "1.0", "64Bit", "core", "1.0.1");
  addPackage(path_, "ABC", "1.0", "32Bit", "other-family", "1");
  addPackage(path_, "ABC", "2.0", "64Bit", "other-version", "1");
  open();

  const std::string sapCode = "ABC";
  const std::string version = "1.0";
  ProductPackages* packages = kUntouchedPackages;
  ASSERT_EQ(
      communicator_.getInstalledPackages(sapCode.c_str(), version.c_str(), Family64Bit, &packages),
      VEKDB_OK);
  ASSERT_NE(packages, kUntouchedPackages);
  EXPECT_STREQ(packages->sapCode, "ABC");
  EXPECT_NE(packages->sapCode, sapCode.c_str());
  EXPECT_STREQ(packages->productVersion, "1.0");
  EXPECT_NE(packages->productVersion, version.c_str());
  EXPECT_EQ(packages->processorFamily, Family64Bit);
  ASSERT_EQ(packages->packageCount, 2);
  EXPECT_STREQ(packages->packages[0]->packageName, "");
  EXPECT_STREQ(packages->packages[0]->packageVersion, "");
  EXPECT_STREQ(packages->packages[1]->packageName, "core");
  EXPECT_STREQ(packages->packages[1]->packageVersion, "1.0.1");

  ProductPackages* none = kUntouchedPackages;
  EXPECT_EQ(communicator_.getInstalledPackages("ABC", "3.0", Family64Bit, &none), VEKDB_NOT_FOUND);
  EXPECT_EQ(none, kUntouchedPackages);
}

TEST_F(ProductQueriesTest, ReferenceListsNameTheOtherProductOfEachRow) {
  addReference(path_, "DEP", "1.0", "64Bit", "APP", "2.0", "64Bit", "required");
  addReference(path_, "LIB", "3.0", "32Bit", "APP", "2.0", "64Bit", "optional");
  addReference(path_, "ODD", "1.0", "64BIT", "APP", "2.0", "64Bit", "odd");
  addReference(path_, "DEP", "1.0", "64Bit", "TOOL", "5.0", "32Bit", "shared");
  addReference(path_, "NOTAPP", "1.0", "64Bit", "APP", "2.0", "32Bit");  // other family of APP
  open();

  ProductReference** used = nullptr;
  int32_t* usedCount = nullptr;
  ASSERT_EQ(communicator_.getDependentProducts("APP", "2.0", Family64Bit, &used, &usedCount),
            VEKDB_OK);
  ASSERT_EQ(*usedCount, 3);
  struct Expected {
    const char* sapCode;
    const char* version;
    ProcessorFamily family;
    const char* type;
  };
  const Expected dependencies[] = {{"DEP", "1.0", Family64Bit, "required"},
                                   {"LIB", "3.0", Family32Bit, "optional"},
                                   {"ODD", "1.0", FamilyNotGiven, "odd"}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(used[i]->sapCode, dependencies[i].sapCode);
    EXPECT_STREQ(used[i]->productVersion, dependencies[i].version);
    EXPECT_EQ(used[i]->processorFamily, dependencies[i].family);
    EXPECT_STREQ(used[i]->type, dependencies[i].type);
  }

  ProductReference** users = nullptr;
  int32_t* userCount = nullptr;
  ASSERT_EQ(communicator_.getReferencingProducts("DEP", "1.0", Family64Bit, &users, &userCount),
            VEKDB_OK);
  ASSERT_EQ(*userCount, 2);
  EXPECT_STREQ(users[0]->sapCode, "APP");
  EXPECT_STREQ(users[0]->productVersion, "2.0");
  EXPECT_EQ(users[0]->processorFamily, Family64Bit);
  EXPECT_STREQ(users[0]->type, "required");
  EXPECT_STREQ(users[1]->sapCode, "TOOL");
  EXPECT_STREQ(users[1]->productVersion, "5.0");
  EXPECT_EQ(users[1]->processorFamily, Family32Bit);
  EXPECT_STREQ(users[1]->type, "shared");

  // A second call hands out new blocks; the first list stays readable beside it.
  ProductReference** again = nullptr;
  int32_t* againCount = nullptr;
  ASSERT_EQ(communicator_.getReferencingProducts("DEP", "1.0", Family64Bit, &again, &againCount),
            VEKDB_OK);
  EXPECT_NE(again, users);
  EXPECT_NE(againCount, userCount);
  EXPECT_NE(again[0]->sapCode, users[0]->sapCode);
  EXPECT_STREQ(users[1]->sapCode, "TOOL");
  EXPECT_EQ(*userCount, 2);
}

TEST_F(ProductQueriesTest, ReferenceListsWithoutRowsStoreNothing) {
  addReference(path_, "DEP", "1.0", "64Bit", "APP", "1.0", "64Bit");
  open();
  struct Case {
    const char* sapCode;
    const char* version;
    ProcessorFamily family;
  };
  // Neither a product that no row names, nor one named only in the other role, nor another
  // family of a named product.
  const Case cases[] = {
      {"NONE", "1.0", Family64Bit}, {"DEP", "1.0", Family32Bit}, {"dep", "1.0", Family64Bit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sapCode);
    ProductReference** list = kUntouchedList;
    int32_t* count = kUntouchedCount;
    EXPECT_EQ(communicator_.getReferencingProducts(c.sapCode, c.version, c.family, &list, &count),
              VEKDB_NOT_FOUND);
    EXPECT_EQ(list, kUntouchedList);
    EXPECT_EQ(count, kUntouchedCount);
  }
  ProductReference** list = kUntouchedList;
  int32_t* count = kUntouchedCount;
  EXPECT_EQ(communicator_.getDependentProducts("DEP", "1.0", Family64Bit, &list, &count),
            VEKDB_NOT_FOUND);
  EXPECT_EQ(communicator_.getReferencingProducts("APP", "1.0", Family64Bit, &list, &count),
            VEKDB_NOT_FOUND);
  EXPECT_EQ(list, kUntouchedList);
  EXPECT_EQ(count, kUntouchedCount);
}

TEST_F(ProductQueriesTest, FailedSelectsGiveTheEngineCodeAndReportWithTheFamilyText) {
  addMeta(path_, "ABC", "1.0", "64Bit", "Name", "Alpha");
  addPackage(path_, "ABC", "1.0", "64Bit", "core", "1");
  addReference(path_, "DEP", "1.0", "64Bit", "ABC", "1.0", "64Bit");
  open();
  LogRecorder sink;
  communicator_.setLogSink(&sink);
  // Another writer takes the tables away under the open session.
  execSql(path_,
          "DROP TABLE product_installation_meta_info; DROP TABLE package_installation_info;"
          "DROP TABLE product_reference_info");

  std::string value = "keep";
  EXPECT_EQ(communicator_.getProductMetaInfo("ABC", "1.0", Family64Bit, "Name", value),
            VEKDB_FAILED);
  EXPECT_EQ(value, "keep");

  ProductPackages* packages = kUntouchedPackages;
  EXPECT_EQ(communicator_.getInstalledPackages("ABC", "1.0", Family64Bit, &packages), VEKDB_FAILED);
  EXPECT_EQ(packages, kUntouchedPackages);

  ProductReference** list = kUntouchedList;
  int32_t* count = kUntouchedCount;
  EXPECT_EQ(communicator_.getDependentProducts("ABC", "1.0", Family64Bit, &list, &count),
            VEKDB_FAILED);
  EXPECT_EQ(communicator_.getReferencingProducts("DEP", "1.0", Family64Bit, &list, &count),
            VEKDB_FAILED);
  EXPECT_EQ(list, kUntouchedList);
  EXPECT_EQ(count, kUntouchedCount);

  const std::string failed = "Error Code: " + std::to_string(VEKDB_FAILED);
  const std::vector<std::string> expected = {
      "Error in getting product install status for sapCode='ABC' and version='1.0'. " + failed,
      "Error in getting installed product list for sapCode='ABC' and version='1.0 and "
      "processor family='64Bit''. " +
          failed,
      "Error in getting product dependent product list for product='ABC' and version='1.0'. " +
          failed,
      "Error in getting product reference product list for product='DEP' and version='1.0'. " +
          failed,
  };
  for (const std::string& message : expected) {
    EXPECT_TRUE(sink.hasExactly("narrow", message)) << message << "\n" << sink.dump();
  }
  for (const LoggedMessage& m : sink.messages) EXPECT_TRUE(m.emptyCategory()) << m.text;
}

TEST_F(ProductQueriesTest, DeleteProductRecordsTakesTheProductItsMetaAndHeldReferencesOnly) {
  addProduct(path_, "APP", "1.0", "64Bit");
  addProduct(path_, "APP", "2.0", "64Bit");
  addProduct(path_, "APP", "1.0", "32Bit");
  addMeta(path_, "APP", "1.0", "64Bit", "Name", "App");
  addMeta(path_, "APP", "1.0", "32Bit", "Name", "App 32");
  addPackage(path_, "APP", "1.0", "64Bit", "core", "1");
  addReference(path_, "DEP", "1.0", "64Bit", "APP", "1.0", "64Bit");   // held
  addReference(path_, "APP", "1.0", "64Bit", "USER", "1.0", "64Bit");  // APP is used
  addReference(path_, "DEP", "1.0", "64Bit", "APP", "1.0", "32Bit");   // other family holds
  open();

  EXPECT_EQ(communicator_.deleteProductRecords("APP", "1.0", Family64Bit), VEKDB_OK);
  EXPECT_EQ(sortedRows(path_, "product_installation_info"),
            (Rows{{"APP", "1.0", "32Bit", "1"}, {"APP", "2.0", "64Bit", "1"}}));
  EXPECT_EQ(sortedRows(path_, "product_installation_meta_info"),
            (Rows{{"APP", "1.0", "32Bit", "Name", "App 32"}}));
  EXPECT_EQ(sortedRows(path_, "package_installation_info"),
            (Rows{{"APP", "1.0", "64Bit", "core", "1"}}));
  EXPECT_EQ(sortedRows(path_, "product_reference_info"),
            (Rows{{"APP", "1.0", "64Bit", "USER", "1.0", "64Bit", "dependency"},
                  {"DEP", "1.0", "64Bit", "APP", "1.0", "32Bit", "dependency"}}));

  const auto before = snapshot(path_);
  EXPECT_EQ(communicator_.deleteProductRecords("MISSING", "1.0", Family64Bit), VEKDB_OK);
  EXPECT_EQ(communicator_.deleteProductRecords("x' OR '1'='1", "1.0", Family64Bit), VEKDB_OK);
  EXPECT_EQ(communicator_.deleteProductRecords("APP", "2.0' OR ''='", Family64Bit), VEKDB_OK);
  EXPECT_EQ(snapshot(path_), before);
}

TEST_F(ProductQueriesTest, DeletePackageRecordsTakesOnePackageFromItsThreeTables) {
  for (const char* name : {"core", ""}) {
    addPackage(path_, "APP", "1.0", "64Bit", name, "1");
    addPackageMeta(path_, "APP", "1.0", "64Bit", name, "1", "Size", "10");
    addPackageReference(path_, name, "1", "APP", "1.0", "64Bit");
  }
  addPackage(path_, "APP", "1.0", "64Bit", "core", "2");
  addPackage(path_, "APP", "1.0", "32Bit", "core", "1");
  addPackage(path_, "OTHER", "1.0", "64Bit", "core", "1");
  open();

  // An empty name is a condition like any other: only the row with the empty name goes.
  EXPECT_EQ(communicator_.deletePackageRecords("APP", "1.0", Family64Bit, "", "1"), VEKDB_OK);
  EXPECT_EQ(sortedRows(path_, "package_installation_info"),
            (Rows{{"APP", "1.0", "32Bit", "core", "1"},
                  {"APP", "1.0", "64Bit", "core", "1"},
                  {"APP", "1.0", "64Bit", "core", "2"},
                  {"OTHER", "1.0", "64Bit", "core", "1"}}));
  EXPECT_EQ(queryValue(path_, "SELECT COUNT(*) FROM package_installation_meta_info"), "1");
  EXPECT_EQ(queryValue(path_, "SELECT COUNT(*) FROM Package_reference_info"), "1");

  EXPECT_EQ(communicator_.deletePackageRecords("APP", "1.0", Family64Bit, "core", "1"), VEKDB_OK);
  EXPECT_EQ(sortedRows(path_, "package_installation_info"),
            (Rows{{"APP", "1.0", "32Bit", "core", "1"},
                  {"APP", "1.0", "64Bit", "core", "2"},
                  {"OTHER", "1.0", "64Bit", "core", "1"}}));
  EXPECT_EQ(queryValue(path_, "SELECT COUNT(*) FROM package_installation_meta_info"), "0");
  EXPECT_EQ(queryValue(path_, "SELECT COUNT(*) FROM Package_reference_info"), "0");
}

TEST_F(ProductQueriesTest, DeleteProductReferenceTakesExactlyOneRow) {
  addReference(path_, "DEP", "1.0", "64Bit", "APP", "1.0", "64Bit");
  addReference(path_, "DEP", "1.0", "64Bit", "APP", "1.0", "32Bit");
  addReference(path_, "DEP", "1.0", "32Bit", "APP", "1.0", "64Bit");
  addReference(path_, "LIB", "1.0", "64Bit", "APP", "1.0", "64Bit");
  open();

  // The referencing product comes first.
  EXPECT_EQ(
      communicator_.deleteProductReference("APP", "1.0", Family64Bit, "DEP", "1.0", Family64Bit),
      VEKDB_OK);
  EXPECT_EQ(sortedRows(path_, "product_reference_info"),
            (Rows{{"DEP", "1.0", "32Bit", "APP", "1.0", "64Bit", "dependency"},
                  {"DEP", "1.0", "64Bit", "APP", "1.0", "32Bit", "dependency"},
                  {"LIB", "1.0", "64Bit", "APP", "1.0", "64Bit", "dependency"}}));
  // Swapping the two roles names a row that does not exist.
  EXPECT_EQ(
      communicator_.deleteProductReference("LIB", "1.0", Family64Bit, "APP", "1.0", Family64Bit),
      VEKDB_OK);
  EXPECT_EQ(queryValue(path_, "SELECT COUNT(*) FROM product_reference_info"), "3");
}

TEST_F(ProductQueriesTest, DeletesRefuseMissingTextsAndUnnamedFamiliesBeforeTouchingTheFile) {
  addProduct(path_, "APP", "1.0", "64Bit");
  addPackage(path_, "APP", "1.0", "64Bit", "core", "1");
  addReference(path_, "DEP", "1.0", "64Bit", "APP", "1.0", "64Bit");
  open();
  const uint64_t before = fileHash(path_);

  struct Product {
    const char* sapCode;
    const char* version;
    ProcessorFamily family;
  };
  const Product refused[] = {{nullptr, "1.0", Family64Bit},
                             {"APP", nullptr, Family64Bit},
                             {"APP", "1.0", FamilyNotGiven},
                             {"APP", "1.0", -1}};
  for (const Product& p : refused) {
    SCOPED_TRACE(&p - refused);
    EXPECT_EQ(communicator_.deleteProductRecords(p.sapCode, p.version, p.family),
              VEKDB_INVALID_ARGUMENT);
    EXPECT_EQ(communicator_.deletePackageRecords(p.sapCode, p.version, p.family, "core", "1"),
              VEKDB_INVALID_ARGUMENT);
    EXPECT_EQ(communicator_.deleteProductReference(p.sapCode, p.version, p.family, "DEP", "1.0",
                                                   Family64Bit),
              VEKDB_INVALID_ARGUMENT);
    EXPECT_EQ(communicator_.deleteProductReference("APP", "1.0", Family64Bit, p.sapCode, p.version,
                                                   p.family),
              VEKDB_INVALID_ARGUMENT);
  }
  EXPECT_EQ(communicator_.deletePackageRecords("APP", "1.0", Family64Bit, nullptr, "1"),
            VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(communicator_.deletePackageRecords("APP", "1.0", Family64Bit, "core", nullptr),
            VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(fileHash(path_), before);
}

TEST_F(ProductQueriesTest, ReadOnlySessionDeletesAreDeniedAndDeleteNothing) {
  addProduct(path_, "APP", "1.0", "64Bit");
  addMeta(path_, "APP", "1.0", "64Bit", "Name", "App");
  addPackage(path_, "APP", "1.0", "64Bit", "core", "1");
  addReference(path_, "DEP", "1.0", "64Bit", "APP", "1.0", "64Bit");
  const uint64_t before = fileHash(path_);
  open(false);

  EXPECT_EQ(communicator_.deleteProductRecords("APP", "1.0", Family64Bit), VEKDB_PERMISSION_DENIED);
  EXPECT_EQ(communicator_.deletePackageRecords("APP", "1.0", Family64Bit, "core", "1"),
            VEKDB_PERMISSION_DENIED);
  EXPECT_EQ(
      communicator_.deleteProductReference("APP", "1.0", Family64Bit, "DEP", "1.0", Family64Bit),
      VEKDB_PERMISSION_DENIED);
  // Reads still work.
  std::string value;
  EXPECT_EQ(communicator_.getProductMetaInfo("APP", "1.0", Family64Bit, "Name", value), VEKDB_OK);
  EXPECT_EQ(value, "App");
  communicator_.connection().closeDB();
  EXPECT_EQ(fileHash(path_), before);
}

TEST_F(ProductQueriesTest, StatementsWithoutAnOpenConnectionNeverReadAsSuccess) {
  addProduct(path_, "APP", "1.0", "64Bit");
  // Never opened, and opened then closed: either way the statement does not run and the
  // connection's last code is a success.
  VEKDBCommunicator neverOpened;
  open();
  communicator_.connection().closeDB();
  for (VEKDBCommunicator* communicator : {&neverOpened, &communicator_}) {
    std::string value = "keep";
    EXPECT_EQ(communicator->getProductMetaInfo("APP", "1.0", Family64Bit, "Name", value),
              VEKDB_FAILED);
    EXPECT_EQ(value, "keep");
    ProductPackages* packages = kUntouchedPackages;
    EXPECT_EQ(communicator->getInstalledPackages("APP", "1.0", Family64Bit, &packages),
              VEKDB_FAILED);
    EXPECT_EQ(packages, kUntouchedPackages);
    ProductReference** list = kUntouchedList;
    int32_t* count = kUntouchedCount;
    EXPECT_EQ(communicator->getDependentProducts("APP", "1.0", Family64Bit, &list, &count),
              VEKDB_FAILED);
    EXPECT_EQ(communicator->getReferencingProducts("APP", "1.0", Family64Bit, &list, &count),
              VEKDB_FAILED);
    EXPECT_EQ(list, kUntouchedList);
    EXPECT_EQ(count, kUntouchedCount);
    TopLevelProduct** products = reinterpret_cast<TopLevelProduct**>(0x4);
    EXPECT_EQ(communicator->getAllTopLevelProducts(&products, &count), VEKDB_FAILED);
    EXPECT_EQ(products, reinterpret_cast<TopLevelProduct**>(0x4));
    EXPECT_EQ(count, kUntouchedCount);
    EXPECT_EQ(communicator->deleteProductRecords("APP", "1.0", Family64Bit), VEKDB_FAILED);
    EXPECT_EQ(communicator->deletePackageRecords("APP", "1.0", Family64Bit, "core", "1"),
              VEKDB_FAILED);
    EXPECT_EQ(
        communicator->deleteProductReference("APP", "1.0", Family64Bit, "DEP", "1.0", Family64Bit),
        VEKDB_FAILED);
  }
  EXPECT_EQ(queryValue(path_, "SELECT COUNT(*) FROM product_installation_info"), "1");
}

}  // namespace
}  // namespace vekdb_test
