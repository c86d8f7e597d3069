#include "LetterCase.h"

#include "util/StringUtils.h"

namespace vekdb_tool {

namespace {

char16_t smallLetter(char16_t c) {
  const bool even = c % 2 == 0;
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if (c < 0xC0) return c;
  // Latin-1: À..Þ, less the multiplication sign.
  if (c <= 0xDE) return c == 0xD7 ? c : static_cast<char16_t>(c + 32);
  // Latin Extended-A pairs the capital with the small letter after it; the runs differ in
  // whether the capital sits at an even or an odd code point.
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) {
    return even ? static_cast<char16_t>(c + 1) : c;
  }
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) {
    return even ? c : static_cast<char16_t>(c + 1);
  }
  if (c == 0x178) return 0xFF;
  // Greek Α..Ω (0x3A2 is unassigned), Cyrillic Ѐ..Џ and А..Я.
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return static_cast<char16_t>(c + 32);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
  return c;
}

}  // namespace

std::u16string foldedCase(const std::string& text) {
  std::u16string wide;
  if (!VAVORadid::StringUtils::utf8ToUtf16(text.c_str(), wide)) {
    wide.assign(text.begin(), text.end());
  }
  for (char16_t& c : wide) c = smallLetter(c);
  return wide;
}

bool containsIgnoringCase(const std::string& text, const std::string& part) {
  return foldedCase(text).find(foldedCase(part)) != std::u16string::npos;
}

bool equalIgnoringCase(const std::string& a, const std::string& b) {
  return foldedCase(a) == foldedCase(b);
}

}  // namespace vekdb_tool
