// A program on a pseudo-terminal, as a person at a terminal runs it: what reached the terminal
// and the pipes, text awaited on the screen and keys typed in answer. The tool's runs and the
// interactive bash of the completion tests both go through it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/ChildProcess.h"

namespace vekdb_test {

struct TerminalOptions {
  // Which standard streams are the terminal. The others: stdin the null device, stdout and
  // stderr pipes, or stdout the file `stdoutFile` (as "vekdb ... > file").
  bool stdinOnTerminal = true;
  bool stdoutOnTerminal = true;
  bool stderrOnTerminal = true;
  std::string stdoutFile;
  Environment environment;         // set in the child
  std::vector<std::string> unset;  // removed from the child's environment
  std::string folder;              // the child's working folder, when not the test's
  unsigned short columns = 0;      // the terminal's size, when not the system's default
  unsigned short rows = 0;
};

// How a run on the terminal ended and what it showed.
struct TerminalRun {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  int signal = 0;
  bool prompted = false;  // the awaited question appeared
  std::string terminal;   // what reached the terminal, as the terminal received it
  std::string out;        // stdout, when it was a pipe
  std::string err;        // stderr, when it was a pipe

  // What the terminal showed, typed echo included, without "\r".
  std::string screen() const;
  std::string describe() const;
};

class TerminalSession {
 public:
  // Starts `command` (its program a path or a name in PATH) on a new pseudo-terminal. Everything
  // it does must be done within half a minute: waits give up then, and finish() kills it.
  TerminalSession(const std::vector<std::string>& command, const TerminalOptions& options);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  bool started() const;
  // Reads until `text` has appeared `count` times on the terminal; false when the program let
  // go of the terminal or the time ran out first.
  bool waitFor(const std::string& text, std::size_t count = 1);
  // Reads until `done` holds; false when the time ran out first.
  bool readUntil(const std::function<bool()>& done);
  bool type(const std::string& keys);
  bool ended() { return !child_ || child_->ended(); }
  // Reads everything to its end and waits for the program; kills it when the time is up first.
  TerminalRun finish();

  const std::string& terminal() const { return run_.terminal; }

 private:
  // Reads what is there within `milliseconds`; false when every source has come to its end.
  bool readSome(int milliseconds);

  int master_ = -1;
  std::vector<std::pair<int, std::string*>> pipes_;  // stdout's and stderr's reading ends
  bool terminalClosed_ = false;
  std::optional<ChildProcess> child_;
  TerminalRun run_;
  std::chrono::steady_clock::time_point deadline_;
};

// The question a run awaits and how the person answers it.
struct Answer {
  std::string question;
  std::optional<std::string> typed;  // typed followed by Enter; none: the input ended (Ctrl-D)
  std::function<void()> meanwhile;   // another program at work while the person reads
  // Once the answer is typed, while the program goes on: text awaited, another program at work.
  std::function<void(TerminalSession&)> then;
};

// Runs vekdb with the arguments on a pseudo-terminal to its end. With `answer`, once its
// question appears, calls `meanwhile`, then types the answer, then calls `then`.
TerminalRun runOnTerminal(const std::vector<std::string>& arguments, const TerminalOptions& options,
                          const std::optional<Answer>& answer = std::nullopt);

}  // namespace vekdb_test
