// The two-times enlargement with the ten pair weights in a table, 2 x 2 outputs from each 4 x 4
// window with SSE2, four channels a register. Kernel 0's weights are whole numbers of 1/65536, so
// its sums are formed exactly in integers and rounded to single precision once, as the reference
// form's are; kernel 1's are summed in single precision.
#include <emmintrin.h>

#include <atomic>

#include "renderer/imagefilters/Resample2x.h"
#include "renderer/imagefilters/Upsample2xRegions.h"

using namespace upsample2x;

namespace {

// Signed pair products QQ, QB, QA, QP, BB, BA, BP, AA, AP, PP: kernel 0 in 1/65536, kernel 1 as
// the single-precision values nearest the decimal products.
const int32_t cubicWeights[10] = {81, -603, -2025, 243, 4489, 15075, -1809, 50625, -6075, 729};
const float sharpWeights[10] = {0.000576f, -0.0048f, -0.02208f, 0.002304f, 0.04f,
                                0.184f,    -0.0192f, 0.8464f,   -0.08832f, 0.009216f};
std::atomic<int> lastKernel{0};

// Per output of the block (oy * 2 + ox) and term (r * 4 + c). Kernel 0's weight is split as
// 64 * high + low, so one multiply-add of (byte * 64, byte) by (high, low) is byte * weight
// exactly in 32 bits.
struct weights_t {
  __m128i exact[4][16];
  __m128 sharp[4][16];
};

void BuildWeights(weights_t& t) {
  for (int o = 0; o < 4; o++) {
    const int rowPhase = 1 - (o >> 1), colPhase = 1 - (o & 1);
    for (int term = 0; term < 16; term++) {
      const int entry = EntryOf(rowPhase, colPhase, term >> 2, term & 3);
      const int32_t weight = cubicWeights[entry];
      const int high = weight / 64, low = weight - high * 64;
      t.exact[o][term] = _mm_set1_epi32(static_cast<int32_t>(
          (static_cast<uint32_t>(static_cast<uint16_t>(low)) << 16) | static_cast<uint16_t>(high)));
      t.sharp[o][term] = _mm_set1_ps(sharpWeights[entry]);
    }
  }
}

// The 2 x 2 outputs of a window: the sum truncated toward zero, limited to 0 .. 255.
template <int kernel>
void FloatBlock(const __m128i rows[4], const weights_t& t, __m128i& top, __m128i& bottom) {
  const __m128i zero = _mm_setzero_si128();
  __m128i pairs[16];
  __m128 floats[16];
  for (int r = 0; r < 4; r++) {
    __m128i px[4];
    UnpackRow(rows[r], px);
    for (int c = 0; c < 4; c++) {
      if (kernel == 0) {
        pairs[r * 4 + c] = _mm_unpacklo_epi16(_mm_slli_epi16(px[c], 6), px[c]);
      } else {
        floats[r * 4 + c] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(px[c], zero));
      }
    }
  }
  __m128i results[4];
  for (int o = 0; o < 4; o++) {
    __m128 sum;
    if (kernel == 0) {
      __m128i acc = _mm_madd_epi16(pairs[0], t.exact[o][0]);
      for (int term = 1; term < 16; term++) acc = _mm_add_epi32(acc, _mm_madd_epi16(pairs[term], t.exact[o][term]));
      sum = _mm_mul_ps(_mm_cvtepi32_ps(acc), _mm_set1_ps(1.0f / 65536.0f));
    } else {
      sum = _mm_mul_ps(t.sharp[o][0], floats[0]);
      for (int term = 1; term < 16; term++) sum = _mm_add_ps(sum, _mm_mul_ps(t.sharp[o][term], floats[term]));
    }
    results[o] = _mm_cvttps_epi32(sum);
  }
  top = _mm_packus_epi16(_mm_packs_epi32(results[0], results[1]), zero);
  bottom = _mm_packus_epi16(_mm_packs_epi32(results[2], results[3]), zero);
}

template <int kernel>
void Enlarge(const uint8_t* src, int w, int h, int stride, uint8_t* dst) {
  weights_t t;
  BuildWeights(t);
  FillRegions(w, h, [&](int j, int k, bool clamp, int x0, int x1, int y0, int y1) {
    __m128i rows[4], top, bottom;
    LoadWindow(src, w, h, stride, j, k, clamp, rows);
    FloatBlock<kernel>(rows, t, top, bottom);
    StoreBlock(dst, w, j, k, x0, x1, y0, y1, top, bottom);
  });
}

}  // namespace

void R_Upsample2xFloat(const uint8_t* src, int w, int h, int stride, uint8_t* dst, int kernel) {
  if (kernel == 0 || kernel == 1) {
    lastKernel.store(kernel, std::memory_order_relaxed);
  }
  const int chosen = lastKernel.load(std::memory_order_relaxed);
  if (w < 3 || h < 3) {
    // The regions need three source rows and columns at each edge.
    R_Upsample2x(src, w, h, stride, dst, chosen);
    return;
  }
  if (chosen == 0) {
    Enlarge<0>(src, w, h, stride, dst);
  } else {
    Enlarge<1>(src, w, h, stride, dst);
  }
}
