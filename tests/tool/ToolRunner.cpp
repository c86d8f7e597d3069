/*
 * Holds what both platforms' runners share: the command line, the reading of a result, and a
 * watcher thread that kills a child at its time limit unless the RunDeadline is destroyed first.
 */
#include "ToolRunner.h"

#include <csignal>

namespace vekdb_test {

std::string ToolRun::describe() const {
  return std::string(timedOut ? "killed after its time limit, " : "") + "exit status " +
         std::to_string(status) + (signal != 0 ? " (signal " + std::to_string(signal) + ")" : "") +
         "\n--- stdout\n" + out + "--- stderr\n" + err;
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
  ToolOptions options;
  options.environment = environment;
  return runTool(arguments, options);
}

RunDeadline::RunDeadline(ChildProcess& child, std::chrono::milliseconds limit) {
  // Without a limit no thread starts, and expired() stays false.
  if (limit.count() <= 0) return;
  watcher_ = std::thread([this, &child, limit] {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!finished_.wait_for(lock, limit, [this] { return done_; })) {
      // Set before the kill, so that a runner whose pipes end because of it already finds
      // expired() true.
      expired_ = true;
      child.kill();
    }
  });
}

RunDeadline::~RunDeadline() {
  {
    // Under the lock, done_ cannot change between the watcher's check and its sleep, which would
    // lose the notification.
    const std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  finished_.notify_one();
  // The watcher uses this object and the child, so it must end before either goes.
  if (watcher_.joinable()) watcher_.join();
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
