// The platform layer on the real Windows API: what each call gives the library's callers, and
// the test seam honoured as on every other platform.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "WideText.h"
#include "platform/PlatformSeam.h"

namespace platform {
void PrintTo(const FileIdentity& identity, std::ostream* out) {
  *out << "{volume " << identity.volume << ", file " << identity.file << "}";
}
}  // namespace platform

namespace {

using platform::kMaxPath;
using vekdb_test::utf8;

std::u16string u16(const wchar_t* text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text));
}

const char16_t* c16(const std::wstring& text) {
  return reinterpret_cast<const char16_t*>(text.c_str());
}

// A fresh folder under the temporary folder, removed with its contents at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    GUID guid;
    CoCreateGuid(&guid);
    wchar_t name[64];
    StringFromGUID2(guid, name, 64);
    path_ = std::wstring(base) + L"vekdb-platform-" + name;
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~ScratchFolder() {
    // SHFileOperationW wants a double-terminated list.
    std::wstring from = path_ + L'\0';
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NO_UI;
    SHFileOperationW(&operation);
  }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
};

class PlatformTest : public ::testing::Test {
 protected:
  PlatformTest() { platform::resetPlatformSeam(); }
  ~PlatformTest() override { platform::resetPlatformSeam(); }
};

// --- Known folders ---------------------------------------------------------------------------

TEST_F(PlatformTest, FolderLookupsAgreeOnTheCommonFilesFolder) {
  platform::ItemIdList* list = nullptr;
  ASSERT_GE(platform::getFolderLocation(platform::kCommonFilesX86Folder, &list), 0);
  ASSERT_NE(list, nullptr);
  char16_t fromList[kMaxPath] = {};
  EXPECT_TRUE(platform::getPathFromIdList(list, fromList));
  platform::freeItemIdList(list);

  char16_t fromPath[kMaxPath] = {};
  ASSERT_GE(platform::getFolderPath(platform::kCommonFilesX86Folder, platform::kFolderPathDefault,
                                    fromPath),
            0);
  EXPECT_EQ(std::u16string(fromList), std::u16string(fromPath));

  wchar_t expected[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES_COMMONX86, nullptr,
                                         SHGFP_TYPE_DEFAULT, expected)));
  EXPECT_EQ(std::u16string(fromPath), u16(expected));
}

TEST_F(PlatformTest, FolderNumberThatNamesNoFolderFails) {
  platform::ItemIdList* list = nullptr;
  EXPECT_LT(platform::getFolderLocation(0x7FFF, &list), 0);
  EXPECT_EQ(list, nullptr);
  char16_t buffer[kMaxPath] = {};
  EXPECT_LT(platform::getFolderPath(0x7FFF, platform::kFolderPathDefault, buffer), 0);
}

TEST_F(PlatformTest, SeamFailsTheFolderLocationAndThePathOfAnItemList) {
  platform::platformSeam().failFolderLocation = true;
  platform::ItemIdList* list = nullptr;
  EXPECT_LT(platform::getFolderLocation(platform::kCommonFilesX86Folder, &list), 0);
  EXPECT_EQ(list, nullptr);

  platform::resetPlatformSeam();
  ASSERT_GE(platform::getFolderLocation(platform::kCommonFilesX86Folder, &list), 0);
  platform::platformSeam().failPathFromIdList = true;
  char16_t buffer[kMaxPath] = {};
  EXPECT_FALSE(platform::getPathFromIdList(list, buffer));
  platform::freeItemIdList(list);

  // The path lookup that serves as fallback is not affected.
  EXPECT_GE(platform::getFolderPath(platform::kCommonFilesX86Folder, platform::kFolderPathDefault,
                                    buffer),
            0);
}

TEST_F(PlatformTest, SeamSubstitutesTheCommonFilesFolderInBothLookups) {
  ScratchFolder scratch;
  platform::platformSeam().commonFilesFolder = u16(scratch.path().c_str());

  platform::ItemIdList* list = nullptr;
  ASSERT_GE(platform::getFolderLocation(platform::kCommonFilesX86Folder, &list), 0);
  char16_t fromList[kMaxPath] = {};
  EXPECT_TRUE(platform::getPathFromIdList(list, fromList));
  platform::freeItemIdList(list);
  EXPECT_EQ(std::u16string(fromList), u16(scratch.path().c_str()));

  char16_t fromPath[kMaxPath] = {};
  ASSERT_GE(platform::getFolderPath(platform::kCommonFilesX86Folder, platform::kFolderPathDefault,
                                    fromPath),
            0);
  EXPECT_EQ(std::u16string(fromPath), u16(scratch.path().c_str()));

  // Other folders still come from the shell.
  char16_t windows[kMaxPath] = {};
  ASSERT_GE(platform::getFolderPath(CSIDL_WINDOWS, platform::kFolderPathDefault, windows), 0);
  EXPECT_NE(std::u16string(windows), u16(scratch.path().c_str()));

  // A substitute that does not exist has no item list; the path form still gives it.
  platform::platformSeam().commonFilesFolder = u"C:\\no such folder";
  EXPECT_LT(platform::getFolderLocation(platform::kCommonFilesX86Folder, &list), 0);
  EXPECT_GE(platform::getFolderPath(platform::kCommonFilesX86Folder, platform::kFolderPathDefault,
                                    fromPath),
            0);
  EXPECT_EQ(std::u16string(fromPath), u"C:\\no such folder");
}

// --- Paths and files -------------------------------------------------------------------------

TEST_F(PlatformTest, PathAppendJoinsWithOneBackslash) {
  struct Case {
    const char16_t* path;
    const char16_t* component;
    const char16_t* joined;
  };
  const Case cases[] = {
      {u"C:\\Common Files", u"Zarbo", u"C:\\Common Files\\Zarbo"},
      {u"C:\\Common Files\\", u"Zarbo", u"C:\\Common Files\\Zarbo"},
      {u"C:\\Common Files", u"\\vorn", u"C:\\Common Files\\vorn"},
      {u"C:\\a", u"\u00C4rger \u6F22\u5B57", u"C:\\a\\\u00C4rger \u6F22\u5B57"},
  };
  for (const Case& c : cases) {
    char16_t buffer[kMaxPath] = {};
    std::memcpy(buffer, c.path, (std::char_traits<char16_t>::length(c.path) + 1) * 2);
    EXPECT_TRUE(platform::pathAppend(buffer, kMaxPath, c.component));
    EXPECT_EQ(std::u16string(buffer), std::u16string(c.joined));
  }
}

TEST_F(PlatformTest, PathAppendNeverWritesPastTheCapacity) {
  // Room for "C:\a\bc" and its terminator, followed by guard units.
  char16_t buffer[16];
  for (char16_t& unit : buffer) unit = u'#';
  std::memcpy(buffer, u"C:\\a", 5 * sizeof(char16_t));
  EXPECT_FALSE(platform::pathAppend(buffer, 7, u"bc"));  // needs 8 units
  EXPECT_EQ(std::u16string(buffer), u"C:\\a");
  for (int i = 5; i < 16; ++i) EXPECT_EQ(buffer[i], u'#') << i;

  EXPECT_TRUE(platform::pathAppend(buffer, 8, u"bc"));
  EXPECT_EQ(std::u16string(buffer), u"C:\\a\\bc");
  for (int i = 8; i < 16; ++i) EXPECT_EQ(buffer[i], u'#') << i;
}

TEST_F(PlatformTest, PathAppendFailsWhenTheResultExceedsMaxPath) {
  std::u16string longPath = u"C:\\" + std::u16string(250, u'x');
  std::u16string buffer = longPath;
  buffer.resize(kMaxPath * 2, u'\0');
  EXPECT_FALSE(platform::pathAppend(&buffer[0], buffer.size(), u"another-component"));
  EXPECT_EQ(std::u16string(buffer.c_str()), longPath);
}

TEST_F(PlatformTest, DirectoriesAndFiles) {
  ScratchFolder scratch;
  const std::wstring deep = scratch.path() + L"\\one\\tw\u00F6\\three";
  EXPECT_FALSE(platform::pathFileExists(c16(deep)));
  EXPECT_EQ(platform::createDirectoryTree(c16(deep)), 0);
  EXPECT_TRUE(platform::pathFileExists(c16(deep)));
  EXPECT_TRUE(platform::pathIsDirectory(c16(deep)));
  // The shell reports an existing target as an error.
  EXPECT_EQ(platform::createDirectoryTree(c16(deep)), ERROR_ALREADY_EXISTS);

  const std::wstring file = deep + L"\\\u00E9t\u00E9.db";
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  CloseHandle(handle);
  EXPECT_TRUE(platform::pathFileExists(c16(file)));
  EXPECT_FALSE(platform::pathIsDirectory(c16(file)));

  EXPECT_TRUE(platform::deleteFile(c16(file)));
  EXPECT_FALSE(platform::pathFileExists(c16(file)));
  EXPECT_FALSE(platform::deleteFile(c16(file)));
  EXPECT_EQ(platform::lastError(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));

  // Only files are deleted.
  EXPECT_FALSE(platform::deleteFile(c16(deep)));
  EXPECT_NE(platform::lastError(), 0u);
  EXPECT_TRUE(platform::pathIsDirectory(c16(deep)));
}

// Creates a file with the given bytes, replacing what is there.
bool writeFile(const std::wstring& path, const char* bytes) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const DWORD size = static_cast<DWORD>(std::strlen(bytes));
  const bool ok = WriteFile(handle, bytes, size, &written, nullptr) && written == size;
  CloseHandle(handle);
  return ok;
}

TEST_F(PlatformTest, OnlyAnExistingFileIsARegularFile) {
  ScratchFolder scratch;
  const std::wstring file = scratch.path() + L"\\qzvek.db";
  ASSERT_TRUE(writeFile(file, "x"));
  const std::wstring hidden = scratch.path() + L"\\hidden.db";
  ASSERT_TRUE(writeFile(hidden, ""));
  ASSERT_TRUE(SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  const std::wstring folder = scratch.path() + L"\\qzvek.db.folder";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));

  const struct {
    std::wstring path;
    bool regular;
  } cases[] = {
      {file, true},
      {hidden, true},  // attributes other than folder and device do not matter
      {folder, false},
      {folder + L"\\", false},
      {scratch.path() + L"\\missing.db", false},
      {scratch.path() + L"\\missing\\qzvek.db", false},
      {L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::pathIsRegularFile(c16(c.path)), c.regular) << utf8(c.path);
  }
  EXPECT_FALSE(platform::pathIsRegularFile(nullptr));
  SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Changes the current directory for the life of the object.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::wstring& path) {
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    previous_ = previous;
    changed_ = SetCurrentDirectoryW(path.c_str()) != FALSE;
  }
  ~CurrentDirectory() { SetCurrentDirectoryW(previous_.c_str()); }
  bool changed() const { return changed_; }

 private:
  std::wstring previous_;
  bool changed_ = false;
};

TEST_F(PlatformTest, FullPathNameResolvesAgainstTheCurrentDirectory) {
  ScratchFolder scratch;
  CurrentDirectory inScratch(scratch.path());
  ASSERT_TRUE(inScratch.changed());
  const std::wstring base = scratch.path();
  const std::wstring drive = base.substr(0, 2);  // "C:"

  const struct {
    std::wstring path;
    std::wstring full;
  } cases[] = {
      {L"qzvek.db", base + L"\\qzvek.db"},
      {L"vorn\\qzvek.db", base + L"\\vorn\\qzvek.db"},
      {L".\\vorn\\..\\qzvek.db", base + L"\\qzvek.db"},
      {L"vorn\\missing\\qzvek.db", base + L"\\vorn\\missing\\qzvek.db"},  // never looked up
      {L"\\Zarbo\\qzvek.db", drive + L"\\Zarbo\\qzvek.db"},
      {L"C:\\Program Files\\Common Files\\Zarbo\\vorn\\qzvek.db",
       L"C:\\Program Files\\Common Files\\Zarbo\\vorn\\qzvek.db"},
      {L"C:\\Program Files\\..\\Zarbo\\.\\qzvek.db", L"C:\\Zarbo\\qzvek.db"},
      {L"C:/Zarbo/vorn/qzvek.db", L"C:\\Zarbo\\vorn\\qzvek.db"},
  };
  for (const auto& c : cases) {
    char16_t buffer[kMaxPath] = {};
    EXPECT_EQ(platform::fullPathName(c16(c.path), buffer, kMaxPath),
              static_cast<int32_t>(c.full.size()))
        << utf8(c.path);
    EXPECT_EQ(std::u16string(buffer), u16(c.full.c_str())) << utf8(c.path);
  }
}

TEST_F(PlatformTest, FullPathNameGivesTheRoomNeededWhenTheBufferIsTooSmall) {
  const char16_t* path = u"C:\\Zarbo\\vorn\\qzvek.db";
  const auto length = static_cast<int32_t>(std::char_traits<char16_t>::length(path));

  // Asking with no buffer at all is how a caller learns the size.
  EXPECT_EQ(platform::fullPathName(path, nullptr, 0), length + 1);

  // One unit short: the terminator does not fit. Guard units show where writing stopped.
  char16_t buffer[64];
  for (char16_t& unit : buffer) unit = u'#';
  EXPECT_EQ(platform::fullPathName(path, buffer, length), length + 1);
  for (int32_t i = length; i < 64; ++i) EXPECT_EQ(buffer[i], u'#') << i;

  // Exactly enough room.
  EXPECT_EQ(platform::fullPathName(path, buffer, length + 1), length);
  EXPECT_EQ(std::u16string(buffer), std::u16string(path));
  for (int32_t i = length + 1; i < 64; ++i) EXPECT_EQ(buffer[i], u'#') << i;
}

TEST_F(PlatformTest, FullPathNameRefusesNoPath) {
  char16_t buffer[kMaxPath] = {};
  EXPECT_EQ(platform::fullPathName(nullptr, buffer, kMaxPath), 0);
  EXPECT_EQ(platform::fullPathName(u"", buffer, kMaxPath), 0);
  EXPECT_EQ(platform::fullPathName(u"qzvek.db", nullptr, kMaxPath), 0);
  EXPECT_EQ(platform::lastError(), platform::kErrorInvalidParameter);
}

// The identity of an open handle, as the system gives it.
platform::FileIdentity systemIdentity(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  EXPECT_TRUE(GetFileInformationByHandle(handle, &info));
  return {info.dwVolumeSerialNumber, (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

TEST_F(PlatformTest, CreateNewFileMakesAnEmptyClosedFileAndGivesItsIdentity) {
  ScratchFolder scratch;
  const std::wstring file = scratch.path() + L"\\qzvek.db";
  platform::FileIdentity created;
  ASSERT_EQ(platform::createNewFile(c16(file), &created), platform::NewFileResult::kCreated);

  // Opened without sharing: that succeeds only when the creating handle was closed.
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE) << "error " << GetLastError();
  LARGE_INTEGER size{};
  EXPECT_TRUE(GetFileSizeEx(handle, &size));
  EXPECT_EQ(size.QuadPart, 0);
  EXPECT_EQ(created, systemIdentity(handle));
  CloseHandle(handle);
}

TEST_F(PlatformTest, CreateNewFileNeverOpensWhatIsThere) {
  ScratchFolder scratch;
  const std::wstring file = scratch.path() + L"\\qzvek.db";
  ASSERT_TRUE(writeFile(file, "SQLite format 3"));
  const std::wstring folder = scratch.path() + L"\\vorn";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));

  const struct {
    std::wstring path;
    platform::NewFileResult result;
    uint32_t error;  // what lastError() gives on failure
  } cases[] = {
      {file, platform::NewFileResult::kExists, 0},
      {folder, platform::NewFileResult::kExists, 0},
      {scratch.path() + L"\\missing\\qzvek.db", platform::NewFileResult::kFailed,
       ERROR_PATH_NOT_FOUND},
      {L"", platform::NewFileResult::kFailed, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    const platform::FileIdentity untouched{7, 9};
    platform::FileIdentity identity = untouched;
    EXPECT_EQ(platform::createNewFile(c16(c.path), &identity), c.result) << utf8(c.path);
    if (c.error != 0) {
      EXPECT_EQ(platform::lastError(), c.error) << utf8(c.path);
    }
    EXPECT_EQ(identity, untouched) << utf8(c.path);
  }

  // The file's bytes are as they were, and nothing was made in the missing folder.
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  char bytes[32] = {};
  DWORD read = 0;
  EXPECT_TRUE(ReadFile(handle, bytes, sizeof bytes, &read, nullptr));
  CloseHandle(handle);
  EXPECT_EQ(std::string(bytes, read), "SQLite format 3");
  EXPECT_TRUE(platform::pathIsDirectory(c16(folder)));
  EXPECT_FALSE(platform::pathFileExists(c16(scratch.path() + L"\\missing")));
}

TEST_F(PlatformTest, FileIdentityNamesTheFileWhicheverPathReachesIt) {
  ScratchFolder scratch;
  const std::wstring file = scratch.path() + L"\\qzvek.db";
  const std::wstring other = scratch.path() + L"\\other.db";
  const std::wstring link = scratch.path() + L"\\link.db";
  ASSERT_TRUE(writeFile(file, "a"));
  ASSERT_TRUE(writeFile(other, "a"));
  ASSERT_TRUE(CreateHardLinkW(link.c_str(), file.c_str(), nullptr)) << GetLastError();

  platform::FileIdentity identity;
  ASSERT_TRUE(platform::fileIdentity(c16(file), &identity));
  for (const std::wstring& same :
       {link, scratch.path() + L"\\.\\QZVEK.DB", scratch.path() + L"\\sub\\..\\qzvek.db"}) {
    platform::FileIdentity reached;
    EXPECT_TRUE(platform::fileIdentity(c16(same), &reached)) << utf8(same);
    EXPECT_EQ(reached, identity) << utf8(same);
  }

  platform::FileIdentity different;
  ASSERT_TRUE(platform::fileIdentity(c16(other), &different));
  EXPECT_FALSE(different == identity) << ::testing::PrintToString(different);
  platform::FileIdentity folder;
  ASSERT_TRUE(platform::fileIdentity(c16(scratch.path()), &folder));
  EXPECT_FALSE(folder == identity);

  const platform::FileIdentity untouched{7, 9};
  platform::FileIdentity missing = untouched;
  EXPECT_FALSE(platform::fileIdentity(c16(scratch.path() + L"\\missing.db"), &missing));
  EXPECT_EQ(missing, untouched);
  EXPECT_FALSE(platform::fileIdentity(nullptr, &missing));
  EXPECT_FALSE(platform::fileIdentity(u"", &missing));
}

TEST_F(PlatformTest, FileIdentityReadsAFileTheEngineHoldsOpen) {
  ScratchFolder scratch;
  const std::wstring file = scratch.path() + L"\\qzvek.db";
  platform::FileIdentity created;
  ASSERT_EQ(platform::createNewFile(c16(file), &created), platform::NewFileResult::kCreated);

  // The engine's own open: read and write, shared for reading and writing but not deleting.
  HANDLE held =
      CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  platform::FileIdentity identity;
  EXPECT_TRUE(platform::fileIdentity(c16(file), &identity));
  EXPECT_EQ(identity, created);
  // Reading the identity left no handle behind that would keep the file once the engine lets go.
  CloseHandle(held);
  EXPECT_TRUE(platform::deleteFile(c16(file)));
  EXPECT_EQ(platform::createNewFile(c16(file), &created), platform::NewFileResult::kCreated);
}

TEST_F(PlatformTest, NullPathsAreRefused) {
  EXPECT_FALSE(platform::pathFileExists(nullptr));
  EXPECT_FALSE(platform::pathIsDirectory(nullptr));
  EXPECT_NE(platform::createDirectoryTree(nullptr), 0);
  EXPECT_FALSE(platform::deleteFile(nullptr));
  EXPECT_EQ(platform::lastError(), platform::kErrorInvalidParameter);
  EXPECT_FALSE(platform::pathAppend(nullptr, kMaxPath, u"x"));
}

// --- Temporary folders -----------------------------------------------------------------------

TEST_F(PlatformTest, TemporaryFolderIsTheSystemsWithoutItsTrailingBackslash) {
  wchar_t expected[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, expected);
  ASSERT_GT(length, 3u);
  expected[length - 1] = L'\0';  // the system's form ends in a backslash
  std::u16string folder;
  ASSERT_TRUE(platform::temporaryFolder(folder));
  EXPECT_EQ(folder, u16(expected));
  EXPECT_TRUE(platform::pathIsDirectory(folder.c_str()));
}

TEST_F(PlatformTest, UniqueFoldersAreNewEmptyAndNamedByThePrefix) {
  ScratchFolder scratch;
  std::u16string first;
  std::u16string second;
  ASSERT_TRUE(platform::createUniqueFolder(c16(scratch.path()), u"copy-", first));
  ASSERT_TRUE(platform::createUniqueFolder(c16(scratch.path() + L"\\"), u"copy-", second));
  EXPECT_NE(first, second);
  const std::u16string prefix = u16(scratch.path().c_str()) + u"\\copy-";
  for (const std::u16string& made : {first, second}) {
    EXPECT_EQ(made.rfind(prefix, 0), 0u) << utf8(reinterpret_cast<const wchar_t*>(made.c_str()));
    EXPECT_GT(made.size(), prefix.size());
    EXPECT_TRUE(platform::pathIsDirectory(made.c_str()));
    EXPECT_TRUE(PathIsDirectoryEmptyW(reinterpret_cast<const wchar_t*>(made.c_str())));
  }
}

TEST_F(PlatformTest, UniqueFolderFailureLeavesThePathAndTellsWhy) {
  ScratchFolder scratch;
  std::u16string path = u"untouched";
  EXPECT_FALSE(platform::createUniqueFolder(c16(scratch.path() + L"\\missing"), u"x", path));
  EXPECT_EQ(platform::lastError(), static_cast<uint32_t>(ERROR_PATH_NOT_FOUND));
  EXPECT_FALSE(platform::createUniqueFolder(nullptr, u"x", path));
  EXPECT_EQ(platform::lastError(), platform::kErrorInvalidParameter);
  EXPECT_EQ(path, u"untouched");
}

// --- Timing ----------------------------------------------------------------------------------

TEST_F(PlatformTest, SleepsAreCountedAndCanBeSkipped) {
  platform::platformSeam().skipSleeping = true;
  platform::sleepMilliseconds(500);
  platform::sleepMilliseconds(250);
  EXPECT_EQ(platform::platformSeam().sleepCount, 2);
  EXPECT_EQ(platform::platformSeam().sleptMilliseconds, 750u);

  platform::platformSeam().skipSleeping = false;
  platform::sleepMilliseconds(1);
  EXPECT_EQ(platform::platformSeam().sleepCount, 3);
}

// --- Text conversion -------------------------------------------------------------------------

TEST_F(PlatformTest, ConversionSizesCountTheTerminator) {
  const char16_t* text = u"vorn \u00C4 \U0001F600";
  const int32_t bytes = platform::wideToUtf8(text, -1, nullptr, 0);
  EXPECT_EQ(bytes, 5 + 2 + 1 + 4 + 1);
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  EXPECT_EQ(platform::wideToUtf8(text, -1, &narrow[0], bytes), bytes);
  EXPECT_EQ(narrow, std::string(u8"vorn \u00C4 \U0001F600") + '\0');

  const int32_t units = platform::utf8ToWide(narrow.c_str(), -1, nullptr, 0);
  EXPECT_EQ(units, 5 + 1 + 1 + 2 + 1);
  std::u16string back(static_cast<std::size_t>(units), u'\0');
  EXPECT_EQ(platform::utf8ToWide(narrow.c_str(), -1, &back[0], units), units);
  EXPECT_EQ(back, std::u16string(text) + u'\0');

  // A destination one unit too small is refused.
  EXPECT_EQ(platform::utf8ToWide(narrow.c_str(), -1, &back[0], units - 1), 0);
  EXPECT_EQ(platform::lastError(), platform::kErrorInsufficientBuffer);
}

TEST_F(PlatformTest, MalformedInputBecomesTheReplacementCharacter) {
  const char16_t unpaired[] = {u'a', 0xD800, u'b', 0};
  char narrow[16] = {};
  ASSERT_GT(platform::wideToUtf8(unpaired, -1, narrow, sizeof narrow), 0);
  EXPECT_STREQ(narrow, u8"a\uFFFDb");

  char16_t wide[16] = {};
  ASSERT_GT(platform::utf8ToWide("a\xC3z", -1, wide, 16), 0);
  EXPECT_EQ(std::u16string(wide), u"a\uFFFDz");
}

TEST_F(PlatformTest, NullSourceIsAnInvalidParameter) {
  EXPECT_EQ(platform::wideToUtf8(nullptr, -1, nullptr, 0), 0);
  EXPECT_EQ(platform::lastError(), platform::kErrorInvalidParameter);
  EXPECT_EQ(platform::utf8ToWide(nullptr, -1, nullptr, 0), 0);
  EXPECT_EQ(platform::lastError(), platform::kErrorInvalidParameter);
}

// --- Identifiers -----------------------------------------------------------------------------

TEST_F(PlatformTest, GuidTextsAreBracedUpperCaseAndFresh) {
  platform::Guid first{};
  platform::Guid second{};
  ASSERT_GE(platform::createGuid(&first), 0);
  ASSERT_GE(platform::createGuid(&second), 0);
  char16_t a[kMaxPath] = {};
  char16_t b[kMaxPath] = {};
  ASSERT_EQ(platform::guidToText(first, a, kMaxPath), 39);
  ASSERT_EQ(platform::guidToText(second, b, kMaxPath), 39);
  EXPECT_NE(std::u16string(a), std::u16string(b));

  const std::u16string text = a;
  ASSERT_EQ(text.size(), 38u);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (i == 0) {
      EXPECT_EQ(c, u'{');
    } else if (i == 37) {
      EXPECT_EQ(c, u'}');
    } else if (i == 9 || i == 14 || i == 19 || i == 24) {
      EXPECT_EQ(c, u'-');
    } else {
      EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F')) << "at " << i;
    }
  }

  // Too small a buffer gives nothing.
  EXPECT_EQ(platform::guidToText(first, a, 38), 0);
}

TEST_F(PlatformTest, GuidTextShowsTheFieldsInOrder) {
  const platform::Guid guid{
      0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  char16_t text[kMaxPath] = {};
  ASSERT_EQ(platform::guidToText(guid, text, kMaxPath), 39);
  EXPECT_EQ(std::u16string(text), u"{01234567-89AB-CDEF-0123-456789ABCDEF}");
}

TEST_F(PlatformTest, SeamFailsGuidCreationAndLeavesTheGuidZero) {
  platform::platformSeam().failGuidCreation = true;
  platform::Guid guid{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_LT(platform::createGuid(&guid), 0);
  const platform::Guid zero{};
  EXPECT_EQ(std::memcmp(&guid, &zero, sizeof guid), 0);
}

}  // namespace
