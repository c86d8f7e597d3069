/*
 * Expands log formats by walking them once and taking one argument from the list for each %d or
 * %s, in order. The UTF-16 form gathers plain characters into runs and converts a whole run at a
 * time, so a surrogate pair is not split.
 */
#include "support/LogFormat.h"

#include <cstdint>

#include "util/StringUtils.h"

namespace vekdb_test {

namespace {

std::string expandWide(const char16_t* format, va_list args, TextArguments textArguments) {
  std::string out;
  if (format == nullptr) return out;
  std::u16string literal;
  auto flushLiteral = [&] {
    if (literal.empty()) return;
    std::string narrow;
    literal.push_back(0);
    if (VAVORadid::StringUtils::utf16ToUtf8(literal.c_str(), narrow)) out += narrow;
    literal.clear();
  };
  for (const char16_t* p = format; *p != 0; ++p) {
    // Other conversions stay as text and take no argument: "%u %d" gives "%u " and then the first
    // argument as a number. A lone % at the end is copied too.
    if (*p == '%' && (p[1] == 's' || p[1] == 'd' || p[1] == '%')) {
      ++p;
      if (*p == '%') {
        literal.push_back(u'%');
        continue;
      }
      // The text gathered so far must go out before the argument, or the two would change places.
      flushLiteral();
      if (*p == 'd') {
        out += std::to_string(va_arg(args, int32_t));
      } else if (textArguments == TextArguments::Narrow) {
        const char* text = va_arg(args, const char*);
        out += text != nullptr ? text : "(null)";
      } else {
        const char16_t* text = va_arg(args, const char16_t*);
        std::string narrow;
        // A null wide text adds nothing, while a null narrow one shows as "(null)".
        if (text != nullptr && VAVORadid::StringUtils::utf16ToUtf8(text, narrow)) out += narrow;
      }
    } else {
      literal.push_back(*p);
    }
  }
  flushLiteral();
  return out;
}

}  // namespace

std::string formatLogMessage(const char* format, va_list args) {
  // A narrow format is UTF-8 already; only its conversions need expanding.
  std::string out;
  if (format == nullptr) return out;
  for (const char* p = format; *p != 0; ++p) {
    if (*p == '%' && p[1] == 'd') {
      out += std::to_string(va_arg(args, int32_t));
      ++p;
    } else if (*p == '%' && p[1] == 's') {
      const char* text = va_arg(args, const char*);
      out += text != nullptr ? text : "(null)";
      ++p;
    } else if (*p == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

std::string formatLogMessage(const char16_t* format, va_list args, TextArguments textArguments) {
  return expandWide(format, args, textArguments);
}

}  // namespace vekdb_test
