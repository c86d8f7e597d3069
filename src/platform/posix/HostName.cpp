// The machine's name, as POSIX gives it.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>

#include "platform/ToolPlatform.h"
#include "platform/posix/Utf.h"

namespace platform {

bool hostName(std::u16string& name) {
  // HOST_NAME_MAX leaves out the terminator, which a name that fills it may lack.
  char buffer[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return false;
  // The same name on Windows holds no domain; a host set up with one gives it here too.
  std::string text(buffer);
  text.erase(std::min(text.find('.'), text.size()));
  name = utf::toUtf16(text.c_str(), text.size());
  if (!name.empty()) return true;
  errno = ENOENT;
  return false;
}

}  // namespace platform
