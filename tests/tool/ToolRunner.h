// Runs the built vekdb program as a child process and collects what it printed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"

namespace vekdb_test {

struct ToolRun {
  // The exit status; -1 when the program did not exit normally. On Windows the process's exit
  // code, which for a program ended by Ctrl-C or Ctrl-Break is kInterruptedExitCode.
  int status = -1;
  int signal = 0;  // the signal that ended it, if any (POSIX)
  std::string out;
  std::string err;
  bool timedOut = false;  // killed when ToolOptions::timeLimit ran out

  // For failure messages.
  std::string describe() const;
  // Whether the program ended as an interruption (StalledTool::interrupt) ends it, when it lets
  // the system do so: by SIGINT on POSIX, with STATUS_CONTROL_C_EXIT on Windows (0 under Wine,
  // whose default handler exits with 0, so a caller checks that the output was cut short too).
  bool endedByInterrupt() const;
};

// The exit code of a Windows program that a console control event ended (STATUS_CONTROL_C_EXIT).
inline constexpr int kInterruptedExitCode = static_cast<int>(0xC000013AU);

struct ToolOptions {
  ToolOptions(Environment environment = {}, bool unprivileged = false, std::string stdoutFile = {})
      : environment(std::move(environment)),
        unprivileged(unprivileged),
        stdoutFile(std::move(stdoutFile)) {}

  Environment environment;  // set in the child only
  // Run as kNobody: the tests run as root, who may write any file. POSIX only.
  bool unprivileged = false;
  // When set, stdout goes to this file (say /dev/full) instead of being collected.
  std::string stdoutFile;
  // The child is killed when it has not ended after this long; zero for no limit.
  std::chrono::milliseconds timeLimit{0};
  // The working folder, when not the test's. POSIX only.
  std::string folder;
};

// The built vekdb and the arguments, as ChildProcess takes them.
std::vector<std::string> toolCommand(const std::vector<std::string>& arguments);

// The environment that points the temporary folder of the child at `folder`: TMPDIR on POSIX,
// TMP and TEMP on Windows.
Environment temporaryFolderEnvironment(const std::string& folder);

// Runs vekdb with the arguments. The child inherits the test's environment otherwise, and reads
// nothing from stdin.
ToolRun runTool(const std::vector<std::string>& arguments, const ToolOptions& options);
ToolRun runTool(const std::vector<std::string>& arguments, const Environment& environment = {});

// Kills a child that outlives its time limit, so that a hung run ends as a failed test rather
// than as ctest's timeout of the whole program. Both runners start one beside each run.
class RunDeadline {
 public:
  RunDeadline(ChildProcess& child, std::chrono::milliseconds limit);
  ~RunDeadline();  // stops watching; call before the child is waited for
  RunDeadline(const RunDeadline&) = delete;
  RunDeadline& operator=(const RunDeadline&) = delete;

  bool expired() const { return expired_; }

 private:
  std::mutex mutex_;
  std::condition_variable finished_;
  bool done_ = false;
  std::atomic<bool> expired_{false};
  std::thread watcher_;
};

// vekdb started with a stdout pipe that nobody reads, so that a run whose report is longer than
// the pipe holds stalls in the middle of writing it: the moment to interrupt it, or to close the
// pipe under it.
class StalledTool {
 public:
  StalledTool(const std::vector<std::string>& arguments, const Environment& environment);
  ~StalledTool();  // kills the child if it is still running
  StalledTool(const StalledTool&) = delete;
  StalledTool& operator=(const StalledTool&) = delete;

  // Waits (up to a minute) until the pipe is full; false when the child ended or never filled it.
  bool waitUntilStalled();
  // Interrupts the child as Ctrl-C at its terminal does: SIGINT on POSIX; on Windows the Ctrl-C
  // event, which goes to every process of the console (the test ignores it itself). False when
  // there is no console to send it through, as for a Windows program started without one.
  bool interrupt();
  // Sends the signal (POSIX only).
  void sendSignal(int signal);
  // Closes the reading end, so that the child's next write fails.
  void closeStdout();
  // Waits for the child to end; `out` holds what was in the pipe when it was closed or read.
  ToolRun finish();

 private:
  struct Child;  // the running process and the reading ends of its pipes
  std::unique_ptr<Child> child_;
};

}  // namespace vekdb_test
