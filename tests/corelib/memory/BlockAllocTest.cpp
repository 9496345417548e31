// Fixed-size record pools.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "corelib/memory/BlockAlloc.h"

namespace {
struct Record {
  double value;
  int id;
};
}  // namespace

TEST(BlockAlloc, FirstAllocTakesOnePoolBlockFromItsLastSlot) {
  kyBlockAlloc<Record, 8> pool;
  Record* a = pool.Alloc();
  EXPECT_EQ(pool.GetTotalCount(), 8);
  EXPECT_EQ(pool.GetAllocCount(), 1);
  Record* b = pool.Alloc();
  // Slots of one pool block lie one slot apart; the head of the free list is the last slot.
  using slot_t = kyBlockAlloc<Record, 8>::element_t;
  // Slots are handed out downwards: a is slot 7 and b slot 6, so a lies one slot higher.
  EXPECT_EQ(reinterpret_cast<char*>(a) - reinterpret_cast<char*>(b), static_cast<ptrdiff_t>(sizeof(slot_t)));
  std::vector<Record*> rest;
  for (int i = 0; i < 6; i++) {
    rest.push_back(pool.Alloc());
  }
  EXPECT_EQ(pool.GetTotalCount(), 8);
  // Two plus six records use up the block without growing the pool, and the last one is slot 0,
  // seven slots below a.
  EXPECT_EQ(reinterpret_cast<char*>(a) - reinterpret_cast<char*>(rest.back()), static_cast<ptrdiff_t>(7 * sizeof(slot_t)));
  pool.Alloc();  // the ninth takes a second pool block
  EXPECT_EQ(pool.GetTotalCount(), 16);
  EXPECT_EQ(pool.GetAllocCount(), 9);
}

TEST(BlockAlloc, FreedRecordIsReusedFirst) {
  kyBlockAlloc<Record, 4> pool;
  Record* a = pool.Alloc();
  Record* b = pool.Alloc();
  b->id = 7;
  pool.Free(a);
  EXPECT_EQ(pool.GetAllocCount(), 1);
  // The freed slot goes to the head of the free list, ahead of the two slots never handed out.
  EXPECT_EQ(pool.Alloc(), a);
  EXPECT_EQ(b->id, 7);
  // Freeing null must not lower the count, which stays at 2 for a and b.
  pool.Free(nullptr);
  EXPECT_EQ(pool.GetAllocCount(), 2);
}

TEST(BlockAlloc, ShutdownWithRecordsInUseFreesEverything) {
  kyBlockAlloc<Record, 4> pool;
  // Ten records in blocks of 4 take three pool blocks, so Shutdown has more than one to release.
  for (int i = 0; i < 10; i++) {
    pool.Alloc()->id = i;
  }
  pool.Shutdown();  // the sanitizer's leak check sees anything left behind
  EXPECT_EQ(pool.GetTotalCount(), 0);
  EXPECT_EQ(pool.GetAllocCount(), 0);
  // The pool is usable again after Shutdown and starts over with a single block of 4.
  pool.Alloc();
  EXPECT_EQ(pool.GetTotalCount(), 4);
  EXPECT_EQ(pool.GetAllocCount(), 1);
}

TEST(BlockAlloc, LockedPoolSharedBetweenThreads) {
  kyBlockAlloc<Record, 16, true> pool;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) {
    // t is captured by value because the loop changes it while the threads run.
    threads.emplace_back([&pool, t] {
      std::vector<Record*> mine;
      for (int i = 0; i < 2000; i++) {
        Record* r = pool.Alloc();
        r->id = t;
        mine.push_back(r);
        // Frees 667 of the 2000 records along the way, so slots are recycled between threads while
        // each keeps 1333 to the end.
        if (i % 3 == 0) {
          Record* back = mine.back();
          mine.pop_back();
          EXPECT_EQ(back->id, t);
          pool.Free(back);
        }
      }
      for (Record* r : mine) {
        // A slot handed to two threads at once could show the other thread's id here.
        EXPECT_EQ(r->id, t);
        pool.Free(r);
      }
    });
  }
  for (auto& th : threads) {
    th.join();
  }
  EXPECT_EQ(pool.GetAllocCount(), 0);
}
