// Runs the built vekdb program with stdout, stderr or both on a pseudo-terminal, as a person at
// a terminal runs it, and collects what reached the terminal and the pipes.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vekdb_test {

struct PtyOptions {
  bool stdoutOnTerminal = true;
  bool stderrOnTerminal = true;
  std::vector<std::pair<std::string, std::string>> environment;  // set in the child
  std::vector<std::string> unset;                                // removed in the child
};

struct PtyRun {
  int status = -1;       // the exit status; -1 when the program did not exit normally
  std::string terminal;  // what reached the terminal, as the terminal received it
  std::string out;       // stdout, when it was a pipe
  std::string err;       // stderr, when it was a pipe

  std::string describe() const;
};

PtyRun runOnTerminal(const std::vector<std::string>& arguments, const PtyOptions& options);

}  // namespace vekdb_test
