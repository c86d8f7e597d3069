// The folder lookup with its fallback and trim, path joining, directory creation and file
// deletion, with what each reports to the process-wide hooks.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Platform.h"
#include "platform/PlatformSeam.h"
#include "support/Files.h"
#include "support/LogRecorder.h"
#include "support/TestFolder.h"
#include "util/FileUtils.h"

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;
namespace FileUtils = VAVORadid::FileUtils;

// Runs the FileUtils functions on real temporary folders and on a platform layer whose failures
// can be switched on, then compares the result, the in-out string and the captured messages. The
// folder lookups are steered by one environment variable and by two seam flags, one failing the
// location of the folder and one failing the step from the located folder to its path. Where log
// hooks are installed, this happens after the files are arranged and before the call under test.
// Narrow paths from the helpers pass through wide(), since most of the functions take UTF-16.
constexpr const char* kCommonFilesVariable = "CommonProgramFiles(x86)";

std::u16string wide(const std::string& utf8) {
  std::u16string out;
  // A failed conversion marks the test as failed but does not stop it, because the helper returns
  // a value and cannot use ASSERT.
  EXPECT_TRUE(VAVORadid::StringUtils::utf8ToUtf16(utf8.c_str(), out));
  return out;
}

class FileUtilsTest : public CommonFilesTest {};

TEST_F(FileUtilsTest, KnownFolderPathTrimsOneTrailingSeparator) {
  struct Case {
    std::string configured;
    std::string expected;
  };
  const Case cases[] = {
      {"/srv/common", "/srv/common"},
      {"/srv/common/", "/srv/common"},
      {"/srv/common//", "/srv/common/"},  // only one separator is removed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured);
    // The last argument, 1, overwrites the value set by the previous case; with 0 the later cases
    // would still see the first path.
    setenv(kCommonFilesVariable, c.configured.c_str(), 1);
    // The starting text shows that a successful lookup replaces the string rather than appending
    // to it.
    std::u16string path = u"replaced";
    EXPECT_TRUE(FileUtils::knownFolderPath(platform::kCommonFilesX86Folder, path));
    EXPECT_EQ(path, wide(c.expected));
  }
}

TEST_F(FileUtilsTest, KnownFolderPathFallsBackWhenTheFolderCannotBeLocated) {
  setenv(kCommonFilesVariable, "/srv/common/", 1);
  // With the location failing, a true result can only come from the fallback, and the value set
  // above shows that its result is trimmed too.
  platform::platformSeam().failFolderLocation = true;
  std::u16string path;
  EXPECT_TRUE(FileUtils::knownFolderPath(platform::kCommonFilesX86Folder, path));
  EXPECT_EQ(path, u"/srv/common");
}

TEST_F(FileUtilsTest, AFolderLocatedWithoutAPathIsAFinalFailure) {
  // The fallback would find the folder; it must not be asked.
  platform::platformSeam().failPathFromIdList = true;
  // The trailing separator is also trimmed on this failure, as the second call shows, so the trim
  // has to cope with a string that has no last character.
  std::u16string path;
  EXPECT_FALSE(FileUtils::knownFolderPath(platform::kCommonFilesX86Folder, path));
  EXPECT_EQ(path, u"");

  // What the output held stays, less a trailing separator.
  std::u16string held = u"/earlier/value/";
  EXPECT_FALSE(FileUtils::knownFolderPath(platform::kCommonFilesX86Folder, held));
  EXPECT_EQ(held, u"/earlier/value");
}

TEST_F(FileUtilsTest, KnownFolderPathFailsForFoldersThatDoNotExist) {
  struct Case {
    const char* name;
    int32_t folder;
    bool failLocation;
  };
  const Case cases[] = {
      {"common application data", 0x23, false},
      {"common application data, location failing", 0x23, true},
      {"negative number", -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned on each pass, so that the true of the second case does not carry over to the third.
    platform::platformSeam().failFolderLocation = c.failLocation;
    std::u16string path;
    EXPECT_FALSE(FileUtils::knownFolderPath(c.folder, path));
    EXPECT_TRUE(path.empty());
  }
}

TEST_F(FileUtilsTest, KnownFolderPathFailsWhenBothFormsFail) {
  // One slash and kMaxPath letters make kMaxPath + 1 characters, one more than the limit even
  // before a terminator.
  const std::string tooLong = "/" + std::string(platform::kMaxPath, 'p');
  setenv(kCommonFilesVariable, tooLong.c_str(), 1);
  // With false, the location form has to fail on the length by itself; with true, it is made to
  // fail and the fallback meets the same long value.
  for (const bool failLocation : {false, true}) {
    SCOPED_TRACE(failLocation);
    platform::platformSeam().failFolderLocation = failLocation;
    std::u16string path;
    EXPECT_FALSE(FileUtils::knownFolderPath(platform::kCommonFilesX86Folder, path));
    EXPECT_TRUE(path.empty());
  }
}

TEST(FileUtilsPathTest, AppendPathJoinsWithOneSeparatorAndRefusesEmptyParts) {
  struct Case {
    std::u16string path;
    std::u16string component;
    bool appended;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"/srv/common", u"vorn", true, u"/srv/common/vorn"},
      {u"/srv/common/", u"vorn", true, u"/srv/common/vorn"},
      {u"/srv/common/Zarbo", u"qzvek.db", true, u"/srv/common/Zarbo/qzvek.db"},
      {u"", u"vorn", false, u""},
      {u"/srv/common", u"", false, u"/srv/common"},
      {u"", u"", false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrowText(c.path.c_str()) + " + " + narrowText(c.component.c_str()));
    // appendPath edits its first argument in place, so each case works on a copy. For the refused
    // cases the expected text equals the starting text, which shows that a refusal leaves the path
    // alone.
    std::u16string path = c.path;
    EXPECT_EQ(static_cast<bool>(FileUtils::appendPath(path, c.component)), c.appended);
    EXPECT_EQ(path, c.expected);
  }
}

TEST(FileUtilsPathTest, AppendPathHandlesPathsLongerThanTheFolderBuffer) {
  // The joined path has 1 + 1000 + 1 + 500 = 1502 units, so a join through a fixed folder buffer
  // would cut it short or refuse it.
  std::u16string path = u"/" + std::u16string(1000, u'd');
  const std::u16string component(500, u'c');
  ASSERT_TRUE(FileUtils::appendPath(path, component));
  EXPECT_EQ(path, u"/" + std::u16string(1000, u'd') + u"/" + component);
}

TEST(FileUtilsDirectoryTest, EnsureDirectoryOnWhatAlreadyExistsCreatesAndReportsNothing) {
  TestFolder folder;
  const std::string file = folder.file("a-file");
  writeFile(file, "content");
  LogRecorder sink;
  // Both the callback and the sink are installed, so silence is checked on both ways a message can
  // leave.
  ProcessLogHooks hooks(/*installCallback=*/true, &sink);

  EXPECT_TRUE(FileUtils::ensureDirectory(wide(folder.path().string())));
  // A plain file at the path is a failure, but one found without trying to create anything, hence
  // no message and unchanged content.
  EXPECT_FALSE(FileUtils::ensureDirectory(wide(file)));
  EXPECT_EQ(readFile(file), "content");
  EXPECT_TRUE(callbackMessages().empty());
  EXPECT_TRUE(sink.messages.empty());
}

TEST(FileUtilsDirectoryTest, EnsureDirectoryCreatesThreeMissingLevels) {
  TestFolder folder;
  const fs::path deep = folder.path() / "Zarbo" / "vorn" / "cache";
  EXPECT_TRUE(FileUtils::ensureDirectory(wide(deep.string())));
  EXPECT_TRUE(fs::is_directory(deep));
}

TEST(FileUtilsDirectoryTest, EnsureDirectoryReportsTheSystemCodeWhenCreationFails) {
  TestFolder folder;
  const std::string file = folder.file("in-the-way");
  writeFile(file, "x");
  ProcessLogHooks hooks(/*installCallback=*/true, nullptr);
  // A regular file stands where a parent directory is needed, so creation fails whatever rights
  // the test runs with.
  EXPECT_FALSE(FileUtils::ensureDirectory(wide(file + "/vorn")));
  // Fatal on purpose: the reference below would index an empty list if nothing had been reported.
  ASSERT_EQ(callbackMessages().size(), 1u);
  const LoggedMessage& message = callbackMessages()[0];
  EXPECT_EQ(message.level, VAVORadid::kLevelFileUtils);
  EXPECT_EQ(message.component, "FileUtils");
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the system code open. The next check rules out a code of 0, which would mean the error
  // was lost before it was reported.
  EXPECT_EQ(message.text.rfind("SHCreateDirectoryEx failed. Error: ", 0), 0u) << message.text;
  EXPECT_NE(message.text, "SHCreateDirectoryEx failed. Error: 0");

  // The message count was checked before this call, so the test fixes only the result for an empty
  // path, not whether it is reported.
  EXPECT_FALSE(FileUtils::ensureDirectory(u""));
}

TEST(FileUtilsDeleteTest, DeleteFileRemovesFilesAndCountsAMissingOneAsDeleted) {
  TestFolder folder;
  const std::string file = folder.file("qzvek.db");
  writeFile(file, "x");
  ProcessLogHooks hooks(/*installCallback=*/true, nullptr);
  EXPECT_TRUE(FileUtils::deleteFile(wide(file)));
  EXPECT_FALSE(fileExists(file));
  // The file is already gone here; the goal state holds, so the call succeeds, and so does the
  // UTF-8 form after it.
  EXPECT_TRUE(FileUtils::deleteFile(wide(file)));
  EXPECT_TRUE(FileUtils::deleteFileUtf8(file.c_str()));
  EXPECT_TRUE(callbackMessages().empty());
}

TEST(FileUtilsDeleteTest, ADirectoryStaysAndTheFailureIsReportedWithPathAndCode) {
  TestFolder folder;
  const fs::path directory = folder.path() / "vorn";
  fs::create_directory(directory);
  ProcessLogHooks hooks(/*installCallback=*/true, nullptr);
  EXPECT_FALSE(FileUtils::deleteFile(wide(directory.string())));
  EXPECT_TRUE(fs::is_directory(directory));
  // Exactly one message is expected, and its whole text is compared, code included: where EISDIR
  // is 21, as on Linux, it ends in LastError:21.
  ASSERT_EQ(callbackMessages().size(), 1u);
  EXPECT_EQ(callbackMessages()[0].level, VAVORadid::kLevelFileUtils);
  EXPECT_EQ(callbackMessages()[0].text, "Failed to delete file: '" + directory.string() +
                                            "' LastError:" + std::to_string(EISDIR));
}

// The name literal is split after two of its escapes because a hex escape takes in every hex digit
// that follows, and the next letters, b and e, are hex digits.
TEST(FileUtilsDeleteTest, DeleteFileUtf8DeletesTheFileOfANonAsciiName) {
  TestFolder folder;
  // "Übergröße-日本-😀.db"
  const std::string name =
      "\xC3\x9C"
      "bergr\xC3\xB6\xC3\x9F"
      "e-\xE6\x97\xA5\xE6\x9C\xAC-\xF0\x9F\x98\x80.db";
  const std::string file = folder.file(name);
  // A plain ASCII spelling close to the real name. It must survive, which shows that the accented
  // letters were not flattened on the way to the file system.
  const std::string neighbour = folder.file("Ubergrosse.db");
  writeFile(file, "x");
  writeFile(neighbour, "y");
  EXPECT_TRUE(FileUtils::deleteFileUtf8(file.c_str()));
  EXPECT_FALSE(fileExists(file));
  EXPECT_TRUE(fileExists(neighbour));
}

TEST(FileUtilsDeleteTest, DeleteFileUtf8FailsForANullPath) {
  ProcessLogHooks hooks(/*installCallback=*/true, nullptr);
  EXPECT_FALSE(FileUtils::deleteFileUtf8(nullptr));
  // The conversion reports its own failure; nothing was tried on the file system.
  ASSERT_EQ(callbackMessages().size(), 1u);
  EXPECT_EQ(callbackMessages()[0].component, "StringUtils");
}

}  // namespace
}  // namespace vekdb_test
