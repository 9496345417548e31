// The hull of two parts of one portal, as a monotone chain over the points sorted by their two
// coordinates in the portal's plane. The parts are read where they lie, the portal's axes and
// winding come worked out with the portal, and the chain keeps the points it compares in its own
// stack so each test reads them directly. Where the processor allows, a few points are sorted by
// counting in lanes how many come before each, and points whose bounding box has all four corners
// among them skip the chain (its answer is known then); both give what the plain sort and chain
// give, point for point.
#include "renderer/world/PortalHull.h"

#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "corelib/geometry/Winding.h"
#include "corelib/simd/ProcessorFeatures.h"
#include "renderer/world/MapGeometry.h"
#include "renderer/world/PortalLanes.h"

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

// The most points the lanes take: two groups of eight.
constexpr int HULL_LANE_POINTS = 16;

// Andrew's monotone chain over the points in the given (u, v) order: the lower then the upper
// half, counter-clockwise in (u, v), into out (room for 2n + 2 indices). Returns the hull's point
// count, or -1 when the chain is longer than its points (NaNs pop nothing). The stack holds each
// point's coordinates beside its index; its top two are also kept at hand, the second read back
// from the stack after a pop (below the stack's start lie two spare slots, read but never used).
//
// firstRun and lastRun (at least 1) are how many points at the order's start share its least u,
// and at its end its greatest. Where they are more than 1 the coordinates must all be finite and
// the least u below the greatest; the chain then passes over those runs where its answer there is
// known. At the start of the lower half, points of the least u rise in v: with the first point as
// second and another of that u on top, a third of that u makes a cross product of two exact
// zeros (each has a factor of u - u), and so pops the top; the first point of greater u makes
// 0 - (>= 0) * (> 0) <= 0, and pops it too. So the lower half stands, after that first point of
// greater u, as the first point and that one, with no test made: as if the run were the first
// point alone. The upper half starts on the run of the greatest u, falling in v from the last
// point, and is the same turned half a turn (the chain's arithmetic is symmetric under negating
// both coordinates). The runs at the other ends of the halves (the greatest u on the way up, the
// least on the way down) are left to the chain: there its tests compare products that round.
__attribute__((always_inline)) inline int MonotoneChain(const double* pu, const double* pv, const int* order, int n,
                                                        int firstRun, int lastRun, int* out) {
  if (n < 2) {
    if (n == 1) out[0] = order[0];
    return n;
  }
  double stackU[2 * R_HULL_MAX_POINTS + 4], stackV[2 * R_HULL_MAX_POINTS + 4];
  stackU[0] = stackU[1] = stackV[0] = stackV[1] = 0.0;
  double* const su = stackU + 2;
  double* const sv = stackV + 2;
  int k = 0;
  double topU = 0.0, topV = 0.0, secondU = 0.0, secondV = 0.0;
  auto push = [&](int q, double qu, double qv) {
    su[k] = qu, sv[k] = qv, out[k] = q;
    k++;
    secondU = topU, secondV = topV;
    topU = qu, topV = qv;
  };
  // A point once the stack holds floor points or more: pops while it turns clockwise or not at
  // all, down to floor - 1 points.
  auto step = [&](int q, int floor) {
    const double qu = pu[q], qv = pv[q];
    while ((topU - secondU) * (qv - secondV) - (topV - secondV) * (qu - secondU) <= 0.0) {
      k--;
      topU = secondU, topV = secondV;
      secondU = su[k - 2], secondV = sv[k - 2];
      if (k < floor) break;
    }
    push(q, qu, qv);
  };
  push(order[0], pu[order[0]], pv[order[0]]);
  push(order[firstRun], pu[order[firstRun]], pv[order[firstRun]]);  // the second point: no test
  for (int s = firstRun + 1; s < n; s++) step(order[s], 2);
  const int lower = k + 1;
  const int start = n - 1 - lastRun;
  push(order[start], pu[order[start]], pv[order[start]]);  // the upper half's second point: no test
  for (int s = start - 1; s >= 0; s--) step(order[s], lower);
  k--;  // the last point is the first again
  return k > n ? -1 : k;
}

// The chain's points into hull, turned to the portal's winding (it may turn the other way in
// (u, v)); point(i) is the point of index i.
template <typename Point>
__attribute__((always_inline)) inline void WindHull(const portalHullAxes_t& axes, Point point, const int* out, int k,
                                                    kyVec3* hull) {
  if (axes.reverse) {
    for (int i = 0; i < k; i++) hull[i] = point(out[k - 1 - i]);
  } else {
    for (int i = 0; i < k; i++) hull[i] = point(out[i]);
  }
}

int PlaneHullPlain(const portalHullAxes_t& axes, const kyVec3* a, int na, const kyVec3* b, int nb, kyVec3* hull) {
  const int n = na + nb;
  const int u = axes.u, v = axes.v;
  // The points' (u, v) in double, taken once: what every comparison and cross product reads.
  double pu[R_HULL_MAX_POINTS], pv[R_HULL_MAX_POINTS];
  const kyVec3* from[R_HULL_MAX_POINTS];
  for (int i = 0; i < na; i++) pu[i] = a[i][u], pv[i] = a[i][v], from[i] = a + i;
  for (int i = 0; i < nb; i++) pu[na + i] = b[i][u], pv[na + i] = b[i][v], from[na + i] = b + i;
  // Sorted by (u, v), equal points in their input order; n is small, so insertion.
  int order[R_HULL_MAX_POINTS];
  for (int i = 0; i < n; i++) {
    int j = i;
    while (j > 0 && (pu[order[j - 1]] > pu[i] || (pu[order[j - 1]] == pu[i] && pv[order[j - 1]] > pv[i]))) {
      order[j] = order[j - 1];
      j--;
    }
    order[j] = i;
  }
  int out[2 * R_HULL_MAX_POINTS + 2];
  const int k = MonotoneChain(pu, pv, order, n, 1, 1, out);
  if (k >= 0) WindHull(axes, [from](int i) { return *from[i]; }, out, k, hull);
  return k;
}

#if defined(__x86_64__)

// The point in lane i: the first part's in lanes 0-7, the second's in lanes 8-15. Worked out for
// the few points copied, rather than kept in a table filled for every point, whose loops (as
// long as the parts) end where no branch predictor can tell.
__attribute__((always_inline)) inline const kyVec3* LanePoint(const kyVec3* a, const kyVec3* b, int i) {
  return i < 8 ? a + i : b + (i - 8);
}

__attribute__((target("avx2"), always_inline)) inline float LaneMin(__m256 x) {
  x = _mm256_min_ps(x, _mm256_permute2f128_ps(x, x, 1));
  x = _mm256_min_ps(x, _mm256_shuffle_ps(x, x, _MM_SHUFFLE(1, 0, 3, 2)));
  x = _mm256_min_ps(x, _mm256_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm256_cvtss_f32(x);
}

__attribute__((target("avx2"), always_inline)) inline float LaneMax(__m256 x) {
  x = _mm256_max_ps(x, _mm256_permute2f128_ps(x, x, 1));
  x = _mm256_max_ps(x, _mm256_shuffle_ps(x, x, _MM_SHUFFLE(1, 0, 3, 2)));
  x = _mm256_max_ps(x, _mm256_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm256_cvtss_f32(x);
}

// Bit i for each of the sixteen lanes equal to x.
__attribute__((target("avx2"), always_inline)) inline uint32_t EqualBits(const __m256 (&p)[2], float x) {
  const __m256 line = _mm256_set1_ps(x);
  return static_cast<uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(p[0], line, _CMP_EQ_OQ))) |
         static_cast<uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(p[1], line, _CMP_EQ_OQ))) << 8;
}

// When the points' bounding box in (u, v) has all four of its corners among the points, the
// chain keeps exactly those corners, and nothing else, whatever its cross products round to. Two
// parts that together make a portal whose sides lie along the axes (the usual wall or floor
// opening) give such a box. Why the chain's answer is known then:
// - Every point lies in the box. Sorted by (u, v) the box's least corner comes first and its
//   greatest last. On the way up, v never falls from one stacked point to the next (a point lower
//   than the top makes a cross product whose two products are ordered so, by the monotony of
//   rounding); so the corner at (umax, vmin) finds every cross product <= 0 and pops the stack
//   down to the least corner. Points on the box's sides give cross products of exactly 0 (one
//   factor of each product is an exact 0) and are popped; so are the copies of a corner.
// - The way down is the same turned half a turn (the chain's arithmetic is symmetric under
//   negating both coordinates), ending on the corner at (umin, vmax).
// Of a corner's copies the chain keeps the first in the points' order for (umin, vmin) and
// (umin, vmax) and the last for (umax, vmin) and (umax, vmax): a later copy replaces an earlier
// stacked one (their cross product is 0), except where it would pop the start of a pass.
// The lanes past the points hold NaN. Returns the point count (4), or -1 when the points make no
// such box (infinities, an empty box, or a corner missing). Where it returns -1 it also gives the
// number of points of the least u and of the greatest, for the chain to pass over (see
// MonotoneChain), or 1 and 1 where the points are not all finite or share one u.
__attribute__((target("avx2"), always_inline)) inline int BoxCornerHull(const portalHullAxes_t& axes,
                                                                        const __m256 (&pu)[2], const __m256 (&pv)[2],
                                                                        const kyVec3* a, const kyVec3* b, kyVec3* hull,
                                                                        int& firstRun, int& lastRun) {
  // Min and max give their second operand where the first is NaN: the lanes past the points.
  const __m256 inf = _mm256_set1_ps(std::numeric_limits<float>::infinity());
  const __m256 negInf = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
  const float umin = LaneMin(_mm256_min_ps(_mm256_min_ps(pu[0], inf), _mm256_min_ps(pu[1], inf)));
  const float umax = LaneMax(_mm256_max_ps(_mm256_max_ps(pu[0], negInf), _mm256_max_ps(pu[1], negInf)));
  const float vmin = LaneMin(_mm256_min_ps(_mm256_min_ps(pv[0], inf), _mm256_min_ps(pv[1], inf)));
  const float vmax = LaneMax(_mm256_max_ps(_mm256_max_ps(pv[0], negInf), _mm256_max_ps(pv[1], negInf)));
  // Infinities would make the chain's differences NaN; a box of no area has fewer corners.
  constexpr float big = std::numeric_limits<float>::max();
  firstRun = lastRun = 1;
  if (!(umin >= -big && umax <= big && vmin >= -big && vmax <= big && umin < umax)) return -1;
  // Bit i for point i at each of the box's sides, then at each corner: (umin, vmin), (umax, vmin),
  // (umax, vmax), (umin, vmax).
  const uint32_t left = EqualBits(pu, umin), right = EqualBits(pu, umax);
  firstRun = __builtin_popcount(left), lastRun = __builtin_popcount(right);
  if (!(vmin < vmax)) return -1;
  const uint32_t bottom = EqualBits(pv, vmin), top = EqualBits(pv, vmax);
  const uint32_t at[4] = {left & bottom, right & bottom, right & top, left & top};
  if (!at[0] || !at[1] || !at[2] || !at[3]) return -1;
  const kyVec3* corners[4] = {LanePoint(a, b, __builtin_ctz(at[0])), LanePoint(a, b, 31 - __builtin_clz(at[1])),
                              LanePoint(a, b, 31 - __builtin_clz(at[2])), LanePoint(a, b, __builtin_ctz(at[3]))};
  for (int i = 0; i < 4; i++) hull[i] = *corners[axes.reverse ? 3 - i : i];
  return 4;
}

// All ones in the lanes that the point of u ju comes before: those greater in u, and those equal in
// u where vBefore is set.
__attribute__((target("avx2"), always_inline)) inline __m256i Before(__m256 ju, __m256 u, __m256 vBefore) {
  return _mm256_castps_si256(
      _mm256_or_ps(_mm256_cmp_ps(ju, u, _CMP_LT_OQ), _mm256_and_ps(_mm256_cmp_ps(ju, u, _CMP_EQ_OQ), vBefore)));
}

// All ones in the lanes after lane r, for each r.
struct lanesAfter_t {
  alignas(32) int32_t at[8][8];
};
constexpr lanesAfter_t MakeLanesAfter() {
  lanesAfter_t t{};
  for (int r = 0; r < 8; r++) {
    for (int i = 0; i < 8; i++) t.at[r][i] = i > r ? -1 : 0;
  }
  return t;
}
constexpr lanesAfter_t lanesAfter = MakeLanesAfter();

// One coordinate of up to eight points of three floats, one a lane: lane i takes float 3i + c of
// the three groups of eight floats, from the group (3i + c) / 8.
struct laneDeal_t {
  // The lane of its group a lane's float is in, in the low bits the permutation reads, with the
  // sign bit set where that is the second group.
  alignas(32) int32_t from[8];
  alignas(32) int32_t third[8];  // all ones where that is the third group
};
constexpr laneDeal_t MakeLaneDeal(int c) {
  laneDeal_t d{};
  for (int i = 0; i < 8; i++) {
    d.from[i] = (3 * i + c) % 8 | ((3 * i + c) / 8 == 1 ? INT32_MIN : 0);
    d.third[i] = (3 * i + c) / 8 == 2 ? -1 : 0;
  }
  return d;
}
constexpr laneDeal_t laneDeals[3] = {MakeLaneDeal(0), MakeLaneDeal(1), MakeLaneDeal(2)};

__attribute__((target("avx2"), always_inline)) inline __m256 DealLanes(const __m256 (&floats)[3], int c,
                                                                        __m256 padding) {
  const laneDeal_t& d = laneDeals[c];
  const __m256i from = _mm256_load_si256(reinterpret_cast<const __m256i*>(d.from));
  __m256 x = _mm256_permutevar8x32_ps(floats[0], from);
  x = R_BlendBySign(x, _mm256_permutevar8x32_ps(floats[1], from), _mm256_castsi256_ps(from));
  x = R_BlendBySign(x, _mm256_permutevar8x32_ps(floats[2], from),
                    _mm256_castsi256_ps(_mm256_load_si256(reinterpret_cast<const __m256i*>(d.third))));
  return _mm256_or_ps(x, padding);  // all ones is a NaN
}

// The u and v of a part of up to eight points, one a lane, NaN past its points. Only the part's
// own floats are read.
__attribute__((target("avx2"), always_inline)) inline void LoadPartLanes(const portalHullAxes_t& axes,
                                                                          const kyVec3* p, int count, __m256& pu,
                                                                          __m256& pv) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const float* f = reinterpret_cast<const float*>(p);
  const int floats = 3 * count;
  __m256 groups[3];
  for (int g = 0; g < 3; g++) {
    const __m256i wanted = _mm256_cmpgt_epi32(_mm256_set1_epi32(floats - 8 * g), lane);
    groups[g] = _mm256_maskload_ps(floats > 8 * g ? f + 8 * g : f, wanted);  // no address past the part
  }
  const __m256 padding = _mm256_castsi256_ps(_mm256_cmpgt_epi32(lane, _mm256_set1_epi32(count - 1)));
  pu = DealLanes(groups, axes.u, padding);
  pv = DealLanes(groups, axes.v, padding);
}

// The first part in lanes 0-7, the second in lanes 8-15: lane order is the points' order.
__attribute__((target("avx2"))) int PlaneHullLanes(const portalHullAxes_t& axes, const kyVec3* a, int na,
                                                   const kyVec3* b, int nb, kyVec3* hull) {
  if (na > 8 || nb > 8) return PlaneHullPlain(axes, a, na, b, nb, hull);
  const int n = na + nb;
  __m256 pu[2], pv[2];
  LoadPartLanes(axes, a, na, pu[0], pv[0]);
  LoadPartLanes(axes, b, nb, pu[1], pv[1]);
  const uint32_t points = ((1u << na) - 1) | (((1u << nb) - 1) << 8);
  // The insertion sort orders NaNs its own way: those go the plain way.
  uint32_t nans = 0;
  for (int g = 0; g < 2; g++) {
    nans |= static_cast<uint32_t>(_mm256_movemask_ps(_mm256_cmp_ps(pu[g], pv[g], _CMP_UNORD_Q))) << (8 * g);
  }
  if (nans & points) return PlaneHullPlain(axes, a, na, b, nb, hull);
  int firstRun, lastRun;
  const int corners = BoxCornerHull(axes, pu, pv, a, b, hull, firstRun, lastRun);
  if (corners >= 0) return corners;
  // Each point's place in the order by (u, v), then input order: how many points come before it.
  // With no NaNs that is the order the plain (stable) sort makes.
  alignas(32) float fu[HULL_LANE_POINTS], fv[HULL_LANE_POINTS];
  for (int g = 0; g < 2; g++) _mm256_store_ps(fu + 8 * g, pu[g]), _mm256_store_ps(fv + 8 * g, pv[g]);
  // Point j comes before lane i when it is less in u, or equal in u and less in v, or equal in both
  // and earlier: so in v it is less or equal for the lanes after j and less for those before it, and
  // the second group's lanes all come after the first's.
  const __m256i laneIndex = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i place0 = _mm256_setzero_si256(), place1 = _mm256_setzero_si256();
  const __m256 pu0 = pu[0], pu1 = pu[1], pv0 = pv[0], pv1 = pv[1];
  for (uint32_t rest = points & 0xffu; rest; rest &= rest - 1) {
    const int j = __builtin_ctz(rest);
    const __m256 ju = _mm256_set1_ps(fu[j]), jv = _mm256_set1_ps(fv[j]);
    const __m256 after = _mm256_load_ps(reinterpret_cast<const float*>(lanesAfter.at[j]));
    const __m256 v0 = R_BlendBySign(_mm256_cmp_ps(jv, pv0, _CMP_LT_OQ), _mm256_cmp_ps(jv, pv0, _CMP_LE_OQ), after);
    place0 = _mm256_sub_epi32(place0, Before(ju, pu0, v0));
    place1 = _mm256_sub_epi32(place1, Before(ju, pu1, _mm256_cmp_ps(jv, pv1, _CMP_LE_OQ)));
  }
  for (uint32_t rest = points >> 8; rest; rest &= rest - 1) {
    const int j = 8 + __builtin_ctz(rest);
    const __m256 ju = _mm256_set1_ps(fu[j]), jv = _mm256_set1_ps(fv[j]);
    const __m256 after = _mm256_load_ps(reinterpret_cast<const float*>(lanesAfter.at[j - 8]));
    const __m256 v1 = R_BlendBySign(_mm256_cmp_ps(jv, pv1, _CMP_LT_OQ), _mm256_cmp_ps(jv, pv1, _CMP_LE_OQ), after);
    place0 = _mm256_sub_epi32(place0, Before(ju, pu0, _mm256_cmp_ps(jv, pv0, _CMP_LT_OQ)));
    place1 = _mm256_sub_epi32(place1, Before(ju, pu1, v1));
  }
  // The lanes past the points take places past the order's end, so every lane is written in turn.
  const __m256i spare = _mm256_setr_epi32(16, 17, 18, 19, 20, 21, 22, 23);
  const __m256i pad0 = _mm256_cmpgt_epi32(laneIndex, _mm256_set1_epi32(na - 1));
  const __m256i pad1 = _mm256_cmpgt_epi32(laneIndex, _mm256_set1_epi32(nb - 1));
  alignas(32) int32_t places[HULL_LANE_POINTS];
  _mm256_store_si256(reinterpret_cast<__m256i*>(places), _mm256_blendv_epi8(place0, spare, pad0));
  _mm256_store_si256(reinterpret_cast<__m256i*>(places + 8),
                     _mm256_blendv_epi8(place1, _mm256_add_epi32(spare, _mm256_set1_epi32(8)), pad1));
  int order[2 * HULL_LANE_POINTS];
  for (int i = 0; i < HULL_LANE_POINTS; i++) order[places[i]] = i;
  // Every lane in double, those past the points too (they are never read).
  alignas(32) double du[HULL_LANE_POINTS], dv[HULL_LANE_POINTS];
  for (int g = 0; g < 2; g++) {
    _mm256_store_pd(du + 8 * g, _mm256_cvtps_pd(_mm256_castps256_ps128(pu[g])));
    _mm256_store_pd(du + 8 * g + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(pu[g], 1)));
    _mm256_store_pd(dv + 8 * g, _mm256_cvtps_pd(_mm256_castps256_ps128(pv[g])));
    _mm256_store_pd(dv + 8 * g + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(pv[g], 1)));
  }
  int out[2 * HULL_LANE_POINTS + 2];
  const int k = MonotoneChain(du, dv, order, n, firstRun, lastRun, out);
  if (k >= 0) WindHull(axes, [a, b](int i) { return *LanePoint(a, b, i); }, out, k, hull);
  return k;
}

#endif

#if defined(__x86_64__)
int (*planeHull)(const portalHullAxes_t& axes, const kyVec3* a, int na, const kyVec3* b, int nb,
                 kyVec3* hull) = CPU_HasAVX2() ? PlaneHullLanes : PlaneHullPlain;
#else
int (*planeHull)(const portalHullAxes_t& axes, const kyVec3* a, int na, const kyVec3* b, int nb,
                 kyVec3* hull) = PlaneHullPlain;
#endif

}  // namespace

int R_PortalPlaneHull(const portalHullAxes_t& axes, const kyVec3* a, int na, const kyVec3* b, int nb, kyVec3* hull) {
  if (na < 0 || nb < 0 || na + nb > R_HULL_MAX_POINTS) return -1;
  return planeHull(axes, a, na, b, nb, hull);
}

void R_UsePortalHullLanesAVX2(bool wanted) {
#if defined(__x86_64__)
  planeHull = wanted && CPU_HasAVX2() ? PlaneHullLanes : PlaneHullPlain;
#else
  (void)wanted;
#endif
}
