// The POSIX stand-ins for the Windows shell, file, conversion and COM calls: each must give what
// the utilities built on it rely on.
#include "platform/Platform.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/PlatformSeam.h"
#include "platform/posix/Utf.h"
#include "support/Files.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kCommonFilesVariable = "CommonProgramFiles(x86)";

std::u16string wide(const std::string& utf8) {
  return platform::utf::toUtf16(utf8.data(), utf8.size());
}
std::string narrow(const std::u16string& text) {
  return platform::utf::toUtf8(text.data(), text.size());
}

// The folder that the item-list form of the lookup gives, or "<failed>".
std::string folderByLocation(int32_t folder) {
  platform::ItemIdList* list = nullptr;
  if (platform::getFolderLocation(folder, &list) < 0) {
    EXPECT_EQ(list, nullptr);
    return "<failed>";
  }
  char16_t buffer[platform::kMaxPath];
  const bool found = platform::getPathFromIdList(list, buffer);
  platform::freeItemIdList(list);
  return found ? narrow(buffer) : "<no path>";
}

// The folder that the path form of the lookup gives, or "<failed>".
std::string folderByPath(int32_t folder) {
  char16_t buffer[platform::kMaxPath];
  if (platform::getFolderPath(folder, platform::kFolderPathDefault, buffer) < 0) return "<failed>";
  return narrow(buffer);
}

class PlatformFolderTest : public CommonFilesTest {};

TEST_F(PlatformFolderTest, CommonFilesFolderComesFromTheEnvironmentElseVarLib) {
  struct Case {
    const char* value;  // null: unset
    std::string expected;
  };
  const std::string configured = commonFiles().string();
  const Case cases[] = {
      {configured.c_str(), configured},
      {"/opt/shared files/x86/", "/opt/shared files/x86/"},  // the trailing separator comes back
      {"", "/var/lib"},
      {nullptr, "/var/lib"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "<unset>");
    if (c.value != nullptr) {
      setenv(kCommonFilesVariable, c.value, 1);
    } else {
      unsetenv(kCommonFilesVariable);
    }
    EXPECT_EQ(folderByLocation(platform::kCommonFilesX86Folder), c.expected);
    EXPECT_EQ(folderByPath(platform::kCommonFilesX86Folder), c.expected);
  }
}

TEST_F(PlatformFolderTest, NoOtherFolderNumberNamesAFolder) {
  for (const int32_t folder : {0x23, 0x2B, 0x2D, 0, -1, 0x2C | 0x8000}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(folderByLocation(folder), "<failed>");
    EXPECT_EQ(folderByPath(folder), "<failed>");
  }
}

TEST_F(PlatformFolderTest, APathThatDoesNotFitThePathBufferIsNotReturned) {
  const std::string longPath = "/" + std::string(platform::kMaxPath, 'x');
  setenv(kCommonFilesVariable, longPath.c_str(), 1);
  // The item list is still made; only turning it into a path fails.
  EXPECT_EQ(folderByLocation(platform::kCommonFilesX86Folder), "<no path>");
  EXPECT_EQ(folderByPath(platform::kCommonFilesX86Folder), "<failed>");

  // The longest path that fits leaves room for the terminator.
  const std::string fitting = "/" + std::string(platform::kMaxPath - 2, 'y');
  setenv(kCommonFilesVariable, fitting.c_str(), 1);
  EXPECT_EQ(folderByLocation(platform::kCommonFilesX86Folder), fitting);
}

TEST_F(PlatformFolderTest, SeamFailuresAffectOnlyTheirOwnCall) {
  const std::string configured = commonFiles().string();
  platform::platformSeam().failFolderLocation = true;
  EXPECT_EQ(folderByLocation(platform::kCommonFilesX86Folder), "<failed>");
  EXPECT_EQ(folderByPath(platform::kCommonFilesX86Folder), configured);

  platform::resetPlatformSeam();
  platform::platformSeam().failPathFromIdList = true;
  EXPECT_EQ(folderByLocation(platform::kCommonFilesX86Folder), "<no path>");
  EXPECT_EQ(folderByPath(platform::kCommonFilesX86Folder), configured);
}

TEST(PlatformPathTest, PathAppendJoinsWithOneSeparator) {
  struct Case {
    std::u16string path;
    std::u16string component;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"/common", u"Zarbo", u"/common/Zarbo"},
      {u"/common/", u"Zarbo", u"/common/Zarbo"},
      {u"/common", u"/Zarbo", u"/common/Zarbo"},
      {u"/common/", u"//Zarbo", u"/common/Zarbo"},
      {u"/", u"Zarbo", u"/Zarbo"},
      {u"/common", u"", u"/common"},
      {u"/common", u"vorn/qzvek.db", u"/common/vorn/qzvek.db"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.path) + " + " + narrow(c.component));
    std::vector<char16_t> buffer(64, u'#');
    std::copy(c.path.begin(), c.path.end(), buffer.begin());
    buffer[c.path.size()] = 0;
    ASSERT_TRUE(platform::pathAppend(buffer.data(), buffer.size(), c.component.c_str()));
    EXPECT_EQ(std::u16string(buffer.data()), c.expected);
  }
}

TEST(PlatformPathTest, PathAppendRefusesWhatDoesNotFitAndLeavesTheBuffer) {
  // "/ab" + "/" + "cd" needs 7 units with the terminator.
  char16_t exact[7] = u"/ab";
  EXPECT_TRUE(platform::pathAppend(exact, 7, u"cd"));
  EXPECT_EQ(std::u16string(exact), u"/ab/cd");

  char16_t tight[6] = u"/ab";
  EXPECT_FALSE(platform::pathAppend(tight, 6, u"cd"));
  EXPECT_EQ(std::u16string(tight), u"/ab");

  char16_t buffer[8] = u"/ab";
  EXPECT_FALSE(platform::pathAppend(buffer, 8, nullptr));
  EXPECT_FALSE(platform::pathAppend(nullptr, 8, u"cd"));
  EXPECT_EQ(std::u16string(buffer), u"/ab");
}

TEST(PlatformFileTest, ExistenceAndDirectoryTests) {
  using platform::PathKind;
  TestFolder folder;
  const std::string file = folder.file("plain.txt");
  writeFile(file, "x");
  const std::string fifo = folder.file("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = folder.file("link");
  ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
  struct Case {
    std::string path;
    bool exists;
    bool directory;
    bool regular;
    PathKind kind;
  };
  const Case cases[] = {
      {folder.path().string(), true, true, false, PathKind::kDirectory},
      {file, true, false, true, PathKind::kRegularFile},
      {link, true, false, true, PathKind::kRegularFile},
      {fifo, true, false, false, PathKind::kOther},
      {"/dev/null", true, false, false, PathKind::kOther},
      {folder.file("missing"), false, false, false, PathKind::kMissing},
      {file + "/below", false, false, false, PathKind::kMissing},
      {"", false, false, false, PathKind::kMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(platform::pathFileExists(wide(c.path).c_str()), c.exists);
    EXPECT_EQ(platform::pathIsDirectory(wide(c.path).c_str()), c.directory);
    EXPECT_EQ(platform::pathIsRegularFile(wide(c.path).c_str()), c.regular);
    EXPECT_EQ(platform::pathKind(wide(c.path).c_str()), c.kind);
  }
  EXPECT_FALSE(platform::pathFileExists(nullptr));
  EXPECT_FALSE(platform::pathIsDirectory(nullptr));
  EXPECT_EQ(platform::pathKind(nullptr), PathKind::kMissing);
}

TEST(PlatformFileTest, CreateDirectoryTreeMakesEveryMissingLevel) {
  TestFolder folder;
  const fs::path deep = folder.path() / "one" / "two" / "three";
  EXPECT_EQ(platform::createDirectoryTree(wide(deep.string()).c_str()), 0);
  EXPECT_TRUE(fs::is_directory(deep));

  // A trailing separator names the same directory.
  const fs::path withSeparator = folder.path() / "four" / "five";
  EXPECT_EQ(platform::createDirectoryTree(wide(withSeparator.string() + "/").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(withSeparator));

  // A parent that already exists is fine; the target itself existing is an error, as the shell
  // reports it.
  EXPECT_EQ(platform::createDirectoryTree(wide((deep.parent_path() / "sibling").string()).c_str()),
            0);
  EXPECT_EQ(platform::createDirectoryTree(wide(deep.string()).c_str()), EEXIST);
}

TEST(PlatformFileTest, CreateDirectoryTreeFailsWithTheSystemCode) {
  TestFolder folder;
  const std::string file = folder.file("in-the-way");
  writeFile(file, "x");
  // A file where a level should be: the system's code, whichever it is, and nothing made.
  EXPECT_NE(platform::createDirectoryTree(wide(file + "/below/deeper").c_str()), 0);
  EXPECT_EQ(platform::createDirectoryTree(wide(file).c_str()), EEXIST);
  EXPECT_EQ(readFile(file), "x");
  EXPECT_EQ(platform::createDirectoryTree(u""), EINVAL);
  EXPECT_EQ(platform::createDirectoryTree(nullptr), EINVAL);
}

TEST(PlatformFileTest, DeleteFileDeletesOnlyFilesAndTellsWhyItFailed) {
  TestFolder folder;
  const std::string file = folder.file("delete-me");
  writeFile(file, "x");
  EXPECT_TRUE(platform::deleteFile(wide(file).c_str()));
  EXPECT_FALSE(fileExists(file));

  EXPECT_FALSE(platform::deleteFile(wide(file).c_str()));
  EXPECT_EQ(platform::lastError(), static_cast<uint32_t>(ENOENT));

  const fs::path directory = folder.path() / "a-directory";
  fs::create_directory(directory);
  EXPECT_FALSE(platform::deleteFile(wide(directory.string()).c_str()));
  EXPECT_EQ(platform::lastError(), static_cast<uint32_t>(EISDIR));
  EXPECT_TRUE(fs::is_directory(directory));

  // A link to a directory is a file of its own: deleting it leaves the directory.
  const fs::path link = folder.path() / "link";
  fs::create_directory_symlink(directory, link);
  EXPECT_TRUE(platform::deleteFile(wide(link.string()).c_str()));
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
  EXPECT_TRUE(fs::is_directory(directory));
}

TEST(PlatformSleepTest, SeamCountsPausesAndCanSkipThem) {
  platform::resetPlatformSeam();
  platform::platformSeam().skipSleeping = true;
  platform::sleepMilliseconds(500);
  platform::sleepMilliseconds(500);
  platform::sleepMilliseconds(7);
  EXPECT_EQ(platform::platformSeam().sleepCount, 3);
  EXPECT_EQ(platform::platformSeam().sleptMilliseconds, 1007u);
  platform::resetPlatformSeam();
  EXPECT_EQ(platform::platformSeam().sleepCount, 0);
  EXPECT_FALSE(platform::platformSeam().skipSleeping);
}

// --- Conversions ---------------------------------------------------------------------------

// UTF-8 through the two-call pattern of the callers: size with the terminator, then convert.
std::u16string toWide(const std::string& utf8) {
  const int32_t needed = platform::utf8ToWide(utf8.c_str(), -1, nullptr, 0);
  EXPECT_GT(needed, 0);
  std::u16string out(static_cast<std::size_t>(needed), u'#');
  EXPECT_EQ(platform::utf8ToWide(utf8.c_str(), -1, out.data(), needed), needed);
  EXPECT_EQ(out.back(), 0);
  out.pop_back();
  return out;
}

std::string toNarrow(const std::u16string& text) {
  const int32_t needed = platform::wideToUtf8(text.c_str(), -1, nullptr, 0);
  EXPECT_GT(needed, 0);
  std::string out(static_cast<std::size_t>(needed), '#');
  EXPECT_EQ(platform::wideToUtf8(text.c_str(), -1, out.data(), needed), needed);
  EXPECT_EQ(out.back(), '\0');
  out.pop_back();
  return out;
}

TEST(PlatformConversionTest, WellFormedTextsRoundTrip) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  const Case cases[] = {
      {"", u""},
      {"vorn", u"vorn"},
      {"Gr\xC3\xB6\xC3\x9F!", u"Gr\u00F6\u00DF!"},
      {"\xE2\x82\xAC 10", u"\u20AC 10"},
      {"\xEF\xBF\xBD", u"\uFFFD"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},      // outside the BMP: a surrogate pair
      {"a\xF4\x8F\xBF\xBFz", u"a\U0010FFFFz"},  // the last code point
      {"\xF0\x90\x80\x80", u"\U00010000"},      // the first one past the BMP
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(toWide(c.utf8), c.utf16);
    EXPECT_EQ(toNarrow(c.utf16), c.utf8);
  }
  EXPECT_EQ(std::u16string(u"\U0001F600").size(), 2u);
}

TEST(PlatformConversionTest, MalformedUtf8BecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string expected;
  };
  const Case cases[] = {
      {"stray continuation", "a\x80z", u"a\uFFFDz"},
      {"invalid lead bytes", "\xC0\xC1\xF5\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"overlong slash", "\xC0\xAF/", u"\uFFFD\uFFFD/"},
      {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
      {"truncated at the end", "ab\xE2\x82", u"ab\uFFFD"},
      {"truncated before ASCII", "\xE2\x82z", u"\uFFFDz"},
      {"truncated four-byte", "\xF0\x9F\x98 ", u"\uFFFD "},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"last before surrogates", "\xED\x9F\xBF", u"\uD7FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toWide(c.utf8), c.expected);
  }
}

TEST(PlatformConversionTest, UnpairedSurrogatesBecomeReplacementCharacters) {
  struct Case {
    const char* name;
    std::u16string utf16;
    std::string expected;
  };
  const std::string replacement = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"high then letter", std::u16string{0xD83D, u'A'}, replacement + "A"},
      {"low alone", std::u16string{u'A', 0xDE00}, "A" + replacement},
      {"high at the end", std::u16string{u'x', 0xD83D}, "x" + replacement},
      {"two highs then low", std::u16string{0xD83D, 0xD83D, 0xDE00},
       replacement + "\xF0\x9F\x98\x80"},
      {"reversed pair", std::u16string{0xDE00, 0xD83D}, replacement + replacement},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toNarrow(c.utf16), c.expected);
  }
}

TEST(PlatformConversionTest, ExplicitLengthsConvertExactlyThoseUnits) {
  // Without the terminator in the count, none is written or counted.
  char out[8] = "#######";
  EXPECT_EQ(platform::wideToUtf8(u"abcdef", 3, out, 8), 3);
  EXPECT_EQ(std::string(out, 4), "abc#");

  char16_t wideOut[8] = u"#######";
  EXPECT_EQ(platform::utf8ToWide("\xC3\xB6xyz", 3, wideOut, 8), 2);
  EXPECT_EQ(std::u16string(wideOut, 3), u"\u00F6x#");
}

struct Outcome {
  int32_t result;
  uint32_t error;
};

// Each call is made right before its error code is read.
Outcome narrowCall(const char16_t* source, int32_t length, char* destination, int32_t size) {
  errno = 0;
  const int32_t result = platform::wideToUtf8(source, length, destination, size);
  return {result, platform::lastError()};
}

Outcome wideCall(const char* source, int32_t length, char16_t* destination, int32_t count) {
  errno = 0;
  const int32_t result = platform::utf8ToWide(source, length, destination, count);
  return {result, platform::lastError()};
}

TEST(PlatformConversionTest, RefusedArgumentsGiveZeroAndTheSystemCode) {
  char out[4];
  char16_t wideOut[4];
  const struct {
    const char* name;
    Outcome actual;
    uint32_t expectedError;
  } cases[] = {
      {"null wide source", narrowCall(nullptr, -1, out, 4), platform::kErrorInvalidParameter},
      {"null wide source, size query", narrowCall(nullptr, -1, nullptr, 0),
       platform::kErrorInvalidParameter},
      {"empty wide length", narrowCall(u"ab", 0, out, 4), platform::kErrorInvalidParameter},
      {"negative wide length", narrowCall(u"ab", -2, out, 4), platform::kErrorInvalidParameter},
      {"null narrow destination", narrowCall(u"ab", -1, nullptr, 4),
       platform::kErrorInvalidParameter},
      {"narrow buffer too small", narrowCall(u"abcd", -1, out, 4),
       platform::kErrorInsufficientBuffer},
      {"null utf-8 source", wideCall(nullptr, -1, wideOut, 4), platform::kErrorInvalidParameter},
      {"null utf-8 source, size query", wideCall(nullptr, -1, nullptr, 0),
       platform::kErrorInvalidParameter},
      {"empty utf-8 length", wideCall("ab", 0, wideOut, 4), platform::kErrorInvalidParameter},
      {"negative utf-8 count", wideCall("ab", -1, wideOut, -1), platform::kErrorInvalidParameter},
      {"wide buffer too small", wideCall("abcd", -1, wideOut, 4),
       platform::kErrorInsufficientBuffer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.actual.result, 0);
    EXPECT_EQ(c.actual.error, c.expectedError);
  }
}

TEST(PlatformConversionTest, SizeQueryCountsTheTerminatorAndWritesNothing) {
  EXPECT_EQ(platform::wideToUtf8(u"\u00F6\U0001F600", -1, nullptr, 0), 2 + 4 + 1);
  EXPECT_EQ(platform::utf8ToWide("\xC3\xB6\xF0\x9F\x98\x80", -1, nullptr, 0), 1 + 2 + 1);
  EXPECT_EQ(platform::wideToUtf8(u"", -1, nullptr, 0), 1);
  EXPECT_EQ(platform::utf8ToWide("", -1, nullptr, 0), 1);
}

// --- GUIDs ---------------------------------------------------------------------------------

std::string guidText(const platform::Guid& guid) {
  char16_t buffer[platform::kMaxPath];
  const int32_t units =
      platform::guidToText(guid, buffer, static_cast<int32_t>(platform::kMaxPath));
  EXPECT_EQ(units, 39);
  return narrow(buffer);
}

bool isUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

TEST(PlatformGuidTest, TextIsTheBracedUpperCaseFormOfARandomVersion4Guid) {
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    platform::Guid guid;
    ASSERT_GE(platform::createGuid(&guid), 0);
    const std::string text = guidText(guid);
    SCOPED_TRACE(text);
    ASSERT_EQ(text.size(), 38u);
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.back(), '}');
    for (std::size_t pos = 1; pos < 37; ++pos) {
      if (pos == 9 || pos == 14 || pos == 19 || pos == 24) {
        EXPECT_EQ(text[pos], '-') << pos;
      } else {
        EXPECT_TRUE(isUpperHex(text[pos])) << pos;
      }
    }
    EXPECT_EQ(text[15], '4');                                          // version: random
    EXPECT_NE(std::string("89AB").find(text[20]), std::string::npos);  // variant 1
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST(PlatformGuidTest, TextFollowsTheFieldsInOrder) {
  const platform::Guid guid{
      0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
  EXPECT_EQ(guidText(guid), "{0123ABCD-4567-89EF-FEDC-BA9876543210}");
  EXPECT_EQ(guidText(platform::Guid{}), "{00000000-0000-0000-0000-000000000000}");
}

TEST(PlatformGuidTest, TextNeedsRoomForTheTerminator) {
  char16_t buffer[39];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(platform::guidToText(platform::Guid{}, buffer, 38), 0);
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(platform::guidToText(platform::Guid{}, buffer, 39), 39);
  EXPECT_EQ(buffer[38], 0);
  EXPECT_EQ(platform::guidToText(platform::Guid{}, nullptr, 39), 0);
}

TEST(PlatformGuidTest, SeamMakesCreationFailWithAZeroGuid) {
  platform::resetPlatformSeam();
  platform::platformSeam().failGuidCreation = true;
  platform::Guid guid{0xFFFFFFFF, 1, 2, {3}};
  EXPECT_LT(platform::createGuid(&guid), 0);
  EXPECT_EQ(guidText(guid), "{00000000-0000-0000-0000-000000000000}");
  platform::resetPlatformSeam();
  EXPECT_LT(platform::createGuid(nullptr), 0);
}

}  // namespace
}  // namespace vekdb_test
