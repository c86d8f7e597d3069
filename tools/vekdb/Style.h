// Colour, used sparingly, for a person at a terminal: kinds of problems, the marks of a tree and
// the prefix of an error. Never when the stream is not a terminal, NO_COLOR is set or TERM is
// dumb.
#pragma once

#include <string>

#include "platform/ToolPlatform.h"

namespace vekdb_tool {

enum class Paint { kProblem, kMark, kError };

// Whether what goes to `stream` may be coloured.
bool colourWanted(platform::StandardStream stream);

// `text` in the colour of `paint` when `enabled`, else unchanged.
std::string painted(const std::string& text, Paint paint, bool enabled);

}  // namespace vekdb_tool
