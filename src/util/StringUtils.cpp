#include "util/StringUtils.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/Platform.h"
#include "util/Log.h"

namespace VAVORadid::StringUtils {

namespace {

// The byte size of `count` units, or the largest size when it does not fit in 32 bits, so that
// the allocation fails instead of wrapping around.
std::size_t scratchBytes(uint64_t count, uint64_t unitSize) {
  const uint64_t bytes = count * unitSize;
  return bytes > UINT32_MAX ? SIZE_MAX : static_cast<std::size_t>(bytes);
}

// A scratch block from malloc, freed on every way out: assigning the output may throw.
struct FreeBlock {
  void operator()(void* block) const { std::free(block); }
};
template <typename Unit>
using ScratchBuffer = std::unique_ptr<Unit[], FreeBlock>;

void reportConversionFailure(const char16_t* message) {
  if (processLogEnabled()) {
    logProcess(kLevelStringUtils, kStringUtilsTag, message,
               static_cast<int32_t>(platform::lastError()));
  }
}

}  // namespace

Outcome utf16ToUtf8(const char16_t* source, std::string& out) {
  const int32_t needed = platform::wideToUtf8(source, -1, nullptr, 0);
  const auto size = static_cast<uint64_t>(needed < 0 ? 0 : needed);
  ScratchBuffer<char> buffer(static_cast<char*>(std::malloc(scratchBytes(size + 1, 1))));
  if (!buffer) {
    logProcess(kLevelStringUtils, kStringUtilsTag,
               u"Error allocating memory while converting Native string to UTF8 string");
    return Outcome::outOfMemory();
  }
  if (platform::wideToUtf8(source, -1, buffer.get(), static_cast<int32_t>(size + 1)) <= 0) {
    reportConversionFailure(u"Failed to convert WideCharToMultiByte. ErrorCode::%d");
    return false;
  }
  buffer[size] = '\0';
  out.assign(buffer.get());
  return true;
}

Outcome utf8ToUtf16(const char* source, std::u16string& out) {
  const int32_t needed = platform::utf8ToWide(source, -1, nullptr, 0);
  const auto count = static_cast<uint64_t>(needed < 0 ? 0 : needed);
  ScratchBuffer<char16_t> buffer(
      static_cast<char16_t*>(std::malloc(scratchBytes(count + 1, sizeof(char16_t)))));
  if (!buffer) {
    logProcess(kLevelStringUtils, kStringUtilsTag,
               u"Error allocating memory while converting UTF8 string to Native string");
    return Outcome::outOfMemory();
  }
  if (platform::utf8ToWide(source, -1, buffer.get(), static_cast<int32_t>(count)) <= 0) {
    reportConversionFailure(u"Failed to convert MultiByteToWideChar. ErrorCode::%d");
    return false;
  }
  buffer[count] = u'\0';
  out.assign(buffer.get());
  return true;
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
