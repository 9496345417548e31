// The named image filters: what each registry holds, resampling with each filter, and one
// registry for every thread that asks first.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "renderer/image/filters/ImageFilters.h"

namespace {

std::vector<std::string> Names(const char* which) {
  std::vector<std::string> names;
  if (std::string(which) == "processor") {
    for (int i = 0; i < R_ImageProcessorRegistry().Num(); i++) names.push_back(R_ImageProcessorRegistry().Name(i));
  } else {
    for (int i = 0; i < R_ImageResamplerRegistry().Num(); i++) names.push_back(R_ImageResamplerRegistry().Name(i));
  }
  return names;
}

std::vector<uint8_t> Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> p(static_cast<size_t>(w * h * 4));
  for (size_t i = 0; i < p.size(); i += 4) p[i] = r, p[i + 1] = g, p[i + 2] = b, p[i + 3] = a;
  return p;
}

}  // namespace

TEST(ImageFilters, RegistriesHoldTheNamedFiltersInOrder) {
  EXPECT_EQ(Names("processor"), (std::vector<std::string>{"gaussian", "discreteLaplacian", "sharpen"}));
  EXPECT_EQ(Names("resampler"),
            (std::vector<std::string>{"box", "filter", "triangle", "bell", "bspline", "lanczos3", "mitchell"}));
  std::unique_ptr<zuConvolutionKernel> gaussian(R_ImageProcessorRegistry().Create("gaussian"));
  ASSERT_NE(gaussian, nullptr);
  float sum = 0.0f;
  for (int r = 0; r < gaussian->Size(); r++) {
    for (int c = 0; c < gaussian->Size(); c++) sum += gaussian->Weight(r, c);
  }
  EXPECT_FLOAT_EQ(sum, 1.0f);
  std::unique_ptr<zuConvolutionKernel> laplacian(R_ImageProcessorRegistry().Create("discreteLaplacian"));
  EXPECT_EQ(laplacian->Weight(1, 1), -4.0f);
  EXPECT_EQ(R_ImageResamplerRegistry().Create("nearest"), nullptr);
  EXPECT_EQ(R_ImageResamplerRegistry().Create(nullptr), nullptr);
}

TEST(ImageFilters, EveryFilterKeepsAFlatColourAndBoxAveragesBlocks) {
  zuImageResampler resampler;
  const std::vector<uint8_t> flat = Solid(16, 8, 200, 100, 50, 255);
  for (const std::string& name : Names("resampler")) {
    for (int size : {3, 8, 32}) {
      std::vector<uint8_t> out(static_cast<size_t>(size * size * 4), 0);
      ASSERT_TRUE(resampler.Resample(name.c_str(), flat.data(), 16, 8, out.data(), size, size, 0)) << name;
      for (size_t i = 0; i < out.size(); i += 4) {
        ASSERT_EQ(out[i], 200) << name << " " << size;
        ASSERT_EQ(out[i + 1], 100) << name << " " << size;
        ASSERT_EQ(out[i + 3], 255) << name << " " << size;
      }
    }
  }
  // A 4 x 1 row of 0, 100, 200, 40 halves into the means of its pairs.
  const uint8_t row[16] = {0, 0, 0, 0, 100, 100, 100, 100, 200, 200, 200, 200, 40, 40, 40, 40};
  uint8_t half[8] = {};
  ASSERT_TRUE(resampler.Resample("box", row, 4, 1, half, 2, 1, 0));
  EXPECT_EQ(half[0], 50);
  EXPECT_EQ(half[4], 120);
  // An unchanged size with the triangle filter gives the picture back.
  uint8_t same[16] = {};
  ASSERT_TRUE(resampler.Resample("triangle", row, 4, 1, same, 4, 1, 0));
  EXPECT_EQ(std::vector<uint8_t>(same, same + 16), std::vector<uint8_t>(row, row + 16));
  // Unknown filters and sizes outside 1..4096 are refused.
  EXPECT_FALSE(resampler.Resample("nearest", row, 4, 1, same, 4, 1, 0));
  EXPECT_FALSE(resampler.Resample("box", row, 4, 1, same, 0, 1, 0));
  EXPECT_FALSE(resampler.Resample("box", row, 4, 1, same, 4097, 1, 0));
}

TEST(ImageFilters, ThreadsAskingFirstShareOneRegistry) {
  R_FreeImageFilterRegistries();
  zuFilterRegistry<zuResampleFilter>* seen[2] = {};
  std::thread a([&] { seen[0] = &R_ImageResamplerRegistry(); });
  std::thread b([&] { seen[1] = &R_ImageResamplerRegistry(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0]->Num(), 7);
}
