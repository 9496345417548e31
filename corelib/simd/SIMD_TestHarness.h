// The timing harness the SIMD test routines share: processor references, best-of timing, the padded timing line.
#pragma once

#include <cstdint>

class kySIMDProcessor;

namespace kySIMDTest {

// Runs of each operation on each processor; the shortest is reported.
constexpr int TEST_RUNS = 1024;
// The test data's random seed.
constexpr int32_t TEST_SEED = 0x3c6ef35f;

// The processors under comparison while a test runs; null otherwise.
extern kySIMDProcessor* genericRef;
extern kySIMDProcessor* simdRef;
// The duration of an empty timed section, subtracted from every printed figure.
extern int baseTicks;

inline void KeepBest(int& best, int ticks) {
  if (best == 0 || ticks < best) best = ticks;
}

// True only when |a - b| <= tolerance holds; a NaN on either side fails.
inline bool WithinTolerance(float a, float b, float tolerance) {
  float d = a - b;
  if (d < 0.0f) d = -d;
  return d <= tolerance;
}

void MeasureBaseTicks();
// Label padded to 48 visible characters, then "c = %4d, clcks = %5d" and a percentage against refTicks when given.
void PrintTimingLine(const char* label, int count, int ticks, int refTicks);
// The "generic->" line and the "   simd->" line with its "ok" or "^1X" mark.
void PrintPair(const char* operation, int count, int genericTicks, int simdTicks, bool ok);
void RunComparisonTests();
void RunMixingTests();

}  // namespace kySIMDTest
