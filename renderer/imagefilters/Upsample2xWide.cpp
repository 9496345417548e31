// The exact enlargement on 256-bit registers, one texel's four channels a register. Its sums are
// exact whatever their order or fusing (see R_Upsample2x), so it regroups them: for each output row
// the four column sums of the four tap rows are formed once a source column, and each output adds
// four of them; the odd columns' weights are the even ones mirrored, so the same sums serve both.
#include "renderer/imagefilters/Upsample2xWide.h"

#include <immintrin.h>

#include <vector>

namespace {

int FloorHalf(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

// Output x of a row from the column sums: four of them added, rounded to single precision and
// truncated (the caller's two saturating packs clamp to 0..255).
__attribute__((target("avx2,fma"))) inline __m128i OutputPixel(double* const sums[4], int x) {
  const int x0 = FloorHalf(x - 1) + 1;
  const int m = (x & 1) ? 3 : 0;  // tap column c of an odd output takes the sums of column 3 - c
  const __m256d total =
      _mm256_add_pd(_mm256_add_pd(_mm256_loadu_pd(sums[m] + x0 * 4), _mm256_loadu_pd(sums[1 ^ m] + (x0 + 1) * 4)),
                    _mm256_add_pd(_mm256_loadu_pd(sums[2 ^ m] + (x0 + 2) * 4), _mm256_loadu_pd(sums[3 ^ m] + (x0 + 3) * 4)));
  return _mm_cvttps_epi32(_mm256_cvtpd_ps(total));
}

}  // namespace

bool R_Upsample2xWideAvailable() {
  static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return available;
}

__attribute__((target("avx2,fma"))) void R_Upsample2xWide(const double* padded, int w, int h,
                                                          const double weights[2][2][16], uint8_t* dst) {
  const int pw = w + 4;
  // columns[c][s]: the sum over the four tap rows of weight (r, c) times source column s.
  thread_local std::vector<double> columns;
  columns.resize(static_cast<size_t>(pw) * 16);
  double* const sums[4] = {columns.data(), columns.data() + pw * 4, columns.data() + pw * 8, columns.data() + pw * 12};
  for (int y = 0; y < 2 * h; y++) {
    const double* wt = weights[y & 1][0];
    const double* rows = padded + static_cast<size_t>(FloorHalf(y - 1) + 1) * pw * 4;
    __m256d weight[4][4];
    for (int r = 0; r < 4; r++) {
      for (int c = 0; c < 4; c++) weight[r][c] = _mm256_broadcast_sd(wt + r * 4 + c);
    }
    for (int s = 0; s < pw; s++) {
      const __m256d t0 = _mm256_loadu_pd(rows + s * 4);
      const __m256d t1 = _mm256_loadu_pd(rows + (pw + s) * 4);
      const __m256d t2 = _mm256_loadu_pd(rows + (2 * pw + s) * 4);
      const __m256d t3 = _mm256_loadu_pd(rows + (3 * pw + s) * 4);
      for (int c = 0; c < 4; c++) {
        __m256d sum = _mm256_mul_pd(weight[0][c], t0);
        sum = _mm256_fmadd_pd(weight[1][c], t1, sum);
        sum = _mm256_fmadd_pd(weight[2][c], t2, sum);
        sum = _mm256_fmadd_pd(weight[3][c], t3, sum);
        _mm256_storeu_pd(sums[c] + s * 4, sum);
      }
    }
    uint8_t* out = dst + static_cast<size_t>(y) * 2 * w * 4;
    for (int x = 0; x < 2 * w; x += 2) {
      const __m128i two = _mm_packus_epi16(_mm_packs_epi32(OutputPixel(sums, x), OutputPixel(sums, x + 1)), _mm_setzero_si128());
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x * 4), two);
    }
  }
}
