// remove on a file the caller may not change: the file's mode, its folder's mode (no journal can
// be made beside it), a read-only file system. The tool finds out before it reads or deletes
// anything, says what it takes, and leaves the file as it was; the commands that only read, the
// dry run among them, still work.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "ToolFixture.h"
#include "support/Files.h"
#include "support/Sql.h"

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;

enum class Unwritable { kFileMode, kFolderMode, kReadOnlyFileSystem };

struct UnwritableCase {
  const char* name;
  Unwritable kind;
  bool unprivileged;   // run as nobody; root may write any file that is not on a read-only mount
  const char* reason;  // what the tool says after "cannot write FILE: "
};

const UnwritableCase kCases[] = {
    {"file_without_write_permission", Unwritable::kFileMode, true,
     "permission denied; run as root"},
    {"folder_without_write_permission", Unwritable::kFolderMode, true,
     "permission denied; run as root"},
    {"read_only_file_system", Unwritable::kReadOnlyFileSystem, false,
     "it is on a read-only file system"},
};

void PrintTo(const UnwritableCase& unwritable, std::ostream* out) { *out << unwritable.name; }

class ToolUnwritableTest : public ToolTest, public ::testing::WithParamInterface<UnwritableCase> {
 protected:
  void SetUp() override {
    const UnwritableCase& unwritable = GetParam();
    if (unwritable.unprivileged && geteuid() != 0) {
      GTEST_SKIP() << "needs root, to make a file the unprivileged caller cannot write";
    }
    const fs::path databaseFolder = folder_.path() / "db";
    fs::create_directory(databaseFolder);
    if (unwritable.kind == Unwritable::kReadOnlyFileSystem) {
      if (mount("tmpfs", databaseFolder.c_str(), "tmpfs", 0, "size=4m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
      }
      mounted_ = databaseFolder.string();
    }
    path_ = (databaseFolder / "qzvek.db").string();
    writeInstallation(path_);
    // The unprivileged run reaches the file, and has a temporary folder of its own for the copy.
    for (const fs::path& folder : {folder_.path(), databaseFolder}) {
      fs::permissions(folder, fs::perms::others_exec | fs::perms::others_read,
                      fs::perm_options::add);
    }
    temporary_ = folder_.file("tmp");
    fs::create_directory(temporary_);
    fs::permissions(temporary_, fs::perms::all);

    switch (unwritable.kind) {
      case Unwritable::kFileMode:
        ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
        ASSERT_EQ(chown(databaseFolder.c_str(), kNobody, kNobody), 0);
        break;
      case Unwritable::kFolderMode:
        ASSERT_EQ(chmod(path_.c_str(), 0666), 0);
        ASSERT_EQ(chmod(databaseFolder.c_str(), 0755), 0);
        break;
      case Unwritable::kReadOnlyFileSystem:
        ASSERT_EQ(mount("tmpfs", databaseFolder.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr),
                  0)
            << strerror(errno);
        break;
    }
  }

  void TearDown() override {
    if (!mounted_.empty()) umount2(mounted_.c_str(), MNT_DETACH);
  }

  ToolRun run(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), {"--db", path_});
    return runTool(arguments, ToolOptions{{{"TMPDIR", temporary_}}, GetParam().unprivileged, {}});
  }

  std::string path_;
  std::string temporary_;
  std::string mounted_;
};

TEST_P(ToolUnwritableTest, RemoveSaysWhatItTakesBeforeTouchingAnythingAndReadsStillWork) {
  const uint64_t hash = fileHash(path_);
  const auto entries = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(path_).parent_path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  };
  const std::set<std::string> entriesBefore = entries();

  // A product that is not installed too: the file is not read before the check.
  for (const Strings& arguments :
       {Strings{"remove", "-y", "APP", "1.0", "64"},
        Strings{"remove", "-y", "--force", "SHR", "1.0", "64"},
        Strings{"remove", "-y", "NOPE", "1.0", "64"}, Strings{"autoremove", "-y"}}) {
    const ToolRun removal = run(arguments);
    EXPECT_EQ(removal.status, 5) << removal.describe();
    EXPECT_EQ(removal.err,
              "vekdb: denied: cannot write " + path_ + ": " + GetParam().reason + "\n");
    EXPECT_EQ(removal.out, "");
  }
  EXPECT_EQ(fileHash(path_), hash);
  EXPECT_EQ(entries(), entriesBefore);

  const ToolRun list = run({"list"});
  EXPECT_EQ(list.status, 0) << list.describe();
  const ToolRun dryRun = run({"remove", "--dry-run", "APP", "1.0", "64"});
  EXPECT_EQ(dryRun.status, 0) << dryRun.describe();
  EXPECT_EQ(dryRun.out.rfind("Dry run on a copy: removing APP 1.0 64Bit would delete ", 0), 0u)
      << dryRun.out;
  EXPECT_EQ(fileHash(path_), hash);
  EXPECT_TRUE(fs::is_empty(temporary_));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ToolUnwritableTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vekdb_test
