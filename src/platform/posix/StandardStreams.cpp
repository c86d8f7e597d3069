#include <unistd.h>

#include <cerrno>

#include "platform/Platform.h"

namespace platform {

int writeStandardStream(StandardStream stream, const char* text, std::size_t size) {
  const int descriptor = stream == StandardStream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  while (size > 0) {
    const ssize_t written = write(descriptor, text, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

}  // namespace platform
