// Frame memory: rounding, block chaining, rewinding with the peak kept, locked surfaces and the
// fatal errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "renderer/RenderSystem.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/system/RenderCVars.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"

namespace {

class FrameMemory : public ::testing::Test {
protected:
  void SetUp() override { R_InitFrameData(); }
  void TearDown() override { R_ShutdownFrameData(); }
  static int Blocks() {
    int n = 0;
    for (frameBlock_t* b = frameData->firstBlock; b; b = b->next) n++;
    return n;
  }
  static uint8_t* Alloc(int bytes) { return static_cast<uint8_t*>(R_FrameAlloc(bytes, __FILE__, __LINE__)); }
  kyFrontEndTestEnv env{&r_lockSurfaces};
};

}  // namespace

TEST_F(FrameMemory, RequestsTakeTheirSizePlusOneToSixteenBytes) {
  struct Case {
    int bytes, taken;
  };
  const Case cases[] = {{0, 16}, {15, 16}, {16, 32}, {17, 32}, {1000, 1008}};
  uint8_t* previous = Alloc(1);
  EXPECT_EQ(previous, frameData->firstBlock->base);
  int expectedUsed = 16;
  for (const Case& c : cases) {
    uint8_t* p = Alloc(c.bytes);
    EXPECT_EQ(p - frameData->firstBlock->base, expectedUsed) << c.bytes;
    EXPECT_EQ((p - frameData->firstBlock->base) % 16, 0) << c.bytes;
    expectedUsed += c.taken;
  }
  EXPECT_EQ(R_CountFrameData(), expectedUsed);
}

TEST_F(FrameMemory, ARequestThatDoesNotFitStartsTheNextBlockAndResetKeepsTheChain) {
  frameBlock_t* first = frameData->firstBlock;
  Alloc(MEMORY_BLOCK_SIZE - 64);  // leaves 48 bytes
  uint8_t* small = Alloc(100);    // 112 bytes do not fit: the tail is wasted
  ASSERT_EQ(Blocks(), 2);
  EXPECT_EQ(small, first->next->base);
  Alloc(MEMORY_BLOCK_SIZE - 1);  // rounds to exactly one block
  ASSERT_EQ(Blocks(), 3);
  frameBlock_t* third = first->next->next;
  EXPECT_EQ(third->used, MEMORY_BLOCK_SIZE);
  const int peak = R_CountFrameData();
  EXPECT_EQ(peak, (MEMORY_BLOCK_SIZE - 48) + 112 + MEMORY_BLOCK_SIZE);

  R_ResetFrameData();
  EXPECT_EQ(Blocks(), 3);  // no block goes back to the heap
  EXPECT_EQ(frameData->currentBlock, first);
  EXPECT_EQ(R_CountFrameData(), 0);
  EXPECT_EQ(frameData->highWaterMark, peak);
  EXPECT_EQ(Alloc(1), first->base);
  // The next frame walks into the blocks it already has.
  Alloc(MEMORY_BLOCK_SIZE - 17);  // fills the first block exactly
  EXPECT_EQ(Alloc(1), first->next->base);
  EXPECT_EQ(first->used, MEMORY_BLOCK_SIZE);
  EXPECT_EQ(Blocks(), 3);
}

TEST_F(FrameMemory, ARequestLargerThanABlockGetsOneOfItsOwnReusedByLaterFrames) {
  auto largeBlocks = [] {
    int n = 0;
    for (frameBlock_t* b = frameData->largeBlocks; b; b = b->next) n++;
    return n;
  };
  const int sizes[] = {MEMORY_BLOCK_SIZE, 3 * MEMORY_BLOCK_SIZE + 5};
  for (int frame = 0; frame < 3; frame++) {
    uint8_t* before = Alloc(32);
    uint8_t* a = Alloc(sizes[0]);
    uint8_t* b = Alloc(sizes[1]);
    memset(a, 1, static_cast<size_t>(sizes[0]));  // the whole request is writable (ASan)
    memset(b, 2, static_cast<size_t>(sizes[1]));
    // Smaller requests go on in the block they were using.
    EXPECT_EQ(Alloc(16), before + 48) << frame;
    EXPECT_EQ(Blocks(), 1);
    EXPECT_EQ(largeBlocks(), 2) << "a steady frame makes no new block";
    EXPECT_GE(R_CountFrameData(), sizes[0] + sizes[1]);
    EXPECT_TRUE(env.recorded.fatalErrors.empty());
    R_ResetFrameData();
    EXPECT_EQ(R_CountFrameData(), 0);
  }
  // A frame counted only by its reset still has its large blocks in the peak.
  R_InitFrameData();
  Alloc(sizes[1]);
  R_ResetFrameData();
  EXPECT_GE(frameData->highWaterMark, sizes[1]);
  EXPECT_EQ(R_CountFrameData(), 0);
}

TEST_F(FrameMemory, AHeapRefusalOrNoFrameDataIsFatal) {
  EXPECT_THROW(Alloc(0x7fffffff), kyTestFatalError);
  EXPECT_THROW(Alloc(-1), kyTestFatalError);
  // A block whose size was overwritten is reported as corruption.
  Alloc(MEMORY_BLOCK_SIZE - 16);
  Alloc(16);  // a second block
  R_ResetFrameData();
  frameData->firstBlock->next->size = 64;
  Alloc(MEMORY_BLOCK_SIZE - 64);
  EXPECT_THROW(Alloc(100), kyTestFatalError);
  EXPECT_EQ(env.recorded.fatalErrors.back(),
            "R_FrameAlloc of 112 exceeded MEMORY_BLOCK_SIZE, memory corruption detected (1048576 != 64)");
  frameData->firstBlock->next->size = MEMORY_BLOCK_SIZE;

  R_ShutdownFrameData();
  EXPECT_THROW(Alloc(16), kyTestFatalError);
  R_ResetFrameData();  // a dedicated server resets without frame data
  R_ShutdownFrameData();
  EXPECT_EQ(R_CountFrameData(), 0);
}

TEST_F(FrameMemory, ClearedMemoryIsZeroAfterAnEarlierFrameWroteIt) {
  uint8_t* dirty = Alloc(40);
  memset(dirty, 0xab, 40);
  R_ResetFrameData();
  uint8_t* clean = static_cast<uint8_t*>(R_ClearedFrameAlloc(40));
  ASSERT_EQ(clean, dirty);
  for (int i = 0; i < 40; i++) {
    ASSERT_EQ(clean[i], 0) << i;
  }
}

TEST_F(FrameMemory, LockedSurfacesKeepTheFrameUntilUnlocked) {
  uint8_t* kept = Alloc(64);
  r_lockSurfaces.SetBool(true);
  R_ResetFrameData();
  EXPECT_EQ(R_CountFrameData(), 80);
  EXPECT_NE(Alloc(16), kept);
  // Initialised while locked: the first block is still current and empty.
  R_InitFrameData();
  EXPECT_EQ(Alloc(16), frameData->firstBlock->base);
  r_lockSurfaces.SetBool(false);
  R_ResetFrameData();
  EXPECT_EQ(R_CountFrameData(), 0);
}

namespace {
// Owns heap memory, and notes the order objects go in.
struct frameOwner_t {
  std::vector<int> values = std::vector<int>(100, 7);
  int id = 0;
  static std::vector<int>& Destroyed() {
    static std::vector<int> order;
    return order;
  }
  ~frameOwner_t() { Destroyed().push_back(id); }
};
}  // namespace

TEST_F(FrameMemory, FrameObjectsAreDestroyedNewestFirstWhenTheFrameIsRewoundOrShutDown) {
  frameOwner_t::Destroyed().clear();
  for (int id : {1, 2}) R_FrameNew<frameOwner_t>()->id = id;
  EXPECT_EQ(R_FrameNew<frameOwner_t>()->values[99], 7) << "value-initialised";
  R_ResetFrameData();
  EXPECT_EQ(frameOwner_t::Destroyed(), (std::vector<int>{0, 2, 1}));
  R_ResetFrameData();
  EXPECT_EQ(frameOwner_t::Destroyed().size(), 3u) << "once each";
  R_FrameNew<frameOwner_t>()->id = 4;
  R_ShutdownFrameData();
  EXPECT_EQ(frameOwner_t::Destroyed().back(), 4);
  R_InitFrameData();
}
