// Odd things where the database should be: a FIFO at the database path, and a common-files
// folder whose name is not UTF-8. The open must refuse both at once, without blocking on the
// FIFO and without creating anything anywhere.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "fault/CheckingChild.h"
#include "fault/FaultSupport.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;

// Whether some process holds the FIFO open for reading: a non-blocking open for writing fails
// with ENXIO only while there is no reader.
bool fifoHasAReader(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) close(fd);
  return !(fd < 0 && errno == ENXIO);
}

// Notes every successful open of one path, from any process; a blocked or refused open is not
// one.
class OpenWatch {
 public:
  explicit OpenWatch(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_OPEN) < 0) {
      close(fd_);
      fd_ = -1;
    }
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  bool watching() const { return fd_ >= 0; }
  bool opened() const {
    alignas(inotify_event) char events[4096];
    return fd_ >= 0 && read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_;
};

std::set<std::string> everythingUnder(const fs::path& folder) {
  std::set<std::string> paths;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    paths.insert(fs::relative(entry.path(), folder).string());
  }
  return paths;
}

class OddPathTest : public CommonFilesTest {};

TEST_F(OddPathTest, AFifoAtTheDatabasePathIsRefusedPromptlyAndNeverOpened) {
  const std::string path = prepareDatabaseFolder();
  for (const int writable : {0, 1}) {
    SCOPED_TRACE(writable ? "writable" : "read-only");
    unlink(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const OpenWatch watch(path);
    if (!watch.watching()) ADD_FAILURE() << "cannot watch the FIFO for opens: " << strerror(errno);

    // Opening a FIFO for reading blocks until a writer comes, so the child runs under an alarm.
    const ChildReport report = runChecksInChild(
        [&](ChildChecks& checks) {
          const char* session = reinterpret_cast<const char*>(&checks);
          const int32_t opened = vekDbCreateSession(&session, writable);
          checks.expectEq(opened, VEKDB_IO_ERROR, "open");
          checks.expectTrue(session == reinterpret_cast<const char*>(&checks),
                            "a session was handed out");
          checks.expectTrue(!fifoHasAReader(path), "the FIFO is held open for reading");
          if (opened == VEKDB_OK) (void)vekDbCloseSession(session);
        },
        {false, 5});
    EXPECT_TRUE(report.passed()) << report.failures;
    EXPECT_FALSE(watch.opened()) << "the FIFO was opened";

    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the FIFO was replaced";
    EXPECT_FALSE(fifoHasAReader(path));
    EXPECT_EQ(everythingUnder(commonFiles()),
              (std::set<std::string>{"Zarbo", "Zarbo/vorn", "Zarbo/vorn/qzvek.db"}));
  }
}

struct NotUtf8 {
  const char* name;
  const char* folder;
};

const NotUtf8 kNotUtf8Names[] = {
    {"latin1_e_acute", "caf\xE9"},
    {"lone_continuation_byte", "x\x80y"},
    {"overlong_slash",
     "a\xC0\xAF"
     "b"},
    {"surrogate_half", "s\xED\xA0\x80"},
    {"beyond_U+10FFFF", "big\xF4\x90\x80\x80"},
    {"cut_short_sequence", "cut\xE2\x82"},
};

TEST_F(OddPathTest, AFolderNameThatIsNotUtf8IsRefusedAndNothingIsCreated) {
  for (const NotUtf8& name : kNotUtf8Names) {
    for (const int writable : {0, 1}) {
      SCOPED_TRACE(std::string(name.name) + (writable ? ", writable" : ", read-only"));
      const std::string folder = (commonFiles() / name.folder).string();
      ASSERT_EQ(setenv("CommonProgramFiles(x86)", folder.c_str(), 1), 0);
      const char* session = reinterpret_cast<const char*>(&name);
      const int32_t opened = vekDbCreateSession(&session, writable);
      EXPECT_EQ(opened, VEKDB_PERMISSION_DENIED);
      EXPECT_EQ(session, reinterpret_cast<const char*>(&name));
      if (opened == VEKDB_OK) {
        EXPECT_EQ(vekDbCloseSession(session), VEKDB_OK);
      }
      EXPECT_EQ(everythingUnder(commonFiles()), std::set<std::string>{});
      std::error_code ignored;
      for (const auto& entry : fs::directory_iterator(commonFiles())) {
        fs::remove_all(entry.path(), ignored);
      }
    }
  }
}

}  // namespace
}  // namespace vekdb_test
