// The platform layer on the real Windows API: what each call gives the library's callers, and
// the test seam honoured as on every other platform.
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
