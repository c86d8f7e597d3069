/*
 * Turns the program's words into an Options value and composes the help texts, both from the
 * command and option tables. One pass over argv separates options from plain words; then the first
 * word picks the command, the rest become its arguments, and the checks on argument count, options
 * and read-only use follow. Asking for help or the version ends the parse before those checks.
 * When the parse fails, the line is scanned once more for --json alone, so that the error can
 * still be given in that form. Nothing here opens the database or prints.
 */
#include "CommandLine.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <limits>

#include "Suggestion.h"

namespace vekdb_tool {

namespace {

// Starts with a blank line of its own because the descriptions it is appended to end without a
// newline.
constexpr const char* kProductNaming =
    "\n\nA product is named by CODE VERSION FAMILY, or by CODE alone or CODE VERSION when that\n"
    "names exactly one installed product (else the candidates are listed, status 2).";

// Long names only: the table has no row for -y, -h or -?, so a mistyped option is never answered
// with one of those.
std::vector<std::string> optionNames() {
  std::vector<std::string> names;
  for (const OptionSpec& option : optionSpecs()) names.emplace_back(option.name);
  return names;
}

// The name the option table gives a command's option.
std::string optionName(CommandOption option) {
  // The common options carry 0 in the table, so a search for a command's own bit passes over them.
  for (const OptionSpec& entry : optionSpecs()) {
    if (entry.option == option) return entry.name;
  }
  return {};
}

// The word help has no row in the table, so it is never offered as a suggestion.
std::vector<std::string> commandNames() {
  std::vector<std::string> names;
  for (const Command& command : commands()) names.emplace_back(command.name);
  return names;
}

// The commands that take an option, for the message that refuses it elsewhere.
std::string commandsTaking(CommandOption option) {
  std::vector<std::string> names;
  for (const Command& command : commands()) {
    if ((command.options & option) != 0) names.emplace_back(command.name);
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // For --yes the names come out as "remove, autoremove, upgrade and restore": a comma before
    // the second and third, "and" before the last, in the table's order.
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// Looks only at the number of words, not at what they say. A key comes last, so kProductAndKey
// allows one more than kProduct at both ends: CODE KEY up to CODE VERSION FAMILY KEY. For
// kProducts, 2 words are one shortened product, 6 are two triples, and 4 or 5 are refused.
bool argumentsFit(Arguments arguments, std::size_t count) {
  switch (arguments) {
    case Arguments::kNone:
      return count == 0;
    case Arguments::kText:
      return count == 1;
    case Arguments::kFilter:
    case Arguments::kOptionalProduct:
      return count <= 3;
    case Arguments::kProduct:
      return count >= 1 && count <= 3;
    case Arguments::kProductAndKey:
      return count >= 2 && count <= 4;
    case Arguments::kProducts:
      // A shortened product cannot stand among others: "A B" could be a code and a version as
      // well as two codes.
      return (count >= 1 && count <= 3) || count % 3 == 0;
  }
  return false;
}

// A --depth value: digits only, so that "-1" or "2x" are refused rather than read as a number.
bool parseDepth(const std::string& text, std::size_t& depth) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  // On overflow strtoull returns its largest value, which is also a legal reading; only errno
  // tells the two apart, so it has to be zero beforehand. The comparison with size_t matters where
  // that type is the narrower one.
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || value > std::numeric_limits<std::size_t>::max()) return false;
  depth = static_cast<std::size_t>(value);
  return true;
}

// One literal that runs through the #if: adjacent strings are joined, and the lone semicolon after
// #endif ends it on either platform.
constexpr const char* kCommonOptions =
    "Options:\n"
    "  --db FILE     use FILE instead of the machine-wide database (never created); without\n"
    "                it, the file VEKDB_DATABASE names in the environment, when set\n"
    "  --json        print one JSON document on stdout\n"
    "  --read-only   never write to the database (removing then needs --dry-run)\n"
    "  -h, --help    show this help\n"
    "  --version     print the version and exit\n"
    "\n"
    "FAMILY is 32, 64, 32Bit, 64Bit, x86 or x64.\n"
    "Exit status:\n"
    "  0  success; check: no problems found\n"
    "  1  another failure; check: problems found\n"
    "  2  bad arguments\n"
    "  3  not found\n"
    "  4  busy: another program held the database locked\n"
    "  5  permission denied\n"
    "  6  check and inventory: the check could not be completed (the file is damaged, is not a\n"
    "     database, or could not be read); check shows what it found before it stopped\n"
#if defined(_WIN32)
    "\n"
    "/? and /help show this help too; commands and options may be typed in any letter case.\n"
#endif
    ;

// Windows' own commands take their names and switches in any letter case, and so does the tool
// there; elsewhere they are matched exactly, as other tools do. Only ASCII letters are folded:
// no name or option has others.
std::string asMatched(const std::string& word) {
#if defined(_WIN32)
  std::string folded = word;
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
#else
  return word;
#endif
}

// An option as matched: its name (up to "=") folded, the value after it as given.
std::string optionAsMatched(const std::string& word) {
  // Folding keeps the length, so parseWords can cut the value out of the word as given:
  // --DB=C:\Data is matched as --db=C:\Data, and the value starts at position 5 in both.
  const std::size_t equals = word.find('=');
  if (equals == std::string::npos) return asMatched(word);
  return asMatched(word.substr(0, equals)) + word.substr(equals);
}

// "-?" asks for the help everywhere; Windows users also type "/?" and "/help", which on other
// systems would be paths.
bool asksForHelp(const std::string& option) {
#if defined(_WIN32)
  if (option == "/?" || option == "/help") return true;
#endif
  return option == "-?" || option == "-h" || option == "--help";
}

// Whether --json stands among the options, whatever else the line holds: a script that asked for
// JSON gets its error as a document even when the parse stopped before reaching the option.
bool asksForJson(int argc, const char* const argv[]) {
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    const std::string word = asMatched(argv[i]);
    if (word == "--") return false;
    if (word == "--json") return true;
    const OptionSpec* option = findOption(word);
    // Steps over a value just as the parser does: in "--db --json" the second word is a file name,
    // not a request for JSON. A word like --db=FILE is not found in the table, and rightly skips
    // nothing.
    if (option != nullptr && option->value != OptionValue::kNone) ++i;
  }
  return false;
}

bool parseWords(int argc, const char* const argv[], Options& options, std::string& error);

}  // namespace

// Matched exactly on every system, so "64bit" and "X64" are refused even where options ignore
// letter case. On false, `family` is left as it was.
bool parseFamily(const std::string& text, ProcessorFamily& family) {
  if (text == "32" || text == "32Bit" || text == "x86") {
    family = Family32Bit;
    return true;
  }
  if (text == "64" || text == "64Bit" || text == "x64") {
    family = Family64Bit;
    return true;
  }
  return false;
}

// For "vekdb --bogus --json" the parse stops at --bogus with json still false, and the second scan
// sets it. The other fields stay as far as the parse got.
bool parseCommandLine(int argc, const char* const argv[], Options& options, std::string& error) {
  if (parseWords(argc, argv, options, error)) return true;
  options.json = options.json || asksForJson(argc, argv);
  return false;
}

namespace {

bool parseWords(int argc, const char* const argv[], Options& options, std::string& error) {
  // Starts from the defaults, so nothing of an earlier parse into the same object survives.
  options = Options{};
  for (int i = 0; i < argc; ++i)
    options.commandLine.emplace_back(argv[i] != nullptr ? argv[i] : "");
  std::vector<std::string> words;
  bool optionsEnded = false;
  bool databaseGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i] != nullptr ? argv[i] : "";
    const std::string option = optionAsMatched(word);
    // Tested before the first character is looked at, since /? and /help do not begin with a dash.
    // The loop goes on afterwards, so a bad option later in the line is still an error. After "--"
    // a word such as -h is an ordinary argument.
    if (!optionsEnded && asksForHelp(option)) {
      options.help = true;
    } else if (optionsEnded || word.empty() || word[0] != '-' || word == "-") {
      words.push_back(word);
    } else if (option == "--") {
      optionsEnded = true;
    } else if (option == "--json") {
      options.json = true;
    } else if (option == "--read-only") {
      options.readOnly = true;
    } else if (option == "--dry-run") {
      options.dryRun = true;
    } else if (option == "--force") {
      options.force = true;
    } else if (option == "-y" || option == "--yes") {
      options.yes = true;
    } else if (option == "--verbose") {
      options.verbose = true;
    } else if (option == "--all") {
      options.all = true;
    } else if (option == "--unsorted") {
      options.unsorted = true;
    } else if (option == "--long") {
      options.longListing = true;
    } else if (option == "--all-chains") {
      options.allChains = true;
    } else if (option == "--version") {
      options.version = true;
    } else if (option == "--depth" || option.rfind("--depth=", 0) == 0) {
      const bool separate = option == "--depth";
      // The joined value is read from the word as given, past the 8 characters of "--depth=". A
      // separate value is the next word whatever it looks like, so "--depth --json" fails because
      // "--json" is not a number. When the option is repeated, the last depth holds.
      const char* value = separate ? (i + 1 < argc ? argv[++i] : nullptr) : word.c_str() + 8;
      std::size_t depth = 0;
      if (value == nullptr || !parseDepth(value, depth)) {
        error = "--depth needs a number of levels (0 or more)";
        return false;
      }
      options.treeDepth = depth;
    } else if (option == "--textfile" || option.rfind("--textfile=", 0) == 0) {
      const bool separate = option == "--textfile";
      // An empty value, as in "--textfile=", is refused like a missing one, so a folder that is
      // set is never the empty string.
      const char* value = separate ? (i + 1 < argc ? argv[++i] : nullptr) : word.c_str() + 11;
      if (value == nullptr || value[0] == '\0') {
        error = "--textfile needs a folder DIR";
        return false;
      }
      options.textfileFolder = std::string(value);
    } else if (option == "--backup-dir" || option.rfind("--backup-dir=", 0) == 0) {
      const bool separate = option == "--backup-dir";
      const char* value = separate ? (i + 1 < argc ? argv[++i] : nullptr) : word.c_str() + 13;
      if (value == nullptr || value[0] == '\0') {
        error = "--backup-dir needs a folder DIR";
        return false;
      }
      options.backupFolder = std::string(value);
    } else if (option == "--no-backup") {
      options.noBackup = true;
    } else if (option == "--db" || option.rfind("--db=", 0) == 0) {
      // A repeated depth or folder replaces the earlier one, but a second --db is an error, even
      // when it names the same file.
      if (databaseGiven) {
        error = "--db given twice";
        return false;
      }
      std::string file;
      if (option == "--db") {
        if (i + 1 >= argc || argv[i + 1] == nullptr) {
          error = "--db needs a FILE";
          return false;
        }
        file = argv[++i];
      } else {
        file = word.substr(5);
      }
      if (file.empty()) {
        error = "--db needs a FILE";
        return false;
      }
      options.databaseFile = file;
      databaseGiven = true;
    } else {
      // Only the part before "=" is compared with the known names, so that the value does not blur
      // the likeness; the message still shows the whole word.
      const std::string name = word.substr(0, word.find('='));
      error = "unknown option " + word + didYouMean(nearestWords(name, optionNames()));
      return false;
    }
  }

  if (words.empty()) {
    // The command stays null here, which helpText takes to mean the whole tool.
    if (options.help || options.version) return true;
    error = "no command given (try vekdb --help)";
    return false;
  }
  // "help COMMAND" is "COMMAND --help"; "help" alone, or "help help", the tool's help.
  if (asMatched(words[0]) == "help") {
    options.help = true;
    // With help dropped, words[0] is the command asked about. Further words are kept as its
    // arguments but not checked.
    words.erase(words.begin());
    if (words.empty() || asMatched(words[0]) == "help") return true;
  }
  const Command* command = findCommand(asMatched(words[0]));
  // The bash completion's own commands, which the table, and so the help, leaves out.
  for (const Command* hidden : {&completionCommand(), &completionWordsCommand()}) {
    // Compared as typed, without folding, and only when the table holds no such command.
    if (command == nullptr && words[0] == hidden->name) command = hidden;
  }
  if (command == nullptr) {
    const std::vector<std::string> near = nearestWords(words[0], commandNames());
    error = "unknown command '" + words[0] + "'" +
            (near.empty() ? " (try vekdb --help)" : didYouMean(near));
    return false;
  }
  options.command = command;
  options.arguments.assign(words.begin() + 1, words.end());
  // Leaving before the checks lets "remove --help" pass without products, and "tree --force
  // --help" with an option tree does not take.
  if (options.help || options.version) return true;

  if (!argumentsFit(command->arguments, options.arguments.size())) {
    error = std::string("usage: vekdb ") + command->synopsis;
    if (command->arguments == Arguments::kProducts) {
      error += " (several products as whole CODE VERSION FAMILY triples)";
    }
    return false;
  }
  // Pairs what was given with its bit in the command's options. An option parsed above but left
  // out here would be accepted by every command without a word. As an example, "list --force"
  // fails with "--force only applies to remove".
  const struct {
    bool given;
    CommandOption option;
  } commandOptions[] = {
      {options.dryRun, kDryRunOption},
      {options.force, kForceOption},
      {options.yes, kYesOption},
      {options.verbose, kVerboseOption},
      {options.all, kAllOption},
      {options.unsorted, kUnsortedOption},
      {options.allChains, kAllChainsOption},
      {options.longListing, kLongOption},
      {options.treeDepth.has_value(), kDepthOption},
      {options.textfileFolder.has_value(), kTextfileOption},
      {options.backupFolder.has_value(), kBackupFolderOption},
      {options.noBackup, kNoBackupOption},
  };
  for (const auto& each : commandOptions) {
    if (each.given && (command->options & each.option) == 0) {
      error = optionName(each.option) + " only applies to " + commandsTaking(each.option);
      return false;
    }
  }
  if (options.noBackup && options.backupFolder) {
    error = "--no-backup and --backup-dir cannot go together";
    return false;
  }
  // `removes` is also set for upgrade and restore, so it stands for changing the file, not just
  // for deleting. The commands that set it all take --dry-run, so the way out named in the message
  // exists.
  if (command->removes && options.readOnly && !options.dryRun) {
    error = std::string(command->name) +
            " with --read-only needs --dry-run: a read-only database cannot be changed";
    return false;
  }
  return true;
}

}  // namespace

// A command's help is its usage line, its description, what moreHelp works out at run time, the
// note on naming products, and the common options. history goes without the note because its words
// are a filter that may match products no longer installed.
std::string helpText(const Command* command) {
  if (command != nullptr) {
    std::string description = command->description;
    if (command->moreHelp != nullptr) description += "\n" + command->moreHelp();
    if (command->arguments != Arguments::kNone && command->arguments != Arguments::kText &&
        command->arguments != Arguments::kFilter) {
      description += kProductNaming;
    }
    return std::string("usage: vekdb [options] ") + command->synopsis + "\n\n" + description +
           "\n\n" + kCommonOptions;
  }
  std::string text =
      "usage: vekdb [options] COMMAND [ARGUMENTS]\n\n"
      "Reads and prunes the installation database.\n\nCommands:\n";
  for (const Command& each : commands()) {
    text += "  " + std::string(each.synopsis) + "\n";
  }
  text += "\nvekdb help COMMAND (or vekdb COMMAND --help) describes one command.\n\n";
  text += kCommonOptions;
  return text;
}

}  // namespace vekdb_tool
