// The four product exports through the shared library, called as a foreign caller calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/SharedLibrary.h"
#include "support/Files.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

const char* const kUntouched = "untouched";

class ProductExportsTest : public CommonFilesTest {
 protected:
  ProductExportsTest() : lib_(library()), path_(prepareDatabaseFolder()) {
    createCurrentDatabase(path_);
  }

  ~ProductExportsTest() override {
    for (const char* session : sessions_) EXPECT_EQ(lib_.closeSession(session), VEKDB_OK);
  }

  const char* open(int32_t writable = 1) {
    const char* session = nullptr;
    EXPECT_EQ(lib_.createSession(&session, writable), VEKDB_OK);
    if (session != nullptr) sessions_.push_back(session);
    return session;
  }

  void close(const char* session) {
    EXPECT_EQ(lib_.closeSession(session), VEKDB_OK);
    sessions_.erase(std::find(sessions_.begin(), sessions_.end(), session));
  }

  SharedLibrary& lib_;
  const std::string path_;
  std::vector<const char*> sessions_;
};

TEST_F(ProductExportsTest, EveryMetaInfoKeyIndexReadsItsKeyText) {
  const struct {
    MetaInfoKey index;
    const char* key;
  } keys[] = {
      {AppLaunch, "AppLaunch"},
      {InstallLang, "InstallLang"},
      {LatestInstalledVersion, "LatestInstalledVersion"},
      {BaseVersion, "BaseVersion"},
      {Platform, "Platform"},
      {ConflictingProcesses, "ConflictingProcesses"},
      {ConflictingProcessesXML, "ConflictingProcessesXML"},
      {Name, "Name"},
      {BuildVersion, "BuildVersion"},
      {RVQConfigLEID, "RVQConfig.LEID"},
  };
  for (const auto& k : keys)
    addMeta(path_, "APP", "1.0", "64Bit", k.key, std::string("v:") + k.key);
  addMeta(path_, "APP", "1.0", "64Bit", "InstallDir", "/nowhere");
  const char* session = open();

  for (const auto& k : keys) {
    const char* value = kUntouched;
    EXPECT_EQ(lib_.getProductMetaInfo(session, "APP", "1.0", Family64Bit, k.index, &value),
              VEKDB_OK)
        << k.key;
    EXPECT_EQ(std::string(value), std::string("v:") + k.key);
  }

  // Every index outside the table reads the empty key: nothing stored under it yet.
  const MetaInfoKey outside[] = {10, -1, INT32_MIN, INT32_MAX};
  for (const MetaInfoKey index : outside) {
    const char* value = kUntouched;
    EXPECT_EQ(lib_.getProductMetaInfo(session, "APP", "1.0", Family64Bit, index, &value),
              VEKDB_NOT_FOUND)
        << index;
    ASSERT_NE(value, kUntouched);
    EXPECT_STREQ(value, "") << index;
  }
  addMeta(path_, "APP", "1.0", "64Bit", "", "under the empty key");
  for (const MetaInfoKey index : outside) {
    const char* value = kUntouched;
    EXPECT_EQ(lib_.getProductMetaInfo(session, "APP", "1.0", Family64Bit, index, &value), VEKDB_OK)
        << index;
    EXPECT_STREQ(value, "under the empty key") << index;
  }
}

TEST_F(ProductExportsTest, UnnamedFamilyIsRefusedAndStillHandsOutAnEmptyText) {
  addMeta(path_, "APP", "1.0", "64Bit", "Name", "App");
  addMeta(path_, "APP", "1.0", "64Bit", "InstallDir", commonFiles().string());
  const char* session = open();
  for (const ProcessorFamily family : {ProcessorFamily{FamilyNotGiven}, -1}) {
    const char* value = kUntouched;
    EXPECT_EQ(lib_.getProductMetaInfo(session, "APP", "1.0", family, MetaInfoKeyName, &value),
              VEKDB_INVALID_ARGUMENT);
    ASSERT_NE(value, kUntouched);
    EXPECT_STREQ(value, "");
    const char* directory = kUntouched;
    EXPECT_EQ(lib_.getProductInstallDir(session, "APP", "1.0", family, &directory),
              VEKDB_INVALID_ARGUMENT);
    ASSERT_NE(directory, kUntouched);
    EXPECT_STREQ(directory, "");
  }
}

TEST_F(ProductExportsTest, ValueLookupsCheckPointersBeforeTheSessionAndListingsTheSessionFirst) {
  addProduct(path_, "APP", "1.0", "64Bit");
  const char* session = open();
  const std::string copy = session;  // the same characters at another address
  const char* unknown = copy.c_str();

  for (const char* s : {static_cast<const char*>(nullptr), unknown}) {
    SCOPED_TRACE(s == nullptr ? "null session" : "copied handle");
    const char* value = kUntouched;
    EXPECT_EQ(lib_.getProductMetaInfo(s, nullptr, "1.0", Family64Bit, 0, &value),
              VEKDB_INVALID_ARGUMENT);
    EXPECT_EQ(lib_.getProductMetaInfo(s, "APP", nullptr, Family64Bit, 0, &value),
              VEKDB_INVALID_ARGUMENT);
    EXPECT_EQ(lib_.getProductMetaInfo(s, "APP", "1.0", Family64Bit, 0, nullptr),
              VEKDB_INVALID_ARGUMENT);
    EXPECT_EQ(lib_.getProductInstallDir(s, nullptr, "1.0", Family64Bit, &value),
              VEKDB_INVALID_ARGUMENT);
    EXPECT_EQ(lib_.getProductInstallDir(s, "APP", nullptr, Family64Bit, &value),
              VEKDB_INVALID_ARGUMENT);
    EXPECT_EQ(lib_.getProductInstallDir(s, "APP", "1.0", Family64Bit, nullptr),
              VEKDB_INVALID_ARGUMENT);
    EXPECT_EQ(lib_.getProductMetaInfo(s, "APP", "1.0", Family64Bit, 0, &value), VEKDB_NO_SESSION);
    EXPECT_EQ(lib_.getProductInstallDir(s, "APP", "1.0", Family64Bit, &value), VEKDB_NO_SESSION);
    EXPECT_EQ(value, kUntouched);

    TopLevelProduct** products = nullptr;
    int32_t* count = nullptr;
    EXPECT_EQ(lib_.getAllTopLevelProducts(s, nullptr, nullptr), VEKDB_NO_SESSION);
    EXPECT_EQ(lib_.getAllTopLevelProducts(s, &products, &count), VEKDB_NO_SESSION);
    EXPECT_EQ(products, nullptr);
    EXPECT_EQ(lib_.deleteTopLevelProduct(s, nullptr, nullptr, FamilyNotGiven), VEKDB_NO_SESSION);
    EXPECT_EQ(lib_.deleteTopLevelProduct(s, "APP", "1.0", Family64Bit), VEKDB_NO_SESSION);
  }

  // With the session found, the communicator checks the rest.
  TopLevelProduct** products = nullptr;
  int32_t* count = nullptr;
  EXPECT_EQ(lib_.getAllTopLevelProducts(session, nullptr, &count), VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(lib_.getAllTopLevelProducts(session, &products, nullptr), VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(lib_.deleteTopLevelProduct(session, nullptr, "1.0", Family64Bit),
            VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(lib_.deleteTopLevelProduct(session, "APP", nullptr, Family64Bit),
            VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(lib_.deleteTopLevelProduct(session, "APP", "1.0", FamilyNotGiven),
            VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(queryValue(path_, "SELECT COUNT(*) FROM product_installation_info"), "1");
}

TEST_F(ProductExportsTest, InstallDirectoryMustExistOnDisk) {
  const std::filesystem::path existing =
      commonFiles() / "Programme \xC3\x9C \xE8\xA3\xBD\xE5\x93\x81";
  std::filesystem::create_directories(existing);
  const std::string missing = (commonFiles() / "gone \xCE\xA9").string();
  addMeta(path_, "HERE", "1.0", "64Bit", "InstallDir", existing.string());
  addMeta(path_, "GONE", "1.0", "64Bit", "InstallDir", missing);
  addMeta(path_, "EMPTY", "1.0", "64Bit", "InstallDir", "");
  addMeta(path_, "NONE", "1.0", "64Bit", "Name", "no directory stored");
  const char* session = open(0);

  struct Case {
    const char* sapCode;
    int32_t result;
    std::string text;
  };
  const Case cases[] = {
      {"HERE", VEKDB_OK, existing.string()},
      {"GONE", VEKDB_NOT_FOUND, missing},  // the stored path is still handed out
      {"EMPTY", VEKDB_NOT_FOUND, ""},
      {"NONE", VEKDB_NOT_FOUND, ""},
  };
  for (const Case& c : cases) {
    const char* directory = kUntouched;
    EXPECT_EQ(lib_.getProductInstallDir(session, c.sapCode, "1.0", Family64Bit, &directory),
              c.result)
        << c.sapCode;
    ASSERT_NE(directory, kUntouched);
    EXPECT_EQ(std::string(directory), c.text) << c.sapCode;
  }
}

TEST_F(ProductExportsTest, IssuedTextsAreNewBlocksThatStayValidUntilTheirSessionCloses) {
  addMeta(path_, "APP", "1.0", "64Bit", "Name", "Application");
  const char* session = open();
  const char* other = open();

  const char* first = nullptr;
  const char* second = nullptr;
  ASSERT_EQ(lib_.getProductMetaInfo(session, "APP", "1.0", Family64Bit, MetaInfoKeyName, &first),
            VEKDB_OK);
  ASSERT_EQ(lib_.getProductMetaInfo(session, "APP", "1.0", Family64Bit, MetaInfoKeyName, &second),
            VEKDB_OK);
  EXPECT_NE(first, second);
  EXPECT_STREQ(first, second);

  const char* fromOther = nullptr;
  ASSERT_EQ(lib_.getProductMetaInfo(other, "APP", "1.0", Family64Bit, MetaInfoKeyName, &fromOther),
            VEKDB_OK);
  for (int i = 0; i < 2000; ++i) {
    const char* later = nullptr;
    (void)lib_.getProductMetaInfo(session, "APP", "1.0", Family64Bit, i % 12, &later);
    (void)lib_.getProductInstallDir(session, "APP", "1.0", Family64Bit, &later);
  }
  EXPECT_STREQ(first, "Application");
  EXPECT_STREQ(second, "Application");

  // Closing one session leaves the other's texts alone.
  close(session);
  EXPECT_STREQ(fromOther, "Application");
}

TEST_F(ProductExportsTest, ListsAndRemovesTopLevelProductsEndToEnd) {
  addProduct(path_, "APP", "1.0", "64Bit", "3");
  addMeta(path_, "APP", "1.0", "64Bit", "Name", "App");
  addPackage(path_, "APP", "1.0", "64Bit", "app-core", "1");
  addProduct(path_, "DEP", "1.0", "64Bit");
  addPackage(path_, "DEP", "1.0", "64Bit", "dep-core", "1");
  addReference(path_, "DEP", "1.0", "64Bit", "APP", "1.0", "64Bit");
  addProduct(path_, "TOOL", "2.0", "32Bit", "NULL");

  // A read-only session lists, answers the removal with VEKDB_OK and changes nothing.
  const uint64_t before = fileHash(path_);
  const char* reader = open(0);
  EXPECT_EQ(lib_.deleteTopLevelProduct(reader, "APP", "1.0", Family64Bit), VEKDB_OK);
  close(reader);
  EXPECT_EQ(fileHash(path_), before);

  const char* session = open();
  TopLevelProduct** products = nullptr;
  int32_t* count = nullptr;
  ASSERT_EQ(lib_.getAllTopLevelProducts(session, &products, &count), VEKDB_OK);
  ASSERT_EQ(*count, 2);
  EXPECT_STREQ(products[0]->sapCode, "APP");
  EXPECT_STREQ(products[0]->productVersion, "1.0");
  EXPECT_EQ(products[0]->processorFamily, Family64Bit);
  EXPECT_STREQ(products[0]->status, "3");
  EXPECT_STREQ(products[1]->sapCode, "TOOL");
  EXPECT_STREQ(products[1]->productVersion, "2.0");
  EXPECT_EQ(products[1]->processorFamily, Family32Bit);
  EXPECT_STREQ(products[1]->status, "");

  EXPECT_EQ(lib_.deleteTopLevelProduct(session, products[0]->sapCode, products[0]->productVersion,
                                       products[0]->processorFamily),
            VEKDB_OK);
  EXPECT_EQ(query(path_, "SELECT SAPCode FROM product_installation_info"), (Rows{{"TOOL"}}));
  EXPECT_EQ(queryValue(path_, "SELECT COUNT(*) FROM package_installation_info"), "0");
  EXPECT_EQ(queryValue(path_, "SELECT COUNT(*) FROM product_reference_info"), "0");
  EXPECT_EQ(queryValue(path_, "SELECT COUNT(*) FROM product_installation_meta_info"), "0");

  // The earlier list is still readable beside the new one.
  TopLevelProduct** after = nullptr;
  int32_t* afterCount = nullptr;
  ASSERT_EQ(lib_.getAllTopLevelProducts(session, &after, &afterCount), VEKDB_OK);
  ASSERT_EQ(*afterCount, 1);
  EXPECT_STREQ(after[0]->sapCode, "TOOL");
  EXPECT_STREQ(products[0]->sapCode, "APP");
  EXPECT_EQ(*count, 2);

  EXPECT_EQ(lib_.deleteTopLevelProduct(session, "TOOL", "2.0", Family32Bit), VEKDB_OK);
  TopLevelProduct** none = products;
  int32_t* noneCount = count;
  EXPECT_EQ(lib_.getAllTopLevelProducts(session, &none, &noneCount), VEKDB_NOT_FOUND);
  EXPECT_EQ(none, products);
  EXPECT_EQ(noneCount, count);
}

}  // namespace
}  // namespace vekdb_test
