// The hull of two parts of one portal, as a monotone chain over the points sorted by their two
// coordinates in the portal's plane. The parts are read where they lie, the portal's axes and
// winding come worked out with the portal, and the chain keeps the points it compares in its own
// stack so each test reads them directly.
#include "renderer/world/PortalHull.h"

#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "corelib/geometry/Winding.h"
#include "corelib/simd/ProcessorFeatures.h"
#include "renderer/world/MapGeometry.h"

static_assert(R_HULL_MAX_POINTS == 2 * MAX_POINTS_ON_WINDING, "two parts of a winding's greatest size");

portalHullAxes_t R_PortalHullAxes(const areaPortal_t& portal) {
  const kyVec3& normal = portal.plane.Normal();
  int drop = 0;
  for (int i = 1; i < 3; i++) {
    if (std::fabs(normal[i]) > std::fabs(normal[drop])) drop = i;
  }
  portalHullAxes_t axes;
  axes.u = static_cast<uint8_t>((drop + 1) % 3);
  axes.v = static_cast<uint8_t>((drop + 2) % 3);
  const kyWinding& w = *portal.w;
  double area = 0.0;
  for (int i = 0; i < w.GetNumPoints(); i++) {
    const kyVec5& a = w[i];
    const kyVec5& b = w[(i + 1) % w.GetNumPoints()];
    area += static_cast<double>(a.ToVec3()[axes.u]) * b.ToVec3()[axes.v] -
            static_cast<double>(b.ToVec3()[axes.u]) * a.ToVec3()[axes.v];
  }
  axes.reverse = area < 0.0;
  return axes;
}

namespace {

// Sorts the n points by (u, v), equal points in their input order: each point is put in one at a
// time. A NaN compares as nothing, which this order keeps to. Floats compare as their doubles.
void SortByInsertion(const float* pu, const float* pv, int n, int* order) {
  for (int i = 0; i < n; i++) {
    int j = i;
    while (j > 0 && (pu[order[j - 1]] > pu[i] || (pu[order[j - 1]] == pu[i] && pv[order[j - 1]] > pv[i]))) {
      order[j] = order[j - 1];
      j--;
    }
    order[j] = i;
  }
}

#if defined(__x86_64__)
// Whether point j comes before the eight points i by (u, v), or equal and before them in the input.
__attribute__((target("avx2"), always_inline)) inline __m256 Before(__m256 uj, __m256 vj, __m256 index, __m256 ui,
                                                                   __m256 vi, __m256 self) {
  const __m256 tied = _mm256_and_ps(_mm256_cmp_ps(vj, vi, _CMP_EQ_OQ), _mm256_cmp_ps(index, self, _CMP_LT_OQ));
  const __m256 sameU =
      _mm256_and_ps(_mm256_cmp_ps(uj, ui, _CMP_EQ_OQ), _mm256_or_ps(_mm256_cmp_ps(vj, vi, _CMP_LT_OQ), tied));
  return _mm256_or_ps(_mm256_cmp_ps(uj, ui, _CMP_LT_OQ), sameU);
}

// The same order from each point's place: the count of the points before it. Sixteen points' places
// at a time, each compared with every point, with no branch on the data (putting points in one at a
// time mispredicts about one branch a point). False, with nothing sorted, when a coordinate is NaN.
// pu and pv are readable, and zero, up to n rounded up to sixteen.
__attribute__((target("avx2"))) bool SortByPlacesAVX2(const float* pu, const float* pv, int n, int* order) {
  __m256 nan = _mm256_setzero_ps();
  for (int i = 0; i < n; i += 8) {
    const __m256 u = _mm256_loadu_ps(pu + i), v = _mm256_loadu_ps(pv + i);
    nan = _mm256_or_ps(nan, _mm256_cmp_ps(u, v, _CMP_UNORD_Q));
  }
  if (_mm256_movemask_ps(nan)) return false;
  const __m256 one = _mm256_set1_ps(1.0f), eight = _mm256_set1_ps(8.0f);
  for (int first = 0; first < n; first += 16) {
    const __m256 u0 = _mm256_loadu_ps(pu + first), v0 = _mm256_loadu_ps(pv + first);
    const __m256 u1 = _mm256_loadu_ps(pu + first + 8), v1 = _mm256_loadu_ps(pv + first + 8);
    const __m256 self0 =
        _mm256_add_ps(_mm256_set1_ps(static_cast<float>(first)), _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 self1 = _mm256_add_ps(self0, eight);
    __m256 index = _mm256_setzero_ps();
    __m256i count0 = _mm256_setzero_si256(), count1 = _mm256_setzero_si256();
    for (int j = 0; j < n; j++) {
      const __m256 uj = _mm256_broadcast_ss(pu + j), vj = _mm256_broadcast_ss(pv + j);
      count0 = _mm256_sub_epi32(count0, _mm256_castps_si256(Before(uj, vj, index, u0, v0, self0)));
      count1 = _mm256_sub_epi32(count1, _mm256_castps_si256(Before(uj, vj, index, u1, v1, self1)));
      index = _mm256_add_ps(index, one);
    }
    alignas(32) int32_t places[16];
    _mm256_store_si256(reinterpret_cast<__m256i*>(places), count0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(places + 8), count1);
    const int lanes = n - first < 16 ? n - first : 16;
    for (int l = 0; l < lanes; l++) order[places[l]] = first + l;
  }
  return true;
}
#endif

bool hullLanesAVX2 = CPU_HasAVX2();

}  // namespace

bool R_UseHullLanesAVX2(bool wanted) {
  hullLanesAVX2 = wanted && CPU_HasAVX2();
  return hullLanesAVX2;
}

int R_PortalPlaneHull(const portalHullAxes_t& axes, const kyVec3* a, int na, const kyVec3* b, int nb, kyVec3* hull) {
  const int n = na + nb;
  if (na < 0 || nb < 0 || n > R_HULL_MAX_POINTS) return -1;
  const int u = axes.u, v = axes.v;
  // The points' (u, v), taken once (zeros after them up to sixteen more): what every comparison
  // reads, and in double what every cross product does.
  float pu[R_HULL_MAX_POINTS + 16], pv[R_HULL_MAX_POINTS + 16];
  const kyVec3* from[R_HULL_MAX_POINTS];
  for (int i = 0; i < na; i++) pu[i] = a[i][u], pv[i] = a[i][v], from[i] = a + i;
  for (int i = 0; i < nb; i++) pu[na + i] = b[i][u], pv[na + i] = b[i][v], from[na + i] = b + i;
  for (int i = n; i < n + 16; i++) pu[i] = pv[i] = 0.0f;
  // Sorted by (u, v), equal points in their input order.
  int order[R_HULL_MAX_POINTS];
#if defined(__x86_64__)
  if (!hullLanesAVX2 || !SortByPlacesAVX2(pu, pv, n, order)) SortByInsertion(pu, pv, n, order);
#else
  SortByInsertion(pu, pv, n, order);
#endif
  // Andrew's monotone chain: the lower then the upper half, counter-clockwise in (u, v). The stack
  // holds each point's coordinates beside its index.
  double su[2 * R_HULL_MAX_POINTS + 2], sv[2 * R_HULL_MAX_POINTS + 2];
  int out[2 * R_HULL_MAX_POINTS + 2];
  int k = 0;
  auto cross = [&](double qu, double qv) {
    return (su[k - 1] - su[k - 2]) * (qv - sv[k - 2]) - (sv[k - 1] - sv[k - 2]) * (qu - su[k - 2]);
  };
  for (int s = 0; s < n; s++) {
    const int q = order[s];
    const double qu = pu[q], qv = pv[q];
    while (k >= 2 && cross(qu, qv) <= 0.0) k--;
    su[k] = qu, sv[k] = qv, out[k] = q;
    k++;
  }
  for (int s = n - 2, lower = k + 1; s >= 0; s--) {
    const int q = order[s];
    const double qu = pu[q], qv = pv[q];
    while (k >= lower && cross(qu, qv) <= 0.0) k--;
    su[k] = qu, sv[k] = qv, out[k] = q;
    k++;
  }
  if (n > 1) k--;  // the last point is the first again
  // A chain longer than its points (NaNs pop nothing) is no hull.
  if (k > n) return -1;
  // The portal's winding turns the other way in (u, v): reverse.
  if (axes.reverse) {
    for (int i = 0; i < k; i++) hull[i] = *from[out[k - 1 - i]];
  } else {
    for (int i = 0; i < k; i++) hull[i] = *from[out[i]];
  }
  return k;
}
