#include "StandardStreams.h"

#include <cstring>
#include <iostream>

namespace vekdb_tool {

namespace {

const StandardStreamBuffer* currentOutput = nullptr;

// Where the UTF-8 sequence that `end` may cut begins, or `end` when nothing is cut.
const char* wholeSequencesEnd(const char* begin, const char* end) {
  const char* lead = end;
  // A sequence is at most four bytes: a lead byte and up to three continuation bytes.
  for (int back = 0; back < 4 && lead > begin; ++back) {
    --lead;
    const auto byte = static_cast<unsigned char>(*lead);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::ptrdiff_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return end - lead < length ? lead : end;
  }
  return end;
}

}  // namespace

StandardStreamBuffer::StandardStreamBuffer(platform::StandardStream stream) : stream_(stream) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

StandardStreamBuffer::~StandardStreamBuffer() { (void)drain(true); }

bool StandardStreamBuffer::drain(bool everything) {
  const char* end = everything ? pptr() : wholeSequencesEnd(pbase(), pptr());
  const std::size_t size = static_cast<std::size_t>(end - pbase());
  // After a failure nothing more is written: what follows would be out of place.
  if (error_ == 0 && size > 0) error_ = platform::writeStandardStream(stream_, pbase(), size);
  const std::size_t kept = static_cast<std::size_t>(pptr() - end);
  std::memmove(buffer_.data(), end, kept);
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  pbump(static_cast<int>(kept));
  return error_ == 0;
}

StandardStreamBuffer::int_type StandardStreamBuffer::overflow(int_type c) {
  if (!drain(false)) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

int StandardStreamBuffer::sync() { return drain(false) ? 0 : -1; }

StandardStreams::StandardStreams()
    : oldOutput_(std::cout.rdbuf(&output_)), oldError_(std::cerr.rdbuf(&error_)) {
  currentOutput = &output_;
}

StandardStreams::~StandardStreams() {
  std::cout.flush();
  std::cerr.flush();
  std::cout.rdbuf(oldOutput_);
  std::cerr.rdbuf(oldError_);
  currentOutput = nullptr;
}

int standardOutputError() { return currentOutput != nullptr ? currentOutput->error() : 0; }

}  // namespace vekdb_tool
