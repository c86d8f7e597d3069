// What to do about a problem check finds: one line per problem, the same for a person and in
// --json, naming the products concerned and the commands that would show or resolve it. A stored
// text in a command is quoted for the system's shell so that, pasted, it stays one literal
// argument and runs nothing; a text that cannot be typed safely gets no command.
#pragma once

#include <optional>
#include <string>

#include "inspection/DatabaseCheck.h"

namespace vekdb_tool {

// `text` as one literal word for the shell: as it stands when it holds only characters no shell
// reads specially, else quoted (POSIX: in single quotes, a quote as '\''; Windows: in double
// quotes, which cmd and PowerShell both take literally for what is allowed in them). Empty when
// it cannot be typed safely: control characters, bytes that are not UTF-8, and on Windows the
// characters that expand even inside double quotes.
std::optional<std::string> shellWord(const std::string& text);

// The hint for `problem`; `databaseFile` is --db's file, which the commands name as well, so that
// they reach the file that was checked. Empty for a kind without one.
std::string problemHint(const VEKWrapper::Problem& problem,
                        const std::optional<std::string>& databaseFile);

}  // namespace vekdb_tool
