/*
 * Settles on one folder, then writes database copies into it under UTC time stamps and keeps a
 * text log beside them. locate must succeed first, since the other calls build their paths from
 * path_. Both forms of backUp hand write a copying function; write prepares the folder, claims a
 * free name, runs the copy, checks that it went into the claimed file, and prunes after a success.
 * Age is read from the name alone, so timeText, isBackupName, timeOfName and the sort in backups
 * must agree on its form.
 */
#include "BackupFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "inspection/DatabaseBackup.h"
#include "platform/Platform.h"
#include "platform/ToolPlatform.h"
#include "vekdb.h"

namespace vekdb_tool {

namespace {

namespace fs = std::filesystem;

// "vekdb-20261226T020501.123456Z.db": names that sort as their times do.
constexpr const char* kPrefix = "vekdb-";
constexpr const char* kSuffix = ".db";
// The parts are 8 + 1 + 6 + 1 + 6 + 1 characters. isBackupName and timeOfName pick them by fixed
// position, so a change to the compact form in timeText has to be made there too.
constexpr std::size_t kStampLength = 23;  // 20261226T020501.123456Z

using Microseconds = std::chrono::duration<int64_t, std::micro>;

int64_t microsecondsNow() {
  return std::chrono::duration_cast<Microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The UTC time of `micros` since the epoch, in the compact form or the extended one.
std::string timeText(int64_t micros, bool compact) {
  // Splits the count into whole seconds and the rest: 1798250701123456 gives 1798250701 and
  // 123456, which become 20261226T020501.123456Z.
  const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  std::tm utc{};
#if defined(_WIN32)
  gmtime_s(&utc, &seconds);
#else
  gmtime_r(&seconds, &utc);
#endif
  char text[40];
  std::snprintf(text, sizeof(text),
                compact ? "%04d%02d%02dT%02d%02d%02d.%06dZ" : "%04d-%02d-%02dT%02d:%02d:%02d.%06dZ",
                utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                utc.tm_sec, static_cast<int>(micros % 1000000));
  return text;
}

// Call it straight after the platform call that failed, as a later call may replace the last
// error. The system category turns the raw number of either platform into a portable condition, so
// that one comparison serves both.
int32_t systemFailure(const std::string& what, std::string& message) {
  const std::error_code error(static_cast<int>(platform::lastError()), std::system_category());
  message = what + ": " + error.message();
  return error.default_error_condition() == std::errc::permission_denied ? VEKDB_PERMISSION_DENIED
                                                                         : VEKDB_IO_ERROR;
}

// The side files go with the database, since a journal left behind could be applied to a later
// file of the same name. Results are ignored: a side file that does not exist is no failure.
void removeBackupFile(const fs::path& file) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
    (void)platform::deleteFile((file.u16string() + fs::u8path(suffix).u16string()).c_str());
  }
}

}  // namespace

std::string timeNow() { return timeText(microsecondsNow(), false); }

// Merely settles the path; prepare makes or checks the folder. On failure path_ keeps its former
// value, empty in a new object, which logChange takes to mean that there is no log.
bool BackupFolder::locate(const Options& options, std::string& message) {
  if (options.backupFolder) {
    path_ = *options.backupFolder;
    return true;
  }
  std::string configured;
  if (platform::environmentVariable(kBackupFolderVariable, configured) && !configured.empty()) {
    path_ = configured;
    return true;
  }
  std::u16string machine;
  if (!platform::machineBackupFolder(machine)) {
    message = "the system names no folder for the backups; give one with --backup-dir";
    return false;
  }
  path_ = fs::path(machine).u8string();
  return true;
}

// Pass a bare entry name: an absolute one would replace the folder when joined. u8path keeps
// Windows from reading the text in the system's code page.
std::string BackupFolder::file(const std::string& name) const {
  return (fs::u8path(path_) / fs::u8path(name)).u8string();
}

int32_t BackupFolder::prepare(std::string& message) const {
  const std::u16string folder = fs::u8path(path_).u16string();
  switch (platform::preparePrivateFolder(folder.c_str())) {
    case platform::PrivateFolder::kReady:
      return VEKDB_OK;
    case platform::PrivateFolder::kNotAFolder:
      message = path_ + " is not a folder (a link is not followed)";
      return VEKDB_FAILED;
    case platform::PrivateFolder::kNotPrivate:
      message = path_ + " belongs to another user or others may write in it";
      return VEKDB_PERMISSION_DENIED;
    case platform::PrivateFolder::kFailed:
      break;
  }
  return systemFailure("cannot make the folder " + path_, message);
}

int32_t BackupFolder::backUp(const std::string& database, std::string& name,
                             std::string& message) const {
  return write(
      database,
      [&](const std::string& backup) { return VEKWrapper::backUpDatabaseFile(database, backup); },
      name, message);
}

int32_t BackupFolder::backUp(Database& database, std::string& name, std::string& message) const {
  return write(
      database.path(), [&](const std::string& backup) { return database.copyTo(backup); }, name,
      message);
}

int32_t BackupFolder::write(const std::string& database,
                            const std::function<int32_t(const std::string&)>& copy,
                            std::string& name, std::string& message) const {
  const int32_t prepared = prepare(message);
  if (prepared != VEKDB_OK) return prepared;
  // Two backups in the same microsecond get the next free one: the names still sort as taken.
  int64_t micros = microsecondsNow();
  fs::path backup;
  platform::FileIdentity created;
  // If the stamp ending in .123456Z is taken, the next try is .123457Z, and so on for at most 1000
  // names. The continue below goes on to the next try; the break leaves just the switch, and the
  // filled path then ends the loop.
  for (int attempt = 0; attempt < 1000 && backup.empty(); ++attempt, ++micros) {
    const std::string candidate = kPrefix + timeText(micros, true) + kSuffix;
    const fs::path at = fs::u8path(file(candidate));
    switch (platform::createPrivateFile(at.u16string().c_str(), &created)) {
      case platform::NewFileResult::kCreated:
        backup = at;
        name = candidate;
        break;
      case platform::NewFileResult::kExists:
        continue;
      case platform::NewFileResult::kFailed:
        return systemFailure("cannot write a backup in " + path_, message);
    }
  }
  if (backup.empty()) {
    message = "cannot find a free name for a backup in " + path_;
    return VEKDB_FAILED;
  }
  const int32_t copied = copy(backup.u8string());
  platform::FileIdentity written;
  // A copy that reports success still fails here if the path no longer names the file created
  // above. In that case copied is VEKDB_OK, so VEKDB_FAILED is returned in its place.
  if (copied != VEKDB_OK || !platform::fileIdentity(backup.u16string().c_str(), &written) ||
      !(written == created)) {
    removeBackupFile(backup);
    message = "cannot write the backup " + backup.u8string() + " of " + database;
    return copied != VEKDB_OK ? copied : VEKDB_FAILED;
  }
  prune();
  return VEKDB_OK;
}

bool BackupFolder::isBackupName(const std::string& name) {
  const std::size_t prefix = std::char_traits<char>::length(kPrefix);
  const std::size_t suffix = std::char_traits<char>::length(kSuffix);
  // The length is tested first: it keeps the subtraction below from wrapping and gives substr its
  // full 23 characters. Digits are checked for form alone, so month 99 would pass.
  if (name.size() != prefix + kStampLength + suffix || name.rfind(kPrefix, 0) != 0 ||
      name.compare(name.size() - suffix, suffix, kSuffix) != 0) {
    return false;
  }
  const std::string stamp = name.substr(prefix, kStampLength);
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    const char c = stamp[i];
    const bool fits = i == 8    ? c == 'T'
                      : i == 15 ? c == '.'
                      : i == 22 ? c == 'Z'
                                : c >= '0' && c <= '9';
    if (!fits) return false;
  }
  return true;
}

std::string BackupFolder::timeOfName(const std::string& name) {
  if (!isBackupName(name)) return "";
  const std::string s = name.substr(std::char_traits<char>::length(kPrefix), kStampLength);
  // For 20261226T020501.123456Z the pieces are 2026, 12, 26, 02, 05, 01, and from position 15 on
  // .123456Z, which is taken unchanged.
  return s.substr(0, 4) + "-" + s.substr(4, 2) + "-" + s.substr(6, 2) + "T" + s.substr(9, 2) + ":" +
         s.substr(11, 2) + ":" + s.substr(13, 2) + s.substr(15);
}

std::vector<std::string> BackupFolder::backups() const {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(fs::u8path(path_), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().u8string();
    // A link or a folder of the same form is not one of ours.
    std::error_code kind;
    if (isBackupName(name) && it->symlink_status(kind).type() == fs::file_type::regular) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

void BackupFolder::prune() const {
  const std::vector<std::string> names = backups();
  if (names.size() <= kKeptBackups) return;
  // With 12 backups and 10 kept, i takes 0 and 1, the two oldest. Adding on the left avoids an
  // unsigned subtraction.
  for (std::size_t i = 0; i + kKeptBackups < names.size(); ++i) {
    removeBackupFile(fs::u8path(file(names[i])));
  }
}

int32_t BackupFolder::appendToLog(const std::string& line, std::string& message) const {
  const int32_t prepared = prepare(message);
  if (prepared != VEKDB_OK) return prepared;
  const std::string text = line + "\n";
  const std::u16string log = fs::u8path(file(kChangeLogName)).u16string();
  if (platform::appendToPrivateFile(log.c_str(), text.data(), text.size())) return VEKDB_OK;
  return systemFailure("cannot write the log " + file(kChangeLogName), message);
}

std::vector<std::string> BackupFolder::logLines() const {
  std::vector<std::string> lines;
  std::error_code error;
  const fs::path log = fs::u8path(file(kChangeLogName));
  // Never read through a link, as never written through one.
  if (fs::symlink_status(log, error).type() != fs::file_type::regular) return lines;
  std::ifstream in(log, std::ios::binary);
  // Blank lines are dropped. Moving line out is fine, since getline clears it before the next
  // read.
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace vekdb_tool
