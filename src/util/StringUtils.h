// Conversion between UTF-8 and UTF-16, and GUID texts for session handles.
#pragma once

#include <string>

#include "util/Outcome.h"

namespace VAVORadid::StringUtils {

// Each replaces the output on success and leaves it exactly as it was on failure. Malformed
// input is converted with the replacement character, not refused; a null source fails. A scratch
// buffer that cannot be allocated fails as Outcome::outOfMemory().
Outcome utf16ToUtf8(const char16_t* source, std::string& out);
Outcome utf8ToUtf16(const char* source, std::u16string& out);

// A new GUID in its 38-character braced upper-case text form.
[[nodiscard]] bool newGuidText(std::u16string& out);

}  // namespace VAVORadid::StringUtils
