// Row kernels of the kyMatX factorisations: a row less a run of scaled pivot rows, four pivots a
// pass. Every element still sees its updates one at a time in pivot order, each product rounded
// before it is subtracted, so results are those of the one-pivot-at-a-time loops bit for bit.
#pragma once

#include <cstdint>

#include "corelib/math/MatX.h"
#include "corelib/memory/Heap.h"

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// row[k] -= l[p] * pivots[p][k] for p = 0 .. count - 1 in that order, for k in [from, to).
// The multipliers l must lie outside row[from .. to - 1]. Up to room floats of the row and of
// every pivot row may be read; a last group of four that fits in room is then computed whole
// and the floats past to stored back as they were.
inline void kyMatX_SubtractPivotRows(float* row, const float* l, const kyMatXRows pivots, int count, int from, int to,
                                     int room) {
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
    if (k < to && k + 4 <= room) {
      alignas(16) static const uint32_t masks[4][4] = {
          {0, 0, 0, 0}, {~0u, 0, 0, 0}, {~0u, ~0u, 0, 0}, {~0u, ~0u, ~0u, 0}};
      const __m128 keep = _mm_load_ps(reinterpret_cast<const float*>(masks[to - k]));
      const __m128 old = _mm_loadu_ps(row + k);
      __m128 r = _mm_sub_ps(old, _mm_mul_ps(m0, _mm_loadu_ps(u0 + k)));
      r = _mm_sub_ps(r, _mm_mul_ps(m1, _mm_loadu_ps(u1 + k)));
      r = _mm_sub_ps(r, _mm_mul_ps(m2, _mm_loadu_ps(u2 + k)));
      r = _mm_sub_ps(r, _mm_mul_ps(m3, _mm_loadu_ps(u3 + k)));
      _mm_storeu_ps(row + k, _mm_or_ps(_mm_and_ps(keep, r), _mm_andnot_ps(keep, old)));
      k = to;
    }
#else
    (void)room;
#endif
    for (; k < to; k++) row[k] = (((row[k] - l0 * u0[k]) - l1 * u1[k]) - l2 * u2[k]) - l3 * u3[k];
  }
  for (; p < count; p++) {
    const float lp = l[p];
    const float* u = pivots[p];
    for (int k = from; k < to; k++) row[k] -= lp * u[k];
  }
}

// Forward substitution through the rows of a lower triangle: x[i] = finish(i, start(i) -
// sum over j < i of l[i][j] * x[j]), each sum in column order. Four rows' sums run side by side,
// which hides the latency of one long chain without changing any sum.
template <typename Start, typename Finish>
void kyMatX_ForwardSubstitute(const kyMatXRows l, int n, float* x, Start start, Finish finish) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const float* r0 = l[i];
    const float* r1 = l[i + 1];
    const float* r2 = l[i + 2];
    const float* r3 = l[i + 3];
    float s0 = start(i), s1 = start(i + 1), s2 = start(i + 2), s3 = start(i + 3);
    for (int j = 0; j < i; j++) {
      const float xj = x[j];
      s0 -= r0[j] * xj;
      s1 -= r1[j] * xj;
      s2 -= r2[j] * xj;
      s3 -= r3[j] * xj;
    }
    const float x0 = finish(i, s0);
    x[i] = x0;
    s1 -= r1[i] * x0;
    const float x1 = finish(i + 1, s1);
    x[i + 1] = x1;
    s2 -= r2[i] * x0;
    s2 -= r2[i + 1] * x1;
    const float x2 = finish(i + 2, s2);
    x[i + 2] = x2;
    s3 -= r3[i] * x0;
    s3 -= r3[i + 1] * x1;
    s3 -= r3[i + 2] * x2;
    x[i + 3] = finish(i + 3, s3);
  }
  for (; i < n; i++) {
    const float* row = l[i];
    float s = start(i);
    for (int j = 0; j < i; j++) s -= row[j] * x[j];
    x[i] = finish(i, s);
  }
}

// Backward substitution through the rows of an upper triangle: x[i] = (x[i] - sum over j > i of
// u[i][j] * x[j]) / u[i][i] for i = n - 1 down to 0. Four rows' sums run side by side over the
// part already solved, then take the four rows' own columns from the diagonal outwards.
inline void kyMatX_BackSubstitute(const kyMatXRows u, int n, float* x) {
  int i = n;
  for (; i >= 4; i -= 4) {
    const int b = i - 4;
    const float* r0 = u[b];
    const float* r1 = u[b + 1];
    const float* r2 = u[b + 2];
    const float* r3 = u[b + 3];
    float s0 = x[b], s1 = x[b + 1], s2 = x[b + 2], s3 = x[b + 3];
    for (int j = i; j < n; j++) {
      const float xj = x[j];
      s0 -= r0[j] * xj;
      s1 -= r1[j] * xj;
      s2 -= r2[j] * xj;
      s3 -= r3[j] * xj;
    }
    const float x3 = s3 / r3[b + 3];
    s2 -= r2[b + 3] * x3;
    const float x2 = s2 / r2[b + 2];
    s1 -= r1[b + 3] * x3;
    s1 -= r1[b + 2] * x2;
    const float x1 = s1 / r1[b + 1];
    s0 -= r0[b + 3] * x3;
    s0 -= r0[b + 2] * x2;
    s0 -= r0[b + 1] * x1;
    x[b] = s0 / r0[b];
    x[b + 1] = x1;
    x[b + 2] = x2;
    x[b + 3] = x3;
  }
  for (int r = i - 1; r >= 0; r--) {
    const float* row = u[r];
    float s = x[r];
    for (int j = r + 1; j < n; j++) s -= row[j] * x[j];
    x[r] = s / row[r];
  }
}

// Backward substitution through the transpose of a lower triangle, column by column: once x[k]
// is known (divided by l[k][k] when divide is set) row k of l is subtracted from every x[i] before
// it, so the triangle is read along its rows. For i = n - 1 down to 0:
// x[i] = (x[i] - sum over k > i of l[k][i] * x[k]) [/ l[i][i]], the sum taken from the last k.
inline void kyMatX_BackSubstituteTransposed(const kyMatXRows l, int n, float* x, bool divide) {
  for (int k = n - 1; k >= 0; k--) {
    const float* row = l[k];
    if (divide) x[k] /= row[k];
    const float xk = x[k];
    for (int i = 0; i < k; i++) x[i] -= row[i] * xk;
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
