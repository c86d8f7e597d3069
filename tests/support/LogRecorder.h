// Records what reaches the log hooks: the one recording sink of the tests, for holders and for
// the process-wide sink, and a process-wide callback, both expanding their messages to UTF-8
// with support/LogFormat.h. The process-wide hooks are put back to null when a ProcessLogHooks
// goes out of scope.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

#include "support/LogFormat.h"
#include "util/Log.h"
#include "util/StringUtils.h"

namespace vekdb_test {

struct LoggedMessage {
  std::string operation;  // "info", "text", "narrow", "error", "failure", "level", "callback"
  std::string text;       // the message with its arguments expanded
  bool nullCategory = false;
  std::string category;
  int32_t level = 0;            // process-wide hooks only
  std::string module;           // callback only
  std::string component;        // process-wide hooks only
  bool emptyExtraTexts = true;  // callback only: both further texts empty and not null

  // An empty category that is not null, as the library always passes.
  bool emptyCategory() const { return !nullCategory && category.empty(); }
};

inline std::string narrowText(const char16_t* text) {
  std::string out;
  if (text != nullptr) (void)VAVORadid::StringUtils::utf16ToUtf8(text, out);
  return out;
}

class LogRecorder : public VAVORadid::LogSink {
 public:
  void logInfo(const char16_t* format, va_list args) override {
    LoggedMessage m;
    m.operation = "info";
    m.text = formatLogMessage(format, args, TextArguments::Narrow);
    messages.push_back(m);
  }
  void logText(const char16_t* category, const char16_t* text) override {
    messages.push_back(withCategory("text", category, narrowText(text)));
  }
  void logNarrow(const char* category, const char* format, va_list args) override {
    LoggedMessage m;
    m.operation = "narrow";
    m.nullCategory = category == nullptr;
    m.category = category != nullptr ? category : "";
    m.text = formatLogMessage(format, args);
    messages.push_back(m);
  }
  void logError(const char16_t* category, const char16_t* format, va_list args) override {
    messages.push_back(
        withCategory("error", category, formatLogMessage(format, args, TextArguments::Narrow)));
  }
  void logFailure(const char16_t* category, const char16_t* format, va_list args) override {
    messages.push_back(
        withCategory("failure", category, formatLogMessage(format, args, TextArguments::Narrow)));
  }
  void logAtLevel(int32_t level, const char16_t* category, const char16_t* component,
                  const char16_t* format, va_list args) override {
    LoggedMessage m =
        withCategory("level", category, formatLogMessage(format, args, TextArguments::Wide));
    m.level = level;
    m.component = narrowText(component);
    messages.push_back(m);
  }

  // Whether some message holds `part`.
  bool has(const std::string& part) const {
    for (const LoggedMessage& m : messages) {
      if (m.text.find(part) != std::string::npos) return true;
    }
    return false;
  }

  // Whether some message of `operation` holds `part`.
  bool has(const std::string& operation, const std::string& part) const {
    for (const LoggedMessage& m : messages) {
      if (m.operation == operation && m.text.find(part) != std::string::npos) return true;
    }
    return false;
  }

  // Whether some message of `operation` is exactly `text`.
  bool hasExactly(const std::string& operation, const std::string& text) const {
    for (const LoggedMessage& m : messages) {
      if (m.operation == operation && m.text == text) return true;
    }
    return false;
  }

  void clear() { messages.clear(); }

  std::string dump() const {
    std::string out;
    for (const LoggedMessage& m : messages) out += m.operation + ": " + m.text + "\n";
    return out;
  }

  std::vector<LoggedMessage> messages;

 private:
  static LoggedMessage withCategory(const char* operation, const char16_t* category,
                                    std::string text) {
    LoggedMessage m;
    m.operation = operation;
    m.nullCategory = category == nullptr;
    m.category = narrowText(category);
    m.text = std::move(text);
    return m;
  }
};

// Messages that reached the process-wide callback installed by ProcessLogHooks.
inline std::vector<LoggedMessage>& callbackMessages() {
  static std::vector<LoggedMessage> messages;
  return messages;
}

inline void recordingCallback(int32_t level, const char16_t* module, const char16_t* component,
                              const char16_t* text1, const char16_t* text2, const char16_t* format,
                              ...) {
  LoggedMessage m;
  m.operation = "callback";
  m.level = level;
  m.module = narrowText(module);
  m.component = narrowText(component);
  m.emptyExtraTexts = text1 != nullptr && text1[0] == 0 && text2 != nullptr && text2[0] == 0;
  va_list args;
  va_start(args, format);
  m.text = formatLogMessage(format, args, TextArguments::Wide);
  va_end(args);
  callbackMessages().push_back(m);
}

// Installs the process-wide hooks for one scope: the recording callback and/or a sink.
class ProcessLogHooks {
 public:
  ProcessLogHooks(bool installCallback, VAVORadid::LogSink* sink) {
    callbackMessages().clear();
    VAVORadid::processLogCallback = installCallback ? recordingCallback : nullptr;
    VAVORadid::processLogSink = sink;
  }
  ~ProcessLogHooks() {
    VAVORadid::processLogCallback = nullptr;
    VAVORadid::processLogSink = nullptr;
    callbackMessages().clear();
  }
  ProcessLogHooks(const ProcessLogHooks&) = delete;
  ProcessLogHooks& operator=(const ProcessLogHooks&) = delete;
};

}  // namespace vekdb_test
