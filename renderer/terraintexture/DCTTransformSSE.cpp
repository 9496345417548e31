// The inverse DCT on single-precision vector registers: the row pass four outputs a register, the
// column pass four columns a register, or all eight in a 256-bit one where the processor has AVX.
// Every lane does the scalar kernel's operations in the scalar kernel's order (products and sums
// rounded one by one, no fused multiply-add), so the samples come out bit for bit as
// R_IDCTFloatReference's.
#include <immintrin.h>

#include "renderer/terraintexture/DCTTransform.h"

namespace {

// The butterfly constants as the scalar kernel rounds them.
struct constantsSSE_t {
  __m128 t1, t2, t3, c4;
};

// Round16 of four lanes: v + copysign(0.5, v), limited, truncated, low 16 bits sign-extended.
inline __m128i Round16x4(__m128 v) {
  const __m128 sign = _mm_and_ps(v, _mm_set1_ps(-0.0f));
  __m128 r = _mm_add_ps(v, _mm_or_ps(sign, _mm_set1_ps(0.5f)));
  r = _mm_max_ps(_mm_min_ps(r, _mm_set1_ps(2147483520.0f)), _mm_set1_ps(-2147483520.0f));
  const __m128i i = _mm_cvttps_epi32(r);
  return _mm_srai_epi32(_mm_slli_epi32(i, 16), 16);
}

// The eight dequantised values of a coefficient row: int32 products, converted to float.
inline void DequantiseRow(const int16_t* coefficients, const uint16_t* table, __m128& low, __m128& high) {
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients));
  const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table));
  const __m128i productLow = _mm_mullo_epi16(c, t);
  // A signed times an unsigned 16-bit value: the unsigned high half less t where c is negative.
  const __m128i productHigh = _mm_sub_epi16(_mm_mulhi_epu16(c, t), _mm_and_si128(_mm_srai_epi16(c, 15), t));
  low = _mm_cvtepi32_ps(_mm_unpacklo_epi16(productLow, productHigh));
  high = _mm_cvtepi32_ps(_mm_unpackhi_epi16(productLow, productHigh));
}

template <int lane>
inline __m128 Splat(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(lane, lane, lane, lane));
}

// A row of the row pass's output as two 128-bit loads, the size it was stored in: one 256-bit load
// over two fresh 128-bit stores cannot take their data from the store buffer and waits for them.
__attribute__((target("avx"))) inline __m256 LoadRow(const float* row) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_load_ps(row)), _mm_load_ps(row + 4), 1);
}

// The column pass with all eight columns in one 256-bit register: the same operations lane by lane
// (no multiply-add fusing: the function is built for AVX alone).
__attribute__((target("avx"))) void ColumnPassAVX(const float* w, int16_t* out) {
  const __m256 t1 = _mm256_set1_ps(dctButterfly[0]), t2 = _mm256_set1_ps(dctButterfly[1]);
  const __m256 t3 = _mm256_set1_ps(dctButterfly[2]), c4 = _mm256_set1_ps(dctButterfly[3]);
  const __m256 v0 = LoadRow(w), v1 = LoadRow(w + 8), v2 = LoadRow(w + 16), v3 = LoadRow(w + 24);
  const __m256 v4 = LoadRow(w + 32), v5 = LoadRow(w + 40), v6 = LoadRow(w + 48), v7 = LoadRow(w + 56);
  const __m256 tp17 = _mm256_add_ps(v1, _mm256_mul_ps(t1, v7)), tm17 = _mm256_sub_ps(_mm256_mul_ps(t1, v1), v7);
  const __m256 tp35 = _mm256_add_ps(v3, _mm256_mul_ps(t3, v5)), tm35 = _mm256_sub_ps(v5, _mm256_mul_ps(t3, v3));
  const __m256 b0 = _mm256_add_ps(tp17, tp35), b3 = _mm256_add_ps(tm17, tm35);
  const __m256 r = _mm256_sub_ps(tp17, tp35), s = _mm256_sub_ps(tm17, tm35);
  const __m256 b1 = _mm256_mul_ps(_mm256_add_ps(r, s), c4), b2 = _mm256_mul_ps(_mm256_sub_ps(r, s), c4);
  const __m256 h0 = _mm256_add_ps(v0, v4), h1 = _mm256_sub_ps(v0, v4);
  const __m256 tp26 = _mm256_add_ps(v2, _mm256_mul_ps(t2, v6)), tm26 = _mm256_sub_ps(_mm256_mul_ps(t2, v2), v6);
  const __m256 a0 = _mm256_add_ps(h0, tp26), a3 = _mm256_sub_ps(h0, tp26);
  const __m256 a1 = _mm256_add_ps(h1, tm26), a2 = _mm256_sub_ps(h1, tm26);
  const __m256 y[8] = {_mm256_add_ps(a0, b0), _mm256_add_ps(a1, b1), _mm256_add_ps(a2, b2), _mm256_add_ps(a3, b3),
                       _mm256_sub_ps(a3, b3), _mm256_sub_ps(a2, b2), _mm256_sub_ps(a1, b1), _mm256_sub_ps(a0, b0)};
  for (int i = 0; i < 8; i++) {
    // Round16 lane by lane, as Round16x4 does.
    const __m256 sign = _mm256_and_ps(y[i], _mm256_set1_ps(-0.0f));
    __m256 rounded = _mm256_add_ps(y[i], _mm256_or_ps(sign, _mm256_set1_ps(0.5f)));
    rounded = _mm256_max_ps(_mm256_min_ps(rounded, _mm256_set1_ps(2147483520.0f)), _mm256_set1_ps(-2147483520.0f));
    const __m256i whole = _mm256_cvttps_epi32(rounded);
    const __m128i low = _mm256_castsi256_si128(whole), high = _mm256_extractf128_si256(whole, 1);
    const __m128i low16 = _mm_srai_epi32(_mm_slli_epi32(low, 16), 16), high16 = _mm_srai_epi32(_mm_slli_epi32(high, 16), 16);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i), _mm_packs_epi32(low16, high16));
  }
}

void InverseDCT(const int16_t coefficients[64], const uint16_t table[64], int16_t out[64], bool wideColumns) {
  // Rows of zero coefficients give rows of signed zeros, and a zero of either sign leaves every
  // later sum and the final rounding as it is: such rows are stored as +0 without the arithmetic.
  // With only F(0,0) left every lane of both passes adds zeros to the row-0 product, whose four
  // table entries are equal, so the block is that product rounded.
  int zeroRows = 0;
  for (int v = 0; v < 8; v++) {
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + 8 * v));
    zeroRows |= (_mm_movemask_epi8(_mm_cmpeq_epi16(row, _mm_setzero_si128())) == 0xFFFF) << v;
  }
  if (zeroRows == 0xFE &&
      (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients)),
                                         _mm_setzero_si128())) & 0xFFFC) == 0xFFFC) {
    const float g = static_cast<float>(static_cast<int32_t>(coefficients[0]) * static_cast<int32_t>(table[0]));
    const __m128i value = Round16x4(_mm_mul_ps(_mm_set1_ps(idctRowTables[0][0]), _mm_set1_ps(g)));
    const __m128i packed = _mm_packs_epi32(value, value);
    for (int i = 0; i < 8; i++) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i), packed);
    return;
  }
  const constantsSSE_t k = {_mm_set1_ps(dctButterfly[0]), _mm_set1_ps(dctButterfly[1]), _mm_set1_ps(dctButterfly[2]),
                            _mm_set1_ps(dctButterfly[3])};
  alignas(32) float w[64];
  for (int v = 0; v < 8; v++) {
    if (zeroRows & (1 << v)) {
      _mm_store_ps(w + 8 * v, _mm_setzero_ps());
      _mm_store_ps(w + 8 * v + 4, _mm_setzero_ps());
      continue;
    }
    const float* t = idctRowTables[dctRowClass[v]];
    __m128 g03, g47;
    DequantiseRow(coefficients + 8 * v, table + 8 * v, g03, g47);
    const __m128 e = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(t), Splat<0>(g03)), _mm_mul_ps(_mm_loadu_ps(t + 4), Splat<2>(g03))),
                   _mm_mul_ps(_mm_loadu_ps(t + 8), Splat<0>(g47))),
        _mm_mul_ps(_mm_loadu_ps(t + 12), Splat<2>(g47)));
    const __m128 o = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(t + 16), Splat<1>(g03)), _mm_mul_ps(_mm_loadu_ps(t + 20), Splat<3>(g03))),
                   _mm_mul_ps(_mm_loadu_ps(t + 24), Splat<1>(g47))),
        _mm_mul_ps(_mm_loadu_ps(t + 28), Splat<3>(g47)));
    const __m128 difference = _mm_sub_ps(e, o);
    _mm_store_ps(w + 8 * v, _mm_add_ps(e, o));
    _mm_store_ps(w + 8 * v + 4, _mm_shuffle_ps(difference, difference, _MM_SHUFFLE(0, 1, 2, 3)));
  }
  if (wideColumns) {
    ColumnPassAVX(w, out);
    return;
  }
  __m128i rows[2][8];
  for (int half = 0; half < 2; half++) {
    const float* V = w + 4 * half;
    const __m128 v0 = _mm_load_ps(V), v1 = _mm_load_ps(V + 8), v2 = _mm_load_ps(V + 16), v3 = _mm_load_ps(V + 24);
    const __m128 v4 = _mm_load_ps(V + 32), v5 = _mm_load_ps(V + 40), v6 = _mm_load_ps(V + 48), v7 = _mm_load_ps(V + 56);
    const __m128 tp17 = _mm_add_ps(v1, _mm_mul_ps(k.t1, v7)), tm17 = _mm_sub_ps(_mm_mul_ps(k.t1, v1), v7);
    const __m128 tp35 = _mm_add_ps(v3, _mm_mul_ps(k.t3, v5)), tm35 = _mm_sub_ps(v5, _mm_mul_ps(k.t3, v3));
    const __m128 b0 = _mm_add_ps(tp17, tp35), b3 = _mm_add_ps(tm17, tm35);
    const __m128 r = _mm_sub_ps(tp17, tp35), s = _mm_sub_ps(tm17, tm35);
    const __m128 b1 = _mm_mul_ps(_mm_add_ps(r, s), k.c4), b2 = _mm_mul_ps(_mm_sub_ps(r, s), k.c4);
    const __m128 h0 = _mm_add_ps(v0, v4), h1 = _mm_sub_ps(v0, v4);
    const __m128 tp26 = _mm_add_ps(v2, _mm_mul_ps(k.t2, v6)), tm26 = _mm_sub_ps(_mm_mul_ps(k.t2, v2), v6);
    const __m128 a0 = _mm_add_ps(h0, tp26), a3 = _mm_sub_ps(h0, tp26);
    const __m128 a1 = _mm_add_ps(h1, tm26), a2 = _mm_sub_ps(h1, tm26);
    rows[half][0] = Round16x4(_mm_add_ps(a0, b0));
    rows[half][1] = Round16x4(_mm_add_ps(a1, b1));
    rows[half][2] = Round16x4(_mm_add_ps(a2, b2));
    rows[half][3] = Round16x4(_mm_add_ps(a3, b3));
    rows[half][4] = Round16x4(_mm_sub_ps(a3, b3));
    rows[half][5] = Round16x4(_mm_sub_ps(a2, b2));
    rows[half][6] = Round16x4(_mm_sub_ps(a1, b1));
    rows[half][7] = Round16x4(_mm_sub_ps(a0, b0));
  }
  for (int i = 0; i < 8; i++) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * i), _mm_packs_epi32(rows[0][i], rows[1][i]));
  }
}

}  // namespace

void R_IDCTFloat(const int16_t coefficients[64], const uint16_t table[64], int16_t out[64]) {
  static const bool wideColumns = __builtin_cpu_supports("avx");
  InverseDCT(coefficients, table, out, wideColumns);
}

void R_IDCTFloatSSE2(const int16_t coefficients[64], const uint16_t table[64], int16_t out[64]) {
  InverseDCT(coefficients, table, out, false);
}
