// vekdb.dll as a Windows program uses it: loaded with LoadLibraryW, the six functions found by
// their undecorated names with GetProcAddress and called through __cdecl pointers, on the
// machine-wide database under the common-files folder of 32-bit programs.
//
// Every test owns that one location while it runs; ctest runs them one at a time.
#include <windows.h>

#include <gtest/gtest.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "support/Sql.h"
#include "vekdb.h"
#include "windows/WideText.h"

static_assert(sizeof(TopLevelProduct) == 16, "callers read 16-byte records");
static_assert(offsetof(TopLevelProduct, sapCode) == 0, "sapCode at 0");
static_assert(offsetof(TopLevelProduct, productVersion) == 4, "productVersion at 4");
static_assert(offsetof(TopLevelProduct, processorFamily) == 8, "processorFamily at 8");
static_assert(offsetof(TopLevelProduct, status) == 12, "status at 12");

namespace {

using vekdb_test::query;
using vekdb_test::queryValue;
using vekdb_test::Rows;
using vekdb_test::utf8;
using vekdb_test::wide;

// The types of the exports, __cdecl included, taken from the public header.
using CreateSessionFn = decltype(&vekDbCreateSession);
using CloseSessionFn = decltype(&vekDbCloseSession);
using GetProductMetaInfoFn = decltype(&vekDbGetProductMetaInfo);
using GetProductInstallDirFn = decltype(&vekDbGetProductInstallDir);
using GetAllTopLevelProductsFn = decltype(&vekDbGetAllTopLevelProducts);
using DeleteTopLevelProductFn = decltype(&vekDbDeleteTopLevelProduct);

struct Dll {
  HMODULE module = nullptr;
  CreateSessionFn createSession = nullptr;
  CloseSessionFn closeSession = nullptr;
  GetProductMetaInfoFn getProductMetaInfo = nullptr;
  GetProductInstallDirFn getProductInstallDir = nullptr;
  GetAllTopLevelProductsFn getAllTopLevelProducts = nullptr;
  DeleteTopLevelProductFn deleteTopLevelProduct = nullptr;

  bool complete() const {
    return module && createSession && closeSession && getProductMetaInfo && getProductInstallDir &&
           getAllTopLevelProducts && deleteTopLevelProduct;
  }
};

template <typename Fn>
void resolve(HMODULE module, const char* name, Fn& out) {
  out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Loaded once, from the program's own folder, where the build puts the DLL beside it.
const Dll& dll() {
  static const Dll loaded = [] {
    Dll d;
    d.module = LoadLibraryW(L"vekdb.dll");
    if (d.module == nullptr) return d;
    resolve(d.module, "vekDbCreateSession", d.createSession);
    resolve(d.module, "vekDbCloseSession", d.closeSession);
    resolve(d.module, "vekDbGetProductMetaInfo", d.getProductMetaInfo);
    resolve(d.module, "vekDbGetProductInstallDir", d.getProductInstallDir);
    resolve(d.module, "vekDbGetAllTopLevelProducts", d.getAllTopLevelProducts);
    resolve(d.module, "vekDbDeleteTopLevelProduct", d.deleteTopLevelProduct);
    return d;
  }();
  return loaded;
}

std::wstring commonFilesFolder() {
  wchar_t buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES_COMMONX86, nullptr, SHGFP_TYPE_DEFAULT,
                              buffer))) {
    return {};
  }
  return buffer;
}

const std::wstring& zarboFolder() {
  static const std::wstring folder = commonFilesFolder() + L"\\Zarbo";
  return folder;
}
const std::wstring& databaseFolder() {
  static const std::wstring folder = zarboFolder() + L"\\vorn";
  return folder;
}
const std::wstring& databaseFile() {
  static const std::wstring file = databaseFolder() + L"\\qzvek.db";
  return file;
}
std::string databasePath() { return utf8(databaseFile()); }

bool exists(const std::wstring& path) { return PathFileExistsW(path.c_str()) != FALSE; }
bool isDirectory(const std::wstring& path) { return PathIsDirectoryW(path.c_str()) != FALSE; }

// The directory with every missing parent; true also when it was there already.
bool makeDirectory(const std::wstring& path) {
  return SHCreateDirectoryExW(nullptr, path.c_str(), nullptr) == ERROR_SUCCESS || isDirectory(path);
}

const wchar_t* const kInstallRoot = L"C:\\Program Files\\Zarbo Test";

void removeDatabase() {
  for (const wchar_t* suffix : {L"", L"-journal", L"-wal", L"-shm"}) {
    DeleteFileW((databaseFile() + suffix).c_str());
  }
}

// Copies a database that the build machine's sqlite3 program wrote into the machine-wide
// location. The build tree is reached through Wine's drive Z:, which maps the root folder.
void installLinuxDatabase(const char* path) {
  ASSERT_TRUE(makeDirectory(databaseFolder()));
  ASSERT_TRUE(CopyFileW(wide(path).c_str(), databaseFile().c_str(), FALSE))
      << path << ": error " << GetLastError();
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

class DllTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dll().complete()) << "vekdb.dll or one of its six exports was not found";
    ASSERT_FALSE(commonFilesFolder().empty());
    removeDatabase();
  }

  void TearDown() override {
    for (const char* session : open_) dll().closeSession(session);
    removeDatabase();
  }

  // A session that the test closes at its end unless it closed it itself.
  const char* openSession(int32_t writable, int32_t expected = VEKDB_OK) {
    const char* session = nullptr;
    EXPECT_EQ(dll().createSession(&session, writable), expected);
    if (session != nullptr) open_.insert(session);
    return session;
  }

  int32_t closeSession(const char* session) {
    open_.erase(session);
    return dll().closeSession(session);
  }

  std::set<Listed> list(const char* session, int32_t expected = VEKDB_OK) {
    TopLevelProduct** products = nullptr;
    int32_t* count = nullptr;
    EXPECT_EQ(dll().getAllTopLevelProducts(session, &products, &count), expected);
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
    EXPECT_EQ(dll().getProductMetaInfo(session, sapCode, version, family, key, &value), expected);
    EXPECT_NE(value, nullptr);
    return value != nullptr ? value : "<null>";
  }

  std::string installDir(const char* session, const char* sapCode, const char* version,
                         int32_t family, int32_t expected) {
    const char* value = nullptr;
    EXPECT_EQ(dll().getProductInstallDir(session, sapCode, version, family, &value), expected);
    EXPECT_NE(value, nullptr);
    return value != nullptr ? value : "<null>";
  }

  std::set<const char*> open_;
};

TEST(DllExports, SixFunctionsUnderUndecoratedNames) {
  const Dll& d = dll();
  ASSERT_NE(d.module, nullptr) << "LoadLibraryW(vekdb.dll) failed: " << GetLastError();
  EXPECT_TRUE(d.complete());

  // The DLL that was loaded is the one beside this program.
  wchar_t program[MAX_PATH] = {};
  wchar_t library[MAX_PATH] = {};
  ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
  ASSERT_GT(GetModuleFileNameW(d.module, library, MAX_PATH), 0u);
  PathRemoveFileSpecW(program);
  PathRemoveFileSpecW(library);
  EXPECT_EQ(lstrcmpiW(program, library), 0);

  // Neither the leading underscore of C names nor a stdcall argument size is part of a name.
  for (const char* decorated : {"_vekDbCreateSession", "vekDbCreateSession@8",
                                "_vekDbCreateSession@8", "_vekDbCloseSession@4"}) {
    EXPECT_EQ(GetProcAddress(d.module, decorated), nullptr) << decorated;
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
  const Dll& d = dll();
  ASSERT_TRUE(d.complete());
  // Null arguments, so that each call returns before it touches anything.
  const struct {
    const char* name;
    const void* function;
    int32_t result;
  } cases[] = {
      {"vekDbCreateSession", reinterpret_cast<const void*>(d.createSession),
       VEKDB_INVALID_ARGUMENT},
      {"vekDbCloseSession", reinterpret_cast<const void*>(d.closeSession), VEKDB_INVALID_ARGUMENT},
      {"vekDbGetProductMetaInfo", reinterpret_cast<const void*>(d.getProductMetaInfo),
       VEKDB_INVALID_ARGUMENT},
      {"vekDbGetProductInstallDir", reinterpret_cast<const void*>(d.getProductInstallDir),
       VEKDB_INVALID_ARGUMENT},
      {"vekDbGetAllTopLevelProducts", reinterpret_cast<const void*>(d.getAllTopLevelProducts),
       VEKDB_NO_SESSION},
      {"vekDbDeleteTopLevelProduct", reinterpret_cast<const void*>(d.deleteTopLevelProduct),
       VEKDB_NO_SESSION},
  };
  for (const auto& c : cases) {
    const CallOutcome outcome = callWithSixZeroWords(c.function);
    EXPECT_EQ(outcome.result, c.result) << c.name;
    EXPECT_EQ(outcome.bytesRemovedByCallee, 0u) << c.name;
  }
}

TEST_F(DllTest, DatabaseLivesUnderTheCommonFilesFolderOf32BitPrograms) {
  // What a 32-bit prefix gives for CSIDL_PROGRAM_FILES_COMMONX86.
  EXPECT_EQ(utf8(commonFilesFolder()), "C:\\Program Files\\Common Files");
  EXPECT_EQ(databasePath(), "C:\\Program Files\\Common Files\\Zarbo\\vorn\\qzvek.db");
}

TEST_F(DllTest, ReadOnlySessionWithoutDatabaseIsRefusedButMakesTheFolder) {
  RemoveDirectoryW(databaseFolder().c_str());
  RemoveDirectoryW(zarboFolder().c_str());
  ASSERT_FALSE(exists(zarboFolder())) << "the Zarbo folder holds something";

  const char* const sentinel = "untouched";
  const char* session = sentinel;
  EXPECT_EQ(dll().createSession(&session, 0), VEKDB_PERMISSION_DENIED);
  EXPECT_EQ(session, sentinel);
  EXPECT_TRUE(isDirectory(databaseFolder()));
  EXPECT_FALSE(exists(databaseFile()));
}

TEST_F(DllTest, WritableSessionCreatesTheSchemaAndItsCloseDeletesTheFile) {
  const char* session = openSession(1);
  ASSERT_NE(session, nullptr);

  // The handle is a braced GUID text.
  const std::string handle = session;
  ASSERT_EQ(handle.size(), 38u) << handle;
  EXPECT_EQ(handle.front(), '{');
  EXPECT_EQ(handle.back(), '}');
  for (std::size_t i : {9u, 14u, 19u, 24u}) EXPECT_EQ(handle[i], '-') << handle;

  ASSERT_TRUE(exists(databaseFile()));
  const Rows tables = query(databasePath(),
                            "SELECT name FROM sqlite_master WHERE type = 'table'"
                            " ORDER BY name");
  const Rows expected = {{"Package_reference_info"},
                         {"package_installation_info"},
                         {"package_installation_meta_info"},
                         {"product_installation_info"},
                         {"product_installation_meta_info"},
                         {"product_reference_info"},
                         {"user_action_info"},
                         {"vek_meta"}};
  EXPECT_EQ(tables, expected);
  EXPECT_EQ(query(databasePath(), "SELECT Key, Value FROM vek_meta ORDER BY Key"),
            (Rows{{"schema_compatibility_version", "1"}, {"schema_version", "2"}}));
  EXPECT_EQ(queryValue(databasePath(),
                       "SELECT sql FROM sqlite_master"
                       " WHERE name = 'product_installation_info'"),
            "CREATE TABLE product_installation_info ( SAPCode varchar(36), ProductVersion "
            "varchar(36), ProcessorFamily varchar(36), Status INT, constraint pk PRIMARY KEY "
            "(SAPCode, ProductVersion, ProcessorFamily) )");

  // An empty database has no top-level product.
  list(session, VEKDB_NOT_FOUND);

  EXPECT_EQ(closeSession(session), VEKDB_OK);
  EXPECT_FALSE(exists(databaseFile()));
  EXPECT_TRUE(isDirectory(databaseFolder()));
}

// The identity of the file at a path, read without getting in the way of the engine's handle.
struct FileId {
  DWORD volume = 0;
  DWORD high = 0;
  DWORD low = 0;
  bool operator==(const FileId& other) const {
    return volume == other.volume && high == other.high && low == other.low;
  }
};

bool fileId(const std::wstring& path, FileId* id) {
  HANDLE handle =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandle(handle, &info) != FALSE;
  CloseHandle(handle);
  *id = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
  return ok;
}

bool writeFile(const std::wstring& path, const std::string& bytes) {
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
  const std::wstring other = databaseFolder() + L"\\qzvek.db.other";
  ASSERT_TRUE(makeDirectory(databaseFolder()));
  DeleteFileW(other.c_str());

  const char* session = openSession(1);
  ASSERT_NE(session, nullptr);
  FileId created;
  ASSERT_TRUE(fileId(databaseFile(), &created));
  ASSERT_TRUE(writeFile(other, "another installer's file"));

  EXPECT_FALSE(DeleteFileW(databaseFile().c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(MoveFileExW(other.c_str(), databaseFile().c_str(), MOVEFILE_REPLACE_EXISTING));
  const DWORD moveError = GetLastError();
  EXPECT_TRUE(moveError == ERROR_SHARING_VIOLATION || moveError == ERROR_ACCESS_DENIED)
      << "error " << moveError;

  FileId now;
  ASSERT_TRUE(fileId(databaseFile(), &now));
  EXPECT_EQ(now, created);
  EXPECT_TRUE(exists(other));
  list(session, VEKDB_NOT_FOUND);  // the session still reads its own file

  EXPECT_EQ(closeSession(session), VEKDB_OK);
  EXPECT_FALSE(exists(databaseFile()));
  EXPECT_TRUE(exists(other)) << "the close deleted only its own file";

  // Once nobody holds it, the same calls succeed on a file at that path.
  ASSERT_TRUE(writeFile(databaseFile(), "placeholder"));
  EXPECT_TRUE(MoveFileExW(other.c_str(), databaseFile().c_str(), MOVEFILE_REPLACE_EXISTING))
      << "error " << GetLastError();
  EXPECT_TRUE(DeleteFileW(databaseFile().c_str())) << "error " << GetLastError();
}

TEST_F(DllTest, FileThatWasThereBeforeTheSessionIsKeptAtClose) {
  // Each holds nothing but the schema once the session has opened it.
  const struct {
    const char* name;
    void (*prepare)();
  } cases[] = {
      {"an empty file", [] { ASSERT_TRUE(writeFile(databaseFile(), "")); }},
      {"a database another program created",
       [] { vekdb_test::createCurrentDatabase(databasePath()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    removeDatabase();
    ASSERT_TRUE(makeDirectory(databaseFolder()));
    c.prepare();
    if (HasFatalFailure()) return;
    FileId before;
    ASSERT_TRUE(fileId(databaseFile(), &before));

    const char* session = openSession(1);
    ASSERT_NE(session, nullptr);
    list(session, VEKDB_NOT_FOUND);
    EXPECT_EQ(closeSession(session), VEKDB_OK);

    FileId after;
    ASSERT_TRUE(fileId(databaseFile(), &after));
    EXPECT_EQ(after, before);
    EXPECT_EQ(queryValue(databasePath(), "SELECT Value FROM vek_meta WHERE Key = 'schema_version'"),
              "2");
  }
}

// The creator cannot delete the file while a second session holds it, and the second did not
// create it: the file stays, and the second session is never left without its file.
TEST_F(DllTest, CreatedFileStaysWhileAnotherSessionHoldsItAtTheCreatorsClose) {
  const char* creator = openSession(1);
  ASSERT_NE(creator, nullptr);
  const char* second = openSession(1);
  ASSERT_NE(second, nullptr);

  EXPECT_EQ(closeSession(creator), VEKDB_OK);
  EXPECT_TRUE(exists(databaseFile()));
  list(second, VEKDB_NOT_FOUND);
  EXPECT_EQ(closeSession(second), VEKDB_OK);
  EXPECT_TRUE(exists(databaseFile()));
}

TEST_F(DllTest, HandlesAreToldApartByAddress) {
  const char* first = openSession(1);
  const char* second = openSession(1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_STRNE(first, second);

  const std::string copy = first;
  EXPECT_EQ(dll().closeSession(copy.c_str()), VEKDB_NO_SESSION);
  EXPECT_EQ(closeSession(first), VEKDB_OK);
  EXPECT_EQ(dll().closeSession(first), VEKDB_NO_SESSION);
  list(second, VEKDB_NOT_FOUND);  // still open after the other one closed
  EXPECT_EQ(closeSession(second), VEKDB_OK);
  EXPECT_EQ(dll().closeSession(nullptr), VEKDB_INVALID_ARGUMENT);
}

// A database written by another program on this machine, through its own connection.
class PreparedDatabaseTest : public DllTest {
 protected:
  void SetUp() override {
    DllTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(makeDirectory(installed_));
    ASSERT_TRUE(makeDirectory(databaseFolder()));
    const std::string db = databasePath();
    vekdb_test::createCurrentDatabase(db);
    // APP 1.0 (32-bit) uses LIB 3.0 (64-bit); nothing else uses LIB.
    vekdb_test::addProduct(db, "APP", "1.0", "32Bit", "3");
    vekdb_test::addProduct(db, "LIB", "3.0", "64Bit", "1");
    vekdb_test::addProduct(db, "GONE", "2.0", "64Bit", "NULL");
    vekdb_test::addReference(db, "LIB", "3.0", "64Bit", "APP", "1.0", "32Bit");
    vekdb_test::addMeta(db, "APP", "1.0", "32Bit", "InstallDir", utf8(installed_));
    vekdb_test::addMeta(db, "APP", "1.0", "32Bit", "Name", u8"Zarbo \u00C5pp \U0001F600");
    vekdb_test::addMeta(db, "APP", "1.0", "32Bit", "BuildVersion", "1.0.42");
    vekdb_test::addMeta(db, "GONE", "2.0", "64Bit", "InstallDir",
                        u8"C:\\Program Files\\Zarbo Test\\Verschw\u00FCnden");
    vekdb_test::addPackage(db, "APP", "1.0", "32Bit", "main", "1.0");
    vekdb_test::addPackage(db, "LIB", "3.0", "64Bit", "lib", "3.0");
  }

  void TearDown() override {
    DllTest::TearDown();
    RemoveDirectoryW(installed_.c_str());
    RemoveDirectoryW(kInstallRoot);
  }

  const std::wstring installed_ = std::wstring(kInstallRoot) + L"\\\u00C4pp \u6F22\u5B57";
};

TEST_F(PreparedDatabaseTest, LooksUpMetaInformationAndInstallDirectories) {
  const char* session = openSession(0);
  ASSERT_NE(session, nullptr);

  EXPECT_EQ(metaInfo(session, "APP", "1.0", Family32Bit, MetaInfoKeyName, VEKDB_OK),
            u8"Zarbo \u00C5pp \U0001F600");
  EXPECT_EQ(metaInfo(session, "APP", "1.0", Family32Bit, MetaInfoKeyBuildVersion, VEKDB_OK),
            "1.0.42");
  // Wrong family, unknown product, missing key, refused family: an empty text each time.
  EXPECT_EQ(metaInfo(session, "APP", "1.0", Family64Bit, MetaInfoKeyName, VEKDB_NOT_FOUND), "");
  EXPECT_EQ(metaInfo(session, "NONE", "1.0", Family32Bit, MetaInfoKeyName, VEKDB_NOT_FOUND), "");
  EXPECT_EQ(metaInfo(session, "APP", "1.0", Family32Bit, MetaInfoKeyPlatform, VEKDB_NOT_FOUND), "");
  EXPECT_EQ(
      metaInfo(session, "APP", "1.0", FamilyNotGiven, MetaInfoKeyName, VEKDB_INVALID_ARGUMENT), "");

  // An existing directory with characters outside ASCII, and one that does not exist.
  EXPECT_EQ(installDir(session, "APP", "1.0", Family32Bit, VEKDB_OK), utf8(installed_));
  EXPECT_EQ(installDir(session, "GONE", "2.0", Family64Bit, VEKDB_NOT_FOUND),
            u8"C:\\Program Files\\Zarbo Test\\Verschw\u00FCnden");
  EXPECT_EQ(installDir(session, "LIB", "3.0", Family64Bit, VEKDB_NOT_FOUND), "");

  const char* value = nullptr;
  EXPECT_EQ(dll().getProductInstallDir(session, nullptr, "1.0", Family32Bit, &value),
            VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(value, nullptr);
  const std::string copy = session;
  EXPECT_EQ(
      dll().getProductMetaInfo(copy.c_str(), "APP", "1.0", Family32Bit, MetaInfoKeyName, &value),
      VEKDB_NO_SESSION);
  EXPECT_EQ(value, nullptr);

  EXPECT_EQ(closeSession(session), VEKDB_OK);
  EXPECT_TRUE(exists(databaseFile())) << "a file the session did not create stays";
}

TEST_F(PreparedDatabaseTest, ListsTopLevelProductsInRecordsOfFourWords) {
  const char* session = openSession(0);
  ASSERT_NE(session, nullptr);

  TopLevelProduct** products = nullptr;
  int32_t* count = nullptr;
  ASSERT_EQ(dll().getAllTopLevelProducts(session, &products, &count), VEKDB_OK);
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

  // A second call hands out new blocks; the first list stays readable beside it.
  EXPECT_EQ(list(session), listed);
  std::set<Listed> first;
  for (int32_t i = 0; i < *count; ++i) {
    const TopLevelProduct* p = products[i];
    first.insert({p->sapCode, p->productVersion, p->processorFamily, p->status});
  }
  EXPECT_EQ(first, listed);
}

TEST_F(PreparedDatabaseTest, RemovesAProductWithWhatOnlyItUses) {
  const std::string db = databasePath();

  // A read-only session deletes nothing and still reports success.
  const char* reader = openSession(0);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(dll().deleteTopLevelProduct(reader, "APP", "1.0", Family32Bit), VEKDB_OK);
  EXPECT_EQ(queryValue(db, "SELECT count(*) FROM product_installation_info"), "3");
  EXPECT_EQ(closeSession(reader), VEKDB_OK);

  const char* session = openSession(1);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(dll().deleteTopLevelProduct(session, "APP", "1.0", FamilyNotGiven),
            VEKDB_INVALID_ARGUMENT);
  EXPECT_EQ(dll().deleteTopLevelProduct(session, "APP", "1.0", Family32Bit), VEKDB_OK);

  EXPECT_EQ(query(db, "SELECT SAPCode FROM product_installation_info"), (Rows{{"GONE"}}));
  EXPECT_EQ(queryValue(db, "SELECT count(*) FROM package_installation_info"), "0");
  EXPECT_EQ(query(db, "SELECT SAPCode, Key FROM product_installation_meta_info"),
            (Rows{{"GONE", "InstallDir"}}));
  EXPECT_EQ(queryValue(db, "SELECT count(*) FROM product_reference_info"), "0");
  EXPECT_EQ(list(session), (std::set<Listed>{{"GONE", "2.0", Family64Bit, ""}}));

  EXPECT_EQ(closeSession(session), VEKDB_OK);
  EXPECT_TRUE(exists(databaseFile()));
}

// Databases that the build machine's sqlite3 program wrote, read and pruned from Windows.
TEST_F(DllTest, ReadsAndPrunesADatabasePreparedOnLinux) {
  installLinuxDatabase(VEKDB_LINUX_CURRENT_DATABASE);
  if (HasFatalFailure()) return;
  const std::wstring present = std::wstring(kInstallRoot) + L"\\\u00DCnits";
  ASSERT_TRUE(makeDirectory(present));

  const char* reader = openSession(0);
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(list(reader), (std::set<Listed>{{"ZSUITE", "1.0", Family64Bit, "3"},
                                            {"ZTOOL", "5.0", Family32Bit, ""}}));
  EXPECT_EQ(metaInfo(reader, "ZSUITE", "1.0", Family64Bit, MetaInfoKeyName, VEKDB_OK),
            u8"Zarbo \u00C4rger Suite");
  EXPECT_EQ(installDir(reader, "ZSUITE", "1.0", Family64Bit, VEKDB_OK), utf8(present));
  EXPECT_EQ(installDir(reader, "ZLIB", "2.1", Family32Bit, VEKDB_NOT_FOUND),
            "C:\\Program Files\\Zarbo Test\\Gone");
  EXPECT_EQ(installDir(reader, "ZTOOL", "5.0", Family32Bit, VEKDB_OK), "C:\\windows");
  EXPECT_EQ(closeSession(reader), VEKDB_OK);

  const char* writer = openSession(1);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(dll().deleteTopLevelProduct(writer, "ZSUITE", "1.0", Family64Bit), VEKDB_OK);
  EXPECT_EQ(list(writer), (std::set<Listed>{{"ZTOOL", "5.0", Family32Bit, ""}}));
  EXPECT_EQ(closeSession(writer), VEKDB_OK);

  const std::string db = databasePath();
  ASSERT_TRUE(exists(databaseFile()));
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

  RemoveDirectoryW(present.c_str());
  RemoveDirectoryW(kInstallRoot);
}

TEST_F(DllTest, UpgradesAVersion1DatabasePreparedOnLinux) {
  installLinuxDatabase(VEKDB_LINUX_VERSION1_DATABASE);
  if (HasFatalFailure()) return;

  // The upgrade has to write, so a read-only session cannot open the old layout.
  const char* const sentinel = "untouched";
  const char* refused = sentinel;
  EXPECT_EQ(dll().createSession(&refused, 0), VEKDB_PERMISSION_DENIED);
  EXPECT_EQ(refused, sentinel);

  const char* session = openSession(1);
  ASSERT_NE(session, nullptr);
  // The upgrade's double-quoted "64Bit" is stored as text by the engine built into the DLL.
  EXPECT_EQ(list(session), (std::set<Listed>{{"ZOLD", "1.0", Family64Bit, "2"}}));
  EXPECT_EQ(installDir(session, "ZOLD", "1.0", Family64Bit, VEKDB_OK), "C:\\windows");
  EXPECT_EQ(closeSession(session), VEKDB_OK);

  const std::string db = databasePath();
  ASSERT_TRUE(exists(databaseFile()));
  EXPECT_EQ(queryValue(db, "SELECT Value FROM vek_meta WHERE Key = 'schema_version'"), "2");
  EXPECT_EQ(query(db, "SELECT SAPCode, ProcessorFamily FROM package_installation_info"),
            (Rows{{"ZOLD", "64Bit"}}));
  EXPECT_EQ(queryValue(db,
                       "SELECT count(*) FROM sqlite_master WHERE type = 'index'"
                       " AND name LIKE '%_index_all'"),
            "0");
}

}  // namespace
