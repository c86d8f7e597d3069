#include "ToolProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace vekdb_bench {

namespace {

double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

}  // namespace

std::string toolPath() {
  const char* chosen = std::getenv("VEKDB_BENCH_TOOL");
  if (chosen != nullptr && *chosen != '\0') return chosen;
#ifdef VEKDB_BENCH_TOOL
  return VEKDB_BENCH_TOOL;
#else
  return "";
#endif
}

bool runToolProcess(const std::string& tool, const std::vector<std::string>& arguments,
                    double& cpuSeconds, std::string& error) {
  std::vector<std::string> words{tool};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    error = "cannot start " + tool + ": " + std::strerror(spawned);
    return false;
  }
  int status = 0;
  rusage usage{};
  pid_t waited = 0;
  do {
    waited = wait4(child, &status, 0, &usage);
  } while (waited < 0 && errno == EINTR);
  if (waited != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = tool;
    for (const std::string& argument : arguments) error += " " + argument;
    error += " failed";
    return false;
  }
  cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  return true;
}

}  // namespace vekdb_bench
