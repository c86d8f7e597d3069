// The operating-system calls only the command-line tool makes: write access, temporary folders,
// the replacement of a file in one step, the machine's name, interruption and the standard
// streams. Built into the static core and the tool, never into the
// shared library or the DLL, whose callers need none of them. Same conventions as Platform.h.
#pragma once

#include <cstddef>
#include <string>

#include "platform/Platform.h"

namespace platform {

// --- Files ---------------------------------------------------------------------------------

// Whether the calling process may change the existing file at the path: write the file itself,
// and create the engine's journal beside it. Nothing is changed. The POSIX stand-in asks the
// system with the effective ids (root passes every permission check, but not a read-only mount)
// for the file and its folder; Windows looks at the file's read-only attribute and opens it for
// writing, shared every way, and closes it again (the folder is left to the engine). kWritable
// also when nothing at all can be told, such as for a missing file: the engine has the last word.
enum class WriteAccess { kWritable, kPermissionDenied, kReadOnlyFile, kReadOnlyFileSystem };
WriteAccess writeAccess(const char16_t* path);

// The folder for temporary files, without a trailing separator: on Windows where GetTempPathW
// points, elsewhere TMPDIR when it is set to a UTF-8 path, else /tmp. False when there is none.
bool temporaryFolder(std::u16string& path);

// Creates a new folder inside `parent` whose name is `prefix` followed by a suffix that no entry
// there had, open only to the calling user, and gives its path. False, with lastError() telling
// why, when none could be made.
bool createUniqueFolder(const char16_t* parent, const char16_t* prefix, std::u16string& path);

// Puts the file at `source` in the place of `destination`, in one step: a reader that opens
// `destination` meanwhile finds the old file whole or the new one whole, never part of either.
// Both are in the same folder. An existing destination is replaced (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING and write-through on Windows, rename(2) elsewhere). False, with
// lastError() telling why, when the file could not be moved; `source` is then still there.
bool replaceFile(const char16_t* source, const char16_t* destination);

// --- The tool's own folder ------------------------------------------------------------------

// The machine-wide folder of the tool's backups and of its log of changes: /var/backups/vekdb;
// on Windows vekdb\backups in the folder for all users' program data (%ProgramData%). False
// when the system names none.
bool machineBackupFolder(std::u16string& path);

enum class PrivateFolder { kReady, kNotAFolder, kNotPrivate, kFailed };

// Makes the folder at the path, open to the calling user alone (missing folders above it are
// made as usual ones), or checks the one that is there. A link at the path is never followed
// (kNotAFolder, as for a file); on POSIX a folder that another user owns, or that others may
// write, is kNotPrivate, since they could put files or links in it. kFailed, with lastError()
// telling why, when it can be neither made nor checked.
PrivateFolder preparePrivateFolder(const char16_t* path);

// createNewFile in its private form: the file is readable and writable by its owner alone (on
// Windows it takes the folder's permissions), and a link at the path is never followed.
NewFileResult createPrivateFile(const char16_t* path, FileIdentity* identity);

// Appends the bytes to the file at the path in one write, creating it as createPrivateFile does
// when missing; a link at the path is never followed. False, with lastError() telling why, when
// any byte may be missing.
bool appendToPrivateFile(const char16_t* path, const char* text, std::size_t size);

// The name of the user the process runs as (its effective user on POSIX, the number when the
// system has no name for it), for a record of who changed something. False when there is none.
bool processUserName(std::string& name);

// --- The machine ---------------------------------------------------------------------------

// The machine's host name (on Windows its DNS host name), without a domain, for documents that
// say which machine they describe. False, with lastError() telling why, when there is none.
bool hostName(std::u16string& name);

// --- Environment ---------------------------------------------------------------------------

// The value of the environment variable `name` (ASCII), false when it is not set: on Windows read
// as UTF-16, as the system keeps it, and given as UTF-8 (a lone surrogate becomes U+FFFD);
// elsewhere the bytes as set, which need not be UTF-8.
bool environmentVariable(const char* name, std::string& value);

// --- Interruption --------------------------------------------------------------------------

// Room for paths registered with removeOnInterrupt.
inline constexpr std::size_t kInterruptRemovals = 8;

// Removes the file, or the empty folder, at the path if the process is interrupted while the path
// is registered: on POSIX by SIGINT, SIGTERM or SIGHUP (unless the signal was ignored when the
// process started), on Windows by Ctrl-C, Ctrl-Break or the console closing. Paths go in the
// reverse order of their registration, so a folder registered before the files in it goes after
// them; the process then ends as the interruption would have ended it. The POSIX handler only
// unlinks paths converted here, beforehand. On Windows, where a file that is open cannot be
// deleted, the handler tries again until each path is gone, deleted by it or by the caller's own
// clean-up (forgetInterruptRemovals), and then lets the process end. From the first call on, a
// write to a closed pipe fails instead of ending the process (failWritesToClosedPipes). False, with
// nothing registered, when the path cannot be converted or kInterruptRemovals paths are registered
// already.
bool removeOnInterrupt(const char16_t* path);

// Drops every registration; for a caller that has removed the paths itself.
void forgetInterruptRemovals();

// Makes a write to a closed pipe fail (EPIPE) rather than end the process with SIGPIPE, so that
// the writer learns that its output was lost and can undo what depended on it. Nothing to do on
// Windows, where such a write already fails.
void failWritesToClosedPipes();

// --- Standard streams ----------------------------------------------------------------------

enum class StandardStream { kInput, kOutput, kError };

// Whether the stream is a terminal (on Windows a console) that a person reads or types at,
// rather than a file, a pipe or nothing: the one place for a question, a progress line or colour.
bool isTerminal(StandardStream stream);

// Writes all of `size` bytes of UTF-8 text to standard output or standard error. A console shows
// the text's characters whatever its code page (Windows hands it the text as UTF-16); a file or a
// pipe gets the bytes as they are, line ends included. Returns 0, or an errno value saying why
// the write failed: EPIPE for a pipe whose reader has gone, ENOSPC for a full disk, else the
// system's own (EIO where Windows gives nothing closer; EBADF for standard input).
int writeStandardStream(StandardStream stream, const char* text, std::size_t size);

}  // namespace platform
