#include "ToolRunner.h"

#include <csignal>

namespace vekdb_test {

std::string ToolRun::describe() const {
  return "exit status " + std::to_string(status) +
         (signal != 0 ? " (signal " + std::to_string(signal) + ")" : "") + "\n--- stdout\n" + out +
         "--- stderr\n" + err;
}

bool ToolRun::endedByInterrupt() const {
#if defined(_WIN32)
  // Wine's default handler ends the process with 0.
  return status == kInterruptedExitCode || status == 0;
#else
  return signal == SIGINT;
#endif
}

ToolRun runTool(const std::vector<std::string>& arguments, const Environment& environment) {
  return runTool(arguments, ToolOptions{environment, false, {}});
}

std::vector<std::string> toolCommand(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{VEKDB_TOOL};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

Environment temporaryFolderEnvironment(const std::string& folder) {
#if defined(_WIN32)
  return {{"TMP", folder}, {"TEMP", folder}};
#else
  return {{"TMPDIR", folder}};
#endif
}

}  // namespace vekdb_test
