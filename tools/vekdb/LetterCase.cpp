#include "LetterCase.h"

#include <utf8proc.h>

#include <vector>

namespace vekdb_tool {

namespace {

constexpr auto kFolding =
    static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD);

// A byte outside any UTF-8 sequence becomes a lone low surrogate, which no valid text holds, so
// that it matches only the same byte.
std::u32string bytesFolded(const std::string& text) {
  std::u32string folded;
  folded.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 'A' && byte <= 'Z') {
      folded += static_cast<char32_t>(byte - 'A' + 'a');
    } else {
      folded += byte < 0x80 ? static_cast<char32_t>(byte) : static_cast<char32_t>(0xDC00 + byte);
    }
  }
  return folded;
}

}  // namespace

std::u32string foldedCase(const std::string& text) {
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto length = static_cast<utf8proc_ssize_t>(text.size());
  // Measured first, then decomposed into a buffer of that size and composed in place, as
  // utf8proc_map does, but into memory the tool owns.
  utf8proc_ssize_t count = utf8proc_decompose(bytes, length, nullptr, 0, kFolding);
  if (count < 0) return bytesFolded(text);
  std::vector<utf8proc_int32_t> points(static_cast<std::size_t>(count));
  count = utf8proc_decompose(bytes, length, points.data(), count, kFolding);
  if (count >= 0) count = utf8proc_normalize_utf32(points.data(), count, kFolding);
  if (count < 0) return bytesFolded(text);
  return std::u32string(points.begin(), points.begin() + count);
}

bool containsIgnoringCase(const std::string& text, const std::string& part) {
  return foldedCase(text).find(foldedCase(part)) != std::u32string::npos;
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
  return foldedCase(a) == foldedCase(b);
}

}  // namespace vekdb_tool
