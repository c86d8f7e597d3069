// Diagnostic log hooks. Objects hold an optional LogSink; the utilities report through a
// process-wide callback or sink. Nothing in the library installs any of them, so by default
// every message is dropped where it is made, before any formatting.
#pragma once

#include <cstdarg>
#include <cstdint>

namespace VAVORadid {

// Receives messages. Formats are printf-style with %s and %d. For the sinks that objects hold, a
// %s argument is always 8-bit UTF-8 text, also in a UTF-16 format; for the process-wide hooks a
// %s argument is UTF-16 text. The category is always an empty text, never null.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void logInfo(const char16_t* format, va_list args) = 0;
  virtual void logText(const char16_t* category, const char16_t* text) = 0;
  virtual void logNarrow(const char* category, const char* format, va_list args) = 0;
  virtual void logError(const char16_t* category, const char16_t* format, va_list args) = 0;
  virtual void logFailure(const char16_t* category, const char16_t* format, va_list args) = 0;
  virtual void logAtLevel(int32_t level, const char16_t* category, const char16_t* component,
                          const char16_t* format, va_list args) = 0;
};

// Level, module, component, two further texts (always empty), format, arguments.
using LogCallback = void (*)(int32_t level, const char16_t* module, const char16_t* component,
                             const char16_t* text1, const char16_t* text2, const char16_t* format,
                             ...);

// Levels of the process-wide hooks.
inline constexpr int32_t kLevelStringUtils = 40;
inline constexpr int32_t kLevelFileUtils = 50;

inline constexpr const char16_t* kModuleTag = u"VAVORadid";
inline constexpr const char16_t* kStringUtilsTag = u"StringUtils";
inline constexpr const char16_t* kFileUtilsTag = u"FileUtils";

// The process-wide hooks; null unless a host of the static core installs them.
extern LogCallback processLogCallback;
extern LogSink* processLogSink;

// Logging through a holder's sink: nothing at all happens while `sink` is null.
void logInfo(LogSink* sink, const char16_t* format, ...);
void logText(LogSink* sink, const char16_t* text);
void logNarrow(LogSink* sink, const char* format, ...);
void logError(LogSink* sink, const char16_t* format, ...);
void logFailure(LogSink* sink, const char16_t* format, ...);

namespace detail {
void processSinkAtLevel(int32_t level, const char16_t* component, const char16_t* format, ...);
}  // namespace detail

// Logging through the process-wide hooks: the callback when set, else the sink, else nothing.
// Arguments are UTF-16 texts and 32-bit integers, as the formats ask.
template <typename... Args>
void logProcess(int32_t level, const char16_t* component, const char16_t* format, Args... args) {
  if (processLogCallback != nullptr) {
    processLogCallback(level, kModuleTag, component, u"", u"", format, args...);
  } else if (processLogSink != nullptr) {
    detail::processSinkAtLevel(level, component, format, args...);
  }
}

// Whether a process-wide hook is set, so that a value only a message needs (a last-error code)
// is fetched only then.
bool processLogEnabled();

}  // namespace VAVORadid
