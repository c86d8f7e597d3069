// A log sink that keeps every message a connection sends it, expanded to UTF-8 and tagged with
// the sink operation that received it, so that tests can look for a message.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "util/Log.h"
#include "util/LogFormat.h"

namespace vekdb_test {

class RecordingSink : public VAVORadid::LogSink {
 public:
  struct Message {
    std::string operation;  // "info", "text", "narrow", "error", "failure", "level"
    std::string text;
    bool emptyCategory;
  };

  void logInfo(const char16_t* format, va_list args) override {
    add("info", wide(format, args), true);
  }
  void logText(const char16_t* category, const char16_t* text) override {
    add("text", wide(text), isEmpty(category));
  }
  void logNarrow(const char* category, const char* format, va_list args) override {
    add("narrow", VAVORadid::formatLogMessage(format, args),
        category != nullptr && category[0] == '\0');
  }
  void logError(const char16_t* category, const char16_t* format, va_list args) override {
    add("error", wide(format, args), isEmpty(category));
  }
  void logFailure(const char16_t* category, const char16_t* format, va_list args) override {
    add("failure", wide(format, args), isEmpty(category));
  }
  void logAtLevel(int32_t, const char16_t* category, const char16_t*, const char16_t* format,
                  va_list args) override {
    add("level", VAVORadid::formatLogMessage(format, args, VAVORadid::TextArguments::Wide),
        isEmpty(category));
  }

  const std::vector<Message>& messages() const { return messages_; }

  // Whether some message of `operation` holds `part`.
  bool has(const std::string& operation, const std::string& part) const {
    for (const Message& m : messages_) {
      if (m.operation == operation && m.text.find(part) != std::string::npos) return true;
    }
    return false;
  }

  // Every message, one a line, for failure output.
  std::string dump() const {
    std::string out;
    for (const Message& m : messages_) out += m.operation + ": " + m.text + "\n";
    return out;
  }

  void clear() { messages_.clear(); }

 private:
  static bool isEmpty(const char16_t* category) {
    return category != nullptr && category[0] == u'\0';
  }
  static std::string wide(const char16_t* format, va_list args) {
    return VAVORadid::formatLogMessage(format, args, VAVORadid::TextArguments::Narrow);
  }
  static std::string wide(const char16_t* text) {
    std::string out;
    for (; *text != u'\0'; ++text) out += static_cast<char>(*text);  // the texts are ASCII
    return out;
  }
  void add(const char* operation, std::string text, bool emptyCategory) {
    messages_.push_back({operation, std::move(text), emptyCategory});
  }

  std::vector<Message> messages_;
};

}  // namespace vekdb_test
