// Operations on normal maps held in the colour channels of RGBA bytes: the neighbourhood
// divergence into alpha, and a mip level that keeps the least alpha.
#include <cmath>
#include <cstddef>

#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "renderer/image/process/ImageProcess.h"

namespace {

// Turns colour bytes into float vectors, compares or sums each texel's 3 x 3 neighbourhood, and
// writes bytes back. One function works in place and changes alpha alone; the other returns a new
// half-size buffer. Both wrap at the edges by masking coordinates, which holds only for
// power-of-two sides.
constexpr float SHORT_VECTOR = 1.1920929e-7f;

struct Normal {
  float x, y, z;
};

Normal Decode(const unsigned char* texel) {
  // Byte 128 maps to exactly 0 and 255 to 1, while 0 falls slightly below -1; the callers
  // normalise the result.
  return {(texel[0] - 128) / 127.0f, (texel[1] - 128) / 127.0f, (texel[2] - 128) / 127.0f};
}

Normal Normalised(Normal n) {
  const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
  // Avoids dividing by a length at or near zero; such a vector is returned unscaled.
  if (length < SHORT_VECTOR) return n;
  return {n.x / length, n.y / length, n.z / length};
}

unsigned char Encode(float v) {
  // Maps -1 to 0, 0 to 128 and 1 to 255, rounding to nearest; the clamp catches values just
  // outside that range.
  float e = std::floor((v + 1.0f) * 127.5f + 0.5f);
  e = e < 0.0f ? 0.0f : (e > 255.0f ? 255.0f : e);
  return static_cast<unsigned char>(e);
}

}  // namespace

void R_NormalDivergenceToAlpha(unsigned char* data, int width, int height) {
  // With width 8 the mask is 7, so column -1 becomes 7 and column 8 becomes 0.
  const int wMask = width - 1, hMask = height - 1;
  auto at = [&](int x, int y) { return data + (static_cast<size_t>(y & hMask) * width + (x & wMask)) * 4; };
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      // Only the colour channels are read, so alphas already written change nothing.
      const Normal centre = Normalised(Decode(at(x, y)));
      float least = 1.0f;
      for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) {
          if (dx == 0 && dy == 0) continue;
          const Normal n = Normalised(Decode(at(x + dx, y + dy)));
          const float d = centre.x * n.x + centre.y * n.y + centre.z * n.z;
          least = d < least ? d : least;
        }
      }
      if (least < 0.0f) least = 0.0f;
      // A widest turn of 60 degrees has cosine 0.5 and stores 127; a flat neighbourhood stores
      // about 255.
      const int alpha = static_cast<int>(least * 255.0f);
      at(x, y)[3] = static_cast<unsigned char>(alpha > 255 ? 255 : alpha);
    }
  }
}

unsigned char* R_MipMapWithAlphaMin(const unsigned char* in, int width, int height) {
  if (width < 1 || height < 1 || (width + height == 2)) {
    common->FatalError("R_MipMapWithAlphaMin called with size %i,%i", width, height);
  }
  const int outWidth = width > 1 ? width >> 1 : 1;
  const int outHeight = height > 1 ? height >> 1 : 1;
  const int wMask = width - 1, hMask = height - 1;
  unsigned char* out = static_cast<unsigned char*>(Mem_Alloc(outWidth * outHeight * 4));
  unsigned char* dst = out;
  for (int y = 0; y < outHeight; y++) {
    for (int x = 0; x < outWidth; x++, dst += 4) {
      Normal sum = {0.0f, 0.0f, 0.0f};
      unsigned char leastAlpha = 255;
      for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) {
          const unsigned char* texel =
              in + (static_cast<size_t>((2 * y + dy) & hMask) * width + ((2 * x + dx) & wMask)) * 4;
          // Centred floats: colour (c / 255) * 2 - 1.
          sum.x += texel[0] / 255.0f * 2.0f - 1.0f;
          sum.y += texel[1] / 255.0f * 2.0f - 1.0f;
          sum.z += texel[2] / 255.0f * 2.0f - 1.0f;
          // An average would hide a single low value: eight alphas of 255 and one of 40 must give
          // 40, not 231.
          leastAlpha = texel[3] < leastAlpha ? texel[3] : leastAlpha;
        }
      }
      // The sum is not divided by nine, since normalising discards its length anyway.
      const Normal n = Normalised(sum);
      dst[0] = Encode(n.x);
      dst[1] = Encode(n.y);
      dst[2] = Encode(n.z);
      dst[3] = leastAlpha;
    }
  }
  return out;
}
