// The tool's commands, one entry each: name, arguments, options, help and the function that runs
// it. Parsing, help and dispatch read this table; a new command is one entry here and its
// function.
#pragma once

#include <string>
#include <vector>

namespace vekdb_tool {

struct Context;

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

// The options that only some commands take.
enum CommandOption : unsigned {
  kDryRunOption = 1U << 0,
  kForceOption = 1U << 1,
  kYesOption = 1U << 2,
  kVerboseOption = 1U << 3,
  kAllOption = 1U << 4,
  kUnsortedOption = 1U << 5,
  kDepthOption = 1U << 6,
  kTextfileOption = 1U << 7,
  kAllChainsOption = 1U << 8,
  kLongOption = 1U << 9,
  kBackupFolderOption = 1U << 10,
  kNoBackupOption = 1U << 11,
};

// What follows an option that takes a value (as the next word or after "=").
enum class OptionValue { kNone, kNumber, kFile, kFolder };

// An option the parser knows. `option` is 0 for those every command takes.
struct OptionSpec {
  const char* name;
  unsigned option;  // CommandOption bit
  OptionValue value;
};

// Every option, for the parser's checks, did-you-mean and the completion. A new option is an
// entry here, its Options field and its branch in the parser.
const std::vector<OptionSpec>& optionSpecs();

// The option's entry, matched by name; or null.
const OptionSpec* findOption(const std::string& name);

struct Command {
  const char* name;
  Arguments arguments;
  unsigned options;  // CommandOption bits
  bool removes;      // changes the database unless --dry-run is given
  const char* synopsis;
  const char* description;
  // Text the help adds after the description, computed from the library's own tables; or null.
  std::string (*moreHelp)();
  int (*run)(Context& context);
};

// Every command, in the order the help lists them.
const std::vector<Command>& commands();

// The command of that name, or null.
const Command* findCommand(const std::string& name);

// __commands, the commands and options for the bash completion; not in the table either.
const Command& completionWordsCommand();

// __complete, the words the bash completion offers for a product; not a command for people, so
// not in the table.
const Command& completionCommand();

}  // namespace vekdb_tool
