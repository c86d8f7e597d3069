// The POSIX stand-ins for the write-access test and for removing registered paths when the
// process is interrupted. Each case runs in a forked child, which the signal then ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/Platform.h"
#include "platform/ToolPlatform.h"
#include "platform/posix/Utf.h"
#include "support/ChildProcess.h"
#include "support/Files.h"
#include "support/TestFolder.h"

namespace vekdb_test {
namespace {

namespace fs = std::filesystem;
using platform::WriteAccess;

// Callers take c_str() of the returned temporary. It lives until the end of the full expression,
// so the pointer holds for that call but must not be kept.
std::u16string wide(const std::string& utf8) {
  return platform::utf::toUtf16(utf8.data(), utf8.size());
}

// How a child that ran `body` ended: its exit status, or 128 plus the signal that ended it.
int inChild(const std::function<int()>& body, const ChildOptions& options = {}) {
  const ChildEnd end = ChildProcess(body, options).wait();
  // SIGTERM is 15, so a child ended by it gives 143, while a plain return of 1 stays 1.
  return end.signal != 0 ? 128 + end.signal : end.status;
}

// The answer travels back as the child's exit status, so callers compare it with the enum value
// cast to int. Capturing by reference is fine because inChild waits for the child before `path`
// can go.
int accessAsNobody(const std::string& path) {
  ChildOptions unprivileged;
  unprivileged.unprivileged = true;
  return inChild([&] { return static_cast<int>(platform::writeAccess(wide(path).c_str())); },
                 unprivileged);
}

TEST(PlatformWriteAccessTest, TheFileAndItsFolderMustBothTakeWrites) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make files another user cannot write";
  TestFolder folder;
  // The other user must pass through the parent to reach each case's folder. Without these bits
  // the first case would be denied because of the parent, whatever its own modes say.
  fs::permissions(folder.path(), fs::perms::others_exec | fs::perms::others_read,
                  fs::perm_options::add);
  // Each denied row closes one side: 0644 keeps others from writing the file, and 0755 keeps them
  // from creating files beside it.
  const struct {
    const char* name;
    mode_t fileMode;
    mode_t folderMode;
    WriteAccess expected;
  } cases[] = {
      {"file and folder open to all", 0666, 0777, WriteAccess::kWritable},
      {"root's file", 0644, 0777, WriteAccess::kPermissionDenied},
      {"root's folder", 0666, 0755, WriteAccess::kPermissionDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path sub = folder.path() / c.name;
    fs::create_directory(sub);
    const std::string file = (sub / "qzvek.db").string();
    writeFile(file, "data");
    // The modes are set with chmod because it is not subject to the umask, unlike the mode given
    // when a file is created.
    ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
    ASSERT_EQ(chmod(sub.c_str(), c.folderMode), 0);
    EXPECT_EQ(accessAsNobody(file), static_cast<int>(c.expected));
    // Root may write either, whatever the modes say.
    EXPECT_EQ(platform::writeAccess(wide(file).c_str()), WriteAccess::kWritable);
  }
  // Nothing to tell about a file that is not there: the engine will say.
  EXPECT_EQ(platform::writeAccess(wide(folder.file("missing.db")).c_str()), WriteAccess::kWritable);
}

TEST(PlatformWriteAccessTest, AReadOnlyMountIsToldApartFromPermissions) {
  TestFolder folder;
  // Mounting needs privileges, so a refusal skips the test. The new mount hides what the folder
  // held, so the file is written after it and before the remount.
  if (mount("tmpfs", folder.path().c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  }
  const std::string file = folder.file("qzvek.db");
  writeFile(file, "data");
  // MS_REMOUNT changes the flags of the mount in place and keeps the file just written.
  ASSERT_EQ(mount("tmpfs", folder.path().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
  EXPECT_EQ(platform::writeAccess(wide(file).c_str()), WriteAccess::kReadOnlyFileSystem);
  // The mount point is the test folder itself, so it is detached before `folder` is destroyed.
  umount2(folder.path().c_str(), MNT_DETACH);
}

// A folder with two files in it, registered folder first.
struct Registered {
  explicit Registered(const TestFolder& folder)
      : path(folder.path() / "copy"), files{path / "qzvek.db", path / "qzvek.db-journal"} {
    fs::create_directory(path);
    for (const fs::path& file : files) writeFile(file.string(), "x");
  }
  // Meant to run in the child, since the test process should not carry registrations. It stops at
  // the first refusal, and the child then returns 1.
  bool registerAll() const {
    bool all = platform::removeOnInterrupt(wide(path.string()).c_str());
    for (const fs::path& file : files)
      all = all && platform::removeOnInterrupt(wide(file.string()).c_str());
    return all;
  }
  // Must stay declared before `files`: members are initialised in declaration order, and the file
  // names are built from this path.
  fs::path path;
  fs::path files[2];
};

TEST(PlatformInterruptTest, AnInterruptRemovesTheRegisteredPathsAndEndsTheProcess) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signalNumber));
    TestFolder folder;
    const Registered registered(folder);
    // Here 1 means that registration failed and 0 that the process outlived the signal. The
    // expected value for SIGINT, which is 2, is 130.
    EXPECT_EQ(inChild([&] {
                if (!registered.registerAll()) return 1;
                raise(signalNumber);
                return 0;
              }),
              128 + signalNumber);
    EXPECT_FALSE(fs::exists(registered.path));
  }
}

TEST(PlatformInterruptTest, ForgottenPathsAndIgnoredSignalsLeaveEverythingInPlace) {
  TestFolder folder;
  const Registered registered(folder);
  EXPECT_EQ(inChild([&] {
              if (!registered.registerAll()) return 1;
              platform::forgetInterruptRemovals();
              raise(SIGTERM);
              return 0;
            }),
            128 + SIGTERM);
  // Started as by nohup: the hang-up stays ignored, and the process goes on.
  EXPECT_EQ(inChild([&] {
              // Set before registering, as a process started that way would find it. A result of 0
              // shows that raise returned.
              signal(SIGHUP, SIG_IGN);
              if (!registered.registerAll()) return 1;
              raise(SIGHUP);
              return 0;
            }),
            0);
  // One check covers both children, which worked on the same folder.
  for (const fs::path& file : registered.files) EXPECT_TRUE(fs::exists(file));
}

TEST(PlatformInterruptTest, AWriteToAClosedPipeFailsInsteadOfEndingTheProcess) {
  EXPECT_EQ(inChild([] {
              platform::failWritesToClosedPipes();
              int ends[2];
              if (pipe(ends) != 0) return 1;
              // Closing the sole read end makes the next write raise SIGPIPE, which by default
              // would end the child and give 141. The test wants the write to return with EPIPE
              // instead.
              close(ends[0]);
              return write(ends[1], "x", 1) < 0 && errno == EPIPE ? 0 : 2;
            }),
            0);
}

TEST(PlatformInterruptTest, RegistrationIsRefusedWhenFull) {
  EXPECT_EQ(inChild([] {
              // The same path is registered again and again, and each time takes a place. The
              // child keeps the filled list out of the test process.
              for (std::size_t i = 0; i < platform::kInterruptRemovals; ++i) {
                if (!platform::removeOnInterrupt(u"/nonexistent/vekdb")) return 1;
              }
              return platform::removeOnInterrupt(u"/nonexistent/vekdb") ? 2 : 0;
            }),
            0);
}

}  // namespace
}  // namespace vekdb_test
