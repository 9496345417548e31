// The image processor's convolution kernels, the image resampler's filters and its separable
// resampling, and the two registries.
#include "renderer/image/filters/ImageFilters.h"

#include <cmath>
#include <memory>
#include <vector>

#include "corelib/sys/SysLock.h"

namespace {

constexpr int MAX_RESAMPLE_SIDE = 4096;
constexpr float PI = 3.14159265358979f;

// Resampling filters, as functions of the distance t = |x| in destination-scaled texels.
template <int SUPPORT_TIMES_2, float (*F)(float)>
class zuFilterOf final : public zuResampleFilter {
public:
  float Support() const override { return SUPPORT_TIMES_2 * 0.5f; }
  float Evaluate(float x) const override { return F(std::fabs(x)); }
};

float Box(float t) { return t <= 0.5f ? 1.0f : 0.0f; }
// The smooth cubic step 2t³ - 3t² + 1.
float Hermite(float t) { return t < 1.0f ? (2.0f * t - 3.0f) * t * t + 1.0f : 0.0f; }
float Triangle(float t) { return t < 1.0f ? 1.0f - t : 0.0f; }
float Bell(float t) {
  if (t < 0.5f) return 0.75f - t * t;
  if (t < 1.5f) return 0.5f * (t - 1.5f) * (t - 1.5f);
  return 0.0f;
}
float BSpline(float t) {
  if (t < 1.0f) return 0.5f * t * t * t - t * t + 2.0f / 3.0f;
  if (t < 2.0f) return (2.0f - t) * (2.0f - t) * (2.0f - t) / 6.0f;
  return 0.0f;
}
float Sinc(float x) { return x == 0.0f ? 1.0f : std::sin(PI * x) / (PI * x); }
float Lanczos3(float t) { return t < 3.0f ? Sinc(t) * Sinc(t / 3.0f) : 0.0f; }
// Mitchell and Netravali's cubic with B = C = 1/3.
float Mitchell(float t) {
  constexpr float B = 1.0f / 3.0f, C = 1.0f / 3.0f;
  if (t < 1.0f) {
    return ((12.0f - 9.0f * B - 6.0f * C) * t * t * t + (-18.0f + 12.0f * B + 6.0f * C) * t * t + (6.0f - 2.0f * B)) /
           6.0f;
  }
  if (t < 2.0f) {
    return ((-B - 6.0f * C) * t * t * t + (6.0f * B + 30.0f * C) * t * t + (-12.0f * B - 48.0f * C) * t +
            (8.0f * B + 24.0f * C)) /
           6.0f;
  }
  return 0.0f;
}

template <class T>
zuResampleFilter* Make() {
  return new T;
}

// 3 x 3 kernels.
template <const float (*W)[3][3]>
class zuKernelOf final : public zuConvolutionKernel {
public:
  int Size() const override { return 3; }
  float Weight(int row, int column) const override { return (*W)[row][column]; }
};

const float gaussian[3][3] = {{1 / 16.0f, 2 / 16.0f, 1 / 16.0f}, {2 / 16.0f, 4 / 16.0f, 2 / 16.0f}, {1 / 16.0f, 2 / 16.0f, 1 / 16.0f}};
const float laplacian[3][3] = {{0, 1, 0}, {1, -4, 1}, {0, 1, 0}};
const float sharpen[3][3] = {{0, -1, 0}, {-1, 5, -1}, {0, -1, 0}};

template <class T>
zuConvolutionKernel* MakeKernel() {
  return new T;
}

// One pass of the separable resampling along one axis: count lines of inLength samples (stride
// between samples, lineStride between lines) into outLength samples.
void ResampleAxis(const zuResampleFilter& filter, const float* in, int inLength, int inStride, int inLineStride,
                  float* out, int outLength, int outStride, int outLineStride, int lines) {
  const float scale = static_cast<float>(inLength) / static_cast<float>(outLength);
  const float widen = scale > 1.0f ? scale : 1.0f;  // minifying widens the filter
  const float support = filter.Support() * widen;
  std::vector<float> weights;
  for (int o = 0; o < outLength; o++) {
    const float centre = (static_cast<float>(o) + 0.5f) * scale - 0.5f;
    const int first = static_cast<int>(std::ceil(centre - support));
    const int last = static_cast<int>(std::floor(centre + support));
    weights.clear();
    float sum = 0.0f;
    for (int i = first; i <= last; i++) {
      const float w = filter.Evaluate((static_cast<float>(i) - centre) / widen);
      weights.push_back(w);
      sum += w;
    }
    // A filter that gives no weight here takes the nearest texel.
    const bool nearest = std::fabs(sum) < 1e-6f;
    for (int line = 0; line < lines; line++) {
      for (int c = 0; c < 4; c++) {
        float v = 0.0f;
        if (nearest) {
          int i = static_cast<int>(std::floor(centre + 0.5f));
          i = i < 0 ? 0 : (i >= inLength ? inLength - 1 : i);
          v = in[line * inLineStride + i * inStride + c];
        } else {
          for (int k = 0; k <= last - first; k++) {
            int i = first + k;
            i = i < 0 ? 0 : (i >= inLength ? inLength - 1 : i);  // edges repeat
            v += weights[static_cast<size_t>(k)] * in[line * inLineStride + i * inStride + c];
          }
          v /= sum;
        }
        out[line * outLineStride + o * outStride + c] = v;
      }
    }
  }
}

zuSysMutex registryLock;
std::unique_ptr<zuFilterRegistry<zuConvolutionKernel>> processorRegistry;
std::unique_ptr<zuFilterRegistry<zuResampleFilter>> resamplerRegistry;

}  // namespace

void zuImageProcessor::RegisterFilterTypes(zuFilterRegistry<zuConvolutionKernel>& registry) {
  registry.Register("gaussian", MakeKernel<zuKernelOf<&gaussian>>);
  registry.Register("discreteLaplacian", MakeKernel<zuKernelOf<&laplacian>>);
  registry.Register("sharpen", MakeKernel<zuKernelOf<&sharpen>>);
}

void zuImageResampler::RegisterFilterTypes(zuFilterRegistry<zuResampleFilter>& registry) {
  registry.Register("box", Make<zuFilterOf<1, Box>>);
  registry.Register("filter", Make<zuFilterOf<2, Hermite>>);
  registry.Register("triangle", Make<zuFilterOf<2, Triangle>>);
  registry.Register("bell", Make<zuFilterOf<3, Bell>>);
  registry.Register("bspline", Make<zuFilterOf<4, BSpline>>);
  registry.Register("lanczos3", Make<zuFilterOf<6, Lanczos3>>);
  registry.Register("mitchell", Make<zuFilterOf<4, Mitchell>>);
}

bool zuImageResampler::Resample(const char* filterName, const uint8_t* source, int sourceWidth, int sourceHeight,
                                uint8_t* destination, int destinationWidth, int destinationHeight, int flags) {
  (void)flags;
  if (!source || !destination || sourceWidth < 1 || sourceHeight < 1 || destinationWidth < 1 ||
      destinationHeight < 1 || sourceWidth > MAX_RESAMPLE_SIDE || sourceHeight > MAX_RESAMPLE_SIDE ||
      destinationWidth > MAX_RESAMPLE_SIDE || destinationHeight > MAX_RESAMPLE_SIDE) {
    return false;
  }
  std::unique_ptr<zuResampleFilter> filter(R_ImageResamplerRegistry().Create(filterName));
  if (!filter) {
    return false;
  }
  const size_t sw = static_cast<size_t>(sourceWidth), sh = static_cast<size_t>(sourceHeight);
  const size_t dw = static_cast<size_t>(destinationWidth), dh = static_cast<size_t>(destinationHeight);
  std::vector<float> in(sw * sh * 4), across(dw * sh * 4), out(dw * dh * 4);
  for (size_t i = 0; i < in.size(); i++) in[i] = source[i];
  ResampleAxis(*filter, in.data(), sourceWidth, 4, sourceWidth * 4, across.data(), destinationWidth, 4,
               destinationWidth * 4, sourceHeight);
  ResampleAxis(*filter, across.data(), sourceHeight, destinationWidth * 4, 4, out.data(), destinationHeight,
               destinationWidth * 4, 4, destinationWidth);
  for (size_t i = 0; i < out.size(); i++) {
    const float v = std::floor(out[i] + 0.5f);
    destination[i] = static_cast<uint8_t>(v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v));
  }
  return true;
}

zuFilterRegistry<zuConvolutionKernel>& R_ImageProcessorRegistry() {
  registryLock.Lock();
  if (!processorRegistry) {
    processorRegistry = std::make_unique<zuFilterRegistry<zuConvolutionKernel>>();
    zuImageProcessor::RegisterFilterTypes(*processorRegistry);
  }
  zuFilterRegistry<zuConvolutionKernel>& registry = *processorRegistry;
  registryLock.Unlock();
  return registry;
}

zuFilterRegistry<zuResampleFilter>& R_ImageResamplerRegistry() {
  registryLock.Lock();
  if (!resamplerRegistry) {
    resamplerRegistry = std::make_unique<zuFilterRegistry<zuResampleFilter>>();
    zuImageResampler::RegisterFilterTypes(*resamplerRegistry);
  }
  zuFilterRegistry<zuResampleFilter>& registry = *resamplerRegistry;
  registryLock.Unlock();
  return registry;
}

void R_FreeImageFilterRegistries() {
  registryLock.Lock();
  processorRegistry.reset();
  resamplerRegistry.reset();
  registryLock.Unlock();
}
