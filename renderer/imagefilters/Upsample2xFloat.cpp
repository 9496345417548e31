// The two-times enlargement with the ten pair weights in a table, with SSE2, four channels a
// register. Kernel 0's weights are whole numbers of 1/65536, so its sums are formed exactly in
// integers and rounded to single precision once, as the reference form's are, 2 x 2 outputs from
// each 4 x 4 window through the region driver; kernel 1's are summed in single precision.
#include <emmintrin.h>

#include <atomic>
#include <cstring>
#include <vector>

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

// Kernel 0's weight per output of the block (oy * 2 + ox) and term (r * 4 + c), split as
// 64 * high + low, so one multiply-add of (byte * 64, byte) by (high, low) is byte * weight
// exactly in 32 bits.
struct exactWeights_t {
  __m128i w[4][16];
};

void BuildExactWeights(exactWeights_t& t) {
  for (int o = 0; o < 4; o++) {
    const int rowPhase = 1 - (o >> 1), colPhase = 1 - (o & 1);
    for (int term = 0; term < 16; term++) {
      const int32_t weight = cubicWeights[EntryOf(rowPhase, colPhase, term >> 2, term & 3)];
      const int high = weight / 64, low = weight - high * 64;
      t.w[o][term] = _mm_set1_epi32(static_cast<int32_t>(
          (static_cast<uint32_t>(static_cast<uint16_t>(low)) << 16) | static_cast<uint16_t>(high)));
    }
  }
}

// Kernel 0's 2 x 2 outputs of a window: the exact sum rounded to single precision once, truncated
// toward zero, limited to 0 .. 255.
void ExactBlock(const __m128i rows[4], const exactWeights_t& t, __m128i& top, __m128i& bottom) {
  const __m128i zero = _mm_setzero_si128();
  __m128i pairs[16];
  for (int r = 0; r < 4; r++) {
    __m128i px[4];
    UnpackRow(rows[r], px);
    for (int c = 0; c < 4; c++) pairs[r * 4 + c] = _mm_unpacklo_epi16(_mm_slli_epi16(px[c], 6), px[c]);
  }
  __m128i results[4];
  for (int o = 0; o < 4; o++) {
    __m128i acc = _mm_madd_epi16(pairs[0], t.w[o][0]);
    for (int term = 1; term < 16; term++) acc = _mm_add_epi32(acc, _mm_madd_epi16(pairs[term], t.w[o][term]));
    results[o] = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(acc), _mm_set1_ps(1.0f / 65536.0f)));
  }
  top = _mm_packus_epi16(_mm_packs_epi32(results[0], results[1]), zero);
  bottom = _mm_packus_epi16(_mm_packs_epi32(results[2], results[3]), zero);
}

void EnlargeExact(const uint8_t* src, int w, int h, int stride, uint8_t* dst) {
  exactWeights_t t;
  BuildExactWeights(t);
  FillRegions(w, h, [&](int j, int k, bool clamp, int x0, int x1, int y0, int y1) {
    __m128i rows[4], top, bottom;
    LoadWindow(src, w, h, stride, j, k, clamp, rows);
    ExactBlock(rows, t, top, bottom);
    StoreBlock(dst, w, j, k, x0, x1, y0, y1, top, bottom);
  });
}

// Kernel 1 sums in single precision, term by term in window order (r * 4 + c). The source rows
// are converted to floats once, widened by two repeated texels at each side, into a ring of the
// four rows a block row reads, so no window load clamps or converts.
struct sharpWeights_t {
  __m128 w[4][16];  // [oy * 2 + ox][r * 4 + c]
};

void BuildSharpWeights(sharpWeights_t& t) {
  for (int o = 0; o < 4; o++) {
    for (int term = 0; term < 16; term++) {
      t.w[o][term] = _mm_set1_ps(sharpWeights[EntryOf(1 - (o >> 1), 1 - (o & 1), term >> 2, term & 3)]);
    }
  }
}

void WidenRow(const uint8_t* row, int w, float* out) {
  const __m128i zero = _mm_setzero_si128();
  auto put = [&](int x, const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    _mm_storeu_ps(out + x * 4, _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero), zero)));
  };
  put(0, row);
  put(1, row);
  for (int x = 0; x < w; x++) put(x + 2, row + x * 4);
  put(w + 2, row + (w - 1) * 4);
  put(w + 3, row + (w - 1) * 4);
}

// The 2 x 2 outputs of each of the `n` windows from `col` on (widened column of the first tap) of
// four widened rows, each window's stored as two pixels at `top` and two at `bottom`, windows two
// output pixels apart. Several windows a call keep more independent sums in flight, since each
// sum is a chain of sixteen dependent additions.
template <int n>
inline void SharpBlocks(const float* const rows[4], int col, const sharpWeights_t& t, uint8_t* top, uint8_t* bottom) {
  __m128 sum[n][4];
  for (int r = 0; r < 4; r++) {
    for (int c = 0; c < 4; c++) {
      for (int b = 0; b < n; b++) {
        const __m128 f = _mm_loadu_ps(rows[r] + (col + b + c) * 4);
        for (int o = 0; o < 4; o++) {
          const __m128 term = _mm_mul_ps(t.w[o][r * 4 + c], f);
          sum[b][o] = r == 0 && c == 0 ? term : _mm_add_ps(sum[b][o], term);
        }
      }
    }
  }
  const __m128i zero = _mm_setzero_si128();
  for (int b = 0; b < n; b++) {
    const __m128i upper =
        _mm_packus_epi16(_mm_packs_epi32(_mm_cvttps_epi32(sum[b][0]), _mm_cvttps_epi32(sum[b][1])), zero);
    const __m128i lower =
        _mm_packus_epi16(_mm_packs_epi32(_mm_cvttps_epi32(sum[b][2]), _mm_cvttps_epi32(sum[b][3])), zero);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(top + b * 8), upper);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(bottom + b * 8), lower);
  }
}

void EnlargeSharp(const uint8_t* src, int w, int h, int stride, uint8_t* dst) {
  sharpWeights_t t;
  BuildSharpWeights(t);
  const int widened = (w + 4) * 4;
  // Four widened rows, then two output rows of 2w + 2 pixels from output column -1, of which the
  // middle 2w are kept.
  std::vector<float> ring(static_cast<size_t>(widened) * 4);
  std::vector<uint8_t> out(static_cast<size_t>(2 * w + 2) * 4 * 2);
  uint8_t* outTop = out.data();
  uint8_t* outBottom = out.data() + (2 * w + 2) * 4;
  auto source = [&](int widenedRow) {
    return src + static_cast<long>(Clamp(widenedRow - 2, h - 1)) * stride * 4;
  };
  for (int r = 0; r < 3; r++) WidenRow(source(r), w, &ring[static_cast<size_t>(r) * widened]);
  // Block row k covers output rows 2k + 1 and 2k + 2 and reads widened rows k + 1 .. k + 4.
  for (int k = -1; k < h; k++) {
    const int last = k + 4;
    WidenRow(source(last), w, &ring[static_cast<size_t>(last & 3) * widened]);
    const float* const rows[4] = {&ring[static_cast<size_t>((k + 1) & 3) * widened],
                                  &ring[static_cast<size_t>((k + 2) & 3) * widened],
                                  &ring[static_cast<size_t>((k + 3) & 3) * widened],
                                  &ring[static_cast<size_t>(last & 3) * widened]};
    int j = -1;
    for (; j + 1 < w; j += 2) SharpBlocks<2>(rows, j + 1, t, outTop + (2 * j + 2) * 4, outBottom + (2 * j + 2) * 4);
    for (; j < w; j++) SharpBlocks<1>(rows, j + 1, t, outTop + (2 * j + 2) * 4, outBottom + (2 * j + 2) * 4);
    const size_t rowBytes = static_cast<size_t>(2 * w) * 4;
    if (k >= 0) std::memcpy(dst + static_cast<size_t>(2 * k + 1) * rowBytes, outTop + 4, rowBytes);
    if (k < h - 1) std::memcpy(dst + static_cast<size_t>(2 * k + 2) * rowBytes, outBottom + 4, rowBytes);
  }
}

}  // namespace

void R_Upsample2xFloat(const uint8_t* src, int w, int h, int stride, uint8_t* dst, int kernel) {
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
  if (chosen == 0) {
    EnlargeExact(src, w, h, stride, dst);
  } else {
    EnlargeSharp(src, w, h, stride, dst);
  }
}
