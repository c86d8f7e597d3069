// Comparing texts regardless of letter case, as find and the nearest-match hints do. Upper- and
// lower-case letters of the Latin, Greek and Cyrillic alphabets are told apart by case only;
// everything else compares as it is.
#pragma once

#include <string>

namespace vekdb_tool {

// The text with its capital letters made small, for comparing; a text that is not valid UTF-8
// has only its ASCII letters folded.
std::u16string foldedCase(const std::string& text);

// Whether `text` contains `part`, letter case ignored.
bool containsIgnoringCase(const std::string& text, const std::string& part);

bool equalIgnoringCase(const std::string& a, const std::string& b);

}  // namespace vekdb_tool
