// The platform's own thread list: joinable threads, at most ten listed; the Async thread's start
// and stop.
#include <gtest/gtest.h>

#include <atomic>

#include "corelib/host/Sys.h"
#include "platform/linux/PlatformLocal.h"
#include "tests/support/TestDoubles.h"

namespace {
std::atomic<bool> release{false};
void* WaitForRelease(void*) {
  while (!release.load()) {
    Sys_Sleep(1);
  }
  return nullptr;
}
}  // namespace

TEST(SysThreads, TheEleventhThreadRunsButIsNotListed) {
  Sys_InitThreads();
  release = false;
  sysThreadInfo_t threads[11] = {};
  for (int i = 0; i < 11; i++) {
    Sys_CreateThread(WaitForRelease, nullptr, 0, threads[i], "worker");
    EXPECT_TRUE(threads[i].running);
  }
  EXPECT_EQ(Sys_NumListedThreads(), 10);
  release = true;
  for (sysThreadInfo_t& t : threads) {
    Sys_DestroyThread(t);
    EXPECT_FALSE(t.running);
  }
  EXPECT_EQ(Sys_NumListedThreads(), 0);
}

namespace {
// Counts the Async thread's steps; its last tic is always "just now", so every wait is a full tic.
class kyTicCountingCommon : public kyRecordingCommon {
public:
  void RunFixedTics() override { steps++; }
  int GetLastTicTime() const override { return Sys_Milliseconds(); }
  std::atomic<int> steps{0};
};

bool WaitForSteps(const kyTicCountingCommon& counting, int steps) {
  for (int i = 0; i < 5000 && counting.steps.load() < steps; i++) {
    Sys_Sleep(1);
  }
  return counting.steps.load() >= steps;
}
}  // namespace

TEST(SysThreads, AsyncThreadStepsUntilStoppedAndStartsAgain) {
  Sys_InitThreads();
  kyTicCountingCommon counting;
  kyCommon* previous = common;
  common = &counting;
  for (int round = 0; round < 2; round++) {
    int before = counting.steps.load();
    Sys_StartAsyncThread();
    EXPECT_TRUE(Sys_AsyncThreadRunning());
    EXPECT_TRUE(WaitForSteps(counting, before + 2));
    Sys_StopAsyncThread();  // usually while the thread waits for its next tic
    EXPECT_FALSE(Sys_AsyncThreadRunning());
    int after = counting.steps.load();
    Sys_Sleep(50);
    EXPECT_EQ(counting.steps.load(), after) << "no step after the stop";
  }
  // A stop that finds the thread already gone changes nothing.
  Sys_StopAsyncThread();
  common = previous;
  EXPECT_EQ(counting.printed, "Async thread started\nAsync thread started\n");
}
