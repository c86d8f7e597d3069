// Hostile texts and numbers through the exports: quotes and SQL, bytes that are not UTF-8,
// texts of a megabyte, families and key indices at the limits of 32 bits. Each must match
// exactly the rows it names and touch no other row.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "fault/FaultSupport.h"
#include "support/Files.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

// Gives 255 bytes, 0x01 to 0xFF in order. Zero is left out because the exports take C strings, so
// a NUL would cut the text short. The counter is an int, since an 8-bit one could never reach 256
// and end the loop.
std::string allBytesButNul() {
  std::string bytes;
  for (int byte = 1; byte < 256; ++byte) bytes += static_cast<char>(byte);
  return bytes;
}

// `name` labels the trace and goes into the stored "APP at ..." value; only `text` is used as
// code, version or directory. A text must hold no NUL, as it is passed on through c_str(), and
// must not equal a bystander's code, or the listing would count two.
struct HostileText {
  const char* name;
  std::string text;
};

// Built once, on the first call, so the two texts of 1,048,576 bytes are not made again.
const std::vector<HostileText>& hostileTexts() {
  static const std::vector<HostileText> kTexts = {
      {"single_quote", "'"},
      {"doubled_quotes", "''"},
      {"always_true", "x' OR '1'='1"},
      {"drop_table", "x'; DROP TABLE product_installation_info; --"},
      {"comment", "--"},
      {"semicolon", ";"},
      {"delete_all", "'; DELETE FROM product_installation_meta_info WHERE ''='"},
      {"double_quoted", "\"APP\""},
      {"like_wildcards", "%_%"},
      {"backslashes", "\\'\\"},
      {"every_byte_but_nul", allBytesButNul()},
      {"invalid_utf8_lead", "\xc3\x28"},
      {"invalid_utf8_bom_bytes", "\xff\xfe\xff"},
      {"utf8_surrogate", "\xed\xa0\x80"},
      {"overlong_utf8_slash", "\xc0\xaf"},
      {"cut_utf8_sequence", "abc\xe2\x82"},
      {"one_megabyte", std::string(1 << 20, 'A')},
      {"one_megabyte_of_quotes", std::string(1 << 20, '\'')},
      {"empty", ""},
  };
  return kTexts;
}

class HostileInputTest : public CommonFilesTest {
 protected:
  void SetUp() override {
    path_ = prepareDatabaseFolder();
    createCurrentDatabase(path_);
    // Bystanders: products whose rows no hostile input may reach.
    addProductTree(path_, "APP", 2);
    // The codes x and 1 occur inside the SQL texts: if the quote in "x' OR '1'='1" ended the
    // literal, the condition would reach these rows.
    addProductTree(path_, "x", 1);
    addProductTree(path_, "1", 1);
  }

  std::string path_;
};

TEST_F(HostileInputTest, HostileTextsMatchExactlyTheirOwnRowsAndNoOthers) {
  // Every round must end with exactly these rows, so each text starts from the same database and a
  // stray change shows under the text that caused it.
  const std::set<std::string> bystanders = allRows(path_);
  const std::string existingDirectory = commonFiles().string();
  int inputs = 0;
  for (const HostileText& hostile : hostileTexts()) {
    SCOPED_TRACE(hostile.name);
    const std::string& text = hostile.text;
    // The text as a product code and, for a second product, as a version; its name value is
    // the text itself, so that what comes back must be byte for byte what was stored.
    addProduct(path_, text, "1.0", "64Bit");
    addMeta(path_, text, "1.0", "64Bit", "Name", text);
    addMeta(path_, text, "1.0", "64Bit", "InstallDir", existingDirectory);
    // This product shares its code with the bystander APP 1.0 and differs only in version, so a
    // lookup or removal that neglected the version would hit the wrong rows.
    addProduct(path_, "APP", text, "64Bit");
    addMeta(path_, "APP", text, "64Bit", "Name", "APP at " + std::string(hostile.name));

    const char* session = nullptr;
    ASSERT_EQ(vekDbCreateSession(&session, 1), VEKDB_OK);
    const char* value = nullptr;
    EXPECT_EQ(
        vekDbGetProductMetaInfo(session, text.c_str(), "1.0", Family64Bit, MetaInfoKeyName, &value),
        VEKDB_OK);
    // Compares the whole text up to its NUL. EXPECT_TRUE keeps a failure from printing a megabyte.
    EXPECT_TRUE(value == text) << "the value came back changed";
    EXPECT_EQ(
        vekDbGetProductMetaInfo(session, "APP", text.c_str(), Family64Bit, MetaInfoKeyName, &value),
        VEKDB_OK);
    EXPECT_EQ(std::string(value), "APP at " + std::string(hostile.name));
    // One byte more than a stored code must find nothing, which shows that codes are matched whole
    // and not by prefix.
    EXPECT_EQ(vekDbGetProductMetaInfo(session, (text + "#").c_str(), "1.0", Family64Bit,
                                      MetaInfoKeyName, &value),
              VEKDB_NOT_FOUND);
    // The row exists for 64Bit only, so the same code and version under the other family is a
    // different product.
    EXPECT_EQ(
        vekDbGetProductMetaInfo(session, text.c_str(), "1.0", Family32Bit, MetaInfoKeyName, &value),
        VEKDB_NOT_FOUND);
    EXPECT_EQ(vekDbGetProductInstallDir(session, text.c_str(), "1.0", Family64Bit, &value),
              VEKDB_OK);
    EXPECT_EQ(std::string(value), existingDirectory);
    // As an install directory the text names nothing on disk, and is handed back as stored.
    addMeta(path_, "APP", text, "64Bit", "InstallDir", text);
    EXPECT_EQ(vekDbGetProductInstallDir(session, "APP", text.c_str(), Family64Bit, &value),
              VEKDB_NOT_FOUND);
    EXPECT_TRUE(value == text);

    TopLevelProduct** products = nullptr;
    int32_t* count = nullptr;
    // Asserted, because the loop below dereferences both pointers.
    ASSERT_EQ(vekDbGetAllTopLevelProducts(session, &products, &count), VEKDB_OK);
    int listed = 0;
    for (int32_t i = 0; i < *count; ++i) listed += products[i]->sapCode == text ? 1 : 0;
    // Only the first product has the text as its code; the second is listed under APP and does not
    // count.
    EXPECT_EQ(listed, 1);

    // Both removals must also take the meta rows added above, or the comparison with the
    // bystanders fails.
    EXPECT_EQ(vekDbDeleteTopLevelProduct(session, text.c_str(), "1.0", Family64Bit), VEKDB_OK);
    EXPECT_EQ(vekDbDeleteTopLevelProduct(session, "APP", text.c_str(), Family64Bit), VEKDB_OK);
    EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
    EXPECT_EQ(allRows(path_), bystanders);
    // Four meta lookups, two directory lookups, one listing and two removals; opening and closing
    // are not counted. The 19 texts give 171.
    inputs += 9;
  }
  RecordProperty("hostile_calls", inputs);
}

TEST_F(HostileInputTest, FamiliesBeyondZeroAndOneAreRefusedAndChangeNothing) {
  // With this row both lookups would have something to find under a valid family, so the refusal
  // can come only from the family number.
  addMeta(path_, "APP", "1.0", "64Bit", "InstallDir", commonFiles().string());
  const uint64_t before = fileHash(path_);
  const char* session = nullptr;
  // Writable, because a read-only session answers a removal with VEKDB_OK and deletes nothing.
  ASSERT_EQ(vekDbCreateSession(&session, 1), VEKDB_OK);
  for (const int32_t family : {INT32_MIN, INT32_MIN + 1, -2, -1, 2, 3, INT32_MAX - 1, INT32_MAX}) {
    SCOPED_TRACE(family);
    const char* value = "untouched";
    EXPECT_EQ(vekDbGetProductMetaInfo(session, "APP", "1.0", family, MetaInfoKeyName, &value),
              VEKDB_INVALID_ARGUMENT);
    EXPECT_STREQ(value, "");
    // Set again so that the second call has to clear the pointer itself, not inherit the empty
    // text from the first.
    value = "untouched";
    EXPECT_EQ(vekDbGetProductInstallDir(session, "APP", "1.0", family, &value),
              VEKDB_INVALID_ARGUMENT);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(vekDbDeleteTopLevelProduct(session, "APP", "1.0", family), VEKDB_INVALID_ARGUMENT);
  }
  EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
  // Hashed after the close, so a write made while closing would show too.
  EXPECT_EQ(fileHash(path_), before);
}

TEST_F(HostileInputTest, KeyIndicesOutsideTheTableReadTheEmptyKey) {
  // The position in this array is the key index passed to the lookup, so the order matters.
  const char* const keyTexts[] = {
      "AppLaunch",    "InstallLang",          "LatestInstalledVersion",  "BaseVersion",
      "Platform",     "ConflictingProcesses", "ConflictingProcessesXML", "Name",
      "BuildVersion", "RVQConfig.LEID"};
  // Clears the rows that addProductTree gave APP, among them a Name whose value is not the key
  // text expected below.
  execSql(path_, "DELETE FROM product_installation_meta_info WHERE SAPCode = 'APP'");
  // Each value equals its key, so the answer tells which key was read.
  for (const char* key : keyTexts) addMeta(path_, "APP", "1.0", "64Bit", key, key);
  addMeta(path_, "APP", "1.0", "64Bit", "", "the empty key");
  const char* session = nullptr;
  ASSERT_EQ(vekDbCreateSession(&session, 0), VEKDB_OK);
  for (int32_t key = 0; key < 10; ++key) {
    const char* value = nullptr;
    EXPECT_EQ(vekDbGetProductMetaInfo(session, "APP", "1.0", Family64Bit, key, &value), VEKDB_OK);
    EXPECT_STREQ(value, keyTexts[key]);
  }
  // -1 and 10 lie directly outside the valid range 0 to 9; the others go on to both ends of 32
  // bits.
  for (const int32_t key : {INT32_MIN, INT32_MIN + 1, -10, -1, 10, 11, INT32_MAX - 1, INT32_MAX}) {
    SCOPED_TRACE(key);
    const char* value = nullptr;
    EXPECT_EQ(vekDbGetProductMetaInfo(session, "APP", "1.0", Family64Bit, key, &value), VEKDB_OK);
    EXPECT_STREQ(value, "the empty key");
  }
  EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
}

}  // namespace
}  // namespace vekdb_test
