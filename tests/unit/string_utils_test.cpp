// UTF-8/UTF-16 conversion and GUID texts: what the outputs hold after success and after failure,
// and what the process-wide hooks hear about a failure.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/Platform.h"
#include "platform/PlatformSeam.h"
#include "support/LogRecorder.h"
#include "util/StringUtils.h"

namespace vekdb_test {
namespace {

using VAVORadid::StringUtils::newGuidText;
using VAVORadid::StringUtils::utf16ToUtf8;
using VAVORadid::StringUtils::utf8ToUtf16;

TEST(StringUtilsTest, ConversionsRoundTripAndReplaceTheOutput) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  // The rows cover UTF-8 sequences of one to four bytes. A four-byte character such as U+1F600
  // takes two UTF-16 units, a surrogate pair, while the shorter ones take one.
  const Case cases[] = {
      {"", u""},
      {"vorn", u"vorn"},
      {"C:\\Programme\\Gemeinsame Dateien\\Zarbo", u"C:\\Programme\\Gemeinsame Dateien\\Zarbo"},
      {"\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC", u"\u00E9t\u00E9 \u65E5\u672C"},
      {"\xF0\x9F\x98\x80 and \xF0\x9D\x84\x9E", u"\U0001F600 and \U0001D11E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    // Outputs that already hold text, longer than any result, must be replaced, not extended.
    std::u16string wide = u"previous content that is longer than the result";
    ASSERT_TRUE(utf8ToUtf16(c.utf8.c_str(), wide));
    EXPECT_EQ(wide, c.utf16);

    std::string narrow = "previous content that is longer than the result";
    ASSERT_TRUE(utf16ToUtf8(c.utf16.c_str(), narrow));
    EXPECT_EQ(narrow, c.utf8);
  }
}

TEST(StringUtilsTest, LongTextsConvertWhole) {
  std::string utf8;
  std::u16string utf16;
  // Each round adds characters of 1, 2, 3 and 4 bytes, so 10 bytes against 5 UTF-16 units. The
  // whole text is 200,000 bytes and 100,000 units, which would expose a fixed buffer or a size
  // counted in the wrong unit.
  for (int i = 0; i < 20000; ++i) {
    utf8 += "a\xC3\xB6\xE2\x82\xAC\xF0\x9F\x98\x80";
    utf16 += u"a\u00F6\u20AC\U0001F600";
  }
  std::u16string wide;
  ASSERT_TRUE(utf8ToUtf16(utf8.c_str(), wide));
  EXPECT_EQ(wide, utf16);
  std::string narrow;
  ASSERT_TRUE(utf16ToUtf8(utf16.c_str(), narrow));
  EXPECT_EQ(narrow, utf8);
}

TEST(StringUtilsTest, MalformedInputIsConvertedWithTheReplacementCharacter) {
  std::u16string wide = u"old";
  // 0xFF can never occur in UTF-8, and 0xC3 needs a continuation byte but meets '('. Each becomes
  // one U+FFFD, and the '(' survives because it is not swallowed as part of the broken sequence.
  ASSERT_TRUE(utf8ToUtf16("ok\xFF\xC3(end", wide));
  EXPECT_EQ(wide, u"ok\uFFFD\uFFFD(end");

  // A low surrogate without a high one before it, then a high surrogate cut off by the terminator.
  const char16_t unpaired[] = {u'a', 0xDC00, u'b', 0xD800, 0};
  std::string narrow = "old";
  ASSERT_TRUE(utf16ToUtf8(unpaired, narrow));
  // EF BF BD is U+FFFD in UTF-8. The literal is split because 'b' is a hex digit and would
  // otherwise be read as part of the escape before it.
  EXPECT_EQ(narrow,
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

TEST(StringUtilsTest, NullSourceFailsLeavesTheOutputAndIsReported) {
  ProcessLogHooks hooks(/*installCallback=*/true, nullptr);
  std::u16string wide = u"kept";
  EXPECT_FALSE(utf8ToUtf16(nullptr, wide));
  EXPECT_EQ(wide, u"kept");
  std::string narrow = "kept";
  EXPECT_FALSE(utf16ToUtf8(nullptr, narrow));
  EXPECT_EQ(narrow, "kept");

  const std::string invalidParameter = std::to_string(platform::kErrorInvalidParameter);
  // Fatal on a mismatch, because the lines below index into the list. There is one message per
  // failed call, in call order.
  ASSERT_EQ(callbackMessages().size(), 2u);
  const LoggedMessage& first = callbackMessages()[0];
  EXPECT_EQ(first.level, VAVORadid::kLevelStringUtils);
  EXPECT_EQ(first.module, "VAVORadid");
  EXPECT_EQ(first.component, "StringUtils");
  EXPECT_TRUE(first.emptyExtraTexts);
  EXPECT_EQ(first.text, "Failed to convert MultiByteToWideChar. ErrorCode::" + invalidParameter);
  EXPECT_EQ(callbackMessages()[1].text,
            "Failed to convert WideCharToMultiByte. ErrorCode::" + invalidParameter);
}

TEST(StringUtilsTest, SuccessfulConversionsReportNothing) {
  ProcessLogHooks hooks(/*installCallback=*/true, nullptr);
  std::u16string wide;
  std::string narrow;
  // Replacing a malformed byte counts as success, so it must not be reported either.
  ASSERT_TRUE(utf8ToUtf16("\xFF malformed but converted", wide));
  ASSERT_TRUE(utf16ToUtf8(u"", narrow));
  EXPECT_TRUE(callbackMessages().empty());
}

bool isUpperHex(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); }

TEST(StringUtilsTest, GuidTextsAreNewEachTimeAndOfTheBracedForm) {
  // The seam is process-wide, so a failGuidCreation left set by another test would yield equal
  // zero texts here.
  platform::resetPlatformSeam();
  std::set<std::u16string> seen;
  for (int i = 0; i < 50; ++i) {
    std::u16string text = u"replaced";
    ASSERT_TRUE(newGuidText(text));
    // Fatal on a mismatch, since the loop below reads fixed positions up to 36.
    ASSERT_EQ(text.size(), 38u);
    EXPECT_EQ(text.front(), u'{');
    EXPECT_EQ(text.back(), u'}');
    for (std::size_t pos = 1; pos < 37; ++pos) {
      // Groups of 8, 4, 4, 4 and 12 digits start after the brace at 0, which puts the first hyphen
      // at 1 + 8 = 9 and the others at 14, 19 and 24.
      const bool hyphen = pos == 9 || pos == 14 || pos == 19 || pos == 24;
      EXPECT_TRUE(hyphen ? text[pos] == u'-' : isUpperHex(text[pos])) << pos;
    }
    std::string utf8;
    ASSERT_TRUE(utf16ToUtf8(text.c_str(), utf8));
    EXPECT_EQ(utf8.size(), 38u);
    seen.insert(text);
  }
  // A set drops duplicates, so 50 entries mean that no text came up twice.
  EXPECT_EQ(seen.size(), 50u);
}

TEST(StringUtilsTest, AFailedGuidCreationStillGivesTheZeroGuidText) {
  // Sessions are told apart by the handle's address, so a handle of zeros is still usable.
  platform::resetPlatformSeam();
  platform::platformSeam().failGuidCreation = true;
  std::u16string text;
  // The failure is not passed on: the call returns true and the text is complete, only all zeros.
  EXPECT_TRUE(newGuidText(text));
  EXPECT_EQ(text, u"{00000000-0000-0000-0000-000000000000}");
  // Restores the shared seam for later tests. The checks above are non-fatal, so a mismatch there
  // does not skip this line.
  platform::resetPlatformSeam();
}

}  // namespace
}  // namespace vekdb_test
