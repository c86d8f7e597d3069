// The platform layer's contract, which the POSIX stand-ins and the Windows calls behind them both
// keep: paths joined over kPathSeparator, the seam's sleeps, the text conversions and the GUID
// texts. Runs on Linux and, in the Windows build, under Wine; the few cases that Windows answers
// otherwise are marked and run on POSIX only, and what only one system has is tested beside its
// own layer (platform_test.cpp here, tests/windows/platform_test.cpp there).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/PlatformSeam.h"

namespace vekdb_test {
namespace {

using platform::kPathSeparator;

// The seam as the library leaves it, before and after each test.
class PlatformContractTest : public ::testing::Test {
 protected:
  // The seam is state shared by the whole process. Resetting on both sides keeps a test from
  // inheriting settings and from leaving any to tests that do not use this fixture.
  PlatformContractTest() { platform::resetPlatformSeam(); }
  ~PlatformContractTest() override { platform::resetPlatformSeam(); }
};

// A path of the system's own form: components after its root ("/" or "C:\"), each separated by
// kPathSeparator; `trailing` adds one more.
std::u16string systemPath(const std::vector<std::u16string>& components, bool trailing = false) {
#if defined(_WIN32)
  std::u16string path = u"C:";
#else
  std::u16string path;
#endif
  // The separator goes in front of each component, so {"a", "b"} gives "/a/b" on POSIX and
  // "C:\a\b" on Windows.
  for (const std::u16string& component : components) path += kPathSeparator + component;
  // Without components the root alone remains, which needs its separator in any case. Asking for a
  // trailing one as well still adds just one.
  if (trailing || components.empty()) path += kPathSeparator;
  return path;
}

std::u16string separator(std::size_t count = 1) { return std::u16string(count, kPathSeparator); }

// UTF-8 through the two-call pattern of the callers: size with the terminator, then convert.
std::u16string toWide(const std::string& utf8) {
  // A length of -1 means "up to the terminator", so a text with an embedded null would be cut
  // there. For "vorn" the size is 5, and the result has 4 units once the terminator is removed.
  const int32_t needed = platform::utf8ToWide(utf8.c_str(), -1, nullptr, 0);
  EXPECT_GT(needed, 0);
  // Filled with a visible character, so that a unit the conversion failed to write shows up in the
  // comparison.
  std::u16string out(static_cast<std::size_t>(needed), u'#');
  EXPECT_EQ(platform::utf8ToWide(utf8.c_str(), -1, out.data(), needed), needed);
  EXPECT_EQ(out.back(), 0);
  out.pop_back();
  return out;
}

// The counterpart of toWide, with the same two calls. Tests also use it to turn UTF-16 texts into
// readable traces.
std::string toNarrow(const std::u16string& text) {
  const int32_t needed = platform::wideToUtf8(text.c_str(), -1, nullptr, 0);
  EXPECT_GT(needed, 0);
  std::string out(static_cast<std::size_t>(needed), '#');
  EXPECT_EQ(platform::wideToUtf8(text.c_str(), -1, out.data(), needed), needed);
  EXPECT_EQ(out.back(), '\0');
  out.pop_back();
  return out;
}

// --- Paths ---------------------------------------------------------------------------------

TEST_F(PlatformContractTest, PathAppendJoinsWithOneSeparator) {
  struct Case {
    std::u16string path;
    std::u16string component;
    std::u16string expected;
  };
  // The cases cover a separator on neither side, on the left, on the right and on both, each of
  // which must end up as exactly one. An empty component leaves the path unchanged and adds no
  // separator.
  const std::u16string common = systemPath({u"Common Files"});
  const Case cases[] = {
    {common, u"Zarbo", systemPath({u"Common Files", u"Zarbo"})},
    {systemPath({u"Common Files"}, true), u"Zarbo", systemPath({u"Common Files", u"Zarbo"})},
    {common, separator() + u"Zarbo", systemPath({u"Common Files", u"Zarbo"})},
#if !defined(_WIN32)
    // PathAppendW takes a component that starts with two separators for a network path.
    {systemPath({u"Common Files"}, true), separator(2) + u"Zarbo",
     systemPath({u"Common Files", u"Zarbo"})},
#endif
    {systemPath({}), u"Zarbo", systemPath({u"Zarbo"})},
    {common, u"", common},
    {common, u"vorn" + separator() + u"qzvek.db",
     systemPath({u"Common Files", u"vorn", u"qzvek.db"})},
    {systemPath({u"a"}), u"\u00C4rger \u6F22\u5B57",
     systemPath({u"a", u"\u00C4rger \u6F22\u5B57"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toNarrow(c.path) + " + " + toNarrow(c.component));
    // The function extends the text in place, so the buffer holds the path, its terminator and
    // then filler. Without a terminator written behind the result, the filler would appear in the
    // comparison.
    std::vector<char16_t> buffer(64, u'#');
    std::copy(c.path.begin(), c.path.end(), buffer.begin());
    buffer[c.path.size()] = 0;
    ASSERT_TRUE(platform::pathAppend(buffer.data(), buffer.size(), c.component.c_str()));
    EXPECT_EQ(std::u16string(buffer.data()), c.expected);
  }
}

TEST_F(PlatformContractTest, PathAppendRefusesWhatDoesNotFitAndNeverWritesPastTheCapacity) {
  const std::u16string base = systemPath({u"ab"});
  const std::u16string joined = systemPath({u"ab", u"cd"});
  // On POSIX "/ab/cd" has 6 units and needs 7; on Windows "C:\ab\cd" has 8 and needs 9.
  const std::size_t needed = joined.size() + 1;  // with the terminator
  // Room for the joined path and its terminator, followed by guard units.
  char16_t buffer[32];
  for (char16_t& unit : buffer) unit = u'#';
  std::copy(base.begin(), base.end(), buffer);
  buffer[base.size()] = 0;
  // One unit short: the characters would fit, but their terminator would not. A refusal must leave
  // the original path readable.
  EXPECT_FALSE(platform::pathAppend(buffer, needed - 1, u"cd"));
  EXPECT_EQ(std::u16string(buffer), base);
  // Starts right behind the terminator of the base path, so this also proves that the refused call
  // wrote nothing within the capacity it was given.
  for (std::size_t i = base.size() + 1; i < std::size(buffer); ++i) EXPECT_EQ(buffer[i], u'#') << i;

  // The exact size has to be enough; a bound that is off by one in the strict direction would fail
  // here.
  EXPECT_TRUE(platform::pathAppend(buffer, needed, u"cd"));
  EXPECT_EQ(std::u16string(buffer), joined);
  // Only the units past the stated capacity must still be untouched now.
  for (std::size_t i = needed; i < std::size(buffer); ++i) EXPECT_EQ(buffer[i], u'#') << i;

  // A null component and a null path are both refused, and the joined path from before stays in
  // place.
  EXPECT_FALSE(platform::pathAppend(buffer, std::size(buffer), nullptr));
  EXPECT_FALSE(platform::pathAppend(nullptr, std::size(buffer), u"cd"));
  EXPECT_EQ(std::u16string(buffer), joined);
}

// --- Timing --------------------------------------------------------------------------------

TEST_F(PlatformContractTest, TheSeamCountsPausesAndCanSkipThem) {
  // Skipped pauses are still counted and summed, so tests can check waiting times without waiting:
  // 500 + 500 + 7 = 1007.
  platform::platformSeam().skipSleeping = true;
  platform::sleepMilliseconds(500);
  platform::sleepMilliseconds(500);
  platform::sleepMilliseconds(7);
  EXPECT_EQ(platform::platformSeam().sleepCount, 3);
  EXPECT_EQ(platform::platformSeam().sleptMilliseconds, 1007u);

  // Turning the skipping off does not restart the counter. This pause is a real one and becomes
  // the fourth.
  platform::platformSeam().skipSleeping = false;
  platform::sleepMilliseconds(1);
  EXPECT_EQ(platform::platformSeam().sleepCount, 4);

  platform::resetPlatformSeam();
  EXPECT_EQ(platform::platformSeam().sleepCount, 0);
  EXPECT_FALSE(platform::platformSeam().skipSleeping);
}

// --- Conversions ---------------------------------------------------------------------------

TEST_F(PlatformContractTest, WellFormedTextsRoundTrip) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  // U+FFFD is included as a genuine character: it must survive the trip although malformed input
  // yields the same one.
  const Case cases[] = {
      {"", u""},
      {"vorn", u"vorn"},
      {"Gr\xC3\xB6\xC3\x9F!", u"Gr\u00F6\u00DF!"},
      {"\xE2\x82\xAC 10", u"\u20AC 10"},
      {"\xEF\xBF\xBD", u"\uFFFD"},
      {"\xF0\x9F\x98\x80", u"\U0001F600"},      // outside the BMP: a surrogate pair
      {"a\xF4\x8F\xBF\xBFz", u"a\U0010FFFFz"},  // the last code point
      {"\xF0\x90\x80\x80", u"\U00010000"},      // the first one past the BMP
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(toWide(c.utf8), c.utf16);
    EXPECT_EQ(toNarrow(c.utf16), c.utf8);
  }
  // Confirms that the literal really holds a surrogate pair, without which the case above would
  // not test one.
  EXPECT_EQ(std::u16string(u"\U0001F600").size(), 2u);
}

TEST_F(PlatformContractTest, MalformedUtf8BecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string expected;
  };
  // A sequence that starts well and breaks off counts once: E2 82 at the end gives one
  // replacement. Bytes that can never begin a sequence count singly, so C0 AF gives two.
  const Case cases[] = {
    {"stray continuation", "a\x80z", u"a\uFFFDz"},
    {"truncated two-byte before ASCII", "a\xC3z", u"a\uFFFDz"},
    {"invalid lead bytes", "\xC0\xC1\xF5\xFF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"overlong slash", "\xC0\xAF/", u"\uFFFD\uFFFD/"},
    {"truncated at the end", "ab\xE2\x82", u"ab\uFFFD"},
    {"truncated before ASCII", "\xE2\x82z", u"\uFFFDz"},
    {"truncated four-byte", "\xF0\x9F\x98 ", u"\uFFFD "},
    {"last before surrogates", "\xED\x9F\xBF", u"\uD7FF"},
#if !defined(_WIN32)
    // One replacement per byte that cannot begin a sequence, as the stand-in counts them;
    // MultiByteToWideChar gives one fewer for these.
    {"overlong three bytes", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
    {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toWide(c.utf8), c.expected);
  }
}

TEST_F(PlatformContractTest, UnpairedSurrogatesBecomeReplacementCharacters) {
  struct Case {
    const char* name;
    std::u16string utf16;
    std::string expected;
  };
  const std::string replacement = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"high then letter", std::u16string{0xD83D, u'A'}, replacement + "A"},
      {"high between letters", std::u16string{u'a', 0xD800, u'b'}, "a" + replacement + "b"},
      {"low alone", std::u16string{u'A', 0xDE00}, "A" + replacement},
      {"high at the end", std::u16string{u'x', 0xD83D}, "x" + replacement},
      {"two highs then low", std::u16string{0xD83D, 0xD83D, 0xDE00},
       replacement + "\xF0\x9F\x98\x80"},
      {"reversed pair", std::u16string{0xDE00, 0xD83D}, replacement + replacement},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toNarrow(c.utf16), c.expected);
  }
}

TEST_F(PlatformContractTest, ExplicitLengthsConvertExactlyThoseUnits) {
  // Without the terminator in the count, none is written or counted.
  char out[8] = "#######";
  // Reads three of the six units. The fourth byte must still be filler, which shows that no
  // terminator was added.
  EXPECT_EQ(platform::wideToUtf8(u"abcdef", 3, out, 8), 3);
  EXPECT_EQ(std::string(out, 4), "abc#");

  char16_t wideOut[8] = u"#######";
  // The length counts source units, here bytes: C3 B6 and x make three bytes but two UTF-16 units,
  // while y and z are not read.
  EXPECT_EQ(platform::utf8ToWide("\xC3\xB6xyz", 3, wideOut, 8), 2);
  EXPECT_EQ(std::u16string(wideOut, 3), u"\u00F6x#");
}

// Keeps the result together with the error code of the same call, so that both can be checked
// later, after other calls have been made.
struct Outcome {
  int32_t result;
  uint32_t error;
};

// Each call is made right before its error code is read.
Outcome narrowCall(const char16_t* source, int32_t length, char* destination, int32_t size) {
  // Clears errno first, so that a code left by an earlier call cannot pass for one set by this
  // call.
  errno = 0;
  const int32_t result = platform::wideToUtf8(source, length, destination, size);
  return {result, platform::lastError()};
}

Outcome wideCall(const char* source, int32_t length, char16_t* destination, int32_t count) {
  errno = 0;
  const int32_t result = platform::utf8ToWide(source, length, destination, count);
  return {result, platform::lastError()};
}

TEST_F(PlatformContractTest, RefusedArgumentsGiveZeroAndTheSystemCode) {
  // Four units are one too few for "abcd" with its terminator, which the cases with small buffers
  // rely on.
  char out[4];
  char16_t wideOut[4];
  // All calls are made while this table is built, before the first expectation runs. The checks
  // and traces below therefore cannot disturb the error codes.
  const struct {
    const char* name;
    Outcome actual;
    uint32_t expectedError;
  } cases[] = {
    {"null wide source", narrowCall(nullptr, -1, out, 4), platform::kErrorInvalidParameter},
    {"null wide source, size query", narrowCall(nullptr, -1, nullptr, 0),
     platform::kErrorInvalidParameter},
    {"empty wide length", narrowCall(u"ab", 0, out, 4), platform::kErrorInvalidParameter},
#if !defined(_WIN32)
    // WideCharToMultiByte reads any negative length as "up to the terminator".
    {"negative wide length", narrowCall(u"ab", -2, out, 4), platform::kErrorInvalidParameter},
#endif
    {"null narrow destination", narrowCall(u"ab", -1, nullptr, 4),
     platform::kErrorInvalidParameter},
    {"narrow buffer too small", narrowCall(u"abcd", -1, out, 4),
     platform::kErrorInsufficientBuffer},
    {"null utf-8 source", wideCall(nullptr, -1, wideOut, 4), platform::kErrorInvalidParameter},
    {"null utf-8 source, size query", wideCall(nullptr, -1, nullptr, 0),
     platform::kErrorInvalidParameter},
    {"empty utf-8 length", wideCall("ab", 0, wideOut, 4), platform::kErrorInvalidParameter},
    {"negative utf-8 count", wideCall("ab", -1, wideOut, -1), platform::kErrorInvalidParameter},
    {"wide buffer too small", wideCall("abcd", -1, wideOut, 4), platform::kErrorInsufficientBuffer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.actual.result, 0);
    EXPECT_EQ(c.actual.error, c.expectedError);
  }
}

TEST_F(PlatformContractTest, SizeQueryCountsTheTerminatorAndWritesNothing) {
  EXPECT_EQ(platform::wideToUtf8(u"\u00F6\U0001F600", -1, nullptr, 0), 2 + 4 + 1);
  EXPECT_EQ(platform::utf8ToWide("\xC3\xB6\xF0\x9F\x98\x80", -1, nullptr, 0), 1 + 2 + 1);
  // An empty text still needs its terminator, so the size is 1. Zero remains free to mean failure.
  EXPECT_EQ(platform::wideToUtf8(u"", -1, nullptr, 0), 1);
  EXPECT_EQ(platform::utf8ToWide("", -1, nullptr, 0), 1);
}

TEST_F(PlatformContractTest, ConversionSizesCountTheTerminator) {
  const char16_t* text = u"vorn \u00C4 \U0001F600";
  const int32_t bytes = platform::wideToUtf8(text, -1, nullptr, 0);
  // In order: "vorn " takes 5 bytes, U+00C4 takes 2, the space 1, U+1F600 4 and the terminator 1,
  // so 13 in all.
  EXPECT_EQ(bytes, 5 + 2 + 1 + 4 + 1);
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  EXPECT_EQ(platform::wideToUtf8(text, -1, &narrow[0], bytes), bytes);
  // The converted string includes the terminator as a real character, hence the appended null. The
  // u8 literal can initialise a std::string only where such literals have type char, as they do up
  // to C++17.
  EXPECT_EQ(narrow, std::string(u8"vorn \u00C4 \U0001F600") + '\0');

  const int32_t units = platform::utf8ToWide(narrow.c_str(), -1, nullptr, 0);
  // The same text in UTF-16 units: 5 for "vorn ", 1 for U+00C4, 1 for the space, 2 for the
  // surrogate pair and 1 for the terminator, so 10.
  EXPECT_EQ(units, 5 + 1 + 1 + 2 + 1);
  std::u16string back(static_cast<std::size_t>(units), u'\0');
  EXPECT_EQ(platform::utf8ToWide(narrow.c_str(), -1, &back[0], units), units);
  EXPECT_EQ(back, std::u16string(text) + u'\0');

  // A destination one unit too small is refused.
  EXPECT_EQ(platform::utf8ToWide(narrow.c_str(), -1, &back[0], units - 1), 0);
  // Read straight after the refused call, since a later system call could replace the code.
  EXPECT_EQ(platform::lastError(), platform::kErrorInsufficientBuffer);
}

// --- GUIDs ---------------------------------------------------------------------------------

std::string guidText(const platform::Guid& guid) {
  char16_t buffer[platform::kMaxPath];
  const int32_t units =
      platform::guidToText(guid, buffer, static_cast<int32_t>(platform::kMaxPath));
  // The count includes the terminator: 32 digits, 4 hyphens, 2 braces and the null make 39 units.
  EXPECT_EQ(units, 39);
  return toNarrow(buffer);
}

// Compares character ranges directly, so the answer does not depend on the locale and lower-case
// digits are rejected.
bool isUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

TEST_F(PlatformContractTest, GuidTextIsTheBracedUpperCaseFormOfARandomVersion4Guid) {
  // A set drops duplicates, so its final size of 200 means that no two of the GUIDs were equal.
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    platform::Guid guid;
    // Success is any status that is not negative, and failure is a negative one.
    ASSERT_GE(platform::createGuid(&guid), 0);
    const std::string text = guidText(guid);
    SCOPED_TRACE(text);
    // Has to stop the test on a wrong length, because the checks below index up to position 36.
    ASSERT_EQ(text.size(), 38u);
    EXPECT_EQ(text.front(), '{');
    EXPECT_EQ(text.back(), '}');
    for (std::size_t pos = 1; pos < 37; ++pos) {
      // With the brace at position 0, groups of 8, 4, 4, 4 and 12 digits put the hyphens at 9, 14,
      // 19 and 24, and the closing brace at 37.
      if (pos == 9 || pos == 14 || pos == 19 || pos == 24) {
        EXPECT_EQ(text[pos], '-') << pos;
      } else {
        EXPECT_TRUE(isUpperHex(text[pos])) << pos;
      }
    }
    EXPECT_EQ(text[15], '4');                                          // version: random
    // Position 20 is the first digit of the fourth group. This variant fixes its top two bits to
    // 10, which leaves 8, 9, A and B.
    EXPECT_NE(std::string("89AB").find(text[20]), std::string::npos);  // variant 1
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 200u);
}

TEST_F(PlatformContractTest, GuidTextFollowsTheFieldsInOrder) {
  // The digits vary from field to field, so swapped bytes or fields would show. The last eight
  // bytes are written in order but split: two before the final hyphen and six after it.
  const platform::Guid guid{
      0x0123ABCD, 0x4567, 0x89EF, {0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10}};
  EXPECT_EQ(guidText(guid), "{0123ABCD-4567-89EF-FEDC-BA9876543210}");
  const platform::Guid other{
      0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};
  EXPECT_EQ(guidText(other), "{01234567-89AB-CDEF-0123-456789ABCDEF}");
  EXPECT_EQ(guidText(platform::Guid{}), "{00000000-0000-0000-0000-000000000000}");
}

TEST_F(PlatformContractTest, GuidTextNeedsRoomForTheTerminator) {
  // Exactly the size of the full text with its terminator, to test both sides of the limit: 38 is
  // refused without writing a unit, and 39 succeeds with the null at index 38.
  char16_t buffer[39];
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  EXPECT_EQ(platform::guidToText(platform::Guid{}, buffer, 38), 0);
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(platform::guidToText(platform::Guid{}, buffer, 39), 39);
  EXPECT_EQ(buffer[38], 0);
  EXPECT_EQ(platform::guidToText(platform::Guid{}, nullptr, 39), 0);
}

TEST_F(PlatformContractTest, GuidSeamMakesCreationFailWithAZeroGuid) {
  platform::resetPlatformSeam();
  platform::platformSeam().failGuidCreation = true;
  // Starts with nonzero fields, so that the comparison with a zero GUID proves the failed call
  // cleared them rather than left them alone.
  platform::Guid guid{0xFFFFFFFF, 1, 2, {3}};
  EXPECT_LT(platform::createGuid(&guid), 0);
  const platform::Guid zero{};
  EXPECT_EQ(std::memcmp(&guid, &zero, sizeof guid), 0);
  EXPECT_EQ(guidText(guid), "{00000000-0000-0000-0000-000000000000}");
  // The seam is reset first, so that the failure below comes from the null pointer and not from
  // the forced one.
  platform::resetPlatformSeam();
  EXPECT_LT(platform::createGuid(nullptr), 0);
}

}  // namespace
}  // namespace vekdb_test
