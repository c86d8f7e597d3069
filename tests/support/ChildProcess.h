// The tests' child processes, started one way: a program (fork and exec on POSIX,
// CreateProcessW on Windows) or, on POSIX, a function run in a forked child. Either can run as
// the unprivileged user, as an administrator's program does not; a forked child runs the
// sanitizer's leak check before it leaves, which its _exit would skip.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#if !defined(_WIN32)
#include <sys/types.h>
#endif

namespace vekdb_test {

using Environment = std::vector<std::pair<std::string, std::string>>;

// The user and group that the unprivileged children run as (nobody): the tests run as root,
// who may write any file.
inline constexpr unsigned kNobody = 65534;

// How a child ended.
struct ChildEnd {
  int status = -1;  // the exit status (on Windows the exit code); -1 when it did not exit
  int signal = 0;   // the signal that ended it (POSIX)
};

#if defined(_WIN32)
using Stream = void*;  // a handle the child inherits
inline const Stream kNoStream = nullptr;
#else
using Stream = int;  // a descriptor the child inherits
inline constexpr Stream kNoStream = -1;
#endif

struct ProgramOptions {
  Environment environment;         // set in the child
  std::vector<std::string> unset;  // removed from the child's environment
  // stdin reads the null device unless `in` names a stream; stdout and stderr are the test's
  // own unless `out` and `err` name others, or `stdoutFile` a file (say /dev/full) to write.
  Stream in = kNoStream;
  Stream out = kNoStream;
  Stream err = kNoStream;
  std::string stdoutFile;
  // POSIX only:
  bool unprivileged = false;     // run as kNobody, with no supplementary groups
  std::string folder;            // the working folder, when not the test's
  std::vector<int> inherited;    // descriptors left open in the child, at their numbers; every
                                 // other one above stderr is closed
  int controllingTerminal = -1;  // a terminal's descriptor: the child leads a new session on it
};

#if !defined(_WIN32)
struct ChildOptions {
  bool unprivileged = false;      // run the body as kNobody, with no supplementary groups
  unsigned timeLimitSeconds = 0;  // killed by SIGALRM after this long; 0 for no limit
};

// The exit status of a forked child that could not give up root, and of one whose body leaked
// (the sanitizer's report is on its stderr).
inline constexpr int kCannotDropRootStatus = 77;
inline constexpr int kLeakedStatus = 78;

// Forks a child that runs `body` and leaves with _exit and the status `body` returns, so that
// nothing of the test framework runs twice. -1 when fork failed.
pid_t forkChild(const std::function<int()>& body, const ChildOptions& options = {});

// Waits for a child of this process to end.
ChildEnd waitForEnd(pid_t child);
// The exit status of a child, or -1 when it did not exit normally (a crash, a kill).
int waitForChild(pid_t child);
#endif

class ChildProcess {
 public:
  // Starts the program `command[0]` (a path, or a name looked up in PATH) with the rest of
  // `command` as its arguments. The program is opened by this process and run through the
  // descriptor, so that an unprivileged child runs it also from a folder only root may enter.
  ChildProcess(const std::vector<std::string>& command, const ProgramOptions& options = {});
#if !defined(_WIN32)
  // Forks a child that runs `body`, as forkChild does.
  explicit ChildProcess(const std::function<int()>& body, const ChildOptions& options = {});
#endif
  ~ChildProcess();  // kills the child if it is still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const;
  // Whether the child has ended, without taking its end from wait().
  bool ended();
  // Waits for the child to end; later calls give the same end.
  ChildEnd wait();
  // Ends the child at once (SIGKILL, TerminateProcess).
  void kill();
#if !defined(_WIN32)
  void sendSignal(int signal);
  pid_t id() const { return pid_; }
#endif

 private:
#if defined(_WIN32)
  void* process_ = nullptr;
#else
  pid_t pid_ = -1;
#endif
  bool waited_ = false;
  ChildEnd end_;
};

}  // namespace vekdb_test
