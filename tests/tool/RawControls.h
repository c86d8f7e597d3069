// What a terminal must never receive raw from the tool, for checking its output.
#pragma once

#include <string>

namespace vekdb_test {

// `text` with its C0 characters and DEL shown in caret notation, for failure messages that must
// not upset the terminal they are read on either.
std::string visible(const std::string& text);

// The first raw control character in `text` (C0 other than the line feed, DEL, C1) or byte that
// is not UTF-8, with its offset; empty when there is none.
std::string firstRawControl(const std::string& text);

}  // namespace vekdb_test
