// Standard output and standard error. A console is written with WriteConsoleW, so that every
// character shows whatever code page the console has; anything else (a pipe, a file) gets the
// UTF-8 bytes unchanged, without the C runtime's text-mode line-end translation.
#include <windows.h>

#include <cerrno>
#include <vector>

#include "platform/ToolPlatform.h"

namespace platform {

namespace {

int errnoFor(DWORD error) {
  switch (error) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:  // the pipe is being closed
      return EPIPE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_ACCESS_DENIED:
      return EACCES;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    default:
      return EIO;
  }
}

// Pieces small enough for every console host.
constexpr DWORD kConsoleChunk = 8192;

int writeConsole(HANDLE handle, const char* text, std::size_t size) {
  while (size > 0) {
    // Whole UTF-8 sequences only, so that no character is split between two pieces.
    std::size_t piece = size < kConsoleChunk ? size : kConsoleChunk;
    if (piece < size) {
      std::size_t boundary = piece;
      while (boundary > 0 && (static_cast<unsigned char>(text[boundary]) & 0xC0) == 0x80) {
        --boundary;
      }
      if (boundary > 0) piece = boundary;
    }
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(piece), nullptr, 0);
    if (units <= 0) return errnoFor(GetLastError());
    std::vector<wchar_t> wide(static_cast<std::size_t>(units));
    MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(piece), wide.data(), units);
    const wchar_t* next = wide.data();
    DWORD left = static_cast<DWORD>(units);
    while (left > 0) {
      DWORD written = 0;
      if (!WriteConsoleW(handle, next, left, &written, nullptr)) return errnoFor(GetLastError());
      next += written;
      left -= written;
    }
    text += piece;
    size -= piece;
  }
  return 0;
}

int writeFile(HANDLE handle, const char* text, std::size_t size) {
  while (size > 0) {
    const DWORD piece = size < 0x10000000 ? static_cast<DWORD>(size) : 0x10000000;
    DWORD written = 0;
    if (!WriteFile(handle, text, piece, &written, nullptr)) return errnoFor(GetLastError());
    text += written;
    size -= written;
  }
  return 0;
}

HANDLE handleOf(StandardStream stream) {
  switch (stream) {
    case StandardStream::kInput:
      return GetStdHandle(STD_INPUT_HANDLE);
    case StandardStream::kOutput:
      return GetStdHandle(STD_OUTPUT_HANDLE);
    case StandardStream::kError:
      break;
  }
  return GetStdHandle(STD_ERROR_HANDLE);
}

// Only a console answers GetConsoleMode; a redirected stream is a pipe or a file (and NUL, a
// character device too, refuses the question).
bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool isTerminal(StandardStream stream) { return isConsole(handleOf(stream)); }

int writeStandardStream(StandardStream stream, const char* text, std::size_t size) {
  if (stream == StandardStream::kInput) return EBADF;
  const HANDLE handle = handleOf(stream);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return EBADF;
  return isConsole(handle) ? writeConsole(handle, text, size) : writeFile(handle, text, size);
}

}  // namespace platform
