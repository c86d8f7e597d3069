#include "CommandLine.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <limits>

#include "records/MetaInfoKeys.h"

namespace vekdb_tool {

namespace {

struct CommandInfo {
  Command command;
  const char* name;
  std::size_t minArguments;
  std::size_t maxArguments;
  const char* synopsis;
  const char* description;
};

const CommandInfo kCommands[] = {
    {Command::kList, "list", 0, 0, "list",
     "The top-level products: installed products that no product uses."},
    {Command::kShow, "show", 3, 3, "show CODE VERSION FAMILY",
     "The product's row, its meta-information, its install directory and whether it exists,\n"
     "its packages, the products it uses and the products that use it."},
    {Command::kMeta, "meta", 4, 4, "meta CODE VERSION FAMILY KEY",
     // The indexes follow, from the library's own table.
     "One meta-information value. KEY is a key text (for example InstallLang) or an index:"},
    {Command::kInstallDir, "install-dir", 3, 3, "install-dir CODE VERSION FAMILY",
     "The install directory; fails with status 3 when it is not recorded or does not exist\n"
     "(the recorded path is still printed)."},
    {Command::kTree, "tree", 0, 3, "tree [--depth N] [CODE VERSION FAMILY]",
     "The products each top-level product uses (or one product uses), as a tree. A product\n"
     "appears once; later visits say \"seen above\", loops say \"cycle\", and products that are\n"
     "used but not installed say \"missing\".\n"
     "--depth N shows N levels below each top-level product (500 unless given); a product\n"
     "there that uses others says \"deeper levels left out\"."},
    {Command::kWhy, "why", 3, 3, "why CODE VERSION FAMILY",
     "Why the product is still installed: the chains of products that use it, up to a\n"
     "top-level product."},
    {Command::kOrphans, "orphans", 0, 0, "orphans",
     "Installed products that no top-level product reaches, for instance the members of a\n"
     "reference cycle; list never shows them."},
    {Command::kRemove, "remove", 3, 3, "remove [--dry-run] [--force] CODE VERSION FAMILY",
     "Removes the product with its packages, its meta-information, the references it holds\n"
     "and every product that only it uses, and prints the rows removed, table by table.\n"
     "--dry-run runs the same removal on a private copy of the database and changes nothing.\n"
     "A product that other products use is refused unless --force is given."},
    {Command::kCheck, "check", 0, 0, "check",
     "Reports what is wrong with the database, one line per problem with its kind, then a\n"
     "count per kind: integrity (the engine's integrity check), schema (version rows),\n"
     "unknown-family, dangling-reference (from or to a product that is not installed),\n"
     "missing-version (LatestInstalledVersion or BaseVersion naming a version that is not\n"
     "installed), missing-install-dir, stray-package (packages and package references of\n"
     "products that are not installed) and unreachable (no top-level product reaches it).\n"
     "Status 0 when clean, 1 when problems were found. Reads only; never writes."},
    {Command::kHistory, "history", 0, 3, "history [CODE [VERSION [FAMILY]]]",
     "The stored user actions, newest first: time, action and product; only those of the\n"
     "products matching CODE, VERSION and FAMILY when given."},
};

const CommandInfo* findCommand(const std::string& name) {
  for (const CommandInfo& info : kCommands) {
    if (name == info.name) return &info;
  }
  return nullptr;
}

const CommandInfo* findCommand(Command command) {
  for (const CommandInfo& info : kCommands) {
    if (command == info.command) return &info;
  }
  return nullptr;
}

// A --depth value: digits only, so that "-1" or "2x" are refused rather than read as a number.
bool parseDepth(const std::string& text, std::size_t& depth) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || value > std::numeric_limits<std::size_t>::max()) return false;
  depth = static_cast<std::size_t>(value);
  return true;
}

// Lines of the help text stay within this many characters.
constexpr std::size_t kHelpWidth = 88;

// "0 AppLaunch, 1 InstallLang, ..., 9 RVQConfig.LEID." in lines of the help's width.
std::string metaKeyIndexes() {
  std::string text;
  std::size_t lineLength = 0;
  for (std::size_t i = 0; i < VEKWrapper::kMetaInfoKeyCount; ++i) {
    const bool last = i + 1 == VEKWrapper::kMetaInfoKeyCount;
    const std::string entry =
        std::to_string(i) + " " + VEKWrapper::kMetaInfoKeyTexts[i] + (last ? "." : ",");
    if (lineLength > 0) {
      const bool fits = lineLength + 1 + entry.size() <= kHelpWidth;
      text += fits ? " " : "\n";
      lineLength = fits ? lineLength + 1 : 0;
    }
    text += entry;
    lineLength += entry.size();
  }
  return text;
}

constexpr const char* kCommonOptions =
    "Options:\n"
    "  --db FILE     use FILE instead of the machine-wide database (never created)\n"
    "  --json        print one JSON document on stdout\n"
    "  --read-only   never write to the database (remove then only works with --dry-run)\n"
    "  -h, --help    show this help\n"
    "  --version     print the version and exit\n"
    "\n"
    "FAMILY is 32, 64, 32Bit or 64Bit.\n"
    "Exit status: 0 success, 1 other failure, 2 bad arguments, 3 not found, 4 busy (locked),\n"
    "5 permission denied.\n";

// Whether --json stands among the options, whatever else the line holds: a script that asked for
// JSON gets its error as a document even when the parse stopped before reaching the option.
bool asksForJson(int argc, const char* const argv[]) {
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    const std::string word = argv[i];
    if (word == "--") return false;
    if (word == "--json") return true;
    if (word == "--db" || word == "--depth") ++i;
  }
  return false;
}

bool parseWords(int argc, const char* const argv[], Options& options, std::string& error);

}  // namespace

bool parseFamily(const std::string& text, ProcessorFamily& family) {
  if (text == "32" || text == "32Bit") {
    family = Family32Bit;
    return true;
  }
  if (text == "64" || text == "64Bit") {
    family = Family64Bit;
    return true;
  }
  return false;
}

bool parseCommandLine(int argc, const char* const argv[], Options& options, std::string& error) {
  if (parseWords(argc, argv, options, error)) return true;
  options.json = options.json || asksForJson(argc, argv);
  return false;
}

namespace {

bool parseWords(int argc, const char* const argv[], Options& options, std::string& error) {
  options = Options{};
  std::vector<std::string> words;
  bool optionsEnded = false;
  bool databaseGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i] != nullptr ? argv[i] : "";
    if (optionsEnded || word.empty() || word[0] != '-' || word == "-") {
      words.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word == "--json") {
      options.json = true;
    } else if (word == "--read-only") {
      options.readOnly = true;
    } else if (word == "--dry-run") {
      options.dryRun = true;
    } else if (word == "--force") {
      options.force = true;
    } else if (word == "-h" || word == "--help") {
      options.help = true;
    } else if (word == "--version") {
      options.version = true;
    } else if (word == "--depth" || word.rfind("--depth=", 0) == 0) {
      const bool separate = word == "--depth";
      const char* value = separate ? (i + 1 < argc ? argv[++i] : nullptr) : word.c_str() + 8;
      std::size_t depth = 0;
      if (value == nullptr || !parseDepth(value, depth)) {
        error = "--depth needs a number of levels (0 or more)";
        return false;
      }
      options.treeDepth = depth;
    } else if (word == "--db" || word.rfind("--db=", 0) == 0) {
      if (databaseGiven) {
        error = "--db given twice";
        return false;
      }
      std::string file;
      if (word == "--db") {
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
      error = "unknown option " + word;
      return false;
    }
  }

  if (words.empty()) {
    if (options.help || options.version) return true;
    error = "no command given (try vekdb --help)";
    return false;
  }
  const CommandInfo* info = findCommand(words[0]);
  if (info == nullptr) {
    error = "unknown command '" + words[0] + "' (try vekdb --help)";
    return false;
  }
  options.command = info->command;
  options.arguments.assign(words.begin() + 1, words.end());
  if (options.help || options.version) return true;

  const std::size_t count = options.arguments.size();
  const bool countFits = info->command == Command::kTree
                             ? (count == 0 || count == 3)
                             : (count >= info->minArguments && count <= info->maxArguments);
  if (!countFits) {
    error = std::string("usage: vekdb ") + info->synopsis;
    return false;
  }
  if (options.treeDepth && info->command != Command::kTree) {
    error = "--depth only applies to tree";
    return false;
  }
  if ((options.dryRun || options.force) && info->command != Command::kRemove) {
    error = std::string(options.dryRun ? "--dry-run" : "--force") + " only applies to remove";
    return false;
  }
  if (info->command == Command::kRemove && options.readOnly && !options.dryRun) {
    error = "remove with --read-only needs --dry-run: a read-only database cannot be changed";
    return false;
  }
  return true;
}

}  // namespace

std::string helpText(Command command) {
  const CommandInfo* info = findCommand(command);
  if (info != nullptr) {
    std::string description = info->description;
    if (command == Command::kMeta) description += "\n" + metaKeyIndexes();
    return std::string("usage: vekdb [options] ") + info->synopsis + "\n\n" + description + "\n\n" +
           kCommonOptions;
  }
  std::string text =
      "usage: vekdb [options] COMMAND [ARGUMENTS]\n\n"
      "Reads and prunes the installation database.\n\nCommands:\n";
  for (const CommandInfo& each : kCommands) {
    text += "  " + std::string(each.synopsis) + "\n";
  }
  text += "\nvekdb COMMAND --help describes one command.\n\n";
  text += kCommonOptions;
  return text;
}

}  // namespace vekdb_tool
