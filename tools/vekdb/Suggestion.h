// "Did you mean": the words a mistyped one most likely stood for.
#pragma once

#include <string>
#include <vector>

namespace vekdb_tool {

// The choices closest to `word`: those it begins, or failing that those within a small number
// of typing slips (a letter left out, added, changed, or two swapped), the closest first. Empty
// when none is near enough to be a likely slip.
std::vector<std::string> nearestWords(const std::string& word,
                                      const std::vector<std::string>& choices);

// " (did you mean A?)", " (did you mean A or B?)", or "" when `words` is empty.
std::string didYouMean(const std::vector<std::string>& words);

}  // namespace vekdb_tool
