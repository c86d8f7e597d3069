/*
 * Writes text in full to a standard stream's descriptor, or asks whether that descriptor is a
 * terminal.
 */
#include <unistd.h>

#include <cerrno>

#include "platform/ToolPlatform.h"

namespace platform {

namespace {

int descriptorOf(StandardStream stream) {
  switch (stream) {
    case StandardStream::kInput:
      return STDIN_FILENO;
    case StandardStream::kOutput:
      return STDOUT_FILENO;
    case StandardStream::kError:
      break;
  }
  return STDERR_FILENO;
}

}  // namespace

bool isTerminal(StandardStream stream) { return isatty(descriptorOf(stream)) == 1; }

int writeStandardStream(StandardStream stream, const char* text, std::size_t size) {
  if (stream == StandardStream::kInput) return EBADF;
  const int descriptor = descriptorOf(stream);
  while (size > 0) {
    const ssize_t written = write(descriptor, text, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      // With SIGPIPE at its default the process ends before EPIPE gets here;
      // failWritesToClosedPipes prevents that.
      return errno;
    }
    // A write may take only part: when 4 of 10 bytes went, the next turn sends the other 6.
    text += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace platform
