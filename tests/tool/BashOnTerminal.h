// An interactive bash on a pseudo-terminal, typed into as a person types: what its readline
// does with a key (Tab's completion) is what a user gets.
#pragma once

#include <string>
#include <vector>

namespace vekdb_test {

struct BashSession {
  bool finished = false;  // every line was typed and bash exited within the time allowed
  std::string screen;     // everything the terminal showed

  std::string describe() const;
};

// Starts `bash -i` with `rcFile` as its startup file, in `folder`, with a terminal wide enough
// that no line wraps. Waits for the prompt `prompt` (which the startup file sets), types each
// of `keystrokes` (control characters included: "\t" is Tab, "\x01" Ctrl-A, "\r" Enter) and
// waits for the prompt again, then types "exit". Gives up after half a minute.
BashSession typeIntoBash(const std::string& rcFile, const std::string& folder,
                         const std::string& prompt, const std::vector<std::string>& keystrokes);

}  // namespace vekdb_test
