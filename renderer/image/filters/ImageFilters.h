// Named image filters: the convolution kernels of the image processor and the resampling filters
// of the image resampler, each kind in a registry of creators by name that the render system makes
// on first use and frees at shutdown.
#pragma once

#include <cstdint>

#include "corelib/containers/HashIndex.h"
#include "corelib/containers/List.h"
#include "corelib/text/Str.h"

// A resampling filter: weights of source texels by their distance (in destination-scaled texels)
// from a destination texel's centre; zero outside [-Support, Support].
class zuResampleFilter {
public:
  virtual ~zuResampleFilter() = default;
  virtual float Support() const = 0;
  virtual float Evaluate(float x) const = 0;
};

// A square convolution kernel of odd size, weights row by row.
class zuConvolutionKernel {
public:
  virtual ~zuConvolutionKernel() = default;
  virtual int Size() const = 0;
  virtual float Weight(int row, int column) const = 0;
};

// Creators by name: a hash index over the names (1024 heads) and the names in registration order.
template <class Filter>
class zuFilterRegistry {
public:
  using creator_t = Filter* (*)();

  void Register(const char* name, creator_t creator) {
    hash.Add(kyStr::Hash(name), names.Num());
    names.Append(kyStr(name));
    creators.Append(creator);
  }
  // A new filter of that name (the caller deletes it), or null for a name never registered.
  Filter* Create(const char* name) const {
    if (!name) return nullptr;
    for (int i = hash.First(kyStr::Hash(name)); i >= 0; i = hash.Next(i)) {
      if (names[i] == name) return creators[i]();
    }
    return nullptr;
  }
  int Num() const { return names.Num(); }
  const char* Name(int i) const { return names[i].c_str(); }

private:
  kyHashIndex hash{1024, 16};
  kyList<kyStr> names;
  kyList<creator_t> creators;
};

class zuImageProcessor {
public:
  // "gaussian", "discreteLaplacian", "sharpen".
  static void RegisterFilterTypes(zuFilterRegistry<zuConvolutionKernel>& registry);
};

class zuImageResampler {
public:
  // "box", "filter", "triangle", "bell", "bspline", "lanczos3", "mitchell".
  static void RegisterFilterTypes(zuFilterRegistry<zuResampleFilter>& registry);
  // Resamples RGBA pixels into a destination of the given size with the named filter (separable,
  // the filter widened by the scale when minifying); false for an unknown filter or a bad size.
  bool Resample(const char* filterName, const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
                int destinationWidth, int destinationHeight, int flags);
};

// The registries, made on first use under a lock; R_FreeImageFilterRegistries (the render system's
// shutdown) frees them.
zuFilterRegistry<zuConvolutionKernel>& R_ImageProcessorRegistry();
zuFilterRegistry<zuResampleFilter>& R_ImageResamplerRegistry();
void R_FreeImageFilterRegistries();
