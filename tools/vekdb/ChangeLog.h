// The log of what the tool changed in a database: one JSON object per line in the backup folder,
// written after each change, whatever became of it. Every text in it (the command line, the
// stored codes) is escaped as JSON escapes it, so that no line can be split or forged by one.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "BackupFolder.h"
#include "Commands.h"
#include "Database.h"
#include "Output.h"

namespace vekdb_tool {

// What one command changed, or tried to.
struct LoggedChange {
  std::string command;  // "remove", "autoremove", "restore"
  std::string database;
  std::vector<Product> targets;
  std::vector<TableChange> changes;  // what the file lost and gained, as far as it is known
  std::string backup;                // the backup taken first; empty when none was
  std::string restored;              // restore: the backup put back
  bool committed = false;
  std::string message;               // why it failed, when it did
  std::vector<Product> broughtBack;  // restore: the products it brought back
  std::vector<Product> dropped;      // restore: the products it dropped
};

// The log line for `change` made by the command line `commandLine`.
std::string changeLogLine(const LoggedChange& change, const std::vector<std::string>& commandLine);

// For a command about to change the file: the backup folder located and made ready, so that a
// backup that cannot be written stops the change before anyone is asked. With --no-backup the
// folder serves the log alone, and one that cannot be used is left empty without a word. False
// after reporting why, `outcome` saying what became of the file ("nothing was removed").
bool prepareBackupFolder(Context& context, BackupFolder& folder, const std::string& outcome,
                         int& status);

// What a backup that cannot be written says: the change stops before anything is changed.
std::string backupFailure(const std::string& message, const std::string& outcome);

// Appends the change to the log of `folder` (none when its path is empty); a log that cannot be
// written is said on stderr and changes nothing else: the change itself is done or undone.
void logChange(Context& context, const BackupFolder& folder, const LoggedChange& change);

// The log's entries that parse as JSON objects, oldest first.
std::vector<Json> loggedChanges(const BackupFolder& folder);

}  // namespace vekdb_tool
