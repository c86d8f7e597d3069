// The tests' child processes on POSIX: fork, then exec through a descriptor or run a function.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "support/ChildProcess.h"

#if defined(__SANITIZE_ADDRESS__)
#define VEKDB_TEST_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEKDB_TEST_LEAK_CHECK 1
#endif
#endif
#if defined(VEKDB_TEST_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

namespace vekdb_test {

namespace {

// Supplementary groups first: root's would otherwise stay with the child.
bool dropRoot() {
  return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0 &&
         geteuid() == kNobody;
}

// A name without a slash is looked up in PATH, as execvp does.
std::string programPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= folders.size();) {
    std::size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    const std::string folder = end > start ? folders.substr(start, end - start) : ".";
    const std::string candidate = folder + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return program;
}

// The test's environment with the changes made, as exec takes it: built before the fork, since
// the child may call only what is safe after a fork.
std::vector<std::string> childEnvironment(const ProgramOptions& options) {
  auto replaced = [&](const std::string& entry) {
    const std::string name = entry.substr(0, entry.find('='));
    return std::find(options.unset.begin(), options.unset.end(), name) != options.unset.end() ||
           std::any_of(options.environment.begin(), options.environment.end(),
                       [&](const auto& change) { return change.first == name; });
  };
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!replaced(*entry)) entries.emplace_back(*entry);
  }
  for (const auto& [name, value] : options.environment) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// In the child, between fork and exec: its streams, session, user and folder. Gives the status
// to leave with when one of them could not be had, 0 when all are in place.
int prepareProgramChild(const ProgramOptions& options) {
  if (options.controllingTerminal >= 0 &&
      (setsid() < 0 || ioctl(options.controllingTerminal, TIOCSCTTY, 0) != 0)) {
    return 126;
  }
  const int in = options.in != kNoStream ? options.in : open("/dev/null", O_RDONLY);
  int out = options.out;
  if (!options.stdoutFile.empty()) {
    out = open(options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  if (in < 0 || (!options.stdoutFile.empty() && out < 0)) return 126;
  if (dup2(in, 0) < 0 || (out != kNoStream && dup2(out, 1) < 0) ||
      (options.err != kNoStream && dup2(options.err, 2) < 0)) {
    return 126;
  }
  // Every descriptor of the test's stays out of the program but the ones it is given: a pipe's
  // writing end left open in it would keep the test from seeing that pipe's end.
  (void)close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
  for (const int fd : options.inherited) {
    if (fcntl(fd, F_SETFD, 0) != 0) return 126;
  }
  if (options.unprivileged && !dropRoot()) return 126;
  if (!options.folder.empty() && chdir(options.folder.c_str()) != 0) return 126;
  return 0;
}

}  // namespace

pid_t forkChild(const std::function<int()>& body, const ChildOptions& options) {
  const pid_t child = fork();
  if (child != 0) return child;
  if (options.timeLimitSeconds > 0) alarm(options.timeLimitSeconds);
  if (options.unprivileged) {
    if (!dropRoot()) _exit(kCannotDropRootStatus);
    // A process that changed its user may not be inspected, not even by its own leak check.
    (void)prctl(PR_SET_DUMPABLE, 1);
  }
  int status = body();
#if defined(VEKDB_TEST_LEAK_CHECK)
  if (__lsan_do_recoverable_leak_check() != 0) status = kLeakedStatus;
#endif
  _exit(status);
}

ChildEnd waitForEnd(pid_t child) {
  ChildEnd end;
  int status = 0;
  pid_t waited = -1;
  do {
    waited = child > 0 ? waitpid(child, &status, 0) : -1;
  } while (waited < 0 && errno == EINTR);
  if (waited != child) return end;
  if (WIFEXITED(status)) end.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

int waitForChild(pid_t child) { return waitForEnd(child).status; }

ChildProcess::ChildProcess(const std::vector<std::string>& command, const ProgramOptions& options) {
  if (command.empty()) return;
  const int program = open(programPath(command[0]).c_str(), O_RDONLY | O_CLOEXEC);
  if (program < 0) return;
  std::vector<std::string> arguments = command;
  std::vector<std::string> environment = childEnvironment(options);
  const std::vector<char*> argv = pointersTo(arguments);
  const std::vector<char*> envp = pointersTo(environment);
  pid_ = fork();
  if (pid_ == 0) {
    const int failed = prepareProgramChild(options);
    if (failed != 0) _exit(failed);
    fexecve(program, argv.data(), envp.data());
    _exit(127);
  }
  close(program);
}

ChildProcess::ChildProcess(const std::function<int()>& body, const ChildOptions& options)
    : pid_(forkChild(body, options)) {}

ChildProcess::~ChildProcess() {
  if (started() && !waited_) {
    kill();
    (void)wait();
  }
}

bool ChildProcess::started() const { return pid_ > 0; }

bool ChildProcess::ended() {
  if (!started() || waited_) return true;
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
         info.si_pid != 0;
}

ChildEnd ChildProcess::wait() {
  if (started() && !waited_) {
    end_ = waitForEnd(pid_);
    waited_ = true;
  }
  return end_;
}

void ChildProcess::kill() { sendSignal(SIGKILL); }

void ChildProcess::sendSignal(int signal) {
  if (started() && !waited_) ::kill(pid_, signal);
}

}  // namespace vekdb_test
