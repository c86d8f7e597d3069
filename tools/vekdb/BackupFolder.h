// The tool's own folder: a backup of the whole database before every change the tool makes to
// it, named by the time it was taken, the newest ten kept; and beside them the log of those
// changes. The folder is private to the user who runs the tool, and nothing in it is opened
// through a link, so that a copy of the machine's database is never more readable than the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Database.h"

namespace vekdb_tool {

// The environment variable that names the folder when --backup-dir does not.
inline constexpr const char* kBackupFolderVariable = "VEKDB_BACKUP_DIR";
// How many backups are kept; the oldest beyond go as a new one is written.
inline constexpr std::size_t kKeptBackups = 10;
// The log of changes: one JSON object per line.
inline constexpr const char* kChangeLogName = "changes.log";

class BackupFolder {
 public:
  // The folder that --backup-dir names, else VEKDB_BACKUP_DIR, else the machine's
  // (/var/backups/vekdb; %ProgramData%\vekdb\backups on Windows). False, with `message` saying
  // why, when none can be named.
  bool locate(const Options& options, std::string& message);
  const std::string& path() const { return path_; }
  // The UTF-8 path of an entry of the folder.
  std::string file(const std::string& name) const;

  // Makes the folder, or checks the one there; VEKDB_OK, or a VEKDB_* code with `message`
  // saying what is wrong.
  int32_t prepare(std::string& message) const;

  // Writes a consistent copy of the database file at `database` (read by a connection of its
  // own, so that a caller that holds the file's write lock gets the file as it stands) as a new
  // backup, and then lets only the newest kKeptBackups stay. Gives the new backup's name.
  // Nothing is left of a backup that failed.
  int32_t backUp(const std::string& database, std::string& name, std::string& message) const;
  // The same for the open database, copied through its own connection: for a file that it holds
  // (Database::openHeld), which no other connection can read meanwhile.
  int32_t backUp(Database& database, std::string& name, std::string& message) const;

  // The names of the backups in the folder, oldest first; empty when there is no folder.
  std::vector<std::string> backups() const;
  // Whether `name` has the form of a backup's name.
  static bool isBackupName(const std::string& name);
  // The time a backup's name says, as "2026-12-26T02:05:01.123456Z".
  static std::string timeOfName(const std::string& name);

  // Appends one line to the log; VEKDB_OK, or a VEKDB_* code with `message`.
  int32_t appendToLog(const std::string& line, std::string& message) const;
  // The log's lines; empty when there is none.
  std::vector<std::string> logLines() const;

 private:
  // backUp, with `copy` writing a copy of `database` into the path it is given.
  int32_t write(const std::string& database, const std::function<int32_t(const std::string&)>& copy,
                std::string& name, std::string& message) const;
  void prune() const;

  std::string path_;
};

// The time now, in UTC to the microsecond, as "2026-12-26T02:05:01.123456Z".
std::string timeNow();

}  // namespace vekdb_tool
