// The image processor's 3 x 3 kernels and their convolution.
#include "renderer/image/filters/ImageProcessor.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// Convolves 8-bit images with small weighted kernels chosen by name. RegisterFilterTypes ties each
// name to a creator, and ApplyFilter makes the filter, applies it once and deletes it. Apply sums
// whole rows when the kernel reaches at most one pixel each way, and otherwise goes pixel by pixel
// through the checked accessors. Both ways read the input and write the output, so the two buffers
// must be distinct or finished rows would feed later sums.
const float gaussianWeights[9] = {1, 2, 1, 2, 5, 2, 1, 2, 1};
// These weights sum to 1, as do the sharpening ones, so a flat area keeps its value.
const float laplacianWeights[9] = {0, -1, 0, -1, 5, -1, 0, -1, 0};
const float sharpenWeights[9] = {-1, -2, -1, -2, 13, -2, -1, -2, -1};

// The weights are a template argument, so each instance is a plain function without parameters, as
// creator_t requires.
template <const float* W>
zuImageProcessor::zuFilter* MakeKernel() {
  return new zuConvolve2D(3, 3, W);
}

// A kernel whose weights sum to 0 divides into infinities or NaN; both stay inside 0..255.
uint8_t Store(double sum, float divisor) {
  double v = sum / divisor;
  // The negated test is also true for NaN, which therefore becomes 0.
  v = !(v > 0.0) ? 0.0 : (v > 255.0 ? 255.0 : v);
  return static_cast<uint8_t>(v);
}

}  // namespace

uint8_t zuImageProcessor::zuFilter::zuImage::GetPixel(unsigned x, unsigned y, unsigned c) const {
  // Coordinates are unsigned, so a tap left of column 0 wraps to a huge number and fails this
  // test.
  if (!Inside(x, y, c)) {
    common->Warning("zuImageProcessor::zuFilter::zuImage::GetPixel : pixel requested out of image");
    return 0;
  }
  return input[(static_cast<size_t>(y) * width + x) * bytesPerPixel + c];
}

void zuImageProcessor::zuFilter::zuImage::PutPixel(unsigned x, unsigned y, unsigned c, uint8_t value) const {
  if (!Inside(x, y, c)) {
    common->Warning("zuImageProcessor::zuFilter::zuImage::PutPixel : pixel requested out of image");
    return;
  }
  (*output)[(static_cast<size_t>(y) * width + x) * bytesPerPixel + c] = value;
}

zuConvolve2D::zuConvolve2D(unsigned kernelWidth, unsigned kernelHeight, const float* kernelWeights)
    : width(kernelWidth), height(kernelHeight), divisor(0.0f), weights(new float[kernelWidth * kernelHeight]) {
  float reach = 0.0f;
  integral = true;
  for (unsigned i = 0; i < width * height; i++) {
    weights[i] = kernelWeights[i];
    divisor += weights[i];
    reach += std::fabs(weights[i]);
    integral = integral && weights[i] == std::floor(weights[i]);
  }
  // No partial sum can exceed 255 times the summed magnitudes. For the sharpening kernel that is
  // 25 * 255 = 6375, well within 16 bits.
  integral = integral && reach * 255.0f <= 32767.0f;
}

zuConvolve2D::~zuConvolve2D() { delete[] weights; }

// Whole rows at once, tap by tap in the order of one pixel's sum. Whole weights whose sums stay
// within 16 bits sum exactly in integers, which gives the same totals as the extended-precision
// sum.
template <class Sum>
void zuConvolve2D::SumRows(const zuImage& image, unsigned left, unsigned top) const {
  const size_t bpp = image.bytesPerPixel;
  const size_t rowBytes = static_cast<size_t>(image.width) * bpp;
  // Apply turns away widths below 3, so this subtraction cannot wrap.
  const size_t count = rowBytes - 2 * bpp;  // columns 1 .. width - 2
  std::vector<Sum> sums(count);
  for (unsigned i = 1; i + 1 < image.height; i++) {
    std::fill(sums.begin(), sums.end(), Sum(0));
    for (unsigned l = 0; l < height; l++) {
      // Points at the leftmost tap of column 1; with a 3 x 3 kernel and i = 1, l = 0 that is the
      // first byte of row 0.
      const uint8_t* row = image.input + (i - top + l) * rowBytes + bpp - left * bpp;
      for (unsigned m = 0; m < width; m++) {
        const Sum w = static_cast<Sum>(weights[l * width + m]);
        const uint8_t* from = row + m * bpp;
        for (size_t k = 0; k < count; k++) sums[k] = static_cast<Sum>(sums[k] + static_cast<Sum>(from[k]) * w);
      }
    }
    uint8_t* to = *image.output + i * rowBytes + bpp;
    for (size_t k = 0; k < count; k++) to[k] = Store(static_cast<double>(sums[k]), divisor);
  }
}

void zuConvolve2D::Apply(const zuImage& image) {
  if (image.width < 3 || image.height < 3 || width == 0 || height == 0) return;
  const unsigned left = (width - 1) / 2, top = (height - 1) / 2;
  // Whether every tap of every written pixel lies inside the image: then rows need no checks.
  if (left <= 1 && top <= 1 && width - 1 - left <= 1 && height - 1 - top <= 1) {
    if (integral) {
      SumRows<int16_t>(image, left, top);
    } else {
      SumRows<double>(image, left, top);
    }
    return;
  }
  for (unsigned i = 1; i + 1 < image.height; i++) {
    for (unsigned j = 1; j + 1 < image.width; j++) {
      for (unsigned c = 0; c < image.bytesPerPixel; c++) {
        double sum = 0.0;
        for (unsigned l = 0; l < height; l++) {
          for (unsigned m = 0; m < width; m++) {
            // Taps outside the image add 0 while the divisor stays whole, so pixels near the edge
            // darken under wide kernels with positive weights.
            sum += static_cast<double>(image.GetPixel(j - left + m, i - top + l, c)) * weights[l * width + m];
          }
        }
        image.PutPixel(j, i, c, Store(sum, divisor));
      }
    }
  }
}

void zuImageProcessor::RegisterFilterTypes() {
  RegisterType("gaussian", MakeKernel<gaussianWeights>);
  RegisterType("discreteLaplacian", MakeKernel<laplacianWeights>);
  RegisterType("sharpen", MakeKernel<sharpenWeights>);
}

bool zuImageProcessor::ApplyFilter(const char* name, const uint8_t* input, unsigned width, unsigned height,
                                   unsigned bytesPerPixel, uint8_t** output) const {
  std::unique_ptr<zuFilter> filter(CreateType(name));
  if (!filter || !output || !*output || !input) return false;
  const zuFilter::zuImage image{input, output, width, height, bytesPerPixel};
  filter->Apply(image);
  return true;
}
