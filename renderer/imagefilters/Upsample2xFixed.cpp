// The two-times enlargement in 16-bit fixed point: every term is a weight of the ten-entry table
// times a source byte scaled by 64, keeping the upper half, two outputs a register with SSE2.
#include <emmintrin.h>

#include <atomic>

#include "renderer/imagefilters/Resample2x.h"
#include "renderer/imagefilters/Upsample2xRegions.h"

using namespace upsample2x;

namespace {

// Magnitudes of the pair products in 1/65536: QQ, QB, QA, QP, BB, BA, BP, AA, AP, PP.
const uint16_t fixedWeights[2][10] = {
    {81, 603, 2025, 243, 4489, 15075, 1809, 50625, 6075, 729},
    {38, 315, 1447, 151, 2621, 12059, 1258, 55470, 5788, 604},
};
// A selector other than 0 and 1 filters with the kernel chosen last.
std::atomic<int> lastKernel{0};

// Term (r, c) of the two outputs of an output row: left (odd column) in lanes 0-3, right (even
// column) in lanes 4-7; [row phase][r * 4 + c].
struct weights_t {
  __m128i w[2][16];
};

void BuildWeights(const uint16_t* table, weights_t& t) {
  for (int rowPhase = 0; rowPhase < 2; rowPhase++) {
    for (int term = 0; term < 16; term++) {
      const short left = static_cast<short>(table[EntryOf(rowPhase, 1, term >> 2, term & 3)]);
      const short right = static_cast<short>(table[EntryOf(rowPhase, 0, term >> 2, term & 3)]);
      t.w[rowPhase][term] = _mm_set_epi16(right, right, right, right, left, left, left, left);
    }
  }
}

// The 2 x 2 outputs of a window. Each term is truncated on its own; the 16-bit sums fit (-5232 ..
// 21552); below 0 stores 0, 16384 and above 255, through the shift and the unsigned saturation.
void FixedBlock(const __m128i rows[4], const weights_t& t, __m128i& top, __m128i& bottom) {
  const __m128i zero = _mm_setzero_si128();
  __m128i upper = zero, lower = zero;
  for (int r = 0; r < 4; r++) {
    __m128i px[4];
    UnpackRow(rows[r], px);
    for (int c = 0; c < 4; c++) {
      // Scaled by 64 and repeated for the register's two outputs.
      px[c] = _mm_slli_epi16(_mm_unpacklo_epi64(px[c], px[c]), 6);
      const __m128i a = _mm_mulhi_epu16(px[c], t.w[1][r * 4 + c]);
      const __m128i b = _mm_mulhi_epu16(px[c], t.w[0][r * 4 + c]);
      if (NegativeAt(r, c)) {
        upper = _mm_sub_epi16(upper, a);
        lower = _mm_sub_epi16(lower, b);
      } else {
        upper = _mm_add_epi16(upper, a);
        lower = _mm_add_epi16(lower, b);
      }
    }
  }
  const __m128i packed = _mm_packus_epi16(_mm_srai_epi16(upper, 6), _mm_srai_epi16(lower, 6));
  top = packed;
  bottom = _mm_unpackhi_epi64(packed, packed);
}

}  // namespace

void R_Upsample2xFixed(const uint8_t* src, int w, int h, int stride, uint8_t* dst, int kernel) {
  // A call naming its kernel filters with it even while another thread names the other one.
  const bool named = kernel == 0 || kernel == 1;
  if (named) {
    lastKernel.store(kernel, std::memory_order_relaxed);
  }
  const int chosen = named ? kernel : lastKernel.load(std::memory_order_relaxed);
  if (w < 3 || h < 3) {
    // The regions need three source rows and columns at each edge.
    R_Upsample2x(src, w, h, stride, dst, chosen);
    return;
  }
  weights_t t;
  BuildWeights(fixedWeights[chosen], t);
  FillRegions(w, h, [&](int j, int k, bool clamp, int x0, int x1, int y0, int y1) {
    __m128i rows[4], top, bottom;
    LoadWindow(src, w, h, stride, j, k, clamp, rows);
    FixedBlock(rows, t, top, bottom);
    StoreBlock(dst, w, j, k, x0, x1, y0, y1, top, bottom);
  });
}
