// Damaged database files: cut short, a broken header, pages overwritten, empty, a directory in
// the file's place, a file its user may not read. Every session on them must answer with a
// defined code, crash nowhere, and leave the file's bytes as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fault/FaultSupport.h"
#include "support/Files.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;

constexpr size_t kPageSize = 4096;

// A healthy database of a few dozen pages, so that damage can hit the schema page, the table
// pages or both.
void writeHealthyDatabase(const std::string& path) {
  createCurrentDatabase(path);
  addProductTree(path, "APP", 40);
  addMeta(path, "APP", "1.0", "64Bit", "InstallDir", "/");
}

void overwrite(const std::string& path, size_t offset, const std::string& bytes) {
  std::string content = readFile(path);
  ASSERT_LE(offset + bytes.size(), content.size());
  content.replace(offset, bytes.size(), bytes);
  writeFile(path, content);
}

std::string randomBytes(std::mt19937& random, size_t count) {
  std::string bytes(count, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
  return bytes;
}

// The first page of a table's tree.
size_t rootPage(const std::string& path, const std::string& table) {
  return std::stoul(
      queryValue(path, "SELECT rootpage FROM sqlite_master WHERE name = " + quoted(table)));
}

void zeroPage(const std::string& path, size_t page) {
  overwrite(path, (page - 1) * kPageSize, std::string(kPageSize, '\0'));
}

struct Damage {
  const char* name;
  std::function<void(const std::string& path)> apply;
  int32_t openResult;     // of a read-only and of a writable session
  int32_t lookupResult;   // of the meta-information lookup, when the open succeeds
  int32_t removalResult;  // of the removal on a writable session, when the open succeeds
};

const std::vector<Damage>& damages() {
  static const std::vector<Damage> kDamages = {
      {"cut_in_the_middle_of_a_page",
       [](const std::string& path) { fs::resize_file(path, fs::file_size(path) / 2 + 1000); },
       VEKDB_CORRUPT, 0, 0},
      {"cut_to_the_header", [](const std::string& path) { fs::resize_file(path, 100); },
       VEKDB_CORRUPT, 0, 0},
      {"cut_to_one_page", [](const std::string& path) { fs::resize_file(path, kPageSize); },
       VEKDB_CORRUPT, 0, 0},
      {"header_magic_overwritten",
       [](const std::string& path) { overwrite(path, 0, "NOT A DATABASE!!"); }, VEKDB_IO_ERROR, 0,
       0},
      {"header_page_size_invalid",
       [](const std::string& path) { overwrite(path, 16, std::string("\x00\x07", 2)); },
       VEKDB_IO_ERROR, 0, 0},
      {"header_page_count_too_large",
       [](const std::string& path) { overwrite(path, 28, std::string("\x7f\xff\xff\xff", 4)); },
       VEKDB_CORRUPT, 0, 0},
      {"schema_page_overwritten",
       [](const std::string& path) {
         std::mt19937 random(7);
         overwrite(path, 100, randomBytes(random, kPageSize - 100));
       },
       VEKDB_CORRUPT, 0, 0},
      {"random_pages_overwritten",
       [](const std::string& path) {
         std::mt19937 random(11);
         const size_t pages = fs::file_size(path) / kPageSize;
         for (int i = 0; i < 4; ++i) {
           const size_t page = 1 + random() % (pages - 1);
           overwrite(path, page * kPageSize, randomBytes(random, kPageSize));
         }
       },
       VEKDB_CORRUPT, 0, 0},
      {"every_table_page_zeroed",
       [](const std::string& path) {
         const size_t size = fs::file_size(path);
         overwrite(path, kPageSize, std::string(size - kPageSize, '\0'));
       },
       // The version count finds vek_meta damaged: that is what the open reports, rather than
       // taking the file for an old one and failing its upgrade.
       VEKDB_CORRUPT, 0, 0},
      // Damage below the schema: the file opens, and every call that reads the table says so.
      {"meta_table_root_zeroed",
       [](const std::string& path) {
         zeroPage(path, rootPage(path, "product_installation_meta_info"));
       },
       VEKDB_OK, VEKDB_CORRUPT, VEKDB_CORRUPT},
      {"package_table_root_overwritten",
       [](const std::string& path) {
         std::mt19937 random(13);
         const size_t page = rootPage(path, "package_installation_info");
         overwrite(path, (page - 1) * kPageSize, randomBytes(random, kPageSize));
       },
       VEKDB_OK, VEKDB_OK, VEKDB_CORRUPT},
  };
  return kDamages;
}

// Runs every export on a session of the damaged file.
void exerciseSession(const char* session, const Damage& damage, bool writable) {
  const char* value = nullptr;
  EXPECT_EQ(vekDbGetProductMetaInfo(session, "APP", "1.0", Family64Bit, MetaInfoKeyName, &value),
            damage.lookupResult);
  EXPECT_NE(value, nullptr);
  const char* directory = nullptr;
  EXPECT_TRUE(
      isDefinedResult(vekDbGetProductInstallDir(session, "APP", "1.0", Family64Bit, &directory)));
  EXPECT_NE(directory, nullptr);
  TopLevelProduct** products = nullptr;
  int32_t* count = nullptr;
  const int32_t listed = vekDbGetAllTopLevelProducts(session, &products, &count);
  EXPECT_TRUE(isDefinedResult(listed));
  if (listed == VEKDB_OK) {
    for (int32_t i = 0; i < *count; ++i) EXPECT_NE(products[i]->sapCode, nullptr);
  }
  const int32_t removed = vekDbDeleteTopLevelProduct(session, "APP", "1.0", Family64Bit);
  // A read-only session deletes nothing and says VEKDB_OK; a writable one stops at the damage.
  EXPECT_EQ(removed, writable ? damage.removalResult : VEKDB_OK);
  EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
}

class DamagedFilesTest : public CommonFilesTest {};

TEST_F(DamagedFilesTest, EveryDamageGivesItsCodeAndOnlyARemovalWritesTheFile) {
  const std::string path = prepareDatabaseFolder();
  int sessions = 0;
  for (const Damage& damage : damages()) {
    for (const int writable : {0, 1}) {
      SCOPED_TRACE(std::string(damage.name) + (writable ? ", writable" : ", read-only"));
      for (const char* suffix : {"", "-journal"}) unlink((path + suffix).c_str());
      writeHealthyDatabase(path);
      damage.apply(path);
      const std::string before = readFile(path);

      const char* session = nullptr;
      const int32_t opened = vekDbCreateSession(&session, writable);
      ASSERT_EQ(opened, damage.openResult);
      if (opened == VEKDB_OK) {
        exerciseSession(session, damage, writable != 0);
      } else {
        EXPECT_EQ(session, nullptr);
      }
      ++sessions;
      // A writable session that opens runs its removal, which has no transaction around it;
      // the engine meets damage below the schema only on the page it lands on, so the deletes
      // before that point take effect. Every other session must leave the bytes alone.
      if (writable && opened == VEKDB_OK) continue;
      const std::string after = readFile(path);
      size_t firstDifference = 0;
      while (firstDifference < std::min(after.size(), before.size()) &&
             after[firstDifference] == before[firstDifference]) {
        ++firstDifference;
      }
      EXPECT_TRUE(after == before) << "the damaged file was written, first at byte "
                                   << firstDifference << " of " << before.size();
      EXPECT_TRUE(fileExists(path));
    }
  }
  RecordProperty("sessions_on_damaged_files", sessions);
}

TEST_F(DamagedFilesTest, AnEmptyFileIsReadAsAnEmptyDatabase) {
  // The engine takes a zero-length file for a database without tables: a reader finds no
  // schema it can use, a writer lays out the schema in it and keeps the file.
  const std::string path = prepareDatabaseFolder();
  writeFile(path, "");
  const char* session = nullptr;
  EXPECT_EQ(vekDbCreateSession(&session, 0), VEKDB_PERMISSION_DENIED);
  EXPECT_EQ(readFile(path), "");

  ASSERT_EQ(vekDbCreateSession(&session, 1), VEKDB_OK);
  TopLevelProduct** products = nullptr;
  int32_t* count = nullptr;
  EXPECT_EQ(vekDbGetAllTopLevelProducts(session, &products, &count), VEKDB_NOT_FOUND);
  EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
  EXPECT_EQ(integrityCheck(path), "ok");
  EXPECT_EQ(storedSchemaVersion(path), "2");
}

TEST_F(DamagedFilesTest, ADirectoryInTheFilesPlaceIsRefusedAndLeftAlone) {
  const std::string path = prepareDatabaseFolder();
  fs::create_directory(path);
  writeFile(path + "/inside", "x");
  // A reader opens the directory and fails on its first read; a writer cannot open it at all.
  for (const auto& [writable, expected] :
       {std::pair{0, VEKDB_IO_ERROR}, std::pair{1, VEKDB_PERMISSION_DENIED}}) {
    SCOPED_TRACE(writable);
    const char* session = nullptr;
    EXPECT_EQ(vekDbCreateSession(&session, writable), expected);
    EXPECT_EQ(session, nullptr);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_EQ(readFile(path + "/inside"), "x");
    EXPECT_EQ(std::distance(fs::directory_iterator(databaseFolder()), fs::directory_iterator()), 1);
  }
}

TEST_F(DamagedFilesTest, AFileTheUserMayNotReadIsRefusedAndLeftAlone) {
  const std::string path = prepareDatabaseFolder();
  writeHealthyDatabase(path);
  const uint64_t before = fileHash(path);
  ASSERT_EQ(chmod(path.c_str(), 0200), 0);

  // Root reads every file, so the sessions run in a child that has given up root first.
  const pid_t child = forkChild([&] {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 100;
    if (geteuid() == 0) return 100;
    const char* session = nullptr;
    const int32_t readOnly = vekDbCreateSession(&session, 0);
    const int32_t writable = vekDbCreateSession(&session, 1);
    if (readOnly != VEKDB_PERMISSION_DENIED) return 1;
    if (writable != VEKDB_PERMISSION_DENIED) return 2;
    return session == nullptr ? 0 : 3;
  });
  // The child, once it is not root, must still reach the folder.
  fs::permissions(commonFiles(), fs::perms::others_exec | fs::perms::others_read,
                  fs::perm_options::add);
  const int status = waitForChild(child);
  chmod(path.c_str(), 0600);
  if (status == 100) GTEST_SKIP() << "cannot give up root here, and root reads every file";
  EXPECT_EQ(status, 0) << "1: read-only open, 2: writable open, 3: a session was handed out";
  EXPECT_EQ(fileHash(path), before);
}

}  // namespace
}  // namespace vekdb_test
