// The box test of the portal flow: whether an entity's or effect's box, placed by its matrix, lies
// wholly in front of one of the planes the view is seen through. Several planes are tested side
// by side (eight with AVX2, else four), each lane summing in the order a plane's own test does,
// so every lane's answer is that plane's alone.
#include <cstdint>
#include <cstring>

#include "corelib/simd/ProcessorFeatures.h"
#include "renderer/world/RenderWorldLocal.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

static_assert(sizeof(kyPlane) == 4 * sizeof(float), "a plane is its four floats");
static_assert(sizeof(kyBounds) == 6 * sizeof(float), "a box is its six floats");

typedef float lanes4f_t __attribute__((vector_size(16)));
typedef int32_t lanes4i_t __attribute__((vector_size(16)));

lanes4f_t LoadLanes(const float* p) {
  lanes4f_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

lanes4f_t Splat(float f) { return lanes4f_t{f, f, f, f}; }

// For each plane: the corner nearest its back (taking, along each of the matrix's axes, the end
// the plane's normal points away from), placed as R_LocalPointToGlobal places it, in front of it.
bool CullLocalBoxFour(const kyBounds& bounds, const float* m, const kyPlane* planes, int numPlanes) {
  const lanes4f_t m0 = Splat(m[0]), m1 = Splat(m[1]), m2 = Splat(m[2]), m4 = Splat(m[4]), m5 = Splat(m[5]),
                  m6 = Splat(m[6]), m8 = Splat(m[8]), m9 = Splat(m[9]), m10 = Splat(m[10]), m12 = Splat(m[12]),
                  m13 = Splat(m[13]), m14 = Splat(m[14]);
  const lanes4f_t lo[3] = {Splat(bounds[0][0]), Splat(bounds[0][1]), Splat(bounds[0][2])};
  const lanes4f_t hi[3] = {Splat(bounds[1][0]), Splat(bounds[1][1]), Splat(bounds[1][2])};
  const lanes4f_t zero = Splat(0.0f);
  for (int p = 0; p < numPlanes; p += 4) {
    // The planes' a, b, c and d each in one vector; lanes past the last plane repeat it.
    lanes4f_t q[4];
    for (int k = 0; k < 4; k++) q[k] = LoadLanes(&planes[p + k < numPlanes ? p + k : numPlanes - 1].a);
    const lanes4f_t t0 = __builtin_shuffle(q[0], q[1], lanes4i_t{0, 4, 1, 5});
    const lanes4f_t t1 = __builtin_shuffle(q[2], q[3], lanes4i_t{0, 4, 1, 5});
    const lanes4f_t t2 = __builtin_shuffle(q[0], q[1], lanes4i_t{2, 6, 3, 7});
    const lanes4f_t t3 = __builtin_shuffle(q[2], q[3], lanes4i_t{2, 6, 3, 7});
    const lanes4f_t a = __builtin_shuffle(t0, t1, lanes4i_t{0, 1, 4, 5});
    const lanes4f_t b = __builtin_shuffle(t0, t1, lanes4i_t{2, 3, 6, 7});
    const lanes4f_t c = __builtin_shuffle(t2, t3, lanes4i_t{0, 1, 4, 5});
    const lanes4f_t d = __builtin_shuffle(t2, t3, lanes4i_t{2, 3, 6, 7});
    const lanes4f_t along0 = a * m0 + b * m1 + c * m2;
    const lanes4f_t along1 = a * m4 + b * m5 + c * m6;
    const lanes4f_t along2 = a * m8 + b * m9 + c * m10;
    const lanes4f_t x = along0 > zero ? lo[0] : hi[0];
    const lanes4f_t y = along1 > zero ? lo[1] : hi[1];
    const lanes4f_t z = along2 > zero ? lo[2] : hi[2];
    const lanes4f_t cx = x * m0 + y * m4 + z * m8 + m12;
    const lanes4f_t cy = x * m1 + y * m5 + z * m9 + m13;
    const lanes4f_t cz = x * m2 + y * m6 + z * m10 + m14;
    const lanes4i_t beyond = a * cx + b * cy + c * cz + d > zero;
    if (beyond[0] | beyond[1] | beyond[2] | beyond[3]) return true;
  }
  return false;
}

#if defined(__SSE2__)

// x u + y v + z w, summed in that order.
__attribute__((target("avx2"), always_inline)) inline __m256 Dot(__m256 x, __m256 y, __m256 z, __m256 u, __m256 v,
                                                                 __m256 w) {
  return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(x, u), _mm256_mul_ps(y, v)), _mm256_mul_ps(z, w));
}

// The box's low end on the axis where along is above 0, else its high end.
__attribute__((target("avx2"), always_inline)) inline __m256 NearEnd(__m256 along, float low, float high) {
  return _mm256_blendv_ps(_mm256_set1_ps(high), _mm256_set1_ps(low),
                          _mm256_cmp_ps(along, _mm256_setzero_ps(), _CMP_GT_OQ));
}

// Which of eight planes cull the box, plane k's answer in bit k: q[k] holds plane k in its low half
// and plane k + 4 in its high half, so the transposition stays within each half. Multiplies and
// adds stay apart (no fused steps).
__attribute__((target("avx2"), always_inline)) inline int EightPlanesCull(const kyBounds& bounds, const float* m,
                                                                           const __m256 q[4]) {
  const __m256 t0 = _mm256_unpacklo_ps(q[0], q[1]), t1 = _mm256_unpacklo_ps(q[2], q[3]);
  const __m256 t2 = _mm256_unpackhi_ps(q[0], q[1]), t3 = _mm256_unpackhi_ps(q[2], q[3]);
  const __m256 a = _mm256_shuffle_ps(t0, t1, 0x44), b = _mm256_shuffle_ps(t0, t1, 0xee);
  const __m256 c = _mm256_shuffle_ps(t2, t3, 0x44), d = _mm256_shuffle_ps(t2, t3, 0xee);
  const __m256 m0 = _mm256_set1_ps(m[0]), m1 = _mm256_set1_ps(m[1]), m2 = _mm256_set1_ps(m[2]);
  const __m256 m4 = _mm256_set1_ps(m[4]), m5 = _mm256_set1_ps(m[5]), m6 = _mm256_set1_ps(m[6]);
  const __m256 m8 = _mm256_set1_ps(m[8]), m9 = _mm256_set1_ps(m[9]), m10 = _mm256_set1_ps(m[10]);
  const __m256 x = NearEnd(Dot(a, b, c, m0, m1, m2), bounds[0][0], bounds[1][0]);
  const __m256 y = NearEnd(Dot(a, b, c, m4, m5, m6), bounds[0][1], bounds[1][1]);
  const __m256 z = NearEnd(Dot(a, b, c, m8, m9, m10), bounds[0][2], bounds[1][2]);
  const __m256 cx = _mm256_add_ps(Dot(x, y, z, m0, m4, m8), _mm256_set1_ps(m[12]));
  const __m256 cy = _mm256_add_ps(Dot(x, y, z, m1, m5, m9), _mm256_set1_ps(m[13]));
  const __m256 cz = _mm256_add_ps(Dot(x, y, z, m2, m6, m10), _mm256_set1_ps(m[14]));
  const __m256 dist = _mm256_add_ps(Dot(a, b, c, cx, cy, cz), d);
  return _mm256_movemask_ps(_mm256_cmp_ps(dist, _mm256_setzero_ps(), _CMP_GT_OQ));
}

// The same for a matrix that does not turn (its axes the unit axes) and a box of finite ends:
// along each axis the plane's own normal picks the end, and a corner is the box's end moved by the
// translation. For finite normals the general test's weighting by ones and zeros leaves a
// component or a coordinate as it is, or gives a zero of the other sign, which neither picks an
// end nor turns a distance above 0, so the answers are the same.
__attribute__((target("avx2"), always_inline)) inline int EightPlanesCullUnturned(const kyBounds& bounds,
                                                                                   const float* m, const __m256 q[4]) {
  const __m256 t0 = _mm256_unpacklo_ps(q[0], q[1]), t1 = _mm256_unpacklo_ps(q[2], q[3]);
  const __m256 t2 = _mm256_unpackhi_ps(q[0], q[1]), t3 = _mm256_unpackhi_ps(q[2], q[3]);
  const __m256 a = _mm256_shuffle_ps(t0, t1, 0x44), b = _mm256_shuffle_ps(t0, t1, 0xee);
  const __m256 c = _mm256_shuffle_ps(t2, t3, 0x44), d = _mm256_shuffle_ps(t2, t3, 0xee);
  const __m256 x = NearEnd(a, bounds[0][0] + m[12], bounds[1][0] + m[12]);
  const __m256 y = NearEnd(b, bounds[0][1] + m[13], bounds[1][1] + m[13]);
  const __m256 z = NearEnd(c, bounds[0][2] + m[14], bounds[1][2] + m[14]);
  const __m256 dist = _mm256_add_ps(Dot(a, b, c, x, y, z), d);
  return _mm256_movemask_ps(_mm256_cmp_ps(dist, _mm256_setzero_ps(), _CMP_GT_OQ));
}

// Whether the matrix's axes are the unit axes (a zero of either sign counting as zero) and the
// box's ends are finite: an infinite end makes the general test's weighting NaN, where the
// unturned test could cull.
__attribute__((target("avx2"), always_inline)) inline bool Unturned(const kyBounds& bounds, const float* m) {
  const __m128 rows = _mm_and_ps(_mm_and_ps(_mm_cmpeq_ps(_mm_loadu_ps(m), _mm_setr_ps(1, 0, 0, 0)),
                                            _mm_cmpeq_ps(_mm_loadu_ps(m + 4), _mm_setr_ps(0, 1, 0, 0))),
                                 _mm_cmpeq_ps(_mm_loadu_ps(m + 8), _mm_setr_ps(0, 0, 1, 0)));
  // An infinite or NaN end times zero is NaN, unordered with itself; the ends are six floats in a
  // row, read as four and two.
  const __m128 first = _mm_mul_ps(_mm_loadu_ps(bounds[0].ToFloatPtr()), _mm_setzero_ps());
  const __m128 last = _mm_mul_ps(
      _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bounds[1].ToFloatPtr() + 1))),
      _mm_setzero_ps());
  const __m128 finite = _mm_and_ps(_mm_cmpord_ps(first, first), _mm_cmpord_ps(last, last));
  return _mm_movemask_ps(_mm_and_ps(rows, finite)) == 0xf;
}

// More than eight planes: eight at a time.
__attribute__((target("avx2"), noinline)) bool CullLocalBoxEights(const kyBounds& bounds, const float* m,
                                                                  const kyPlane* planes, int numPlanes) {
  __m256 q[4];
  for (int p = 0; p < numPlanes; p += 8) {
    for (int k = 0; k < 4; k++) {
      const int low = p + k < numPlanes ? p + k : numPlanes - 1;
      const int high = p + k + 4 < numPlanes ? p + k + 4 : numPlanes - 1;
      q[k] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(&planes[low].a)), _mm_loadu_ps(&planes[high].a),
                                  1);
    }
    if (EightPlanesCull(bounds, m, q) != 0) return true;
  }
  return false;
}

// The same, eight planes at a time. The view's cones nearly always have up to eight planes: one
// pass, with no loop, reading the first eight planes whatever their count and keeping the answers
// of those in it.
__attribute__((target("avx2"))) bool CullLocalBoxEight(const kyBounds& bounds, const float* m, const kyPlane* planes,
                                                       int numPlanes) {
  if (numPlanes > 8) return CullLocalBoxEights(bounds, m, planes, numPlanes);
  if (numPlanes <= 0) return false;
  __m256 q[4];
  for (int k = 0; k < 4; k++) {
    q[k] = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(&planes[k].a)), _mm_loadu_ps(&planes[k + 4].a), 1);
  }
  const int culled = Unturned(bounds, m) ? EightPlanesCullUnturned(bounds, m, q) : EightPlanesCull(bounds, m, q);
  return (culled & ((1 << numPlanes) - 1)) != 0;
}

bool cullLanesAVX2 = CPU_HasAVX2();

#endif

}  // namespace

bool R_CullLocalBoxByPlanes(const kyBounds& bounds, const float modelMatrix[16], const kyPlane* planes, int numPlanes) {
#if defined(__SSE2__)
  if (cullLanesAVX2) return CullLocalBoxEight(bounds, modelMatrix, planes, numPlanes);
#endif
  return CullLocalBoxFour(bounds, modelMatrix, planes, numPlanes);
}

bool R_UseCullLanesAVX2(bool wanted) {
#if defined(__SSE2__)
  cullLanesAVX2 = wanted && CPU_HasAVX2();
  return cullLanesAVX2;
#else
  (void)wanted;
  return false;
#endif
}
