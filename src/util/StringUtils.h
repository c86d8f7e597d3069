// Conversion between UTF-8 and UTF-16, and GUID texts for session handles.
#pragma once

#include <string>

namespace VAVORadid::StringUtils {

// Each replaces the output on success and leaves it exactly as it was on failure. Malformed
// input is converted with the replacement character, not refused; a null source fails.
[[nodiscard]] bool utf16ToUtf8(const char16_t* source, std::string& out);
[[nodiscard]] bool utf8ToUtf16(const char* source, std::u16string& out);

// A new GUID in its 38-character braced upper-case text form.
[[nodiscard]] bool newGuidText(std::u16string& out);

}  // namespace VAVORadid::StringUtils
