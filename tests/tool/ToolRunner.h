// Runs the built vekdb program as a child process and collects what it printed.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vekdb_test {

struct ToolRun {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  int signal = 0;   // the signal that ended it, if any
  std::string out;
  std::string err;

  // For failure messages.
  std::string describe() const;
};

// Runs vekdb with the arguments; `environment` entries are set in the child only. The child
// inherits the test's environment otherwise, and reads nothing from stdin.
ToolRun runTool(const std::vector<std::string>& arguments,
                const std::vector<std::pair<std::string, std::string>>& environment = {});

}  // namespace vekdb_test
