// The resampling filters and the separable rescale: each output column is filtered across into a
// column of source height, which is then filtered down into the destination.
#include "renderer/image/filters/ImageResampler.h"

#include <cmath>
#include <memory>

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

// Each step reads one sample per contribution at index * stride + offset; when every sample
// equals the first it is stored as it was, else the rounded weighted sum limited to 0..255.
uint8_t Filtered(const uint8_t* base, const zuImageResampler::zuContribution* c, int count, size_t stride) {
  if (count == 0) return 0;
  const uint8_t first = base[static_cast<size_t>(c[0].pixel) * stride];
  bool same = true;
  float sum = 0.0f;
  for (int k = 0; k < count; k++) {
    const uint8_t b = base[static_cast<size_t>(c[k].pixel) * stride];
    same &= b == first;
    sum += b * c[k].weight;
  }
  if (same) return first;
  const float v = std::floor(sum + 0.5f);
  return static_cast<uint8_t>(v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v));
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
  std::vector<std::vector<zuContribution>> rows(static_cast<size_t>(dstHeight));
  for (int y = 0; y < dstHeight; y++) Contributions(*filter, y, yScale, srcHeight, rows[static_cast<size_t>(y)]);

  std::vector<uint8_t> column(static_cast<size_t>(srcHeight) * bpp);
  std::vector<zuContribution> across;
  uint8_t* out = *destination;
  for (int i = 0; i < dstWidth; i++) {
    Contributions(*filter, i, xScale, srcWidth, across);
    const int n = static_cast<int>(across.size());
    for (int k = 0; k < srcHeight; k++) {
      const uint8_t* line = source + static_cast<size_t>(k) * srcRow;
      for (size_t c = 0; c < bpp; c++) column[static_cast<size_t>(k) * bpp + c] = Filtered(line + c, across.data(), n, bpp);
    }
    for (int y = 0; y < dstHeight; y++) {
      const std::vector<zuContribution>& down = rows[static_cast<size_t>(y)];
      uint8_t* to = out + static_cast<size_t>(y) * dstRow + static_cast<size_t>(i) * bpp;
      for (size_t c = 0; c < bpp; c++) to[c] = Filtered(column.data() + c, down.data(), static_cast<int>(down.size()), bpp);
    }
  }
  return true;
}
