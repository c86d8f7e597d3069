// Comparing texts regardless of letter case, as find and the nearest-match hints do: both sides
// in Unicode's full case folding (ß and SS, final and other sigma, Georgian capitals and small
// letters alike) and canonical composition, so that a letter typed precomposed matches one stored
// as a base letter with a combining mark.
#pragma once

#include <string>

namespace vekdb_tool {

// The text folded and composed, for comparing. A text that is not valid UTF-8 has only its
// ASCII letters folded; its other bytes stand for themselves, apart from every code point.
std::u32string foldedCase(const std::string& text);

// Whether `text` contains `part`, letter case ignored.
bool containsIgnoringCase(const std::string& text, const std::string& part);

bool equalIgnoringCase(const std::string& a, const std::string& b);

}  // namespace vekdb_tool
