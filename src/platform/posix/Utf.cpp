#include "platform/posix/Utf.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::utf {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Calls `emit` with each UTF-16 unit of a code point.
template <typename Emit>
void emitUtf16(char32_t code, Emit& emit) {
  if (code < 0x10000) {
    emit(static_cast<char16_t>(code));
  } else {
    code -= 0x10000;
    emit(static_cast<char16_t>(0xD800 + (code >> 10)));
    emit(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
  }
}

// Writes the UTF-8 form of one code point into `out` and gives its length.
std::size_t encodeUtf8(char32_t code, char out[4]) {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code >> 18));
  out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

// Calls `emit` with each code point of the UTF-16 units, unpaired surrogates replaced.
template <typename Emit>
void forEachCodePoint(const char16_t* source, std::size_t units, Emit emit) {
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t unit = source[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units && source[i + 1] >= 0xDC00 &&
        source[i + 1] <= 0xDFFF) {
      emit(0x10000 + ((char32_t{unit} - 0xD800) << 10) + (source[i + 1] - 0xDC00));
      ++i;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      emit(kReplacement);
    } else {
      emit(unit);
    }
  }
}

// Decodes one sequence starting at `pos`, advancing past it. A malformed sequence yields the
// replacement character and consumes only the bytes that could have begun a valid sequence.
char32_t decodeUtf8(const unsigned char* text, std::size_t bytes, std::size_t& pos) {
  const unsigned char lead = text[pos++];
  if (lead < 0x80) return lead;
  std::size_t extra;
  char32_t code;
  char32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, code = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, code = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, code = lead & 0x07, minimum = 0x10000;
  } else {
    return kReplacement;
  }
  for (std::size_t i = 0; i < extra; ++i) {
    if (pos >= bytes || !isContinuation(text[pos])) return kReplacement;
    const char32_t next = (code << 6) | (text[pos] & 0x3F);
    // Reject overlong forms, surrogates and values past U+10FFFF as soon as the second byte
    // shows them, so that the byte after a bad lead is decoded afresh.
    if (i == 0) {
      const char32_t shift = 6 * (extra - 1);
      const char32_t low = next << shift;
      const char32_t high = low | ((char32_t{1} << shift) - 1);
      if (high < minimum || high > 0x10FFFF || (low >= 0xD800 && low <= 0xDFFF)) {
        return kReplacement;
      }
    }
    code = next;
    ++pos;
  }
  return code;
}

}  // namespace

std::size_t length(const char16_t* text) {
  std::size_t units = 0;
  while (text[units] != 0) ++units;
  return units;
}

namespace {

// Calls `emit` with each UTF-16 unit of the UTF-8 bytes.
template <typename Emit>
void forEachUtf16Unit(const char* source, std::size_t bytes, Emit emit) {
  const auto* text = reinterpret_cast<const unsigned char*>(source);
  for (std::size_t pos = 0; pos < bytes;) {
    // ASCII, the whole of most paths and values, needs no decoding.
    if (text[pos] < 0x80) {
      emit(static_cast<char16_t>(text[pos++]));
    } else {
      emitUtf16(decodeUtf8(text, bytes, pos), emit);
    }
  }
}

}  // namespace

std::u16string toUtf16(const char* source, std::size_t bytes) {
  std::u16string out;
  out.reserve(bytes);
  forEachUtf16Unit(source, bytes, [&](char16_t unit) { out.push_back(unit); });
  return out;
}

std::size_t utf16Length(const char* source, std::size_t bytes) {
  std::size_t units = 0;
  forEachUtf16Unit(source, bytes, [&](char16_t) { ++units; });
  return units;
}

void writeUtf16(const char* source, std::size_t bytes, char16_t* out) {
  forEachUtf16Unit(source, bytes, [&](char16_t unit) { *out++ = unit; });
}

namespace {
// The units before the first that is not ASCII: they convert one byte each, and no surrogate
// pair can span the end of them.
std::size_t asciiPrefix(const char16_t* source, std::size_t units) {
  std::size_t ascii = 0;
  while (ascii < units && source[ascii] < 0x80) ++ascii;
  return ascii;
}
}  // namespace

std::size_t utf8Length(const char16_t* source, std::size_t units) {
  std::size_t bytes = asciiPrefix(source, units);
  forEachCodePoint(source + bytes, units - bytes, [&](char32_t code) {
    bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  });
  return bytes;
}

void writeUtf8(const char16_t* source, std::size_t units, char* out) {
  const std::size_t ascii = asciiPrefix(source, units);
  for (std::size_t i = 0; i < ascii; ++i) *out++ = static_cast<char>(source[i]);
  forEachCodePoint(source + ascii, units - ascii,
                   [&](char32_t code) { out += encodeUtf8(code, out); });
}

bool isValidUtf8(const char* source, std::size_t bytes) {
  const auto* text = reinterpret_cast<const unsigned char*>(source);
  for (std::size_t pos = 0; pos < bytes;) {
    const std::size_t start = pos;
    // A replacement character is valid only where the text spells it out (EF BF BD).
    if (decodeUtf8(text, bytes, pos) == kReplacement &&
        !(pos - start == 3 && text[start] == 0xEF && text[start + 1] == 0xBF &&
          text[start + 2] == 0xBD)) {
      return false;
    }
  }
  return true;
}

std::string toUtf8(const char16_t* source, std::size_t units) {
  std::string out;
  out.reserve(units);
  forEachCodePoint(source, units, [&](char32_t code) {
    char bytes[4];
    out.append(bytes, encodeUtf8(code, bytes));
  });
  return out;
}

bool toUtf8(const char16_t* source, std::size_t units, char* buffer, std::size_t capacity) {
  std::size_t used = std::min(asciiPrefix(source, units), capacity);
  for (std::size_t i = 0; i < used; ++i) buffer[i] = static_cast<char>(source[i]);
  bool fits = used < capacity;
  forEachCodePoint(source + used, units - used, [&](char32_t code) {
    if (!fits || used + 4 >= capacity) {
      // Near the end of the room: only now is each sequence measured before it is written.
      char bytes[4];
      const std::size_t length = encodeUtf8(code, bytes);
      if (!fits || used + length >= capacity) {
        fits = false;
        return;
      }
      std::memcpy(buffer + used, bytes, length);
      used += length;
    } else {
      used += encodeUtf8(code, buffer + used);
    }
  });
  if (fits) buffer[used] = '\0';
  return fits;
}

bool nativePath(const char16_t* path, std::string& out) {
  if (path == nullptr) {
    errno = EINVAL;
    return false;
  }
  out = toUtf8(path, length(path));
  return true;
}

}  // namespace platform::utf
