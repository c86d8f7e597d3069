// What inspectDatabaseFile makes of what is at a path, and that looking changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "storage/DatabaseFileKind.h"
#include "support/Files.h"
#include "support/LockHolder.h"
#include "support/Sql.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;
using VEKWrapper::DatabaseFileKind;
using VEKWrapper::inspectDatabaseFile;

TEST(DatabaseFileKindTest, EachKindOfFileIsToldApartAndLeftAsItWas) {
  const struct {
    const char* name;
    std::function<void(const std::string&)> make;
    // The two text cases differ in length: "hello\n" is 6 bytes, shorter than SQLite's 100-byte
    // header, while 4096 bytes could hold one, and both must give kNotADatabase.
    DatabaseFileKind kind;
  } cases[] = {
      {"missing", [](const std::string&) {}, DatabaseFileKind::kMissing},
      {"folder", [](const std::string& path) { fs::create_directory(path); },
       DatabaseFileKind::kNotAFile},
      {"empty", [](const std::string& path) { writeFile(path, ""); }, DatabaseFileKind::kEmpty},
      {"text", [](const std::string& path) { writeFile(path, std::string(4096, 'x')); },
       DatabaseFileKind::kNotADatabase},
      {"short", [](const std::string& path) { writeFile(path, "hello\n"); },
       DatabaseFileKind::kNotADatabase},
      {"other database",
       [](const std::string& path) { execSql(path, "CREATE TABLE notes (text TEXT);"); },
       DatabaseFileKind::kOtherDatabase},
      {"database without tables",
       [](const std::string& path) { execSql(path, "PRAGMA user_version = 7;"); },
       DatabaseFileKind::kOtherDatabase},
      {"current layout", [](const std::string& path) { createCurrentDatabase(path); },
       DatabaseFileKind::kInstallationDatabase},
      {"version 1 layout", [](const std::string& path) { createVersion1Database(path, false); },
       DatabaseFileKind::kInstallationDatabase},
      {"table name in other case",
       [](const std::string& path) {
         // SQLite matches table names without regard to case, so a lookup that compared exact
         // spelling would take this file for kOtherDatabase.
         execSql(path, "CREATE TABLE Product_Installation_Info (SAPCode TEXT);");
       },
       DatabaseFileKind::kInstallationDatabase},
  };
  TestFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one folder, so each name must be unique and usable as a file name.
    const std::string path = folder.file(std::string(c.name) + ".db");
    c.make(path);
    // False for the missing path and the folder, which have no bytes to compare.
    const bool isFile = fs::is_regular_file(path);
    // Read after make and before the inspection, so a later difference comes from the inspection.
    const std::string before = isFile ? readFile(path) : "";
    EXPECT_EQ(inspectDatabaseFile(path.c_str()), c.kind);
    if (isFile) {
      EXPECT_EQ(readFile(path), before);
    }
    // SQLite keeps its rollback journal under this suffix; one left here would mean that looking
    // had started a write.
    EXPECT_FALSE(fs::exists(path + "-journal"));
  }
}

TEST(DatabaseFileKindTest, AFileLockedElsewhereIsLeftToTheOpenWithoutWaiting) {
  TestFolder folder;
  const std::string path = folder.file("locked.db");
  createCurrentDatabase(path);
  // In rollback-journal mode an exclusive transaction shuts out readers too; BEGIN IMMEDIATE would
  // still let the inspection read the tables.
  LockHolder writer(path, -1, "BEGIN EXCLUSIVE");
  ASSERT_TRUE(writer.holding());
  // Unlocked, the same layout gives kInstallationDatabase in the test above.
  EXPECT_EQ(inspectDatabaseFile(path.c_str()), DatabaseFileKind::kUnknown);
}

}  // namespace
}  // namespace vekdb_test
