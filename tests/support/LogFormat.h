// Turns a log message into UTF-8 text, as the recording sink of the tests keeps it.
#pragma once

#include <cstdarg>
#include <string>

namespace vekdb_test {

// How a %s argument is passed: 8-bit UTF-8 (the sinks of objects) or UTF-16 (the process-wide
// hooks).
enum class TextArguments { Narrow, Wide };

// Expands %s, %d and %% of the format; every other character is copied as it stands.
std::string formatLogMessage(const char* format, va_list args);
std::string formatLogMessage(const char16_t* format, va_list args, TextArguments textArguments);

}  // namespace vekdb_test
