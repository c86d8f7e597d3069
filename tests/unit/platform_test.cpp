// The POSIX stand-ins for the Windows shell and file calls, where they differ from Windows: the
// folder from the environment, POSIX file kinds and codes. What both systems keep is tested in
// platform_contract_test.cpp.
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

}  // namespace
}  // namespace vekdb_test
