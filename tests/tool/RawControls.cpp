/*
 * Finds the first byte in a text that a terminal could act on or that breaks UTF-8, and makes the
 * text printable for the failure message.
 */
#include "RawControls.h"

#include <cstddef>

namespace vekdb_test {

std::string visible(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && c != '\x7f')) {
      out += c;
    } else {
      out += '^';
      // Flipping bit 0x40 gives the caret letter: ESC 0x1B becomes ^[ and DEL 0x7F becomes ^?.
      out += static_cast<char>(c ^ 0x40);
    }
  }
  return out;
}

std::string firstRawControl(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    // Length 0 marks a byte that cannot start a character, such as a stray continuation byte.
    std::size_t length = byte < 0x80                    ? 1
                         : byte >= 0xC2 && byte <= 0xDF ? 2
                         : byte >= 0xE0 && byte <= 0xEF ? 3
                         : byte >= 0xF0 && byte <= 0xF4 ? 4
                                                        : 0;
    for (std::size_t i = 1; i < length; ++i) {
      if (at + i >= text.size() || (static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
        length = 0;
      }
    }
    // U+0080 to U+009F are encoded as C2 80 to C2 9F; testing length first keeps the next byte in
    // range.
    const bool c1 = length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0;
    if (length == 0 || c1 || (byte < 0x20 && byte != '\n') || byte == 0x7F) {
      return "byte " + std::to_string(byte) + " at " + std::to_string(at) + " in:\n" +
             visible(text);
    }
    at += length;
  }
  return "";
}

}  // namespace vekdb_test
