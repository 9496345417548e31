// Playback pacing, the timed demo's result line and compressing a recorded demo.
#include <gtest/gtest.h>

#include <string>

#include "corelib/Lib.h"
#include "framework/demo/DemoFile.h"
#include "framework/demo/DemoPlayback.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

struct PlanCase {
  const char* what;
  int frameTic, demoFrameTic;
  bool everyFrame;
  int wantTic, wantSkip;
  bool wantRead;
};

TEST(DemoPlayback, PlansHowManyFramesAStepPlays) {
  const PlanCase cases[] = {
      {"13 tics behind: five frames, tic rounded down to even", 113, 100, false, 112, 4, true},
      {"1 tic behind: nothing is due", 101, 100, false, 100, -1, false},
      {"2 tics behind: one frame", 102, 100, false, 102, 0, true},
      {"far behind: at most four extra frames", 500, 100, false, 500, 4, true},
      {"first step: counts from the tic before", 51, -1, false, 50, -1, false},
      {"every frame shown: one frame at the latched tic", 113, 100, true, 113, 0, true},
  };
  for (const PlanCase& c : cases) {
    const demoFramePlan_t plan = Demo_PlanFrames(c.frameTic, c.demoFrameTic, c.everyFrame);
    EXPECT_EQ(plan.demoFrameTic, c.wantTic) << c.what;
    EXPECT_EQ(plan.skipFrames, c.wantSkip) << c.what;
    EXPECT_EQ(plan.read, c.wantRead) << c.what;
  }
}

TEST(DemoPlayback, TheTimingLineGivesFramesSecondsAndRate) {
  EXPECT_STREQ(Demo_TimingLine(300, 10000).c_str(), "300 frames rendered in 10.0 seconds = 30.0 fps\n");
  EXPECT_STREQ(Demo_TimingLine(1, 0).c_str(), "1 frames rendered in 0.0 seconds = 0.0 fps\n");
}

class DemoCompressTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved = kyLib::fileSystem;
    kyLib::fileSystem = &files;
    kyTestEnv::cvars.SetCVarBool("com_compressDemos", false);
  }
  void TearDown() override { kyLib::fileSystem = saved; }
  kyMemoryFileSystem files;
  kyFileSystem* saved = nullptr;
};

TEST_F(DemoCompressTest, ACompressedDemoReadsBackThroughItsHuffName) {
  kyDemoFile demo;
  ASSERT_TRUE(demo.OpenForWriting("demos/run.demo"));
  demo.WriteInt(DEMO_RENDER);
  demo.WriteHashString("models/box");
  demo.Close();

  EXPECT_TRUE(Demo_CompressFile("HuffMan", "run"));
  EXPECT_NE(kyTestEnv::common.printed.find("CompressDemoFile: Compressing demos/run.demo to demos/run.demo.huff\n"),
            std::string::npos);
  ASSERT_TRUE(demo.OpenForReading("demos/run.demo.huff"));
  int token = 0, end = 1;
  demo.ReadInt(token);
  EXPECT_EQ(token, DEMO_RENDER);
  EXPECT_STREQ(demo.ReadHashString(), "models/box");
  demo.ReadInt(end);
  EXPECT_EQ(end, DEMO_END);
}

TEST_F(DemoCompressTest, UnknownSchemesAndMissingDemosAreRefused) {
  EXPECT_FALSE(Demo_CompressFile("lzw", "run"));
  EXPECT_NE(kyTestEnv::common.printed.find("CompressDemoFile:  unknown scheme lzw, known are 'huffman'.\n"),
            std::string::npos);
  EXPECT_FALSE(Demo_CompressFile("huffman", "missing"));
  EXPECT_NE(kyTestEnv::common.printed.find("CompressDemoFile: Could not find demos/missing.demo\n"), std::string::npos);
}

}  // namespace
