// Blocks handed out to callers: each is a zeroed block, aligned for any record, that stays
// valid until the owner is destroyed (or cleared), and is freed exactly once then. Blocks are
// cut from chunks of the heap rather than allocated one by one: a listing hands out four per
// product, and a heap allocation with its own entry in a list for each cost more than the rest
// of the library's work on the product.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace VAVORadid {

class IssuedBlocks {
 public:
  // A new zeroed block; throws std::bad_alloc when memory runs out.
  void* allocate(std::size_t bytes);

  // Room of a chunk; a block of more than a quarter of it is allocated on its own.
  static constexpr std::size_t kChunkBytes = 4096;

  template <typename T>
  T* issue() {
    return static_cast<T*>(allocate(sizeof(T)));
  }
  template <typename T>
  T* issueArray(std::size_t count) {
    // NOLINTNEXTLINE(bugprone-sizeof-expression): arrays of record pointers are what callers get
    return static_cast<T*>(allocate(sizeof(T) * (count == 0 ? 1 : count)));
  }

  // A copy of the text with its terminator, in a block of its length plus one byte.
  char* issueText(const std::string& text);

  // The blocks handed out since construction or the last clear, and their bytes as asked for.
  std::size_t count() const { return count_; }
  std::size_t bytes() const { return bytes_; }
  void clear();

 private:
  struct Free {
    void operator()(void* block) const { std::free(block); }
  };
  // A new zeroed heap block of `bytes`, owned from now on.
  char* allocateChunk(std::size_t bytes);

  std::vector<std::unique_ptr<void, Free>> chunks_;
  char* next_ = nullptr;  // the unused rest of the newest chunk
  std::size_t room_ = 0;
  std::size_t count_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace VAVORadid
