// The platform layer on the real Windows API where it is Windows' own: the known folders, MAX_PATH
// and the shell's codes; the test seam honoured as on every other platform. What both systems
// keep is tested in tests/unit/platform_contract_test.cpp, which runs here too.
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

#include "PlatformTestSupport.h"
#include "WideText.h"

namespace {

using platform::kMaxPath;
using vekdb_test::c16;
using vekdb_test::PlatformTest;
using vekdb_test::ScratchFolder;
using vekdb_test::u16;
using vekdb_test::utf8;

// --- Known folders ---------------------------------------------------------------------------

TEST_F(PlatformTest, FolderLookupsAgreeOnTheCommonFilesFolder) {
  // Starts null, so the check two lines down shows that the call itself stored a list.
  platform::ItemIdList* list = nullptr;
  ASSERT_GE(platform::getFolderLocation(platform::kCommonFilesX86Folder, &list), 0);
  ASSERT_NE(list, nullptr);
  char16_t fromList[kMaxPath] = {};
  EXPECT_TRUE(platform::getPathFromIdList(list, fromList));
  // The list belongs to the caller. It can go now because the path has already been written into
  // fromList.
  platform::freeItemIdList(list);

  char16_t fromPath[kMaxPath] = {};
  // The same folder by the second route, straight to a path with no item list in between.
  ASSERT_GE(platform::getFolderPath(platform::kCommonFilesX86Folder, platform::kFolderPathDefault,
                                    fromPath),
            0);
  EXPECT_EQ(std::u16string(fromList), std::u16string(fromPath));

  // The shell is asked directly as well: two lookups that agreed on the same wrong folder would
  // pass the comparison above but not this one.
  wchar_t expected[MAX_PATH] = {};
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES_COMMONX86, nullptr,
                                         SHGFP_TYPE_DEFAULT, expected)));
  EXPECT_EQ(std::u16string(fromPath), u16(expected));
}

TEST_F(PlatformTest, FolderNumberThatNamesNoFolderFails) {
  // Null before and after the failed call, so the caller has nothing to free.
  platform::ItemIdList* list = nullptr;
  EXPECT_LT(platform::getFolderLocation(0x7FFF, &list), 0);
  EXPECT_EQ(list, nullptr);
  char16_t buffer[kMaxPath] = {};
  EXPECT_LT(platform::getFolderPath(0x7FFF, platform::kFolderPathDefault, buffer), 0);
}

TEST_F(PlatformTest, SeamFailsTheFolderLocationAndThePathOfAnItemList) {
  // The seam makes the lookup fail for a folder that otherwise resolves, and the output must stay
  // null as it does for a real failure.
  platform::platformSeam().failFolderLocation = true;
  platform::ItemIdList* list = nullptr;
  EXPECT_LT(platform::getFolderLocation(platform::kCommonFilesX86Folder, &list), 0);
  EXPECT_EQ(list, nullptr);

  // Clears the first switch, since a real item list is needed before its conversion to a path can
  // be made to fail.
  platform::resetPlatformSeam();
  ASSERT_GE(platform::getFolderLocation(platform::kCommonFilesX86Folder, &list), 0);
  platform::platformSeam().failPathFromIdList = true;
  char16_t buffer[kMaxPath] = {};
  EXPECT_FALSE(platform::getPathFromIdList(list, buffer));
  // A failed conversion does not take the list over; the caller still frees it.
  platform::freeItemIdList(list);

  // The path lookup that serves as fallback is not affected.
  EXPECT_GE(platform::getFolderPath(platform::kCommonFilesX86Folder, platform::kFolderPathDefault,
                                    buffer),
            0);
}

TEST_F(PlatformTest, SeamSubstitutesTheCommonFilesFolderInBothLookups) {
  ScratchFolder scratch;
  // One setting has to reach both routes: the item list, which needs a folder that exists, and the
  // plain path.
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
  // A raw CSIDL number goes through getFolderPath too, which shows that the substitute is tied to
  // the one folder and not to the call.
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

TEST_F(PlatformTest, PathAppendFailsWhenTheResultExceedsMaxPath) {
  // Three characters of root and 250 of name make 253. A separator and the 17 characters of
  // "another-component" would bring that to 271, past the 260 of MAX_PATH.
  std::u16string longPath = u"C:\\" + std::u16string(250, u'x');
  std::u16string buffer = longPath;
  // The buffer is made twice the limit, so the append has to fail on the length of the path and
  // not for want of room. The added zeros also end the text.
  buffer.resize(kMaxPath * 2, u'\0');
  EXPECT_FALSE(platform::pathAppend(&buffer[0], buffer.size(), u"another-component"));
  // Reading through c_str() stops at the first zero, so this compares the text alone: a failed
  // append leaves the path as it was.
  EXPECT_EQ(std::u16string(buffer.c_str()), longPath);
}

TEST_F(PlatformTest, DirectoriesAndFiles) {
  ScratchFolder scratch;
  // Several missing levels make the call create the parents too, and the letter outside ASCII
  // shows that names pass through as UTF-16.
  const std::wstring deep = scratch.path() + L"\\one\\tw\u00F6\\three";
  EXPECT_FALSE(platform::pathFileExists(c16(deep)));
  // The error code is the return value here, with 0 for success; deleteFile below leaves its code
  // in lastError() instead.
  EXPECT_EQ(platform::createDirectoryTree(c16(deep)), 0);
  EXPECT_TRUE(platform::pathFileExists(c16(deep)));
  EXPECT_TRUE(platform::pathIsDirectory(c16(deep)));
  // The shell reports an existing target as an error.
  EXPECT_EQ(platform::createDirectoryTree(c16(deep)), ERROR_ALREADY_EXISTS);

  const std::wstring file = deep + L"\\\u00E9t\u00E9.db";
  // CREATE_NEW fails if the name is taken, so the file tested below is certainly the one made
  // here.
  HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  // The handle was opened with no sharing, so deleteFile below would fail while it stayed open.
  CloseHandle(handle);
  EXPECT_TRUE(platform::pathFileExists(c16(file)));
  EXPECT_FALSE(platform::pathIsDirectory(c16(file)));

  EXPECT_TRUE(platform::deleteFile(c16(file)));
  EXPECT_FALSE(platform::pathFileExists(c16(file)));
  EXPECT_FALSE(platform::deleteFile(c16(file)));
  // The folder still exists, so Windows reports a missing file and not a missing path. The code is
  // read straight after the failed call, before another call can replace it.
  EXPECT_EQ(platform::lastError(), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));

  // Only files are deleted.
  EXPECT_FALSE(platform::deleteFile(c16(deep)));
  // Only some error is required, as the exact code for a folder is not part of what is tested.
  EXPECT_NE(platform::lastError(), 0u);
  EXPECT_TRUE(platform::pathIsDirectory(c16(deep)));
}

}  // namespace
