#include "util/IssuedBlocks.h"

#include <cstring>
#include <new>

namespace VAVORadid {

void* IssuedBlocks::allocate(std::size_t bytes) {
  std::unique_ptr<void, Free> block(std::calloc(1, bytes == 0 ? 1 : bytes));
  if (!block) throw std::bad_alloc();
  void* address = block.get();
  blocks_.push_back(std::move(block));
  bytes_ += bytes;
  return address;
}

char* IssuedBlocks::issueText(const std::string& text) {
  auto* copy = static_cast<char*>(allocate(text.size() + 1));
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

void IssuedBlocks::clear() {
  blocks_.clear();
  bytes_ = 0;
}

}  // namespace VAVORadid
