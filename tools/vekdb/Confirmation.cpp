#include "Confirmation.h"

#include <iostream>

#include "platform/ToolPlatform.h"

namespace vekdb_tool {

std::string whyNobodyCanBeAsked() {
  const bool input = platform::isTerminal(platform::StandardStream::kInput);
  const bool output = platform::isTerminal(platform::StandardStream::kOutput);
  if (input && output) return "";
  if (!input && !output) return "stdin and stdout are not a terminal";
  return input ? "stdout is not a terminal" : "stdin is not a terminal";
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// "y" or "yes" in any letter case, blanks around it allowed. Compared byte for byte over the
// whole line, so that nothing after a NUL or another control character is overlooked.
bool isYes(const std::string& answer) {
  std::size_t first = 0;
  std::size_t end = answer.size();
  while (first < end && isBlank(answer[first])) ++first;
  while (end > first && isBlank(answer[end - 1])) --end;
  std::string word = answer.substr(first, end - first);
  for (char& c : word) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return word == "y" || word == "yes";
}

}  // namespace

bool askYesNo(const Reporter& reporter, const std::string& question) {
  if (!reporter.print(question + " [y/N] ")) return false;
  std::string answer;
  if (!std::getline(std::cin, answer)) {
    // Ctrl-D: the cursor still stands after the question.
    (void)reporter.print("\n");
    return false;
  }
  return isYes(answer);
}

}  // namespace vekdb_tool
