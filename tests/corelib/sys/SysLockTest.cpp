// Locks of the error-checking kind and auto-reset wake-up signals.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include "corelib/Lib.h"
#include "corelib/sys/SysLock.h"

namespace {

void WaitUntil(const std::function<bool()>& cond) {
  while (!cond()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace

TEST(SysMutex, TryLockAgainstOtherThreadAndFreeLock) {
  zuSysMutex m;
  EXPECT_TRUE(m.Lock(false));  // free: taken
  bool otherGot = true;
  std::thread([&] { otherGot = m.Lock(false); }).join();
  EXPECT_FALSE(otherGot);
  EXPECT_FALSE(m.Lock(false));  // the holder's own try reports busy
#if !defined(__SANITIZE_THREAD__)
  // An unlock by a thread that does not hold the lock changes nothing. (ThreadSanitizer reports
  // that misuse itself, so its build leaves this step out.)
  std::thread([&] { m.Unlock(); }).join();
  std::thread([&] { otherGot = m.Lock(false); }).join();
  EXPECT_FALSE(otherGot);
#endif
  m.Unlock();
  std::thread([&] {
    otherGot = m.Lock(false);
    m.Unlock();
  }).join();
  EXPECT_TRUE(otherGot);
}

TEST(SysMutex, BlockingLockWaitsForHolder) {
  zuSysMutex m;
  std::atomic<int> stage{0};
  m.Lock();
  std::thread t([&] {
    stage = 1;
    EXPECT_TRUE(m.Lock());
    stage = 2;
    m.Unlock();
  });
  WaitUntil([&] { return stage.load() == 1; });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(stage.load(), 1);
  m.Unlock();
  t.join();
  EXPECT_EQ(stage.load(), 2);
}

TEST(SysMutexDeathTest, RelockByHolderFailsAssertion) {
#if !KY_ASSERTS_ENABLED
  GTEST_SKIP() << "assertions are compiled out of this build: the relock would wait for ever";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        zuSysMutex m;
        m.Lock();
        m.Lock();
      },
      ::testing::KilledBySignal(SIGTRAP), "");
}

TEST(SysSignal, DeadlineCarriesIntoSeconds) {
  struct Case {
    long sec, usec;
    int timeout;
    long expectSec, expectNsec;
  };
  const Case cases[] = {
      {100, 500000, 999, 101, 499000000},
      {100, 0, 0, 100, 0},
      {100, 999999, 1, 101, 999000},
      {100, 250000, 2500, 102, 750000000},
  };
  for (const Case& c : cases) {
    timespec ts = Sys_SignalDeadline(c.sec, c.usec, c.timeout);
    EXPECT_EQ(ts.tv_sec, c.expectSec) << c.usec << " + " << c.timeout;
    EXPECT_EQ(ts.tv_nsec, c.expectNsec) << c.usec << " + " << c.timeout;
  }
}

TEST(SysSignal, TwoSetsWithoutWaiterCountAsOne) {
  zuSysSignal s;
  s.Set();
  s.Set();
  EXPECT_TRUE(s.Wait(-1));  // returns at once: the signal was set
  EXPECT_TRUE(s.Wait(0));   // clear again: a zero timeout returns at once
  // The next unlimited wait sleeps until a new Set.
  std::atomic<bool> woke{false};
  std::thread t([&] {
    s.Wait(-1);
    woke = true;
  });
  WaitUntil([&] { return s.HasWaiter(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(woke.load());
  s.Set();
  t.join();
  EXPECT_TRUE(woke.load());
}

TEST(SysSignal, SetWithWaiterWakesItAndStaysClear) {
  zuSysSignal s;
  std::thread t([&] { EXPECT_TRUE(s.Wait(-1)); });
  WaitUntil([&] { return s.HasWaiter(); });
  s.Set();
  t.join();
  EXPECT_FALSE(s.HasWaiter());
  // The set went to the waiter, so a following wait sleeps until another set arrives.
  std::atomic<bool> woke{false};
  std::thread t2([&] {
    s.Wait(-1);
    woke = true;
  });
  WaitUntil([&] { return s.HasWaiter(); });
  EXPECT_FALSE(woke.load());
  s.Set();
  t2.join();
}

TEST(SysSignal, ClearDropsPendingSetAndTimedWaitEnds) {
  zuSysSignal s;
  s.Set();
  s.Clear();
  EXPECT_TRUE(s.Wait(5));  // nothing pending: ends at its deadline, still true
  EXPECT_FALSE(s.HasWaiter());
}

TEST(SysSignal, SignalAndWaitRaisesOtherThenWaits) {
  zuSysSignal request, done;
  std::thread worker([&] {
    request.Wait(-1);
    done.Set();
  });
  WaitUntil([&] { return request.HasWaiter(); });
  EXPECT_TRUE(done.SignalAndWait(request, -1));
  worker.join();
  // Without a waiter the raised signal stays set for its next wait.
  zuSysSignal a, b;
  b.Set();
  EXPECT_TRUE(b.SignalAndWait(a, 0));
  EXPECT_TRUE(a.Wait(-1));
}
