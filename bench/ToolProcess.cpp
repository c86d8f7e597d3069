/*
 * Starts the measuring program with the tool's command line, reads the one line of figures it
 * prints through a pipe, and converts them to seconds and bytes. The usage is filled in only after
 * the spawn, the measuring program's own exit, the parsing and the tool's exit status have all
 * passed. Without VEKDB_BENCH_MEASURE at build time, a run fails with a message.
 */
#include "ToolProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace vekdb_bench {

namespace {

std::string commandText(const std::string& tool, const std::vector<std::string>& arguments) {
  std::string text = tool;
  for (const std::string& argument : arguments) text += " " + argument;
  return text;
}

// Reads everything the child writes to the pipe, then waits for it; false unless it exited 0.
bool readAndWait(pid_t child, int pipe, std::string& output) {
  char buffer[256];
  for (;;) {
    const ssize_t got = ::read(pipe, buffer, sizeof buffer);
    if (got > 0) {
      output.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      // End of file and a real read error both end the loop, and the child is still waited for, so
      // it does not remain a zombie.
      break;
    }
  }
  int status = 0;
  pid_t waited = 0;
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  return waited == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string toolPath() {
  const char* chosen = std::getenv("VEKDB_BENCH_TOOL");
  // A variable set to nothing counts as unset here, so the built-in path still applies.
  if (chosen != nullptr && *chosen != '\0') return chosen;
#ifdef VEKDB_BENCH_TOOL
  return VEKDB_BENCH_TOOL;
#else
  return "";
#endif
}

std::string beforeToolPath() {
  const char* chosen = std::getenv("VEKDB_BENCH_BEFORE_TOOL");
  return chosen != nullptr ? chosen : "";
}

bool runToolProcess(const std::string& tool, const std::vector<std::string>& arguments,
                    int expectedStatus, ToolUsage& usage, std::string& error) {
#ifndef VEKDB_BENCH_MEASURE
  (void)tool;
  (void)arguments;
  (void)expectedStatus;
  (void)usage;
  error = "the measuring program was not built";
  return false;
#else
  std::vector<std::string> words{VEKDB_BENCH_MEASURE, tool};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of words, which must not change or go away before the
  // spawn.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int ends[2];
  // Close-on-exec keeps the pipe's own descriptors out of the started program; the duplicate made
  // on its standard output does not inherit the flag.
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  // posix_spawn returns the error number itself, so the message is made from that and not from
  // errno.
  if (spawned != 0) {
    ::close(ends[0]);
    error = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
    return false;
  }
  std::string output;
  // Reading ends only once no write end is open, which is why the parent has closed its own by
  // now.
  const bool measured = readAndWait(child, ends[0], output);
  ::close(ends[0]);
  int status = -1;
  long peakKilobytes = 0;
  long long userMicroseconds = 0;
  long long systemMicroseconds = 0;
  std::istringstream fields(output);
  if (!measured || !(fields >> status >> peakKilobytes >> userMicroseconds >> systemMicroseconds)) {
    error = "cannot measure " + commandText(tool, arguments);
    return false;
  }
  if (status != expectedStatus) {
    error = commandText(tool, arguments) + " ended with status " + std::to_string(status) +
            ", not " + std::to_string(expectedStatus);
    return false;
  }
  // For example, the line "0 20480 150000 50000" gives 0.2 seconds and 20,971,520 bytes.
  usage.cpuSeconds = static_cast<double>(userMicroseconds + systemMicroseconds) / 1e6;
  usage.peakBytes = static_cast<double>(peakKilobytes) * 1024;
  return true;
#endif
}

}  // namespace vekdb_bench
