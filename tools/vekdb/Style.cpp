#include "Style.h"

#include <cstdlib>
#include <cstring>

namespace vekdb_tool {

bool colourWanted(platform::StandardStream stream) {
#if defined(_WIN32)
  // A console shows escape sequences as text unless virtual terminal processing is on, which
  // the tool does not switch on behind the user's back.
  (void)stream;
  return false;
#else
  // NO_COLOR set at all, even to the empty text, means no colour: the user said so. A dumb
  // terminal shows escape sequences as text.
  const char* term = std::getenv("TERM");
  if (std::getenv("NO_COLOR") != nullptr || (term != nullptr && std::strcmp(term, "dumb") == 0)) {
    return false;
  }
  return platform::isTerminal(stream);
#endif
}

std::string painted(const std::string& text, Paint paint, bool enabled) {
  if (!enabled) return text;
  const char* start = "";
  switch (paint) {
    case Paint::kProblem:
      start = "\x1b[1;33m";  // bold yellow
      break;
    case Paint::kMark:
      start = "\x1b[35m";  // magenta
      break;
    case Paint::kError:
      start = "\x1b[1;31m";  // bold red
      break;
  }
  return start + text + "\x1b[0m";
}

}  // namespace vekdb_tool
