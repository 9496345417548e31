// Named convolution kernels applied to 8-bit images of any channel count.
#pragma once

#include <cstdint>

#include "renderer/image/filters/TypeFactory.h"

class zuImageProcessor {
public:
  class zuFilter {
  public:
    // The pixels one filter reads and writes: pixel (x, y, c) is byte (y * width + x) * bytesPerPixel + c
    // of both buffers.
    struct zuImage {
      const uint8_t* input;
      uint8_t** output;
      unsigned width;
      unsigned height;
      unsigned bytesPerPixel;

      // Outside the image: a warning, and 0 read or nothing written.
      uint8_t GetPixel(unsigned x, unsigned y, unsigned c) const;
      void PutPixel(unsigned x, unsigned y, unsigned c, uint8_t value) const;
      bool Inside(unsigned x, unsigned y, unsigned c) const { return x < width && y < height && c < bytesPerPixel; }
    };

    virtual ~zuFilter() = default;
    virtual void Apply(const zuImage& image) = 0;
  };
  using creator_t = zuFilter* (*)();

  bool RegisterType(const char* name, creator_t creator) { return types.RegisterType(name, creator); }
  zuFilter* CreateType(const char* name) const { return types.CreateType(name); }
  const zuTypeFactory<zuFilter>& Types() const { return types; }

  // "gaussian", "discreteLaplacian", "sharpen".
  void RegisterFilterTypes();
  // Writes the named kernel's result into *output (same size as the input; the outermost rows and
  // columns are left as they were). False for an unknown name or an absent output.
  bool ApplyFilter(const char* name, const uint8_t* input, unsigned width, unsigned height, unsigned bytesPerPixel,
                   uint8_t** output) const;

private:
  zuTypeFactory<zuFilter> types;
};

class zuConvolutionFilter : public zuImageProcessor::zuFilter {};

// A kernel of width x height weights, row by row, divided by their sum.
class zuConvolve2D : public zuConvolutionFilter {
public:
  zuConvolve2D(unsigned kernelWidth, unsigned kernelHeight, const float* kernelWeights);
  ~zuConvolve2D() override;
  zuConvolve2D(const zuConvolve2D&) = delete;
  zuConvolve2D& operator=(const zuConvolve2D&) = delete;

  // Every pixel but the outermost ring: the weighted sum of its neighbourhood over the divisor,
  // limited to 0..255 and truncated.
  void Apply(const zuImage& image) override;

  float Divisor() const { return divisor; }

private:
  template <class Sum>
  void SumRows(const zuImage& image, unsigned left, unsigned top) const;

  unsigned width;
  unsigned height;
  float divisor;
  float* weights;
  // Whole weights whose sums, 255 times the sum of their magnitudes at most, fit 16 bits.
  bool integral;
};
