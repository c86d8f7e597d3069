#include "PtyRun.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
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
int drainUntilExit(ChildProcess& child, const std::vector<std::pair<int, std::string*>>& sources) {
  for (const auto& source : sources) fcntl(source.first, F_SETFL, O_NONBLOCK);
  while (!child.ended()) {
    std::vector<pollfd> fds;
    for (const auto& source : sources) fds.push_back({source.first, POLLIN, 0});
    (void)poll(fds.data(), fds.size(), 20);
    for (const auto& source : sources) (void)readAvailable(source.first, *source.second);
  }
  for (const auto& source : sources) (void)readAvailable(source.first, *source.second);
  return child.wait().status;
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
  const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
  if (slave < 0) return run;
  ProgramOptions program;
  program.controllingTerminal = slave;
  program.out = options.stdoutOnTerminal ? slave : outPipe[1];
  program.err = options.stderrOnTerminal ? slave : errPipe[1];
  program.environment = options.environment;
  program.unset = options.unset;
  ChildProcess child(toolCommand(arguments), program);
  for (const int fd : {outPipe[1], errPipe[1]}) {
    if (fd >= 0) close(fd);
  }
  std::vector<std::pair<int, std::string*>> sources{{master, &run.terminal}};
  if (outPipe[0] >= 0) sources.emplace_back(outPipe[0], &run.out);
  if (errPipe[0] >= 0) sources.emplace_back(errPipe[0], &run.err);
  if (child.started()) run.status = drainUntilExit(child, sources);
  for (const auto& source : sources) close(source.first);
  close(slave);
  return run;
}

}  // namespace vekdb_test
