// Mip chains, box and bilinear resizing, and colour-space conversions of RGBA8 pixels.
#include "renderer/imagefilters/PixelHelpers.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>

#include "renderer/imagefilters/PixelPacking.h"
#endif

namespace {

inline uint8_t Clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

inline void Average4(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, uint8_t* out) {
  for (int k = 0; k < 4; k++) {
    out[k] = static_cast<uint8_t>((a[k] + b[k] + c[k] + d[k]) >> 2);
  }
}

inline void Average2(const uint8_t* a, const uint8_t* b, uint8_t* out) {
  for (int k = 0; k < 4; k++) {
    out[k] = static_cast<uint8_t>((a[k] + b[k]) >> 1);
  }
}

// 2x2 truncating averages of a width x height window with a row stride in pixels, rows of
// width / 2 pixels.
void BoxHalve(const uint8_t* src, int width, int height, int stride, uint8_t* dst) {
  const long pitch = static_cast<long>(stride) * 4;
  const int outW = width / 2;
  for (int y = 0; y < height / 2; y++) {
    const uint8_t* r0 = src + 2 * y * pitch;
    const uint8_t* r1 = r0 + pitch;
    uint8_t* out = dst + static_cast<long>(y) * outW * 4;
    for (int x = 0; x < outW; x++) {
      Average4(r0 + x * 8, r0 + x * 8 + 4, r1 + x * 8, r1 + x * 8 + 4, out + x * 4);
    }
  }
}

// The truncating 2x2 mean, four destination texels a step: with SSE2 each source pair of rows is
// widened to 16-bit lanes, summed row on row and texel on texel and shifted down by two (no
// rounding average, whose carry would have to be taken back); without it one texel a step.
#if defined(__SSE2__)
void HalveSquare(const uint8_t* src, int side, uint8_t* dst) {
  const int half = side / 2;
  const long pitch = static_cast<long>(side) * 4;
  const __m128i zero = _mm_setzero_si128();
  for (int y = 0; y < half; y++) {
    const uint8_t* r0 = src + 2 * y * pitch;
    const uint8_t* r1 = r0 + pitch;
    uint8_t* out = dst + static_cast<long>(y) * half * 4;
    // Every level halved is at least 8 texels wide: 32 source bytes a row give 4 texels.
    for (int x = 0; x < half; x += 4) {
      const long o = static_cast<long>(x) * 8;
      __m128i pairs[2];
      for (int i = 0; i < 2; i++) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + o + 16 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r1 + o + 16 * i));
        // Lanes 0..3 texel 2k of the two rows summed, lanes 4..7 texel 2k + 1.
        const __m128i lo = _mm_add_epi16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i hi = _mm_add_epi16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        const __m128i sum = _mm_add_epi16(_mm_unpacklo_epi64(lo, hi), _mm_unpackhi_epi64(lo, hi));
        pairs[i] = _mm_srli_epi16(sum, 2);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_packus_epi16(pairs[0], pairs[1]));
    }
  }
}
#else
void HalveSquare(const uint8_t* src, int side, uint8_t* dst) { BoxHalve(src, side, side, side, dst); }
#endif

// The same level, four destination texels a step. With SSE2 the even and odd texels of both
// source rows are split into their own registers and averaged byte by byte, carry free: with
// u = rounded mean of a and b and v that of c and d, the truncated mean of all four is the rounded
// mean of u and v less one exactly when a and b, c and d, or u and v differ in their lowest bit.
// Without it each 32-bit texel is split into its even and odd bytes so four texels' channels sum in
// 16-bit lanes without carrying into each other.
#if defined(__SSE2__)
inline __m128i LoadTexels(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

void HalveSquareFast(const uint8_t* src, int side, uint8_t* dst) {
  const int half = side / 2;
  const long pitch = static_cast<long>(side) * 4;
  const __m128i one = _mm_set1_epi8(1);
  for (int y = 0; y < half; y++) {
    const uint8_t* r0 = src + 2 * y * pitch;
    const uint8_t* r1 = r0 + pitch;
    uint8_t* out = dst + static_cast<long>(y) * half * 4;
    // Every level this reaches is at least 4 texels wide.
    for (int x = 0; x < half; x += 4) {
      const long o = static_cast<long>(x) * 8;
      const __m128 a0 = _mm_castsi128_ps(LoadTexels(r0 + o));
      const __m128 a1 = _mm_castsi128_ps(LoadTexels(r0 + o + 16));
      const __m128 b0 = _mm_castsi128_ps(LoadTexels(r1 + o));
      const __m128 b1 = _mm_castsi128_ps(LoadTexels(r1 + o + 16));
      const __m128i a = _mm_castps_si128(_mm_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0)));
      const __m128i b = _mm_castps_si128(_mm_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 1, 3, 1)));
      const __m128i c = _mm_castps_si128(_mm_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0)));
      const __m128i d = _mm_castps_si128(_mm_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1)));
      const __m128i u = _mm_avg_epu8(a, b);
      const __m128i v = _mm_avg_epu8(c, d);
      const __m128i odd = _mm_or_si128(_mm_or_si128(_mm_xor_si128(a, b), _mm_xor_si128(c, d)), _mm_xor_si128(u, v));
      const __m128i mean = _mm_sub_epi8(_mm_avg_epu8(u, v), _mm_and_si128(odd, one));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), mean);
    }
  }
}
#else
inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

inline uint32_t AverageWords(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  const uint32_t mask = 0x00FF00FFu;
  const uint32_t even = (a & mask) + (b & mask) + (c & mask) + (d & mask);
  const uint32_t odd = ((a >> 8) & mask) + ((b >> 8) & mask) + ((c >> 8) & mask) + ((d >> 8) & mask);
  return ((even >> 2) & mask) | (((odd >> 2) & mask) << 8);
}

void HalveSquareFast(const uint8_t* src, int side, uint8_t* dst) {
  const int half = side / 2;
  const long pitch = static_cast<long>(side) * 4;
  for (int y = 0; y < half; y++) {
    const uint8_t* r0 = src + 2 * y * pitch;
    const uint8_t* r1 = r0 + pitch;
    uint8_t* out = dst + static_cast<long>(y) * half * 4;
    for (int x = 0; x < half; x += 4) {
      uint32_t words[4];
      for (int i = 0; i < 4; i++) {
        const long o = static_cast<long>(x + i) * 8;
        words[i] = AverageWords(Load32(r0 + o), Load32(r0 + o + 4), Load32(r1 + o), Load32(r1 + o + 4));
      }
      std::memcpy(out + x * 4, words, sizeof(words));
    }
  }
}
#endif

template <void (*Halve)(const uint8_t*, int, uint8_t*)>
int MipChain(uint8_t* pixels, int n) {
  if (n <= 2) {
    return n < 0 ? 0 : 1 << n;
  }
  int side = 1 << n;
  uint8_t* src = pixels;
  while (side > 4) {
    uint8_t* dst = src + static_cast<long>(side) * side * 4;
    Halve(src, side, dst);
    src = dst;
    side /= 2;
  }
  return side;
}

// The Y byte of one RGB pixel.
inline int RGBToY(int r, int g, int b) { return (r + 2 * g + b + 2) >> 2; }

// Co and Cg bytes of one RGB pixel, clamped.
inline void RGBToCoCg(int r, int g, int b, int& co, int& cg) {
  co = Clamp255((2 * r - 2 * b + 514) >> 2);
  cg = Clamp255((2 * g - r - b + 514) >> 2);
}

inline void YCoCgToRGB(int y, int coByte, int cgByte, uint8_t* out) {
  const int co = coByte - 128;
  const int cg = cgByte - 128;
  out[0] = Clamp255(y + co - cg);
  out[1] = Clamp255(y + cg);
  out[2] = Clamp255(y - co - cg);
}

}  // namespace

int R_GenerateMipChain(uint8_t* pixels, int n) { return MipChain<HalveSquare>(pixels, n); }

int R_GenerateMipChainFast(uint8_t* pixels, int n) { return MipChain<HalveSquareFast>(pixels, n); }

bool R_VerifyMipChain(const uint8_t* pixels, int n) {
  if (n <= 2) {
    return true;
  }
  int side = 1 << n;
  const uint8_t* src = pixels;
  while (side > 4) {
    const uint8_t* dst = src + static_cast<long>(side) * side * 4;
    const int half = side / 2;
    const long pitch = static_cast<long>(side) * 4;
    for (int y = 0; y < half; y++) {
      for (int x = 0; x < half; x++) {
        uint8_t expect[4];
        const uint8_t* p = src + 2 * y * pitch + x * 8;
        Average4(p, p + 4, p + pitch, p + pitch + 4, expect);
        const uint8_t* got = dst + (static_cast<long>(y) * half + x) * 4;
        for (int k = 0; k < 4; k++) {
          if (got[k] != expect[k]) {
            return false;
          }
        }
      }
    }
    src = dst;
    side = half;
  }
  return true;
}

bool R_DownsampleBox(const uint8_t* src, int width, int height, uint8_t* dst) {
  if (width <= 0 || height <= 0 || (width == 1 && height == 1)) {
    return false;
  }
  if (width == 1 || height == 1) {
    const int pairs = width / 2 + height / 2;
    for (int i = 0; i < pairs; i++) {
      Average2(src + i * 8, src + i * 8 + 4, dst + i * 4);
    }
    return true;
  }
  if (width <= 3) {
    const long pitch = static_cast<long>(width) * 4;
    for (int y = 0; y < height / 2; y++) {
      const uint8_t* r0 = src + 2 * y * pitch;
      Average4(r0, r0 + 4, r0 + pitch, r0 + pitch + 4, dst + y * 4);
    }
    return true;
  }
  BoxHalve(src, width, height, width, dst);
  return true;
}

void R_DownsampleBoxStrided(const uint8_t* src, int width, int height, int stride, uint8_t* dst) {
  BoxHalve(src, width, height, stride, dst);
}

void R_UpsampleBilinear2x(const uint8_t* src, int width, int height, int stride, uint8_t* dst) {
  const long pitch = static_cast<long>(stride) * 4;
  const long outPitch = static_cast<long>(width) * 8;
  for (int y = 0; y < height; y++) {
    const uint8_t* row = src + y * pitch;
    uint8_t* out0 = dst + 2 * y * outPitch;
    uint8_t* out1 = out0 + outPitch;
    for (int x = 0; x < width; x++) {
      const uint8_t* p = row + x * 4;
      const uint8_t* r = p + 4;
      const uint8_t* d = p + pitch;
      const uint8_t* e = d + 4;
      for (int k = 0; k < 4; k++) {
        out0[x * 8 + k] = p[k];
        out0[x * 8 + 4 + k] = static_cast<uint8_t>((p[k] + r[k]) >> 1);
        out1[x * 8 + k] = static_cast<uint8_t>((p[k] + d[k]) >> 1);
        out1[x * 8 + 4 + k] = static_cast<uint8_t>((p[k] + r[k] + d[k] + e[k]) >> 2);
      }
    }
  }
}

void R_ConvertYCoCgToRGB(uint8_t* pixels, int width, int height) {
  const long count = static_cast<long>(width) * height;
  long i = 0;
#if defined(__SSE2__)
  // Eight pixels a step in 16-bit lanes (sums within -255..510); the packs clamp as Clamp255 does
  // and alpha passes through.
  const __m128i byteMask = _mm_set1_epi32(0xFF);
  const __m128i bias = _mm_set1_epi16(128);
  for (; i + 8 <= count; i += 8, pixels += 32) {
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16));
    auto channel = [&](int shift) {
      return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(p0, shift), byteMask),
                             _mm_and_si128(_mm_srli_epi32(p1, shift), byteMask));
    };
    const __m128i y = channel(0);
    const __m128i co = _mm_sub_epi16(channel(8), bias);
    const __m128i cg = _mm_sub_epi16(channel(16), bias);
    R_StorePixels8(_mm_sub_epi16(_mm_add_epi16(y, co), cg), _mm_add_epi16(y, cg),
                   _mm_sub_epi16(_mm_sub_epi16(y, co), cg), channel(24), pixels);
  }
#endif
  for (; i < count; i++, pixels += 4) {
    YCoCgToRGB(pixels[0], pixels[1], pixels[2], pixels);
  }
}

void R_ConvertRGBToYCoCg(uint8_t* pixels, int width, int height) {
  const long count = static_cast<long>(width) * height;
  for (long i = 0; i < count; i++, pixels += 4) {
    const int r = pixels[0], g = pixels[1], b = pixels[2];
    int co, cg;
    RGBToCoCg(r, g, b, co, cg);
    pixels[0] = static_cast<uint8_t>(RGBToY(r, g, b));
    pixels[1] = static_cast<uint8_t>(co);
    pixels[2] = static_cast<uint8_t>(cg);
  }
}

void R_ConvertCoCgAYToRGBA(uint8_t* pixels, int width, int height) {
  const long count = static_cast<long>(width) * height;
  for (long i = 0; i < count; i++, pixels += 4) {
    const int co = pixels[0], cg = pixels[1], a = pixels[2], y = pixels[3];
    YCoCgToRGB(y, co, cg, pixels);
    pixels[3] = static_cast<uint8_t>(a);
  }
}

void R_ConvertRGBAToCoCgAY(uint8_t* pixels, int width, int height) {
  const long count = static_cast<long>(width) * height;
  for (long i = 0; i < count; i++, pixels += 4) {
    const int r = pixels[0], g = pixels[1], b = pixels[2], a = pixels[3];
    int co, cg;
    RGBToCoCg(r, g, b, co, cg);
    pixels[0] = static_cast<uint8_t>(co);
    pixels[1] = static_cast<uint8_t>(cg);
    pixels[2] = static_cast<uint8_t>(a);
    pixels[3] = static_cast<uint8_t>(RGBToY(r, g, b));
  }
}

void R_ConvertYCbCrToRGB(uint8_t* pixels, int width, int height) {
  const long count = static_cast<long>(width) * height;
  for (long i = 0; i < count; i++, pixels += 4) {
    const int y = pixels[0], cb = pixels[1] - 128, cr = pixels[2] - 128;
    pixels[0] = Clamp255(y + ((91881 * cr + 32768) >> 16));
    pixels[1] = Clamp255(y + ((-22554 * cb - 46802 * cr + 32768) >> 16));
    pixels[2] = Clamp255(y + ((116130 * cb + 32768) >> 16));
  }
}

void R_ConvertRGBToYCbCr(uint8_t* pixels, int width, int height) {
  const long count = static_cast<long>(width) * height;
  for (long i = 0; i < count; i++, pixels += 4) {
    const int r = pixels[0], g = pixels[1], b = pixels[2];
    const int y = (19595 * r + 38470 * g + 7471 * b + 32768) >> 16;
    pixels[0] = static_cast<uint8_t>(y > 255 ? 255 : y);
    pixels[1] = Clamp255((-11059 * r - 21709 * g + 32768 * b + 8421376) >> 16);
    pixels[2] = Clamp255((32768 * r - 27439 * g - 5329 * b + 8421376) >> 16);
  }
}

void R_PackYCoCg420(uint8_t* pixels, int width, int height) {
  const long pitch = static_cast<long>(width) * 4;
  for (int by = 0; by < height / 2; by++) {
    const uint8_t* r0 = pixels + 2 * by * pitch;
    uint8_t* out = pixels + by * pitch;
    for (int bx = 0; bx < width / 2; bx++, out += 6) {
      const uint8_t* quad[4] = {r0 + bx * 8, r0 + bx * 8 + 4, r0 + pitch + bx * 8, r0 + pitch + bx * 8 + 4};
      int y[4];
      int coSum = 0, cgSum = 0;
      for (int i = 0; i < 4; i++) {
        const int r = quad[i][0], g = quad[i][1], b = quad[i][2];
        int co, cg;
        RGBToCoCg(r, g, b, co, cg);
        y[i] = RGBToY(r, g, b);
        coSum += co;
        cgSum += cg;
      }
      // Every source byte of the block is read before the first packed byte lands on it.
      for (int i = 0; i < 4; i++) {
        out[i] = static_cast<uint8_t>(y[i]);
      }
      out[4] = static_cast<uint8_t>(coSum >> 2);
      out[5] = static_cast<uint8_t>(cgSum >> 2);
    }
  }
}

void R_UnpackYCoCg420(uint8_t* pixels, int width, int height) {
  const long pitch = static_cast<long>(width) * 4;
  // Backwards from the last block, so the expansion never overwrites a block not yet read.
  for (int by = height / 2 - 1; by >= 0; by--) {
    for (int bx = width / 2 - 1; bx >= 0; bx--) {
      const uint8_t* in = pixels + by * pitch + bx * 6;
      const int y[4] = {in[0], in[1], in[2], in[3]};
      const int co = in[4], cg = in[5];
      uint8_t* r0 = pixels + 2 * by * pitch + bx * 8;
      uint8_t* quad[4] = {r0, r0 + 4, r0 + pitch, r0 + pitch + 4};
      for (int i = 0; i < 4; i++) {
        YCoCgToRGB(y[i], co, cg, quad[i]);
      }
    }
  }
}
