// The named image filters: look-up by name in any case, the convolution kernels' interior-only
// writes, the resampler's contributions and edge reflection, and one registry for every thread.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "renderer/image/filters/ImageFilters.h"
#include "tests/renderer/image/ImageTestEnv.h"

namespace {

const char* const resamplers[] = {"box", "filter", "triangle", "bell", "bspline", "lanczos3", "mitchell"};

std::vector<uint8_t> Solid(int w, int h, int bpp, std::vector<uint8_t> texel) {
  std::vector<uint8_t> p;
  for (int i = 0; i < w * h; i++) p.insert(p.end(), texel.begin(), texel.begin() + bpp);
  return p;
}

// A pattern with every byte different enough to catch a shifted or mixed-up read.
std::vector<uint8_t> Ramp(int w, int h, int bpp) {
  std::vector<uint8_t> p(static_cast<size_t>(w * h * bpp));
  for (size_t i = 0; i < p.size(); i++) p[i] = static_cast<uint8_t>((i * 37 + i / 7) & 0xFF);
  return p;
}

}  // namespace

TEST(ImageFilters, NamesIgnoreCaseAndAreRegisteredOnce) {
  kyImageTestEnv env;
  const zuTypeFactory<zuImageResampler::zuFilter>& types = R_ImageResampler().Types();
  ASSERT_EQ(types.Num(), 7);
  for (int i = 0; i < 7; i++) EXPECT_STREQ(types.Name(i), resamplers[i]);
  EXPECT_STREQ(R_ImageProcessor().Types().Name(1), "discretelaplacian");

  std::unique_ptr<zuImageResampler::zuFilter> upper(R_ImageResampler().CreateType("MiTcHeLl"));
  std::unique_ptr<zuImageResampler::zuFilter> lower(R_ImageResampler().CreateType("mitchell"));
  ASSERT_NE(upper, nullptr);
  EXPECT_EQ(typeid(*upper), typeid(zuMitchellFilter));
  EXPECT_EQ(typeid(*lower), typeid(zuMitchellFilter));
  EXPECT_TRUE(env.Warnings().empty());

  EXPECT_EQ(R_ImageProcessor().CreateType("gauss"), nullptr);
  ASSERT_EQ(env.Warnings().size(), 1u);
  EXPECT_EQ(env.Warnings()[0], "Factory::CreateType: Unknown type gauss");

  // A second registration is refused and the first creator kept, in any case.
  zuImageResampler own;
  own.RegisterFilterTypes();
  EXPECT_FALSE(own.RegisterType("box", [] { return static_cast<zuImageResampler::zuFilter*>(new zuLanczos3Filter); }));
  EXPECT_FALSE(own.RegisterType("BOX", [] { return static_cast<zuImageResampler::zuFilter*>(new zuLanczos3Filter); }));
  std::unique_ptr<zuImageResampler::zuFilter> box(own.CreateType("box"));
  EXPECT_EQ(typeid(*box), typeid(zuBoxFilter));
  // Latin-1 capitals fold too.
  EXPECT_TRUE(own.RegisterType("\xC9t\xC9", [] { return static_cast<zuImageResampler::zuFilter*>(new zuBoxFilter); }));
  std::unique_ptr<zuImageResampler::zuFilter> accented(own.CreateType("\xE9t\xE9"));
  EXPECT_NE(accented, nullptr);
}

TEST(ImageFilters, GaussianOnThreeByThreeWritesOnlyTheCentre) {
  kyImageTestEnv env;
  const std::vector<uint8_t> in = {10, 20, 30, 40, 50, 60, 70, 80, 90};  // one channel
  std::vector<uint8_t> out(9, 7);
  uint8_t* outPtr = out.data();
  ASSERT_TRUE(R_ImageProcessor().ApplyFilter("gaussian", in.data(), 3, 3, 1, &outPtr));
  const int sum = 10 + 2 * 20 + 30 + 2 * 40 + 5 * 50 + 2 * 60 + 70 + 2 * 80 + 90;
  EXPECT_EQ(out, (std::vector<uint8_t>{7, 7, 7, 7, static_cast<uint8_t>(sum / 17), 7, 7, 7, 7}));
  EXPECT_TRUE(env.Warnings().empty());

  // Sharpening saturates at both ends; channels are filtered apart.
  const std::vector<uint8_t> two = {0, 255, 0, 255, 0, 255, 0, 255, 200, 10, 0, 255, 0, 255, 0, 255, 0, 255};
  std::vector<uint8_t> result(18, 1);
  uint8_t* resultPtr = result.data();
  ASSERT_TRUE(R_ImageProcessor().ApplyFilter("SHARPEN", two.data(), 3, 3, 2, &resultPtr));
  EXPECT_EQ(result[8], 255);
  EXPECT_EQ(result[9], 0);

  EXPECT_FALSE(R_ImageProcessor().ApplyFilter("gaussian", in.data(), 3, 3, 1, nullptr));
  EXPECT_FALSE(R_ImageProcessor().ApplyFilter("blur", in.data(), 3, 3, 1, &outPtr));
}

TEST(ImageFilters, WholeAndFractionalWeightsGiveTheSameResult) {
  // The same kernel in whole weights and in halves takes the integer and the floating sums.
  const float whole[9] = {1, 2, 1, 2, 5, 2, 1, 2, 1};
  const float halves[9] = {0.5f, 1, 0.5f, 1, 2.5f, 1, 0.5f, 1, 0.5f};
  const std::vector<uint8_t> in = Ramp(9, 7, 3);
  std::vector<uint8_t> a(in.size(), 0), b(in.size(), 0);
  uint8_t* aPtr = a.data();
  uint8_t* bPtr = b.data();
  zuConvolve2D(3, 3, whole).Apply({in.data(), &aPtr, 9, 7, 3});
  zuConvolve2D(3, 3, halves).Apply({in.data(), &bPtr, 9, 7, 3});
  EXPECT_EQ(a, b);
  // Pixel (4, 3), channel 1, by hand.
  int sum = 0;
  for (int l = 0; l < 3; l++) {
    for (int m = 0; m < 3; m++) sum += in[((2 + l) * 9 + 3 + m) * 3 + 1] * static_cast<int>(whole[l * 3 + m]);
  }
  EXPECT_EQ(a[(3 * 9 + 4) * 3 + 1], sum / 17);
  // Weights summing to 0 divide by 0: the results still stay bytes (UBSan watches the casts).
  const float edges[9] = {0, 0, 0, -1, 0, 1, 0, 0, 0};
  zuConvolve2D(3, 3, edges).Apply({in.data(), &aPtr, 9, 7, 3});
  EXPECT_EQ(a[(3 * 9 + 4) * 3 + 1], in[(3 * 9 + 5) * 3 + 1] > in[(3 * 9 + 3) * 3 + 1] ? 255 : 0);
}

TEST(ImageFilters, ConvolutionChecksPixelsOutsideTheImage) {
  kyImageTestEnv env;
  // A 5 x 5 kernel reaches two texels out, past the ring the loop leaves alone.
  const std::vector<float> ones(25, 1.0f);
  zuConvolve2D wide(5, 5, ones.data());
  EXPECT_EQ(wide.Divisor(), 25.0f);
  const std::vector<uint8_t> in(9, 50);
  std::vector<uint8_t> out(9, 0);
  uint8_t* outPtr = out.data();
  wide.Apply({in.data(), &outPtr, 3, 3, 1});
  EXPECT_EQ(out[4], 18);  // nine texels of 50 inside, sixteen outside counted as 0
  ASSERT_FALSE(env.Warnings().empty());
  EXPECT_EQ(env.Warnings()[0], "zuImageProcessor::zuFilter::zuImage::GetPixel : pixel requested out of image");
}

TEST(ImageFilters, TriangleHalvingReflectsAtTheEdge) {
  std::unique_ptr<zuImageResampler::zuFilter> triangle(new zuTriangleFilter);
  std::vector<zuImageResampler::zuContribution> c;
  zuImageResampler::Contributions(*triangle, 0, 0.5f, 4, c);
  ASSERT_EQ(c.size(), 5u);
  const int pixels[] = {2, 1, 0, 1, 2};
  const float weights[] = {0.0f, 0.25f, 0.5f, 0.25f, 0.0f};
  for (size_t i = 0; i < 5; i++) {
    EXPECT_EQ(c[i].pixel, pixels[i]) << i;
    EXPECT_FLOAT_EQ(c[i].weight, weights[i]) << i;
  }
  // A one-texel source under lanczos3 reaches three texels out on both sides; every index lands on
  // the one texel.
  std::unique_ptr<zuImageResampler::zuFilter> lanczos(new zuLanczos3Filter);
  zuImageResampler::Contributions(*lanczos, 5, 8.0f, 1, c);
  ASSERT_GE(c.size(), 6u);
  for (const auto& entry : c) EXPECT_EQ(entry.pixel, 0);
  zuImageResampler::Contributions(*lanczos, 0, 0.25f, 2, c);
  for (const auto& entry : c) EXPECT_TRUE(entry.pixel == 0 || entry.pixel == 1) << entry.pixel;
  // An empty axis has nothing to reflect into.
  zuImageResampler::Contributions(*lanczos, 0, 1.0f, 0, c);
  EXPECT_TRUE(c.empty());
}

TEST(ImageFilters, ResamplingKeepsUniformImagesAndCopiesAtTheSameSize) {
  kyImageTestEnv env;
  zuImageResampler& resampler = R_ImageResampler();
  const std::vector<uint8_t> flat = Solid(16, 8, 3, {200, 3, 255});
  for (const char* name : resamplers) {
    for (const auto& size : std::vector<std::pair<int, int>>{{3, 5}, {16, 8}, {37, 2}, {1, 1}}) {
      std::vector<uint8_t> out(static_cast<size_t>(size.first * size.second * 3), 0);
      uint8_t* outPtr = out.data();
      ASSERT_TRUE(resampler.Resample(name, flat.data(), 16, 8, &outPtr, size.first, size.second, 3)) << name;
      EXPECT_EQ(out, Solid(size.first, size.second, 3, {200, 3, 255})) << name << " " << size.first;
    }
  }
  // Box to the same size is an exact copy of any pattern, taller than wide, two channels.
  const std::vector<uint8_t> ramp = Ramp(3, 7, 2);
  std::vector<uint8_t> copy(ramp.size(), 0);
  uint8_t* copyPtr = copy.data();
  ASSERT_TRUE(resampler.Resample("box", ramp.data(), 3, 7, &copyPtr, 3, 7, 2));
  EXPECT_EQ(copy, ramp);
  // Halving a row of 0, 100, 200, 40 with box: a centre on a texel's edge takes the texel before.
  const uint8_t row[4] = {0, 100, 200, 40};
  uint8_t half[2] = {};
  uint8_t* halfPtr = half;
  ASSERT_TRUE(resampler.Resample("box", row, 4, 1, &halfPtr, 2, 1, 1));
  EXPECT_EQ(half[0], 50);   // source 0 and 1 (centre 0, reaching -1 reflected to 1)
  EXPECT_EQ(half[1], 150);  // source 1 and 2
  EXPECT_TRUE(env.Warnings().empty());
}

TEST(ImageFilters, NarrowSourcesUnderWideFiltersStayInside) {
  kyImageTestEnv env;
  // One texel wide and two tall into a wide image: ASan watches every read.
  const std::vector<uint8_t> narrow = {10, 20, 30, 40, 250, 240, 230, 220};
  for (const char* name : resamplers) {
    std::vector<uint8_t> out(9 * 5 * 4, 0);
    uint8_t* outPtr = out.data();
    ASSERT_TRUE(R_ImageResampler().Resample(name, narrow.data(), 1, 2, &outPtr, 9, 5, 4)) << name;
    // Each row is uniform across, coming from one column.
    for (int y = 0; y < 5; y++) {
      for (int x = 1; x < 9; x++) {
        for (int c = 0; c < 4; c++) ASSERT_EQ(out[(y * 9 + x) * 4 + c], out[y * 9 * 4 + c]) << name;
      }
    }
  }
  // Shrinking hard: 64 texels into 1 reaches far past the edges.
  const std::vector<uint8_t> ramp = Ramp(64, 3, 1);
  uint8_t one[3] = {};
  uint8_t* onePtr = one;
  ASSERT_TRUE(R_ImageResampler().Resample("lanczos3", ramp.data(), 64, 3, &onePtr, 1, 3, 1));
  EXPECT_TRUE(env.Warnings().empty());
}

TEST(ImageFilters, ResampleRefusesWithoutWriting) {
  kyImageTestEnv env;
  const uint8_t source[4] = {1, 2, 3, 4};
  uint8_t destination[4] = {9, 9, 9, 9};
  uint8_t* ptr = destination;
  EXPECT_FALSE(R_ImageResampler().Resample("gauss", source, 1, 1, &ptr, 1, 1, 4));
  EXPECT_EQ(env.Warnings().size(), 1u);
  EXPECT_FALSE(R_ImageResampler().Resample("box", source, 1, 1, nullptr, 1, 1, 4));
  EXPECT_FALSE(R_ImageResampler().Resample("box", source, 1, 1, &ptr, 0, 1, 4));
  EXPECT_FALSE(R_ImageResampler().Resample("box", source, 1, 1, &ptr, 1, 1, 0));
  EXPECT_EQ(std::vector<uint8_t>(destination, destination + 4), (std::vector<uint8_t>{9, 9, 9, 9}));
}

TEST(ImageFilters, ThreadsAskingFirstShareOneRegistry) {
  R_FreeImageFilters();
  zuImageResampler* seen[2] = {};
  std::thread a([&] { seen[0] = &R_ImageResampler(); });
  std::thread b([&] { seen[1] = &R_ImageResampler(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0]->Types().Num(), 7);
}

// Four channels are filtered together in registers; each channel must come out as it does alone,
// on noise and on flat areas broken by a few texels (where the unchanged-channel rule decides),
// across runs of source texels and the reflected ones at the edges.
TEST(ImageFilters, FourChannelsResampleAsEachChannelAlone) {
  kyImageTestEnv env;
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>(seed >> 8);
  };
  for (int round = 0; round < 60; round++) {
    const int sw = 1 + next() % 40, sh = 1 + next() % 40, dw = 1 + next() % 50, dh = 1 + next() % 50;
    const bool noise = round % 2 == 0;
    std::vector<uint8_t> rgba(static_cast<size_t>(sw * sh * 4));
    for (uint8_t& b : rgba) b = static_cast<uint8_t>(noise || next() % 5 == 0 ? next() : 77);
    for (const char* name : resamplers) {
      std::vector<uint8_t> together(static_cast<size_t>(dw * dh * 4));
      uint8_t* togetherPtr = together.data();
      ASSERT_TRUE(R_ImageResampler().Resample(name, rgba.data(), sw, sh, &togetherPtr, dw, dh, 4));
      for (int c = 0; c < 4; c++) {
        std::vector<uint8_t> plane(static_cast<size_t>(sw * sh)), alone(static_cast<size_t>(dw * dh));
        for (size_t i = 0; i < plane.size(); i++) plane[i] = rgba[i * 4 + static_cast<size_t>(c)];
        uint8_t* alonePtr = alone.data();
        ASSERT_TRUE(R_ImageResampler().Resample(name, plane.data(), sw, sh, &alonePtr, dw, dh, 1));
        for (size_t i = 0; i < alone.size(); i++) {
          ASSERT_EQ(together[i * 4 + static_cast<size_t>(c)], alone[i])
              << name << " " << sw << "x" << sh << " to " << dw << "x" << dh << " channel " << c << " texel " << i;
        }
      }
    }
  }
  EXPECT_TRUE(env.Warnings().empty());
}
