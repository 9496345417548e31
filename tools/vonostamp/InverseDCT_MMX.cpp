// The 64-bit inverse transform: a row in two registers, the column pass in two halves of four
// columns. This file is built without SSE2 so that the compiler keeps the four-lane arithmetic in
// MMX registers (with the SSE integer shuffle), as on a processor without SSE2; it must hold no
// floating-point code, and every entry ends with _mm_empty.
#include <mmintrin.h>
#include <xmmintrin.h>

#include "tools/vonostamp/InverseDCT.h"
#include "tools/vonostamp/InverseDCTLayout.h"

namespace {

inline __m64 PairSum(__m64 b0, __m64 b1, __m64 b2, __m64 b3, const int16_t (*w)[4], __m64 rounder) {
  const __m64* m = reinterpret_cast<const __m64*>(w);
  const __m64 s = _mm_add_pi32(_mm_add_pi32(_mm_madd_pi16(b0, m[0]), _mm_madd_pi16(b1, m[1])),
                               _mm_add_pi32(_mm_madd_pi16(b2, m[2]), _mm_madd_pi16(b3, m[3])));
  return _mm_srai_pi32(_mm_add_pi32(s, rounder), 11);
}

void ColumnsMMX(const __m64* y, __m64* out) {
  const __m64 t1 = _mm_set1_pi16(INVERSE_DCT_T1), t2 = _mm_set1_pi16(INVERSE_DCT_T2);
  const __m64 t3 = _mm_set1_pi16(INVERSE_DCT_T3), c4 = _mm_set1_pi16(INVERSE_DCT_C4);
  const __m64 y0 = y[0], y1 = y[2], y2 = y[4], y3 = y[6], y4 = y[8], y5 = y[10], y6 = y[12], y7 = y[14];
  const __m64 tp17 = _mm_adds_pi16(y1, _mm_mulhi_pi16(y7, t1));
  const __m64 tm17 = _mm_subs_pi16(_mm_mulhi_pi16(y1, t1), y7);
  const __m64 tp35 = _mm_adds_pi16(_mm_adds_pi16(_mm_mulhi_pi16(y5, t3), y5), y3);
  const __m64 tm35 = _mm_subs_pi16(y5, _mm_adds_pi16(_mm_mulhi_pi16(y3, t3), y3));
  const __m64 t0 = _mm_adds_pi16(tp35, tp17);
  const __m64 v = _mm_subs_pi16(tp17, tp35);
  const __m64 u = _mm_subs_pi16(tm17, tm35);
  const __m64 b3 = _mm_adds_pi16(tm17, tm35);
  const __m64 vpu = _mm_adds_pi16(v, u), vmu = _mm_subs_pi16(v, u);
  const __m64 b1 = _mm_adds_pi16(vpu, _mm_mulhi_pi16(vpu, c4));
  const __m64 b2 = _mm_adds_pi16(_mm_mulhi_pi16(vmu, c4), vmu);
  const __m64 tp26 = _mm_adds_pi16(_mm_mulhi_pi16(y6, t2), y2);
  const __m64 tm26 = _mm_subs_pi16(_mm_mulhi_pi16(y2, t2), y6);
  const __m64 tp04 = _mm_adds_pi16(y4, y0);
  const __m64 tm04 = _mm_subs_pi16(y0, y4);
  const __m64 a0 = _mm_adds_pi16(tp04, tp26), a3 = _mm_subs_pi16(tp04, tp26);
  const __m64 a1 = _mm_adds_pi16(tm04, tm26), a2 = _mm_subs_pi16(tm04, tm26);
  out[0] = _mm_srai_pi16(_mm_adds_pi16(t0, a0), 6);
  out[2] = _mm_srai_pi16(_mm_adds_pi16(a1, b1), 6);
  out[4] = _mm_srai_pi16(_mm_adds_pi16(a2, b2), 6);
  out[6] = _mm_srai_pi16(_mm_adds_pi16(b3, a3), 6);
  out[8] = _mm_srai_pi16(_mm_subs_pi16(a3, b3), 6);
  out[10] = _mm_srai_pi16(_mm_subs_pi16(a2, b2), 6);
  out[12] = _mm_srai_pi16(_mm_subs_pi16(a1, b1), 6);
  out[14] = _mm_srai_pi16(_mm_subs_pi16(a0, t0), 6);
}

}  // namespace

void InverseDCT8x8_MMX(const int16_t coefficients[64], const uint16_t factors[64], int16_t samples[64]) {
  __m64 in[16], q[16], y[16];
  __builtin_memcpy(in, coefficients, sizeof(in));
  __builtin_memcpy(q, factors, sizeof(q));
  for (int r = 0; r < 8; r++) {
    const __m64 lo = _mm_mullo_pi16(in[2 * r], q[2 * r]);
    const __m64 hi = _mm_mullo_pi16(in[2 * r + 1], q[2 * r + 1]);
    // Pair k = (x2k, x2k+1) in both halves of a register.
    const __m64 b0 = _mm_shuffle_pi16(lo, 0x44), b1 = _mm_shuffle_pi16(lo, 0xEE);
    const __m64 b2 = _mm_shuffle_pi16(hi, 0x44), b3 = _mm_shuffle_pi16(hi, 0xEE);
    const int16_t(*w)[4][4] = inverseDCTMMXWeights[inverseDCTRowTable[r]];
    const __m64 rounder = _mm_set1_pi32(inverseDCTRowRounders[r]);
    y[2 * r] = _mm_packs_pi32(PairSum(b0, b1, b2, b3, w[0], rounder), PairSum(b0, b1, b2, b3, w[1], rounder));
    y[2 * r + 1] = _mm_packs_pi32(PairSum(b0, b1, b2, b3, w[2], rounder), PairSum(b0, b1, b2, b3, w[3], rounder));
  }
  __m64 out[16];
  ColumnsMMX(y, out);
  ColumnsMMX(y + 1, out + 1);
  __builtin_memcpy(samples, out, sizeof(out));
  // The caller's floating-point code needs the x87 registers back.
  _mm_empty();
}
