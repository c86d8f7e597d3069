#include <windows.h>

#include "platform/Platform.h"

namespace platform {

bool standardStreamIsTerminal(StandardStreamId stream) {
  const HANDLE handle =
      GetStdHandle(stream == StandardStreamId::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  DWORD mode = 0;
  // Only a console has a console mode; a file or a pipe refuses the question.
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace platform
