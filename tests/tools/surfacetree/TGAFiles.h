// Targa files the surface-tree tests page: uncompressed grey, BGR or BGRA pictures with either
// row order, their pixels a function of the position.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kyTGAFiles {

// The value of channel c (0 red, 1 green, 2 blue, 3 alpha) at column x, row y from the top.
inline uint8_t PatternValue(int x, int y, int c) { return static_cast<uint8_t>((x * 7 + y * 13 + c * 61) & 0xff); }

inline std::string Header(int width, int height, int bits, int type, bool topLeft, int idLength = 0) {
  std::string h(18, '\0');
  h[0] = static_cast<char>(idLength);
  h[2] = static_cast<char>(type);
  h[12] = static_cast<char>(width & 0xff);
  h[13] = static_cast<char>(width >> 8);
  h[14] = static_cast<char>(height & 0xff);
  h[15] = static_cast<char>(height >> 8);
  h[16] = static_cast<char>(bits);
  h[17] = static_cast<char>(topLeft ? 0x20 : 0);
  return h + std::string(static_cast<size_t>(idLength), 'i');
}

// A whole file: rows top first for a top-left file, bottom first otherwise; BGR(A) or grey.
inline std::string Picture(int width, int height, int bits, bool topLeft,
                           const std::function<uint8_t(int, int, int)>& value = PatternValue) {
  std::string out = Header(width, height, bits, bits == 8 ? 3 : 2, topLeft, 3);
  const int bytes = bits / 8;
  for (int row = 0; row < height; row++) {
    const int y = topLeft ? row : height - 1 - row;
    for (int x = 0; x < width; x++) {
      if (bytes == 1) {
        out += static_cast<char>(value(x, y, 0));
        continue;
      }
      out += static_cast<char>(value(x, y, 2));
      out += static_cast<char>(value(x, y, 1));
      out += static_cast<char>(value(x, y, 0));
      if (bytes == 4) {
        out += static_cast<char>(value(x, y, 3));
      }
    }
  }
  return out;
}

}  // namespace kyTGAFiles
