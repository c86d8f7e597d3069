// The blocks a session hands out: each zeroed, aligned for any record, apart from every other,
// and valid until the owner is cleared, whatever mix of sizes was asked for.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "util/IssuedBlocks.h"

namespace vekdb_test {
namespace {

using VAVORadid::IssuedBlocks;

struct Issued {
  unsigned char* block;
  std::size_t bytes;
};

TEST(IssuedBlocksTest, BlocksAreZeroedAlignedApartAndStayValid) {
  IssuedBlocks blocks;
  // Small ones that fill chunks, one of exactly a chunk's quarter, larger ones that get a block
  // of their own in between, and empty ones.
  const std::size_t sizes[] = {1,
                               0,
                               7,
                               16,
                               17,
                               100,
                               IssuedBlocks::kChunkBytes / 4,
                               IssuedBlocks::kChunkBytes / 4 + 1,
                               3 * IssuedBlocks::kChunkBytes,
                               5};
  std::vector<Issued> issued;
  std::size_t asked = 0;
  for (int round = 0; round < 60; ++round) {
    for (const std::size_t bytes : sizes) {
      auto* block = static_cast<unsigned char*>(blocks.allocate(bytes));
      ASSERT_NE(block, nullptr);
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u);
      for (std::size_t i = 0; i < bytes; ++i) ASSERT_EQ(block[i], 0) << bytes;
      // Each block carries its own number, so that an overlap shows as a changed number.
      std::memset(block, static_cast<int>(issued.size() % 251) + 1, bytes);
      issued.push_back({block, bytes});
      asked += bytes;
    }
  }
  EXPECT_EQ(blocks.count(), issued.size());
  EXPECT_EQ(blocks.bytes(), asked);
  for (std::size_t n = 0; n < issued.size(); ++n) {
    for (std::size_t i = 0; i < issued[n].bytes; ++i) {
      ASSERT_EQ(issued[n].block[i], static_cast<unsigned char>(n % 251 + 1)) << n;
    }
  }

  blocks.clear();
  EXPECT_EQ(blocks.count(), 0u);
  EXPECT_EQ(blocks.bytes(), 0u);
  EXPECT_STREQ(blocks.issueText("after clear"), "after clear");
}

TEST(IssuedBlocksTest, TextsAreCopiedWithTheirTerminatorIntoBlocksOfTheirOwn) {
  IssuedBlocks blocks;
  const std::string texts[] = {"", "a", std::string(IssuedBlocks::kChunkBytes, 'x'), "d'or"};
  std::vector<const char*> copies;
  for (const std::string& text : texts) copies.push_back(blocks.issueText(text));
  for (std::size_t i = 0; i < copies.size(); ++i) {
    EXPECT_EQ(std::string(copies[i]), texts[i]);
    EXPECT_NE(copies[i], texts[i].c_str());
  }
  EXPECT_EQ(blocks.bytes(), 0 + 1 + 2 + IssuedBlocks::kChunkBytes + 1 + 5);
}

}  // namespace
}  // namespace vekdb_test
