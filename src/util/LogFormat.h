// Turns a log message into UTF-8 text, for sinks that want to print or record it.
#pragma once

#include <cstdarg>
#include <string>

namespace VAVORadid {

// How a %s argument is passed: 8-bit UTF-8 (the sinks of objects) or UTF-16 (the process-wide
// hooks).
enum class TextArguments { Narrow, Wide };

// Expands %s, %d and %% of the format; every other character is copied as it stands.
std::string formatLogMessage(const char* format, va_list args);
std::string formatLogMessage(const char16_t* format, va_list args, TextArguments textArguments);

}  // namespace VAVORadid
