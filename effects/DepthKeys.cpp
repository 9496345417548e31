// The keys of a segment's depth sort: each live particle's squared distance from the view as the
// bits of the float, read from the segment's packed copy of last positions.
#include "effects/DepthKeys.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "corelib/simd/ProcessorFeatures.h"

namespace {

void DepthKeysPlain(const woSortPosition* positions, int n, const kyVec3& origin, uint32_t* keys) {
  for (int i = 0; i < n; ++i) {
    const float distance = (positions[i].position - origin).LengthSqr();
    uint32_t bits;
    std::memcpy(&bits, &distance, sizeof(bits));
    keys[i] = distance != distance ? 0xffffffffu : bits;
  }
}

bool KeysDescendPlain(const uint32_t* keys, int n) {
  for (int i = 1; i < n; ++i) {
    if (keys[i] > keys[i - 1]) return false;
  }
  return true;
}

#if defined(__x86_64__)
// Rows i and i + 1 less the origin, squared lane by lane.
__attribute__((target("avx2"), always_inline)) inline __m256 SquaredRows(const woSortPosition* rows, __m256 origin) {
  const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(&rows->position.x), origin);
  return _mm256_mul_ps(d, d);
}

// Eight particles at a time. A copy's fourth float is 0, so each row squared is (dx², dy², dz², 0),
// and two horizontal additions give (dx² + dy²) + (dz² + 0): the scalar sum, bit for bit. They
// come out as rows 0 2 4 6 1 3 5 7, put back in order by one permutation.
__attribute__((target("avx2"))) void DepthKeysAVX2(const woSortPosition* positions, int n, const kyVec3& origin,
                                                   uint32_t* keys) {
  const __m256 o = _mm256_setr_ps(origin.x, origin.y, origin.z, 0.0f, origin.x, origin.y, origin.z, 0.0f);
  const __m256i inOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const woSortPosition* rows = positions + i;
    const __m256 r01 = SquaredRows(rows, o), r23 = SquaredRows(rows + 2, o);
    const __m256 r45 = SquaredRows(rows + 4, o), r67 = SquaredRows(rows + 6, o);
    const __m256 sums = _mm256_hadd_ps(_mm256_hadd_ps(r01, r23), _mm256_hadd_ps(r45, r67));
    const __m256 distance = _mm256_permutevar8x32_ps(sums, inOrder);
    // A NaN's key is all ones, above every other.
    const __m256 key = _mm256_or_ps(distance, _mm256_cmp_ps(distance, distance, _CMP_UNORD_Q));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(keys + i), _mm256_castps_si256(key));
  }
  DepthKeysPlain(positions + i, n - i, origin, keys + i);
}
__attribute__((target("avx2"))) bool KeysDescendAVX2(const uint32_t* keys, int n) {
  __m256i ok = _mm256_set1_epi32(-1);
  int i = 1;
  for (; i + 8 <= n; i += 8) {
    const __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys + i - 1));
    const __m256i key = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(keys + i));
    ok = _mm256_and_si256(ok, _mm256_cmpeq_epi32(_mm256_max_epu32(before, key), before));
  }
  if (_mm256_movemask_epi8(ok) != -1) return false;
  return KeysDescendPlain(keys + i - 1, n - i + 1);
}

#endif

}  // namespace

void BSE_DepthKeys(const woSortPosition* positions, int n, const kyVec3& origin, uint32_t* keys, bool wide) {
#if defined(__x86_64__)
  if (wide && CPU_HasAVX2()) {
    DepthKeysAVX2(positions, n, origin, keys);
    return;
  }
#endif
  (void)wide;
  DepthKeysPlain(positions, n, origin, keys);
}

bool BSE_KeysDescend(const uint32_t* keys, int n, bool wide) {
#if defined(__x86_64__)
  if (wide && CPU_HasAVX2()) return KeysDescendAVX2(keys, n);
#endif
  (void)wide;
  return KeysDescendPlain(keys, n);
}
