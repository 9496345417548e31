// Playback pacing, the timed demo's result line and compressing a recorded demo.
#include <gtest/gtest.h>

#include <string>

#include "corelib/Lib.h"
#include "framework/demo/DemoFile.h"
#include "framework/demo/DemoPlayback.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

// wantSkip counts the frames played beyond the first, so 4 means five frames and -1 means none. A
// demoFrameTic of -1 stands for a demo that has not played yet.
struct PlanCase {
  const char* what;
  int frameTic, demoFrameTic;
  bool everyFrame;
  int wantTic, wantSkip;
  bool wantRead;
};

// The skip is half the tics behind, rounded down, minus one, and at most 4: 113 - 100 = 13 gives 6
// - 1 = 5, cut to 4, and 102 - 100 = 2 gives 0. The tic still moves all the way, to 500 in the far
// case, so the time beyond the limit is given up and not made up in later steps.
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
  // The time is in milliseconds: 10000 are 10.0 seconds, and 300 / 10 is 30.0.
  EXPECT_STREQ(Demo_TimingLine(300, 10000).c_str(), "300 frames rendered in 10.0 seconds = 30.0 fps\n");
  // Zero time gives a rate of 0.0 instead of a division by zero.
  EXPECT_STREQ(Demo_TimingLine(1, 0).c_str(), "1 frames rendered in 0.0 seconds = 0.0 fps\n");
}

class DemoCompressTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved = kyLib::fileSystem;
    kyLib::fileSystem = &files;
    // The recorded source has to be plain, since its .demo name is read without the coder.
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

  // The scheme name is matched without case, and the bare name "run" stands for demos/run.demo.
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
  // No run.demo exists in this test, yet the complaint is about the scheme.
  EXPECT_FALSE(Demo_CompressFile("lzw", "run"));
  EXPECT_NE(kyTestEnv::common.printed.find("CompressDemoFile:  unknown scheme lzw, known are 'huffman'.\n"),
            std::string::npos);
  EXPECT_FALSE(Demo_CompressFile("huffman", "missing"));
  EXPECT_NE(kyTestEnv::common.printed.find("CompressDemoFile: Could not find demos/missing.demo\n"), std::string::npos);
}

TEST(DemoPlayback, CaptureAtTwoTicsAFrameWritesMostFramesTwiceAndNoImageAgain) {
  float clock = 0.0f;
  int fileNumber = 0;
  int next = 0;  // the timeline starts at image 0
  int doubled = 0;
  for (int frame = 0; frame < 100; frame++) {
    // The step advances clock and fileNumber in place, so they carry the state from frame to
    // frame. The first step takes the clock from 0 to 1.98 and gives images 0 and 1, the second to
    // 3.96 and gives 2 and 3.
    const demoCaptureStep_t step = Demo_CaptureStep(clock, fileNumber, 2);
    EXPECT_EQ(step.firstImage, next) << frame;  // no number skipped, none written twice
    EXPECT_EQ(step.lastImage, static_cast<int>(clock)) << frame;
    EXPECT_EQ(fileNumber, step.lastImage);
    doubled += step.lastImage - step.firstImage == 1;
    next = step.lastImage + 1;
  }
  EXPECT_NEAR(clock, 198.0f, 0.01f);  // 1.98 per frame
  // At 1.98 images a frame nearly all of the hundred frames give two; 90 leaves room for rounding
  // in the summed float.
  EXPECT_GT(doubled, 90);
  // At one tic a frame the clock gains 0.99: a frame that stays on the last image rewrites it.
  clock = 0.0f;
  fileNumber = 0;
  const demoCaptureStep_t first = Demo_CaptureStep(clock, fileNumber, 1);
  EXPECT_EQ(first.firstImage, 0);
  EXPECT_EQ(first.lastImage, 0);
}

TEST_F(DemoCompressTest, TheCaptureParameterFileListsTheImages) {
  ASSERT_TRUE(Demo_WriteCaptureParams("run", 42.5f));
  kyFile* f = files.OpenFileReadDefault("demos/run/run.roqParam", true, nullptr, true);
  ASSERT_NE(f, nullptr);
  std::string text(static_cast<size_t>(f->Length()), '\0');
  f->Read(&text[0], f->Length());
  files.CloseFile(f);
  // The last number is the whole part of the clock less one: 42.5 gives 42 - 1 = 41, padded to
  // five digits.
  EXPECT_EQ(text, "INPUT_DIR demos/run\nFILENAME demos/run/run.RoQ\n\nINPUT\nrun_*.tga [00000-00041]\nEND_INPUT\n");
}

}  // namespace
