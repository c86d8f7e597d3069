// Drives the bash completion the way bash drives it, for the completion tests: the line up to
// the cursor in COMP_LINE and COMP_POINT, the words in COMP_WORDS and COMP_CWORD, and the
// function's three arguments; and reads back what it offered the way bash reads the line.
#pragma once

#include <string>
#include <vector>

namespace vekdb_test {

using Strings = std::vector<std::string>;

// `text` in single quotes, for bash.
std::string shellQuoted(const std::string& text);

// The texts of a NUL-separated list.
Strings nulSeparated(const std::string& text);

// Texts that a shell would expand, split, glob or run, each of which must come back as itself.
// The commands create `marker` in the folder the completion runs in.
const Strings& hostileTexts();

// What the completion gave for one line: the words it offered, each as readline inserts it and
// as bash reads that back, and whether it asked for readline's own file names instead.
struct Completion {
  bool fileNames = false;
  Strings inserted;
  Strings readBack;  // one text per inserted word; "<N words>" when it did not read as one
};

// What the completion offers for `line`, the cursor at its end, run in `folder` in the locale
// `locale`. `kept` is the part of the line's last word that readline leaves in place (before the
// place it replaces from), `close` the quote it appends when the word left one open: each
// offered word is read back as kept + offered + close, as bash reads the line.
Completion completeLine(const std::string& folder, const std::string& line,
                        const std::string& kept = "", const std::string& close = "",
                        const std::string& locale = "C.UTF-8");

}  // namespace vekdb_test
