/*
 * Passes diagnostic messages on to a LogSink, packing variable arguments into the va_list that its
 * methods take. Functions given a sink return at once when it is null, so holders can call them
 * without a check of their own.
 */
#include "util/Log.h"

namespace VAVORadid {

LogCallback processLogCallback = nullptr;
LogSink* processLogSink = nullptr;

namespace {
constexpr const char16_t* kEmptyCategory = u"";
constexpr const char* kEmptyNarrowCategory = "";
}  // namespace

void logInfo(LogSink* sink, const char16_t* format, ...) {
  if (sink == nullptr) return;
  va_list args;
  // The list is valid only until va_end, so a sink has to format or copy the arguments during the
  // call.
  va_start(args, format);
  sink->logInfo(format, args);
  va_end(args);
}

void logText(LogSink* sink, const char16_t* text) {
  if (sink == nullptr) return;
  sink->logText(kEmptyCategory, text);
}

void logNarrow(LogSink* sink, const char* format, ...) {
  if (sink == nullptr) return;
  va_list args;
  va_start(args, format);
  sink->logNarrow(kEmptyNarrowCategory, format, args);
  va_end(args);
}

void logError(LogSink* sink, const char16_t* format, ...) {
  if (sink == nullptr) return;
  va_list args;
  va_start(args, format);
  sink->logError(kEmptyCategory, format, args);
  va_end(args);
}

void logFailure(LogSink* sink, const char16_t* format, ...) {
  if (sink == nullptr) return;
  va_list args;
  va_start(args, format);
  sink->logFailure(kEmptyCategory, format, args);
  va_end(args);
}

bool processLogEnabled() { return processLogCallback != nullptr || processLogSink != nullptr; }

namespace detail {
// Uses processLogSink without a null check, because logProcess calls this only after testing it. A
// template's argument pack cannot become a va_list directly, hence this variadic step.
void processSinkAtLevel(int32_t level, const char16_t* component, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  processLogSink->logAtLevel(level, kEmptyCategory, component, format, args);
  va_end(args);
}
}  // namespace detail

}  // namespace VAVORadid
