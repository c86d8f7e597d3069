/*
 * Cuts zeroed blocks one after another from larger chunks by moving a pointer forward, and gives
 * big requests a chunk of their own. Single blocks are not returned; clear() frees all chunks at
 * once and makes every pointer issued before it invalid.
 */
#include "util/IssuedBlocks.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

namespace VAVORadid {

namespace {
constexpr std::size_t kAlignment = alignof(std::max_align_t);
}  // namespace

char* IssuedBlocks::allocateChunk(std::size_t bytes) {
  std::unique_ptr<void, Free> chunk(std::calloc(1, bytes));
  if (!chunk) throw std::bad_alloc();
  auto* address = static_cast<char*>(chunk.get());
  chunks_.push_back(std::move(chunk));  // frees the chunk again should the list not grow
  return address;
}

void* IssuedBlocks::allocate(std::size_t bytes) {
  const std::size_t wanted = bytes == 0 ? 1 : bytes;
  if (wanted > SIZE_MAX - kAlignment) throw std::bad_alloc();
  // Rounded up so that the next block starts aligned as well: with an alignment of 16, 20 bytes
  // take 32.
  const std::size_t size = (wanted + kAlignment - 1) / kAlignment * kAlignment;
  char* address = nullptr;
  if (size > kChunkBytes / 4) {
    // next_ and room_ stay as they are, so later small blocks still use the current chunk.
    address = allocateChunk(size);
  } else {
    // The rest of the old chunk is given up; it is under 1024 bytes, as size is at most that here.
    if (size > room_) {
      next_ = allocateChunk(kChunkBytes);
      room_ = kChunkBytes;
    }
    address = next_;
    next_ += size;
    room_ -= size;
  }
  ++count_;
  bytes_ += bytes;
  return address;
}

char* IssuedBlocks::issueText(const std::string& text) {
  auto* copy = static_cast<char*>(allocate(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

void IssuedBlocks::clear() {
  chunks_.clear();
  next_ = nullptr;
  room_ = 0;
  count_ = 0;
  bytes_ = 0;
}

}  // namespace VAVORadid
