// The stamp editor's inverse 8x8 DCT: a direct even/odd product along each row with a table that
// carries the row's share of the column scale, then a tangent flowgraph down the columns. The
// generic form runs in single precision; the fixed-point forms keep rows 2^6 larger than it and
// shift the factor out at the end, 64-bit registers doing the columns in two halves of four.
#include "tools/vonostamp/InverseDCT.h"
#include "tools/vonostamp/InverseDCTLayout.h"

#include <emmintrin.h>

#include <cmath>

inverseDCTFloatTables_t inverseDCTFloatTables;
int16_t inverseDCTFixedWeights[4][32];
const int inverseDCTRowTable[8] = {0, 1, 2, 3, 0, 3, 2, 1};
// The rounder of row 0 (2^16) becomes half of the final shift's step in every sample; those of
// the other rows centre their share of the column products.
const int32_t inverseDCTRowRounders[8] = {65536, 2901, 2260, 1704, 1024, 455, 512, 374};

namespace {

// The 128-bit layout of the row weights (see InverseDCTLayout.h): [k][lane] for columns 0..3,
// then [k][lane] for columns 4..7.
alignas(16) int16_t sse2Weights[4][2][4][8];

// The weight of pair member `odd` of pair k towards output column c, in the 2^17 fixed form.
int16_t PairWeight(int t, int k, int odd, int c) {
  const int n = c < 4 ? c : 7 - c;
  const int16_t w = inverseDCTFixedWeights[t][odd * 16 + 4 * k + n];
  return static_cast<int16_t>(odd && c >= 4 ? -w : w);
}

// Entry `entry` of row table t in double precision with the given pi.
double RowWeight(double pi, int t, int entry) {
  static const int scale[4] = {4, 1, 2, 3};
  const double s = 0.25 * std::cos(scale[t] * pi / 16);
  const int j = (entry & 15) >> 2;
  const int n = entry & 3;
  if (entry < 16) {
    const double c = j == 0 ? std::cos(pi / 4) : 1.0;
    return s * c * std::cos((2 * n + 1) * 2 * j * pi / 16);
  }
  return s * std::cos((2 * n + 1) * (2 * j + 1) * pi / 16);
}

struct tablesInit_t {
  tablesInit_t() { InitInverseDCTTables(); }
} tablesInit;

// Halves away from zero, exactly: the fraction left by truncation decides. (Adding a half in single
// precision would not be exact: 0.49999997, a DC of 4, would round up to 1.) Values past the
// 32-bit range (only a damaged block gets there) are held at its edge before the cut to the low
// 16 bits. Written without branches so the loop over a block vectorises.
inline int16_t RoundSample(float v) {
  const float held = v > 2147483520.0f ? 2147483520.0f : v < -2147483520.0f ? -2147483520.0f : v;
  const int32_t whole = static_cast<int32_t>(held);
  const float fraction = held - static_cast<float>(whole);
  const int32_t rounded = whole + (fraction >= 0.5f) - (fraction <= -0.5f);
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(rounded)));
}

}  // namespace

alignas(8) int16_t inverseDCTMMXWeights[4][4][4][4];

void InitInverseDCTTables() {
  // The generic tables take pi at single precision on purpose: their values, and so how a sample
  // near a half rounds, are those of the tiles' reference decoder.
  const double piSingle = static_cast<double>(3.14159274f);
  const double pi = 3.14159265358979323846;
  inverseDCTFloatTables_t& f = inverseDCTFloatTables;
  for (int t = 0; t < 4; t++) {
    for (int e = 0; e < 32; e++) {
      f.row[t][e] = static_cast<float>(RowWeight(piSingle, t, e));
      inverseDCTFixedWeights[t][e] = static_cast<int16_t>(std::lround(131072.0 * RowWeight(pi, t, e)));
    }
  }
  f.tan1 = static_cast<float>(std::tan(piSingle / 16));
  f.tan2 = static_cast<float>(std::tan(piSingle / 8));
  f.tan3 = static_cast<float>(std::tan(3 * piSingle / 16));
  f.cos4 = static_cast<float>(std::cos(piSingle / 4));
  for (int t = 0; t < 4; t++) {
    for (int k = 0; k < 4; k++) {
      for (int c = 0; c < 8; c++) {
        int16_t* lanes = sse2Weights[t][c >> 2][k] + 2 * (c & 3);
        lanes[0] = PairWeight(t, k, 0, c);
        lanes[1] = PairWeight(t, k, 1, c);
        int16_t* pair = inverseDCTMMXWeights[t][c >> 1][k] + 2 * (c & 1);
        pair[0] = PairWeight(t, k, 0, c);
        pair[1] = PairWeight(t, k, 1, c);
      }
    }
  }
}

void InverseDCT8x8(const int16_t coefficients[64], const uint16_t factors[64], int16_t samples[64]) {
  const inverseDCTFloatTables_t& f = inverseDCTFloatTables;
  // Loops over the four sums of a row and the eight columns of a block, each the same terms in
  // the same order per lane, so that they vectorise without changing a result.
  float w[64];
  for (int r = 0; r < 8; r++) {
    const float* t = f.row[inverseDCTRowTable[r]];
    float x[8];
    for (int k = 0; k < 8; k++) {
      x[k] = static_cast<float>(static_cast<int32_t>(coefficients[8 * r + k]) *
                                static_cast<int32_t>(factors[8 * r + k]));
    }
    float e[4], o[4];
    for (int n = 0; n < 4; n++) {
      e[n] = x[0] * t[n] + x[2] * t[4 + n] + x[4] * t[8 + n] + x[6] * t[12 + n];
      o[n] = x[1] * t[16 + n] + x[3] * t[20 + n] + x[5] * t[24 + n] + x[7] * t[28 + n];
    }
    for (int n = 0; n < 4; n++) {
      w[8 * r + n] = e[n] + o[n];
      w[8 * r + 7 - n] = e[n] - o[n];
    }
  }
  float out[64];
  for (int c = 0; c < 8; c++) {
    const float y0 = w[c], y1 = w[8 + c], y2 = w[16 + c], y3 = w[24 + c];
    const float y4 = w[32 + c], y5 = w[40 + c], y6 = w[48 + c], y7 = w[56 + c];
    const float tp17 = y1 + f.tan1 * y7, tm17 = f.tan1 * y1 - y7;
    const float tp35 = y3 + f.tan3 * y5, tm35 = y5 - f.tan3 * y3;
    const float t0 = tp17 + tp35, v = tp17 - tp35, u = tm17 - tm35, b3 = tm17 + tm35;
    const float b1 = (v + u) * f.cos4, b2 = (v - u) * f.cos4;
    const float tp04 = y0 + y4, tm04 = y0 - y4;
    const float tp26 = y2 + f.tan2 * y6, tm26 = f.tan2 * y2 - y6;
    const float a0 = tp04 + tp26, a3 = tp04 - tp26, a1 = tm04 + tm26, a2 = tm04 - tm26;
    out[c] = a0 + t0;
    out[8 + c] = a1 + b1;
    out[16 + c] = a2 + b2;
    out[24 + c] = a3 + b3;
    out[32 + c] = a3 - b3;
    out[40 + c] = a2 - b2;
    out[48 + c] = a1 - b1;
    out[56 + c] = a0 - t0;
  }
  for (int i = 0; i < 64; i++) {
    samples[i] = RoundSample(out[i]);
  }
}

// ---- 128-bit path: a row in one register, the column pass on all eight columns at once.

namespace {

inline __m128i RowPassSSE2(__m128i x, int r) {
  const __m128i* w = reinterpret_cast<const __m128i*>(sse2Weights[inverseDCTRowTable[r]]);
  const __m128i p0 = _mm_shuffle_epi32(x, 0x00), p1 = _mm_shuffle_epi32(x, 0x55);
  const __m128i p2 = _mm_shuffle_epi32(x, 0xAA), p3 = _mm_shuffle_epi32(x, 0xFF);
  const __m128i rounder = _mm_set1_epi32(inverseDCTRowRounders[r]);
  __m128i lo = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(p0, w[0]), _mm_madd_epi16(p1, w[1])),
                             _mm_add_epi32(_mm_madd_epi16(p2, w[2]), _mm_madd_epi16(p3, w[3])));
  __m128i hi = _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(p0, w[4]), _mm_madd_epi16(p1, w[5])),
                             _mm_add_epi32(_mm_madd_epi16(p2, w[6]), _mm_madd_epi16(p3, w[7])));
  lo = _mm_srai_epi32(_mm_add_epi32(lo, rounder), 11);
  hi = _mm_srai_epi32(_mm_add_epi32(hi, rounder), 11);
  return _mm_packs_epi32(lo, hi);
}

}  // namespace

void InverseDCT8x8_SSE2(const int16_t coefficients[64], const uint16_t factors[64], int16_t samples[64]) {
  const __m128i* in = reinterpret_cast<const __m128i*>(coefficients);
  const __m128i* q = reinterpret_cast<const __m128i*>(factors);
  __m128i y[8];
  for (int r = 0; r < 8; r++) {
    const __m128i x = _mm_mullo_epi16(_mm_load_si128(in + r), _mm_load_si128(q + r));
    y[r] = RowPassSSE2(x, r);
  }
  const __m128i t1 = _mm_set1_epi16(INVERSE_DCT_T1), t2 = _mm_set1_epi16(INVERSE_DCT_T2);
  const __m128i t3 = _mm_set1_epi16(INVERSE_DCT_T3), c4 = _mm_set1_epi16(INVERSE_DCT_C4);
  const __m128i tp17 = _mm_adds_epi16(y[1], _mm_mulhi_epi16(y[7], t1));
  const __m128i tm17 = _mm_subs_epi16(_mm_mulhi_epi16(y[1], t1), y[7]);
  const __m128i tp35 = _mm_adds_epi16(_mm_adds_epi16(_mm_mulhi_epi16(y[5], t3), y[5]), y[3]);
  const __m128i tm35 = _mm_subs_epi16(y[5], _mm_adds_epi16(_mm_mulhi_epi16(y[3], t3), y[3]));
  const __m128i t0 = _mm_adds_epi16(tp35, tp17);
  const __m128i v = _mm_subs_epi16(tp17, tp35);
  const __m128i u = _mm_subs_epi16(tm17, tm35);
  const __m128i b3 = _mm_adds_epi16(tm17, tm35);
  const __m128i vpu = _mm_adds_epi16(v, u), vmu = _mm_subs_epi16(v, u);
  const __m128i b1 = _mm_adds_epi16(vpu, _mm_mulhi_epi16(vpu, c4));
  const __m128i b2 = _mm_adds_epi16(_mm_mulhi_epi16(vmu, c4), vmu);
  const __m128i tp26 = _mm_adds_epi16(_mm_mulhi_epi16(y[6], t2), y[2]);
  const __m128i tm26 = _mm_subs_epi16(_mm_mulhi_epi16(y[2], t2), y[6]);
  const __m128i tp04 = _mm_adds_epi16(y[4], y[0]);
  const __m128i tm04 = _mm_subs_epi16(y[0], y[4]);
  const __m128i a0 = _mm_adds_epi16(tp04, tp26), a3 = _mm_subs_epi16(tp04, tp26);
  const __m128i a1 = _mm_adds_epi16(tm04, tm26), a2 = _mm_subs_epi16(tm04, tm26);
  __m128i* out = reinterpret_cast<__m128i*>(samples);
  _mm_store_si128(out + 0, _mm_srai_epi16(_mm_adds_epi16(t0, a0), 6));
  _mm_store_si128(out + 1, _mm_srai_epi16(_mm_adds_epi16(a1, b1), 6));
  _mm_store_si128(out + 2, _mm_srai_epi16(_mm_adds_epi16(a2, b2), 6));
  _mm_store_si128(out + 3, _mm_srai_epi16(_mm_adds_epi16(b3, a3), 6));
  _mm_store_si128(out + 4, _mm_srai_epi16(_mm_subs_epi16(a3, b3), 6));
  _mm_store_si128(out + 5, _mm_srai_epi16(_mm_subs_epi16(a2, b2), 6));
  _mm_store_si128(out + 6, _mm_srai_epi16(_mm_subs_epi16(a1, b1), 6));
  _mm_store_si128(out + 7, _mm_srai_epi16(_mm_subs_epi16(a0, t0), 6));
}
