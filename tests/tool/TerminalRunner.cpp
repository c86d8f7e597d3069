/*
 * Runs the tool once on a new pseudo-terminal and collects what it shows. One loop polls the
 * terminal, gathers the text, answers the question when it appears and stops when the child lets
 * go of the terminal or the deadline passes. Both public functions pass through runAtTerminal(),
 * where an empty question means that nothing is awaited or typed.
 */
#include "TerminalRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "ToolRunner.h"

namespace vekdb_test {

std::string TerminalRun::describe() const {
  return "exit status " + std::to_string(status) +
         (signal != 0 ? " (signal " + std::to_string(signal) + ")" : "") +
         (prompted ? ", asked" : ", not asked") + "\n--- terminal\n" + screen;
}

namespace {

TerminalRun runAtTerminal(const std::vector<std::string>& arguments, const std::string& question,
                          const std::optional<std::string>& answer,
                          const std::function<void()>& meanwhile, const std::string& stdoutFile) {
  TerminalRun run;
  int terminal = -1;
  int slave = -1;
  // Without a terminal the run keeps its defaults, so the caller sees status -1 and an empty
  // screen.
  if (openpty(&terminal, &slave, nullptr, nullptr, nullptr) != 0) return run;
  ProgramOptions program;
  program.controllingTerminal = slave;
  program.in = slave;
  program.out = slave;
  program.err = slave;
  program.stdoutFile = stdoutFile;
  // Plain text, so that what the terminal shows compares as written; colour is tested apart.
  program.environment = {{"NO_COLOR", "1"}};
  ChildProcess child(toolCommand(arguments), program);
  // Only the child holds the terminal's side now, so that its end shows as the terminal's.
  close(slave);
  if (!child.started()) {
    close(terminal);
    return run;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string shown;
  bool closed = false;
  while (!closed && std::chrono::steady_clock::now() < deadline) {
    pollfd fd{terminal, POLLIN, 0};
    // The short timeout brings the loop back to the deadline check even while the child is silent.
    const int ready = poll(&fd, 1, 100);
    if (ready < 0 && errno != EINTR) break;
    if (ready > 0) {
      char buffer[4096];
      const ssize_t n = read(terminal, buffer, sizeof buffer);
      // EIO: the child has closed its side.
      if (n <= 0 && errno != EINTR) closed = true;
      if (n > 0) shown.append(buffer, static_cast<std::size_t>(n));
    }
    // Searches all the text so far, so a question split over two reads is still found. The text
    // still holds "\r" here, so a question spanning lines would have to contain "\r\n".
    if (!run.prompted && !question.empty() && shown.find(question) != std::string::npos) {
      run.prompted = true;
      if (meanwhile) meanwhile();
      // The byte 4 is Ctrl-D, which ends the input when the terminal reads by lines and the line
      // is empty.
      std::string typed = answer ? *answer + "\n" : std::string(1, '\x04');
      if (write(terminal, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) break;
    }
  }
  close(terminal);
  // A child that still holds the terminal open after the deadline is stuck.
  if (!closed) child.kill();
  // Comes after the kill, so that a child that had to be given up cannot hold up the wait.
  const ChildEnd end = child.wait();
  run.status = end.status;
  run.signal = end.signal;
  // The terminal turns "\n" into "\r\n" on output; dropping "\r" lets tests compare plain lines.
  shown.erase(std::remove(shown.begin(), shown.end(), '\r'), shown.end());
  run.screen = std::move(shown);
  return run;
}

}  // namespace

TerminalRun runOnTerminal(const std::vector<std::string>& arguments, const std::string& question,
                          const std::optional<std::string>& answer,
                          const std::function<void()>& meanwhile) {
  return runAtTerminal(arguments, question, answer, meanwhile, "");
}

TerminalRun runWithStdoutToFile(const std::vector<std::string>& arguments,
                                const std::string& stdoutFile) {
  return runAtTerminal(arguments, "", std::nullopt, {}, stdoutFile);
}

}  // namespace vekdb_test
