// Blocks handed out to callers: each is a plain zeroed heap block that stays valid until the
// owner is destroyed (or cleared), and is freed exactly once then.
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

  std::size_t count() const { return blocks_.size(); }
  std::size_t bytes() const { return bytes_; }
  void clear();

 private:
  struct Free {
    void operator()(void* block) const { std::free(block); }
  };
  std::vector<std::unique_ptr<void, Free>> blocks_;
  std::size_t bytes_ = 0;
};

}  // namespace VAVORadid
