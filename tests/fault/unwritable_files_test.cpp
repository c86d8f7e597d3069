// A writable session on a file it cannot write: the file's mode, its folder's mode, a read-only
// file system, or a trigger of another program that refuses the delete. The session opens and
// reads as usual, but a removal must say that nothing could be removed instead of VEKDB_OK.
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

#include "fault/CheckingChild.h"
#include "fault/FaultSupport.h"
#include "support/Files.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;

// Picks the branch of SetUp that takes write access away. The two mode cases bind only a caller
// without root, since root passes permission checks; the read-only mount refuses root as well.
enum class Unwritable {
  kFileMode,            // root's file, 0644, in a folder the caller owns
  kFolderMode,          // a 0666 file in root's 0755 folder: no journal can be made
  kReadOnlyFileSystem,  // a tmpfs remounted read-only; the caller stays root
};

// The name serves both as the printed parameter and as the test's suffix, so it must be unique and
// made of letters, digits and underscores.
struct UnwritableCase {
  const char* name;
  Unwritable kind;
  bool unprivileged;
};

const UnwritableCase kUnwritableCases[] = {
    {"file_without_write_permission", Unwritable::kFileMode, true},
    {"folder_without_write_permission", Unwritable::kFolderMode, true},
    {"read_only_file_system", Unwritable::kReadOnlyFileSystem, false},
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const UnwritableCase& unwritable, std::ostream* out) { *out << unwritable.name; }

// Names only, without descending into subfolders. A set makes two snapshots comparable whatever
// order the directory is read in.
std::set<std::string> folderEntries(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Adds to the mode and keeps the bits already there. The unprivileged child needs this on each
// folder down to the database, or it would fail at the open instead of at the write.
void addTraverse(const fs::path& folder) {
  fs::permissions(folder, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
}

class UnwritableFileTest : public CommonFilesTest,
                           public ::testing::WithParamInterface<UnwritableCase> {
 protected:
  // The order matters: the tmpfs is mounted before the database is created, as a later mount would
  // hide it, and write access is taken away last, once the contents are in place.
  void SetUp() override {
    const UnwritableCase& unwritable = GetParam();
    if (unwritable.unprivileged && geteuid() != 0) {
      GTEST_SKIP() << "needs root, to make a file the unprivileged caller cannot write";
    }
    if (unwritable.kind == Unwritable::kReadOnlyFileSystem) {
      if (mount("tmpfs", commonFiles().c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
      }
      // Set only after the mount succeeded. TearDown also runs when a later assertion ends SetUp
      // early, and then still unmounts.
      mounted_ = true;
    }
    path_ = prepareDatabaseFolder();
    createCurrentDatabase(path_);
    // APP brings three dependencies, APP-D0 to APP-D2; with KEEP that makes two top-level
    // products, the count the listing must give.
    addProductTree(path_, "APP", 3);
    addProduct(path_, "KEEP", "2.0", "64Bit");
    for (const fs::path& folder : {commonFiles(), commonFiles() / "Zarbo", databaseFolder()}) {
      addTraverse(folder);
    }

    switch (unwritable.kind) {
      case Unwritable::kFileMode:
        // The caller may read the file but not write it. Owning the folder, it could create a
        // journal there, so the file's mode is the only obstacle.
        ASSERT_EQ(chmod(path_.c_str(), 0644), 0);
        ASSERT_EQ(chown(databaseFolder().c_str(), kNobody, kNobody), 0);
        break;
      case Unwritable::kFolderMode:
        ASSERT_EQ(chmod(path_.c_str(), 0666), 0);
        ASSERT_EQ(chmod(databaseFolder().c_str(), 0755), 0);
        break;
      case Unwritable::kReadOnlyFileSystem:
        // A remount changes the flags and keeps the contents, so the database just written stays
        // readable.
        ASSERT_EQ(mount("tmpfs", commonFiles().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr),
                  0)
            << strerror(errno);
        break;
    }
  }

  void TearDown() override {
    // A lazy detach works even while something in the mount is still in use.
    if (mounted_) umount2(commonFiles().c_str(), MNT_DETACH);
  }

  std::string path_;
  bool mounted_ = false;
};

TEST_P(UnwritableFileTest, ReadsWorkAndARemovalSaysPermissionDeniedWithTheFileUnchanged) {
  // Both snapshots are taken after SetUp changed the modes, so a difference later comes from the
  // sessions.
  const uint64_t before = fileHash(path_);
  const std::set<std::string> entriesBefore = folderEntries(databaseFolder());

  // A process that gives up root cannot take it back, so the sessions run in a child and the test
  // itself keeps the rights that its cleanup needs.
  const ChildReport report = runChecksInChild(
      [](ChildChecks& checks) {
        for (const int writable : {1, 0}) {
          const std::string label = writable ? "writable session: " : "read-only session: ";
          const char* session = nullptr;
          const int32_t opened = vekDbCreateSession(&session, writable);
          checks.expectEq(opened, VEKDB_OK, label + "open");
          if (opened != VEKDB_OK) continue;

          const char* value = nullptr;
          checks.expectEq(
              vekDbGetProductMetaInfo(session, "APP", "1.0", Family64Bit, MetaInfoKeyName, &value),
              VEKDB_OK, label + "lookup");
          checks.expectTrue(value != nullptr && std::string(value) == "APP name",
                            label + "lookup gave another value");
          TopLevelProduct** products = nullptr;
          int32_t* count = nullptr;
          const int32_t listed = vekDbGetAllTopLevelProducts(session, &products, &count);
          checks.expectEq(listed, VEKDB_OK, label + "listing");
          // The count is read only after a successful listing; until then the pointer may still be
          // null.
          if (listed == VEKDB_OK) checks.expectEq(*count, 2, label + "products listed");

          // A read-only session never removes anything and says so with VEKDB_OK; a writable
          // one that could not write must not claim the product is gone.
          checks.expectEq(vekDbDeleteTopLevelProduct(session, "APP", "1.0", Family64Bit),
                          writable ? VEKDB_PERMISSION_DENIED : VEKDB_OK, label + "removal");
          // The refused removal must not leave the product half removed in the session's own view
          // either.
          checks.expectEq(
              vekDbGetProductMetaInfo(session, "APP", "1.0", Family64Bit, MetaInfoKeyName, &value),
              VEKDB_OK, label + "lookup after the removal");
          checks.expectEq(vekDbCloseSession(session), VEKDB_OK, label + "close");
        }
      },
      {GetParam().unprivileged, 120});

  // Checked before passed(), so that an environment where root cannot be dropped skips the test
  // instead of failing it.
  if (report.outcome == ChildReport::kCannotDropRoot) GTEST_SKIP() << report.failures;
  EXPECT_TRUE(report.passed()) << report.failures;
  EXPECT_EQ(fileHash(path_), before) << "the file was written";
  EXPECT_EQ(folderEntries(databaseFolder()), entriesBefore) << "a journal or file was left";
}

INSTANTIATE_TEST_SUITE_P(Cases, UnwritableFileTest, ::testing::ValuesIn(kUnwritableCases),
                         [](const auto& info) { return std::string(info.param.name); });

class RefusedDeleteTest : public CommonFilesTest {};

TEST_F(RefusedDeleteTest, ATriggerThatRaisesAnErrorGivesConstraintAndKeepsTheProduct) {
  const std::string path = prepareDatabaseFolder();
  createCurrentDatabase(path);
  addProductTree(path, "APP", 3);
  // The trigger is stored in the database file, so it fires for the session's connection too.
  // RAISE(ABORT) undoes only the failing statement; deletes made earlier in the same transaction
  // would stay unless the whole transaction is rolled back.
  execSql(path,
          "CREATE TRIGGER keep BEFORE DELETE ON product_installation_info "
          "BEGIN SELECT RAISE(ABORT, 'kept'); END;");

  const char* session = nullptr;
  ASSERT_EQ(vekDbCreateSession(&session, 1), VEKDB_OK);
  EXPECT_EQ(vekDbDeleteTopLevelProduct(session, "APP", "1.0", Family64Bit), VEKDB_CONSTRAINT);
  EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
  // All four rows, APP and its three dependencies, must remain: a removal refused at one product
  // may not take others of the tree with it.
  EXPECT_EQ(query(path, "SELECT SAPCode FROM product_installation_info ORDER BY SAPCode"),
            (Rows{{"APP"}, {"APP-D0"}, {"APP-D1"}, {"APP-D2"}}));
}

}  // namespace
}  // namespace vekdb_test
