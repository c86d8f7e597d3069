/*
 * Runs the bash completion outside an interactive shell. completeLine writes a script that sets
 * the completion variables, calls the completion function, and evaluates each offered word as bash
 * would read it. The script prints its findings separated by NUL, the one byte a bash string
 * cannot hold, so words with newlines come through whole, and nulSeparated splits them again.
 */
#include "CompletionDriver.h"

#include <cstdio>
#include <fstream>

namespace vekdb_test {

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the text, adds an escaped quote
  // and reopens it: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

Strings nulSeparated(const std::string& text) {
  Strings items;
  // Each item must end in NUL; text after the last one is dropped, and an empty item between two
  // NULs is kept.
  for (std::size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos;
       start = end + 1) {
    items.push_back(text.substr(start, end - start));
  }
  return items;
}

const Strings& hostileTexts() {
  static const Strings texts = {
      "$(touch marker)",
      "`touch marker`",
      "$(touch${IFS}marker)",
      "a;touch marker",
      "b|touch marker",
      "*",
      "?",
      "[ab]",
      "~",
      "~root",
      "$HOME",
      "${HOME}x",
      "{a,b}",
      "it's",
      "its",
      "say \"hi\"",
      "back\\slash",
      "end\\",
      "two words",
      "tab\there",
      "new\nline",
      "x!y",
      "a:b",
      "c=d",
      "#hash",
      "<in>",
      "caf\xc3\xa9",
      "caf\xe9",
      "APP",
  };
  return texts;
}

namespace {

// The output of a shell command.
std::string outputOf(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  // Appends by byte count, because the output contains NULs.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  pclose(pipe);
  return output;
}

// The words of a command line as bash hands them to a completion, as typed (quotes kept),
// split at blanks outside quotes; the last one is the word at the cursor, empty after a blank.
Strings wordsAsTyped(const std::string& line) {
  Strings words(1);
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote == 0 && (c == ' ' || c == '\t' || c == '\n')) {
      // A run of blanks opens just one new word. The line vekdb "a b" with a blank after it gives
      // vekdb, "a b" and an empty word, which is the one at the cursor.
      if (!words.back().empty()) words.emplace_back();
      continue;
    }
    words.back() += c;
    // An escaped character is taken along with its backslash, so it neither splits the word nor
    // opens or closes a quote. Within single quotes a backslash is an ordinary character.
    if (c == '\\' && quote != '\'' && i + 1 < line.size()) {
      words.back() += line[++i];
    } else if (quote == 0 && (c == '\'' || c == '"')) {
      quote = c;
    } else if (c == quote) {
      quote = 0;
    }
  }
  return words;
}

}  // namespace

Completion completeLine(const std::string& folder, const std::string& line, const std::string& kept,
                        const std::string& close, const std::string& locale) {
  const std::string script = folder + "/complete.sh";
  std::ofstream out(script);
  // compopt works only while bash completes; here it records whether file names were asked for.
  out << "source " << shellQuoted(VEKDB_COMPLETION) << "\n"
      << "cd " << shellQuoted(folder) << "\n"
      << "export LC_ALL=" << locale << "\n"
      << "requested=no\n"
      << "compopt() { [[ $* == *'-o default'* ]] && requested=yes; }\n"
      << "COMP_LINE=" << shellQuoted(line) << "\nCOMP_POINT=${#COMP_LINE}\n"
      << "COMP_WORDS=(";
  const Strings words = wordsAsTyped(line);
  for (const std::string& word : words) out << " " << shellQuoted(word);
  // The answer about file names is printed first, even when no word is offered. Each word then
  // gives a pair: the word itself, and what the evaluated array holds, where two words unquoted
  // reads back as <2 words>.
  out << ")\nCOMP_CWORD=" << words.size() - 1 << "\n"
      << "_vekdb " << shellQuoted(VEKDB_TOOL) << " \"${COMP_WORDS[COMP_CWORD]}\" "
      << "\"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
      << "printf '%s\\0' \"$requested\"\n"
      << "kept=" << shellQuoted(kept) << " close=" << shellQuoted(close) << "\n"
      << "for word in \"${COMPREPLY[@]}\"; do\n"
      << "  got=()\n"
      << "  eval \"got=($kept$word$close)\"\n"
      << "  if ((${#got[@]} == 1)); then read=${got[0]}; else read=\"<${#got[@]} words>\"; fi\n"
      << "  printf '%s\\0%s\\0' \"$word\" \"$read\"\n"
      << "done\n";
  // Closing flushes the script to disk before bash reads it.
  out.close();
  const Strings items = nulSeparated(outputOf("bash " + shellQuoted(script)));
  Completion completion;
  // No items at all means that the script printed nothing, which leaves an empty completion.
  if (items.empty()) return completion;
  completion.fileNames = items[0] == "yes";
  for (std::size_t i = 1; i + 1 < items.size(); i += 2) {
    completion.inserted.push_back(items[i]);
    completion.readBack.push_back(items[i + 1]);
  }
  return completion;
}

}  // namespace vekdb_test
