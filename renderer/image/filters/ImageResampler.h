// Named reconstruction filters and a separable filtered rescale of 8-bit images of any channel
// count to any size.
#pragma once

#include <cstdint>
#include <vector>

#include "renderer/image/filters/TypeFactory.h"

class zuImageResampler {
public:
  // A filter's weight of a source sample at distance x (in source texels, or destination texels
  // when shrinking); zero for |x| >= support.
  class zuFilter {
  public:
    explicit zuFilter(float filterSupport) : support(filterSupport) {}
    virtual ~zuFilter() = default;
    virtual float Evaluate(float x) const = 0;
    float support;
  };
  using creator_t = zuFilter* (*)();

  // One source sample of an output sample: its index along the axis and its weight.
  struct zuContribution {
    int pixel;
    float weight;
  };

  bool RegisterType(const char* name, creator_t creator) { return types.RegisterType(name, creator); }
  zuFilter* CreateType(const char* name) const { return types.CreateType(name); }
  const zuTypeFactory<zuFilter>& Types() const { return types; }

  // "box", "filter", "triangle", "bell", "bspline", "lanczos3", "mitchell", in that order.
  void RegisterFilterTypes();
  // Fills the caller's *destination of dstWidth x dstHeight x bytesPerPixel bytes. False, nothing
  // written, for an unknown filter, an absent destination or an empty size.
  bool Resample(const char* filterName, const uint8_t* source, int srcWidth, int srcHeight, uint8_t** destination,
                int dstWidth, int dstHeight, int bytesPerPixel) const;

  // The samples of output coordinate i along an axis of the given scale (output / source size)
  // and source size; indexes past either edge reflect back into [0, size - 1]. None for an empty
  // axis or a scale that is not positive.
  static void Contributions(const zuFilter& filter, int i, float scale, int size, std::vector<zuContribution>& out);

private:
  zuTypeFactory<zuFilter> types;
};

class zuBoxFilter : public zuImageResampler::zuFilter {
public:
  zuBoxFilter() : zuFilter(0.5f) {}
  float Evaluate(float x) const override;
};
// The cubic Hermite step (2t - 3)t^2 + 1.
class zuFilterFilter : public zuImageResampler::zuFilter {
public:
  zuFilterFilter() : zuFilter(1.0f) {}
  float Evaluate(float x) const override;
};
class zuTriangleFilter : public zuImageResampler::zuFilter {
public:
  zuTriangleFilter() : zuFilter(1.0f) {}
  float Evaluate(float x) const override;
};
class zuBellFilter : public zuImageResampler::zuFilter {
public:
  zuBellFilter() : zuFilter(1.5f) {}
  float Evaluate(float x) const override;
};
class zuBSplineFilter : public zuImageResampler::zuFilter {
public:
  zuBSplineFilter() : zuFilter(2.0f) {}
  float Evaluate(float x) const override;
};
class zuLanczos3Filter : public zuImageResampler::zuFilter {
public:
  zuLanczos3Filter() : zuFilter(3.0f) {}
  float Evaluate(float x) const override;
};
// Mitchell and Netravali's cubic with B = C = 1/3.
class zuMitchellFilter : public zuImageResampler::zuFilter {
public:
  zuMitchellFilter() : zuFilter(2.0f) {}
  float Evaluate(float x) const override;
};
