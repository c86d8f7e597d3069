// The operating-system calls the library makes, one function per call, each with the contract
// the callers rely on (those only the tool makes are in ToolPlatform.h). Windows forwards to the
// real API (win32/); everywhere else a stand-in (posix/) gives the same results on the local file
// system.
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

// The calling thread's last system error code.
uint32_t lastError();

// Suspends the calling thread.
void sleepMilliseconds(uint32_t milliseconds);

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
