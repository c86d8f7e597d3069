#include "CommandLine.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <limits>

#include "Suggestion.h"
#include "records/MetaInfoKeys.h"

namespace vekdb_tool {

namespace {

// The options that only some commands take.
enum CommandOption : unsigned {
  kDryRunOption = 1U << 0,
  kForceOption = 1U << 1,
  kYesOption = 1U << 2,
  kVerboseOption = 1U << 3,
  kAllOption = 1U << 4,
  kUnsortedOption = 1U << 5,
  kDepthOption = 1U << 6,
};

// How the arguments name products: one product as CODE [VERSION [FAMILY]] (after which a KEY
// may follow), or one or more CODE VERSION FAMILY triples of which a single one may be cut short.
// kFilter: up to CODE VERSION FAMILY matched against stored rows, installed or not.
enum class Arguments {
  kNone,
  kText,
  kFilter,
  kOptionalProduct,
  kProduct,
  kProductAndKey,
  kProducts
};

struct CommandInfo {
  Command command;
  const char* name;
  Arguments arguments;
  unsigned options;
  const char* synopsis;
  const char* description;
};

constexpr const char* kProductNaming =
    "\n\nA product is named by CODE VERSION FAMILY, or by CODE alone or CODE VERSION when that\n"
    "names exactly one installed product (else the candidates are listed, status 2).";

const CommandInfo kCommands[] = {
    {Command::kList, "list", Arguments::kNone, kAllOption | kUnsortedOption,
     "list [--all] [--unsorted]",
     "The top-level products: installed products that no product uses, sorted by code, version\n"
     "and family.\n"
     "--all lists every installed product, saying which are top-level.\n"
     "--unsorted keeps the order in which the library gives them."},
    {Command::kFind, "find", Arguments::kText, 0, "find TEXT",
     "The installed products whose code, version or Name contains TEXT, ignoring letter case,\n"
     "saying which are top-level."},
    {Command::kShow, "show", Arguments::kProduct, 0, "show CODE [VERSION [FAMILY]]",
     "The product's row, its meta-information, its install directory and whether it exists,\n"
     "its packages, the products it uses and the products that use it."},
    {Command::kMeta, "meta", Arguments::kProductAndKey, 0, "meta CODE [VERSION [FAMILY]] KEY",
     // The indexes follow, from the library's own table.
     "One meta-information value. KEY is a key text (for example InstallLang) or an index:"},
    {Command::kInstallDir, "install-dir", Arguments::kProduct, 0,
     "install-dir CODE [VERSION [FAMILY]]",
     "The install directory; fails with status 3 when it is not recorded or does not exist\n"
     "(the recorded path is still printed)."},
    {Command::kTree, "tree", Arguments::kOptionalProduct, kDepthOption,
     "tree [--depth N] [CODE [VERSION [FAMILY]]]",
     "The products each top-level product uses (or one product uses), as a tree. A product\n"
     "appears once; later visits say \"seen above\", loops say \"cycle\", and products that are\n"
     "used but not installed say \"missing\".\n"
     "--depth N shows N levels below each top-level product (500 unless given); a product\n"
     "there that uses others says \"deeper levels left out\"."},
    {Command::kWhy, "why", Arguments::kProduct, 0, "why CODE [VERSION [FAMILY]]",
     "Why the product is still installed: the chains of products that use it, up to a\n"
     "top-level product."},
    {Command::kOrphans, "orphans", Arguments::kNone, 0, "orphans",
     "Installed products that no top-level product reaches, for instance the members of a\n"
     "reference cycle; list never shows them."},
    {Command::kRemove, "remove", Arguments::kProducts,
     kDryRunOption | kForceOption | kYesOption | kVerboseOption,
     "remove [--dry-run] [--force] [-y] CODE VERSION FAMILY...",
     "Removes the products with their packages, their meta-information, the references they\n"
     "hold and every product that only they use, all in one transaction: all of them or\n"
     "nothing. It first shows every product that will go and the rows per table, and asks\n"
     "\"Remove N products? [y/N]\" when stdin and stdout are a terminal; without a terminal,\n"
     "and with --json, it removes nothing unless --yes is given.\n"
     "  -y, --yes    remove without asking\n"
     "  --verbose    also list every row removed\n"
     "  --dry-run    run the same removal on a private copy of the database; never asks\n"
     "  --force      remove a product that other products use (refused otherwise)\n"
     "Several products are given as CODE VERSION FAMILY triples."},
    {Command::kAutoremove, "autoremove", Arguments::kNone,
     kDryRunOption | kYesOption | kVerboseOption, "autoremove [--dry-run] [-y] [--verbose]",
     "Removes the products that no top-level product reaches (what orphans lists: reference\n"
     "cycles, products a removal that stopped part-way left behind), as remove does, with the\n"
     "same summary, question, --yes, --verbose and --dry-run."},
    {Command::kCheck, "check", Arguments::kNone, 0, "check",
     "Reports what is wrong with the database, one line per problem with its kind, then a\n"
     "count per kind: integrity (the engine's integrity check), schema (version rows),\n"
     "unknown-family, dangling-reference (from or to a product that is not installed),\n"
     "missing-version (LatestInstalledVersion or BaseVersion naming a version that is not\n"
     "installed), missing-install-dir, stray-package (packages and package references of\n"
     "products that are not installed) and unreachable (no top-level product reaches it).\n"
     "Status 0 when clean, 1 when problems were found. Reads only; never writes."},
    {Command::kHistory, "history", Arguments::kFilter, 0, "history [CODE [VERSION [FAMILY]]]",
     "The stored user actions, newest first: time, action and product; only those of the\n"
     "products matching CODE, VERSION and FAMILY when given, installed or not."},
};

const char* const kOptionNames[] = {"--db",       "--json",  "--read-only", "--dry-run",
                                    "--force",    "--yes",   "--verbose",   "--all",
                                    "--unsorted", "--depth", "--help",      "--version"};

std::vector<std::string> commandNames() {
  std::vector<std::string> names;
  for (const CommandInfo& info : kCommands) names.emplace_back(info.name);
  return names;
}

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

// The commands that take an option, for the message that refuses it elsewhere.
std::string commandsTaking(CommandOption option) {
  std::vector<std::string> names;
  for (const CommandInfo& info : kCommands) {
    if ((info.options & option) != 0) names.emplace_back(info.name);
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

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
    "  --read-only   never write to the database (removing then needs --dry-run)\n"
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
    } else if (word == "-y" || word == "--yes") {
      options.yes = true;
    } else if (word == "--verbose") {
      options.verbose = true;
    } else if (word == "--all") {
      options.all = true;
    } else if (word == "--unsorted") {
      options.unsorted = true;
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
      const std::string name = word.substr(0, word.find('='));
      error = "unknown option " + word +
              didYouMean(nearestWords(name, {std::begin(kOptionNames), std::end(kOptionNames)}));
      return false;
    }
  }

  if (words.empty()) {
    if (options.help || options.version) return true;
    error = "no command given (try vekdb --help)";
    return false;
  }
  // "help COMMAND" is "COMMAND --help"; "help" alone the tool's help.
  if (words[0] == "help") {
    options.help = true;
    words.erase(words.begin());
    if (words.empty()) return true;
  }
  const CommandInfo* info = findCommand(words[0]);
  if (info == nullptr) {
    const std::vector<std::string> near = nearestWords(words[0], commandNames());
    error = "unknown command '" + words[0] + "'" +
            (near.empty() ? " (try vekdb --help)" : didYouMean(near));
    return false;
  }
  options.command = info->command;
  options.arguments.assign(words.begin() + 1, words.end());
  if (options.help || options.version) return true;

  if (!argumentsFit(info->arguments, options.arguments.size())) {
    error = std::string("usage: vekdb ") + info->synopsis;
    if (info->arguments == Arguments::kProducts) {
      error += " (several products as whole CODE VERSION FAMILY triples)";
    }
    return false;
  }
  const struct {
    bool given;
    CommandOption option;
    const char* name;
  } commandOptions[] = {
      {options.dryRun, kDryRunOption, "--dry-run"},
      {options.force, kForceOption, "--force"},
      {options.yes, kYesOption, "--yes"},
      {options.verbose, kVerboseOption, "--verbose"},
      {options.all, kAllOption, "--all"},
      {options.unsorted, kUnsortedOption, "--unsorted"},
      {options.treeDepth.has_value(), kDepthOption, "--depth"},
  };
  for (const auto& each : commandOptions) {
    if (each.given && (info->options & each.option) == 0) {
      error = std::string(each.name) + " only applies to " + commandsTaking(each.option);
      return false;
    }
  }
  const bool removes = info->command == Command::kRemove || info->command == Command::kAutoremove;
  if (removes && options.readOnly && !options.dryRun) {
    error = std::string(info->name) +
            " with --read-only needs --dry-run: a read-only database cannot be changed";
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
    if (info->arguments != Arguments::kNone && info->arguments != Arguments::kText &&
        info->arguments != Arguments::kFilter) {
      description += kProductNaming;
    }
    return std::string("usage: vekdb [options] ") + info->synopsis + "\n\n" + description + "\n\n" +
           kCommonOptions;
  }
  std::string text =
      "usage: vekdb [options] COMMAND [ARGUMENTS]\n\n"
      "Reads and prunes the installation database.\n\nCommands:\n";
  for (const CommandInfo& each : kCommands) {
    text += "  " + std::string(each.synopsis) + "\n";
  }
  text += "\nvekdb help COMMAND (or vekdb COMMAND --help) describes one command.\n\n";
  text += kCommonOptions;
  return text;
}

}  // namespace vekdb_tool
