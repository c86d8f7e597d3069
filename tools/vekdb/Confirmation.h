// Asking a person before a change: only when stdin and stdout are both a terminal, so that a
// script, a pipe or a cron job is never left waiting for an answer nobody gives.
#pragma once

#include <string>

#include "Output.h"

namespace vekdb_tool {

// Why nobody can be asked: "stdin is not a terminal", "stdout ...", "stdin and stdout are not a
// terminal"; empty when both are.
std::string whyNobodyCanBeAsked();

// Prints `question` and reads one line: true for "y" or "yes" in any letter case, blanks around
// it allowed; every other line, and the end of the input, is no.
bool askYesNo(const Reporter& reporter, const std::string& question);

}  // namespace vekdb_tool
