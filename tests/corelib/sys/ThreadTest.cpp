// Worker threads: start and stop, parameter copies and priority levels.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "corelib/sys/SysLock.h"
#include "corelib/sys/Thread.h"
#include "tests/support/TestDoubles.h"

namespace {

int OwnNice() { return getpriority(PRIO_PROCESS, 0); }

// Records what the body saw.
class RecordingProcess : public zuThreadProcess {
public:
  int Run(void* parms) override {
    nice = OwnNice();
    if (parms) {
      release.Wait(-1);  // read only after the caller has reused its buffer
      std::memcpy(seen, parms, sizeof(seen));
    }
    runs++;
    return 7;
  }
  zuSysSignal release;
  std::atomic<int> nice{-100};
  std::atomic<int> runs{0};
  char seen[16] = {};
};

// Loops until stopped, sleeping on a signal that Stop raises.
class LoopingProcess : public zuThreadProcess {
public:
  int Run(void*) override {
    while (!StopRequested()) {
      loops++;
      wake.Wait(-1);
    }
    return 0;
  }
  void Stop() override {
    zuThreadProcess::Stop();
    wake.Set();
  }
  zuSysSignal wake;
  std::atomic<int> loops{0};
};

// Runs the thread with its level and returns what it printed on the standard output.
std::string RunLevel(RecordingProcess& body, int level) {
  testing::internal::CaptureStdout();
  zuThread* t = new zuThread(&body, level);
  t->SetName("LevelTest");
  EXPECT_TRUE(t->Start());
  t->Join();
  zuThread::Delete(t);
  return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Thread, StartsOnceAndNeedsAProcess) {
  RecordingProcess body;
  zuThread t(&body, 2);
  EXPECT_FALSE(t.IsStarted());
  EXPECT_TRUE(t.Start());
  EXPECT_FALSE(t.Start());
  t.Join();
  EXPECT_EQ(body.runs.load(), 1);
  EXPECT_TRUE(t.IsStarted());
  EXPECT_FALSE(t.Start());  // a joined thread does not run again

  zuThread empty(nullptr, 2);
  EXPECT_FALSE(empty.Start());
  empty.Join();  // never created: returns at once
  zuThread::Delete(nullptr);
}

TEST(Thread, StartClearsAStaleStopAndStopEndsTheLoop) {
  LoopingProcess body;
  body.Stop();  // left over from an earlier run
  body.wake.Clear();
  zuThread t(&body, 2);
  t.SetName("BackgroundDownloadThread");
  EXPECT_STREQ(t.GetName(), "BackgroundDownloadThread");
  ASSERT_TRUE(t.Start());
  // The body is in its loop only when Start cleared the request; give up after a generous bound.
  for (int i = 0; i < 5000 && body.loops.load() == 0; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(body.loops.load(), 1);
  t.Stop();
  t.Join();
  EXPECT_TRUE(body.StopRequested());
}

TEST(Thread, BodySeesACopyOfTheParameters) {
  RecordingProcess body;
  zuThread t(&body, 2);
  char buffer[16] = "first";
  ASSERT_TRUE(t.Start(buffer, sizeof(buffer)));
  std::strcpy(buffer, "reused");
  body.release.Set();
  t.Join();
  EXPECT_STREQ(body.seen, "first");
}

TEST(Thread, PriorityLevels) {
  const int creator = OwnNice();
  if (creator > 17) {
    GTEST_SKIP() << "creator already at nice " << creator;
  }
  kyTestEnv::cvars.Set("sys_skipThreadPrio", "0");
  struct Case {
    int level;
    int expectNice;
    std::string expectPrinted;
  };
  const Case cases[] = {
      {0, creator + 2, "thread priority set to " + std::to_string(creator + 2) + "\n"},
      {1, creator + 1, "thread priority set to " + std::to_string(creator + 1) + "\n"},
      {2, creator, ""},
  };
  for (const Case& c : cases) {
    RecordingProcess body;
    EXPECT_EQ(RunLevel(body, c.level), c.expectPrinted) << "level " << c.level;
    EXPECT_EQ(body.nice.load(), c.expectNice) << "level " << c.level;
  }
  EXPECT_EQ(OwnNice(), creator);  // only the new thread changed

  kyTestEnv::cvars.Set("sys_skipThreadPrio", "1");
  for (int level : {0, 1, 2}) {
    RecordingProcess body;
    EXPECT_EQ(RunLevel(body, level), "") << "level " << level;
    EXPECT_EQ(body.nice.load(), creator) << "level " << level;
  }
  kyTestEnv::cvars.Set("sys_skipThreadPrio", "0");
}

TEST(Thread, WarnsWhenTheCreatorsPriorityChanged) {
  // Run in a thread of its own so the test program keeps its nice value.
  std::thread creator([] {
    const int before = OwnNice();
    if (before > 18) {
      return;
    }
    RecordingProcess a, b;
    zuThread first(&a, 2);
    first.Start();
    first.Join();
    kyTestEnv::Reset();
    ASSERT_EQ(setpriority(PRIO_PROCESS, 0, before + 1), 0);
    zuThread second(&b, 2);
    second.Start();
    second.Join();
    ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
    EXPECT_EQ(kyTestEnv::common.warnings[0], "zuSysThread::Start: process priority has changed: " + std::to_string(before) +
                                                 " -> " + std::to_string(before + 1) + "\n");
    // Back on the same value the next start sees it again.
    zuThread third(&b, 2);
    third.Start();
    third.Join();
    EXPECT_EQ(kyTestEnv::common.warnings.size(), 1u);
  });
  creator.join();
}

TEST(Thread, NiceMinusOneIsAValidPriority) {
  // getpriority returns -1 both for nice -1 and for a failure; only errno tells them apart.
  bool lowered = true;
  std::thread creator([&lowered] {
    if (setpriority(PRIO_PROCESS, 0, -1) != 0) {
      lowered = false;
      return;
    }
    RecordingProcess a, b, c;
    zuThread first(&a, 2);
    EXPECT_NO_THROW(first.Start());
    first.Join();
    kyTestEnv::Reset();

    testing::internal::CaptureStdout();
    zuThread second(&b, 0);
    EXPECT_NO_THROW(second.Start());
    second.Join();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "thread priority set to 1\n");
    EXPECT_EQ(b.nice.load(), 1);
    EXPECT_TRUE(kyTestEnv::common.warnings.empty());

    // -1 was remembered as a real value, so a change away from it is reported.
    ASSERT_EQ(setpriority(PRIO_PROCESS, 0, 0), 0);
    zuThread third(&c, 2);
    third.Start();
    third.Join();
    ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
    EXPECT_EQ(kyTestEnv::common.warnings[0], "zuSysThread::Start: process priority has changed: -1 -> 0\n");
  });
  creator.join();
  if (!lowered) {
    GTEST_SKIP() << "no permission to lower the nice value";
  }
}
