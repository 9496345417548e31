// The testSIMD command: argument matching, the report's exact layout and its tolerance rule.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/simd/SIMD_Generic.h"
#include "corelib/simd/SIMD_TestHarness.h"
#include "tests/support/TestDoubles.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class SIMDCommand : public ::testing::Test {
protected:
  // The processor id is set before InitProcessor, and the captured text is cleared last, so
  // nothing printed during start-up can mix with the report.
  void SetUp() override {
    kySIMD::Shutdown();
    kySIMD::Init();
    kyTestEnv::sys.processorId = 0x40D0;
    kySIMD::InitProcessor("ZEKT", false);
    kyTestEnv::common.Clear();
    kyTestEnv::common.refreshChanges.clear();
  }
  // Later tests in the process get a freshly initialised state with no processor chosen by this
  // fixture.
  void TearDown() override {
    kySIMD::Shutdown();
    kySIMD::Init();
    kyTestEnv::sys.processorId = 0;
  }
  // The command name goes in as argument 0, as a console would pass it. The list is taken by
  // value, so the insertion does not change the caller's copy.
  void Run(std::vector<const char*> args) {
    args.insert(args.begin(), "testSIMD");
    kySIMD::Test_f(static_cast<int>(args.size()), args.data());
  }
};

TEST_F(SIMDCommand, ReportLayout) {
  Run({});
  std::vector<std::string> lines = Lines(kyTestEnv::common.printed);
  // One line for the processor, two separators and 18 pairs of a generic and a simd line make 1 +
  // 2 + 36 = 39.
  ASSERT_EQ(lines.size(), 39u);
  EXPECT_EQ(lines[0], "using generic code for SIMD processing");
  EXPECT_EQ(lines[1], "====================================");
  EXPECT_EQ(lines[38], "====================================");
  EXPECT_EQ(lines[2], "generic->CmpGT( float[] >= float )              c = 1024, clcks =     0");
  EXPECT_EQ(lines[3], "   simd->CmpGT( float[] >= float ) ok           c = 1024, clcks =     0");
  EXPECT_EQ(lines[14], "generic->SetCmpLT( 2, float[] >= float )        c = 1024, clcks =     0");
  EXPECT_EQ(lines[20], "generic->MixSoundTwoSpeakerMono()               c = 4096, clcks =     0");
  EXPECT_EQ(lines[35], "   simd->MixSoundEightSpeakerStereo() ok        c = 4096, clcks =     0");
  EXPECT_EQ(lines[37], "   simd->MixedSoundToSamples() ok               c = 4096, clcks =     0");
  for (size_t i = 2; i < 38; i++) {
    // The counts start in column 48 on every timing line, whatever the length of the operation's
    // name.
    EXPECT_EQ(lines[i].find("c = "), 48u) << lines[i];
    // Odd lines are the simd half of a pair and carry the verdict.
    if (i % 2 == 1) {
      EXPECT_NE(lines[i].find(") ok "), std::string::npos) << lines[i];
    }
  }
  EXPECT_EQ(kySIMDTest::baseTicks, 1);
  // Refresh-on-print is switched on once for the run and off again at the end.
  EXPECT_EQ(kyTestEnv::common.refreshChanges, (std::vector<bool>{true, false}));
  // Both references are null again after the command, so no pointer to a processor is left behind
  // in the harness.
  EXPECT_EQ(kySIMDTest::simdRef, nullptr);
  EXPECT_EQ(kySIMDTest::genericRef, nullptr);
}

TEST_F(SIMDCommand, ArgumentsNameAProcessorIgnoringBlanksAndCase) {
  struct Case {
    std::vector<const char*> args;
    int flags;
    std::string firstLine;
  } cases[] = {
      // Joined without blanks and compared ignoring case: "sSe" "2" names SSE2. (A full run is slow, so only one.)
      {{"sSe", "2"}, 0xD0, "using generic code for SIMD processing\n"},
      {{"SSE2"}, 0x50, "CPU does not support MMX & SSE & SSE2\n"},
      {{"SSE3"}, 0xD0, "CPU does not support MMX & SSE & SSE2 & SSE3\n"},
      {{"3dnow"}, 0x10, "CPU does not support MMX & 3DNow\n"},
      {{"SSE"}, 0x40, "CPU does not support MMX & SSE\n"},
      {{"MMX"}, 0x0, "CPU does not support MMX\n"},
      {{"altivec"}, 0xD0, "CPU does not support AltiVec\n"},
      {{"VMX128"}, 0xD0, "CPU does not support VMX128\n"},
      {{"sse4"}, 0x1D0, "invalid argument, use: MMX, 3DNow, SSE, SSE2, SSE3, AltiVec\n"},
  };
  for (const Case& c : cases) {
    kyTestEnv::common.Clear();
    kyTestEnv::common.refreshChanges.clear();
    // Each row sets its own id after the fixture has chosen a processor, so a refusal shows that
    // the command looks at the id when it runs. SSE2 is accepted with 0xD0 and refused with 0x50,
    // which lacks 0x80.
    kyTestEnv::sys.processorId = c.flags;
    Run(c.args);
    const std::string& out = kyTestEnv::common.printed;
    EXPECT_EQ(out.substr(0, c.firstLine.size()), c.firstLine) << c.args[0];
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // line begins with the word.
    if (c.firstLine.rfind("using", 0) == 0) {
      EXPECT_EQ(Lines(out).size(), 39u) << c.args[0];
    } else {
      // A refused name prints its one line, runs nothing and leaves refresh-on-print alone.
      EXPECT_EQ(out, c.firstLine);
      EXPECT_TRUE(kyTestEnv::common.refreshChanges.empty());
    }
  }
  // The chosen processor outlives the command.
  ASSERT_NE(kySIMD::chosenProcessor, nullptr);
  EXPECT_STREQ(kySIMD::chosenProcessor->GetName(), "generic code");
}

TEST_F(SIMDCommand, ForcedGenericSinceStartUpTestsGenericAgainstItself) {
  kySIMD::Shutdown();
  kySIMD::Init();
  kySIMD::InitProcessor("ZEKT", true);
  // Forcing generic code leaves no chosen processor, and the command still has to produce the full
  // report from that state.
  ASSERT_EQ(kySIMD::chosenProcessor, nullptr);
  kyTestEnv::common.Clear();
  Run({});
  std::vector<std::string> lines = Lines(kyTestEnv::common.printed);
  ASSERT_EQ(lines.size(), 39u);
  EXPECT_EQ(lines[0], "using generic code for SIMD processing");
  EXPECT_NE(kySIMD::genericProcessor, nullptr);
}

TEST(SIMDTestHarness, TimingLinePaddingAndPercentages) {
  // The base is static and the rows overwrite it, so it is put back at the end for whatever runs
  // next.
  const int savedBase = kySIMDTest::baseTicks;
  struct Case {
    const char* label;
    // Differs from the string length where a colour escape takes two characters but no room: the
    // row with ^1 counts 15, not 17.
    int visible;  // the label's length on the console
    int count, ticks, ref, base;
    const char* tail;
  } cases[] = {
      // 48 visible characters: the counts follow directly.
      {"generic->0123456789012345678901234567890123456789", 49, 7, 1, 0, 1, "c =    7, clcks =     0\n"},
      {"generic->012345678901234567890123456789012345678", 48, 7, 1, 0, 1, "c =    7, clcks =     0\n"},
      // The colour escape of the mark counts as nothing.
      {"   simd->Op() ^1X", 15, 12, 1, 1, 1, "c =   12, clcks =     0\n"},
      {"x", 1, 5, 30, 120, 10, "c =    5, clcks =    20, 81%\n"},
      {"x", 1, 5, 150, 100, 0, "c =    5, clcks =   150, -50%\n"},
      {"x", 1, 5, 10, 120, 10, "c =    5, clcks =     0\n"},
      // A reference as short as the base has no percentage to offer; a huge one stays within int.
      {"x", 1, 5, 30, 10, 10, "c =    5, clcks =    20\n"},
      {"x", 1, 5, 2000000000, 1, 0, "c =    5, clcks = 2000000000, -2147483648%\n"},
  };
  for (const Case& c : cases) {
    kyTestEnv::common.Clear();
    kySIMDTest::baseTicks = c.base;
    // The base is taken off both times before they are compared: 30 and 120 with base 10 become 20
    // and 110, and (110 - 20) / 110 is cut to 81%. Times of zero after that print no percentage.
    kySIMDTest::PrintTimingLine(c.label, c.count, c.ticks, c.ref);
    // The guard keeps a label longer than 48 from turning a negative difference into a huge
    // unsigned length.
    const std::string pad(c.visible < 48 ? 48 - c.visible : 0, ' ');
    EXPECT_EQ(kyTestEnv::common.printed, std::string(c.label) + pad + c.tail) << c.label;
  }
  kySIMDTest::baseTicks = savedBase;
}

TEST(SIMDTestHarness, ToleranceTreatsNaNAsAFailure) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The limit is inclusive: a difference of exactly 2 passes.
  EXPECT_TRUE(kySIMDTest::WithinTolerance(1.0f, 3.0f, 2.0f));
  EXPECT_FALSE(kySIMDTest::WithinTolerance(1.0f, 3.5f, 2.0f));
  // A difference involving a NaN is a NaN, so a test for "greater than the tolerance" would let it
  // through; the rule has to demand "within" instead.
  EXPECT_FALSE(kySIMDTest::WithinTolerance(nan, nan, 2.0f));
  EXPECT_FALSE(kySIMDTest::WithinTolerance(nan, 1.0f, 2.0f));
  EXPECT_FALSE(kySIMDTest::WithinTolerance(1.0f, std::numeric_limits<float>::infinity(), 2.0f));
}

}  // namespace
