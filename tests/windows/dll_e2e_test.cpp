// What only vekdb.dll has to show, beside the end-to-end tests that run on both systems: its
// undecorated export names and the __cdecl convention, the machine-wide location of the
// database, records of four 32-bit words, a file that Windows will not let anyone delete or
// replace while a session holds it, and databases that the build machine's sqlite3 program
// wrote on Linux, read, upgraded and pruned from Windows.
#include <windows.h>

#include <gtest/gtest.h>
#include <shlwapi.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>

#include "e2e/MachineDatabaseTest.h"
#include "support/Files.h"
#include "support/Sql.h"
#include "vekdb.h"
#include "windows/WideText.h"

static_assert(sizeof(TopLevelProduct) == 16, "callers read 16-byte records");
static_assert(offsetof(TopLevelProduct, sapCode) == 0, "sapCode at 0");
static_assert(offsetof(TopLevelProduct, productVersion) == 4, "productVersion at 4");
static_assert(offsetof(TopLevelProduct, processorFamily) == 8, "processorFamily at 8");
static_assert(offsetof(TopLevelProduct, status) == 12, "status at 12");

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;

HMODULE dllModule() { return static_cast<HMODULE>(library().handle); }

TEST(DllExports, SixFunctionsUnderUndecoratedNames) {
  const SharedLibrary& lib = library();
  ASSERT_TRUE(lib.complete()) << lib.error;

  // The DLL that was loaded is the one beside this program.
  wchar_t program[MAX_PATH] = {};
  wchar_t loaded[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
  ASSERT_GT(GetModuleFileNameW(dllModule(), loaded, MAX_PATH), 0u);
  PathRemoveFileSpecW(program);
  PathRemoveFileSpecW(loaded);
  EXPECT_EQ(lstrcmpiW(program, loaded), 0);

  // Neither the leading underscore of C names nor a stdcall argument size is part of a name.
  for (const char* decorated : {"_vekDbCreateSession", "vekDbCreateSession@8",
                                "_vekDbCreateSession@8", "_vekDbCloseSession@4"}) {
    EXPECT_EQ(GetProcAddress(dllModule(), decorated), nullptr) << decorated;
  }
}

// Calls `function` with six zero words pushed as its arguments and gives what it returned and
// how many bytes of arguments it took off the stack itself: none for __cdecl, where the caller
// removes them, and four per argument for __stdcall.
struct CallOutcome {
  int32_t result;
  uint32_t bytesRemovedByCallee;
};

CallOutcome callWithSixZeroWords(const void* function) {
  uint32_t before = 0;
  uint32_t after = 0;
  int32_t result = 0;
  asm volatile(
      "movl %%esp, %%esi\n\t"
      "pushl $0\n\tpushl $0\n\tpushl $0\n\tpushl $0\n\tpushl $0\n\tpushl $0\n\t"
      "movl %%esp, %%edi\n\t"
      "call *%%ebx\n\t"
      "movl %%esp, %%ecx\n\t"
      "movl %%esi, %%esp\n\t"
      : "=&D"(before), "=&c"(after), "=&a"(result)
      : "b"(function)
      : "esi", "edx", "memory", "cc");
  return {result, after - before};
}

TEST(DllExports, CallerRemovesTheArguments) {
  const SharedLibrary& lib = library();
  ASSERT_TRUE(lib.complete()) << lib.error;
  // Null arguments, so that each call returns before it touches anything.
  const struct {
    const char* name;
    const void* function;
    int32_t result;
  } cases[] = {
      {"vekDbCreateSession", reinterpret_cast<const void*>(lib.createSession),
       VEKDB_INVALID_ARGUMENT},
      {"vekDbCloseSession", reinterpret_cast<const void*>(lib.closeSession),
       VEKDB_INVALID_ARGUMENT},
      {"vekDbGetProductMetaInfo", reinterpret_cast<const void*>(lib.getProductMetaInfo),
       VEKDB_INVALID_ARGUMENT},
      {"vekDbGetProductInstallDir", reinterpret_cast<const void*>(lib.getProductInstallDir),
       VEKDB_INVALID_ARGUMENT},
      {"vekDbGetAllTopLevelProducts", reinterpret_cast<const void*>(lib.getAllTopLevelProducts),
       VEKDB_NO_SESSION},
      {"vekDbDeleteTopLevelProduct", reinterpret_cast<const void*>(lib.deleteTopLevelProduct),
       VEKDB_NO_SESSION},
  };
  for (const auto& c : cases) {
    const CallOutcome outcome = callWithSixZeroWords(c.function);
    EXPECT_EQ(outcome.result, c.result) << c.name;
    EXPECT_EQ(outcome.bytesRemovedByCallee, 0u) << c.name;
  }
}

struct Listed {
  std::string sapCode;
  std::string version;
  int32_t family;
  std::string status;
  bool operator<(const Listed& other) const {
    return std::tie(sapCode, version, family, status) <
           std::tie(other.sapCode, other.version, other.family, other.status);
  }
  bool operator==(const Listed& other) const { return !(*this < other) && !(other < *this); }
};

std::ostream& operator<<(std::ostream& out, const Listed& p) {
  return out << "{" << p.sapCode << ", " << p.version << ", " << p.family << ", '" << p.status
             << "'}";
}

class DllTest : public MachineDatabaseTest {
 protected:
  std::set<Listed> list(const char* session, int32_t expected = VEKDB_OK) {
    TopLevelProduct** products = nullptr;
    int32_t* count = nullptr;
    EXPECT_EQ(lib.getAllTopLevelProducts(session, &products, &count), expected);
    std::set<Listed> listed;
    if (expected != VEKDB_OK || products == nullptr || count == nullptr) return listed;
    for (int32_t i = 0; i < *count; ++i) {
      const TopLevelProduct* p = products[i];
      listed.insert({p->sapCode, p->productVersion, p->processorFamily, p->status});
    }
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(*count)) << "duplicates in the list";
    return listed;
  }

  std::string metaInfo(const char* session, const char* sapCode, const char* version,
                       int32_t family, int32_t key, int32_t expected) {
    const char* value = nullptr;
    EXPECT_EQ(lib.getProductMetaInfo(session, sapCode, version, family, key, &value), expected);
    EXPECT_NE(value, nullptr);
    return value != nullptr ? value : "<null>";
  }

  std::string installDir(const char* session, const char* sapCode, const char* version,
                         int32_t family, int32_t expected) {
    const char* value = nullptr;
    EXPECT_EQ(lib.getProductInstallDir(session, sapCode, version, family, &value), expected);
    EXPECT_NE(value, nullptr);
    return value != nullptr ? value : "<null>";
  }

  // Copies a database that the build machine's sqlite3 program wrote into the machine-wide
  // location. The build tree is reached through Wine's drive Z:, which maps the root folder.
  void installLinuxDatabase(const char* path) {
    prepareDatabaseFolder();
    ASSERT_TRUE(CopyFileW(wide(path).c_str(), wide(databasePath()).c_str(), FALSE))
        << path << ": error " << GetLastError();
  }
};

TEST_F(DllTest, DatabaseLivesUnderTheCommonFilesFolderOf32BitPrograms) {
  // What a 32-bit prefix gives for CSIDL_PROGRAM_FILES_COMMONX86.
  EXPECT_EQ(commonFiles().u8string(), "C:\\Program Files\\Common Files");
  EXPECT_EQ(databasePath(), "C:\\Program Files\\Common Files\\Zarbo\\vorn\\qzvek.db");
  // The library finds it there on its own.
  const char* session = open(1);
  ASSERT_NE(session, nullptr);
  EXPECT_TRUE(fileExists(databasePath()));
}

bool writeWholeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  CloseHandle(handle);
  return ok;
}

// The session deletes the file it created only if the path still names that file at close. On
// Windows the engine holds the file without delete sharing, so for as long as the session is
// open nobody can delete it or put another file in its place.
TEST_F(DllTest, FileTheSessionCreatedCanBeNeitherDeletedNorReplacedWhileItIsOpen) {
  const std::wstring file = wide(databasePath());
  const std::wstring other = file + L".other";
  prepareDatabaseFolder();
  DeleteFileW(other.c_str());

  const char* session = open(1);
  ASSERT_NE(session, nullptr);
  platform::FileIdentity created;
  ASSERT_TRUE(fileIdentityAt(databasePath(), &created));
  ASSERT_TRUE(writeWholeFile(other, "another installer's file"));

  EXPECT_FALSE(DeleteFileW(file.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFileExW(other.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING));
  const DWORD moveError = GetLastError();
  EXPECT_TRUE(moveError == ERROR_SHARING_VIOLATION || moveError == ERROR_ACCESS_DENIED)
      << "error " << moveError;

  platform::FileIdentity now;
  ASSERT_TRUE(fileIdentityAt(databasePath(), &now));
  EXPECT_EQ(now, created);
  EXPECT_TRUE(PathFileExistsW(other.c_str()));
  list(session, VEKDB_NOT_FOUND);  // the session still reads its own file

  close(session);
  EXPECT_FALSE(fileExists(databasePath()));
  EXPECT_TRUE(PathFileExistsW(other.c_str())) << "the close deleted only its own file";

  // Once nobody holds it, the same calls succeed on a file at that path.
  ASSERT_TRUE(writeWholeFile(file, "placeholder"));
  EXPECT_TRUE(MoveFileExW(other.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING))
      << "error " << GetLastError();
  EXPECT_TRUE(DeleteFileW(file.c_str())) << "error " << GetLastError();
}

// The creator cannot delete the file while a second session holds it, and the second did not
// create it: the file stays, and the second session is never left without its file.
TEST_F(DllTest, CreatedFileStaysWhileAnotherSessionHoldsItAtTheCreatorsClose) {
  const char* creator = open(1);
  ASSERT_NE(creator, nullptr);
  const char* second = open(1);
  ASSERT_NE(second, nullptr);

  close(creator);
  EXPECT_TRUE(fileExists(databasePath()));
  list(second, VEKDB_NOT_FOUND);
  close(second);
  EXPECT_TRUE(fileExists(databasePath()));
}

TEST_F(DllTest, ListsTopLevelProductsInRecordsOfFourWords) {
  const std::string db = prepareDatabaseFolder();
  createCurrentDatabase(db);
  addProduct(db, "APP", "1.0", "32Bit", "3");
  addProduct(db, "LIB", "3.0", "64Bit", "1");
  addProduct(db, "GONE", "2.0", "64Bit", "NULL");
  addReference(db, "LIB", "3.0", "64Bit", "APP", "1.0", "32Bit");
  const char* session = open(0);
  ASSERT_NE(session, nullptr);

  TopLevelProduct** products = nullptr;
  int32_t* count = nullptr;
  ASSERT_EQ(lib.getAllTopLevelProducts(session, &products, &count), VEKDB_OK);
  ASSERT_NE(count, nullptr);
  ASSERT_EQ(*count, 2);

  // Read the records as a caller in another language would: four 32-bit words each.
  std::set<Listed> listed;
  for (int32_t i = 0; i < *count; ++i) {
    const auto* words = reinterpret_cast<const uint32_t*>(products[i]);
    listed.insert({reinterpret_cast<const char*>(words[0]), reinterpret_cast<const char*>(words[1]),
                   static_cast<int32_t>(words[2]), reinterpret_cast<const char*>(words[3])});
  }
  EXPECT_EQ(listed,
            (std::set<Listed>{{"APP", "1.0", Family32Bit, "3"}, {"GONE", "2.0", Family64Bit, ""}}));
}

// Databases that the build machine's sqlite3 program wrote, read and pruned from Windows.
TEST_F(DllTest, ReadsAndPrunesADatabasePreparedOnLinux) {
  installLinuxDatabase(VEKDB_LINUX_CURRENT_DATABASE);
  if (HasFatalFailure()) return;
  const fs::path present = installRoot() / L"\u00DCnits";
  fs::create_directories(present);
  ASSERT_TRUE(fs::is_directory(present));

  const char* reader = open(0);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(list(reader), (std::set<Listed>{{"ZSUITE", "1.0", Family64Bit, "3"},
                                            {"ZTOOL", "5.0", Family32Bit, ""}}));
  EXPECT_EQ(metaInfo(reader, "ZSUITE", "1.0", Family64Bit, MetaInfoKeyName, VEKDB_OK),
            u8"Zarbo \u00C4rger Suite");
  EXPECT_EQ(installDir(reader, "ZSUITE", "1.0", Family64Bit, VEKDB_OK), present.u8string());
  EXPECT_EQ(installDir(reader, "ZLIB", "2.1", Family32Bit, VEKDB_NOT_FOUND),
            "C:\\Program Files\\Zarbo Test\\Gone");
  EXPECT_EQ(installDir(reader, "ZTOOL", "5.0", Family32Bit, VEKDB_OK), "C:\\windows");
  close(reader);

  const char* writer = open(1);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(lib.deleteTopLevelProduct(writer, "ZSUITE", "1.0", Family64Bit), VEKDB_OK);
  EXPECT_EQ(list(writer), (std::set<Listed>{{"ZTOOL", "5.0", Family32Bit, ""}}));
  close(writer);

  const std::string db = databasePath();
  ASSERT_TRUE(fileExists(db));
  EXPECT_EQ(query(db,
                  "SELECT SAPCode, ProductVersion, ProcessorFamily, Status"
                  " FROM product_installation_info"),
            (Rows{{"ZTOOL", "5.0", "32Bit", "<null>"}}));
  EXPECT_EQ(query(db, "SELECT SAPCode, PackageName FROM package_installation_info"),
            (Rows{{"ZTOOL", "cli"}}));
  EXPECT_EQ(queryValue(db, "SELECT count(*) FROM product_reference_info"), "0");
  // User actions are never pruned.
  EXPECT_EQ(queryValue(db, "SELECT Action FROM user_action_info WHERE SAPCode = 'ZSUITE'"),
            "install");
}

TEST_F(DllTest, UpgradesAVersion1DatabasePreparedOnLinux) {
  installLinuxDatabase(VEKDB_LINUX_VERSION1_DATABASE);
  if (HasFatalFailure()) return;

  // The upgrade has to write, so a read-only session cannot open the old layout.
  const char* const sentinel = "untouched";
  const char* refused = sentinel;
  EXPECT_EQ(lib.createSession(&refused, 0), VEKDB_PERMISSION_DENIED);
  EXPECT_EQ(refused, sentinel);

  const char* session = open(1);
  ASSERT_NE(session, nullptr);
  // The upgrade's double-quoted "64Bit" is stored as text by the engine built into the DLL.
  EXPECT_EQ(list(session), (std::set<Listed>{{"ZOLD", "1.0", Family64Bit, "2"}}));
  EXPECT_EQ(installDir(session, "ZOLD", "1.0", Family64Bit, VEKDB_OK), "C:\\windows");
  close(session);

  const std::string db = databasePath();
  ASSERT_TRUE(fileExists(db));
  EXPECT_EQ(queryValue(db, "SELECT Value FROM vek_meta WHERE Key = 'schema_version'"), "2");
  EXPECT_EQ(query(db, "SELECT SAPCode, ProcessorFamily FROM package_installation_info"),
            (Rows{{"ZOLD", "64Bit"}}));
  EXPECT_EQ(queryValue(db,
                       "SELECT count(*) FROM sqlite_master WHERE type = 'index'"
                       " AND name LIKE '%_index_all'"),
            "0");
}

}  // namespace
}  // namespace vekdb_test
