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
  R_WidenScreenRectInLanes(view.lanes, view.width, view.height, x, y, z, least, greatest);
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
  return R_ScreenRectOfLanes(least, greatest);
}

__attribute__((target("avx2"))) kyScreenRect PointsScreenRectAVX2(const screenRectView_t& view, const kyVec5* points,
                                                                  int n, kyVec3* copyTo, int numCopied) {
  // Without the factors spread, one point at a time.
  if (!view.spread) return PointsScreenRectPlain(view, points, n, copyTo, numCopied);
  return ScreenRectInLanes(view, points, n, copyTo, numCopied);
}

static_assert(sizeof(screenRectView_t::lanes) / sizeof(screenRectView_t::lanes[0]) == R_SCREEN_RECT_LANES,
              "a row for each spread factor");

// The factors across the lanes, in the rows PointsScreenRectAVX2 and the lane clip read.
__attribute__((target("avx2"))) void SpreadFactorsAVX2(screenRectView_t& prepared) {
  for (int row = 0; row < 16; row++) {
    _mm256_store_ps(prepared.lanes[row], _mm256_broadcast_ss(&prepared.modelView[row]));
  }
  for (int k = 0; k < 4; k++) {
    const float* column = &prepared.projection[4 * k];
    _mm256_store_ps(prepared.lanes[R_PROJECTION_LANES + 3 * k], _mm256_broadcast_ss(&column[0]));
    _mm256_store_ps(prepared.lanes[R_PROJECTION_LANES + 3 * k + 1], _mm256_broadcast_ss(&column[1]));
    _mm256_store_ps(prepared.lanes[R_PROJECTION_LANES + 3 * k + 2], _mm256_broadcast_ss(&column[3]));
  }
  // Two factors a row, a half each, for four points held in both halves.
  float(*halves)[8] = prepared.lanes + R_HALF_LANES;
  for (int r = 0; r < 4; r++) {
    _mm256_store_ps(halves[r], _mm256_set_m128(_mm_set1_ps(prepared.modelView[4 * r + 1]),
                                               _mm_set1_ps(prepared.modelView[4 * r])));
    _mm256_store_ps(halves[4 + r], _mm256_set_m128(_mm_set1_ps(prepared.modelView[4 * r + 3]),
                                                   _mm_set1_ps(prepared.modelView[4 * r + 2])));
    _mm256_store_ps(halves[8 + r], _mm256_set_m128(_mm_set1_ps(prepared.projection[4 * r + 1]),
                                                   _mm_set1_ps(prepared.projection[4 * r])));
  }
  _mm256_store_ps(halves[12], _mm256_set_m128(_mm_set1_ps(prepared.height), _mm_set1_ps(prepared.width)));
}

#endif

}  // namespace

namespace {

__attribute__((always_inline)) inline kyScreenRect ViewScreenRect(const viewDef_t& view, const kyVec5* points, int n) {
  screenRectView_t matrices;  // its lanes are never spread nor read here
  R_PrepareScreenRect(view, matrices, false);
  return OneAtATime(matrices, points, n, nullptr, 0);
}

#if defined(__x86_64__)
// The same operations compiled for AVX2, with broadcasts from memory and in three-operand form.
// Picked by a test of the processor rather than by a resolver the loader runs: a resolver runs
// before a sanitizer's runtime is set up and dies in its instrumentation.
__attribute__((target("avx2"))) kyScreenRect ViewScreenRectAVX2(const viewDef_t& view, const kyVec5* points, int n) {
  return ViewScreenRect(view, points, n);
}
#endif

}  // namespace

kyScreenRect R_ViewScreenRect(const viewDef_t& view, const kyVec5* points, int n) {
#if defined(__x86_64__)
  if (CPU_HasAVX2()) return ViewScreenRectAVX2(view, points, n);
#endif
  return ViewScreenRect(view, points, n);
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
