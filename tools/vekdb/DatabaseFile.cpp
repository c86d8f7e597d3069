/*
 * Settles which database file a command works on and opens it, refusing unsuitable files before
 * the open. openFile runs the steps in a fixed order: locateDatabase picks the path,
 * checkDatabaseFile looks at what is there, checkWritable runs only for a writing command, and
 * then the Database is opened. A step that returns false has already reported through
 * context.reporter and set status, so the caller only has to stop and pass that status on. On
 * success status is left as it was.
 */
#include "DatabaseFile.h"

#include "inspection/DatabaseFiles.h"
#include "records/VEKDBCommunicator.h"
#include "util/StringUtils.h"

namespace vekdb_tool {

namespace {

using VEKWrapper::DatabaseFileKind;

#if defined(_WIN32)
// Begins with a space because whereTheNameCameFrom's result is put directly after the path.
constexpr const char* kWhereTheDatabaseIs =
    " (the machine-wide database, under the common-files folder of 32-bit programs); use "
    "--db FILE or set VEKDB_DATABASE for another file";
// Follows "permission denied" without a break in cannotWriteMessage, hence the leading semicolon.
constexpr const char* kHowToWrite =
    "; run the command from an elevated prompt (as an administrator)";
constexpr const char* kNoCommonFilesFolder =
    "the common-files folder of 32-bit programs cannot be found";
#else
// A shell cannot export a name with parentheses, hence the env example.
constexpr const char* kWhereTheDatabaseIs =
    " (the machine-wide database, under $CommonProgramFiles(x86), else /var/lib); use --db FILE "
    "or set VEKDB_DATABASE for another file, or point the variable elsewhere: env "
    "'CommonProgramFiles(x86)=/srv/common' vekdb list";
constexpr const char* kHowToWrite = "; run as root";
constexpr const char* kNoCommonFilesFolder = "$CommonProgramFiles(x86) is not valid UTF-8";
#endif

// What a message about a missing file adds: nothing for --db, the variable that named it, or
// where the machine-wide file is looked for.
std::string whereTheNameCameFrom(const Context& context) {
  // Repeats the precedence that locateDatabase applies, so a change to the order there has to be
  // made here too, or the message names the wrong origin.
  if (context.options.databaseFile) return "";
  std::string named;
  if (platform::environmentVariable(kDatabaseEnvironmentName, named) && !named.empty()) {
    return std::string(" (named by ") + kDatabaseEnvironmentName + "; --db FILE names another)";
  }
  return kWhereTheDatabaseIs;
}

// The platform calls take UTF-16 while paths are held here as UTF-8. The conversion's result is
// not looked at; locateDatabase refuses a given name that is not UTF-8 before it becomes a path.
std::u16string widePath(const std::string& path) {
  std::u16string wide;
  (void)VAVORadid::StringUtils::utf8ToUtf16(path.c_str(), wide);
  return wide;
}

}  // namespace

bool locateDatabase(Context& context, std::string& path, int& status) {
  // --db wins over the environment, which wins over the machine-wide file; an empty variable
  // counts as unset, as a shell's "VEKDB_DATABASE= vekdb list" means.
  std::string named;
  // Only the UTF-8 refusal below uses this, to tell the user which setting to change.
  const char* source = "--db";
  if (context.options.databaseFile) {
    named = *context.options.databaseFile;
  } else if (!platform::environmentVariable(kDatabaseEnvironmentName, named) || named.empty()) {
    // Leaves named.empty() as the one test for going on to the machine-wide path, whatever the
    // lookup left in the string.
    named.clear();
  } else {
    source = kDatabaseEnvironmentName;
  }
  if (!named.empty()) {
    // The library takes its paths as UTF-8 text and hands them to the system as such (UTF-16 on
    // Windows), so a name in another encoding could only be opened past its contract.
    if (!isUtf8(named)) {
      status = context.reporter.usage(
          "the file name " + named +
          " is not valid UTF-8, which a database's name must be; rename the file, or give " +
          source + " a link to it under a UTF-8 name (nothing was opened)");
      return false;
    }
    // The path to open is what setDatabase returns, not the name as given; the machine-wide branch
    // keeps its own path and only announces it.
    path = context.reporter.setDatabase(named);
    return true;
  }
  const int32_t result = VEKWrapper::VEKDBCommunicator::machineWideDatabasePath(path);
  if (result == VEKDB_OK) {
    context.reporter.setDatabase(path);
    return true;
  }
  // Running out of memory keeps its own code, while every other failure is folded into
  // VEKDB_FAILED.
  status = context.reporter.fail(result == VEKDB_OUT_OF_MEMORY ? result : VEKDB_FAILED,
                                 std::string("cannot tell where the machine-wide database is: ") +
                                     kNoCommonFilesFolder + "; use --db FILE");
  return false;
}

bool checkDatabaseFile(Context& context, const std::string& path, int& status) {
  // Stays null only on the paths that return from the switch, so it can be appended to the path
  // after it. Each text starts with a space for that reason.
  const char* what = nullptr;
  switch (VEKWrapper::inspectDatabaseFile(path.c_str())) {
    case DatabaseFileKind::kMissing:
      status = context.reporter.fail(VEKDB_NOT_FOUND,
                                     "no database file " + path + whereTheNameCameFrom(context));
      return false;
    case DatabaseFileKind::kNotAFile:
      what = " is not a file";
      break;
    case DatabaseFileKind::kEmpty:
      what = " is an empty file";
      break;
    case DatabaseFileKind::kNotADatabase:
      what = " is not a database file";
      break;
    case DatabaseFileKind::kOtherDatabase:
      what = " is a database without the installation tables";
      break;
    case DatabaseFileKind::kInstallationDatabase:
    // A file whose kind could not be told is let through, which leaves it to the open to succeed
    // or to report its own failure.
    case DatabaseFileKind::kUnknown:
      return true;
  }
  status = context.reporter.refuse("not an installation database", path + what);
  return false;
}

// Meant for an access that was refused: kWritable has no text of its own and would come out as
// "permission denied". checkWritable returns before calling this in that case.
std::string cannotWriteMessage(const std::string& path, platform::WriteAccess access) {
  switch (access) {
    case platform::WriteAccess::kReadOnlyFile:
      return "cannot write " + path + ": the file is marked read-only";
    case platform::WriteAccess::kReadOnlyFileSystem:
      return "cannot write " + path + ": it is on a read-only file system";
    case platform::WriteAccess::kWritable:
    case platform::WriteAccess::kPermissionDenied:
      break;
  }
  return "cannot write " + path + ": permission denied" + kHowToWrite;
}

std::optional<platform::FileIdentity> fileIdentity(const std::string& path) {
  platform::FileIdentity identity;
  if (!platform::fileIdentity(widePath(path).c_str(), &identity)) return std::nullopt;
  return identity;
}

// Zero and negative versions both read as "no version recorded"; only a positive number is
// printed.
std::string olderLayoutText(const std::string& path, int32_t version) {
  // A file without the version table is of the first layout.
  return path + " is of an older layout (" +
         (version > 0 ? "version " + std::to_string(version) : "no version recorded") + ")";
}

void tellReadThroughCopy(Context& context, const std::string& path, int32_t version) {
  context.reporter.setOlderLayout(version, false);
  context.reporter.note(olderLayoutText(path, version) +
                        ": read through a private copy brought up to the current one (version " +
                        std::to_string(VEKWrapper::VEKDBCommunicator::currentLayoutVersion()) +
                        "); the file was not changed (vekdb upgrade brings it up to date)");
}

bool checkWritable(Context& context, const std::string& path, int& status) {
  const platform::WriteAccess access = platform::writeAccess(widePath(path).c_str());
  if (access == platform::WriteAccess::kWritable) return true;
  status = context.reporter.fail(VEKDB_PERMISSION_DENIED, cannotWriteMessage(path, access));
  return false;
}

namespace {

// A null damaged makes corruption an ordinary failure; a non-null one asks for the database to be
// opened in spite of it.
bool openFile(Context& context, Database& database, bool writable, bool* damaged, int& status) {
  std::string path;
  // The chain stops at the first failure, so the checks never see an unset path and only one
  // failure is reported.
  if (!locateDatabase(context, path, status) || !checkDatabaseFile(context, path, status) ||
      (writable && !checkWritable(context, path, status))) {
    return false;
  }
  std::string message;
  // This and startWaiting come before the open, so that both are in force while it runs.
  database.explainFailuresTo(context.reporter);
  context.reporter.startWaiting();
  int32_t result =
      writable ? database.open(path, true, message) : database.openForReading(path, message);
  if (result == VEKDB_CORRUPT && damaged != nullptr) {
    *damaged = true;
    // The second result replaces the first and goes through the same test below. If this fails
    // too, the message reported is still the one the first open wrote, since openPastDamage fills
    // none.
    result = database.openPastDamage();
  }
  if (result != VEKDB_OK) {
    status = context.reporter.fail(result, message);
    return false;
  }
  if (database.olderLayout()) tellReadThroughCopy(context, path, *database.olderLayout());
  return true;
}

}  // namespace

bool openDatabase(Context& context, Database& database, bool writable, int& status) {
  return openFile(context, database, writable, nullptr, status);
}

// damaged is cleared first because openFile only ever sets it to true. It can be true together
// with a false return, when the file was corrupt and could not be opened past the damage either,
// so test the return value first.
bool openDatabaseForCheck(Context& context, Database& database, bool& damaged, int& status) {
  damaged = false;
  return openFile(context, database, false, &damaged, status);
}

}  // namespace vekdb_tool
