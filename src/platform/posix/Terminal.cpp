/*
 * Asks isatty about standard output, or about standard error for any other id.
 */
#include <unistd.h>

#include "platform/Platform.h"

namespace platform {

bool standardStreamIsTerminal(StandardStreamId stream) {
  return isatty(stream == StandardStreamId::kOutput ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

}  // namespace platform
