/*
 * Drives a program on a pseudo-terminal step by step while collecting its terminal and pipe output
 * in run_. The constructor opens the streams and starts the child; waitFor(), readUntil() and
 * finish() all read through readSome(), so output arrives only while one of them runs. One
 * deadline, set at construction, covers the whole session. finish() comes last, as it reads to the
 * end and collects the exit status; runOnTerminal() shows the usual order of calls.
 */
#include "TerminalSession.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "ToolRunner.h"

namespace vekdb_test {

std::string TerminalRun::screen() const {
  std::string shown = terminal;
  shown.erase(std::remove(shown.begin(), shown.end(), '\r'), shown.end());
  return shown;
}

std::string TerminalRun::describe() const {
  return "exit status " + std::to_string(status) +
         (signal != 0 ? " (signal " + std::to_string(signal) + ")" : "") +
         (prompted ? ", asked" : "") + "\n--- terminal\n" + terminal + "\n--- stdout\n" + out +
         "--- stderr\n" + err;
}

// When a step fails before the child is created, child_ stays empty and started() is false, which
// callers must check.
TerminalSession::TerminalSession(const std::vector<std::string>& command,
                                 const TerminalOptions& options)
    : deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(30)) {
  winsize size{};
  size.ws_col = options.columns;
  size.ws_row = options.rows;
  int slave = -1;
  // The size is passed on only when columns is set; rows alone has no effect.
  if (openpty(&master_, &slave, nullptr, nullptr, options.columns > 0 ? &size : nullptr) != 0) {
    master_ = -1;
    return;
  }
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  if ((!options.stdoutOnTerminal && options.stdoutFile.empty() && pipe(outPipe) != 0) ||
      (!options.stderrOnTerminal && pipe(errPipe) != 0)) {
    close(slave);
    return;
  }
  ProgramOptions program;
  program.controllingTerminal = slave;
  program.in = options.stdinOnTerminal ? slave : kNoStream;
  // A file for stdout takes precedence over stdoutOnTerminal, and no stdout pipe is made for it.
  if (!options.stdoutFile.empty()) {
    program.stdoutFile = options.stdoutFile;
  } else {
    program.out = options.stdoutOnTerminal ? slave : outPipe[1];
  }
  program.err = options.stderrOnTerminal ? slave : errPipe[1];
  program.environment = options.environment;
  program.unset = options.unset;
  program.folder = options.folder;
  child_.emplace(command, program);
  // Only the child holds the terminal's side and the pipes' writing ends now, so that its end
  // shows as theirs.
  for (const int fd : {slave, outPipe[1], errPipe[1]}) {
    // Streams that got no pipe are still -1 here and are skipped.
    if (fd >= 0) close(fd);
  }
  // The pointers lead into run_ of this same object, which is one reason the session must not be
  // copied.
  if (outPipe[0] >= 0) pipes_.emplace_back(outPipe[0], &run_.out);
  if (errPipe[0] >= 0) pipes_.emplace_back(errPipe[0], &run_.err);
}

TerminalSession::~TerminalSession() {
  child_.reset();
  if (master_ >= 0) close(master_);
  for (const auto& source : pipes_) close(source.first);
}

bool TerminalSession::started() const { return child_ && child_->started(); }

bool TerminalSession::readSome(int milliseconds) {
  // The terminal first, then the pipes that are still open.
  std::vector<std::pair<int*, std::string*>> sources;
  // The sources hold pointers to the descriptors, so that a pipe found at its end can be closed
  // and set to -1 in pipes_ itself. The terminal is only flagged as closed; the destructor closes
  // it.
  if (master_ >= 0 && !terminalClosed_) sources.emplace_back(&master_, &run_.terminal);
  for (auto& source : pipes_) {
    if (source.first >= 0) sources.emplace_back(&source.first, source.second);
  }
  if (sources.empty()) return false;
  std::vector<pollfd> fds;
  for (const auto& source : sources) fds.push_back({*source.first, POLLIN, 0});
  // A timeout or an interrupted poll also returns true: the sources are still open, and
  // readUntil() checks the deadline before trying again.
  if (poll(fds.data(), fds.size(), milliseconds) <= 0) return true;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].revents == 0) continue;
    char buffer[4096];
    const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    if (n > 0) {
      sources[i].second->append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      // The end of a pipe, or EIO once the program has let go of the terminal.
      if (sources[i].first == &master_) {
        terminalClosed_ = true;
      } else {
        close(*sources[i].first);
        *sources[i].first = -1;
      }
    }
  }
  return true;
}

// The condition is tested before the deadline, so one that already holds succeeds even when the
// time is up.
bool TerminalSession::readUntil(const std::function<bool()>& done) {
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline_) return false;
    // With no source left, readSome() returns at once; the sleep keeps the loop from spinning
    // while `done` waits for something other than output.
    if (!readSome(50)) usleep(10000);
  }
  return true;
}

// Counts from the start of the session, not from the last wait: to await a second prompt with the
// same text, pass 2. Matches do not overlap, so "aa" stands twice in "aaaa".
bool TerminalSession::waitFor(const std::string& text, std::size_t count) {
  auto seen = [&] {
    std::size_t found = 0;
    for (std::size_t at = run_.terminal.find(text); at != std::string::npos && found < count;
         at = run_.terminal.find(text, at + text.size())) {
      ++found;
    }
    return found >= count;
  };
  // Checked once more at the end, because the text may have come just before the terminal closed,
  // and closing alone is no success.
  return readUntil([&] { return terminalClosed_ || seen(); }) && seen();
}

bool TerminalSession::type(const std::string& keys) {
  return master_ >= 0 &&
         write(master_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

TerminalRun TerminalSession::finish() {
  if (!started()) return run_;
  // Everything is read before the wait, since a program writing to a full pipe would block and
  // never exit.
  const bool allRead = readUntil([&] {
    return terminalClosed_ && std::all_of(pipes_.begin(), pipes_.end(),
                                          [](const auto& source) { return source.first < 0; });
  });
  // A program that still holds the terminal or a pipe open when the time is up is stuck.
  if (!allRead) child_->kill();
  const ChildEnd end = child_->wait();
  run_.status = end.status;
  run_.signal = end.signal;
  return run_;
}

TerminalRun runOnTerminal(const std::vector<std::string>& arguments, const TerminalOptions& options,
                          const std::optional<Answer>& answer) {
  TerminalSession session(toolCommand(arguments), options);
  if (!session.started()) return {};
  // Kept apart from the session, whose own run does not know about the question, and put into the
  // result after finish().
  bool prompted = false;
  if (answer && session.waitFor(answer->question)) {
    prompted = true;
    if (answer->meanwhile) answer->meanwhile();
    (void)session.type(answer->typed ? *answer->typed + "\n" : std::string(1, '\x04'));
    if (answer->then) answer->then(session);
  }
  TerminalRun run = session.finish();
  run.prompted = prompted;
  return run;
}

}  // namespace vekdb_test
