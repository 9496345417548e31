// What the flow's eight-lane paths share: where each lane reads its point, and the transposition of
// rows of four floats into one register a coordinate.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "corelib/math/Vector.h"

// Where each of eight lanes reads its point, in bytes from the first of n points of five floats
// (at[n], n from 1 to 8): lane k reads point k, or the last point for lanes past it, so every lane
// reads a point that exists.
struct laneRowStarts_t {
  int16_t at[9][8];
};
inline constexpr laneRowStarts_t R_LANE_ROW_STARTS = [] {
  laneRowStarts_t t{};
  for (int n = 1; n <= 8; n++) {
    for (int k = 0; k < 8; k++) t.at[n][k] = static_cast<int16_t>((k < n ? k : n - 1) * sizeof(kyVec5));
  }
  return t;
}();

#if defined(__SSE2__)

// Four registers of two rows each (lanes 0-3 and 4-7 of t0 the first rows of either half, t1 the
// second, and so on) into x, y and z, lane j of each half from that half's row j: the rows hold x,
// y and z in their first three floats or, with High, in their last three.
template <bool High>
__attribute__((target("avx2"), always_inline)) inline void R_RowsToCoordinates(__m256 t0, __m256 t1, __m256 t2,
                                                                               __m256 t3, __m256& x, __m256& y,
                                                                               __m256& z) {
  // The rows' first two floats, then their last two, four rows' worth side by side.
  const __m256 lo01 = _mm256_unpacklo_ps(t0, t1), lo23 = _mm256_unpacklo_ps(t2, t3);
  const __m256 hi01 = _mm256_unpackhi_ps(t0, t1), hi23 = _mm256_unpackhi_ps(t2, t3);
  if constexpr (High) {
    x = _mm256_shuffle_ps(lo01, lo23, 0xee);
    y = _mm256_shuffle_ps(hi01, hi23, 0x44);
    z = _mm256_shuffle_ps(hi01, hi23, 0xee);
  } else {
    x = _mm256_shuffle_ps(lo01, lo23, 0x44);
    y = _mm256_shuffle_ps(lo01, lo23, 0xee);
    z = _mm256_shuffle_ps(hi01, hi23, 0x44);
  }
}

#endif
