// The decoder memory: 32 MB in 2 MB base blocks reserved at start-up and never grown, best fit,
// in-place and moving resizes, merging of freed neighbours, and its statistics.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound/DecoderMemory.h"

namespace {

class DecoderMemory : public ::testing::Test {
protected:
  DecoderMemory() { memory.Init(); }
  kyDecoderMemory memory;
  static constexpr int BASE = kyDecoderMemory::BASE_BLOCK_BYTES - kyDecoderMemory::HEADER_BYTES;
};

TEST_F(DecoderMemory, StartsWithSixteenFreeBaseBlocksAndNeverGrows) {
  EXPECT_EQ(memory.GetFreeBlockMemory(), 16 * BASE);
  EXPECT_EQ(memory.GetNumUsedBlocks(), 0);
  std::vector<void*> blocks;
  for (int i = 0; i < 16; i++) {
    blocks.push_back(memory.Alloc(BASE));
    ASSERT_NE(blocks.back(), nullptr) << i;
  }
  EXPECT_EQ(memory.GetFreeBlockMemory(), 0);
  EXPECT_EQ(memory.Alloc(16), nullptr);
  EXPECT_EQ(memory.Alloc(0), nullptr);
  EXPECT_EQ(memory.Alloc(static_cast<size_t>(BASE) + 16), nullptr);
  EXPECT_EQ(memory.GetUsedBlockMemory(), 16 * BASE);
  for (void* b : blocks) {
    memory.Free(b);
  }
  EXPECT_EQ(memory.GetFreeBlockMemory(), 16 * BASE);
  EXPECT_EQ(memory.GetNumUsedBlocks(), 0);
}

TEST_F(DecoderMemory, BlocksAreRoundedAlignedAndFreedNeighboursMerge) {
  uint8_t* a = static_cast<uint8_t*>(memory.Alloc(100));
  uint8_t* b = static_cast<uint8_t*>(memory.Alloc(1000));
  uint8_t* c = static_cast<uint8_t*>(memory.Alloc(50));
  ASSERT_TRUE(a && b && c);
  for (uint8_t* p : {a, b, c}) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  }
  EXPECT_EQ(memory.GetUsedBlockMemory(), 112 + 1008 + 64);
  EXPECT_EQ(memory.GetNumUsedBlocks(), 3);
  std::memset(a, 1, 100);
  std::memset(b, 2, 1000);
  std::memset(c, 3, 50);
  memory.Free(b);
  // The freed middle block is the best fit for a request of its size.
  EXPECT_EQ(memory.Alloc(1000), b);
  memory.Free(a);
  memory.Free(b);
  memory.Free(c);
  // Everything merged back: a block as large as the base block fits again.
  EXPECT_EQ(memory.GetFreeBlockMemory(), 16 * BASE);
  void* whole = memory.Alloc(BASE);
  EXPECT_NE(whole, nullptr);
  memory.Free(whole);
}

TEST_F(DecoderMemory, ResizeKeepsTheContentsInPlaceOrMoved) {
  uint8_t* a = static_cast<uint8_t*>(memory.Alloc(64));
  std::memset(a, 7, 64);
  // The free rest of the base block follows: growing stays in place.
  EXPECT_EQ(memory.Resize(a, 4096), a);
  uint8_t* fence = static_cast<uint8_t*>(memory.Alloc(32));
  uint8_t* moved = static_cast<uint8_t*>(memory.Resize(a, 100000));
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, a);
  for (int i = 0; i < 64; i++) {
    ASSERT_EQ(moved[i], 7) << i;
  }
  EXPECT_EQ(memory.Resize(moved, 32), moved);  // shrinking stays
  EXPECT_EQ(memory.Resize(moved, static_cast<size_t>(BASE) + 1), nullptr);
  EXPECT_EQ(moved[0], 7);  // a failed resize leaves the block as it was
  EXPECT_EQ(memory.Resize(moved, 0), nullptr);
  memory.Free(fence);
  EXPECT_EQ(memory.GetNumUsedBlocks(), 0);
  EXPECT_EQ(memory.GetFreeBlockMemory(), 16 * BASE);
}

TEST(DecoderMemoryFunctions, CallocClearsAndRefusesOverflowingCounts) {
  Sound_DecoderMemory().Init();
  uint8_t* p = static_cast<uint8_t*>(_decoder_malloc(64));
  std::memset(p, 9, 64);
  _decoder_free(p);
  uint8_t* q = static_cast<uint8_t*>(_decoder_calloc(8, 8));
  ASSERT_NE(q, nullptr);
  for (int i = 0; i < 64; i++) {
    ASSERT_EQ(q[i], 0) << i;
  }
  EXPECT_EQ(_decoder_calloc(SIZE_MAX / 2, 4), nullptr);
  q = static_cast<uint8_t*>(_decoder_realloc(q, 256));
  EXPECT_NE(q, nullptr);
  EXPECT_EQ(_decoder_realloc(q, 0), nullptr);
  EXPECT_NE(_decoder_realloc(nullptr, 16), nullptr);
  _decoder_free(nullptr);
  Sound_DecoderMemory().Shutdown();
  EXPECT_EQ(Sound_DecoderMemory().GetNumUsedBlocks(), 0);
  EXPECT_EQ(_decoder_malloc(16), nullptr);  // nothing reserved after the shutdown
}

}  // namespace
