// The plane work of every portal a flow crosses: siding a portal's points against the planes it is
// seen through, and the planes through the view origin and a part's edges. Both go several points
// or edges at a time where the processor allows, with the same operations in the same order as
// one at a time, so the results are the same bits.
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "corelib/geometry/Winding.h"
#include "corelib/simd/ProcessorFeatures.h"
#include "renderer/world/PortalLanes.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

int FirstCuttingPlanePlain(const kyVec5* points, int n, const kyPlane* planes, int numPlanes, double* dists,
                           bool& within) {
  for (int p = 0; p < numPlanes; p++) {
    const kyPlane& pl = planes[p];
    const double a = pl.a, b = pl.b, c = pl.c, dd = pl.d;
    bool beyond = false, in = false;
    for (int k = 0; k < n; k++) {
      const kyVec5& q = points[k];
      const double dk = a * q.x + b * q.y + c * q.z + dd;
      dists[k] = dk;
      beyond |= dk > 0.0;
      in |= dk < 0.0;
    }
    if (beyond || !in) {
      within = in;
      return p;
    }
  }
  within = true;
  return numPlanes;
}

#if defined(__SSE2__)

// The distances of four points from the plane, and which of them lie beyond it and which within.
__attribute__((target("avx2"), always_inline)) inline void SideFour(const kyPlane& pl, __m256d x, __m256d y,
                                                                    __m256d z, double* out, int& beyond, int& in) {
  const __m256d abcd = _mm256_cvtps_pd(_mm_loadu_ps(&pl.a));
  const __m256d a = _mm256_permute4x64_pd(abcd, 0x00), b = _mm256_permute4x64_pd(abcd, 0x55);
  const __m256d c = _mm256_permute4x64_pd(abcd, 0xaa), d = _mm256_permute4x64_pd(abcd, 0xff);
  const __m256d dk =
      _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(a, x), _mm256_mul_pd(b, y)), _mm256_mul_pd(c, z)), d);
  _mm256_storeu_pd(out, dk);
  const __m256d zero = _mm256_setzero_pd();
  // Signalling comparisons, as the plain path's.
  beyond |= _mm256_movemask_pd(_mm256_cmp_pd(dk, zero, _CMP_GT_OS));
  in |= _mm256_movemask_pd(_mm256_cmp_pd(dk, zero, _CMP_LT_OS));
}

// Parts of more than four points: four to a group, the last point filling the last group's spare
// lanes, which changes no plane's answer.
__attribute__((target("avx2"), noinline)) int FirstCuttingPlaneGroupsAVX2(const kyVec5* points, int n,
                                                                          const kyPlane* planes, int numPlanes,
                                                                          double* dists, bool& within) {
  __m256d xs[R_SIDE_MAX_POINTS / 4], ys[R_SIDE_MAX_POINTS / 4], zs[R_SIDE_MAX_POINTS / 4];
  const int groups = (n + 3) >> 2;
  for (int g = 0; g < groups; g++) {
    const int k = 4 * g;
    const kyVec5& q0 = points[k];
    const kyVec5& q1 = points[k + 1 < n ? k + 1 : n - 1];
    const kyVec5& q2 = points[k + 2 < n ? k + 2 : n - 1];
    const kyVec5& q3 = points[k + 3 < n ? k + 3 : n - 1];
    xs[g] = _mm256_cvtps_pd(_mm_setr_ps(q0.x, q1.x, q2.x, q3.x));
    ys[g] = _mm256_cvtps_pd(_mm_setr_ps(q0.y, q1.y, q2.y, q3.y));
    zs[g] = _mm256_cvtps_pd(_mm_setr_ps(q0.z, q1.z, q2.z, q3.z));
  }
  for (int p = 0; p < numPlanes; p++) {
    int beyond = 0, in = 0;
    for (int g = 0; g < groups; g++) SideFour(planes[p], xs[g], ys[g], zs[g], dists + 4 * g, beyond, in);
    if (beyond || !in) {
      within = in != 0;
      return p;
    }
  }
  within = true;
  return numPlanes;
}

// In double as the plain path takes them; a part of fewer than four points repeats its last in the
// spare lanes. The common quad's coordinates stay in registers across the planes.
__attribute__((target("avx2"))) int FirstCuttingPlaneAVX2(const kyVec5* points, int n, const kyPlane* planes,
                                                          int numPlanes, double* dists, bool& within) {
  if (n <= 0 || n > R_SIDE_MAX_POINTS) return FirstCuttingPlanePlain(points, n, planes, numPlanes, dists, within);
  if (n > 4) return FirstCuttingPlaneGroupsAVX2(points, n, planes, numPlanes, dists, within);
  const kyVec5& q0 = points[0];
  const kyVec5& q1 = points[n > 1 ? 1 : n - 1];
  const kyVec5& q2 = points[n > 2 ? 2 : n - 1];
  const kyVec5& q3 = points[n - 1];
  const __m256d x = _mm256_cvtps_pd(_mm_setr_ps(q0.x, q1.x, q2.x, q3.x));
  const __m256d y = _mm256_cvtps_pd(_mm_setr_ps(q0.y, q1.y, q2.y, q3.y));
  const __m256d z = _mm256_cvtps_pd(_mm_setr_ps(q0.z, q1.z, q2.z, q3.z));
  for (int p = 0; p < numPlanes; p++) {
    int beyond = 0, in = 0;
    SideFour(planes[p], x, y, z, dists, beyond, in);
    if (beyond || !in) {
      within = in != 0;
      return p;
    }
  }
  within = true;
  return numPlanes;
}

}  // namespace

int (*R_FirstCuttingPlane)(const kyVec5* points, int n, const kyPlane* planes, int numPlanes, double* dists,
                           bool& within) = CPU_HasAVX2() ? FirstCuttingPlaneAVX2 : FirstCuttingPlanePlain;

bool R_UsePortalLanesAVX2(bool wanted) {
  const bool lanes = wanted && CPU_HasAVX2();
  R_FirstCuttingPlane = lanes ? FirstCuttingPlaneAVX2 : FirstCuttingPlanePlain;
  R_UsePartLanesAVX2(lanes);
  return lanes;
}

#else

}  // namespace

int (*R_FirstCuttingPlane)(const kyVec5* points, int n, const kyPlane* planes, int numPlanes, double* dists,
                           bool& within) = FirstCuttingPlanePlain;

bool R_UsePortalLanesAVX2(bool) {
  R_UsePartLanesAVX2(false);
  return false;
}

#endif

namespace {

// The edge planes of the first 20 edges, from point i to point i + 1 (the last to the first), four
// edges at a time: R_PortalEdgePlane's arithmetic lane by lane.
template <typename PointAt>
__attribute__((always_inline)) inline int EdgePlanes(int numPoints, const kyVec3& origin, kyPlane* planes,
                                                     PointAt at) {
  int count = 0;
  const int n = numPoints < 20 ? numPoints : 20;
#if defined(__SSE2__)
  const __m128 ox = _mm_set1_ps(origin.x), oy = _mm_set1_ps(origin.y), oz = _mm_set1_ps(origin.z);
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), signBit = _mm_set1_ps(-0.0f);
  for (int i = 0; i < n; i += 4) {
    // Edge i + l runs from point i + l to point i + l + 1; a group past the last edge repeats its
    // first edge in the spare lanes.
    const int lanes = n - i < 4 ? n - i : 4;
    auto next = [numPoints](int e) { return e + 1 == numPoints ? 0 : e + 1; };
    const int e1 = lanes > 1 ? i + 1 : i, e2 = lanes > 2 ? i + 2 : i, e3 = lanes > 3 ? i + 3 : i;
    const kyVec3 &a0 = at(i), &a1 = at(e1), &a2 = at(e2), &a3 = at(e3);
    const kyVec3 &b0 = at(next(i)), &b1 = at(next(e1)), &b2 = at(next(e2)), &b3 = at(next(e3));
    // (origin - b) x (origin - a)
    const __m128 ux = _mm_sub_ps(ox, _mm_setr_ps(b0.x, b1.x, b2.x, b3.x));
    const __m128 uy = _mm_sub_ps(oy, _mm_setr_ps(b0.y, b1.y, b2.y, b3.y));
    const __m128 uz = _mm_sub_ps(oz, _mm_setr_ps(b0.z, b1.z, b2.z, b3.z));
    const __m128 vx = _mm_sub_ps(ox, _mm_setr_ps(a0.x, a1.x, a2.x, a3.x));
    const __m128 vy = _mm_sub_ps(oy, _mm_setr_ps(a0.y, a1.y, a2.y, a3.y));
    const __m128 vz = _mm_sub_ps(oz, _mm_setr_ps(a0.z, a1.z, a2.z, a3.z));
    __m128 nx = _mm_sub_ps(_mm_mul_ps(uy, vz), _mm_mul_ps(uz, vy));
    __m128 ny = _mm_sub_ps(_mm_mul_ps(uz, vx), _mm_mul_ps(ux, vz));
    __m128 nz = _mm_sub_ps(_mm_mul_ps(ux, vy), _mm_mul_ps(uy, vx));
    const __m128 len =
        _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, nx), _mm_mul_ps(ny, ny)), _mm_mul_ps(nz, nz)));
    // Scaled to unit length unless shorter than the epsilon (a NaN length leaves it as it is). A lane
    // left as it is divides by 1, so that no lane divides by zero where one edge at a time would not.
    const __m128 scale = _mm_cmpge_ps(len, _mm_set1_ps(kyMath::FLT_EPS));
    const __m128 inv = _mm_div_ps(one, _mm_or_ps(_mm_and_ps(scale, len), _mm_andnot_ps(scale, one)));
    nx = _mm_or_ps(_mm_and_ps(scale, _mm_mul_ps(nx, inv)), _mm_andnot_ps(scale, nx));
    ny = _mm_or_ps(_mm_and_ps(scale, _mm_mul_ps(ny, inv)), _mm_andnot_ps(scale, ny));
    nz = _mm_or_ps(_mm_and_ps(scale, _mm_mul_ps(nz, inv)), _mm_andnot_ps(scale, nz));
    const int keep = _mm_movemask_ps(_mm_cmpnlt_ps(len, _mm_set1_ps(0.01f)));
    // Along an axis: that component becomes exactly 1 or -1 with the sign it had. Only an all-zero
    // normal could meet two of these, and it is too short to keep.
    const __m128 zx = _mm_cmpeq_ps(nx, zero), zy = _mm_cmpeq_ps(ny, zero), zz = _mm_cmpeq_ps(nz, zero);
    auto exact = [&](__m128 v, __m128 along) {
      const __m128 unit = _mm_or_ps(_mm_and_ps(_mm_cmpgt_ps(v, zero), one), _mm_andnot_ps(_mm_cmpgt_ps(v, zero),
                                                                                         _mm_xor_ps(one, signBit)));
      return _mm_or_ps(_mm_and_ps(along, unit), _mm_andnot_ps(along, v));
    };
    nx = exact(nx, _mm_and_ps(zy, zz));
    ny = exact(ny, _mm_and_ps(zz, zx));
    nz = exact(nz, _mm_and_ps(zx, zy));
    const __m128 d =
        _mm_xor_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, ox), _mm_mul_ps(ny, oy)), _mm_mul_ps(nz, oz)), signBit);
    // Four planes from four lanes of each of a, b, c and d.
    __m128 p0 = nx, p1 = ny, p2 = nz, p3 = d;
    _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
    const __m128 rows[4] = {p0, p1, p2, p3};
    for (int l = 0; l < lanes; l++) {
      if (!(keep & (1 << l))) continue;
      std::memcpy(&planes[count++], &rows[l], sizeof(kyPlane));
    }
  }
#else
  for (int i = 0; i < n; i++) {
    if (R_PortalEdgePlane(origin, at(i), at(i + 1 == numPoints ? 0 : i + 1), planes[count])) count++;
  }
#endif
  return count;
}

#if defined(__SSE2__)

// Eight edges at a time: the same operations as four at a time, lane by lane. The points are copied
// first as rows of four floats into a strip where edge e runs from row e to row e + 1 (the row after
// the last point is the first point again, and rows past the last edge repeat the row before them,
// giving spare lanes edges of no length), so that each group's ends are two runs of eight rows,
// loaded two rows at a time.
struct edgeRows_t {
  alignas(32) float rows[29][4];
};

// Pairs of rows (k, k + 1), (k + 2, k + 3), (k + 4, k + 5), (k + 6, k + 7) into x, y and z, lane
// j of the low half from row k + 2j and of the high half from row k + 2j + 1.
__attribute__((target("avx2"), always_inline)) inline void RowsToLanes(const float (*rows)[4], __m256& x, __m256& y,
                                                                       __m256& z) {
  R_RowsToCoordinates<false>(_mm256_loadu_ps(rows[0]), _mm256_loadu_ps(rows[2]), _mm256_loadu_ps(rows[4]),
                             _mm256_loadu_ps(rows[6]), x, y, z);
}

// Where along is set, 1 or -1 with the sign v had.
__attribute__((target("avx2"), always_inline)) inline __m256 ExactAlongAxis(__m256 v, __m256 along) {
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 unit =
      _mm256_blendv_ps(_mm256_set1_ps(-1.0f), one, _mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_GT_OS));
  return _mm256_blendv_ps(v, unit, along);
}

// The planes of edges i to i + 7 (those below n) from their ends' lanes, lane j of the low half
// for edge i + 2j and of the high half for edge i + 2j + 1, after the count already written.
__attribute__((target("avx2"), always_inline)) inline int EdgeGroupAVX2(__m256 ax, __m256 ay, __m256 az, __m256 bx,
                                                                        __m256 by, __m256 bz, const kyVec3& origin,
                                                                        int i, int n, kyPlane* planes, int count) {
  const __m256 ox = _mm256_set1_ps(origin.x), oy = _mm256_set1_ps(origin.y), oz = _mm256_set1_ps(origin.z);
  const __m256 zero = _mm256_setzero_ps(), one = _mm256_set1_ps(1.0f), signBit = _mm256_set1_ps(-0.0f);
  // (origin - b) x (origin - a)
  const __m256 ux = _mm256_sub_ps(ox, bx), uy = _mm256_sub_ps(oy, by), uz = _mm256_sub_ps(oz, bz);
  const __m256 vx = _mm256_sub_ps(ox, ax), vy = _mm256_sub_ps(oy, ay), vz = _mm256_sub_ps(oz, az);
  __m256 nx = _mm256_sub_ps(_mm256_mul_ps(uy, vz), _mm256_mul_ps(uz, vy));
  __m256 ny = _mm256_sub_ps(_mm256_mul_ps(uz, vx), _mm256_mul_ps(ux, vz));
  __m256 nz = _mm256_sub_ps(_mm256_mul_ps(ux, vy), _mm256_mul_ps(uy, vx));
  const __m256 len = _mm256_sqrt_ps(
      _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, nx), _mm256_mul_ps(ny, ny)), _mm256_mul_ps(nz, nz)));
  // As four at a time: a lane left as it is divides by 1.
  const __m256 scale = _mm256_cmp_ps(len, _mm256_set1_ps(kyMath::FLT_EPS), _CMP_GE_OS);
  const __m256 inv = _mm256_div_ps(one, R_BlendBySign(one, len, scale));
  nx = R_BlendBySign(nx, _mm256_mul_ps(nx, inv), scale);
  ny = R_BlendBySign(ny, _mm256_mul_ps(ny, inv), scale);
  nz = R_BlendBySign(nz, _mm256_mul_ps(nz, inv), scale);
  // Bit l for edge i + l, which is lane l / 2 for even l and lane 4 + l / 2 for odd.
  const int keep = _mm256_movemask_ps(_mm256_permutevar8x32_ps(
      _mm256_cmp_ps(len, _mm256_set1_ps(0.01f), _CMP_NLT_US), _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
  const __m256 zx = _mm256_cmp_ps(nx, zero, _CMP_EQ_OQ), zy = _mm256_cmp_ps(ny, zero, _CMP_EQ_OQ);
  const __m256 zz = _mm256_cmp_ps(nz, zero, _CMP_EQ_OQ);
  nx = ExactAlongAxis(nx, _mm256_and_ps(zy, zz));
  ny = ExactAlongAxis(ny, _mm256_and_ps(zz, zx));
  nz = ExactAlongAxis(nz, _mm256_and_ps(zx, zy));
  const __m256 d = _mm256_xor_ps(
      _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, ox), _mm256_mul_ps(ny, oy)), _mm256_mul_ps(nz, oz)), signBit);
  // Planes of lanes j and j + 4 side by side in each half: stored in turn, they are the planes of
  // edges i to i + 7 in order.
  const __m256 nxy0 = _mm256_unpacklo_ps(nx, ny), nxy1 = _mm256_unpackhi_ps(nx, ny);
  const __m256 zd0 = _mm256_unpacklo_ps(nz, d), zd1 = _mm256_unpackhi_ps(nz, d);
  const __m256 edges01 = _mm256_shuffle_ps(nxy0, zd0, 0x44), edges23 = _mm256_shuffle_ps(nxy0, zd0, 0xee);
  const __m256 edges45 = _mm256_shuffle_ps(nxy1, zd1, 0x44), edges67 = _mm256_shuffle_ps(nxy1, zd1, 0xee);
  const int lanes = n - i < 8 ? n - i : 8;
  const int group = (1 << lanes) - 1;
  if ((keep & group) == group && i + 8 <= 20) {
    // The whole group kept, as it nearly always is: its planes in order, the spare lanes' past
    // the count (within the room for 20).
    _mm256_storeu_ps(&planes[count].a, edges01);
    _mm256_storeu_ps(&planes[count + 2].a, edges23);
    _mm256_storeu_ps(&planes[count + 4].a, edges45);
    _mm256_storeu_ps(&planes[count + 6].a, edges67);
    count += lanes;
    return count;
  }
  alignas(32) float out[8][4];
  _mm256_store_ps(out[0], edges01);
  _mm256_store_ps(out[2], edges23);
  _mm256_store_ps(out[4], edges45);
  _mm256_store_ps(out[6], edges67);
  for (int l = 0; l < lanes; l++) {
    if (keep & (1 << l)) std::memcpy(&planes[count++], out[l], sizeof(kyPlane));
  }
  return count;
}

__attribute__((target("avx2"))) int EdgePlanesFromRowsAVX2(const edgeRows_t& strip, int n, const kyVec3& origin,
                                                           kyPlane* planes) {
  int count = 0;
  for (int i = 0; i < n; i += 8) {
    __m256 ax, ay, az, bx, by, bz;
    RowsToLanes(strip.rows + i, ax, ay, az);
    RowsToLanes(strip.rows + i + 1, bx, by, bz);
    count = EdgeGroupAVX2(ax, ay, az, bx, by, bz, origin, i, n, planes, count);
  }
  return count;
}

// The strip's rows 0 to n from the points (row k is point k, and the row after the last point is
// the first one again), eight rows after them repeating row n, and the planes of the n edges.
__attribute__((target("avx2"), always_inline)) inline int EdgePlanesFromStrip(edgeRows_t& strip, int n,
                                                                              const kyVec3& origin, kyPlane* planes) {
  const __m128 end = _mm_load_ps(strip.rows[n]);
  for (int k = 1; k <= 8; k++) _mm_store_ps(strip.rows[n + k], end);
  return EdgePlanesFromRowsAVX2(strip, n, origin, planes);
}

// Rows k and k + 1 in the low and high half of a register.
__attribute__((target("avx2"), always_inline)) inline __m256 RowPair(__m128 low, __m128 high) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

// For each count of points (1 to 8), the lane of a row's coordinate holding the end of the edge
// each lane starts (row 2j in lane j, row 2j + 1 in lane 4 + j): the next row's, or the first
// point's for the last edge and the spare lanes past it.
struct edgeEndLanes_t {
  alignas(32) int32_t at[9][8];
};
inline constexpr edgeEndLanes_t EDGE_END_LANES = [] {
  edgeEndLanes_t t{};
  for (int n = 1; n <= 8; n++) {
    for (int lane = 0; lane < 8; lane++) {
      const int end = (lane < 4 ? 2 * lane : 2 * (lane - 4) + 1) + 1;
      t.at[n][lane] = end < n ? (end % 2 == 0 ? end / 2 : 4 + end / 2) : 0;
    }
  }
  return t;
}();

// The planes of the n edges (1 to 8) of eight rows, each a point's x, y and z in its first three
// floats or, with High, its last three, rows past the last point repeating it, in pairs (rows k and
// k + 1 in t0 to t3 for k = 0, 2, 4, 6). The edges' ends are their starts moved across lanes, the
// last edge's the first point.
template <bool High>
__attribute__((target("avx2"), always_inline)) inline int EdgesOfEightRows(__m256 t0, __m256 t1, __m256 t2, __m256 t3,
                                                                           int n, const kyVec3& origin,
                                                                           kyPlane* planes) {
  __m256 ax, ay, az;
  R_RowsToCoordinates<High>(t0, t1, t2, t3, ax, ay, az);
  const __m256i ends = _mm256_load_si256(reinterpret_cast<const __m256i*>(EDGE_END_LANES.at[n]));
  const __m256 bx = _mm256_permutevar8x32_ps(ax, ends), by = _mm256_permutevar8x32_ps(ay, ends);
  const __m256 bz = _mm256_permutevar8x32_ps(az, ends);
  return EdgeGroupAVX2(ax, ay, az, bx, by, bz, origin, 0, n, planes, 0);
}

// A winding of up to eight points, as FewPointEdgePlanesAVX2 takes a part: each point's row is its
// x, y, z and s (which never reaches a result), and rows past the last point repeat it.
__attribute__((target("avx2"))) int FewWindingEdgePlanesAVX2(const kyVec5* points, int n, const kyVec3& origin,
                                                             kyPlane* planes) {
  const char* base = reinterpret_cast<const char*>(points);
  const int16_t* starts = R_LANE_ROW_STARTS.at[n];
  auto row = [&](int k) { return _mm_loadu_ps(reinterpret_cast<const float*>(base + starts[k])); };
  return EdgesOfEightRows<false>(RowPair(row(0), row(1)), RowPair(row(2), row(3)), RowPair(row(4), row(5)),
                                 RowPair(row(6), row(7)), n, origin, planes);
}

__attribute__((target("avx2"))) int WindingEdgePlanesAVX2(const kyWinding& w, const kyVec3& origin, kyPlane* planes) {
  const int numPoints = w.GetNumPoints();
  const kyVec5* points = w.Points();
  if (numPoints <= 8) return numPoints > 0 ? FewWindingEdgePlanesAVX2(points, numPoints, origin, planes) : 0;
  const int n = numPoints < 20 ? numPoints : 20;
  edgeRows_t strip;
  // Each point's x, y, z and s: the s never reaches a result.
  for (int k = 0; k < n; k++) _mm_store_ps(strip.rows[k], _mm_loadu_ps(&points[k].x));
  _mm_store_ps(strip.rows[n], _mm_loadu_ps(&points[n < numPoints ? n : 0].x));
  return EdgePlanesFromStrip(strip, n, origin, planes);
}

// A part of up to eight points, the flow's usual case, without the strip and without a branch on
// the count: each point's row is the sixteen bytes ending with its z (the first point's is moved
// into place), and rows past the last point repeat it.
__attribute__((target("avx2"))) int FewPointEdgePlanesAVX2(const kyVec3* points, int n, const kyVec3& origin,
                                                           kyPlane* planes) {
  if (n > 1) {
    // Where row k starts, in bytes from the first point: point k's, or the last point's past it.
    struct rowStarts_t {
      int16_t at[9][8];
    };
    static constexpr rowStarts_t starts = [] {
      rowStarts_t t{};
      for (int count = 2; count <= 8; count++) {
        for (int k = 1; k < 8; k++) {
          t.at[count][k] = static_cast<int16_t>((k < count - 1 ? k : count - 1) * sizeof(kyVec3) - sizeof(float));
        }
      }
      return t;
    }();
    const char* base = reinterpret_cast<const char*>(points);
    const int16_t* at = starts.at[n];
    auto row = [&](int k) { return _mm_loadu_ps(reinterpret_cast<const float*>(base + at[k])); };
    const __m128 first = _mm_permute_ps(_mm_loadu_ps(&points[0].x), 0x90);
    return EdgesOfEightRows<true>(RowPair(first, row(1)), RowPair(row(2), row(3)), RowPair(row(4), row(5)),
                                  RowPair(row(6), row(7)), n, origin, planes);
  }
  const __m256 only = _mm256_setr_ps(0.0f, points[0].x, points[0].y, points[0].z, 0.0f, points[0].x, points[0].y,
                                     points[0].z);
  return EdgesOfEightRows<true>(only, only, only, only, 1, origin, planes);
}

__attribute__((target("avx2"))) int PointEdgePlanesAVX2(const kyVec3* points, int numPoints, const kyVec3& origin,
                                                        kyPlane* planes) {
  if (numPoints <= 8) return numPoints > 0 ? FewPointEdgePlanesAVX2(points, numPoints, origin, planes) : 0;
  const int n = numPoints < 20 ? numPoints : 20;
  edgeRows_t strip;
  // Sixteen bytes from each point before the last, which has nothing after it that is sure to be
  // there.
  for (int k = 0; k + 1 < n; k++) _mm_store_ps(strip.rows[k], _mm_loadu_ps(&points[k].x));
  const kyVec3& last = points[n - 1];
  _mm_store_ps(strip.rows[n - 1], _mm_setr_ps(last.x, last.y, last.z, 0.0f));
  const kyVec3& end = points[n < numPoints ? n : 0];
  _mm_store_ps(strip.rows[n], _mm_setr_ps(end.x, end.y, end.z, 0.0f));
  return EdgePlanesFromStrip(strip, n, origin, planes);
}

#endif

int WindingEdgePlanesPlain(const kyWinding& w, const kyVec3& origin, kyPlane* planes) {
  return EdgePlanes(w.GetNumPoints(), origin, planes, [&w](int i) -> const kyVec3& { return w[i].ToVec3(); });
}

int PointEdgePlanesPlain(const kyVec3* points, int numPoints, const kyVec3& origin, kyPlane* planes) {
  return EdgePlanes(numPoints, origin, planes, [points](int i) -> const kyVec3& { return points[i]; });
}

#if defined(__SSE2__)
const bool edgePlanesWide = CPU_HasAVX2();
int (*windingEdgePlanes)(const kyWinding&, const kyVec3&, kyPlane*) =
    edgePlanesWide ? WindingEdgePlanesAVX2 : WindingEdgePlanesPlain;
int (*pointEdgePlanes)(const kyVec3*, int, const kyVec3&, kyPlane*) =
    edgePlanesWide ? PointEdgePlanesAVX2 : PointEdgePlanesPlain;
#endif

}  // namespace

#if defined(__SSE2__)

void R_UseEdgePlaneLanesAVX2(bool wanted) {
  const bool lanes = wanted && CPU_HasAVX2();
  windingEdgePlanes = lanes ? WindingEdgePlanesAVX2 : WindingEdgePlanesPlain;
  pointEdgePlanes = lanes ? PointEdgePlanesAVX2 : PointEdgePlanesPlain;
}

int R_PortalEdgePlanes(const kyWinding& w, const kyVec3& origin, kyPlane* planes) {
  return windingEdgePlanes(w, origin, planes);
}

int R_PortalEdgePlanes(const kyVec3* points, int numPoints, const kyVec3& origin, kyPlane* planes) {
  return pointEdgePlanes(points, numPoints, origin, planes);
}

#else

void R_UseEdgePlaneLanesAVX2(bool) {}

int R_PortalEdgePlanes(const kyWinding& w, const kyVec3& origin, kyPlane* planes) {
  return WindingEdgePlanesPlain(w, origin, planes);
}

int R_PortalEdgePlanes(const kyVec3* points, int numPoints, const kyVec3& origin, kyPlane* planes) {
  return PointEdgePlanesPlain(points, numPoints, origin, planes);
}

#endif
