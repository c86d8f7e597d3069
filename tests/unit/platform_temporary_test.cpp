// The POSIX stand-ins for the temporary-folder lookup and the creation of a private folder in it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/ToolPlatform.h"
#include "platform/posix/Utf.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;

std::u16string wide(const std::string& utf8) {
  return platform::utf::toUtf16(utf8.data(), utf8.size());
}
std::string narrow(const std::u16string& text) {
  return platform::utf::toUtf8(text.data(), text.size());
}

// Puts TMPDIR back as the test found it.
class TemporaryFolderTest : public ::testing::Test {
 protected:
  TemporaryFolderTest() {
    // A variable that is set but empty is saved as an empty text, while an unset one leaves
    // `saved_` without a value.
    if (const char* value = std::getenv("TMPDIR")) saved_ = value;
  }
  ~TemporaryFolderTest() override {
    if (saved_) {
      setenv("TMPDIR", saved_->c_str(), 1);
    } else {
      // Setting an empty text instead would leave the variable present, which is not the state the
      // test began with.
      unsetenv("TMPDIR");
    }
  }

  std::optional<std::string> saved_;
};

TEST_F(TemporaryFolderTest, FolderIsTmpdirWithoutItsTrailingSeparatorElseTmp) {
  // Two trailing separators go as one does, but "/" stays, since stripping it would leave no path.
  // An empty value counts as unset.
  const struct {
    const char* value;  // null: unset
    const char* expected;
  } cases[] = {
      {"/var/tmp/mine", "/var/tmp/mine"},
      {"/var/tmp/mine//", "/var/tmp/mine"},
      {"/", "/"},
      {"", "/tmp"},
      {nullptr, "/tmp"},
      {"/tmp/\xff", "/tmp"},  // no UTF-16 form
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value != nullptr ? c.value : "(unset)");
    if (c.value != nullptr) {
      setenv("TMPDIR", c.value, 1);
    } else {
      unsetenv("TMPDIR");
    }
    std::u16string folder;
    ASSERT_TRUE(platform::temporaryFolder(folder));
    EXPECT_EQ(narrow(folder), c.expected);
  }
}

TEST(UniqueFolderTest, EachFolderIsNewNamedByThePrefixAndOpenOnlyToItsUser) {
  TestFolder parent;
  std::u16string first;
  std::u16string second;
  ASSERT_TRUE(platform::createUniqueFolder(wide(parent.path().string()).c_str(), u"copy-", first));
  // The same parent with a separator at its end must also give a folder directly inside it.
  ASSERT_TRUE(
      platform::createUniqueFolder(wide(parent.path().string() + "/").c_str(), u"copy-", second));
  EXPECT_NE(first, second);
  for (const fs::path& made : {fs::path(narrow(first)), fs::path(narrow(second))}) {
    SCOPED_TRACE(made.string());
    EXPECT_EQ(made.parent_path(), parent.path());
    EXPECT_EQ(made.filename().string().rfind("copy-", 0), 0u);
    // The name must go on after the prefix, as that remainder is what tells two folders of one
    // prefix apart.
    EXPECT_GT(made.filename().string().size(), std::string("copy-").size());
    struct stat info {};
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file-type bits, so 0700 is compared with the permissions alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_empty(made));
  }
}

TEST(UniqueFolderTest, FailureLeavesThePathAndTellsWhy) {
  TestFolder parent;
  // Shared by the three failing calls and compared once at the end, so a write by one of them
  // would show.
  std::u16string path = u"untouched";
  EXPECT_FALSE(platform::createUniqueFolder(wide(parent.file("missing")).c_str(), u"x", path));
  // Read straight after the failing call, before another platform call can replace the code.
  EXPECT_EQ(platform::lastError(), static_cast<uint32_t>(ENOENT));
  EXPECT_FALSE(platform::createUniqueFolder(nullptr, u"x", path));
  EXPECT_EQ(platform::lastError(), static_cast<uint32_t>(EINVAL));
  // An empty parent must be refused rather than taken as the current or the root folder.
  EXPECT_FALSE(platform::createUniqueFolder(u"", u"x", path));
  EXPECT_EQ(path, u"untouched");
}

}  // namespace
}  // namespace vekdb_test
