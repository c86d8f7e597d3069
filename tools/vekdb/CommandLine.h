// What the user asked for: the command, its arguments and the common options.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "CommandTable.h"
#include "vekdb.h"

namespace vekdb_tool {

struct Options {
  std::vector<std::string> commandLine;  // every word as given, the program's name first
  const Command* command = nullptr;      // null for the tool's own --help and --version
  std::vector<std::string> arguments;    // the command's own arguments, in order
  std::optional<std::string> databaseFile;
  bool json = false;
  bool readOnly = false;
  bool dryRun = false;
  bool force = false;
  bool yes = false;                           // -y/--yes: remove without asking
  bool verbose = false;                       // remove and autoremove list every row
  bool all = false;                           // list --all: every installed product
  bool unsorted = false;                      // list --unsorted: in the library's order
  bool longListing = false;                   // list --long: what is recorded of each
  bool allChains = false;                     // why --all-chains: every chain, not the first
  std::optional<std::size_t> treeDepth;       // --depth: how many levels tree shows
  std::optional<std::string> textfileFolder;  // metrics --textfile: the collector's folder
  std::optional<std::string> backupFolder;    // --backup-dir: the backups' and the log's folder
  bool noBackup = false;                      // --no-backup: change the file without a backup
  bool help = false;
  bool version = false;
};

// Parses argv; false with `error` set when the line is not one the tool accepts. Options may
// come before or after the command; "--" ends them. "help COMMAND" is COMMAND --help. On Windows
// command names and options are taken in any letter case, and /? and /help ask for the help as
// -? does everywhere.
bool parseCommandLine(int argc, const char* const argv[], Options& options, std::string& error);

// "32", "64", "32Bit" or "64Bit", or as Windows names them, "x86" or "x64".
bool parseFamily(const std::string& text, ProcessorFamily& family);

// The words parseFamily takes, for messages.
constexpr const char* kFamilyWords = "32, 64, 32Bit, 64Bit, x86 or x64";

// The help text of a command, or of the whole tool for null.
std::string helpText(const Command* command);

}  // namespace vekdb_tool
