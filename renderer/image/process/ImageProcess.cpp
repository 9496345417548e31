// RGBA byte image operations shared by the image loaders, uploads and tools.
#include "renderer/image/process/ImageProcess.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"

namespace {

// Resizes, halves, flips, transposes, blends and border-fills images of four bytes per texel,
// stored row after row without padding. The functions that change the size return a new buffer for
// the caller to release and only read their source, while the others rewrite the caller's buffer.
// Both halving functions can finish by passing their result to a border fill, and the 3D functions
// hand single slices to their 2D counterparts.
constexpr int RESAMPLE_MAX_SIDE = 4096;

inline uint32_t Load(const unsigned char* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

unsigned char* R_PointSampleImage(const unsigned char* in, int inWidth, int inHeight, int outWidth, int outHeight) {
  unsigned char* out = static_cast<unsigned char*>(Mem_Alloc(outWidth * outHeight * 4));
  for (int y = 0; y < outHeight; y++) {
    // Going from 4 rows to 2 reads rows 0.25 * 4 / 2 = 0 and 1.25 * 4 / 2 = 2 after truncation. At
    // equal heights the quarter keeps the quotient above the whole number, so float rounding does
    // not drop it to the row before.
    const int sy = static_cast<int>((static_cast<float>(y) + 0.25f) * static_cast<float>(inHeight) /
                                    static_cast<float>(outHeight));
    for (int x = 0; x < outWidth; x++) {
      const int sx = static_cast<int>(static_cast<int64_t>(x) * inWidth / outWidth);
      std::memcpy(out + (static_cast<size_t>(y) * outWidth + x) * 4, in + (static_cast<size_t>(sy) * inWidth + sx) * 4, 4);
    }
  }
  return out;
}

unsigned char* R_ResampleImage(const unsigned char* in, int inWidth, int inHeight, int outWidth, int outHeight) {
  // The limit is applied without notice, so the caller must work out the real size itself: a
  // request for 5000 x 100 returns 4096 x 100.
  if (outWidth > RESAMPLE_MAX_SIDE) {
    outWidth = RESAMPLE_MAX_SIDE;
  }
  if (outHeight > RESAMPLE_MAX_SIDE) {
    outHeight = RESAMPLE_MAX_SIDE;
  }
  unsigned char* out = static_cast<unsigned char*>(Mem_Alloc(outWidth * outHeight * 4));
  // Column offsets of the samples at a quarter and three quarters of each texel's footprint.
  std::vector<int> p1(outWidth), p2(outWidth);
  // Column steps are 16.16 fixed point, in 64 bits because the shifted width can outgrow an int.
  // For 4 columns to 2 the step is 2.0: p1 starts at 0.5 and gives columns 0 and 2 (offsets 0 and
  // 8), p2 starts at 1.5 and gives columns 1 and 3 (offsets 4 and 12). The step is rounded down,
  // so the last sample stays inside the row.
  const int64_t fracStep = static_cast<int64_t>(inWidth) * 0x10000 / outWidth;
  int64_t frac = fracStep >> 2;
  for (int i = 0; i < outWidth; i++) {
    p1[i] = static_cast<int>(4 * (frac >> 16));
    frac += fracStep;
  }
  frac = 3 * (fracStep >> 2);
  for (int i = 0; i < outWidth; i++) {
    p2[i] = static_cast<int>(4 * (frac >> 16));
    frac += fracStep;
  }
  unsigned char* dst = out;
  for (int i = 0; i < outHeight; i++) {
    // When enlarging, row1 and row2 can be the same row, which then simply counts twice in the
    // mean.
    const unsigned char* row1 = in + static_cast<size_t>(inWidth) * 4 * static_cast<size_t>((i + 0.25) * inHeight / outHeight);
    const unsigned char* row2 = in + static_cast<size_t>(inWidth) * 4 * static_cast<size_t>((i + 0.75) * inHeight / outHeight);
    for (int j = 0; j < outWidth; j++, dst += 4) {
      const unsigned char* a = row1 + p1[j];
      const unsigned char* b = row1 + p2[j];
      const unsigned char* c = row2 + p1[j];
      const unsigned char* d = row2 + p2[j];
      for (int k = 0; k < 4; k++) {
        dst[k] = static_cast<unsigned char>((a[k] + b[k] + c[k] + d[k]) >> 2);
      }
    }
  }
  return out;
}

unsigned char* R_MipMap(const unsigned char* in, int width, int height, bool preserveBorder) {
  if (width < 1 || height < 1 || (width + height == 2)) {
    common->FatalError("R_MipMap called with size %i,%i", width, height);
  }
  const int outWidth = width > 1 ? width >> 1 : 1;
  const int outHeight = height > 1 ? height >> 1 : 1;
  unsigned char* out = static_cast<unsigned char*>(Mem_Alloc(outWidth * outHeight * 4));
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  unsigned char* dst = out;
  if (width == 1 || height == 1) {
    // One side of 1: pairs along the other side.
    const int step = width == 1 ? static_cast<int>(rowBytes) : 4;
    // One factor is 1, so this is the halved long side. An odd side loses its last texel: 5 x 1
    // gives 2 results, from texels 0 and 1, then 2 and 3.
    const int count = outWidth * outHeight;
    for (int i = 0; i < count; i++, dst += 4) {
      const unsigned char* a = in + static_cast<size_t>(i) * 2 * step;
      for (int k = 0; k < 4; k++) {
        dst[k] = static_cast<unsigned char>((a[k] + a[k + step]) >> 1);
      }
    }
  } else {
    for (int y = 0; y < outHeight; y++) {
      const unsigned char* r0 = in + static_cast<size_t>(y) * 2 * rowBytes;
      const unsigned char* r1 = r0 + rowBytes;
      for (int x = 0; x < outWidth; x++, dst += 4, r0 += 8, r1 += 8) {
        // Four channels at once: the low and high bytes of each 16-bit lane hold no carries.
        const uint32_t a = Load(r0), b = Load(r0 + 4), c = Load(r1), d = Load(r1 + 4);
        // Each sum is at most 4 * 255 = 1020, which fits its 16-bit lane, so channels cannot spill
        // into each other. The high bytes are shifted down before adding for the same reason.
        const uint32_t lo = (a & 0x00FF00FF) + (b & 0x00FF00FF) + (c & 0x00FF00FF) + (d & 0x00FF00FF);
        const uint32_t hi = ((a >> 8) & 0x00FF00FF) + ((b >> 8) & 0x00FF00FF) + ((c >> 8) & 0x00FF00FF) +
                            ((d >> 8) & 0x00FF00FF);
        // The shift pushes the upper lane's two lowest bits into the top of the lower lane, and
        // the mask removes them. Bytes 10, 20, 30 and 41 sum to 101 and give 25.
        const uint32_t v = ((lo >> 2) & 0x00FF00FF) | (((hi >> 2) & 0x00FF00FF) << 8);
        std::memcpy(dst, &v, 4);
      }
    }
  }
  // The colour comes from the source, not from the averaged result. As the result's first texel is
  // itself border, halving it again with the flag set carries the same colour down the chain.
  if (preserveBorder) {
    unsigned char border[4];
    std::memcpy(border, in, 4);
    R_FillBorderTexels(out, outWidth, outHeight, border);
  }
  return out;
}

unsigned char* R_MipMap3D(const unsigned char* in, int width, int height, int depth, bool preserveBorder) {
  if (depth == 1) {
    return R_MipMap(in, width, height, preserveBorder);
  }
  if (width < 2 || height < 2 || depth < 2) {
    common->FatalError("R_MipMap3D called with size %i,%i,%i", width, height, depth);
  }
  const int ow = width >> 1, oh = height >> 1, od = depth >> 1;
  const size_t row = static_cast<size_t>(width) * 4, slice = row * static_cast<size_t>(height);
  unsigned char* out = static_cast<unsigned char*>(Mem_Alloc(ow * oh * od * 4));
  unsigned char* dst = out;
  for (int z = 0; z < od; z++) {
    for (int y = 0; y < oh; y++) {
      const unsigned char* block = in + 2 * static_cast<size_t>(z) * slice + 2 * static_cast<size_t>(y) * row;
      for (int x = 0; x < ow; x++, dst += 4, block += 8) {
        for (int k = 0; k < 4; k++) {
          // The offsets 4, row and slice reach the next column, row and slice, so the terms are
          // the block's eight corners. The sum is at most 2040, and 2040 >> 3 = 255 still fits a
          // byte.
          const int sum = block[k] + block[k + 4] + block[row + k] + block[row + k + 4] + block[slice + k] +
                          block[slice + k + 4] + block[slice + row + k] + block[slice + row + k + 4];
          dst[k] = static_cast<unsigned char>(sum >> 3);
        }
      }
    }
  }
  if (preserveBorder) {
    unsigned char border[4];
    std::memcpy(border, in, 4);
    R_FillBorderTexels3D(out, ow, oh, od, border);
  }
  return out;
}

void R_HorizontalFlip(unsigned char* data, int width, int height) {
  for (int y = 0; y < height; y++) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * width * 4);
    for (int a = 0, b = width - 1; a < b; a++, b--) {
      uint32_t t;
      std::memcpy(&t, row + a, 4);
      std::memcpy(row + a, row + b, 4);
      std::memcpy(row + b, &t, 4);
    }
  }
}

void R_VerticalFlip(unsigned char* data, int width, int height) {
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  // One spare row is enough, since rows are swapped in pairs from the outside in; the middle row
  // of an odd height stays put.
  std::vector<unsigned char> temp(rowBytes);
  for (int a = 0, b = height - 1; a < b; a++, b--) {
    unsigned char* ra = data + a * rowBytes;
    unsigned char* rb = data + b * rowBytes;
    std::memcpy(temp.data(), ra, rowBytes);
    std::memcpy(ra, rb, rowBytes);
    std::memcpy(rb, temp.data(), rowBytes);
  }
}

void R_TransposeImage(unsigned char* data, int side) {
  for (int y = 0; y < side; y++) {
    // Starting right of the diagonal swaps each pair once; starting at 0 would swap every pair
    // back again.
    for (int x = y + 1; x < side; x++) {
      unsigned char* a = data + (static_cast<size_t>(y) * side + x) * 4;
      unsigned char* b = data + (static_cast<size_t>(x) * side + y) * 4;
      unsigned char t[4];
      std::memcpy(t, a, 4);
      std::memcpy(a, b, 4);
      std::memcpy(b, t, 4);
    }
  }
}

void R_SetImageAlpha(unsigned char* data, int texels, unsigned char value) {
  for (int i = 0; i < texels; i++) {
    data[i * 4 + 3] = value;
  }
}

void R_BlendImageWithColor(unsigned char* data, int texels, const unsigned char colour[4], unsigned char alpha) {
  const unsigned char factors[4] = {alpha, alpha, alpha, alpha};
  R_BlendImagePerChannel(data, texels, colour, factors);
}

void R_BlendImagePerChannel(unsigned char* data, int texels, const unsigned char colour[4],
                            const unsigned char factors[4]) {
  for (int i = 0; i < texels; i++, data += 4) {
    for (int c = 0; c < 4; c++) {
      // A factor of 0 keeps the channel and 255 replaces it. Colour 200 over channel 100 at factor
      // 128 gives (25600 + 12700) / 255 = 150. The weights add up to 255, so no clamp is needed.
      data[c] = static_cast<unsigned char>((colour[c] * factors[c] + data[c] * (255 - factors[c])) / 255);
    }
  }
}

void R_FillBorderTexels(unsigned char* data, int width, int height, const unsigned char colour[4]) {
  // Both sides must be at least 1, because the last row and column are found by subtracting 1.
  for (int x = 0; x < width; x++) {
    std::memcpy(data + x * 4, colour, 4);
    std::memcpy(data + (static_cast<size_t>(height - 1) * width + x) * 4, colour, 4);
  }
  for (int y = 0; y < height; y++) {
    std::memcpy(data + static_cast<size_t>(y) * width * 4, colour, 4);
    std::memcpy(data + (static_cast<size_t>(y) * width + width - 1) * 4, colour, 4);
  }
}

void R_FillBorderTexels3D(unsigned char* data, int width, int height, int depth, const unsigned char colour[4]) {
  const size_t slice = static_cast<size_t>(width) * height * 4;
  for (int z = 1; z < depth - 1; z++) {
    R_FillBorderTexels(data + z * slice, width, height, colour);
  }
  // With depth 1 both entries name slice 0, which is filled twice with the same colour.
  for (int z : {0, depth - 1}) {
    unsigned char* texel = data + static_cast<size_t>(z) * slice;
    for (int i = 0; i < width * height; i++, texel += 4) {
      std::memcpy(texel, colour, 4);
    }
  }
}
