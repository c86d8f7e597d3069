// UTF-8 and UTF-16 conversion with the Windows code-page semantics: malformed input (a stray
// continuation byte, a truncated or overlong sequence, an encoded surrogate, an unpaired
// surrogate unit) becomes U+FFFD and is never refused.
#pragma once

#include <cstddef>
#include <string>

namespace platform::utf {

std::u16string toUtf16(const char* source, std::size_t bytes);
std::string toUtf8(const char16_t* source, std::size_t units);
// The same into a buffer of `capacity` bytes, terminated; false when it does not fit. Allocates
// nothing.
bool toUtf8(const char16_t* source, std::size_t units, char* buffer, std::size_t capacity);

// The length of each form, and the form written into room for exactly that many units (no
// terminator). They allocate nothing, so that a conversion costs one pass to count and one to
// write.
std::size_t utf16Length(const char* source, std::size_t bytes);
void writeUtf16(const char* source, std::size_t bytes, char16_t* out);
std::size_t utf8Length(const char16_t* source, std::size_t units);
void writeUtf8(const char16_t* source, std::size_t units, char* out);

// Whether the bytes are well-formed UTF-8, with none of the faults above.
bool isValidUtf8(const char* source, std::size_t bytes);

// Units before the terminator.
std::size_t length(const char16_t* text);

// The native (UTF-8) form of a UTF-16 path; false with errno EINVAL for a null path.
bool nativePath(const char16_t* path, std::string& out);

}  // namespace platform::utf
