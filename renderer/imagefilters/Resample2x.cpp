// Reference two-times resampling: per output pixel the 4 x 4 weight table of its row and column
// phase applied to clamped source taps, summed in double precision from single-precision weights.
#include "renderer/imagefilters/Resample2x.h"
#include "renderer/imagefilters/Upsample2xWide.h"

#include <emmintrin.h>

#include <cmath>
#include <vector>

namespace {

// Enlargement taps by place: A on the nearer source, B on the other neighbour, P beyond A, Q
// beyond B. Phase 0 (even outputs) lists Q, B, A, P; phase 1 lists P, A, B, Q.
struct upTaps_t {
  float a, b, p, q;
};
const upTaps_t upKernels[2] = {
    {225.0f / 256.0f, 67.0f / 256.0f, -27.0f / 256.0f, -9.0f / 256.0f},
    {0.92f, 0.2f, -0.096f, -0.024f},
};
const float downKernels[2][2][4] = {
    {{1.0f / 32.0f, 15.0f / 32.0f, 15.0f / 32.0f, 1.0f / 32.0f}, {1.0f / 32.0f, 15.0f / 32.0f, 15.0f / 32.0f, 1.0f / 32.0f}},
    {{0.02784375f, 0.39121872f, 0.5469063f, 0.03403125f}, {0.03403125f, 0.5469063f, 0.39121872f, 0.02784375f}},
};

struct weightTables_t {
  float w[2][2][4][4];  // [row phase][column phase][row tap][column tap]
};

void BuildTables(const float phases[2][4], weightTables_t& t) {
  for (int rp = 0; rp < 2; rp++) {
    for (int cp = 0; cp < 2; cp++) {
      for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
          t.w[rp][cp][r][c] = phases[rp][r] * phases[cp][c];
        }
      }
    }
  }
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// The sum rounded to single precision, truncated toward zero, limited to a byte.
uint8_t StoreSum(double sum) {
  const float f = static_cast<float>(sum);
  if (!(f > 0.0f)) {
    return 0;
  }
  if (f >= 255.0f) {
    return 255;
  }
  return static_cast<uint8_t>(static_cast<int>(f));
}

// One output pixel from the 4 x 4 taps starting at source (x0, y0), indexes clamped to the window.
void FilterPixel(const uint8_t* src, int w, int h, int stride, int x0, int y0, const float weights[4][4],
                 uint8_t* out) {
  double sum[4] = {0, 0, 0, 0};
  for (int r = 0; r < 4; r++) {
    const uint8_t* row = src + static_cast<long>(Clamp(y0 + r, 0, h - 1)) * stride * 4;
    for (int c = 0; c < 4; c++) {
      const uint8_t* p = row + Clamp(x0 + c, 0, w - 1) * 4;
      const double weight = weights[r][c];
      for (int k = 0; k < 4; k++) {
        sum[k] += weight * p[k];
      }
    }
  }
  for (int k = 0; k < 4; k++) {
    out[k] = StoreSum(sum[k]);
  }
}

int FloorHalf(int v) { return v >= 0 ? v / 2 : -((1 - v) / 2); }

// Cubic convolution weights of sources floor(s) - 1 .. floor(s) + 2 for fraction t.
void CubicWeights(float a, float t, float out[4]) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  out[0] = a * t3 - 2.0f * a * t2 + a * t;
  out[1] = (a + 2.0f) * t3 - (a + 3.0f) * t2 + 1.0f;
  out[2] = -(a + 2.0f) * t3 + (2.0f * a + 3.0f) * t2 - a * t;
  out[3] = -a * t3 + a * t2;
}

// Cubic convolution with weights from the formula at each sample: output k of a row or column
// samples source coordinate start + k * step, held in single precision as it advances.
void CubicResample(const uint8_t* src, int w, int h, uint8_t* dst, int outW, int outH, float a, float start,
                   float step) {
  float sy = start;
  for (int y = 0; y < outH; y++, sy += step) {
    const float fy = std::floor(sy);
    float rowWeights[4];
    CubicWeights(a, sy - fy, rowWeights);
    float sx = start;
    for (int x = 0; x < outW; x++, sx += step) {
      const float fx = std::floor(sx);
      float colWeights[4];
      CubicWeights(a, sx - fx, colWeights);
      float weights[4][4];
      for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
          weights[r][c] = rowWeights[r] * colWeights[c];
        }
      }
      FilterPixel(src, w, h, w, static_cast<int>(fx) - 1, static_cast<int>(fy) - 1, weights,
                  dst + (static_cast<long>(y) * outW + x) * 4);
    }
  }
}

}  // namespace

namespace {

void Upsample2x(const uint8_t* src, int w, int h, int stride, uint8_t* dst, int kernel, bool wide) {
  const upTaps_t& k = upKernels[kernel == 1 ? 1 : 0];
  const float phases[2][4] = {{k.q, k.b, k.a, k.p}, {k.p, k.a, k.b, k.q}};
  weightTables_t t;
  BuildTables(phases, t);
  // Every product of a weight (a float no smaller than 2^-11 in magnitude) and a byte is exact in
  // double precision, and so is every sum of sixteen of them (below 2^10, multiples of 2^-34): the
  // sums below come out bit for bit as FilterPixel's whatever their order. The window is widened
  // by its repeated edges (two texels each side) and held as doubles once, so the inner loop reads
  // without clamping and vectorises over the four channels.
  const int pw = w + 4;
  const int ph = h + 4;
  thread_local std::vector<double> padded;
  padded.resize(static_cast<size_t>(pw) * ph * 4);
  for (int py = 0; py < ph; py++) {
    const uint8_t* row = src + static_cast<long>(Clamp(py - 2, 0, h - 1)) * stride * 4;
    double* out = &padded[static_cast<size_t>(py) * pw * 4];
    for (int px = 0; px < pw; px++) {
      const uint8_t* p = row + Clamp(px - 2, 0, w - 1) * 4;
      for (int c = 0; c < 4; c++) out[px * 4 + c] = p[c];
    }
  }
  double weights[2][2][16];
  for (int rp = 0; rp < 2; rp++) {
    for (int cp = 0; cp < 2; cp++) {
      for (int i = 0; i < 16; i++) weights[rp][cp][i] = t.w[rp][cp][i / 4][i % 4];
    }
  }
  if (wide) {
    R_Upsample2xWide(padded.data(), w, h, weights, dst);
    return;
  }
  for (int y = 0; y < 2 * h; y++) {
    const int y0 = FloorHalf(y - 1) + 1;  // the first tap's row in the widened window
    for (int x = 0; x < 2 * w; x++) {
      const int x0 = FloorHalf(x - 1) + 1;
      const double* wt = weights[y & 1][x & 1];
      // Channels 0-1 and 2-3 in two registers, one pair of accumulators a tap row.
      __m128d low[4], high[4];
      for (int r = 0; r < 4; r++) {
        const double* taps = &padded[(static_cast<size_t>(y0 + r) * pw + x0) * 4];
        low[r] = _mm_setzero_pd();
        high[r] = _mm_setzero_pd();
        for (int c = 0; c < 4; c++) {
          const __m128d weight = _mm_set1_pd(wt[r * 4 + c]);
          low[r] = _mm_add_pd(low[r], _mm_mul_pd(weight, _mm_loadu_pd(taps + c * 4)));
          high[r] = _mm_add_pd(high[r], _mm_mul_pd(weight, _mm_loadu_pd(taps + c * 4 + 2)));
        }
      }
      double sum[4];
      _mm_storeu_pd(sum, _mm_add_pd(_mm_add_pd(low[0], low[1]), _mm_add_pd(low[2], low[3])));
      _mm_storeu_pd(sum + 2, _mm_add_pd(_mm_add_pd(high[0], high[1]), _mm_add_pd(high[2], high[3])));
      uint8_t* out = dst + (static_cast<long>(y) * 2 * w + x) * 4;
      for (int ch = 0; ch < 4; ch++) out[ch] = StoreSum(sum[ch]);
    }
  }
}

}  // namespace

void R_Upsample2x(const uint8_t* src, int w, int h, int stride, uint8_t* dst, int kernel) {
  if (w <= 0 || h <= 0) {
    return;
  }
  Upsample2x(src, w, h, stride, dst, kernel, R_Upsample2xWideAvailable());
}

void R_Upsample2xSSE2(const uint8_t* src, int w, int h, int stride, uint8_t* dst, int kernel) {
  if (w <= 0 || h <= 0) {
    return;
  }
  Upsample2x(src, w, h, stride, dst, kernel, false);
}

void R_Downsample2x(const uint8_t* src, int w, int h, int stride, uint8_t* dst, int kernel) {
  if (w < 2 || h < 2) {
    return;
  }
  weightTables_t t;
  BuildTables(downKernels[kernel == 1 ? 1 : 0], t);
  const int outW = w / 2;
  const int outH = h / 2;
  for (int y = 0; y < outH; y++) {
    for (int x = 0; x < outW; x++) {
      FilterPixel(src, w, h, stride, 2 * x - 1, 2 * y - 1, t.w[y & 1][x & 1],
                  dst + (static_cast<long>(y) * outW + x) * 4);
    }
  }
}

void R_Upsample2xBicubic(const uint8_t* src, int w, int h, uint8_t* dst) {
  if (w <= 0 || h <= 0) {
    return;
  }
  CubicResample(src, w, h, dst, 2 * w, 2 * h, -0.75f, -0.25f, 0.5f);
}

void R_Downsample2xCubic(const uint8_t* src, int w, int h, uint8_t* dst) {
  if (w < 2 || h < 2) {
    return;
  }
  CubicResample(src, w, h, dst, w / 2, h / 2, 0.25f, 0.5f, 2.0f);
}
