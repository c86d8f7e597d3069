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

ToolCommandLine::ToolCommandLine(const std::vector<std::string>& arguments) : words_{VEKDB_TOOL} {
  words_.insert(words_.end(), arguments.begin(), arguments.end());
  for (std::string& word : words_) pointers_.push_back(word.data());
  pointers_.push_back(nullptr);
}

Environment temporaryFolderEnvironment(const std::string& folder) {
#if defined(_WIN32)
  return {{"TMP", folder}, {"TEMP", folder}};
#else
  return {{"TMPDIR", folder}};
#endif
}

}  // namespace vekdb_test
