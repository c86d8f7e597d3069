#include "Confirmation.h"

#include <iostream>

#include "LetterCase.h"
#include "platform/Platform.h"

namespace vekdb_tool {

std::string whyNobodyCanBeAsked() {
  const bool input = platform::isTerminal(platform::StandardStream::kInput);
  const bool output = platform::isTerminal(platform::StandardStream::kOutput);
  if (input && output) return "";
  if (!input && !output) return "stdin and stdout are not a terminal";
  return input ? "stdout is not a terminal" : "stdin is not a terminal";
}

bool askYesNo(const Reporter& reporter, const std::string& question) {
  if (!reporter.print(question + " [y/N] ")) return false;
  std::string answer;
  if (!std::getline(std::cin, answer)) {
    // Ctrl-D: the cursor still stands after the question.
    (void)reporter.print("\n");
    return false;
  }
  while (!answer.empty() && (answer.back() == '\r' || answer.back() == ' ')) answer.pop_back();
  while (!answer.empty() && answer.front() == ' ') answer.erase(answer.begin());
  return equalIgnoringCase(answer, "y") || equalIgnoringCase(answer, "yes");
}

}  // namespace vekdb_tool
