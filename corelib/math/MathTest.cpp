// Developer self-tests of the scalar math: timing of the functions and conversions, and the packed-float check.
#include "corelib/math/MathTest.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/math/Angles.h"
#include "corelib/math/Math.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Quat.h"
#include "corelib/math/Random.h"
#include "corelib/simd/SIMD_TestHarness.h"
#include "corelib/simd/SIMD_TestTiming.h"

namespace {

// Selects how Draw shapes a random number into an input. The choice fits the domain of the
// function under test: the square root rows avoid the signed draw, and the logarithm rows receive
// at least 1.
enum testInput_t { SIGNED_DRAW, UNIT_DRAW, SCALED_UNIT_DRAW, ABS_SIGNED_PLUS_ONE };

// One row of the timing table. The uniform float-to-float wrapper lets a single loop run functions
// with different signatures; the lambdas capture nothing, which is what lets them convert to this
// plain function pointer.
struct scalarCase_t {
  const char* label;
  float (*evaluate)(float);
  testInput_t input;
  // Scales the result as it is folded into testvar. In the std::sqrt row a draw of 0.5 becomes the
  // input 60 with a root near 7.75, and with testvar at 1 the fold gives (1 + 7.75) * 7.75 * 0.01,
  // about 0.68.
  float factor;
};

float Draw(kyRandom& random, testInput_t input) {
  switch (input) {
    case UNIT_DRAW:
      return random.NextFloat();
    case SCALED_UNIT_DRAW:
      return random.NextFloat() * 100.0f + 10.0f;
    case ABS_SIGNED_PLUS_ONE:
      // Taking the magnitude first keeps the sum at 1 or above: -0.25 gives 1.25, where adding 1
      // to the signed draw would give 0.75.
      return std::fabs(random.NextSignedFloat()) + 1.0f;
    default:
      return random.NextSignedFloat();
  }
}

const scalarCase_t scalarCases[] = {
    {"            fabs( tst )", [](float t) { return std::fabs(t); }, SIGNED_DRAW, 1.0f},
    {"    kyMath::Fabs( tst )", [](float t) { return kyMath::Fabs(t); }, SIGNED_DRAW, 1.0f},
    {"            sqrt( tst )", [](float t) { return std::sqrt(t); }, SCALED_UNIT_DRAW, 0.01f},
    {"    kyMath::Sqrt( tst )", [](float t) { return kyMath::Sqrt(t); }, UNIT_DRAW, 1.0f},
    {"  kyMath::Sqrt16( tst )", [](float t) { return kyMath::Sqrt16(t); }, UNIT_DRAW, 1.0f},
    {"  kyMath::Sqrt64( tst )", [](float t) { return static_cast<float>(kyMath::Sqrt64(t)); }, UNIT_DRAW, 1.0f},
    {"   kyMath::RSqrt( tst )", [](float t) { return t * kyMath::RSqrt(t); }, UNIT_DRAW, 1.0f},
    {"     kyMath::Sin( tst )", [](float t) { return kyMath::Sin(t); }, SIGNED_DRAW, 1.0f},
    {"   kyMath::Sin16( tst )", [](float t) { return kyMath::Sin16(t); }, SIGNED_DRAW, 1.0f},
    {"     kyMath::Cos( tst )", [](float t) { return kyMath::Cos(t); }, SIGNED_DRAW, 1.0f},
    {"   kyMath::Cos16( tst )", [](float t) { return kyMath::Cos16(t); }, SIGNED_DRAW, 1.0f},
    {"  kyMath::SinCos( tst )",
     [](float t) {
       // Both outputs must be supplied, but a table function returns one float, so the cosine is
       // computed and then dropped.
       float s, c;
       kyMath::SinCos(t, s, c);
       return s;
     },
     SIGNED_DRAW, 1.0f},
    {"kyMath::SinCos16( tst )",
     [](float t) {
       float s, c;
       kyMath::SinCos16(t, s, c);
       return s;
     },
     SIGNED_DRAW, 1.0f},
    {"     kyMath::Tan( tst )", [](float t) { return kyMath::Tan(t); }, SIGNED_DRAW, 1.0f},
    {"   kyMath::Tan16( tst )", [](float t) { return kyMath::Tan16(t); }, SIGNED_DRAW, 1.0f},
    {"    kyMath::ASin( tst )", [](float t) { return kyMath::ASin(t); }, SIGNED_DRAW, 1.0f / kyMath::PI},
    {"  kyMath::ASin16( tst )", [](float t) { return kyMath::ASin16(t); }, SIGNED_DRAW, 1.0f / kyMath::PI},
    {"    kyMath::ACos( tst )", [](float t) { return kyMath::ACos(t); }, SIGNED_DRAW, 1.0f / kyMath::PI},
    {"  kyMath::ACos16( tst )", [](float t) { return kyMath::ACos16(t); }, SIGNED_DRAW, 1.0f / kyMath::PI},
    {"    kyMath::ATan( tst )", [](float t) { return kyMath::ATan(t); }, SIGNED_DRAW, 1.0f},
    {"  kyMath::ATan16( tst )", [](float t) { return kyMath::ATan16(t); }, SIGNED_DRAW, 1.0f},
    {"    kyMath::Pow( tst )", [](float t) { return kyMath::Pow(2.7f, t); }, SIGNED_DRAW, 0.1f},
    {"  kyMath::Pow16( tst )", [](float t) { return kyMath::Pow16(2.7f, t); }, SIGNED_DRAW, 0.1f},
    {"    kyMath::Exp( tst )", [](float t) { return kyMath::Exp(t); }, SIGNED_DRAW, 0.1f},
    {"  kyMath::Exp16( tst )", [](float t) { return kyMath::Exp16(t); }, SIGNED_DRAW, 0.1f},
    {"    kyMath::Log( tst )", [](float t) { return kyMath::Log(t); }, ABS_SIGNED_PLUS_ONE, 1.0f},
    {"  kyMath::Log16( tst )", [](float t) { return kyMath::Log16(t); }, ABS_SIGNED_PLUS_ONE, 1.0f},
};

}  // namespace

// Times the scalar table first, chaining the results through testvar, then the rotation
// conversions on fixed operands. Another scalar function needs just a new table row.
void kyMath::TimingTest() {
  using namespace kySIMDTest;
  kyLib::common->Printf("====================================\n");

  kyRandom random(0);
  float testvar = 1.0f;
  for (const scalarCase_t& c : scalarCases) {
    // Drawn up front, which is why the first call of the second lambda below leaves tst alone.
    float tst = Draw(random, c.input);
    int run = 0;
    // Between two timed evaluations: fold the result into testvar and draw the next input.
    auto advance = [&] {
      // The timed lambda has overwritten tst with the function's result, so the fold has to come
      // before the redraw or that result is lost.
      testvar = (testvar + tst) * tst * c.factor;
      tst = Draw(random, c.input);
    };
    const int best = TimeOperation([&] { tst = c.evaluate(tst); },
                                   [&] {
                                     if (run++ > 0) advance();
                                   });
    // Folds in the result of the last evaluation; the input drawn along with it goes unused.
    advance();
    PrintTimingLine(c.label, 1, best, 0);
  }
  // Printing the running value makes the folded results observable, so the compiler cannot discard
  // the scalar evaluations as dead code.
  kyLib::common->Printf("testvar = %f\n", testvar);

  // Operands are built once outside the lambdas, so their construction is not part of the measured
  // operations.
  const kyQuat q1 = kyAngles(30.0f, 45.0f, 0.0f).ToQuat();
  const kyQuat q2 = kyAngles(45.0f, 0.0f, 0.0f).ToQuat();
  const kyCQuat cq = q1.ToCQuat();
  const kyAngles a(30.0f, 40.0f, 50.0f);
  kyMat3 mat;
  kyQuat quat;
  PrintTimingLine("       kyQuat::ToMat3()", 1, TimeOperation([&] { mat = q1.ToMat3(); }), 0);
  PrintTimingLine("        kyQuat::Slerp()", 1, TimeOperation([&] { quat.Slerp(q1, q2, 0.3f); }), 0);
  PrintTimingLine("      kyCQuat::ToQuat()", 1, TimeOperation([&] { quat = cq.ToQuat(); }), 0);
  PrintTimingLine("     kyAngles::ToQuat()", 1, TimeOperation([&] { quat = a.ToQuat(); }), 0);
  PrintTimingLine("     kyAngles::ToMat3()", 1, TimeOperation([&] { mat = a.ToMat3(); }), 0);
}

// Checks the pack and unpack pair in two stages: first each bit pattern of the width must survive
// unpacking and repacking, then values from -2 * max to 2 * max must pack to something close,
// saturated or zero. The first mismatch ends the check.
bool kyMathTest::PackFloatWidthPasses(int e, int m) {
  const int em = e + m;
  // Sign, exponent and mantissa take em + 1 bits. For e = 2 and m = 2 that is 32 patterns with the
  // sign bit at 16. At e = 8 and m = 23 the count is 2^32, so the counter has to be 64 bits wide.
  const uint64_t patterns = uint64_t(1) << (em + 1);
  const uint32_t signBit = uint32_t(1) << em;
  for (uint64_t k = 0; k < patterns; k++) {
    const uint32_t bits = static_cast<uint32_t>(k);
    const uint32_t k2 = static_cast<uint32_t>(kyMath::PackFloat(kyMath::UnpackFloat(static_cast<int>(bits), e, m), e, m));
    // Negative zero comes back as zero.
    if (bits == signBit ? k2 != 0 : k2 != bits) return false;
  }

  // The largest pattern without the sign bit, 15 in the 2 and 2 case, is taken as the top of the
  // range. The test below is false for NaN too, so a width whose top pattern unpacks to NaN skips
  // the walk.
  const float max = kyMath::UnpackFloat(static_cast<int>(signBit - 1u), e, m);
  if (max > 0.0f) {
    const float min = kyMath::UnpackFloat(1, e, m);
    for (float x = -2.0f * max; x < 2.0f * max;) {
      const int packed = kyMath::PackFloat(x, e, m);
      const float v = kyMath::UnpackFloat(packed, e, m);
      // The step masks with the mantissa width itself, as the check always has.
      const float w = std::fabs(kyMath::UnpackFloat((packed & ~m) + 1, e, m));
      bool ok;
      // Beyond either end of the range, packing must clamp to the end value instead of wrapping.
      if (x < -max) {
        ok = v == -max;
      } else if (x > max) {
        // The order matters: out-of-range values are settled before the near-zero and tolerance
        // tests.
        ok = v == max;
      } else if (std::fabs(x) < min) {
        // Magnitudes below the smallest pattern's value must flush to zero.
        ok = v == 0.0f;
      } else {
        ok = std::fabs(x - v) <= w;
      }
      if (!ok) return false;
      // A step that cannot move x would never end the walk.
      const float next = x + w;
      if (!(next > x)) return false;
      x = next;
    }
  }
  return true;
}

// Covers 7 exponent widths times 22 mantissa widths, 154 in all. A failed width is counted and the
// run goes on. The widest ones dominate the time, since each added bit doubles the patterns.
void kyMath::PackFloatTest() {
  int failures = 0;
  for (int e = 2; e <= 8; e++) {
    for (int m = 2; m <= 23; m++) {
      std::printf("Float Testing: exp %i mant %i ...... ", e, m);
      if (kyMathTest::PackFloatWidthPasses(e, m)) {
        std::printf("PASSED\n");
      } else {
        std::printf("FAILED\n");
        failures++;
      }
    }
  }
  std::printf("%i tests failed\n", failures);
}
