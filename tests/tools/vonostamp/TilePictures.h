// Terrain-like test pictures and their tiles: smooth value noise in several octaves with hard
// edges and fine grain (the mix of flat areas, gradients and detail a terrain texture has),
// coded by the terrain texture's own encoder. Shared by the tile decoder's tests, its fuzz seeds
// and its benchmark.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "renderer/terraintexture/DCTCodec.h"

namespace tilePictures {

inline uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352d;
  x ^= x >> 15;
  x *= 0x846ca68b;
  x ^= x >> 16;
  return x;
}

// Value noise in 0..1 on a lattice of `cell` texels, smoothly interpolated.
inline double Noise(uint32_t seed, double x, double y, double cell) {
  const double fx = x / cell, fy = y / cell;
  const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
  const double tx = fx - ix, ty = fy - iy;
  auto at = [&](int a, int b) {
    return (Hash(seed ^ Hash(static_cast<uint32_t>(a) * 73856093u ^ static_cast<uint32_t>(b) * 19349663u)) & 0xFFFF) /
           65535.0;
  };
  const double sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const double top = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * sx;
  const double bottom = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * sx;
  return top + (bottom - top) * sy;
}

// RGBA texels, rows of width x 4 bytes; alpha varies only when asked for.
inline std::vector<uint8_t> Picture(int width, int height, uint32_t seed, bool alpha = false) {
  std::vector<uint8_t> image(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      const double broad = Noise(seed, x, y, 61) * 0.6 + Noise(seed + 1, x, y, 17) * 0.3 + Noise(seed + 2, x, y, 5) * 0.1;
      const double rock = Noise(seed + 3, x, y, 29);
      const double grain = (Hash(seed * 2654435761u + static_cast<uint32_t>(y * width + x)) & 31) - 16.0;
      // A rock outcrop with a hard rim over grass.
      const bool onRock = rock > 0.62;
      double r, g, b;
      if (onRock) {
        r = 110 + 90 * broad;
        g = 105 + 85 * broad;
        b = 100 + 80 * broad;
      } else {
        r = 50 + 80 * broad;
        g = 90 + 110 * broad;
        b = 30 + 50 * broad;
      }
      uint8_t* p = &image[(static_cast<size_t>(y) * width + x) * 4];
      auto byte = [](double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      p[0] = byte(r + grain);
      p[1] = byte(g + grain);
      p[2] = byte(b + grain * 0.7);
      p[3] = alpha ? byte(255 * Noise(seed + 4, x, y, 23) + grain) : 255;
    }
  }
  return image;
}

// The coded data of a picture (no quality bytes) at the given qualities.
inline std::vector<uint8_t> Encode(const std::vector<uint8_t>& picture, int width, int height, int luma, int chroma,
                                   int alpha, bool withAlpha) {
  kyDCTCodec codec(luma, chroma, alpha);
  codec.SetQuality(luma, chroma, alpha);
  std::vector<uint8_t> out(static_cast<size_t>(DCT_MaxCodedBytes(width, height)));
  int bytes = 0;
  if (withAlpha) {
    codec.EncodeYCoCgA(picture.data(), out.data(), width, height, &bytes);
  } else {
    codec.EncodeYCoCg(picture.data(), out.data(), width, height, &bytes);
  }
  out.resize(static_cast<size_t>(bytes));
  return out;
}

// A tile record: the three quality bytes, then the coded data.
inline std::vector<uint8_t> Record(const std::vector<uint8_t>& coded, int luma, int chroma, int alpha) {
  std::vector<uint8_t> record{static_cast<uint8_t>(luma), static_cast<uint8_t>(chroma), static_cast<uint8_t>(alpha)};
  record.insert(record.end(), coded.begin(), coded.end());
  return record;
}

}  // namespace tilePictures
