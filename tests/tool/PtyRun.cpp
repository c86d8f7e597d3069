#include "PtyRun.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "ToolRunner.h"

namespace vekdb_test {

std::string PtyRun::describe() const {
  return "status " + std::to_string(status) + "\nterminal:\n" + terminal + "\nstdout:\n" + out +
         "\nstderr:\n" + err;
}

namespace {

// Appends what `fd` holds now; false once it has nothing more to give.
bool readAvailable(int fd, std::string& sink) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      sink.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && errno == EAGAIN;
  }
}

// Reads every source until the child has ended and nothing is left. The test keeps its own
// descriptor of the terminal open, so that the master does not hang up before the child opens
// its side; the end of the child is therefore what ends the reading.
int drainUntilExit(pid_t child, const std::vector<std::pair<int, std::string*>>& sources) {
  for (const auto& source : sources) fcntl(source.first, F_SETFL, O_NONBLOCK);
  int status = 0;
  bool exited = false;
  while (!exited) {
    std::vector<pollfd> fds;
    for (const auto& source : sources) fds.push_back({source.first, POLLIN, 0});
    (void)poll(fds.data(), fds.size(), 20);
    for (const auto& source : sources) (void)readAvailable(source.first, *source.second);
    exited = waitpid(child, &status, WNOHANG) == child;
  }
  for (const auto& source : sources) (void)readAvailable(source.first, *source.second);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

PtyRun runOnTerminal(const std::vector<std::string>& arguments, const PtyOptions& options) {
  PtyRun run;
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return run;
  const std::string slaveName = ptsname(master);
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  if ((!options.stdoutOnTerminal && pipe(outPipe) != 0) ||
      (!options.stderrOnTerminal && pipe(errPipe) != 0)) {
    return run;
  }
  const ToolCommandLine commandLine(arguments);

  const pid_t child = fork();
  if (child == 0) {
    setsid();
    const int slave = open(slaveName.c_str(), O_RDWR);
    const int devNull = open("/dev/null", O_RDONLY);
    if (slave < 0 || devNull < 0) _exit(126);
    dup2(devNull, 0);
    dup2(options.stdoutOnTerminal ? slave : outPipe[1], 1);
    dup2(options.stderrOnTerminal ? slave : errPipe[1], 2);
    for (const int fd : {slave, devNull, master, outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
      if (fd > 2) close(fd);
    }
    for (const std::string& name : options.unset) unsetenv(name.c_str());
    for (const auto& [name, value] : options.environment) setenv(name.c_str(), value.c_str(), 1);
    execv(commandLine.argv()[0], commandLine.argv());
    _exit(127);
  }
  const int keptSlave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
  for (const int fd : {outPipe[1], errPipe[1]}) {
    if (fd >= 0) close(fd);
  }
  std::vector<std::pair<int, std::string*>> sources{{master, &run.terminal}};
  if (outPipe[0] >= 0) sources.emplace_back(outPipe[0], &run.out);
  if (errPipe[0] >= 0) sources.emplace_back(errPipe[0], &run.err);
  if (child > 0) run.status = drainUntilExit(child, sources);
  for (const auto& source : sources) close(source.first);
  if (keptSlave >= 0) close(keptSlave);
  return run;
}

}  // namespace vekdb_test
