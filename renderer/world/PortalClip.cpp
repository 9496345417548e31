// Clipping what is seen of a portal by every plane it is seen through, with the part held across
// the lanes of a register a coordinate: its points are converted to double once a clip and sided
// plane after plane up to the first that cuts them, and the cut part is made by reordering lanes,
// with no branch on which points are kept or where the crossings go. Every distance, crossing and snap is
// the same operation as one plane at a time, so the results are the same bits. The flow that reads
// only where a part lies on the screen has it clipped in x, y and z alone, its rectangle taken from
// the lanes as they stand.
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "corelib/simd/ProcessorFeatures.h"
#include "renderer/world/PortalLanes.h"
#include "renderer/world/RenderWorldLocal.h"

#if defined(__x86_64__)

namespace {

constexpr int LANES = R_LANE_PART_POINTS;
static_assert(LANES == 8, "a part is one register of floats a coordinate");

// A part of up to eight points, a register a coordinate; lanes past its count hold copies of its
// points, so every lane holds a point of the part. A part of up to four points holds its points in
// both halves of the register, so that its cut takes every lane's point and crossing within the
// lane's own half, which costs a fraction of a move across halves.
struct lanePart_t {
  __m256 x, y, z, s, t;
};

// For each set of four points' slots (a point and the crossing after it, a bit each), the slots in
// order, a byte each: point k is k, the crossing after it 8 + k.
struct slotPack_t {
  uint64_t bytes[256];
  constexpr slotPack_t() : bytes() {
    for (int mask = 0; mask < 256; mask++) {
      uint64_t v = 0;
      int count = 0;
      for (int slot = 0; slot < 8; slot++) {
        if (mask >> slot & 1) v |= static_cast<uint64_t>(slot & 1 ? 8 + slot / 2 : slot / 2) << (8 * count++);
      }
      bytes[mask] = v;
    }
  }
};

// Each bit k of a byte moved to bit 2k.
struct spread_t {
  uint16_t bits[256];
  constexpr spread_t() : bits() {
    for (int mask = 0; mask < 256; mask++) {
      uint16_t v = 0;
      for (int k = 0; k < 8; k++) v |= static_cast<uint16_t>((mask >> k & 1) << (2 * k));
      bits[mask] = v;
    }
  }
};

// For a part of m points, two to five, for each set of points beyond the plane and set within it
// (bits 0 to m - 1 and m to 2m - 1 of the index, from first[m] on), the slots of the cut part in
// order as slotPack_t gives them, the first again in the bytes past them, and their count.
struct smallCut_t {
  uint64_t order[1360];
  uint8_t count[1360];
  int32_t first[6];
  constexpr smallCut_t() : order(), count(), first{0, 0, 0, 16, 80, 336} {
    for (int m = 2; m <= 5; m++) {
      const uint32_t all = (1u << m) - 1;
      for (uint32_t sides = 0; sides < 1u << (2 * m); sides++) {
        const uint32_t beyond = sides & all, within = sides >> m;
        const uint32_t crosses = (within & ((beyond >> 1) | ((beyond & 1) << (m - 1)))) |
                                 (beyond & ((within >> 1) | ((within & 1) << (m - 1))));
        const uint32_t keep = ~beyond & all;
        uint64_t v = 0;
        int n = 0;
        for (int point = 0; point < m; point++) {
          if (keep >> point & 1) v |= static_cast<uint64_t>(point) << (8 * n++);
          if (crosses >> point & 1) v |= static_cast<uint64_t>(8 + point) << (8 * n++);
        }
        for (int k = n; k > 0 && k < 8; k++) v |= (v & 0xff) << (8 * k);
        // A cut part of up to four points holds its points in both halves of the lanes.
        order[first[m] + sides] = n <= 4 ? (v & 0xffffffffu) * 0x100000001ull : v;
        count[first[m] + sides] = static_cast<uint8_t>(n);
      }
    }
  }
};

// For each count of points, where each point's next point lies as the pairs of floats of two
// registers of four doubles: lanes 0-3 for points 0-3 and lanes 4-7 for points 4-7; index bit 3
// picks the second register. The point after the last is the first; points past the count take
// the first.
struct nextPairs_t {
  alignas(32) int32_t lanes[LANES + 1][2][8];
  constexpr nextPairs_t() : lanes() {
    for (int m = 0; m <= LANES; m++) {
      for (int k = 0; k < LANES; k++) {
        const int next = k + 1 < m ? k + 1 : 0;
        const int pair = 2 * (next & 3) + (next >= 4 ? 8 : 0);
        lanes[m][k / 4][2 * (k & 3)] = pair;
        lanes[m][k / 4][2 * (k & 3) + 1] = pair + 1;
      }
    }
  }
};

// For each count of points, the lane of each lane's next point: in the lanes of a part of more than
// four points, and within each half for a part of up to four (lane 0 of its half after its last).
struct nextLanes_t {
  alignas(32) int32_t lanes[2][LANES + 1][LANES];
  constexpr nextLanes_t() : lanes() {
    for (int m = 0; m <= LANES; m++) {
      for (int k = 0; k < LANES; k++) {
        lanes[1][m][k] = k + 1 < m ? k + 1 : 0;
        lanes[0][m][k] = (k & 3) + 1 < m ? (k & 3) + 1 : 0;
      }
    }
  }
};

// The clip's tables in one object, which it reaches from one register.
struct clipTables_t {
  smallCut_t smallCuts;
  nextPairs_t nextPairs;
  nextLanes_t nextLanes;
  slotPack_t slots;
  spread_t spread;
  // Where the low float of each of four doubles lies, in both halves.
  alignas(32) int32_t evenFloats[8];
};
constexpr clipTables_t TABLES = {smallCut_t(), nextPairs_t(), nextLanes_t(), slotPack_t(), spread_t(),
                                 {0, 2, 4, 6, 0, 2, 4, 6}};

template <typename T>
__attribute__((target("avx2"), always_inline)) inline __m256i Load256(const T* v) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(v));
}

// Four points' x, y, z and s across four lanes, and their t.
__attribute__((target("avx2"), always_inline)) inline void LoadFour(const kyVec5* p, int first, int last, __m128& x,
                                                                    __m128& y, __m128& z, __m128& s, __m128& t) {
  const kyVec5& q0 = p[first < last ? first : last];
  const kyVec5& q1 = p[first + 1 < last ? first + 1 : last];
  const kyVec5& q2 = p[first + 2 < last ? first + 2 : last];
  const kyVec5& q3 = p[first + 3 < last ? first + 3 : last];
  x = _mm_loadu_ps(&q0.x);
  y = _mm_loadu_ps(&q1.x);
  z = _mm_loadu_ps(&q2.x);
  s = _mm_loadu_ps(&q3.x);
  _MM_TRANSPOSE4_PS(x, y, z, s);
  t = _mm_setr_ps(q0.t, q1.t, q2.t, q3.t);
}

// The n points (1 to 8) into the lanes, with their s and t when ST.
template <bool ST>
__attribute__((target("avx2"), always_inline)) inline void LoadPart(const kyVec5* p, int n, lanePart_t& part) {
  if constexpr (!ST) {
    // Each lane's row of x, y, z and s as the lanes of the screen rectangle read them.
    const int16_t* at = R_LANE_ROW_STARTS.at[n];
    const char* base = reinterpret_cast<const char*>(p);
    auto row = [&](int k) { return _mm_loadu_ps(reinterpret_cast<const float*>(base + at[k])); };
    // A part of four or more points, nearly all, takes its first four where they lie.
    auto first = [&](int k) { return _mm_loadu_ps(&p[k].x); };
    __m256 t0, t1, t2, t3;
    if (n == 4) {
      t0 = _mm256_set_m128(first(0), first(0));
      t1 = _mm256_set_m128(first(1), first(1));
      t2 = _mm256_set_m128(first(2), first(2));
      t3 = _mm256_set_m128(first(3), first(3));
    } else if (n < 4) {
      t0 = _mm256_set_m128(row(0), row(0));
      t1 = _mm256_set_m128(row(1), row(1));
      t2 = _mm256_set_m128(row(2), row(2));
      t3 = _mm256_set_m128(row(3), row(3));
    } else {
      t0 = _mm256_set_m128(row(4), first(0));
      t1 = _mm256_set_m128(row(5), first(1));
      t2 = _mm256_set_m128(row(6), first(2));
      t3 = _mm256_set_m128(row(7), first(3));
    }
    R_RowsToCoordinates<false>(t0, t1, t2, t3, part.x, part.y, part.z);
    return;
  }
  __m128 x, y, z, s, t;
  // Parts of four or more points, nearly all, take their first four as they lie.
  if (n >= 4) {
    LoadFour(p, 0, 3, x, y, z, s, t);
  } else {
    LoadFour(p, 0, n - 1, x, y, z, s, t);
  }
  if (n <= 4) {
    part.x = _mm256_set_m128(x, x);
    part.y = _mm256_set_m128(y, y);
    part.z = _mm256_set_m128(z, z);
    part.s = _mm256_set_m128(s, s);
    part.t = _mm256_set_m128(t, t);
    return;
  }
  __m128 x1, y1, z1, s1, t1;
  LoadFour(p, 4, n - 1, x1, y1, z1, s1, t1);
  part.x = _mm256_set_m128(x1, x);
  part.y = _mm256_set_m128(y1, y);
  part.z = _mm256_set_m128(z1, z);
  part.s = _mm256_set_m128(s1, s);
  part.t = _mm256_set_m128(t1, t);
}

// Writes the lanes' points, the first four or all eight (out has room for eight).
__attribute__((target("avx2"))) void StorePart(const lanePart_t& part, int m, kyVec5* out) {
  // Two four-by-four transposes side by side: lane half 0 holds points 0-3, half 1 points 4-7.
  const __m256 xy0 = _mm256_unpacklo_ps(part.x, part.y), xy1 = _mm256_unpackhi_ps(part.x, part.y);
  const __m256 zs0 = _mm256_unpacklo_ps(part.z, part.s), zs1 = _mm256_unpackhi_ps(part.z, part.s);
  const __m256 r0 = _mm256_shuffle_ps(xy0, zs0, 0x44), r1 = _mm256_shuffle_ps(xy0, zs0, 0xee);
  const __m256 r2 = _mm256_shuffle_ps(xy1, zs1, 0x44), r3 = _mm256_shuffle_ps(xy1, zs1, 0xee);
  alignas(32) float t[8];
  _mm256_store_ps(t, part.t);
  _mm_storeu_ps(&out[0].x, _mm256_castps256_ps128(r0));
  out[0].t = t[0];
  _mm_storeu_ps(&out[1].x, _mm256_castps256_ps128(r1));
  out[1].t = t[1];
  _mm_storeu_ps(&out[2].x, _mm256_castps256_ps128(r2));
  out[2].t = t[2];
  _mm_storeu_ps(&out[3].x, _mm256_castps256_ps128(r3));
  out[3].t = t[3];
  if (m <= 4) return;
  _mm_storeu_ps(&out[4].x, _mm256_extractf128_ps(r0, 1));
  out[4].t = t[4];
  _mm_storeu_ps(&out[5].x, _mm256_extractf128_ps(r1, 1));
  out[5].t = t[5];
  _mm_storeu_ps(&out[6].x, _mm256_extractf128_ps(r2, 1));
  out[6].t = t[6];
  _mm_storeu_ps(&out[7].x, _mm256_extractf128_ps(r3, 1));
  out[7].t = t[7];
}

// Lane K of v in every lane.
template <int K>
__attribute__((target("avx2"), always_inline)) inline __m256 Spread(__m128 v) {
  return _mm256_broadcastss_ps(_mm_permute_ps(v, K * 0x55));
}

// The part's points in double, as one plane at a time takes them: points 0-3, then 4-7.
struct doublePart_t {
  __m256d x0, y0, z0, x1, y1, z1;
};
template <bool WIDE>
__attribute__((target("avx2"), always_inline)) inline doublePart_t InDouble(const lanePart_t& part) {
  doublePart_t q;
  q.x0 = _mm256_cvtps_pd(_mm256_castps256_ps128(part.x));
  q.y0 = _mm256_cvtps_pd(_mm256_castps256_ps128(part.y));
  q.z0 = _mm256_cvtps_pd(_mm256_castps256_ps128(part.z));
  q.x1 = WIDE ? _mm256_cvtps_pd(_mm256_extractf128_ps(part.x, 1)) : q.x0;
  q.y1 = WIDE ? _mm256_cvtps_pd(_mm256_extractf128_ps(part.y, 1)) : q.y0;
  q.z1 = WIDE ? _mm256_cvtps_pd(_mm256_extractf128_ps(part.z, 1)) : q.z0;
  return q;
}

// Which of the part's points lie beyond the plane and which within it (a bit each, the lanes past
// the part's points included), and d0 and d1 their distances from it, points 0-3 and 4-7 (d1 is d0
// in half the lanes).
template <bool WIDE>
__attribute__((target("avx2"), always_inline)) inline void SidePlane(const doublePart_t& q, const kyPlane& plane,
                                                                     uint32_t& bp, uint32_t& wp, __m256d& d0,
                                                                     __m256d& d1) {
  const __m256d zero = _mm256_setzero_pd();
  const __m256d abcd = _mm256_cvtps_pd(_mm_loadu_ps(&plane.a));
  const __m256d a = _mm256_permute4x64_pd(abcd, 0x00), b = _mm256_permute4x64_pd(abcd, 0x55);
  const __m256d c = _mm256_permute4x64_pd(abcd, 0xaa), d = _mm256_permute4x64_pd(abcd, 0xff);
  // (a x + b y) + c z + d, in the plain order of additions; signalling comparisons, as the plain
  // path's.
  d0 = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a, q.x0), _mm256_mul_pd(b, q.y0)), _mm256_mul_pd(c, q.z0)),
                     d);
  bp = static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(d0, zero, _CMP_GT_OS)));
  wp = static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(d0, zero, _CMP_LT_OS)));
  d1 = d0;
  if (WIDE) {
    d1 = _mm256_add_pd(
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a, q.x1), _mm256_mul_pd(b, q.y1)), _mm256_mul_pd(c, q.z1)), d);
    bp |= static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(d1, zero, _CMP_GT_OS))) << 4;
    wp |= static_cast<uint32_t>(_mm256_movemask_pd(_mm256_cmp_pd(d1, zero, _CMP_LT_OS))) << 4;
  }
}

// Sides the part (in half the lanes, or all of them when WIDE) by each plane from `from` on up to
// the first that some point lies beyond or none lies within, and returns what
// stop(plane, beyond, within, d0, d1) makes of that plane (which points lie beyond and within it, a
// bit each, and their distances from it, points 0-3 and 4-7), or end() when there is none. The
// lanes past the part's points hold copies of them, so they stop the search where its points do and
// are left out of the bits only then.
template <bool WIDE, typename Stop, typename End>
__attribute__((target("avx2"), always_inline)) inline auto SideUntilStop(const lanePart_t& part, int m,
                                                                          const kyPlane* planes, int from,
                                                                          int numPlanes, Stop stop, End end) {
  const doublePart_t q = InDouble<WIDE>(part);
  const uint32_t valid = (1u << m) - 1;
  for (int p = from; p < numPlanes; p++) {
    uint32_t bp, wp;
    __m256d d0, d1;
    SidePlane<WIDE>(q, planes[p], bp, wp, d0, d1);
    if ((bp != 0) | (wp == 0)) return stop(p, bp & valid, wp & valid, d0, d1);
  }
  return end();
}

// The first plane from `from` on that stops the part, or numPlanes when there is none; beyond,
// within, dists0 and dists1 then hold what the search found at it.
template <bool WIDE>
__attribute__((target("avx2"), always_inline)) inline int FirstStop(const lanePart_t& part, const kyPlane* planes,
                                                                    int from, int numPlanes, int m, uint32_t& beyond,
                                                                    uint32_t& within, __m256d& dists0,
                                                                    __m256d& dists1) {
  return SideUntilStop<WIDE>(
      part, m, planes, from, numPlanes,
      [&](int p, uint32_t b, uint32_t w, __m256d d0, __m256d d1) __attribute__((target("avx2"), always_inline)) {
        dists0 = d0;
        dists1 = d1;
        beyond = b;
        within = w;
        return p;
      },
      [&]() __attribute__((always_inline)) { return numPlanes; });
}

// One coordinate of the crossings of every edge, lane k the edge from point k to the next: from +
// t (to - from) in float from the end within the plane, as one plane at a time makes them.
template <bool WIDE>
__attribute__((target("avx2"), always_inline)) inline __m256 Crossings(__m256 v, __m256i nextLane, __m256 fromThis,
                                                                       __m256 t) {
  const __m256 next = WIDE ? _mm256_permutevar8x32_ps(v, nextLane) : _mm256_permutevar_ps(v, nextLane);
  const __m256 f = R_BlendBySign(next, v, fromThis), e = R_BlendBySign(v, next, fromThis);
  return _mm256_add_ps(f, _mm256_mul_ps(t, _mm256_sub_ps(e, f)));
}

// One coordinate of the clipped part: lane k takes the point or crossing order names (0-7 the
// part's lanes, 8-15 the crossings' lanes).
template <bool WIDE>
__attribute__((target("avx2"), always_inline)) inline __m256 Reorder(__m256 v, __m256 crossings, __m256i order,
                                                                     __m256 isCrossing) {
  if (!WIDE) return R_BlendBySign(_mm256_permutevar_ps(v, order), _mm256_permutevar_ps(crossings, order), isCrossing);
  return R_BlendBySign(_mm256_permutevar8x32_ps(v, order), _mm256_permutevar8x32_ps(crossings, order), isCrossing);
}

// The next point's distance for every point, lane k of the pair taking point k's (the first after
// the last).
template <bool WIDE>
__attribute__((target("avx2"), always_inline)) inline void NextDistances(int m, __m256d d0, __m256d d1, __m256d& n0,
                                                                         __m256d& n1) {
  const __m256i pairs0 = _mm256_load_si256(reinterpret_cast<const __m256i*>(TABLES.nextPairs.lanes[m][0]));
  const __m256 d0s = _mm256_castpd_ps(d0), d1s = _mm256_castpd_ps(d1);
  if (!WIDE) {
    n0 = _mm256_castps_pd(_mm256_permutevar8x32_ps(d0s, pairs0));
    n1 = n0;
    return;
  }
  const __m256i pairs1 = _mm256_load_si256(reinterpret_cast<const __m256i*>(TABLES.nextPairs.lanes[m][1]));
  n0 = _mm256_castps_pd(R_BlendBySign(_mm256_permutevar8x32_ps(d0s, pairs0), _mm256_permutevar8x32_ps(d1s, pairs0),
                                    _mm256_castsi256_ps(_mm256_slli_epi32(pairs0, 28))));
  n1 = _mm256_castps_pd(R_BlendBySign(_mm256_permutevar8x32_ps(d0s, pairs1), _mm256_permutevar8x32_ps(d1s, pairs1),
                                    _mm256_castsi256_ps(_mm256_slli_epi32(pairs1, 28))));
}

// The ratio t of every edge, lane k the edge from point k to the next: dFrom / (dFrom - dTo) in
// double from its end within the plane, where it crosses (its ends' distances strictly on either
// side, so the difference is never 0); edges that do not cross divide by 1. Lanes past the part's
// points take their ratios too, which no cut keeps.
__attribute__((target("avx2"), always_inline)) inline __m256d EdgeRatios(__m256d d, __m256d next) {
  const __m256d zero = _mm256_setzero_pd();
  const __m256d in = _mm256_cmp_pd(d, zero, _CMP_LT_OS), beyond = _mm256_cmp_pd(d, zero, _CMP_GT_OS);
  const __m256d nextIn = _mm256_cmp_pd(next, zero, _CMP_LT_OS), nextBeyond = _mm256_cmp_pd(next, zero, _CMP_GT_OS);
  const __m256d cross = _mm256_or_pd(_mm256_and_pd(in, nextBeyond), _mm256_and_pd(beyond, nextIn));
  const __m256d from = R_BlendBySign(next, d, in), to = R_BlendBySign(d, next, in);
  return _mm256_div_pd(from, _mm256_blendv_pd(_mm256_set1_pd(1.0), _mm256_sub_pd(from, to), cross));
}

// Lane k of each half (all eight lanes when WIDE) set where point k's distance (d0 for points 0-3,
// d1 for 4-7) is below 0, with the plane search's comparison.
template <bool WIDE>
__attribute__((target("avx2"), always_inline)) inline __m256 FromThis(__m256d d0, __m256d d1) {
  const __m256d zero = _mm256_setzero_pd();
  const __m256 in0 = _mm256_castpd_ps(_mm256_cmp_pd(d0, zero, _CMP_LT_OS));
  if (!WIDE) return _mm256_permutevar8x32_ps(in0, Load256(TABLES.evenFloats));
  const __m256 in1 = _mm256_castpd_ps(_mm256_cmp_pd(d1, zero, _CMP_LT_OS));
  // The low float of each double: points 0, 1, 4, 5 in the first half and 2, 3, 6, 7 in the
  // second, then their pairs put in order.
  return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(_mm256_shuffle_ps(in0, in1, 0x88)), 0xd8));
}

// Cuts the part of m points by plane pc (beyond and within: which points lie beyond and within
// it, d0 and d1 their distances from it), keeping what lies within, with its s and t when ST. False
// when the part would outgrow the lanes (the part is then as it was).
template <bool WIDE, bool ST>
__attribute__((target("avx2"), always_inline)) inline bool CutPart(lanePart_t& part, int& m, const kyPlane& pc,
                                                                   uint32_t beyond, uint32_t within, __m256d d0,
                                                                   __m256d d1) {
  // The slots filled, in order: a byte each, 0-7 naming the points and 8-15 the crossings.
  uint64_t order8;
  int count;
  if (!WIDE || m == 5) {
    // The common parts of up to five points take both from one table (no part of five points
    // grows past eight).
    const uint32_t at = TABLES.smallCuts.first[m] + (beyond | within << m);
    order8 = TABLES.smallCuts.order[at];
    count = TABLES.smallCuts.count[at];
  } else {
    // An edge crosses where its ends lie strictly on either side (m >= 2: some point is on each).
    const uint32_t beyondNext = (beyond >> 1) | ((beyond & 1) << (m - 1));
    const uint32_t withinNext = (within >> 1) | ((within & 1) << (m - 1));
    const uint32_t crosses = (within & beyondNext) | (beyond & withinNext);
    const uint32_t keep = ~beyond & ((1u << m) - 1);
    // Each point kept and then the crossing on the edge after it: two slots a point, in order.
    const uint32_t slots = TABLES.spread.bits[keep] | TABLES.spread.bits[crosses] << 1;
    count = __builtin_popcount(slots);
    if (count > LANES) return false;
    const uint64_t low = TABLES.slots.bytes[slots & 0xff];
    const uint64_t high = TABLES.slots.bytes[slots >> 8] + 0x0404040404040404ull;
    const int lowCount = __builtin_popcount(slots & 0xff);
    order8 = low | ((high << (4 * lowCount)) << (4 * lowCount));
    // The lanes past the cut part take its first point (count is at least 1: some point is within).
    const uint64_t used = ~0ull >> (64 - 8 * count);
    order8 = (order8 & used) | (((order8 & 0xff) * 0x0101010101010101ull) & ~used);
    const uint64_t wide = 0 - static_cast<uint64_t>(count > 4);
    order8 = (order8 & wide) | (((order8 & 0xffffffffu) * 0x100000001ull) & ~wide);
  }
  // The crossings of every edge at once, from + t (to - from) in float from the end within the
  // plane, as one plane at a time makes them. The distances stay in registers: each next point's
  // is taken across lanes.
  __m256d n0, n1;
  if (!WIDE && m == 4) {
    // The next point's distance of four points, a turn of one lane, by moves within halves.
    const __m256d swapped = _mm256_permute2f128_pd(d0, d0, 0x01);
    n0 = n1 = _mm256_shuffle_pd(d0, swapped, 0x5);
  } else if (WIDE && m == 5) {
    // Five points, the most a part in all the lanes mostly has: points 1-3 and 4 after points 0-3,
    // and point 0 after point 4 and the copies past it.
    n0 = _mm256_permute4x64_pd(_mm256_blend_pd(d0, d1, 0x1), 0x39);
    n1 = _mm256_permute4x64_pd(d0, 0x00);
  } else {
    NextDistances<WIDE>(m, d0, d1, n0, n1);
  }
  const __m128 t0 = _mm256_cvtpd_ps(EdgeRatios(d0, n0));
  const __m128 t1 = WIDE ? _mm256_cvtpd_ps(EdgeRatios(d1, n1)) : t0;
  const __m256 t = _mm256_set_m128(t1, t0);
  const __m256i nextLane = Load256(TABLES.nextLanes.lanes[WIDE][m]);
  // Whether each edge's end within the plane is its start: each point's distance below 0, which its
  // bit in within says for the part's points (the lanes past them are never kept).
  const __m256 fromThis = FromThis<WIDE>(d0, d1);
  lanePart_t mid;
  mid.x = Crossings<WIDE>(part.x, nextLane, fromThis, t);
  mid.y = Crossings<WIDE>(part.y, nextLane, fromThis, t);
  mid.z = Crossings<WIDE>(part.z, nextLane, fromThis, t);
  if constexpr (ST) {
    mid.s = Crossings<WIDE>(part.s, nextLane, fromThis, t);
    mid.t = Crossings<WIDE>(part.t, nextLane, fromThis, t);
  }
  // Where a component of the plane's normal is 1 or -1, crossings lie exactly on the plane.
  const __m128 abcd = _mm_loadu_ps(&pc.a);
  // (Float constants: the compiler reads them from memory where it would make integer ones in a
  // general register and broadcast them.)
  const __m128 sign = _mm_set1_ps(-0.0f);
  const __m128 axial = _mm_cmpeq_ps(_mm_andnot_ps(sign, abcd), _mm_set1_ps(1.0f));
  if (_mm_movemask_ps(axial) & 7) {
    const __m128 snapTo = _mm_xor_ps(_mm_set1_ps(-pc.d), _mm_and_ps(abcd, sign));
    mid.x = _mm256_blendv_ps(mid.x, Spread<0>(snapTo), Spread<0>(axial));
    mid.y = _mm256_blendv_ps(mid.y, Spread<1>(snapTo), Spread<1>(axial));
    mid.z = _mm256_blendv_ps(mid.z, Spread<2>(snapTo), Spread<2>(axial));
  }
  const __m256i order = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(order8)));
  // Bit 3 of each slot, which marks a crossing, in the sign bit the blends read.
  const __m256 isCrossing = _mm256_castsi256_ps(_mm256_slli_epi32(order, 28));
  part.x = Reorder<WIDE>(part.x, mid.x, order, isCrossing);
  part.y = Reorder<WIDE>(part.y, mid.y, order, isCrossing);
  part.z = Reorder<WIDE>(part.z, mid.z, order, isCrossing);
  if constexpr (ST) {
    part.s = Reorder<WIDE>(part.s, mid.s, order, isCrossing);
    part.t = Reorder<WIDE>(part.t, mid.t, order, isCrossing);
  }
  m = count;
  return true;
}

__attribute__((target("avx2"))) int ClipPartInLanes(const kyVec5* points, int n, const kyPlane* planes, int numPlanes,
                                                    kyVec5* out, int& plane, bool& clipped) {
  clipped = false;
  plane = 0;
  if (numPlanes <= 0 || n <= 0 || n > LANES) {
    // Nothing in lanes: one plane at a time does it all.
    return n;
  }
  lanePart_t part;
  LoadPart<true>(points, n, part);
  int m = n;
  int from = 0;
  for (;;) {
    __m256d d0, d1;
    uint32_t beyond = 0, within = 0;
    const bool wide = m > 4;
    const int c = wide ? FirstStop<true>(part, planes, from, numPlanes, m, beyond, within, d0, d1)
                       : FirstStop<false>(part, planes, from, numPlanes, m, beyond, within, d0, d1);
    if (c == numPlanes) break;
    if (within == 0) return 0;
    if (!(wide ? CutPart<true, true>(part, m, planes[c], beyond, within, d0, d1)
               : CutPart<false, true>(part, m, planes[c], beyond, within, d0, d1))) {
      // Grown past the lanes: one plane at a time goes on from here (a part of up to eight points
      // never outgrows the room one plane at a time gives it, n + 4).
      if (clipped) StorePart(part, m, out);
      plane = c;
      return m;
    }
    clipped = true;
    from = c + 1;
  }
  if (clipped) StorePart(part, m, out);
  plane = numPlanes;
  return m;
}

// Writes the lanes' x, y and z, sixteen bytes a point in order (each point's fourth float is the
// next one's x), the first four points or all eight.
__attribute__((target("avx2"), always_inline)) inline void StoreCoordinates(const lanePart_t& part, int m,
                                                                            kyVec3* out) {
  const __m256 xy0 = _mm256_unpacklo_ps(part.x, part.y), xy1 = _mm256_unpackhi_ps(part.x, part.y);
  const __m256 zz0 = _mm256_unpacklo_ps(part.z, part.z), zz1 = _mm256_unpackhi_ps(part.z, part.z);
  const __m256 r0 = _mm256_shuffle_ps(xy0, zz0, 0x44), r1 = _mm256_shuffle_ps(xy0, zz0, 0xee);
  const __m256 r2 = _mm256_shuffle_ps(xy1, zz1, 0x44), r3 = _mm256_shuffle_ps(xy1, zz1, 0xee);
  _mm_storeu_ps(&out[0].x, _mm256_castps256_ps128(r0));
  _mm_storeu_ps(&out[1].x, _mm256_castps256_ps128(r1));
  _mm_storeu_ps(&out[2].x, _mm256_castps256_ps128(r2));
  _mm_storeu_ps(&out[3].x, _mm256_castps256_ps128(r3));
  if (m <= 4) return;
  _mm_storeu_ps(&out[4].x, _mm256_extractf128_ps(r0, 1));
  _mm_storeu_ps(&out[5].x, _mm256_extractf128_ps(r1, 1));
  _mm_storeu_ps(&out[6].x, _mm256_extractf128_ps(r2, 1));
  _mm_storeu_ps(&out[7].x, _mm256_extractf128_ps(r3, 1));
}

// The plane, which the cut reads again where it lies: kept in a register from the search, it would
// cost a move at every plane sided for the few that cut.
inline const kyPlane* Reread(const kyPlane* plane) {
  __asm__("" : "+r"(plane));
  return plane;
}

// The screen rectangle of the part's m points (1 to 4 held in both halves of the lanes, or 5 to 8
// when WIDE) as R_PointsScreenRect takes it, intersected with bounds, and its points' x, y and z
// into copyTo. Every lane holds a point of the part, as the rectangle's lanes past its points
// repeat one; a part in both halves takes two coordinates at once.
template <bool WIDE>
__attribute__((target("avx2"), always_inline)) inline int PartOnScreen(const lanePart_t& part, int m,
                                                                       const screenRectView_t& view,
                                                                       const kyScreenRect& bounds, kyVec3* copyTo,
                                                                       kyScreenRect& rect) {
  if (!WIDE) {
    const __m128i xy = R_ScreenPointsInHalves(view.lanes, part.x, part.y, part.z);
    rect = R_ScreenRectOfPoints<true>(xy, xy, &bounds);
    StoreCoordinates(part, 4, copyTo);
    return m;
  }
  const __m256i xy = R_ScreenPointsInLanes(view.lanes, view.width, view.height, part.x, part.y, part.z);
  const __m128i low = _mm256_castsi256_si128(xy), high = _mm256_extracti128_si256(xy, 1);
  rect = R_ScreenRectOfPoints<true>(_mm_min_epi16(low, high), _mm_max_epi16(low, high), &bounds);
  StoreCoordinates(part, LANES, copyTo);
  return m;
}

// How a search of the planes from `from` on ends for a part clipped to the screen.
enum clipStep_t { CLIP_CUT, CLIP_ALL_PLANES, CLIP_EMPTY, CLIP_OUTGROWN };

// Cuts the part at the first plane from `from` on that stops it, in the search itself: a stop goes
// straight to its cut or its rejection, and the end of the planes straight to the caller's
// rectangle.
template <bool WIDE>
__attribute__((target("avx2"), always_inline)) inline clipStep_t SearchAndCut(lanePart_t& part, int& m, int& from,
                                                                               const kyPlane* planes, int numPlanes) {
  return SideUntilStop<WIDE>(
      part, m, planes, from, numPlanes,
      [&](int p, uint32_t b, uint32_t w, __m256d d0, __m256d d1) __attribute__((target("avx2"), always_inline)) {
        if (w == 0) return CLIP_EMPTY;
        if (!CutPart<WIDE, false>(part, m, *Reread(planes + p), b, w, d0, d1)) return CLIP_OUTGROWN;
        from = p + 1;
        return CLIP_CUT;
      },
      [&]() __attribute__((always_inline)) { return CLIP_ALL_PLANES; });
}

__attribute__((target("avx2"))) int ClipPartOnScreen(const kyVec5* points, int n, const kyPlane* planes, int numPlanes,
                                                     const screenRectView_t& view, const kyScreenRect& bounds,
                                                     kyVec3* copyTo, kyScreenRect& rect) {
  if (n <= 0 || n > LANES) return -1;
  lanePart_t part;
  LoadPart<false>(points, n, part);
  int m = n;
  int from = 0;
  // A part in half the lanes and one in all of them each go from their search to their cut, back
  // to their search and on to their rectangle with no test of which they are, and ask whether they
  // still are after each cut, each in a test of its own, which mostly finds them as they were.
  if (m > 4) goto wide;
narrow: {
  const clipStep_t step = SearchAndCut<false>(part, m, from, planes, numPlanes);
  if (step == CLIP_CUT) goto cutNarrow;
  if (step == CLIP_ALL_PLANES) return PartOnScreen<false>(part, m, view, bounds, copyTo, rect);
  return step == CLIP_EMPTY ? 0 : -1;
}
wide: {
  const clipStep_t step = SearchAndCut<true>(part, m, from, planes, numPlanes);
  if (step == CLIP_CUT) goto cutWide;
  if (step == CLIP_ALL_PLANES) return PartOnScreen<true>(part, m, view, bounds, copyTo, rect);
  return step == CLIP_EMPTY ? 0 : -1;
}
cutNarrow:
  if (m > 4) goto wide;
  goto narrow;
cutWide:
  if (m <= 4) goto narrow;
  goto wide;
}

}  // namespace

int (*R_ClipPartInLanes)(const kyVec5* points, int n, const kyPlane* planes, int numPlanes, kyVec5* out, int& plane,
                         bool& clipped) = CPU_HasAVX2() ? ClipPartInLanes : nullptr;

int (*R_ClipPartOnScreen)(const kyVec5* points, int n, const kyPlane* planes, int numPlanes,
                          const screenRectView_t& view, const kyScreenRect& bounds, kyVec3* copyTo,
                          kyScreenRect& rect) = CPU_HasAVX2() ? ClipPartOnScreen : nullptr;

void R_UsePartLanesAVX2(bool lanes) {
  R_ClipPartInLanes = lanes ? ClipPartInLanes : nullptr;
  R_ClipPartOnScreen = lanes ? ClipPartOnScreen : nullptr;
}

#else

int (*R_ClipPartInLanes)(const kyVec5* points, int n, const kyPlane* planes, int numPlanes, kyVec5* out, int& plane,
                         bool& clipped) = nullptr;

int (*R_ClipPartOnScreen)(const kyVec5* points, int n, const kyPlane* planes, int numPlanes,
                          const screenRectView_t& view, const kyScreenRect& bounds, kyVec3* copyTo,
                          kyScreenRect& rect) = nullptr;

void R_UsePartLanesAVX2(bool) {}

#endif
