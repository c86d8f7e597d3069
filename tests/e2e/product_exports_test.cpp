// The four product exports through the loaded library, called as a foreign caller calls them.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/MachineDatabaseTest.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

// Output pointers start at this address, so a test can tell an output that was never written
// (still this pointer) from one that was given an empty text (another pointer, no characters).
const char* const kUntouched = "untouched";

class ProductExportsTest : public MachineDatabaseTest {
 protected:
  // The base set-up runs first, because the folder and file helpers below build on it. A fatal
  // gtest failure there only returns from the base function, so it has to be asked for here before
  // anything is created on top of a half-made fixture.
  void SetUp() override {
    MachineDatabaseTest::SetUp();
    if (HasFatalFailure()) return;
    path_ = prepareDatabaseFolder();
    // The file is in place before a test opens its session, which open(0) needs: a read-only
    // session is refused where no file exists.
    createCurrentDatabase(path_);
  }

  // Tests write and query rows through this path on connections of their own, also while a session
  // is open on the same file.
  std::string path_;
};

// Checks the index-to-key table from both sides: each named index must read its own key, and any
// other tested index must read the empty key.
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
  // Each stored value repeats its key, so an index that read a neighbour's key would show:
  // BuildVersion has to give "v:BuildVersion", and RVQConfigLEID has to find the key spelled with
  // a dot.
  for (const auto& k : keys)
    addMeta(path_, "APP", "1.0", "64Bit", k.key, std::string("v:") + k.key);
  // This key is stored but has no index in the table above. An outside index that strayed onto it
  // would give VEKDB_OK below instead of VEKDB_NOT_FOUND.
  addMeta(path_, "APP", "1.0", "64Bit", "InstallDir", "/nowhere");
  const char* session = open(1);

  for (const auto& k : keys) {
    const char* value = kUntouched;
    EXPECT_EQ(lib.getProductMetaInfo(session, "APP", "1.0", Family64Bit, k.index, &value), VEKDB_OK)
        << k.key;
    EXPECT_EQ(std::string(value), std::string("v:") + k.key);
  }

  // Every index outside the table reads the empty key: nothing stored under it yet.
  const MetaInfoKey outside[] = {10, -1, INT32_MIN, INT32_MAX};
  // The table holds ten keys and Name, the eighth, has index 7, so 10 is the first index past the
  // end. The two INT32 limits would expose an unchecked array access or an overflowing range
  // check.
  for (const MetaInfoKey index : outside) {
    const char* value = kUntouched;
    EXPECT_EQ(lib.getProductMetaInfo(session, "APP", "1.0", Family64Bit, index, &value),
              VEKDB_NOT_FOUND)
        << index;
    // This compares addresses: even a lookup that finds nothing must replace the caller's pointer,
    // here with an empty text.
    ASSERT_NE(value, kUntouched);
    EXPECT_STREQ(value, "") << index;
  }
  // The row is written while the session is open. The same four indexes now have to switch from
  // VEKDB_NOT_FOUND to VEKDB_OK, which shows that they really look up the empty key and that the
  // earlier miss was not remembered.
  addMeta(path_, "APP", "1.0", "64Bit", "", "under the empty key");
  for (const MetaInfoKey index : outside) {
    const char* value = kUntouched;
    EXPECT_EQ(lib.getProductMetaInfo(session, "APP", "1.0", Family64Bit, index, &value), VEKDB_OK)
        << index;
    EXPECT_STREQ(value, "under the empty key") << index;
  }
}

// Both lookups could succeed under 64Bit, as the name is stored and the install directory is the
// common-files folder. Falling back to some default family would therefore give VEKDB_OK and fail
// the test.
TEST_F(ProductExportsTest, UnnamedFamilyIsRefusedAndStillHandsOutAnEmptyText) {
  addMeta(path_, "APP", "1.0", "64Bit", "Name", "App");
  addMeta(path_, "APP", "1.0", "64Bit", "InstallDir", commonFiles().u8string());
  const char* session = open(1);
  for (const ProcessorFamily family : {ProcessorFamily{FamilyNotGiven}, -1}) {
    const char* value = kUntouched;
    EXPECT_EQ(lib.getProductMetaInfo(session, "APP", "1.0", family, MetaInfoKeyName, &value),
              VEKDB_INVALID_ARGUMENT);
    // The session is valid here, so the refusal still replaces the pointer. With an unknown
    // session the pointer stays as it was.
    ASSERT_NE(value, kUntouched);
    EXPECT_STREQ(value, "");
    const char* directory = kUntouched;
    EXPECT_EQ(lib.getProductInstallDir(session, "APP", "1.0", family, &directory),
              VEKDB_INVALID_ARGUMENT);
    ASSERT_NE(directory, kUntouched);
    EXPECT_STREQ(directory, "");
  }
}

// Only one product is stored, and the cases then change one part of the lookup at a time: the key,
// the family, the version and the code. A part left out of the query would turn one of the misses
// into a hit.
TEST_F(ProductExportsTest, MetaInfoIsFoundOnlyUnderItsProductsCodeVersionAndFamily) {
  addProduct(path_, "APP", "1.0", "32Bit", "3");
  // The text mixes characters of one, two and four UTF-8 bytes, and it has to come back byte for
  // byte.
  addMeta(path_, "APP", "1.0", "32Bit", "Name", u8"Zarbo \u00C5pp \U0001F600");
  addMeta(path_, "APP", "1.0", "32Bit", "BuildVersion", "1.0.42");
  const char* session = open(0);

  const struct {
    const char* sapCode;
    const char* version;
    ProcessorFamily family;
    MetaInfoKey key;
    int32_t result;
    const char* text;
  } cases[] = {
      {"APP", "1.0", Family32Bit, MetaInfoKeyName, VEKDB_OK, u8"Zarbo \u00C5pp \U0001F600"},
      {"APP", "1.0", Family32Bit, MetaInfoKeyBuildVersion, VEKDB_OK, "1.0.42"},
      {"APP", "1.0", Family32Bit, MetaInfoKeyPlatform, VEKDB_NOT_FOUND, ""},
      {"APP", "1.0", Family64Bit, MetaInfoKeyName, VEKDB_NOT_FOUND, ""},
      {"APP", "2.0", Family32Bit, MetaInfoKeyName, VEKDB_NOT_FOUND, ""},
      {"NONE", "1.0", Family32Bit, MetaInfoKeyName, VEKDB_NOT_FOUND, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.sapCode) + " " + c.version + " " + std::to_string(c.family) +
                 " key " + std::to_string(c.key));
    const char* value = kUntouched;
    EXPECT_EQ(lib.getProductMetaInfo(session, c.sapCode, c.version, c.family, c.key, &value),
              c.result);
    ASSERT_NE(value, kUntouched);
    EXPECT_STREQ(value, c.text);
  }
}

// The order of the checks shows only when two things are wrong at once, so an unknown session is
// paired with null arguments. The value lookups then report the argument, the listing and the
// removal report the session.
TEST_F(ProductExportsTest, ValueLookupsCheckPointersBeforeTheSessionAndListingsTheSessionFirst) {
  addProduct(path_, "APP", "1.0", "64Bit");
  const char* session = open(1);
  const std::string copy = session;  // the same characters at another address
  const char* unknown = copy.c_str();

  // Both handles are unknown, one for being null and one for having the right characters at the
  // wrong address. They must be answered alike.
  for (const char* s : {static_cast<const char*>(nullptr), unknown}) {
    SCOPED_TRACE(s == nullptr ? "null session" : "copied handle");
    const char* value = kUntouched;
    EXPECT_EQ(lib.getProductMetaInfo(s, nullptr, "1.0", Family64Bit, 0, &value),
              VEKDB_INVALID_ARGUMENT);
    EXPECT_EQ(lib.getProductMetaInfo(s, "APP", nullptr, Family64Bit, 0, &value),
              VEKDB_INVALID_ARGUMENT);
    EXPECT_EQ(lib.getProductMetaInfo(s, "APP", "1.0", Family64Bit, 0, nullptr),
              VEKDB_INVALID_ARGUMENT);
    EXPECT_EQ(lib.getProductInstallDir(s, nullptr, "1.0", Family64Bit, &value),
              VEKDB_INVALID_ARGUMENT);
    EXPECT_EQ(lib.getProductInstallDir(s, "APP", nullptr, Family64Bit, &value),
              VEKDB_INVALID_ARGUMENT);
    EXPECT_EQ(lib.getProductInstallDir(s, "APP", "1.0", Family64Bit, nullptr),
              VEKDB_INVALID_ARGUMENT);
    // With the pointers in order the session is looked up at last, and its absence is reported.
    EXPECT_EQ(lib.getProductMetaInfo(s, "APP", "1.0", Family64Bit, 0, &value), VEKDB_NO_SESSION);
    EXPECT_EQ(lib.getProductInstallDir(s, "APP", "1.0", Family64Bit, &value), VEKDB_NO_SESSION);
    // One variable served all the lookups above, so this single check covers them: none may write
    // its output before the session is found.
    EXPECT_EQ(value, kUntouched);

    TopLevelProduct** products = nullptr;
    int32_t* count = nullptr;
    // Null outputs do not matter yet, because the session is checked before them.
    EXPECT_EQ(lib.getAllTopLevelProducts(s, nullptr, nullptr), VEKDB_NO_SESSION);
    EXPECT_EQ(lib.getAllTopLevelProducts(s, &products, &count), VEKDB_NO_SESSION);
    EXPECT_EQ(products, nullptr);
    EXPECT_EQ(lib.deleteTopLevelProduct(s, nullptr, nullptr, FamilyNotGiven), VEKDB_NO_SESSION);
    EXPECT_EQ(lib.deleteTopLevelProduct(s, "APP", "1.0", Family64Bit), VEKDB_NO_SESSION);
  }

  // With the session found, the communicator checks the rest.
  TopLevelProduct** products = nullptr;
  int32_t* count = nullptr;
  // The same null output that gave VEKDB_NO_SESSION above is an invalid argument once the session
  // is known.
  EXPECT_EQ(lib.getAllTopLevelProducts(session, nullptr, &count), VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(lib.getAllTopLevelProducts(session, &products, nullptr), VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(lib.deleteTopLevelProduct(session, nullptr, "1.0", Family64Bit),
            VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(lib.deleteTopLevelProduct(session, "APP", nullptr, Family64Bit),
            VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(lib.deleteTopLevelProduct(session, "APP", "1.0", FamilyNotGiven),
            VEKDB_INVALID_ARGUMENT);
  // None of the removals above, refused for their session or their arguments, may have touched the
  // stored product.
  EXPECT_EQ(queryValue(path_, "SELECT COUNT(*) FROM product_installation_info"), "1");
}

TEST_F(ProductExportsTest, InstallDirectoryMustExistOnDisk) {
  // The names hold characters outside ASCII, so they go through u8path and u8string to stay UTF-8
  // on the way to the disk, into the database and back.
  const std::string existing =
      (installRoot() / std::filesystem::u8path(u8"Programme \u00DC \u88FD\u54C1")).u8string();
  // Only this directory is made. The other path is stored in the same way but never created, so
  // the disk alone makes the difference between HERE and GONE.
  std::filesystem::create_directories(std::filesystem::u8path(existing));
  const std::string missing =
      (installRoot() / std::filesystem::u8path(u8"Verschw\u00FCnden \u03A9")).u8string();
  addMeta(path_, "HERE", "1.0", "64Bit", "InstallDir", existing);
  addMeta(path_, "GONE", "1.0", "64Bit", "InstallDir", missing);
  addMeta(path_, "EMPTY", "1.0", "64Bit", "InstallDir", "");
  // A product with other meta info but no InstallDir row must answer just like one whose stored
  // directory is empty.
  addMeta(path_, "NONE", "1.0", "64Bit", "Name", "no directory stored");
  const char* session = open(0);

  struct Case {
    const char* sapCode;
    int32_t result;
    std::string text;
  };
  // The result code decides, not the text: GONE hands out a path that is not empty and still gives
  // VEKDB_NOT_FOUND.
  const Case cases[] = {
      {"HERE", VEKDB_OK, existing},
      {"GONE", VEKDB_NOT_FOUND, missing},  // the stored path is still handed out
      {"EMPTY", VEKDB_NOT_FOUND, ""},
      {"NONE", VEKDB_NOT_FOUND, ""},
  };
  for (const Case& c : cases) {
    const char* directory = kUntouched;
    EXPECT_EQ(lib.getProductInstallDir(session, c.sapCode, "1.0", Family64Bit, &directory),
              c.result)
        << c.sapCode;
    ASSERT_NE(directory, kUntouched);
    EXPECT_EQ(std::string(directory), c.text) << c.sapCode;
  }
}

// Texts belong to the session that issued them. A caller may keep several at once and must not use
// them after that session's close.
TEST_F(ProductExportsTest, IssuedTextsAreNewBlocksThatStayValidUntilTheirSessionCloses) {
  addMeta(path_, "APP", "1.0", "64Bit", "Name", "Application");
  const char* session = open(1);
  // This is a second session on the same file, opened to show that its texts do not depend on the
  // first one.
  const char* other = open(1);

  const char* first = nullptr;
  const char* second = nullptr;
  ASSERT_EQ(lib.getProductMetaInfo(session, "APP", "1.0", Family64Bit, MetaInfoKeyName, &first),
            VEKDB_OK);
  ASSERT_EQ(lib.getProductMetaInfo(session, "APP", "1.0", Family64Bit, MetaInfoKeyName, &second),
            VEKDB_OK);
  // The addresses differ while the characters agree, so the second call neither returned the first
  // block again nor wrote over it.
  EXPECT_NE(first, second);
  EXPECT_STREQ(first, second);

  const char* fromOther = nullptr;
  ASSERT_EQ(lib.getProductMetaInfo(other, "APP", "1.0", Family64Bit, MetaInfoKeyName, &fromOther),
            VEKDB_OK);
  // Many further texts are issued to provoke reuse or moving of earlier blocks. i % 12 runs from 0
  // to 11, so each round of twelve meets the ten named indexes and two outside the table. Only
  // index 7, Name, has a stored value, so hits and misses are mixed.
  for (int i = 0; i < 2000; ++i) {
    const char* later = nullptr;
    (void)lib.getProductMetaInfo(session, "APP", "1.0", Family64Bit, i % 12, &later);
    (void)lib.getProductInstallDir(session, "APP", "1.0", Family64Bit, &later);
  }
  EXPECT_STREQ(first, "Application");
  EXPECT_STREQ(second, "Application");

  // Closing one session leaves the other's texts alone.
  close(session);
  EXPECT_STREQ(fromOther, "Application");
}

// Follows one removal through all the tables and checks that lists handed out before it keep their
// contents.
TEST_F(ProductExportsTest, ListsAndRemovesTopLevelProductsWithWhatOnlyTheyUse) {
  // APP uses DEP of its own family and LIB of the other one; TOOL, of no status, uses nothing.
  addProduct(path_, "APP", "1.0", "64Bit", "3");
  addMeta(path_, "APP", "1.0", "64Bit", "Name", "App");
  addPackage(path_, "APP", "1.0", "64Bit", "app-core", "1");
  addProduct(path_, "DEP", "1.0", "64Bit");
  addPackage(path_, "DEP", "1.0", "64Bit", "dep-core", "1");
  // The used product comes first and its user second, so this row says that APP uses DEP. Being
  // used keeps DEP and LIB out of the list of top-level products below.
  addReference(path_, "DEP", "1.0", "64Bit", "APP", "1.0", "64Bit");
  addProduct(path_, "LIB", "3.0", "32Bit");
  addPackage(path_, "LIB", "3.0", "32Bit", "lib", "3.0");
  addReference(path_, "LIB", "3.0", "32Bit", "APP", "1.0", "64Bit");
  // A status of NULL in the database is listed as an empty text, not as a null pointer.
  addProduct(path_, "TOOL", "2.0", "32Bit", "NULL");
  addMeta(path_, "TOOL", "2.0", "32Bit", "InstallDir", "/nowhere");

  // A read-only session lists, answers the removal with VEKDB_OK and changes nothing.
  const uint64_t before = fileHash(path_);
  const char* reader = open(0);
  EXPECT_EQ(lib.deleteTopLevelProduct(reader, "APP", "1.0", Family64Bit), VEKDB_OK);
  // The session is closed before the file is hashed, so a change made by the close itself would be
  // noticed too.
  close(reader);
  EXPECT_EQ(fileHash(path_), before);

  const char* session = open(1);
  TopLevelProduct** products = nullptr;
  int32_t* count = nullptr;
  ASSERT_EQ(lib.getAllTopLevelProducts(session, &products, &count), VEKDB_OK);
  // Four products are stored, but DEP and LIB are used by APP, which leaves APP and TOOL.
  ASSERT_EQ(*count, 2);
  EXPECT_STREQ(products[0]->sapCode, "APP");
  EXPECT_STREQ(products[0]->productVersion, "1.0");
  EXPECT_EQ(products[0]->processorFamily, Family64Bit);
  EXPECT_STREQ(products[0]->status, "3");
  EXPECT_STREQ(products[1]->sapCode, "TOOL");
  EXPECT_STREQ(products[1]->productVersion, "2.0");
  EXPECT_EQ(products[1]->processorFamily, Family32Bit);
  EXPECT_STREQ(products[1]->status, "");

  // The arguments are the list's own texts, as a caller would pass them, so they have to stay
  // readable while the removal runs.
  EXPECT_EQ(lib.deleteTopLevelProduct(session, products[0]->sapCode, products[0]->productVersion,
                                      products[0]->processorFamily),
            VEKDB_OK);
  // DEP and LIB go together with APP because nothing else uses them, even though LIB is of the
  // other family.
  EXPECT_EQ(query(path_, "SELECT SAPCode FROM product_installation_info"), (Rows{{"TOOL"}}));
  EXPECT_EQ(queryValue(path_, "SELECT COUNT(*) FROM package_installation_info"), "0");
  EXPECT_EQ(queryValue(path_, "SELECT COUNT(*) FROM product_reference_info"), "0");
  // APP's name is gone, while the row of TOOL, which had no part in the removal, is kept.
  EXPECT_EQ(query(path_, "SELECT SAPCode, Key FROM product_installation_meta_info"),
            (Rows{{"TOOL", "InstallDir"}}));

  // The earlier list is still readable beside the new one.
  TopLevelProduct** after = nullptr;
  int32_t* afterCount = nullptr;
  ASSERT_EQ(lib.getAllTopLevelProducts(session, &after, &afterCount), VEKDB_OK);
  ASSERT_EQ(*afterCount, 1);
  EXPECT_NE(after, products);
  EXPECT_STREQ(after[0]->sapCode, "TOOL");
  // The first list is a snapshot: it still counts two products and names APP, which is no longer
  // stored.
  EXPECT_EQ(*count, 2);
  EXPECT_STREQ(products[0]->sapCode, "APP");
  EXPECT_STREQ(products[1]->sapCode, "TOOL");

  EXPECT_EQ(lib.deleteTopLevelProduct(session, "TOOL", "2.0", Family32Bit), VEKDB_OK);
  // The outputs start out with the old list, so the checks below prove that an empty result leaves
  // the caller's pointers alone rather than setting them to null.
  TopLevelProduct** none = products;
  int32_t* noneCount = count;
  EXPECT_EQ(lib.getAllTopLevelProducts(session, &none, &noneCount), VEKDB_NOT_FOUND);
  EXPECT_EQ(none, products);
  EXPECT_EQ(noneCount, count);
}

}  // namespace
}  // namespace vekdb_test
