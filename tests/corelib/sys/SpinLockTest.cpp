// The light lock of the block allocators: exclusion, the one-try form, and the holder's misuse.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/sys/SpinLock.h"

TEST(SpinLock, ExcludesOtherThreads) {
  zuSpinLock lock;
  long counter = 0;  // plain: a lost update or a race report shows a broken exclusion
  const int threads = 8, rounds = 20000;
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; t++) {
    pool.emplace_back([&] {
      for (int i = 0; i < rounds; i++) {
        zuScopedSpinLock hold(lock);
        counter++;
      }
    });
  }
  for (auto& th : pool) {
    th.join();
  }
  EXPECT_EQ(counter, long(threads) * rounds);
}

TEST(SpinLock, TryLockReportsBusy) {
  zuSpinLock lock;
  EXPECT_TRUE(lock.TryLock());
  bool otherGot = true;
  std::thread([&] { otherGot = lock.TryLock(); }).join();
  EXPECT_FALSE(otherGot);
  EXPECT_FALSE(lock.TryLock());  // the holder's own try reports busy
  lock.Unlock();
  std::thread([&] {
    otherGot = lock.TryLock();
    lock.Unlock();
  }).join();
  EXPECT_TRUE(otherGot);
}

#if KY_ASSERTS_ENABLED
TEST(SpinLock, UnlockByAnotherThreadChangesNothing) {
  zuSpinLock lock;
  lock.Lock();
  std::thread([&] { lock.Unlock(); }).join();
  bool otherGot = true;
  std::thread([&] { otherGot = lock.TryLock(); }).join();
  EXPECT_FALSE(otherGot);
  lock.Unlock();
}

TEST(SpinLockDeathTest, RelockByTheHolderFailsAssertion) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        zuSpinLock lock;
        lock.Lock();
        lock.Lock();
      },
      ::testing::KilledBySignal(SIGTRAP), "");
}
#endif
