// The resampling filters and the separable rescale: each output column is filtered across into a
// column of source height, which is then filtered down into the destination.
#include "renderer/image/filters/ImageResampler.h"

#include <cmath>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr float PI = 3.14159265358979f;

float Sinc(float x) { return x == 0.0f ? 1.0f : std::sin(PI * x) / (PI * x); }

template <class T>
zuImageResampler::zuFilter* Make() {
  return new T;
}

// Mirrors an index until it lies in [0, size - 1]: a narrow source under a wide filter can reach
// more than one image size past an edge.
int Reflect(int j, int size) {
  while (j < 0 || j >= size) {
    j = j < 0 ? -j : 2 * size - 1 - j;
  }
  return j;
}

// Each output sample reads one source sample per contribution at pixel * stride; a channel whose
// samples all equal the first is stored as it was, else as the rounded weighted sum limited to
// 0..255. N channels at once (N = 0: one channel, the caller stepping through them).
template <int N>
void FilterPixel(const uint8_t* base, const zuImageResampler::zuContribution* c, int count, size_t stride,
                 uint8_t* out) {
  constexpr int channels = N > 0 ? N : 1;
  if (count == 0) {
    for (int k = 0; k < channels; k++) out[k] = 0;
    return;
  }
  float sum[channels] = {};
  bool same[channels];
  uint8_t first[channels];
  const uint8_t* p0 = base + static_cast<size_t>(c[0].pixel) * stride;
  for (int k = 0; k < channels; k++) first[k] = p0[k], same[k] = true;
  for (int i = 0; i < count; i++) {
    const uint8_t* p = base + static_cast<size_t>(c[i].pixel) * stride;
    const float w = c[i].weight;
    for (int k = 0; k < channels; k++) {
      same[k] &= p[k] == first[k];
      sum[k] += p[k] * w;
    }
  }
  for (int k = 0; k < channels; k++) {
    const float v = std::floor(sum[k] + 0.5f);
    out[k] = same[k] ? first[k] : static_cast<uint8_t>(v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v));
  }
}

#if defined(__SSE2__)
// The widened bytes of four texels as four float texels of four channels.
inline void WidenFour(__m128i v, __m128 f[4]) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
  f[0] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero));
  f[1] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero));
  f[2] = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero));
  f[3] = _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero));
}

inline __m128i Bytes32(const uint8_t* p) {
  int32_t bits;
  std::memcpy(&bits, p, 4);
  return _mm_cvtsi32_si128(bits);
}

inline __m128 WidenOne(const uint8_t* p) {
  const __m128i zero = _mm_setzero_si128();
  return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(Bytes32(p), zero), zero));
}

// FilterPixel<4> four channels to a register: the same products summed in the same order, and
// the same rounding, limits and unchanged-channel rule. A run of contributions on consecutive
// texels is read sixteen bytes at a time.
void FilterPixel4(const uint8_t* base, const zuImageResampler::zuContribution* c, int count, bool run,
                  uint8_t* out) {
  if (count == 0) {
    std::memset(out, 0, 4);
    return;
  }
  const uint8_t* p0 = base + static_cast<size_t>(c[0].pixel) * 4;
  const __m128i first = Bytes32(p0);
  const __m128i firstAll = _mm_shuffle_epi32(first, 0);
  __m128i same = _mm_set1_epi32(-1);
  __m128 sum = _mm_setzero_ps();
  int i = 0;
  if (run) {
    for (; i + 4 <= count; i += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p0 + i * 4));
      same = _mm_and_si128(same, _mm_cmpeq_epi8(v, firstAll));
      __m128 f[4];
      WidenFour(v, f);
      for (int k = 0; k < 4; k++) sum = _mm_add_ps(sum, _mm_mul_ps(f[k], _mm_set1_ps(c[i + k].weight)));
    }
    for (; i < count; i++) {
      same = _mm_and_si128(same, _mm_cmpeq_epi8(Bytes32(p0 + i * 4), first));
      sum = _mm_add_ps(sum, _mm_mul_ps(WidenOne(p0 + i * 4), _mm_set1_ps(c[i].weight)));
    }
  } else {
    for (; i < count; i++) {
      const uint8_t* p = base + static_cast<size_t>(c[i].pixel) * 4;
      same = _mm_and_si128(same, _mm_cmpeq_epi8(Bytes32(p), first));
      sum = _mm_add_ps(sum, _mm_mul_ps(WidenOne(p), _mm_set1_ps(c[i].weight)));
    }
  }
  // Fold the four texels' equality lanes of a run onto the first (the others are all ones).
  same = _mm_and_si128(same, _mm_shuffle_epi32(same, 0x4E));
  same = _mm_and_si128(same, _mm_shuffle_epi32(same, 0xB1));
  // Limiting before truncating gives floor's result: both limits are whole numbers.
  const __m128 limited = _mm_max_ps(_mm_min_ps(_mm_add_ps(sum, _mm_set1_ps(0.5f)), _mm_set1_ps(255.0f)),
                                    _mm_setzero_ps());
  const __m128i words = _mm_cvttps_epi32(limited);
  const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(words, words), words);
  const __m128i stored = _mm_or_si128(_mm_and_si128(same, first), _mm_andnot_si128(same, bytes));
  const int32_t bits = _mm_cvtsi128_si32(stored);
  std::memcpy(out, &bits, 4);
}
#endif

// The contributions of one output sample, and whether they lie on consecutive source samples.
struct zuTaps {
  std::vector<zuImageResampler::zuContribution> list;
  bool run = false;

  void Find(const zuImageResampler::zuFilter& filter, int i, float scale, int size) {
    zuImageResampler::Contributions(filter, i, scale, size, list);
    run = true;
    for (size_t k = 1; k < list.size() && run; k++) run = list[k].pixel == list[0].pixel + static_cast<int>(k);
  }
};

void FilterPixels(const uint8_t* base, const zuTaps& taps, size_t bpp, uint8_t* out) {
  const std::vector<zuImageResampler::zuContribution>& c = taps.list;
  const int n = static_cast<int>(c.size());
  switch (bpp) {
    case 1: FilterPixel<1>(base, c.data(), n, 1, out); break;
    case 2: FilterPixel<2>(base, c.data(), n, 2, out); break;
    case 3: FilterPixel<3>(base, c.data(), n, 3, out); break;
#if defined(__SSE2__)
    case 4: FilterPixel4(base, c.data(), n, taps.run, out); break;
#else
    case 4: FilterPixel<4>(base, c.data(), n, 4, out); break;
#endif
    default:
      for (size_t k = 0; k < bpp; k++) FilterPixel<0>(base + k, c.data(), n, bpp, out + k);
  }
}

}  // namespace

float zuBoxFilter::Evaluate(float x) const { return (x > -0.5f && x <= 0.5f) ? 1.0f : 0.0f; }

float zuFilterFilter::Evaluate(float x) const {
  const float t = std::fabs(x);
  return t < 1.0f ? (2.0f * t - 3.0f) * t * t + 1.0f : 0.0f;
}

float zuTriangleFilter::Evaluate(float x) const {
  const float t = std::fabs(x);
  return t < 1.0f ? 1.0f - t : 0.0f;
}

float zuBellFilter::Evaluate(float x) const {
  const float t = std::fabs(x);
  if (t < 0.5f) return 0.75f - t * t;
  if (t < 1.5f) return 0.5f * (t - 1.5f) * (t - 1.5f);
  return 0.0f;
}

float zuBSplineFilter::Evaluate(float x) const {
  const float t = std::fabs(x);
  if (t < 1.0f) return 0.5f * t * t * t - t * t + 2.0f / 3.0f;
  if (t < 2.0f) return (2.0f - t) * (2.0f - t) * (2.0f - t) / 6.0f;
  return 0.0f;
}

float zuLanczos3Filter::Evaluate(float x) const {
  const float t = std::fabs(x);
  return t < 3.0f ? Sinc(t) * Sinc(t / 3.0f) : 0.0f;
}

float zuMitchellFilter::Evaluate(float x) const {
  const float t = std::fabs(x);
  if (t < 1.0f) return (7.0f * t * t * t - 12.0f * t * t + 16.0f / 3.0f) / 6.0f;
  if (t < 2.0f) return (-(7.0f / 3.0f) * t * t * t + 12.0f * t * t - 20.0f * t + 32.0f / 3.0f) / 6.0f;
  return 0.0f;
}

void zuImageResampler::RegisterFilterTypes() {
  RegisterType("box", Make<zuBoxFilter>);
  RegisterType("filter", Make<zuFilterFilter>);
  RegisterType("triangle", Make<zuTriangleFilter>);
  RegisterType("bell", Make<zuBellFilter>);
  RegisterType("bspline", Make<zuBSplineFilter>);
  RegisterType("lanczos3", Make<zuLanczos3Filter>);
  RegisterType("mitchell", Make<zuMitchellFilter>);
}

void zuImageResampler::Contributions(const zuFilter& filter, int i, float scale, int size,
                                     std::vector<zuContribution>& out) {
  out.clear();
  if (size < 1 || !(scale > 0.0f)) return;
  const float centre = static_cast<float>(i) / scale;
  // Shrinking widens the filter to cover every source sample under the output sample.
  const float fscale = scale < 1.0f ? 1.0f / scale : 1.0f;
  const float width = filter.support * fscale;
  const int left = static_cast<int>(std::ceil(centre - width));
  const int right = static_cast<int>(std::floor(centre + width));
  for (int j = left; j <= right; j++) {
    out.push_back({Reflect(j, size), filter.Evaluate((centre - static_cast<float>(j)) / fscale) / fscale});
  }
}

bool zuImageResampler::Resample(const char* filterName, const uint8_t* source, int srcWidth, int srcHeight,
                                uint8_t** destination, int dstWidth, int dstHeight, int bytesPerPixel) const {
  std::unique_ptr<zuFilter> filter(CreateType(filterName));
  if (!filter || !destination || !*destination || !source || srcWidth < 1 || srcHeight < 1 || dstWidth < 1 ||
      dstHeight < 1 || bytesPerPixel < 1) {
    return false;
  }
  const size_t bpp = static_cast<size_t>(bytesPerPixel);
  const size_t srcRow = static_cast<size_t>(srcWidth) * bpp;
  const size_t dstRow = static_cast<size_t>(dstWidth) * bpp;
  const float xScale = static_cast<float>(dstWidth) / static_cast<float>(srcWidth);
  const float yScale = static_cast<float>(dstHeight) / static_cast<float>(srcHeight);

  // The row contributions, every one before the columns; each list indexes the column by row.
  std::vector<zuTaps> rows(static_cast<size_t>(dstHeight));
  for (int y = 0; y < dstHeight; y++) rows[static_cast<size_t>(y)].Find(*filter, y, yScale, srcHeight);

  // Output columns go in blocks that share each pass over the source rows, so that each row is
  // visited once a block rather than once a column; each column of a block is its own temporary.
  constexpr int BLOCK = 8;
  const size_t columnBytes = static_cast<size_t>(srcHeight) * bpp;
  std::vector<uint8_t> columns(columnBytes * BLOCK);
  zuTaps across[BLOCK];
  uint8_t* out = *destination;
  for (int first = 0; first < dstWidth; first += BLOCK) {
    const int count = dstWidth - first < BLOCK ? dstWidth - first : BLOCK;
    for (int b = 0; b < count; b++) across[b].Find(*filter, first + b, xScale, srcWidth);
    for (int k = 0; k < srcHeight; k++) {
      const uint8_t* line = source + static_cast<size_t>(k) * srcRow;
      for (int b = 0; b < count; b++) FilterPixels(line, across[b], bpp, &columns[b * columnBytes + k * bpp]);
    }
    for (int b = 0; b < count; b++) {
      const uint8_t* column = &columns[b * columnBytes];
      for (int y = 0; y < dstHeight; y++) {
        FilterPixels(column, rows[static_cast<size_t>(y)], bpp,
                     out + static_cast<size_t>(y) * dstRow + static_cast<size_t>(first + b) * bpp);
      }
    }
  }
  return true;
}
