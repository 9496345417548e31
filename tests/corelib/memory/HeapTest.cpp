// The Mem_ functions: statistics, the aligned layout in every heap state, and the heap object's pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/memory/Heap.h"
#include "corelib/simd/SIMD.h"
#include "tests/support/TestDoubles.h"

namespace {

uintptr_t Addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

void* StoredBlock(void* aligned) {
  void* block;
  std::memcpy(&block, static_cast<char*>(aligned) - kyHeap::ALIGN_WORD_SIZE, sizeof(block));
  return block;
}

}  // namespace

TEST(Heap, ZeroSizeAndNullChangeNothing) {
  memoryStats_t before, after, fa, ff;
  Mem_ClearFrameStats();
  Mem_GetStats(before);
  EXPECT_EQ(Mem_Alloc(0), nullptr);
  EXPECT_EQ(Mem_ClearedAlloc(0), nullptr);
  EXPECT_EQ(Mem_AllocAligned(0, 16), nullptr);
  Mem_Free(nullptr);
  Mem_FreeAligned(nullptr);
  Mem_GetStats(after);
  Mem_GetFrameStats(fa, ff);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof(before)), 0);
  EXPECT_EQ(fa.num, 0);
  EXPECT_EQ(ff.num, 0);
}

TEST(Heap, CountsMixedAllocationsWithUnknownSizes) {
  ASSERT_TRUE(Mem_HeapExists());
  memoryStats_t before;
  Mem_GetStats(before);
  Mem_ClearFrameStats();
  std::vector<void*> blocks;
  for (int i = 0; i < 1000; i++) {
    blocks.push_back(i % 3 == 0 ? Mem_ClearedAlloc(1 + i) : Mem_Alloc(1 + i));
  }
  for (int i = 0; i < 400; i++) {
    Mem_Free(blocks[i]);
  }
  memoryStats_t live, fa, ff;
  Mem_GetStats(live);
  Mem_GetFrameStats(fa, ff);
  EXPECT_EQ(live.num - before.num, 600);
  EXPECT_EQ(live.minSize, 0);
  EXPECT_EQ(live.maxSize, before.maxSize);
  EXPECT_EQ(live.totalSize, before.totalSize);
  EXPECT_EQ(fa.num, 1000);
  EXPECT_EQ(fa.minSize, 0);
  EXPECT_EQ(fa.totalSize, 0);
  EXPECT_EQ(ff.num, 400);
  EXPECT_EQ(ff.minSize, 0);

  Mem_ClearFrameStats();
  Mem_GetFrameStats(fa, ff);
  for (const memoryStats_t& s : {fa, ff}) {
    EXPECT_EQ(s.num, 0);
    EXPECT_EQ(s.minSize, 0x0FFFFFFF);
    EXPECT_EQ(s.maxSize, 0);
    EXPECT_EQ(s.totalSize, 0);
  }
  memoryStats_t untouched;
  Mem_GetStats(untouched);
  EXPECT_EQ(untouched.num, live.num);
  for (int i = 400; i < 1000; i++) {
    Mem_Free(blocks[i]);
  }
}

TEST(Heap, CountersHoldUnderConcurrentUse) {
  memoryStats_t before;
  Mem_GetStats(before);
  Mem_ClearFrameStats();
  const int threads = 8, perThread = 5000;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++) {
    pool.emplace_back([] {
      for (int i = 0; i < perThread; i++) {
        Mem_Free(Mem_Alloc(16 + i % 64));
      }
    });
  }
  for (auto& th : pool) {
    th.join();
  }
  memoryStats_t live, fa, ff;
  Mem_GetStats(live);
  Mem_GetFrameStats(fa, ff);
  EXPECT_EQ(live.num, before.num);
  EXPECT_EQ(fa.num, threads * perThread);
  EXPECT_EQ(ff.num, threads * perThread);
}

TEST(Heap, CountsOfEndedThreadsAreKept) {
  memoryStats_t before;
  Mem_GetStats(before);
  Mem_ClearFrameStats();
  const int threads = 4, perThread = 100, releasedThere = 10;
  std::vector<std::vector<void*>> kept(threads);
  std::atomic<bool> done{false};
  // Reads the figures the whole time the counting threads run and end.
  std::thread reader([&] {
    memoryStats_t s, fa, ff;
    while (!done.load()) {
      Mem_GetStats(s);
      Mem_GetFrameStats(fa, ff);
    }
  });
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++) {
    pool.emplace_back([&kept, t] {
      for (int i = 0; i < perThread; i++) {
        kept[t].push_back(Mem_Alloc(32));
      }
      for (int i = 0; i < releasedThere; i++) {
        Mem_Free(kept[t].back());
        kept[t].pop_back();
      }
    });
  }
  for (auto& th : pool) {
    th.join();
  }
  done = true;
  reader.join();
  memoryStats_t live, fa, ff;
  Mem_GetStats(live);
  Mem_GetFrameStats(fa, ff);
  EXPECT_EQ(live.num - before.num, threads * (perThread - releasedThere));
  EXPECT_EQ(fa.num, threads * perThread);
  EXPECT_EQ(ff.num, threads * releasedThere);
  // Blocks of ended threads released here: the ended threads' shares and this one's add up.
  for (auto& blocks : kept) {
    for (void* p : blocks) {
      Mem_Free(p);
    }
  }
  Mem_GetStats(live);
  Mem_GetFrameStats(fa, ff);
  EXPECT_EQ(live.num, before.num);
  EXPECT_EQ(ff.num, threads * perThread);
  Mem_ClearFrameStats();
  Mem_GetFrameStats(fa, ff);
  EXPECT_EQ(fa.num, 0);
  EXPECT_EQ(ff.num, 0);
  EXPECT_EQ(fa.minSize, MEM_STATS_CLEARED_MIN);
}

// Clearing the frame while a thread is alive and has counted: only what it counts from then on
// is in the frame, before and after the thread ends, and its blocks stay in the total.
TEST(Heap, FrameClearingWhileThreadsCount) {
  memoryStats_t before;
  Mem_GetStats(before);
  std::vector<void*> blocks;
  int step = 0;  // 1: the thread has counted before the clearing; 2: it may go on; 3: it has counted after
  std::mutex m;
  std::condition_variable cv;
  auto waitFor = [&](int s) {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return step >= s; });
  };
  auto moveTo = [&](int s) {
    std::lock_guard<std::mutex> lock(m);
    step = s;
    cv.notify_all();
  };
  std::thread worker([&] {
    for (int i = 0; i < 7; i++) {
      blocks.push_back(Mem_Alloc(24));
    }
    Mem_Free(blocks.back());
    blocks.pop_back();
    moveTo(1);
    waitFor(2);
    for (int i = 0; i < 3; i++) {
      blocks.push_back(Mem_Alloc(40));
    }
    Mem_Free(blocks.back());
    blocks.pop_back();
    Mem_Free(blocks.back());
    blocks.pop_back();
    moveTo(3);
    waitFor(4);
  });
  waitFor(1);
  Mem_ClearFrameStats();
  memoryStats_t live, fa, ff;
  Mem_GetFrameStats(fa, ff);
  EXPECT_EQ(fa.num, 0);
  EXPECT_EQ(fa.minSize, MEM_STATS_CLEARED_MIN);
  EXPECT_EQ(ff.num, 0);
  moveTo(2);
  waitFor(3);
  for (bool ended : {false, true}) {
    if (ended) {
      moveTo(4);
      worker.join();
    }
    Mem_GetStats(live);
    Mem_GetFrameStats(fa, ff);
    EXPECT_EQ(live.num - before.num, 7) << "ended " << ended;
    EXPECT_EQ(fa.num, 3) << "ended " << ended;
    EXPECT_EQ(fa.minSize, 0) << "ended " << ended;
    EXPECT_EQ(ff.num, 2) << "ended " << ended;
    EXPECT_EQ(ff.minSize, 0) << "ended " << ended;
  }
  for (void* p : blocks) {
    Mem_Free(p);
  }
  Mem_GetStats(live);
  EXPECT_EQ(live.num, before.num);
}

// Threads alive at one time hold different slots, each keeps its own, and an ended thread's slot is
// handed out again.
TEST(Heap, ThreadSlotsDifferWhileAliveAndAreReused) {
  constexpr int THREADS = 6;
  const int mine = Mem_ThreadSlot();
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  int slots[THREADS];
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; t++) {
    threads.emplace_back([&, t] {
      slots[t] = Mem_ThreadSlot();
      ready++;
      while (!go.load()) {
        std::this_thread::yield();
      }
      EXPECT_EQ(Mem_ThreadSlot(), slots[t]);
    });
  }
  while (ready.load() < THREADS) {
    std::this_thread::yield();
  }
  std::set<int> distinct(slots, slots + THREADS);
  distinct.insert(mine);
  EXPECT_EQ(distinct.size(), static_cast<size_t>(THREADS + 1));
  go = true;
  for (auto& th : threads) {
    th.join();
  }
  int again = -1;
  std::thread([&again] { again = Mem_ThreadSlot(); }).join();
  EXPECT_EQ(again, *std::min_element(slots, slots + THREADS));
  EXPECT_EQ(Mem_ThreadSlot(), mine);
}

TEST(Heap, ClearedAllocZeroesAndCopyStringSizes) {
  auto checkCleared = [] {
    unsigned char* p = static_cast<unsigned char*>(Mem_ClearedAlloc(300));  // fresh blocks are not zero here
    for (int i = 0; i < 300; i++) {
      ASSERT_EQ(p[i], 0);
    }
    Mem_Free(p);
  };
  // Both fills: the standard one while no SIMD processor exists, then the processor's.
  if (!kySIMD::activeProcessor) {
    checkCleared();
    kySIMD::Init();
    checkCleared();
    kySIMD::Shutdown();
  } else {
    checkCleared();
  }
  unsigned char* a = static_cast<unsigned char*>(Mem_ClearedAllocAligned(200, 64));
  EXPECT_EQ(Addr(a) % 64, 0u);
  for (int i = 0; i < 200; i++) {
    ASSERT_EQ(a[i], 0);
  }
  Mem_FreeAligned(a);

  // The sanitizer reports any access past the block, so the sizes are checked by use.
  char* empty = Mem_CopyString("");
  EXPECT_EQ(empty[0], '\0');
  char* abc = Mem_CopyString("abc");
  EXPECT_STREQ(abc, "abc");
  Mem_Free(empty);
  Mem_Free(abc);
}

TEST(Heap, AlignedLayout) {
  // The system allocator hands out 16-byte aligned blocks here.
  struct Case {
    int alignment;
    uintptr_t offset;  // result - system block; 0 when only the bounds are known
  };
  const Case cases[] = {
      {0, kyHeap::ALIGN_WORD_SIZE}, {16, 16}, {4, 8}, {8, 8}, {32, 0}, {64, 0}, {128, 0},
  };
  for (const Case& c : cases) {
    void* p = Mem_AllocAligned(100, c.alignment);
    void* block = StoredBlock(p);
    uintptr_t offset = Addr(p) - Addr(block);
    if (c.alignment) {
      EXPECT_EQ(Addr(p) % c.alignment, 0u) << c.alignment;
    }
    EXPECT_GE(offset, kyHeap::ALIGN_WORD_SIZE);
    EXPECT_LE(offset, static_cast<uintptr_t>(c.alignment) + kyHeap::ALIGN_WORD_SIZE);
    if (c.offset) {
      EXPECT_EQ(offset, c.offset) << c.alignment;
    }
    std::memset(p, 0xAB, 100);  // the whole request lies inside the block
    Mem_FreeAligned(p);
  }
}

TEST(Heap, BadAlignmentIsFatal) {
  for (int bad : {3, 2, 12, 256, -16}) {
    kyTestEnv::Reset();
    EXPECT_THROW(Mem_AllocAligned(100, bad), kyTestFatalError);
    ASSERT_EQ(kyTestEnv::common.fatalErrors.size(), 1u);
    EXPECT_EQ(kyTestEnv::common.fatalErrors[0], "kyHeap::AllocateAligned: bad alignment " + std::to_string(bad));
  }
}

// A negative size is a failed request with the heap object and a null block without it.
TEST(Heap, NegativeSizes) {
  for (int bad : {-1, INT32_MIN}) {
    kyTestEnv::Reset();
    EXPECT_THROW(Mem_Alloc(bad), kyTestFatalError);
    EXPECT_THROW(Mem_ClearedAlloc(bad), kyTestFatalError);
    ASSERT_EQ(kyTestEnv::common.fatalErrors.size(), 2u);
    EXPECT_EQ(kyTestEnv::common.fatalErrors[0], "Mem_Alloc request for " + std::to_string(bad) + " bytes failed");
  }
  Mem_DeleteHeap();
  EXPECT_EQ(Mem_Alloc(-1), nullptr);
  EXPECT_EQ(Mem_ClearedAlloc(INT32_MIN), nullptr);
  Mem_Init();
}

TEST(Heap, AlignedBlocksReleaseAcrossHeapStates) {
  // Blocks of static objects may be taken before the heap exists and released after it is gone.
  void* before = Mem_AllocAligned(64, 16);
  Mem_DeleteHeap();
  ASSERT_FALSE(Mem_HeapExists());
  void* without = Mem_AllocAligned(64, 32);
  void* plain = Mem_Alloc(10);
  EXPECT_EQ(Addr(without) % 32, 0u);
  Mem_FreeAligned(before);
  memoryStats_t s1, s2;
  Mem_GetStats(s1);
  Mem_Free(plain);
  Mem_GetStats(s2);
  EXPECT_EQ(s1.num, s2.num);  // uncounted without the heap object
  Mem_Init();
  ASSERT_TRUE(Mem_HeapExists());
  Mem_FreeAligned(without);
}

TEST(Heap, PagesAndDump) {
  kyHeap heap;  // takes its first small page
  EXPECT_EQ(heap.GetPagesInUse(), 1);
  EXPECT_EQ(heap.GetOSAllocs(), 1);
  kyHeap::page_t* page = heap.AllocatePage(kyHeap::PAGE_SIZE);
  EXPECT_EQ(Addr(page->data) % 8, 0u);
  EXPECT_GE(Addr(page->data), Addr(page) + sizeof(kyHeap::page_t));
  EXPECT_EQ(page->dataSize, kyHeap::PAGE_SIZE);
  std::memset(page->data, 0, kyHeap::PAGE_SIZE);
  heap.FreePage(page);  // kept as the spare page
  kyHeap::page_t* again = heap.AllocatePage(kyHeap::PAGE_SIZE);
  EXPECT_EQ(again, page);
  EXPECT_EQ(heap.GetOSAllocs(), 2);
  EXPECT_EQ(heap.GetPageRequests(), 3);
  kyHeap::page_t* odd = heap.AllocatePage(100);
  heap.FreePage(odd);
  heap.FreePage(again);
  EXPECT_EQ(heap.GetPagesInUse(), 1);

  heap.Dump();
  const std::string& out = kyTestEnv::common.printed;
  EXPECT_NE(out.find("bytes 65512     (small heap active page)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("pages allocated : 1\n"), std::string::npos);
}
