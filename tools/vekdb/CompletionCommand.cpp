// __complete: the words the bash completion offers for a product on the command line, printed by
// the tool itself so that no stored text passes through a shell's expansion or word splitting.
// Not a command for people: help and did-you-mean leave it out.
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "CommandTable.h"
#include "Commands.h"
#include "DatabaseFile.h"

namespace vekdb_tool {

namespace {

// A person waits on the key pressed: about what a completion may take before it feels stuck.
constexpr std::chrono::milliseconds kLockPatience{250};

// The stored text of a product at `position` (0 code, 1 version, 2 family).
const std::string& textAt(const Product& product, std::size_t position) {
  switch (position) {
    case 0:
      return product.sapCode;
    case 1:
      return product.version;
    default:
      return product.familyText;
  }
}

// What may be typed for a product's text at `position`: the text itself, and for the families
// the tool knows also their Windows names, x86 and x64 (parseFamily takes both).
std::vector<std::string> typedForms(const Product& product, std::size_t position) {
  const std::string& text = textAt(product, position);
  if (position == 2 && text == "32Bit") return {text, "x86"};
  if (position == 2 && text == "64Bit") return {text, "x64"};
  return {text};
}

// The arguments are the product's words so far, the last one the beginning of the word being
// typed: the codes, the versions of CODE or the families of CODE VERSION that are installed and
// begin with it (bytes compared, nothing expanded), each once, sorted, each ended by a NUL byte.
// A text holding a NUL byte cannot be typed as an argument and is left out.
// A file that another program holds locked (an installer writing) gives no products, and no
// error, after a short wait instead of the seconds the other commands wait out.
int runComplete(Context& context) {
  const std::vector<std::string>& words = context.options.arguments;
  const std::size_t position = words.size() - 1;
  std::string path;
  int status = kExitOk;
  if (!locateDatabase(context, path, status) || !checkDatabaseFile(context, path, status)) {
    return status;
  }
  Database database;
  database.setLockPatience(kLockPatience);
  std::string message;
  int32_t result = database.openForReading(path, message);
  if (result == VEKDB_BUSY) return kExitOk;
  if (result != VEKDB_OK) return context.reporter.fail(result, message);
  if (database.olderLayout()) tellReadThroughCopy(context, path, *database.olderLayout());
  std::vector<ProductRow> installed;
  result = database.installedProducts(installed);
  if (result == VEKDB_BUSY) return kExitOk;
  if (result != VEKDB_OK) return context.reporter.fail(result, "cannot list the products");

  std::set<std::string> candidates;
  for (const ProductRow& row : installed) {
    bool sameProduct = true;
    for (std::size_t i = 0; i < position && sameProduct; ++i) {
      sameProduct = textAt(row.product, i) == words[i];
    }
    if (!sameProduct) continue;
    for (const std::string& text : typedForms(row.product, position)) {
      if (text.compare(0, words[position].size(), words[position]) == 0 &&
          text.find('\0') == std::string::npos) {
        candidates.insert(text);
      }
    }
  }
  std::string output;
  for (const std::string& candidate : candidates) {
    output += candidate;
    output += '\0';
  }
  context.reporter.print(output);
  return kExitOk;
}

const char* valueName(OptionValue value) {
  switch (value) {
    case OptionValue::kNone:
      return "none";
    case OptionValue::kNumber:
      return "number";
    case OptionValue::kFile:
      return "file";
    case OptionValue::kFolder:
      return "folder";
  }
  return "none";
}

// One line per command ("command NAME") and per option ("option NAME VALUE COMMANDS": what
// follows it, and the commands that take it, comma-separated, or * for every command), so that
// the completion offers what the table holds without a list of its own.
int runCompletionWords(Context& context) {
  std::string output;
  for (const Command& command : commands()) output += std::string("command ") + command.name + "\n";
  output += "command help\n";  // "help COMMAND", which the parser reads before the table
  for (const OptionSpec& option : optionSpecs()) {
    std::string takers;
    for (const Command& command : commands()) {
      if (option.option == 0 || (command.options & option.option) == 0) continue;
      if (!takers.empty()) takers += ',';
      takers += command.name;
    }
    if (option.option == 0) takers = "*";
    output += std::string("option ") + option.name + " " + valueName(option.value) + " " +
              (takers.empty() ? "-" : takers) + "\n";
  }
  context.reporter.print(output);
  return kExitOk;
}

}  // namespace

const Command& completionWordsCommand() {
  static const Command command = {"__commands",
                                  Arguments::kNone,
                                  0,
                                  false,
                                  "__commands",
                                  "The commands and options, one per line, with what follows\n"
                                  "each option and the commands that take it: for the bash\n"
                                  "completion.",
                                  nullptr,
                                  runCompletionWords};
  return command;
}

const Command& completionCommand() {
  static const Command command = {"__complete",
                                  Arguments::kProduct,
                                  0,
                                  false,
                                  "__complete CODE [VERSION [FAMILY]]",
                                  "The installed products' codes beginning with CODE, versions of\n"
                                  "CODE beginning with VERSION, or families of CODE VERSION\n"
                                  "(also as x86 and x64) beginning with FAMILY, each ended by a\n"
                                  "NUL byte: for the bash completion.",
                                  nullptr,
                                  runComplete};
  return command;
}

}  // namespace vekdb_tool
