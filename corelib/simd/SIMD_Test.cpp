// The "testSIMD" console command: checks a processor against the generic one and prints a timing line per operation.
#include <climits>
#include <cstdio>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/math/Random.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/simd/SIMD_Generic.h"
#include "corelib/simd/SIMD_TestHarness.h"
#include "corelib/simd/SIMD_TestTiming.h"
#include "corelib/text/Str.h"

namespace kySIMDTest {

// Times operations on two processors, genericRef and simdRef, with the same input, and checks the
// outputs of one against the other. The console command enters through Test_f, which chooses the
// processor, sets both pointers, measures baseTicks and then calls the comparison and mixing
// routines. Those routines take no arguments and read the pointers, so they may run only between
// that setup and the reset at the end. Every result reaches the console through PrintPair and
// PrintTimingLine, which subtract baseTicks.
kySIMDProcessor* genericRef = nullptr;
kySIMDProcessor* simdRef = nullptr;
int baseTicks = 0;

// Times an empty operation, so that baseTicks holds the cost of the timing itself. Until this has
// run, printed figures still include that cost.
void MeasureBaseTicks() { baseTicks = TimeOperation([] {}); }

// A refTicks of 0 means there is no reference. With baseTicks 100, refTicks 1100 and ticks 350,
// the line shows 250 clcks and (1100 - 350) * 100 / (1100 - 100) = 75%.
void PrintTimingLine(const char* label, int count, int ticks, int refTicks) {
  kyLib::common->Printf("%s", label);
  // Pads to 48 visible columns. Colour codes such as ^1 take no space on screen, so counting them
  // would shift the figures of a failed line.
  for (int i = kyStr::LengthWithoutColors(label); i < 48; i++) kyLib::common->Printf(" ");
  // A reference no longer than an empty section leaves nothing to compare against: no percentage.
  if (refTicks == 0 || ticks == baseTicks || refTicks == baseTicks) {
    kyLib::common->Printf("c = %4d, clcks = %5d\n", count, ticks - baseTicks);
  } else {
    // The base cost cancels out in the numerator but has to be taken off the denominator. The
    // result is the share of time saved: 0 means equal speed, and a negative value means slower
    // than the reference.
    float percent = static_cast<float>(static_cast<double>(refTicks - ticks) * 100.0 / static_cast<double>(refTicks - baseTicks));
    // Far beyond any real figure, but the conversion must stay defined.
    const int shown = percent >= 2147483520.0f ? INT_MAX : (percent <= -2147483648.0f ? INT_MIN : static_cast<int>(percent));
    kyLib::common->Printf("c = %4d, clcks = %5d, %d%%\n", count, ticks - baseTicks, shown);
  }
}

// The generic line passes 0 as its reference and so gets no percentage; the second line is
// measured against genericTicks.
void PrintPair(const char* operation, int count, int genericTicks, int simdTicks, bool ok) {
  char label[256];
  std::snprintf(label, sizeof(label), "generic->%s", operation);
  PrintTimingLine(label, count, genericTicks, 0);
  PrintTimingLine(kyStr::FormatTemp("   simd->%s %s", operation, ok ? "ok" : "^1X"), count, simdTicks, genericTicks);
}

namespace {

// These pointer types also choose between overloads: CmpGT has one form with and one without the
// extra byte argument, and the type of the table field decides which address is taken.
typedef void (kySIMDProcessor::*cmpPlain_t)(uint8_t*, const float*, const float, const int);
typedef void (kySIMDProcessor::*cmpBit_t)(uint8_t*, const uint8_t, const float*, const float, const int);
typedef void (kySIMDProcessor::*mixer_t)(float*, const float*, const int, const float*, const float*);


}  // namespace

void RunComparisonTests() {
  const int COUNT = 1024;
  static float values[COUNT];
  static uint8_t genericBytes[COUNT];
  static uint8_t simdBytes[COUNT];
  kyRandom random(TEST_SEED);
  for (float& v : values) v = 10.0f * random.NextSignedFloat();

  kyLib::common->Printf("====================================\n");

  struct Plain {
    cmpPlain_t op;
    const char* text;
  };
  struct WithBit {
    cmpBit_t op;
    const char* text;
  };
  // Exactly one of the two pointers is set in each step; the loop tests plain and otherwise uses
  // bit without a check.
  struct Step {
    const Plain* plain;
    const WithBit* bit;
  };
  static const Plain gt = {&kySIMDProcessor::CmpGT, "CmpGT( float[] >= float )"};
  static const WithBit gt2 = {&kySIMDProcessor::CmpGT, "CmpGT( 2, float[] >= float )"};
  static const Plain ge = {&kySIMDProcessor::CmpGE, "CmpGE( float[] >= float )"};
  static const WithBit ge2 = {&kySIMDProcessor::CmpGE, "CmpGE( 2, float[] >= float )"};
  static const Plain lt = {&kySIMDProcessor::CmpLT, "CmpLT( float[] >= float )"};
  static const WithBit lt2 = {&kySIMDProcessor::CmpLT, "CmpLT( 2, float[] >= float )"};
  static const WithBit setlt2 = {&kySIMDProcessor::SetCmpLT, "SetCmpLT( 2, float[] >= float )"};
  static const Plain le = {&kySIMDProcessor::CmpLE, "CmpLE( float[] >= float )"};
  static const WithBit le2 = {&kySIMDProcessor::CmpLE, "CmpLE( 2, float[] >= float )"};
  const Step steps[] = {{&gt, nullptr},  {nullptr, &gt2}, {&ge, nullptr},     {nullptr, &ge2}, {&lt, nullptr},
                        {nullptr, &lt2}, {nullptr, &setlt2}, {&le, nullptr}, {nullptr, &le2}};

  for (const Step& step : steps) {
    int genericTicks, simdTicks;
    const char* text;
    if (step.plain) {
      cmpPlain_t op = step.plain->op;
      text = step.plain->text;
      genericTicks = TimeOperation([&] { (genericRef->*op)(genericBytes, values, 0.0f, COUNT); }, [] {});
      simdTicks = TimeOperation([&] { (simdRef->*op)(simdBytes, values, 0.0f, COUNT); }, [] {});
    } else {
      cmpBit_t op = step.bit->op;
      text = step.bit->text;
      // Both byte arrays are zeroed for this form, so nothing left by the previous step can show
      // up in the comparison. The plain form gets an empty preparation instead.
      genericTicks = TimeOperation([&] { (genericRef->*op)(genericBytes, 2, values, 0.0f, COUNT); },
                              [&] { std::memset(genericBytes, 0, sizeof(genericBytes)); });
      simdTicks = TimeOperation([&] { (simdRef->*op)(simdBytes, 2, values, 0.0f, COUNT); },
                           [&] { std::memset(simdBytes, 0, sizeof(simdBytes)); });
    }
    // Compares the bytes themselves, so a processor must write the same value for true as the
    // generic one, not just something non-zero.
    bool ok = std::memcmp(genericBytes, simdBytes, sizeof(genericBytes)) == 0;
    PrintPair(text, COUNT, genericTicks, simdTicks, ok);
  }
}

void RunMixingTests() {
  const int FRAMES = MIXER_BLOCK_FRAMES;
  // Eight values per frame is room for the widest mix. Narrower mixers use only the front part.
  const int VALUES = FRAMES * 8;
  static float initialMix[VALUES];
  static float samples[VALUES];
  static float genericMix[VALUES];
  static float simdMix[VALUES];
  static short genericOut[VALUES];
  static short simdOut[VALUES];
  float volumesA[8], volumesB[8];

  kyRandom random(TEST_SEED);
  for (int k = 0; k < 8; k++) {
    volumesA[k] = random.NextSignedFloat();
    volumesB[k] = random.NextSignedFloat();
  }
  for (int i = 0; i < VALUES; i++) {
    initialMix[i] = random.NextSignedFloat();
    samples[i] = static_cast<float>(random.NextInt() - 32768);
  }

  struct Mixer {
    mixer_t op;
    const char* text;
  };
  static const Mixer mixers[] = {
      {&kySIMDProcessor::MixSoundTwoSpeakerMono, "MixSoundTwoSpeakerMono()"},
      {&kySIMDProcessor::MixSoundTwoSpeakerStereo, "MixSoundTwoSpeakerStereo()"},
      {&kySIMDProcessor::MixSoundFourSpeakerMono, "MixSoundFourSpeakerMono()"},
      {&kySIMDProcessor::MixSoundFourSpeakerStereo, "MixSoundFourSpeakerStereo()"},
      {&kySIMDProcessor::MixSoundSixSpeakerMono, "MixSoundSixSpeakerMono()"},
      {&kySIMDProcessor::MixSoundSixSpeakerStereo, "MixSoundSixSpeakerStereo()"},
      {&kySIMDProcessor::MixSoundEightSpeakerMono, "MixSoundEightSpeakerMono()"},
      {&kySIMDProcessor::MixSoundEightSpeakerStereo, "MixSoundEightSpeakerStereo()"},
  };
  for (const Mixer& m : mixers) {
    mixer_t op = m.op;
    // Each mixer starts from the same initialMix on both processors, not from what the mixer
    // before it left behind.
    int genericTicks = TimeOperation([&] { (genericRef->*op)(genericMix, samples, FRAMES, volumesA, volumesB); },
                                [&] { std::memcpy(genericMix, initialMix, sizeof(genericMix)); });
    int simdTicks = TimeOperation([&] { (simdRef->*op)(simdMix, samples, FRAMES, volumesA, volumesB); },
                             [&] { std::memcpy(simdMix, initialMix, sizeof(simdMix)); });
    bool ok = true;
    // Checks the whole array even for the two-speaker mixers, so a write beyond their part of the
    // buffer can be noticed. Stops at the first mismatch.
    for (int i = 0; i < VALUES && ok; i++) ok = WithinTolerance(genericMix[i], simdMix[i], 2.0f);
    PrintPair(m.text, FRAMES, genericTicks, simdTicks, ok);
  }

  for (int i = 0; i < VALUES; i++) initialMix[i] = static_cast<float>(random.NextInt() - 65536);
  int genericTicks = TimeOperation([&] { genericRef->MixedSoundToSamples(genericOut, genericMix, VALUES); },
                              [&] { std::memcpy(genericMix, initialMix, sizeof(genericMix)); });
  int simdTicks = TimeOperation([&] { simdRef->MixedSoundToSamples(simdOut, simdMix, VALUES); },
                           [&] { std::memcpy(simdMix, initialMix, sizeof(simdMix)); });
  // The output here is integer samples, so they must match exactly, unlike the float mixes above.
  bool ok = std::memcmp(genericOut, simdOut, sizeof(genericOut)) == 0;
  PrintPair("MixedSoundToSamples()", FRAMES, genericTicks, simdTicks, ok);
}

}  // namespace kySIMDTest

namespace {

// One selectable processor: all bits in required must be present in the CPU flags, or missing is
// printed and create is not called.
struct NamedProcessor {
  const char* name;
  int required;
  const char* missing;
  kySIMDProcessor* (*create)();
};

// Gives each constructor the same function type, so that the table can hold it. Nothing is built
// until the entry is called, and the caller owns the result.
template <typename T>
kySIMDProcessor* Create() {
  return new T;
}

// Names must contain no blanks, because blanks are stripped from the typed name before the lookup.
const NamedProcessor namedProcessors[] = {
    {"MMX", CPUFLAG_MMX, "CPU does not support MMX\n", &Create<kySIMD_MMX>},
    {"3DNow", CPUFLAG_MMX | CPUFLAG_3DNOW, "CPU does not support MMX & 3DNow\n", &Create<kySIMD_3DNow>},
    {"SSE", CPUFLAG_MMX | CPUFLAG_SSE, "CPU does not support MMX & SSE\n", &Create<kySIMD_SSE>},
    {"SSE2", CPUFLAG_MMX | CPUFLAG_SSE | CPUFLAG_SSE2, "CPU does not support MMX & SSE & SSE2\n", &Create<kySIMD_SSE2>},
    {"SSE3", CPUFLAG_MMX | CPUFLAG_SSE | CPUFLAG_SSE2 | CPUFLAG_SSE3, "CPU does not support MMX & SSE & SSE2 & SSE3\n",
     &Create<kySIMD_SSE3>},
    {"AltiVec", CPUFLAG_ALTIVEC, "CPU does not support AltiVec\n", &Create<kySIMD_AltiVec>},
    {"VMX128", CPUFLAG_VMX128, "CPU does not support VMX128\n", &Create<kySIMD_Xenon>},
};

}  // namespace

// Copies only pointers, and no more than the local array holds; the strings still belong to args,
// which outlives the call.
void kySIMD::Test_f(const kyCmdArgs& args) {
  const char* argv[kyCmdArgs::MAX_COMMAND_ARGS];
  const int argc = args.Argc() < kyCmdArgs::MAX_COMMAND_ARGS ? args.Argc() : kyCmdArgs::MAX_COMMAND_ARGS;
  for (int i = 0; i < argc; i++) argv[i] = args.Argv(i);
  Test_f(argc, argv);
}

void kySIMD::Test_f(int argc, const char* const* argv) {
  using namespace kySIMDTest;
  if (genericProcessor == nullptr) {
    return;
  }
  // With every selection forced to generic there is no chosen processor: test generic against itself.
  simdRef = chosenProcessor ? chosenProcessor : genericProcessor;
  genericRef = genericProcessor;

  const char* first = (argc >= 2 && argv[1] != nullptr) ? argv[1] : "";
  if (first[0] != '\0') {
    const int flags = kyLib::sys->GetProcessorId();
    // The arguments joined by single blanks, then every blank removed: "sse 2" and "SSE2" name the same processor.
    kyStr name;
    // Arguments "sse" and "2" become "sse 2", then "sse2", which matches the SSE2 entry because
    // case is ignored.
    for (int i = 1; i < argc; i++) {
      if (i > 1) name += " ";
      name += argv[i] ? argv[i] : "";
    }
    name.Replace(" ", "");

    const NamedProcessor* match = nullptr;
    for (const NamedProcessor& p : namedProcessors) {
      if (kyStr::CompareNoCase(name.c_str(), p.name) == 0) {
        match = &p;
        break;
      }
    }
    if (match == nullptr) {
      kyLib::common->Printf("invalid argument, use: MMX, 3DNow, SSE, SSE2, SSE3, AltiVec\n");
      // Nothing has been created yet, so clearing the pointers is all the cleanup this exit needs.
      simdRef = genericRef = nullptr;
      return;
    }
    // Compares against the full mask, since a plain non-zero test would accept a CPU with only MMX
    // for SSE2.
    if ((flags & match->required) != match->required) {
      kyLib::common->Printf("%s", match->missing);
      simdRef = genericRef = nullptr;
      return;
    }
    simdRef = match->create();
  }

  // Switched on only after the early returns, so none of them can leave it on.
  kyLib::common->SetRefreshOnPrint(true);
  kyLib::common->Printf("using %s for SIMD processing\n", simdRef->GetName());
  MeasureBaseTicks();
  RunComparisonTests();
  RunMixingTests();
  kyLib::common->Printf("====================================\n");
  kyLib::common->SetRefreshOnPrint(false);

  // Deletes only a processor created above for a typed name. The chosen and generic processors are
  // still in use after the test.
  if (simdRef != chosenProcessor && simdRef != genericProcessor) {
    delete simdRef;
  }
  simdRef = nullptr;
  genericRef = nullptr;
}
