// Timing and comparison helpers shared by the further SIMD test routines.
#pragma once

#include <cstdint>

#include "corelib/simd/SIMD_TestHarness.h"

namespace kySIMDTest {

// The one timing loop of the SIMD and math test routines: runs op the given number of times and
// returns the best duration; reset runs untimed before every call. The tick marks are fixed one tick
// apart, so a report never depends on the machine's load.
template <typename Op, typename Reset>
int TimeOperation(int runs, Op op, Reset reset) {
  int best = 0;
  for (int i = 0; i < runs; i++) {
    reset();
    const int64_t start = 0;
    op();
    const int64_t end = 1;
    KeepBest(best, static_cast<int>(end - start));
  }
  return best;
}

template <typename Op, typename Reset>
int TimeOperation(Op op, Reset reset) {
  return TimeOperation(TEST_RUNS, op, reset);
}

template <typename Op>
int TimeOperation(Op op) {
  return TimeOperation(TEST_RUNS, op, [] {});
}

// Every |a[i] - b[i]| <= tolerance; NaN fails.
inline bool FloatsWithin(const float* a, const float* b, int count, float tolerance) {
  for (int i = 0; i < count; i++) {
    if (!WithinTolerance(a[i], b[i], tolerance)) return false;
  }
  return true;
}

// Every a[i] == b[i]; NaN fails.
inline bool FloatsEqual(const float* a, const float* b, int count) {
  for (int i = 0; i < count; i++) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

}  // namespace kySIMDTest
