// Choosing the SIMD processor from the CPU flag word, forcing the generic one, and shutting down.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <typeinfo>

#include "corelib/Lib.h"
#include "corelib/simd/SIMD_Generic.h"
#include "tests/support/TestDoubles.h"

namespace {

// Drives the static selection in kySIMD through a fake system object whose processorId supplies
// the flag word, then checks the generic, chosen and active pointers and the text captured by
// kyTestEnv::common. Init makes the generic processor, InitProcessor chooses and activates one,
// and Shutdown clears all three pointers. That state outlives a test and a choice is reused by
// later calls, so the fixture shuts down and initialises again before and after each test.
class SIMDSelect : public ::testing::Test {
protected:
  void SetUp() override {
    kySIMD::Shutdown();
    kySIMD::Init();
    kyTestEnv::common.Clear();
  }
  void TearDown() override {
    kySIMD::Shutdown();
    kySIMD::Init();
    kyTestEnv::sys.processorId = 0;
  }
};

// Relies on the Init call in SetUp. The chosen pointer stays null until InitProcessor runs, which
// is how "nothing selected yet" differs from a selected generic processor.
TEST_F(SIMDSelect, InitMakesTheGenericProcessorActiveSilently) {
  ASSERT_NE(kySIMD::genericProcessor, nullptr);
  EXPECT_EQ(typeid(*kySIMD::genericProcessor), typeid(kySIMD_Generic));
  EXPECT_EQ(kySIMD::genericProcessor->cpuFlags, CPUFLAG_GENERIC);
  EXPECT_EQ(kySIMD::activeProcessor, kySIMD::genericProcessor);
  EXPECT_EQ(kySIMD::chosenProcessor, nullptr);
  EXPECT_STREQ(kySIMD::genericProcessor->GetName(), "generic code");
  EXPECT_EQ(kyTestEnv::common.printed, "");
}

// Several bits can be set at once: 0x70 holds the bits of both 0x30 and 0x50, and SSE wins over
// 3DNow. 0x1D0 gives SSE3, but 0x1C0, the same word without 0x10, falls back to generic.
TEST_F(SIMDSelect, FlagWordChoosesTheProcessorClass) {
  struct Case {
    int flags;
    const std::type_info& type;
  } cases[] = {
      {0x0, typeid(kySIMD_Generic)},     {0x4, typeid(kySIMD_Generic)},     {0x10, typeid(kySIMD_MMX)},
      {0x30, typeid(kySIMD_3DNow)},      {0x50, typeid(kySIMD_SSE)},        {0x70, typeid(kySIMD_SSE)},
      {0xD0, typeid(kySIMD_SSE2)},       {0x1D0, typeid(kySIMD_SSE3)},      {0x1C0, typeid(kySIMD_Generic)},
      {0x210, typeid(kySIMD_AltiVec)},   {0x410, typeid(kySIMD_Xenon)},     {0x8 | 0x10 | 0x20, typeid(kySIMD_3DNow)},
  };
  for (const Case& c : cases) {
    kySIMD::Shutdown();
    kySIMD::Init();
    kyTestEnv::common.Clear();
    kyTestEnv::sys.processorId = c.flags;
    kySIMD::InitProcessor("ZEKT", false);
    ASSERT_NE(kySIMD::chosenProcessor, nullptr);
    EXPECT_EQ(typeid(*kySIMD::chosenProcessor), c.type) << std::hex << c.flags;
    // The whole flag word is kept, not just the bits that decided the class: 0x4 selects the
    // generic class, and the generic processor then carries 0x4.
    EXPECT_EQ(kySIMD::chosenProcessor->cpuFlags, c.flags) << std::hex << c.flags;
    EXPECT_EQ(kySIMD::activeProcessor, kySIMD::chosenProcessor);
    const bool generic = c.type == typeid(kySIMD_Generic);
    // A generic result reuses the object made by Init; the other classes get an object of their
    // own.
    EXPECT_EQ(kySIMD::chosenProcessor == kySIMD::genericProcessor, generic) << std::hex << c.flags;
    // Every class runs the generic code under the generic name; the line shows only when the active processor changes.
    EXPECT_EQ(kyTestEnv::common.printed, generic ? "" : "ZEKT using generic code for SIMD processing\n") << std::hex << c.flags;
  }
}

TEST_F(SIMDSelect, ForcedGenericCreatesNothingAndTogglingOnlyMovesThePointer) {
  kyTestEnv::sys.processorId = 0xD0;
  kySIMD::InitProcessor("ZEKT", true);
  EXPECT_EQ(kySIMD::chosenProcessor, nullptr);
  EXPECT_EQ(kySIMD::activeProcessor, kySIMD::genericProcessor);
  EXPECT_EQ(kyTestEnv::common.printed, "");

  kySIMD::InitProcessor("ZEKT", false);
  kySIMDProcessor* chosen = kySIMD::chosenProcessor;
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(typeid(*chosen), typeid(kySIMD_SSE2));
  EXPECT_EQ(kyTestEnv::common.printed, "ZEKT using generic code for SIMD processing\n");

  kyTestEnv::common.Clear();
  // Going back to the generic processor changes the active pointer and so prints the line again,
  // though both processors report the same name.
  kySIMD::InitProcessor("ZEKT", true);
  EXPECT_EQ(kySIMD::activeProcessor, kySIMD::genericProcessor);
  EXPECT_EQ(kyTestEnv::common.printed, "ZEKT using generic code for SIMD processing\n");

  // Later unforced calls reuse the first choice without looking at the flags again.
  kyTestEnv::common.Clear();
  // After a fresh start 0x10 would select the MMX class; here the SSE2 object must stay.
  kyTestEnv::sys.processorId = 0x10;
  kySIMD::InitProcessor("ZEKT", false);
  EXPECT_EQ(kySIMD::chosenProcessor, chosen);
  EXPECT_EQ(kySIMD::activeProcessor, chosen);
  kySIMD::InitProcessor("ZEKT", false);
  EXPECT_EQ(kyTestEnv::common.printed, "ZEKT using generic code for SIMD processing\n");
}

TEST_F(SIMDSelect, FloatingPointModeLinesOnlyWhenTheModeChanged) {
  // SSE with flush-to-zero: the switch is called, but this platform's switch changes nothing, so no line.
  kyTestEnv::sys.processorId = 0x40D0 | 0x8000;
  kyTestEnv::sys.ftzCalls = kyTestEnv::sys.dazCalls = 0;
  kySIMD::InitProcessor("ZEKT", false);
  kySIMD::InitProcessor("ZEKT", false);
  // Two selections make two calls of each switch: reusing the first choice does not skip the mode
  // setup.
  EXPECT_EQ(kyTestEnv::sys.ftzCalls, 2);
  EXPECT_EQ(kyTestEnv::sys.dazCalls, 2);
  EXPECT_EQ(kyTestEnv::common.printed, "ZEKT using generic code for SIMD processing\n");
}

// A system whose switches really set the flush-to-zero and denormals-are-zero bits of the control word.
class ModeSwitchingSys : public kyFakeSys {
public:
  // The bit is set whatever enable says and is not cleared here, so the test has to put the
  // control word back itself.
  bool FPU_SetFTZ(bool enable) override {
    _mm_setcsr(_mm_getcsr() | 0x8000u);
    return enable;
  }
  bool FPU_SetDAZ(bool enable) override {
    _mm_setcsr(_mm_getcsr() | 0x0040u);
    return enable;
  }
};

TEST_F(SIMDSelect, FloatingPointModeLinesWhenTheSwitchChangedTheMode) {
  // Left set, these modes would turn denormal values into zero in later tests on this thread.
  const unsigned int savedCsr = _mm_getcsr();
  ModeSwitchingSys sys;
  sys.processorId = 0x40D0 | 0x8000;
  kySys* savedSys = kyLib::sys;
  kyLib::sys = &sys;
  kySIMD::InitProcessor("ZEKT", false);
  // Already set: the second selection changes nothing, so it prints nothing.
  kySIMD::InitProcessor("ZEKT", false);
  // The replacement lives on this test's stack, so the global pointer must leave it before the
  // test returns.
  kyLib::sys = savedSys;
  _mm_setcsr(savedCsr);
  EXPECT_EQ(kyTestEnv::common.printed,
            "ZEKT using generic code for SIMD processing\n"
            "enabled Flush-To-Zero mode\n"
            "enabled Denormals-Are-Zero mode\n");
}

TEST_F(SIMDSelect, SelectionWithoutInitStillHasAGenericProcessor) {
  kySIMD::Shutdown();
  kyTestEnv::sys.processorId = 0;
  kySIMD::InitProcessor("ZEKT", false);
  // Checked first because two null pointers would pass the first equality check below.
  ASSERT_NE(kySIMD::genericProcessor, nullptr);
  EXPECT_EQ(kySIMD::chosenProcessor, kySIMD::genericProcessor);
  EXPECT_EQ(kySIMD::activeProcessor, kySIMD::genericProcessor);
}

TEST_F(SIMDSelect, ShutdownDeletesEachProcessorOnceAndClearsThePointers) {
  // With 0x0 the chosen and generic pointers share one object. With 0xD0 they are two, and the
  // forced call below leaves the chosen one inactive, so Shutdown cannot rely on the active
  // pointer to find it.
  for (int flags : {0x0, 0xD0}) {
    kySIMD::Shutdown();
    kySIMD::Init();
    kyTestEnv::sys.processorId = flags;
    kySIMD::InitProcessor("ZEKT", false);
    kySIMD::InitProcessor("ZEKT", true);
    // A double delete of the generic processor, chosen or not, would be reported by the address sanitizer.
    kySIMD::Shutdown();
    EXPECT_EQ(kySIMD::genericProcessor, nullptr);
    EXPECT_EQ(kySIMD::chosenProcessor, nullptr);
    EXPECT_EQ(kySIMD::activeProcessor, nullptr);
  }
}

}  // namespace
