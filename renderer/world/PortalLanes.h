// What the flow's eight-lane paths share: where each lane reads its point, the transposition of rows
// of four floats into one register a coordinate, and the screen rectangle of points held that way.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "corelib/math/Vector.h"
#include "renderer/frontend/ScreenRect.h"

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

// The lanes of b where the sign bit of mask's lane is set and of a elsewhere, as the blend reads
// them. Through the intrinsic the compiler first rebuilds the mask from its sign bits wherever it
// cannot see that the mask is whole, which costs two instructions a mask.
__attribute__((target("avx2"), always_inline)) inline __m256 R_BlendBySign(__m256 a, __m256 b, __m256 mask) {
  __m256 r;
  __asm__("vblendvps {%3, %2, %1, %0|%0, %1, %2, %3}" : "=x"(r) : "x"(a), "x"(b), "x"(mask));
  return r;
}
__attribute__((target("avx2"), always_inline)) inline __m256d R_BlendBySign(__m256d a, __m256d b, __m256d mask) {
  __m256d r;
  __asm__("vblendvpd {%3, %2, %1, %0|%0, %1, %2, %3}" : "=x"(r) : "x"(a), "x"(b), "x"(mask));
  return r;
}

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

// Where the spread factors of a screen rectangle (screenRectView_t::lanes) take the projection: rows
// 0-15 hold modelView[4k + c] at 4k + c, then projection[4k + c] for c = 0, 1 and 3 (the clip x, y
// and w; its z is never read) at R_PROJECTION_LANES + 3k + 0, 1, 2.
constexpr int R_PROJECTION_LANES = 16;
// The rows for four points held in both halves of the lanes, from R_HALF_LANES on: 4p + r (p 0 or
// 1, r 0-3) holds modelView[4r + 2p] in its first half and modelView[4r + 2p + 1] in its second
// (eye x and y, then z and w), 8 + k projection[4k] and projection[4k + 1] (clip x and y), and 12
// the width and the height.
constexpr int R_HALF_LANES = 28;
// How many rows the spread factors fill.
constexpr int R_SCREEN_RECT_LANES = R_HALF_LANES + 13;

// The low two bytes of each 32-bit lane, packed into the half's low eight bytes.
__attribute__((target("avx2"), always_inline)) inline __m256i R_Low16OfLanes(__m256i v) {
  const __m256i low16 = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 4, 5, 8, 9,
                                         12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
  return _mm256_shuffle_epi8(v, low16);
}

// Eight points, a register a coordinate, to clip space and on to device x and y through the spread
// factors f, as one point at a time takes them: each x and y truncated to 32 bits and then to 16,
// side by side as x, y, x, y in each half's low eight bytes.
__attribute__((target("avx2"), always_inline)) inline __m256i R_ScreenPointsInLanes(const float (*f)[8], float width,
                                                                                   float height, __m256 x, __m256 y,
                                                                                   __m256 z) {
  __m256 eye[4];
  for (int c = 0; c < 4; c++) {
    eye[c] = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, _mm256_load_ps(f[c])),
                                                       _mm256_mul_ps(y, _mm256_load_ps(f[4 + c]))),
                                         _mm256_mul_ps(z, _mm256_load_ps(f[8 + c]))),
                           _mm256_load_ps(f[12 + c]));
  }
  __m256 clip[3];
  for (int j = 0; j < 3; j++) {
    const float(*p)[8] = f + R_PROJECTION_LANES + j;
    clip[j] = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(eye[0], _mm256_load_ps(p[0])),
                                                        _mm256_mul_ps(eye[1], _mm256_load_ps(p[3]))),
                                          _mm256_mul_ps(eye[2], _mm256_load_ps(p[6]))),
                            _mm256_mul_ps(eye[3], _mm256_load_ps(p[9])));
  }
  const __m256 one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f);
  const __m256 inv = _mm256_div_ps(one, clip[2]);
  const __m256 dx =
      _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(clip[0], inv), one), half), _mm256_set1_ps(width));
  const __m256 dy =
      _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(clip[1], inv), one), half), _mm256_set1_ps(height));
  const __m256i ix = R_Low16OfLanes(_mm256_cvttps_epi32(dx));
  const __m256i iy = R_Low16OfLanes(_mm256_cvttps_epi32(dy));
  return _mm256_unpacklo_epi16(ix, iy);
}

// Four points held in both halves of x, y and z (lanes 4-7 repeating 0-3) to device x and y as
// R_ScreenPointsInLanes takes them, each lane's operations the same, through the rows from
// R_HALF_LANES: two of the eye's coordinates a register and clip x beside clip y, x, y, x, y in 16
// bits.
__attribute__((target("avx2"), always_inline)) inline __m128i R_ScreenPointsInHalves(const float (*f)[8], __m256 x,
                                                                                    __m256 y, __m256 z) {
  const float(*h)[8] = f + R_HALF_LANES;
  __m256 eye[2];
  for (int p = 0; p < 2; p++) {
    eye[p] = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, _mm256_load_ps(h[4 * p])),
                                                       _mm256_mul_ps(y, _mm256_load_ps(h[4 * p + 1]))),
                                         _mm256_mul_ps(z, _mm256_load_ps(h[4 * p + 2]))),
                           _mm256_load_ps(h[4 * p + 3]));
  }
  // Each eye coordinate in both halves.
  const __m256 e0 = _mm256_permute2f128_ps(eye[0], eye[0], 0x00), e1 = _mm256_permute2f128_ps(eye[0], eye[0], 0x11);
  const __m256 e2 = _mm256_permute2f128_ps(eye[1], eye[1], 0x00), e3 = _mm256_permute2f128_ps(eye[1], eye[1], 0x11);
  const __m256 clipXY = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(e0, _mm256_load_ps(h[8])),
                                                                  _mm256_mul_ps(e1, _mm256_load_ps(h[9]))),
                                                    _mm256_mul_ps(e2, _mm256_load_ps(h[10]))),
                                      _mm256_mul_ps(e3, _mm256_load_ps(h[11])));
  const float(*w)[8] = f + R_PROJECTION_LANES + 2;
  const __m256 clipW = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(e0, _mm256_load_ps(w[0])),
                                                                 _mm256_mul_ps(e1, _mm256_load_ps(w[3]))),
                                                   _mm256_mul_ps(e2, _mm256_load_ps(w[6]))),
                                     _mm256_mul_ps(e3, _mm256_load_ps(w[9])));
  const __m256 one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f);
  const __m256 inv = _mm256_div_ps(one, clipW);
  const __m256 d =
      _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(clipXY, inv), one), half), _mm256_load_ps(h[12]));
  // x in the first half's low eight bytes, y in the second's.
  const __m256i i = R_Low16OfLanes(_mm256_cvttps_epi32(d));
  return _mm_unpacklo_epi16(_mm256_castsi256_si128(i), _mm256_extracti128_si256(i, 1));
}

// Eight points, a register a coordinate, to clip space and on to device x and y through the spread
// factors f, as one point at a time takes them: each x and y truncated to 32 bits and then to 16,
// side by side as x, y, x, y in each half's low eight bytes, widens the least and the greatest so
// far of each.
__attribute__((target("avx2"), always_inline)) inline void R_WidenScreenRectInLanes(const float (*f)[8], float width,
                                                                                    float height, __m256 x, __m256 y,
                                                                                    __m256 z, __m256i& least,
                                                                                    __m256i& greatest) {
  const __m256i xy = R_ScreenPointsInLanes(f, width, height, x, y, z);
  least = _mm256_min_epi16(least, xy);
  greatest = _mm256_max_epi16(greatest, xy);
}

// The rectangle of the least x and y and the greatest x and y in the first four 16-bit lanes of
// corners, one pixel wider on each side (wrapping as 16 bits do), and with Within, intersected with
// bounds.
template <bool Within>
__attribute__((target("avx2"), always_inline)) inline kyScreenRect R_ScreenRectOfCorners(__m128i corners,
                                                                                        const kyScreenRect* bounds) {
  corners = _mm_add_epi16(corners, _mm_setr_epi16(-1, -1, 1, 1, 0, 0, 0, 0));
  if constexpr (Within) {
    // The greater of x1 and y1, the lesser of x2 and y2.
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bounds));
    corners = _mm_blend_epi16(_mm_max_epi16(corners, b), _mm_min_epi16(corners, b), 0x0c);
  }
  kyScreenRect rect;
  rect.Clear();
  static_assert(offsetof(kyScreenRect, x1) == 0 && offsetof(kyScreenRect, y1) == 2 &&
                    offsetof(kyScreenRect, x2) == 4 && offsetof(kyScreenRect, y2) == 6,
                "the corners first, in that order");
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&rect), corners);
  return rect;
}

// The rectangle of points' x and y side by side, the least of each so far in lo and the greatest in
// hi (four points a register), as R_ScreenRectOfLanes gives it from 32000 and -32000 widened by
// them: the least bounded by 32000 and the greatest by -32000 once, after the lanes are reduced.
template <bool Within>
__attribute__((target("avx2"), always_inline)) inline kyScreenRect R_ScreenRectOfPoints(__m128i lo, __m128i hi,
                                                                                       const kyScreenRect* bounds) {
  lo = _mm_min_epi16(lo, _mm_shuffle_epi32(lo, 0x4e));
  hi = _mm_max_epi16(hi, _mm_shuffle_epi32(hi, 0x4e));
  lo = _mm_min_epi16(lo, _mm_shuffle_epi32(lo, 0xb1));
  hi = _mm_max_epi16(hi, _mm_shuffle_epi32(hi, 0xb1));
  // Least x and y, then greatest x and y.
  __m128i both = _mm_unpacklo_epi32(lo, hi);
  both = _mm_min_epi16(both, _mm_setr_epi16(32000, 32000, INT16_MAX, INT16_MAX, 32000, 32000, INT16_MAX, INT16_MAX));
  both = _mm_max_epi16(both, _mm_setr_epi16(INT16_MIN, INT16_MIN, -32000, -32000, INT16_MIN, INT16_MIN, -32000, -32000));
  return R_ScreenRectOfCorners<Within>(both, bounds);
}

// The rectangle of what R_WidenScreenRectInLanes gathered (from 32000 and -32000 in every lane),
// one pixel wider on each side (wrapping as 16 bits do), and with Within, intersected with bounds.
template <bool Within = false>
__attribute__((target("avx2"), always_inline)) inline kyScreenRect R_ScreenRectOfLanes(
    __m256i least, __m256i greatest, const kyScreenRect* bounds = nullptr) {
  // Across the lanes: the first x and y of each are the least (and the greatest) of all.
  __m128i lo = _mm_min_epi16(_mm256_castsi256_si128(least), _mm256_extracti128_si256(least, 1));
  __m128i hi = _mm_max_epi16(_mm256_castsi256_si128(greatest), _mm256_extracti128_si256(greatest, 1));
  lo = _mm_min_epi16(lo, _mm_shuffle_epi32(lo, 0x4e));
  hi = _mm_max_epi16(hi, _mm_shuffle_epi32(hi, 0x4e));
  lo = _mm_min_epi16(lo, _mm_shuffle_epi32(lo, 0xb1));
  hi = _mm_max_epi16(hi, _mm_shuffle_epi32(hi, 0xb1));
  // x1, y1, x2, y2 in turn.
  return R_ScreenRectOfCorners<Within>(_mm_unpacklo_epi32(lo, hi), bounds);
}

#endif
