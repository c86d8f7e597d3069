// Running the tool on POSIX: fork and exec, with pipes read through poll.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "ToolRunner.h"

namespace vekdb_test {

namespace {

constexpr uid_t kNobody = 65534;

struct Pipe {
  int read = -1;
  int write = -1;
  bool open() {
    int ends[2];
    if (pipe(ends) != 0) return false;
    read = ends[0];
    write = ends[1];
    return true;
  }
};

// Forks vekdb with stdout and stderr on the given descriptors; -1 when it could not start.
pid_t startTool(const std::vector<std::string>& arguments, const ToolOptions& options, int out,
                int err, const std::vector<int>& closeInChild) {
  const ToolCommandLine commandLine(arguments);
  // Opened while still root and run through the descriptor: the unprivileged user may not be able
  // to reach the program by its path, as when the build lies under a folder only its owner enters.
  const int program = open(commandLine.argv()[0], O_RDONLY | O_CLOEXEC);

  const pid_t child = fork();
  if (child != 0) {
    if (program >= 0) close(program);
    return child;
  }
  const int devNull = open("/dev/null", O_RDONLY);
  if (devNull >= 0) dup2(devNull, 0);
  if (!options.stdoutFile.empty()) {
    out = open(options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) _exit(126);
  }
  dup2(out, 1);
  dup2(err, 2);
  for (const int fd : closeInChild) close(fd);
  for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
  if (options.unprivileged &&
      (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
    _exit(126);
  }
  if (program >= 0) fexecve(program, commandLine.argv(), environ);
  _exit(127);
}

// Reads both descriptors to their end together, so that neither can fill up and stall the child.
void drain(int out, int err, ToolRun& run) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 0;
  for (pollfd& fd : fds) open += fd.fd >= 0 ? 1 : 0;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

void waitFor(pid_t child, ToolRun& run) {
  int waitStatus = 0;
  if (child > 0 && waitpid(child, &waitStatus, 0) == child) {
    if (WIFEXITED(waitStatus)) run.status = WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) run.signal = WTERMSIG(waitStatus);
  }
}

}  // namespace

ToolRun runTool(const std::vector<std::string>& arguments, const ToolOptions& options) {
  ToolRun run;
  Pipe out;
  Pipe err;
  if (!out.open()) return run;
  if (!err.open()) {
    close(out.read);
    close(out.write);
    return run;
  }
  const pid_t child = startTool(arguments, options, out.write, err.write, {out.read, err.read});
  close(out.write);
  close(err.write);
  drain(out.read, err.read, run);
  waitFor(child, run);
  return run;
}

struct StalledTool::Child {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};

StalledTool::StalledTool(const std::vector<std::string>& arguments, const Environment& environment)
    : child_(std::make_unique<Child>()) {
  Pipe out;
  Pipe err;
  if (!out.open() || !err.open()) return;
  child_->pid = startTool(arguments, ToolOptions{environment, false, {}}, out.write, err.write,
                          {out.read, err.read});
  close(out.write);
  close(err.write);
  child_->out = out.read;
  child_->err = err.read;
}

StalledTool::~StalledTool() {
  if (child_->pid > 0) {
    kill(child_->pid, SIGKILL);
    waitpid(child_->pid, nullptr, 0);
  }
  if (child_->out >= 0) close(child_->out);
  if (child_->err >= 0) close(child_->err);
}

bool StalledTool::waitUntilStalled() {
  const int capacity = child_->out >= 0 ? fcntl(child_->out, F_GETPIPE_SZ) : -1;
  if (capacity <= 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    int pending = 0;
    if (ioctl(child_->out, FIONREAD, &pending) != 0) return false;
    if (pending >= capacity) return true;
    // Looked at without reaping it, so that finish() still learns how it ended.
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(child_->pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
        info.si_pid != 0) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool StalledTool::interrupt() {
  sendSignal(SIGINT);
  return true;
}

void StalledTool::sendSignal(int signal) {
  if (child_->pid > 0) kill(child_->pid, signal);
}

void StalledTool::closeStdout() {
  if (child_->out >= 0) close(child_->out);
  child_->out = -1;
}

ToolRun StalledTool::finish() {
  ToolRun run;
  drain(child_->out, child_->err, run);
  child_->out = -1;
  child_->err = -1;
  waitFor(child_->pid, run);
  child_->pid = -1;
  return run;
}

}  // namespace vekdb_test
