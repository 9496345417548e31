// The platform's own thread list: joinable threads, at most ten listed.
#include <gtest/gtest.h>

#include <atomic>

#include "corelib/host/Sys.h"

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
