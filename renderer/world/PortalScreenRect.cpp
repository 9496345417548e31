// The screen rectangle of what a view sees through a portal: each point to clip space and on to
// device x and y, as R_PointToClip and R_ClipToDevice take them, truncated to pixels. Eight points
// go at a time where the processor allows, with the same operations in the same order as one at a
// time, so the pixels are the same.
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "corelib/simd/ProcessorFeatures.h"
#include "renderer/frontend/ViewDef.h"
#include "renderer/world/PortalLanes.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

typedef float lanes4f_t __attribute__((vector_size(16)));

lanes4f_t LoadLanes(const float* p) {
  lanes4f_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

// The four components of each step side by side, each summed in their order.
__attribute__((always_inline)) inline kyScreenRect OneAtATime(const screenRectView_t& view, const kyVec5* points,
                                                               int n, kyVec3* copyTo, int numCopied) {
  kyScreenRect rect;
  rect.Clear();
  const float* mv = view.modelView;
  const float* pr = view.projection;
  const lanes4f_t m0 = LoadLanes(mv), m1 = LoadLanes(mv + 4), m2 = LoadLanes(mv + 8), m3 = LoadLanes(mv + 12);
  const lanes4f_t p0 = LoadLanes(pr), p1 = LoadLanes(pr + 4), p2 = LoadLanes(pr + 8), p3 = LoadLanes(pr + 12);
  for (int i = 0; i < n; i++) {
    const kyVec5& q = points[i];
    const lanes4f_t eye = q.x * m0 + q.y * m1 + q.z * m2 + m3;
    const lanes4f_t clip = eye[0] * p0 + eye[1] * p1 + eye[2] * p2 + eye[3] * p3;
    const float inv = 1.0f / clip[3];
    const int16_t x = static_cast<int16_t>((clip[0] * inv + 1.0f) * 0.5f * view.width);
    const int16_t y = static_cast<int16_t>((clip[1] * inv + 1.0f) * 0.5f * view.height);
    if (x < rect.x1) rect.x1 = x;
    if (x > rect.x2) rect.x2 = x;
    if (y < rect.y1) rect.y1 = y;
    if (y > rect.y2) rect.y2 = y;
  }
  for (int i = 0; i < numCopied; i++) std::memcpy(&copyTo[i], &points[i], sizeof(kyVec3));
  rect.x1--, rect.y1--, rect.x2++, rect.y2++;
  return rect;
}

kyScreenRect PointsScreenRectPlain(const screenRectView_t& view, const kyVec5* points, int n, kyVec3* copyTo,
                                   int numCopied) {
  return OneAtATime(view, points, n, copyTo, numCopied);
}

#if defined(__SSE2__)

// Rows of the lanes: modelView[4k + c] at 4k + c, then projection[4k + c] for c = 0, 1 and 3 (the
// clip x, y and w; its z is never read) at 16 + 3k + 0, 1, 2.
constexpr int PROJECTION_LANES = 16;

// The eight points from the first: each point's x and y truncated to 16 bits, side by side as
// x, y, x, y in each half, widen the least and the greatest so far of each. Lanes past the last of
// the left points repeat it, which moves no edge of the rectangle. With copyTo, the points' x, y
// and z are written there too.
__attribute__((target("avx2"), always_inline)) inline void AddEightPoints(const screenRectView_t& view,
                                                                          const kyVec5* points, int left,
                                                                          kyVec3* copyTo, __m256i& least,
                                                                          __m256i& greatest) {
  // Each point's x, y, z and s (which no result reads).
  __m128 r[8];
  const int16_t* at = R_LANE_ROW_STARTS.at[left < 8 ? left : 8];
  const char* base = reinterpret_cast<const char*>(points);
  for (int l = 0; l < 8; l++) r[l] = _mm_loadu_ps(reinterpret_cast<const float*>(base + at[l]));
  // All eight in order (each row's s is overwritten by the next row's x): rows past the last point
  // land in the room after the copies.
  if (copyTo) {
    for (int l = 0; l < 8; l++) _mm_storeu_ps(&copyTo[l].x, r[l]);
  }
  const __m256 t0 = _mm256_insertf128_ps(_mm256_castps128_ps256(r[0]), r[4], 1);
  const __m256 t1 = _mm256_insertf128_ps(_mm256_castps128_ps256(r[1]), r[5], 1);
  const __m256 t2 = _mm256_insertf128_ps(_mm256_castps128_ps256(r[2]), r[6], 1);
  const __m256 t3 = _mm256_insertf128_ps(_mm256_castps128_ps256(r[3]), r[7], 1);
  __m256 x, y, z;
  R_RowsToCoordinates<false>(t0, t1, t2, t3, x, y, z);
  const float(*f)[8] = view.lanes;
  __m256 eye[4];
  for (int c = 0; c < 4; c++) {
    eye[c] = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, _mm256_load_ps(f[c])),
                                                       _mm256_mul_ps(y, _mm256_load_ps(f[4 + c]))),
                                         _mm256_mul_ps(z, _mm256_load_ps(f[8 + c]))),
                           _mm256_load_ps(f[12 + c]));
  }
  __m256 clip[3];
  for (int j = 0; j < 3; j++) {
    const float(*p)[8] = f + PROJECTION_LANES + j;
    clip[j] = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(eye[0], _mm256_load_ps(p[0])),
                                                        _mm256_mul_ps(eye[1], _mm256_load_ps(p[3]))),
                                          _mm256_mul_ps(eye[2], _mm256_load_ps(p[6]))),
                            _mm256_mul_ps(eye[3], _mm256_load_ps(p[9])));
  }
  const __m256 one = _mm256_set1_ps(1.0f), half = _mm256_set1_ps(0.5f);
  const __m256 inv = _mm256_div_ps(one, clip[2]);
  const __m256 dx = _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(clip[0], inv), one), half),
                                  _mm256_set1_ps(view.width));
  const __m256 dy = _mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(_mm256_mul_ps(clip[1], inv), one), half),
                                  _mm256_set1_ps(view.height));
  // Truncated to 32 bits and then to 16, as one at a time converts: the low two bytes of each 32-bit
  // lane, packed into the half's low eight bytes.
  const __m256i low16 = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 4, 5, 8, 9,
                                         12, 13, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i ix = _mm256_shuffle_epi8(_mm256_cvttps_epi32(dx), low16);
  const __m256i iy = _mm256_shuffle_epi8(_mm256_cvttps_epi32(dy), low16);
  const __m256i xy = _mm256_unpacklo_epi16(ix, iy);
  least = _mm256_min_epi16(least, xy);
  greatest = _mm256_max_epi16(greatest, xy);
}

// Eight points at a time, from the factors spread across the lanes. The first eight are taken
// apart from the rest, which few parts have.
__attribute__((target("avx2"), always_inline)) inline kyScreenRect ScreenRectInLanes(const screenRectView_t& view,
                                                                                     const kyVec5* points, int n,
                                                                                     kyVec3* copyTo, int numCopied) {
  __m256i least = _mm256_set1_epi16(32000), greatest = _mm256_set1_epi16(-32000);
  if (n > 0) AddEightPoints(view, points, n, numCopied > 0 ? copyTo : nullptr, least, greatest);
  for (int i = 8; i < n; i += 8) {
    AddEightPoints(view, points + i, n - i, i < numCopied ? copyTo + i : nullptr, least, greatest);
  }
  // Across the lanes: the first x and y of each are the least (and the greatest) of all.
  __m128i lo = _mm_min_epi16(_mm256_castsi256_si128(least), _mm256_extracti128_si256(least, 1));
  __m128i hi = _mm_max_epi16(_mm256_castsi256_si128(greatest), _mm256_extracti128_si256(greatest, 1));
  lo = _mm_min_epi16(lo, _mm_shuffle_epi32(lo, 0x4e));
  hi = _mm_max_epi16(hi, _mm_shuffle_epi32(hi, 0x4e));
  lo = _mm_min_epi16(lo, _mm_shuffle_epi32(lo, 0xb1));
  hi = _mm_max_epi16(hi, _mm_shuffle_epi32(hi, 0xb1));
  // x1, y1, x2, y2 in turn, each a pixel further out (wrapping as 16 bits do).
  const __m128i corners = _mm_add_epi16(_mm_unpacklo_epi32(lo, hi), _mm_setr_epi16(-1, -1, 1, 1, 0, 0, 0, 0));
  kyScreenRect rect;
  rect.Clear();
  static_assert(offsetof(kyScreenRect, x1) == 0 && offsetof(kyScreenRect, y1) == 2 &&
                    offsetof(kyScreenRect, x2) == 4 && offsetof(kyScreenRect, y2) == 6,
                "the corners first, in that order");
  _mm_storel_epi64(reinterpret_cast<__m128i*>(&rect), corners);
  return rect;
}

__attribute__((target("avx2"))) kyScreenRect PointsScreenRectAVX2(const screenRectView_t& view, const kyVec5* points,
                                                                  int n, kyVec3* copyTo, int numCopied) {
  // Without the factors spread, one point at a time.
  if (!view.spread) return PointsScreenRectPlain(view, points, n, copyTo, numCopied);
  return ScreenRectInLanes(view, points, n, copyTo, numCopied);
}

// The factors across the lanes, in the rows PointsScreenRectAVX2 reads.
__attribute__((target("avx2"))) void SpreadFactorsAVX2(screenRectView_t& prepared) {
  for (int row = 0; row < 16; row++) {
    _mm256_store_ps(prepared.lanes[row], _mm256_broadcast_ss(&prepared.modelView[row]));
  }
  for (int k = 0; k < 4; k++) {
    const float* column = &prepared.projection[4 * k];
    _mm256_store_ps(prepared.lanes[PROJECTION_LANES + 3 * k], _mm256_broadcast_ss(&column[0]));
    _mm256_store_ps(prepared.lanes[PROJECTION_LANES + 3 * k + 1], _mm256_broadcast_ss(&column[1]));
    _mm256_store_ps(prepared.lanes[PROJECTION_LANES + 3 * k + 2], _mm256_broadcast_ss(&column[3]));
  }
}

#endif

}  // namespace

// Compiled once more for AVX2 (the same operations, with broadcasts from memory and in
// three-operand form), picked by the processor at load.
#if defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
kyScreenRect R_ViewScreenRect(const viewDef_t& view, const kyVec5* points, int n) {
  screenRectView_t matrices;  // its lanes are never spread nor read here
  R_PrepareScreenRect(view, matrices, false);
  return OneAtATime(matrices, points, n, nullptr, 0);
}

void R_PrepareScreenRect(const viewDef_t& view, screenRectView_t& prepared, bool manyRects) {
  prepared.modelView = view.worldEntity.modelViewMatrix;
  prepared.projection = view.projectionMatrix;
  prepared.width = static_cast<float>(view.viewport.x2 - view.viewport.x1);
  prepared.height = static_cast<float>(view.viewport.y2 - view.viewport.y1);
#if defined(__SSE2__)
  prepared.spread = manyRects && CPU_HasAVX2();
  if (prepared.spread) SpreadFactorsAVX2(prepared);
#else
  prepared.spread = false;
#endif
}

#if defined(__SSE2__)

kyScreenRect (*R_PointsScreenRect)(const screenRectView_t& view, const kyVec5* points, int n, kyVec3* copyTo,
                                   int numCopied) = CPU_HasAVX2() ? PointsScreenRectAVX2 : PointsScreenRectPlain;

void R_UseScreenRectLanesAVX2(bool wanted) {
  R_PointsScreenRect = wanted && CPU_HasAVX2() ? PointsScreenRectAVX2 : PointsScreenRectPlain;
}

#else

kyScreenRect (*R_PointsScreenRect)(const screenRectView_t& view, const kyVec5* points, int n, kyVec3* copyTo,
                                   int numCopied) = PointsScreenRectPlain;

void R_UseScreenRectLanesAVX2(bool) {}

#endif
