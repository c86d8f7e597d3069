// A full disk: a small tmpfs mounted as the common-files folder and filled up. Creating the
// database must fail cleanly and leave no half-made file behind; on a file that is already
// there, reads go on and a removal that cannot write says so and loses nothing.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "fault/FaultSupport.h"
#include "support/Files.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

class FullDiskTest : public CommonFilesTest {
 protected:
  void SetUp() override {
    if (mount("tmpfs", commonFiles().c_str(), "tmpfs", 0, "size=512k") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
    }
    mounted_ = true;
    filler_ = (commonFiles() / "filler").string();
  }
  void TearDown() override {
    if (mounted_) umount2(commonFiles().c_str(), MNT_DETACH);
  }

  // Fills the file system, then gives back `room` bytes.
  void fillLeaving(off_t room) {
    const int fd = open(filler_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'f');
    off_t written = 0;
    for (;;) {
      const ssize_t n = write(fd, block.data(), block.size());
      if (n <= 0) break;
      written += n;
    }
    ASSERT_EQ(errno, ENOSPC);
    ASSERT_EQ(ftruncate(fd, written > room ? written - room : 0), 0);
    close(fd);
  }

  void makeRoom() { unlink(filler_.c_str()); }

  bool leftovers() const {
    return fileExists(databasePath()) || fileExists(databasePath() + "-journal");
  }

  bool mounted_ = false;
  std::string filler_;
};

TEST_F(FullDiskTest, CreatingTheDatabaseFailsCleanlyAndLeavesNoHalfMadeFile) {
  int failed = 0;
  for (const off_t room : {0, 4096, 8192, 16384, 32768, 49152, 65536, 98304}) {
    SCOPED_TRACE("room " + std::to_string(room));
    fillLeaving(room);
    const char* session = nullptr;
    const int32_t opened = vekDbCreateSession(&session, 1);
    ASSERT_TRUE(isDefinedResult(opened)) << opened;
    if (opened == VEKDB_OK) {
      // The schema fitted: the file is whole, and as this session made it, it goes at close.
      EXPECT_EQ(integrityCheck(databasePath()), "ok");
      EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
    } else {
      ++failed;
      EXPECT_TRUE(opened == VEKDB_IO_ERROR || opened == VEKDB_PERMISSION_DENIED) << opened;
      EXPECT_EQ(session, nullptr);
    }
    EXPECT_FALSE(leftovers());
    makeRoom();
  }
  RecordProperty("refused_for_want_of_room", failed);
  EXPECT_GE(failed, 3);

  // With room again the same call succeeds: the full disk was the only fault.
  const char* session = nullptr;
  ASSERT_EQ(vekDbCreateSession(&session, 1), VEKDB_OK);
  EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
  EXPECT_FALSE(leftovers());
}

TEST_F(FullDiskTest, OnAFullDiskAnExistingFileIsReadAndARemovalFailsWithoutLoss) {
  const std::string path = prepareDatabaseFolder();
  createCurrentDatabase(path);
  addProductTree(path, "APP", 5);
  addProduct(path, "KEEP", "1.0", "64Bit");
  const std::set<std::string> before = allRows(path);
  fillLeaving(0);

  const char* session = nullptr;
  ASSERT_EQ(vekDbCreateSession(&session, 1), VEKDB_OK);
  const char* value = nullptr;
  EXPECT_EQ(vekDbGetProductMetaInfo(session, "APP", "1.0", Family64Bit, MetaInfoKeyName, &value),
            VEKDB_OK);
  EXPECT_STREQ(value, "APP name");
  TopLevelProduct** products = nullptr;
  int32_t* count = nullptr;
  EXPECT_EQ(vekDbGetAllTopLevelProducts(session, &products, &count), VEKDB_OK);
  EXPECT_EQ(vekDbDeleteTopLevelProduct(session, "APP", "1.0", Family64Bit), VEKDB_IO_ERROR);
  EXPECT_EQ(integrityCheck(path), "ok");
  EXPECT_EQ(allRows(path), before);

  makeRoom();
  EXPECT_EQ(vekDbDeleteTopLevelProduct(session, "APP", "1.0", Family64Bit), VEKDB_OK);
  EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
  EXPECT_EQ(query(path, "SELECT SAPCode FROM product_installation_info"), Rows{{"KEEP"}});
}

}  // namespace
}  // namespace vekdb_test
