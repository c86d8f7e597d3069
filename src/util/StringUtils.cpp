#include "util/StringUtils.h"

#include <cstdint>
#include <new>

#include "platform/Platform.h"
#include "util/Log.h"

namespace VAVORadid::StringUtils {

namespace {

// `text` resized to `count` units; false when memory runs out, and for more than 32 bits can
// address, so that the allocation fails instead of wrapping around.
template <typename Text>
bool resizeForUnits(Text& text, uint64_t count) {
  if (count * sizeof(typename Text::value_type) > UINT32_MAX) return false;
  try {
    text.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void reportConversionFailure(const char16_t* message) {
  if (processLogEnabled()) {
    logProcess(kLevelStringUtils, kStringUtilsTag, message,
               static_cast<int32_t>(platform::lastError()));
  }
}

// Measures, converts into a text of exactly that length, terminator included, and only then
// replaces `out`: at most one allocation per conversion, none when an empty `out` has room
// already (it is converted into directly, and emptied again should the conversion fail).
template <typename Text, typename Source, typename Convert>
Outcome convert(const Source* source, Text& out, Convert platformConvert,
                const char16_t* outOfMemoryMessage, const char16_t* failureMessage) {
  const int32_t needed = platformConvert(source, -1, nullptr, 0);
  Text separate;
  Text& converted = out.empty() ? out : separate;
  if (needed > 0 && !resizeForUnits(converted, static_cast<uint64_t>(needed))) {
    logProcess(kLevelStringUtils, kStringUtilsTag, outOfMemoryMessage);
    return Outcome::outOfMemory();
  }
  if (needed <= 0 || platformConvert(source, -1, converted.data(), needed) <= 0) {
    converted.clear();
    reportConversionFailure(failureMessage);
    return false;
  }
  converted.pop_back();  // the terminator, which the text keeps on its own
  if (&converted != &out) out.swap(converted);
  return true;
}

}  // namespace

Outcome utf16ToUtf8(const char16_t* source, std::string& out) {
  return convert(source, out, platform::wideToUtf8,
                 u"Error allocating memory while converting Native string to UTF8 string",
                 u"Failed to convert WideCharToMultiByte. ErrorCode::%d");
}

Outcome utf8ToUtf16(const char* source, std::u16string& out) {
  return convert(source, out, platform::utf8ToWide,
                 u"Error allocating memory while converting UTF8 string to Native string",
                 u"Failed to convert MultiByteToWideChar. ErrorCode::%d");
}

bool newGuidText(std::u16string& out) {
  platform::Guid guid{};
  // The creation result is deliberately not examined: a failed creation still formats (as the
  // zero GUID), and sessions are told apart by address, not by their handle's characters.
  (void)platform::createGuid(&guid);
  char16_t buffer[platform::kMaxPath];
  if (platform::guidToText(guid, buffer, static_cast<int32_t>(platform::kMaxPath)) <= 0) {
    return false;
  }
  out.assign(buffer);
  return true;
}

}  // namespace VAVORadid::StringUtils
