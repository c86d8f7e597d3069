// std::cout and std::cerr written through the platform layer for the length of a run: on a
// Windows console as characters, whatever its code page; to a pipe or a file as the UTF-8 bytes
// the tool prints, the same on every system.
#pragma once

#include <array>
#include <cstddef>
#include <streambuf>

#include "platform/ToolPlatform.h"

namespace vekdb_tool {

// A stream buffer that hands whole UTF-8 sequences to platform::writeStandardStream.
class StandardStreamBuffer : public std::streambuf {
 public:
  explicit StandardStreamBuffer(platform::StandardStream stream);
  ~StandardStreamBuffer() override;
  StandardStreamBuffer(const StandardStreamBuffer&) = delete;
  StandardStreamBuffer& operator=(const StandardStreamBuffer&) = delete;

  // The errno value of the first write that failed, 0 while none did.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  // Writes what the buffer holds; a UTF-8 sequence cut at the end stays for the next write
  // unless `everything`.
  bool drain(bool everything);

  platform::StandardStream stream_;
  std::array<char, 16384> buffer_{};
  int error_ = 0;
};

// Puts the buffers under std::cout and std::cerr for as long as it lives, and the old ones back
// after writing out what is left.
class StandardStreams {
 public:
  StandardStreams();
  ~StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;

 private:
  StandardStreamBuffer output_{platform::StandardStream::kOutput};
  StandardStreamBuffer error_{platform::StandardStream::kError};
  std::streambuf* oldOutput_;
  std::streambuf* oldError_;
};

// Why writing to stdout failed: the errno value of the first failed write, 0 while none did (or
// when std::cout writes elsewhere).
int standardOutputError();

}  // namespace vekdb_tool
