// The unrolled two-times enlargements, fixed point and floating point, against the reference form:
// known steps, impulses and flat images, the selector that keeps the last kernel, small images,
// windows inside larger images, and calls on two threads with different kernels.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "renderer/imagefilters/Resample2x.h"

namespace {

using upsample_t = void (*)(const uint8_t*, int, int, int, uint8_t*, int);

std::vector<uint8_t> Random(int w, int h, unsigned seed) {
  std::vector<uint8_t> img(static_cast<size_t>(w) * h * 4);
  srand(seed);
  for (uint8_t& b : img) b = static_cast<uint8_t>(rand());
  return img;
}

// Doubling both sides of a four-byte image takes w * h * 16 bytes. The rows are taken as tightly
// packed, with the stride equal to w. For the unrolled forms a call with kernel 0 or 1 also
// changes the remembered selector, which the next test relies on.
std::vector<uint8_t> Enlarge(upsample_t f, const std::vector<uint8_t>& src, int w, int h, int kernel) {
  std::vector<uint8_t> dst(static_cast<size_t>(w) * h * 16, 0xCD);
  f(src.data(), w, h, w, dst.data(), kernel);
  return dst;
}

int WorstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  // The bytes are promoted to int before subtracting, so the difference cannot wrap. The loop runs
  // over a's length, so b must be at least as long.
  for (size_t i = 0; i < a.size(); i++) worst = std::max(worst, std::abs(a[i] - b[i]));
  return worst;
}

}  // namespace

// First in the program: the selector state starts at kernel 0.
TEST(Upsample2xUnrolled, OtherSelectorsKeepTheKernelChosenLast) {
  const std::vector<uint8_t> src = Random(9, 7, 4);
  for (upsample_t f : {R_Upsample2xFixed, R_Upsample2xFloat}) {
    // The two calls run from left to right, so kernel 1 is the remembered one after this line.
    const std::vector<uint8_t> k0 = Enlarge(f, src, 9, 7, 0), k1 = Enlarge(f, src, 9, 7, 1);
    // If both kernels gave the same picture, the comparisons below could not tell which one was
    // kept.
    ASSERT_NE(k0, k1);
    // Only the side effect matters here: the output goes into a temporary vector that lives until
    // the call has returned.
    f(src.data(), 9, 7, 9, std::vector<uint8_t>(9 * 7 * 16).data(), 0);
    EXPECT_EQ(Enlarge(f, src, 9, 7, 2), k0);
    Enlarge(f, src, 9, 7, 1);
    EXPECT_EQ(Enlarge(f, src, 9, 7, 2), k1);
    // The preceding call with 2 did not replace the remembered kernel, and a negative selector
    // does not either.
    EXPECT_EQ(Enlarge(f, src, 9, 7, -5), k1);
    // Kernel 0 is restored at the end of each pass.
    Enlarge(f, src, 9, 7, 0);
  }
}

TEST(Upsample2xUnrolled, AgreeWithTheReferenceForm) {
  // Both sides are at least three pixels in each size, the least at which the unrolled loops do
  // the work themselves.
  const int sizes[][2] = {{3, 3}, {4, 3}, {64, 64}, {17, 5}, {5, 23}};
  for (const auto& s : sizes) {
    const std::vector<uint8_t> src = Random(s[0], s[1], static_cast<unsigned>(s[0] * 31 + s[1]));
    for (const int kernel : {0, 1}) {
      const std::vector<uint8_t> reference = Enlarge(R_Upsample2x, src, s[0], s[1], kernel);
      const std::vector<uint8_t> fixed = Enlarge(R_Upsample2xFixed, src, s[0], s[1], kernel);
      const std::vector<uint8_t> floating = Enlarge(R_Upsample2xFloat, src, s[0], s[1], kernel);
      // The fixed-point form may be one level off for either kernel. The floating-point form must
      // match byte for byte under kernel 0 and gets the same tolerance of one only under kernel 1.
      EXPECT_LE(WorstDifference(fixed, reference), 1) << s[0] << "x" << s[1] << " kernel " << kernel;
      if (kernel == 0) {
        EXPECT_EQ(floating, reference) << s[0] << "x" << s[1];
      } else {
        EXPECT_LE(WorstDifference(floating, reference), 1) << s[0] << "x" << s[1];
      }
    }
  }
}

TEST(Upsample2xUnrolled, StepsAcrossTheRow) {
  // Rows 0 0 0 0 255 255 255 255 (fixed, 8 wide) and 0 0 255 255 (float, 4 wide), all channels.
  struct Case {
    upsample_t f;
    int w, h, kernel;
    // The expected first channel of an output row, 2 * w values long. In the fixed-point row for
    // kernel 1 the overshoot beside the edge is cut to 255, while the flat white further right
    // settles at 254.
    std::vector<int> row;
  } cases[] = {
      {R_Upsample2xFixed, 8, 4, 0, {0, 0, 0, 0, 0, 0, 0, 57, 197, 255, 255, 255, 255, 255, 255, 255}},
      {R_Upsample2xFixed, 8, 4, 1, {0, 0, 0, 0, 0, 0, 0, 44, 210, 255, 255, 254, 254, 254, 254, 254}},
      {R_Upsample2xFloat, 4, 3, 0, {0, 0, 0, 57, 197, 255, 255, 255}},
      {R_Upsample2xFloat, 4, 3, 1, {0, 0, 0, 44, 210, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> src(static_cast<size_t>(c.w) * c.h * 4);
    for (int y = 0; y < c.h; y++)
      for (int x = 0; x < c.w; x++)
        for (int k = 0; k < 4; k++) src[(y * c.w + x) * 4 + k] = x < c.w / 2 ? 0 : 255;
    const std::vector<uint8_t> dst = Enlarge(c.f, src, c.w, c.h, c.kernel);
    // The source rows are identical, so each output row must show the same step, including those
    // at the top and bottom border.
    for (int y = 0; y < 2 * c.h; y++)
      for (int x = 0; x < 2 * c.w; x++)
        ASSERT_EQ(dst[(y * 2 * c.w + x) * 4], c.row[x]) << c.w << " wide, kernel " << c.kernel << " at " << x << "," << y;
  }
}

TEST(Upsample2xUnrolled, ImpulseAndFlatImages) {
  // A 5 x 5 black image with 255 at (2, 2) under the float form.
  std::vector<uint8_t> impulse(5 * 5 * 4, 0);
  for (int k = 0; k < 4; k++) impulse[(2 * 5 + 2) * 4 + k] = 255;
  struct Impulse {
    // The expected levels by distance from the impulse, the same across and down because the
    // filter is applied along both axes.
    int kernel, centre, edge, corner, far;
  } impulses[] = {{0, 196, 58, 17, 2}, {1, 215, 46, 10, 2}};
  for (const Impulse& c : impulses) {
    const std::vector<uint8_t> dst = Enlarge(R_Upsample2xFloat, impulse, 5, 5, c.kernel);
    auto at = [&](int x, int y) { return dst[(y * 10 + x) * 4]; };
    for (int y = 0; y < 10; y++)
      for (int x = 0; x < 10; x++) {
        // Source pixel 2 covers outputs 4 and 5 on each axis. Outputs 3 and 6 lie one step away, 2
        // and 7 two steps, and those further out expect 0.
        const bool inX = x == 4 || x == 5, inY = y == 4 || y == 5;
        const bool nearX = x == 3 || x == 6, nearY = y == 3 || y == 6;
        // At two steps the tap is negative. Where both axes are that far the two negatives
        // multiply to a small positive value, the 2 in the table.
        const bool farX = x == 2 || x == 7, farY = y == 2 || y == 7;
        int expect = 0;
        if (inX && inY) expect = c.centre;
        else if ((inX && nearY) || (nearX && inY)) expect = c.edge;
        else if (nearX && nearY) expect = c.corner;
        else if (farX && farY) expect = c.far;
        else if ((farX && (inY || nearY)) || (farY && (inX || nearX))) continue;  // small negative-tap products
        ASSERT_EQ(at(x, y), expect) << "kernel " << c.kernel << " at " << x << "," << y;
      }
  }
  // Flat images: v or one less in fixed point, unchanged in floating point under kernel 0.
  struct Flat {
    upsample_t f;
    int kernel, value, expect;
  } flats[] = {{R_Upsample2xFixed, 0, 255, 255}, {R_Upsample2xFixed, 0, 4, 3}, {R_Upsample2xFixed, 1, 255, 254},
               {R_Upsample2xFixed, 1, 128, 127}, {R_Upsample2xFloat, 0, 201, 201}, {R_Upsample2xFloat, 0, 255, 255}};
  // The loss in fixed point does not depend on brightness alone: kernel 0 keeps 255 but turns 4
  // into 3.
  for (const Flat& c : flats) {
    const std::vector<uint8_t> src(6 * 5 * 4, static_cast<uint8_t>(c.value));
    const std::vector<uint8_t> dst = Enlarge(c.f, src, 6, 5, c.kernel);
    EXPECT_EQ(dst, std::vector<uint8_t>(dst.size(), static_cast<uint8_t>(c.expect))) << c.kernel << " " << c.value;
  }
}

TEST(Upsample2xUnrolled, SmallImagesAndWindowsInsideLargerOnes) {
  // Below three pixels the reference form does the work; each buffer is exactly its size.
  const int sizes[][2] = {{1, 1}, {2, 2}, {2, 7}, {7, 1}};
  for (const auto& s : sizes) {
    const std::vector<uint8_t> src = Random(s[0], s[1], 3);
    for (upsample_t f : {R_Upsample2xFixed, R_Upsample2xFloat}) {
      // The buffer has no spare bytes, so a loop writing in wider steps than the image allows
      // would leave the allocation.
      std::unique_ptr<uint8_t[]> exact(new uint8_t[static_cast<size_t>(s[0]) * s[1] * 16]);
      f(src.data(), s[0], s[1], s[0], exact.get(), 1);
      const std::vector<uint8_t> reference = Enlarge(R_Upsample2x, src, s[0], s[1], 1);
      EXPECT_TRUE(std::equal(reference.begin(), reference.end(), exact.get())) << s[0] << "x" << s[1];
    }
  }
  // A 6 x 5 window of a 10-pixel-wide image reads nothing right of it.
  std::vector<uint8_t> wide = Random(10, 5, 8);
  std::vector<uint8_t> window(6 * 5 * 4);
  // The copy takes 24 bytes, six pixels, from each 40-byte row. It must be made before the columns
  // to its right are changed below.
  for (int y = 0; y < 5; y++) std::copy(&wide[y * 40], &wide[y * 40 + 24], &window[y * 24]);
  // Changing the first channel of columns 6 to 9 makes a read beyond the window show up as a
  // difference from the separate copy.
  for (int x = 6; x < 10; x++)
    for (int y = 0; y < 5; y++) wide[(y * 10 + x) * 4] = 0;
  for (upsample_t f : {R_Upsample2xFixed, R_Upsample2xFloat}) {
    std::vector<uint8_t> fromWide(12 * 10 * 4);
    // The width is 6 but the stride is 10 pixels, so the right border has to repeat column 5
    // instead of reading column 6.
    f(wide.data(), 6, 5, 10, fromWide.data(), 0);
    EXPECT_EQ(fromWide, Enlarge(f, window, 6, 5, 0));
  }
}

TEST(Upsample2xUnrolled, CallsWithDifferentKernelsOnTwoThreads) {
  const std::vector<uint8_t> src = Random(16, 16, 21);
  for (upsample_t f : {R_Upsample2xFixed, R_Upsample2xFloat}) {
    // Both expected pictures are made on this thread before the others start, so they cannot be
    // affected by the concurrent calls.
    const std::vector<uint8_t> expect[2] = {Enlarge(f, src, 16, 16, 0), Enlarge(f, src, 16, 16, 1)};
    bool same[2] = {true, true};
    auto run = [&](int kernel) {
      // Each thread writes only its own element of same, and the &= keeps a single mismatch among
      // the 300 runs from being overwritten by a later match. A remembered kernel shared between
      // the threads could mix the two filters here.
      for (int n = 0; n < 300; n++) same[kernel] &= Enlarge(f, src, 16, 16, kernel) == expect[kernel];
    };
    std::thread a(run, 0), b(run, 1);
    // The lambda refers to src, f, same and expect by reference, so both threads must finish
    // before these leave scope and before the results are read.
    a.join();
    b.join();
    EXPECT_TRUE(same[0]);
    EXPECT_TRUE(same[1]);
  }
}
