// Runs the built vekdb program as a child process and collects what it printed.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace vekdb_test {

using Environment = std::vector<std::pair<std::string, std::string>>;

struct ToolRun {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  int signal = 0;   // the signal that ended it, if any
  std::string out;
  std::string err;

  // For failure messages.
  std::string describe() const;
};

struct ToolOptions {
  Environment environment;  // set in the child only
  // Run as user and group 65534 (nobody): the tests run as root, who may write any file.
  bool unprivileged = false;
  // When set, stdout goes to this file (say /dev/full) instead of being collected.
  std::string stdoutFile;
};

// Runs vekdb with the arguments. The child inherits the test's environment otherwise, and reads
// nothing from stdin.
ToolRun runTool(const std::vector<std::string>& arguments, const ToolOptions& options);
ToolRun runTool(const std::vector<std::string>& arguments, const Environment& environment = {});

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
  void sendSignal(int signal);
  // Closes the reading end, so that the child's next write fails.
  void closeStdout();
  // Waits for the child to end; `out` holds what was in the pipe when it was closed or read.
  ToolRun finish();

 private:
  pid_t child_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string outText_;
};

}  // namespace vekdb_test
