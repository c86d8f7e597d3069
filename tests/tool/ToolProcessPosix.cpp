// Running the tool on POSIX: a child process with pipes read through poll.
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

// Runs the tool as a child process whose stdout and stderr are pipes. A plain run starts the
// child, closes its own copies of the writing ends, drains both reading ends, then waits for the
// exit status. A stalled run keeps the reading ends unread in its Child until finish() drains them
// and waits in the same order. A reading end of -1 means there is no pipe to read.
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

// Starts vekdb with stdout and stderr on the given descriptors.
std::unique_ptr<ChildProcess> startTool(const std::vector<std::string>& arguments,
                                        const ToolOptions& options, int out, int err) {
  ProgramOptions program;
  program.environment = options.environment;
  program.unprivileged = options.unprivileged;
  program.out = out;
  program.err = err;
  program.stdoutFile = options.stdoutFile;
  program.folder = options.folder;
  return std::make_unique<ChildProcess>(toolCommand(arguments), program);
}

// Reads both descriptors to their end together, so that neither can fill up and stall the child.
void drain(int out, int err, ToolRun& run) {
  pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open = 0;
  // poll skips a negative descriptor, so such a pipe is not counted: with out = -1 and err = 5 the
  // loop runs until that one pipe ends.
  for (pollfd& fd : fds) open += fd.fd >= 0 ? 1 : 0;
  while (open > 0) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a hang-up without data has to reach read(),
      // whose 0 marks the end.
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

void waitFor(ChildProcess& child, ToolRun& run) {
  const ChildEnd end = child.wait();
  run.status = end.status;
  run.signal = end.signal;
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
  const std::unique_ptr<ChildProcess> child = startTool(arguments, options, out.write, err.write);
  // As long as this process held a writing end, read() would not return 0 after the child's end
  // and drain() would not come back.
  close(out.write);
  close(err.write);
  {
    // The pipes end when the child does, killed or not; it is reaped only after the watch.
    const RunDeadline deadline(*child, options.timeLimit);
    drain(out.read, err.read, run);
    run.timedOut = deadline.expired();
  }
  waitFor(*child, run);
  return run;
}

struct StalledTool::Child {
  std::unique_ptr<ChildProcess> process;
  int out = -1;
  int err = -1;
};

StalledTool::StalledTool(const std::vector<std::string>& arguments, const Environment& environment)
    : child_(std::make_unique<Child>()) {
  Pipe out;
  Pipe err;
  if (!out.open() || !err.open()) return;
  child_->process = startTool(arguments, ToolOptions{environment, false, {}}, out.write, err.write);
  close(out.write);
  close(err.write);
  child_->out = out.read;
  child_->err = err.read;
}

StalledTool::~StalledTool() {
  child_->process.reset();
  if (child_->out >= 0) close(child_->out);
  if (child_->err >= 0) close(child_->err);
}

bool StalledTool::waitUntilStalled() {
  // The kernel tells the pipe's size: at 65536, the child counts as stalled once 65536 bytes lie
  // unread. After closeStdout() there is no pipe to ask about, and the answer is false.
  const int capacity = child_->out >= 0 ? fcntl(child_->out, F_GETPIPE_SZ) : -1;
  if (capacity <= 0) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (std::chrono::steady_clock::now() < deadline) {
    int pending = 0;
    if (ioctl(child_->out, FIONREAD, &pending) != 0) return false;
    // Tested before the child's end, so a full pipe counts as stalled even if the child has ended
    // since.
    if (pending >= capacity) return true;
    if (child_->process == nullptr || child_->process->ended()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool StalledTool::interrupt() {
  sendSignal(SIGINT);
  return true;
}

void StalledTool::sendSignal(int signal) {
  if (child_->process != nullptr) child_->process->sendSignal(signal);
}

void StalledTool::closeStdout() {
  if (child_->out >= 0) close(child_->out);
  child_->out = -1;
}

ToolRun StalledTool::finish() {
  ToolRun run;
  // Reading comes before waiting, since a child blocked on a full pipe cannot end until there is
  // room.
  drain(child_->out, child_->err, run);
  // drain() closed both descriptors; forgetting them keeps the destructor from closing numbers
  // that may have been reused.
  child_->out = -1;
  child_->err = -1;
  if (child_->process != nullptr) waitFor(*child_->process, run);
  return run;
}

}  // namespace vekdb_test
