/*
 * Describes every listed command and the long options as data, so that parsing, help and
 * suggestions work from the same rows. A command's row gives its name, the shape of its arguments,
 * the options it takes as bits, whether it changes the database, its help texts and the function
 * that runs it. The option rows tie a spelling to such a bit and say what kind of value follows.
 * Both tables are built on first use and then never change, and the two find functions hand out
 * pointers into them. A new command option needs its bit in the commands' rows, a row of its own,
 * and its handling in the parser.
 */
#include "CommandTable.h"

#include <cstddef>

#include "Commands.h"
#include "records/MetaInfoKeys.h"

namespace vekdb_tool {

namespace {

#if defined(_WIN32)
// A macro rather than a constant, because the descriptions below are joined from adjacent string
// literals at compile time, which a variable could not take part in. The doubled backslashes print
// as single ones, and %ProgramData% appears in the help just as written, since nothing in this
// file expands it.
#define BACKUP_FOLDER "%ProgramData%\\vekdb\\backups"
#else
// Both variants are used only in the help texts of this file; changing one alters what the user
// reads, not where a backup is written.
#define BACKUP_FOLDER "/var/backups/vekdb"
#endif

// Lines of the help text stay within this many characters.
constexpr std::size_t kHelpWidth = 88;

// "0 AppLaunch, 1 InstallLang, ..., 9 RVQConfig.LEID." in lines of the help's width.
std::string metaKeyIndexes() {
  // Handed to the table as a function, so the list is put together only when the help of meta is
  // asked for, and it follows the library's key array without a second copy to keep in step. The
  // result has no newline at its end; helpText adds the blank line that follows.
  std::string text;
  // Counts the characters on the current line, without the newline that began it.
  std::size_t lineLength = 0;
  for (std::size_t i = 0; i < VEKWrapper::kMetaInfoKeyCount; ++i) {
    const bool last = i + 1 == VEKWrapper::kMetaInfoKeyCount;
    // The punctuation is part of the entry, so the width test below counts it and a comma or the
    // full stop can never be pushed past the limit or onto a line alone.
    const std::string entry =
        std::to_string(i) + " " + VEKWrapper::kMetaInfoKeyTexts[i] + (last ? "." : ",");
    // Zero only before the first entry, which therefore gets no separator in front.
    if (lineLength > 0) {
      // The 1 is the space that would go before the entry. With 70 characters on the line, an
      // entry of 17 gives 88 and still fits, while one of 18 gives 89 and starts a new line.
      // Entries are never split, so one longer than the width would stand on a line of its own and
      // exceed it.
      const bool fits = lineLength + 1 + entry.size() <= kHelpWidth;
      // The newline takes the place of the space, so no line ends in a blank.
      text += fits ? " " : "\n";
      // Either counts the space just added or starts again from nothing; the entry's own length is
      // added below in both cases. "0 AppLaunch," has 12 characters and "1 InstallLang," 14, so
      // after the second the count is 12 + 1 + 14 = 27.
      lineLength = fits ? lineLength + 1 : 0;
    }
    text += entry;
    lineLength += entry.size();
  }
  return text;
}

}  // namespace

// The table lives inside the function, so it is built at the first call and can be used whatever
// order the program's static objects are set up in. The order of the rows shows: the tool's help
// lists the commands in it, and so do the messages that say which commands take an option.
// findCommand takes the first row that matches, so names have to be unique. They also have to be
// in lower case, because on Windows the typed word is folded to lower case before it is looked up.
const std::vector<Command>& commands() {
  // Each synopsis repeats the command's name, since the help and the usage error print the
  // synopsis without adding it. A description breaks its own lines and ends without a newline,
  // because helpText supplies what comes between the parts. The bool before the synopsis makes the
  // parser refuse the command under --read-only unless --dry-run is given, so a row with true
  // there should also carry kDryRunOption. The pointer before the run function is null unless part
  // of the help is worked out at run time, as for meta. An option missing from a row's bits is
  // refused for that command.
  static const std::vector<Command> table = {
      {"list", Arguments::kNone, kAllOption | kUnsortedOption | kLongOption, false,
       "list [--all] [--long] [--unsorted]",
       "The top-level products: installed products that no product uses, sorted by code, version\n"
       "and family.\n"
       "--all lists every installed product, saying which are top-level.\n"
       "--long adds what the file records of each: its Name, when it was installed (the newest\n"
       "install action), its size (the sum of its packages' Size values) and its install\n"
       "directory, marked (missing) when that does not exist; read in one go however many.\n"
       "--unsorted keeps the order in which the library gives them.",
       nullptr, runList},
      {"find", Arguments::kText, 0, false, "find TEXT",
       "The installed products whose code, version or Name contains TEXT, ignoring letter case,\n"
       "saying which are top-level.",
       nullptr, runFind},
      {"show", Arguments::kProduct, 0, false, "show CODE [VERSION [FAMILY]]",
       "The product's row, its meta-information, its install directory and whether it exists,\n"
       "its packages, the products it uses and the products that use it.",
       nullptr, runShow},
      {"meta", Arguments::kProductAndKey, 0, false, "meta CODE [VERSION [FAMILY]] KEY",
       "One meta-information value. KEY is a key text (for example InstallLang) or an index:",
       metaKeyIndexes, runMeta},
      {"install-dir", Arguments::kProduct, 0, false, "install-dir CODE [VERSION [FAMILY]]",
       "The install directory; fails with status 3 when it is not recorded or does not exist\n"
       "(the recorded path is still printed).",
       nullptr, runInstallDir},
      {"tree", Arguments::kOptionalProduct, kDepthOption, false,
       "tree [--depth N] [CODE [VERSION [FAMILY]]]",
       "The products each top-level product uses (or one product uses), as a tree. A product\n"
       "appears once; later visits say \"seen above\", loops say \"cycle\", and products that are\n"
       "used but not installed say \"missing\".\n"
       "--depth N shows N levels below each top-level product (500 unless given); a product\n"
       "there that uses others says \"deeper levels left out\".",
       nullptr, runTree},
      {"why", Arguments::kProduct, kAllChainsOption, false,
       "why [--all-chains] CODE [VERSION [FAMILY]]",
       "Why the product is still installed: first every top-level product that keeps it (whose\n"
       "removal would take it along), then the chains of products that use it, shortest first:\n"
       "one for each product they lead up to (a top-level product, one not installed, one of\n"
       "no family) and each cycle. A chain stops after 500 users.\n"
       "--all-chains lists every chain; otherwise the 10 shortest.",
       nullptr, runWhy},
      {"owner", Arguments::kText, 0, false, "owner PATH",
       "The installed products whose install directory holds PATH (the directory itself or what\n"
       "lies below it, by whole components: Editor holds Editor/bin, not Editor-old), with the\n"
       "directory and whether it exists. A relative PATH is taken from the working directory;\n"
       "PATH need not exist, and links are not followed. A Windows path (C:\\..., "
       "\\\\server\\share\\...) is\n"
       "compared ignoring letter case, with \\ and / alike; on Windows every path is.\n"
       "Status 3 when no product holds it.",
       nullptr, runOwner},
      {"orphans", Arguments::kNone, 0, false, "orphans",
       "Installed products that no top-level product reaches, for instance the members of a\n"
       "reference cycle; list never shows them.",
       nullptr, runOrphans},
      {"remove", Arguments::kProducts,
       kDryRunOption | kForceOption | kYesOption | kVerboseOption | kBackupFolderOption |
           kNoBackupOption,
       true, "remove [--dry-run] [--force] [-y] CODE VERSION FAMILY...",
       "Removes the products with their packages, their meta-information, the references they\n"
       "hold and every product that only they use, all in one transaction: all of them or\n"
       "nothing. It first shows every product that will go (and which of those named each goes\n"
       "with), the installed products left using what goes, and the rows per table, and asks\n"
       "\"Remove N products? [y/N]\" when stdin and stdout are a terminal; without a terminal,\n"
       "and with --json, it removes nothing unless --yes is given.\n"
       "  -y, --yes    remove without asking\n"
       "  --verbose    also list every row removed\n"
       "  --dry-run    run the same removal on a private copy of the database; never asks\n"
       "  --force      remove a product that other products use (refused otherwise); the\n"
       "               summary names every installed product left using what goes\n"
       "Several products are given as CODE VERSION FAMILY triples.\n"
       "Only records are deleted: install folders and files stay on disk. Before the removal\n"
       "begins, a backup of the whole database goes into the backup folder (a backup that\n"
       "cannot be written stops it) and the change is logged there; vekdb backups lists them\n"
       "and vekdb restore puts one back.\n"
       "  --backup-dir DIR  the backup folder (else VEKDB_BACKUP_DIR, else " BACKUP_FOLDER ")\n"
       "  --no-backup       remove without a backup",
       nullptr, runRemove},
      {"autoremove", Arguments::kNone,
       kDryRunOption | kYesOption | kVerboseOption | kBackupFolderOption | kNoBackupOption, true,
       "autoremove [--dry-run] [-y] [--verbose]",
       "Removes the products that no top-level product reaches (what orphans lists: reference\n"
       "cycles, products a removal that stopped part-way left behind), as remove does, with the\n"
       "same summary, question, --yes, --verbose and --dry-run, and the same backup first\n"
       "(--backup-dir DIR, --no-backup).",
       nullptr, runAutoremove},
      {"upgrade", Arguments::kNone,
       kDryRunOption | kYesOption | kBackupFolderOption | kNoBackupOption, true,
       "upgrade [--dry-run] [-y]",
       "Brings a file of an older layout up to the current one with the library's own upgrade\n"
       "steps (from version 1 the family columns are added, each row given 64Bit, and the four\n"
       "old indexes dropped). It first shows what changes, from which layout version to which,\n"
       "found on a private copy, and asks \"Upgrade to layout version 2? [y/N]\" as remove asks;\n"
       "without a terminal, and with --json, it changes nothing unless --yes is given. Then it\n"
       "reports the tables and columns added and the indexes dropped. A current file is left\n"
       "as it is (status 0). Commands that only read never upgrade a file.\n"
       "  -y, --yes    upgrade without asking\n"
       "  --dry-run    run the upgrade on a private copy of the database; never asks\n"
       "A backup of the file as it was goes into the backup folder first, as for remove\n"
       "(--backup-dir DIR, --no-backup), and the upgrade is logged there.",
       nullptr, runUpgrade},
      {"backups", Arguments::kNone, kBackupFolderOption, false, "backups [--backup-dir DIR]",
       "The backups that remove, autoremove and restore wrote before they changed the\n"
       "database, newest first: the time each was taken, the change it was taken before (from\n"
       "the log beside them), and the products it holds that the database no longer does.\n"
       "--backup-dir DIR reads that folder (else VEKDB_BACKUP_DIR, else " BACKUP_FOLDER ").",
       nullptr, runBackups},
      {"restore", Arguments::kText,
       kDryRunOption | kYesOption | kBackupFolderOption | kNoBackupOption, true,
       "restore [--dry-run] [-y] BACKUP",
       "Puts a backup back: the whole database becomes what BACKUP holds (a name that backups\n"
       "lists, or a path). It first says which products it brings back and which it drops\n"
       "(installed since the backup), and asks \"Restore the backup? [y/N]\" as remove does;\n"
       "--yes restores without asking, --dry-run only says. A backup of the database as it is\n"
       "is written first (--backup-dir DIR, --no-backup as for remove). The file is written in\n"
       "place by the database engine, under its lock, so programs that have it open keep\n"
       "working; the lock is held from the last look at the file (is it still what was shown?)\n"
       "to the end of the write, and nothing is printed while it is held.",
       nullptr, runRestore},
      {"check", Arguments::kNone, 0, false, "check",
       "Reports what is wrong with the database, one line per problem with its kind, then a\n"
       "count per kind: integrity (the engine's integrity check), schema (version rows),\n"
       "older-layout (a file of an older layout, checked through an up-to-date copy; vekdb\n"
       "upgrade brings it up to date), missing-table and missing-column (what the library and\n"
       "the tool read is gone, or not a table), broken-trigger and broken-view (another\n"
       "program's, naming what is gone),\n"
       "non-text-key (a BLOB, number or NULL key cell, or a text holding a NUL character,\n"
       "which no query matches),\n"
       "unknown-family, dangling-reference (from or to a product that is not installed),\n"
       "missing-version (LatestInstalledVersion or BaseVersion naming a version that is not\n"
       "installed), missing-install-dir, stray-package (packages and package references of\n"
       "products that are not installed) and unreachable (no top-level product reaches it).\n"
       "Under each problem a line beginning with -> says what to do about it, with the\n"
       "commands that would show or resolve it, each stored text quoted for the shell.\n"
       "On damage it says where it lies (the tables of the pages the engine names) and gives\n"
       "the engine's first lines with the count of the rest, reading a file that the library\n"
       "cannot open as far as the engine can.\n"
       "Status 0 when clean, 1 when problems were found, 6 when the check could not be\n"
       "completed (what it found until then is shown). Reads only; never writes.",
       nullptr, runCheck},
      {"history", Arguments::kFilter, kBackupFolderOption, false,
       "history [CODE [VERSION [FAMILY]]]",
       "The stored user actions, newest first: time, action and product; only those of the\n"
       "products matching CODE, VERSION and FAMILY when given, installed or not. Beside them\n"
       "the tool's own changes from the log in the backup folder (--backup-dir DIR), marked\n"
       "as the tool's (\"vekdb remove\", \"vekdb restore: brought back\"); the installers'\n"
       "table is never written by the tool.",
       nullptr, runHistory},
      {"inventory", Arguments::kNone, 0, false, "inventory",
       "The whole machine at once: its host name, the database and its layout version, every\n"
       "installed product (with its Name, status, whether it is top-level, its install\n"
       "directory and whether that exists), the count of each kind of problem check finds,\n"
       "the orphans, the time of the newest user action and the tool's version. Reads only.\n"
       "Status 6 when the check could not be completed, as for check.",
       nullptr, runInventory},
      {"metrics", Arguments::kNone, kTextfileOption, false, "metrics [--textfile DIR]",
       "The inventory as Prometheus metrics (the text exposition format). vekdb_up is 0 when\n"
       "the database cannot be read, with vekdb_error_info saying why; the status is still 0.\n"
       "--textfile DIR writes them to DIR/vekdb.prom instead, replacing it in one step, for\n"
       "the textfile collector of node_exporter or windows_exporter. --json does not apply.",
       nullptr, runMetrics},
  };
  // The same object at each call, so the address of a row stays good until the program ends; the
  // parser keeps one in Options::command.
  return table;
}

// Serves three uses in the parser: suggestions for a mistyped option, the name shown when an
// option is given to the wrong command, and the scan for --json after a failed parse. It does not
// drive the parse itself, which compares the spellings in its own chain of branches, so a row
// added here alone is suggested to the user but still refused as unknown.
const std::vector<OptionSpec>& optionSpecs() {
  // A 0 marks an option that belongs to no particular command and is not checked against the
  // commands' bits. The third column has to agree with how the parser reads the option: the scan
  // for --json steps over the next word when it is anything but kNone. If --db were marked kNone,
  // a file named "--json" would be taken for the option. Short forms such as -y have no row; they
  // take no value, so the scan loses nothing by not finding them.
  static const std::vector<OptionSpec> table = {
      {"--db", 0, OptionValue::kFile},
      {"--json", 0, OptionValue::kNone},
      {"--read-only", 0, OptionValue::kNone},
      {"--help", 0, OptionValue::kNone},
      {"--version", 0, OptionValue::kNone},
      {"--all", kAllOption, OptionValue::kNone},
      {"--unsorted", kUnsortedOption, OptionValue::kNone},
      {"--depth", kDepthOption, OptionValue::kNumber},
      {"--yes", kYesOption, OptionValue::kNone},
      {"--verbose", kVerboseOption, OptionValue::kNone},
      {"--dry-run", kDryRunOption, OptionValue::kNone},
      {"--force", kForceOption, OptionValue::kNone},
      {"--textfile", kTextfileOption, OptionValue::kFolder},
      {"--all-chains", kAllChainsOption, OptionValue::kNone},
      {"--long", kLongOption, OptionValue::kNone},
      {"--backup-dir", kBackupFolderOption, OptionValue::kFolder},
      {"--no-backup", kNoBackupOption, OptionValue::kNone},
  };
  return table;
}

// Takes the bare long name, already folded by the caller where letter case is ignored. A word with
// its value joined on, such as --depth=3, matches no row and gives null, as do short forms and
// words that are no option at all, so the result has to be tested before use.
const OptionSpec* findOption(const std::string& name) {
  for (const OptionSpec& option : optionSpecs()) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// Compares the whole name exactly; an abbreviation such as "auto" finds nothing. Null means only
// that the table has no such row: the parser then still tries the completion's own commands before
// it reports the word as unknown. The pointer belongs to the table and must not be freed.
const Command* findCommand(const std::string& name) {
  for (const Command& command : commands()) {
    if (name == command.name) return &command;
  }
  return nullptr;
}

}  // namespace vekdb_tool
