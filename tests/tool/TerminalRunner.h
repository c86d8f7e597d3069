// Runs the built vekdb program on a pseudo-terminal, as a person at a terminal runs it: stdin,
// stdout and stderr are the terminal, and an answer can be typed when a question appears.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vekdb_test {

struct TerminalRun {
  int status = -1;  // the exit status; -1 when the program did not exit normally
  int signal = 0;
  bool prompted = false;  // the awaited question appeared
  std::string screen;     // everything the terminal showed, typed echo included, without "\r"

  std::string describe() const;
};

// Starts vekdb with the arguments on a new pseudo-terminal. When `question` appears on it, calls
// `meanwhile` (another program at work while the person reads), then types `answer` and Enter, or
// with no answer ends the input (Ctrl-D). Gives up after half a minute.
TerminalRun runOnTerminal(const std::vector<std::string>& arguments, const std::string& question,
                          const std::optional<std::string>& answer,
                          const std::function<void()>& meanwhile = {});

// vekdb with stdin and stderr on a pseudo-terminal and stdout into `stdoutFile`, as in
// "vekdb ... > file": nothing is typed.
TerminalRun runWithStdoutToFile(const std::vector<std::string>& arguments,
                                const std::string& stdoutFile);

}  // namespace vekdb_test
