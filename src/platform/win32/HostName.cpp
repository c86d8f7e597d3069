// The machine's name, as Windows gives it.
#include <windows.h>

#include "platform/ToolPlatform.h"

namespace platform {

bool hostName(std::u16string& name) {
  DWORD size = 0;
  // The first call only asks for the room, terminator included.
  (void)GetComputerNameExW(ComputerNameDnsHostname, nullptr, &size);
  if (size == 0) return false;
  name.assign(size, u'\0');
  if (GetComputerNameExW(ComputerNameDnsHostname, reinterpret_cast<wchar_t*>(&name[0]), &size) ==
      FALSE) {
    name.clear();
    return false;
  }
  name.resize(size);
  if (!name.empty()) return true;
  SetLastError(ERROR_NOT_FOUND);
  return false;
}

}  // namespace platform
