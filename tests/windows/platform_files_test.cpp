// The platform's file calls on the real Windows API: what is a regular file, full paths, files
// made in one step and their identities, and temporary folders.
#include <windows.h>

#include <shlwapi.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "PlatformTestSupport.h"
#include "WideText.h"

namespace {

using platform::kMaxPath;
using vekdb_test::c16;
using vekdb_test::PlatformTest;
using vekdb_test::ScratchFolder;
using vekdb_test::u16;
using vekdb_test::utf8;

// Creates a file with the given bytes, replacing what is there.
bool writeFile(const std::wstring& path, const char* bytes) {
  HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // The terminator is left out of the count, so "x" makes a file of exactly one byte, and "" makes
  // an empty one, for which writing 0 of 0 bytes still counts as success.
  const DWORD size = static_cast<DWORD>(std::strlen(bytes));
  const bool ok = WriteFile(handle, bytes, size, &written, nullptr) && written == size;
  // Closed whether or not the write worked. The handle shares nothing, so while it stayed open
  // every later read or write open of the same file would fail.
  CloseHandle(handle);
  return ok;
}

TEST_F(PlatformTest, OnlyAnExistingFileIsARegularFile) {
  ScratchFolder scratch;
  const std::wstring file = scratch.path() + L"\\qzvek.db";
  ASSERT_TRUE(writeFile(file, "x"));
  const std::wstring hidden = scratch.path() + L"\\hidden.db";
  ASSERT_TRUE(writeFile(hidden, ""));
  // The attributes can only go on after the file is written, since a read-only file cannot be
  // opened for writing.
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
  // FILE_ATTRIBUTE_NORMAL on its own clears both attributes, so that the scratch folder's
  // destructor meets an ordinary file when it deletes the tree.
  SetFileAttributesW(hidden.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(PlatformTest, WriteAccessNamesAReadOnlyFileAndNothingElse) {
  ScratchFolder scratch;
  const std::wstring file = scratch.path() + L"\\qzvek.db";
  ASSERT_TRUE(writeFile(file, "x"));
  const std::wstring readOnly = scratch.path() + L"\\read-only.db";
  ASSERT_TRUE(writeFile(readOnly, "x"));
  ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
  // Held by another handle that shares no writing: a lock for the engine to wait out, not a
  // missing right.
  HANDLE held = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);

  // The two files tell an attribute from a lock. The read-only attribute is a lasting refusal and
  // is reported, while the file that another handle holds still counts as writable.
  EXPECT_EQ(platform::writeAccess(c16(readOnly)), platform::WriteAccess::kReadOnlyFile);
  EXPECT_EQ(platform::writeAccess(c16(file)), platform::WriteAccess::kWritable);
  CloseHandle(held);
  EXPECT_EQ(platform::writeAccess(c16(file)), platform::WriteAccess::kWritable);
  // A missing file has no read-only attribute to report, so it gets the same answer as a writable
  // one. The joined path is a temporary that lives until the end of the whole statement, so the
  // pointer from c16 stays valid during the call.
  EXPECT_EQ(platform::writeAccess(c16(scratch.path() + L"\\missing.db")),
            platform::WriteAccess::kWritable);
  uint64_t size = 0;
  EXPECT_TRUE(platform::fileSize(c16(file), &size));
  EXPECT_EQ(size, 1u);
  SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Changes the current directory for the life of the object.
class CurrentDirectory {
 public:
  // A constructor cannot use the fatal ASSERT macros, so the outcome is kept for the test to
  // assert through changed().
  explicit CurrentDirectory(const std::wstring& path) {
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    previous_ = previous;
    changed_ = SetCurrentDirectoryW(path.c_str()) != FALSE;
  }
  // Goes back to the remembered folder. Windows keeps a process's current directory open, so a
  // scratch folder that is still current could not be removed.
  ~CurrentDirectory() { SetCurrentDirectoryW(previous_.c_str()); }
  bool changed() const { return changed_; }

 private:
  std::wstring previous_;
  bool changed_ = false;
};

TEST_F(PlatformTest, FullPathNameResolvesAgainstTheCurrentDirectory) {
  ScratchFolder scratch;
  // Declared after scratch and therefore destroyed before it: the old directory is back by the
  // time the folder is deleted. Swapping the two declarations would break that.
  CurrentDirectory inScratch(scratch.path());
  ASSERT_TRUE(inScratch.changed());
  const std::wstring base = scratch.path();
  // A path that starts with a backslash but names no drive resolves against the current drive,
  // which is that of the scratch folder here.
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
    // On success the result is the length without the terminator, so it has to equal the size of
    // the expected text.
    EXPECT_EQ(platform::fullPathName(c16(c.path), buffer, kMaxPath),
              static_cast<int32_t>(c.full.size()))
        << utf8(c.path);
    EXPECT_EQ(std::u16string(buffer), u16(c.full.c_str())) << utf8(c.path);
  }
}

TEST_F(PlatformTest, FullPathNameGivesTheRoomNeededWhenTheBufferIsTooSmall) {
  const char16_t* path = u"C:\\Zarbo\\vorn\\qzvek.db";
  // Counts 22 units without the terminator, so the call needs room for 23. The checks below ask
  // with room for 0, 22 and 23 units.
  const auto length = static_cast<int32_t>(std::char_traits<char16_t>::length(path));

  // Asking with no buffer at all is how a caller learns the size.
  EXPECT_EQ(platform::fullPathName(path, nullptr, 0), length + 1);

  // One unit short: the terminator does not fit. Guard units show where writing stopped.
  char16_t buffer[64];
  // The path contains no '#', so any unit that no longer holds one was written by the call.
  for (char16_t& unit : buffer) unit = u'#';
  EXPECT_EQ(platform::fullPathName(path, buffer, length), length + 1);
  // Starts at index 22, the first unit past the room that was offered. What the failed call leaves
  // inside that room is not checked.
  for (int32_t i = length; i < 64; ++i) EXPECT_EQ(buffer[i], u'#') << i;

  // Exactly enough room.
  EXPECT_EQ(platform::fullPathName(path, buffer, length + 1), length);
  EXPECT_EQ(std::u16string(buffer), std::u16string(path));
  // The terminator now sits at index 22, so the untouched guard units start at 23.
  for (int32_t i = length + 1; i < 64; ++i) EXPECT_EQ(buffer[i], u'#') << i;
}

TEST_F(PlatformTest, FullPathNameRefusesNoPath) {
  char16_t buffer[kMaxPath] = {};
  // Zero means refusal, as opposed to the positive size that a short buffer gets. A null buffer is
  // refused here because it comes with a nonzero size; with size 0 it is a valid question for the
  // room needed.
  EXPECT_EQ(platform::fullPathName(nullptr, buffer, kMaxPath), 0);
  EXPECT_EQ(platform::fullPathName(u"", buffer, kMaxPath), 0);
  EXPECT_EQ(platform::fullPathName(u"qzvek.db", nullptr, kMaxPath), 0);
  EXPECT_EQ(platform::lastError(), platform::kErrorInvalidParameter);
}

// The identity of an open handle, as the system gives it.
platform::FileIdentity systemIdentity(HANDLE handle) {
  // The structure starts zeroed and the check is not fatal, since this function returns a value
  // and ASSERT macros need a void one. If the query fails, the test is marked failed and goes on
  // with a zero identity.
  BY_HANDLE_FILE_INFORMATION info{};
  EXPECT_TRUE(GetFileInformationByHandle(handle, &info));
  // The high half is widened to 64 bits before the shift, because shifting a 32-bit value by 32 is
  // undefined. High 1 and low 2 give 4294967298.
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
  // Compares against the system's answer for a separately opened handle, so the identity from
  // createNewFile is not merely checked against the platform layer itself.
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
    // An arbitrary non-default value, so that any write to the identity by a call that creates
    // nothing shows up in the comparison below.
    const platform::FileIdentity untouched{7, 9};
    platform::FileIdentity identity = untouched;
    EXPECT_EQ(platform::createNewFile(c16(c.path), &identity), c.result) << utf8(c.path);
    // Zero marks the rows where the file or folder already exists; for these the result alone is
    // checked, not the error code.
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
  // Built from the number of bytes read, 15 here. The buffer holds 32, so appended bytes would
  // show as well as lost ones.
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
  // Has the same content and size as the first file, so an identity derived from either would
  // wrongly match.
  ASSERT_TRUE(writeFile(other, "a"));
  ASSERT_TRUE(CreateHardLinkW(link.c_str(), file.c_str(), nullptr)) << GetLastError();

  platform::FileIdentity identity;
  ASSERT_TRUE(platform::fileIdentity(c16(file), &identity));
  // Covers a second directory entry for the same file, a different letter case, and a path through
  // a folder "sub" that was never made, which works because ".." is folded away before the lookup.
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
  // A leftover handle that does not share deletion would make this delete fail. One that does
  // share it could leave the name occupied until it closes, which is why the file is then created
  // again at the same path.
  EXPECT_TRUE(platform::deleteFile(c16(file)));
  EXPECT_EQ(platform::createNewFile(c16(file), &created), platform::NewFileResult::kCreated);
}

TEST_F(PlatformTest, NullPathsAreRefused) {
  EXPECT_FALSE(platform::pathFileExists(nullptr));
  EXPECT_FALSE(platform::pathIsDirectory(nullptr));
  // Unlike its neighbours this call returns a code in which zero is success, so a refusal is any
  // nonzero value.
  EXPECT_NE(platform::createDirectoryTree(nullptr), 0);
  EXPECT_FALSE(platform::deleteFile(nullptr));
  // Belongs to the deleteFile call just above; another platform call placed between them could
  // change the code that is read.
  EXPECT_EQ(platform::lastError(), platform::kErrorInvalidParameter);
  EXPECT_FALSE(platform::pathAppend(nullptr, kMaxPath, u"x"));
}

// --- Temporary folders -----------------------------------------------------------------------

TEST_F(PlatformTest, TemporaryFolderIsTheSystemsWithoutItsTrailingBackslash) {
  wchar_t expected[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, expected);
  // A drive root such as "C:\" is 3 long, and there the backslash is part of the meaning. The
  // comparison below only holds for a longer path.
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
  // The same parent with a trailing backslash. The shared prefix check below has a single
  // backslash before "copy-", so a doubled separator would fail it.
  ASSERT_TRUE(platform::createUniqueFolder(c16(scratch.path() + L"\\"), u"copy-", second));
  EXPECT_NE(first, second);
  const std::u16string prefix = u16(scratch.path().c_str()) + u"\\copy-";
  for (const std::u16string& made : {first, second}) {
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // path begins with the prefix. The size check after it demands that something was added to the
    // prefix.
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
  // Checked once after both failures, since neither the missing parent nor the null one may change
  // the caller's text.
  EXPECT_EQ(path, u"untouched");
}

}  // namespace
