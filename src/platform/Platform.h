// The operating-system calls the library makes, one function per call, each with the contract
// the callers rely on. Windows forwards to the real API (win32/); everywhere else a stand-in
// (posix/) gives the same results on the local file system.
//
// UTF-16 texts are char16_t, zero-terminated. Paths use the platform's separator.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

#if defined(_WIN32)
inline constexpr char16_t kPathSeparator = u'\\';
#else
inline constexpr char16_t kPathSeparator = u'/';
#endif

// Room of the buffers that the folder lookups fill, terminator included.
inline constexpr std::size_t kMaxPath = 260;

// Folder number of the common-files folder of 32-bit programs.
inline constexpr int32_t kCommonFilesX86Folder = 0x2C;

// Flag for getFolderPath: the folder's default location rather than its current one.
inline constexpr uint32_t kFolderPathDefault = 1;

// The system's codes for a refused argument and a buffer that is too small, as lastError()
// reports them.
#if defined(_WIN32)
inline constexpr uint32_t kErrorInvalidParameter = 87;
inline constexpr uint32_t kErrorInsufficientBuffer = 122;
#else
inline constexpr uint32_t kErrorInvalidParameter = EINVAL;
inline constexpr uint32_t kErrorInsufficientBuffer = ERANGE;
#endif

// --- Known folders -------------------------------------------------------------------------

// Opaque item list of a shell folder; released with freeItemIdList.
struct ItemIdList;

// Item list of a folder by its number. Success is a non-negative status.
int32_t getFolderLocation(int32_t folder, ItemIdList** outList);

// File-system path of an item list into a buffer of kMaxPath units. True on success.
bool getPathFromIdList(const ItemIdList* list, char16_t* buffer);

void freeItemIdList(ItemIdList* list);

// Path of a folder by its number into a buffer of kMaxPath units. Success is non-negative.
int32_t getFolderPath(int32_t folder, uint32_t flags, char16_t* buffer);

// --- Paths and files -----------------------------------------------------------------------

// Appends a component to the path in `buffer` with one separator between them, in place.
// `capacity` is the buffer's room in units, terminator included. True on success; the buffer
// is unchanged on failure.
bool pathAppend(char16_t* buffer, std::size_t capacity, const char16_t* component);

// Whether anything, file or directory, exists at the path.
bool pathFileExists(const char16_t* path);

// Whether the path names a directory.
bool pathIsDirectory(const char16_t* path);

// Creates the directory and every missing parent. Returns a system error code, 0 on success.
int32_t createDirectoryTree(const char16_t* path);

// Whether the path names a regular file (links followed): false for a directory, a FIFO, a
// device, and where nothing exists.
bool pathIsRegularFile(const char16_t* path);

// What the path names (links followed), told from one look at it, so that the answer cannot
// change half-way as it could between the three calls above: kOther is a FIFO, a device, a
// socket.
enum class PathKind { kMissing, kRegularFile, kDirectory, kOther };
PathKind pathKind(const char16_t* path);

// The absolute form of `path`, resolved against the current directory, without touching the
// disk. Returns the length written without the terminator; when `capacity` units (terminator
// included) are too few, the units needed with the terminator and nothing written; 0 on
// failure. As GetFullPathNameW.
int32_t fullPathName(const char16_t* path, char16_t* buffer, int32_t capacity);

// What names one file on its volume, whichever path reaches it: on POSIX the device and inode
// number, on Windows the volume serial number and the file index. Two files that exist at the
// same time never share an identity.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t file = 0;
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && file == other.file;
  }
};

enum class NewFileResult { kCreated, kExists, kFailed };

// Creates an empty file at the path only when nothing exists there, in one step (an existing
// file is never opened), and gives its identity. kExists when something was already there;
// kFailed, with lastError() telling why, when nothing could be created.
NewFileResult createNewFile(const char16_t* path, FileIdentity* identity);

// The identity of what exists at the path; false when nothing is there or it cannot be read.
bool fileIdentity(const char16_t* path, FileIdentity* identity);

// The size in bytes of the file at the path; false when nothing is there or it cannot be read.
// Allocates nothing on Windows; the POSIX stand-in converts the path.
bool fileSize(const char16_t* path, uint64_t* size);

// Deletes a file (never a directory). True on success; lastError() tells why it failed.
bool deleteFile(const char16_t* path);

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

// The calling thread's last system error code.
uint32_t lastError();

// Suspends the calling thread.
void sleepMilliseconds(uint32_t milliseconds);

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

// --- Text conversion -----------------------------------------------------------------------

// UTF-16 to UTF-8. A source length of -1 converts through the terminator, which is counted.
// With a destination size of 0 the required size in bytes is returned and nothing is written.
// Returns the number of bytes written, or 0 on failure (lastError() tells why). Malformed input
// is converted with U+FFFD, never refused.
int32_t wideToUtf8(const char16_t* source, int32_t sourceLength, char* destination,
                   int32_t destinationSize);

// UTF-8 to UTF-16, the same contract in 16-bit units.
int32_t utf8ToWide(const char* source, int32_t sourceLength, char16_t* destination,
                   int32_t destinationCount);

// --- Identifiers ---------------------------------------------------------------------------

struct Guid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

// A new random GUID. Success is a non-negative status.
int32_t createGuid(Guid* guid);

// The braced upper-case text form of a GUID ("{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}") into a
// buffer of `capacity` units. Returns the units written, terminator included, or 0 when the
// buffer is too small.
int32_t guidToText(const Guid& guid, char16_t* buffer, int32_t capacity);

}  // namespace platform
