/*
 * Turns a problem found by the database check into one sentence of advice, often with a vekdb
 * command that can be pasted into a shell. problemHint compares the problem's kind by its text,
 * first the kinds that concern the whole file and then those that need a product. Commands about a
 * product go through run, which passes the stored texts to command, which quotes each word with
 * shellWord. A text that shellWord refuses makes command return an empty line, and run then puts a
 * note in place of the command. Nothing here reads the database or keeps state between calls.
 */
#include "ProblemHints.h"

#include <cstring>
#include <vector>

#include "Output.h"

namespace vekdb_tool {

using VEKWrapper::Problem;
using VEKWrapper::Product;
using VEKWrapper::productText;

namespace {

#if defined(_WIN32)
// Outside quotes PowerShell reads @ , ; ( ) { } and more; inside double quotes cmd expands % and
// !, and PowerShell $ and `.
constexpr const char* kPlainCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_+=:./\\-";
// A text holding one of these is refused outright: a double quote would end the quoted word early,
// and the others are expanded even inside it.
constexpr const char* kNeverQuoted = "\"%!$`";
#else
constexpr const char* kPlainCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_@%+=:,./-";
#endif

// "vekdb [--db FILE] COMMAND [--] WORDS...", or empty when a word cannot be typed safely. The
// words are stored texts, so a leading "-" is kept from being read as an option; `name` holds
// the command with its options.
std::string command(const std::optional<std::string>& databaseFile, const std::string& name,
                    const std::vector<std::string>& words) {
  // `name` is appended unquoted because it comes from literals in this file; only the database
  // path and `words` go through shellWord. For the words APP, 1.0 and 64Bit with name "show" and
  // no database file, the result is "vekdb show APP 1.0 64Bit". One word that cannot be typed
  // empties the whole line, since a command with a word missing would name something else.
  std::string line = "vekdb";
  if (databaseFile) {
    const std::optional<std::string> file = shellWord(*databaseFile);
    if (!file) return "";
    line += " --db " + *file;
  }
  line += " " + name;
  bool dashed = false;
  std::string arguments;
  for (const std::string& word : words) {
    const std::optional<std::string> quoted = shellWord(word);
    if (!quoted) return "";
    // The test looks at the raw word, because a quoted one starts with a quote and the program
    // still sees the dash once the shell has removed it. One such word is enough to put "--"
    // before all of them: "-x" and "1.0" give " -- -x 1.0".
    dashed = dashed || (!word.empty() && word[0] == '-');
    arguments += " " + *quoted;
  }
  return line + (dashed ? " --" : "") + arguments;
}

std::vector<std::string> productWords(const Product& product) {
  return {product.sapCode, product.version, product.familyText};
}

// The command for the product (and `more` words after it), or a note that its texts cannot be
// typed.
std::string run(const std::optional<std::string>& databaseFile, const std::string& name,
                const Product& product, const std::vector<std::string>& more = {}) {
  std::vector<std::string> words = productWords(product);
  words.insert(words.end(), more.begin(), more.end());
  // A successful line starts with "vekdb", so an empty one can only mean refusal. The note still
  // names the command, which lets callers embed the result in a sentence either way.
  const std::string line = command(databaseFile, name, words);
  return line.empty() ? "vekdb " + name +
                            " with its texts (they hold characters a command line cannot carry "
                            "safely; vekdb list --all --json shows them exactly)"
                      : line;
}

// `problem.kind` is used as an index into kProblemKinds and must be within it. Kinds are compared
// by their text, so a misspelled kind in problemHint compiles and simply does not match.
bool is(const Problem& problem, const char* kind) {
  return std::strcmp(VEKWrapper::kProblemKinds[problem.kind], kind) == 0;
}

}  // namespace

std::optional<std::string> shellWord(const std::string& text) {
  // What a terminal would show differently can be neither shown nor typed as it is.
  if (displayText(text) != text) return std::nullopt;
  // An empty text fails the first test on purpose and goes on to be quoted: as a bare word it
  // would vanish from the command line and shift the arguments after it.
  if (!text.empty() && text.find_first_not_of(kPlainCharacters) == std::string::npos) return text;
#if defined(_WIN32)
  if (text.find_first_of(kNeverQuoted) != std::string::npos) return std::nullopt;
  return "\"" + text + "\"";
#else
  std::string quoted = "'";
  // Inside single quotes a POSIX shell has no escape for a single quote, so each one closes the
  // quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
#endif
}

std::string problemHint(const Problem& problem, const std::optional<std::string>& databaseFile) {
  const auto& db = databaseFile;
  // These two are for the prose of the hints. The commands take the Product itself, so that each
  // of its texts is quoted as a separate word.
  const std::string name = problem.product ? productText(*problem.product) : "";
  const std::string related = problem.related ? productText(*problem.related) : "";
  if (is(problem, "integrity")) {
    return "keep the file as it is and work on a copy; put back a good copy of it (what the "
           "damaged pages held is lost), and remove nothing from it until then";
  }
  if (is(problem, "schema")) {
    return "the file's version rows are not the library's: find out which program wrote them "
           "before any command that writes to the file";
  }
  if (is(problem, "older-layout")) {
    return "every command that only reads works on it as it is; " +
           command(db, "upgrade --dry-run", {}) + " shows what bringing it up to date changes";
  }
  if (is(problem, "missing-table") || is(problem, "missing-column")) {
    return "the library and the tool read it: put back a good copy of the file; until then the "
           "check stops here and removals fail";
  }
  if (is(problem, "broken-trigger") || is(problem, "broken-view")) {
    return "another program added it: that program must mend or drop it; until then the "
           "statements that use it fail";
  }
  if (is(problem, "non-text-key")) {
    return "no query of the library matches such a cell, so no command finds or removes these "
           "rows: the program that wrote them must store the cells as text";
  }
  // Every kind below speaks about one product and dereferences it. A new kind that may come
  // without a product has to be handled above this line.
  if (!problem.product) return "";
  const Product& product = *problem.product;
  if (is(problem, "unknown-family")) {
    return "name it by its stored texts: " + run(db, "show", product) +
           " (tree, why and history too); remove, meta and install-dir cannot name it, and the "
           "library never lists or removes it";
  }
  // The second product is part of the condition because both sentences name it; without one the
  // kind falls through to the empty hint at the end.
  if (is(problem, "dangling-reference") && problem.related) {
    // rfind with position 0 tests for a prefix. The start of the message tells the two cases
    // apart: "uses " means the product is there and what it needs is missing, anything else is
    // taken as a row left by a product that is gone. Rewording that message in the check changes
    // which hint is given.
    if (problem.message.rfind("uses ", 0) == 0) {
      return name + " still needs " + related + ": install that again, or see what " + name +
             " uses: " + run(db, "show", product);
    }
    return "a row left behind by " + name + ", which is gone; while it stands " + related +
           " counts as in use: " + run(db, "why", *problem.related) + " shows what keeps it";
  }
  if (is(problem, "missing-version") && problem.related) {
    // The key is taken from the message as its text up to the first space, so the message has to
    // begin with it. Without a space, find returns npos and substr yields the whole message.
    const std::string key = problem.message.substr(0, problem.message.find(' '));
    return "install " + related + " again, or have the installer of " + name +
           " correct the value: " + run(db, "meta", product, {key}) + " shows it";
  }
  if (is(problem, "missing-install-dir")) {
    return "its files are gone: install it again, or see what removing its records would take: " +
           run(db, "remove --dry-run", product);
  }
  if (is(problem, "stray-package")) {
    return "rows left behind by " + name +
           ", which is gone: nothing reads them, and no command of vekdb removes them";
  }
  if (is(problem, "unreachable")) {
    // With a related product the cause is known and that product is the one to show; without one
    // the advice is to look at the users and at what autoremove would take.
    if (problem.related) {
      return related + " keeps it in use, and autoremove leaves it while that stays; " +
             run(db, "show", *problem.related) + " names that product by its stored texts";
    }
    return "no top-level product keeps it: " + run(db, "why", product) + " shows its users, and " +
           command(db, "autoremove --dry-run", {}) + " what autoremove would take";
  }
  return "";
}

}  // namespace vekdb_tool
