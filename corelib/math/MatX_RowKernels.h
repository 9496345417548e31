// Row kernels of the kyMatX factorisations: a row less a run of scaled pivot rows, four pivots a
// pass. Every element still sees its updates one at a time in pivot order, each product rounded
// before it is subtracted, so results are those of the one-pivot-at-a-time loops bit for bit.
#pragma once

#include "corelib/math/MatX.h"
#include "corelib/memory/Heap.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// row[k] -= l[p] * pivots[p][k] for p = 0 .. count - 1 in that order, for k in [from, to).
// The multipliers l must lie outside row[from .. to - 1].
inline void kyMatX_SubtractPivotRows(float* row, const float* l, const kyMatXRows pivots, int count, int from, int to) {
  int p = 0;
  for (; p + 4 <= count; p += 4) {
    const float l0 = l[p], l1 = l[p + 1], l2 = l[p + 2], l3 = l[p + 3];
    const float* u0 = pivots[p];
    const float* u1 = pivots[p + 1];
    const float* u2 = pivots[p + 2];
    const float* u3 = pivots[p + 3];
    int k = from;
#if defined(__SSE__)
    const __m128 m0 = _mm_set1_ps(l0), m1 = _mm_set1_ps(l1), m2 = _mm_set1_ps(l2), m3 = _mm_set1_ps(l3);
    for (; k + 4 <= to; k += 4) {
      __m128 r = _mm_loadu_ps(row + k);
      r = _mm_sub_ps(r, _mm_mul_ps(m0, _mm_loadu_ps(u0 + k)));
      r = _mm_sub_ps(r, _mm_mul_ps(m1, _mm_loadu_ps(u1 + k)));
      r = _mm_sub_ps(r, _mm_mul_ps(m2, _mm_loadu_ps(u2 + k)));
      r = _mm_sub_ps(r, _mm_mul_ps(m3, _mm_loadu_ps(u3 + k)));
      _mm_storeu_ps(row + k, r);
    }
#endif
    for (; k < to; k++) row[k] = (((row[k] - l0 * u0[k]) - l1 * u1[k]) - l2 * u2[k]) - l3 * u3[k];
  }
  for (; p < count; p++) {
    const float lp = l[p];
    const float* u = pivots[p];
    for (int k = from; k < to; k++) row[k] -= lp * u[k];
  }
}

// Scratch floats of a factorisation: 16-byte aligned, on the stack up to 16384 floats and from
// the heap beyond, released when the holder goes.
struct kyMatXScratch {
  float* heap = nullptr;
  kyMatXScratch() = default;
  kyMatXScratch(const kyMatXScratch&) = delete;
  kyMatXScratch& operator=(const kyMatXScratch&) = delete;
  ~kyMatXScratch() { Mem_FreeAligned(heap); }
  float* Heap(int n) {
    heap = static_cast<float*>(Mem_AllocAligned(n * static_cast<int>(sizeof(float)), 16));
    return heap;
  }
};
#define KY_MATX_SCRATCH_FLOATS(holder, n) ((n) <= 16384 ? KY_MATX_STACK_FLOATS(n) : (holder).Heap(n))
