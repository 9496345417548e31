// What every path of the bounding-box DXT encoders computes per block the same way: the 565
// endpoints, the four-colour palette, the seven alpha thresholds and the gathered block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "renderer/terraintexture/DXTCodec.h"

inline uint16_t DXT_RGB565(int r, int g, int b) {
  return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

inline int DXT_Expand5(int v) { return (v << 3) | (v >> 2); }
inline int DXT_Expand6(int v) { return (v << 2) | (v >> 4); }

// Red, green and blue of the palette of colour0 = high, colour1 = low, as a decoder expands them.
inline void DXT_ColorPalette(const uint8_t low[4], const uint8_t high[4], int palette[4][3]) {
  const uint16_t c0 = DXT_RGB565(high[0], high[1], high[2]);
  const uint16_t c1 = DXT_RGB565(low[0], low[1], low[2]);
  palette[0][0] = DXT_Expand5(c0 >> 11);
  palette[0][1] = DXT_Expand6((c0 >> 5) & 63);
  palette[0][2] = DXT_Expand5(c0 & 31);
  palette[1][0] = DXT_Expand5(c1 >> 11);
  palette[1][1] = DXT_Expand6((c1 >> 5) & 63);
  palette[1][2] = DXT_Expand5(c1 & 31);
  for (int c = 0; c < 3; c++) {
    palette[2][c] = (2 * palette[0][c] + palette[1][c]) / 3;
    palette[3][c] = (palette[0][c] + 2 * palette[1][c]) / 3;
  }
}

// The midpoints between neighbouring values of the eight-value alpha palette of (high, low); each
// at most high, so a byte.
inline void DXT_AlphaThresholds(int low, int high, int threshold[7]) {
  const int half = (high - low) / 14;
  for (int k = 0; k < 7; k++) {
    threshold[k] = static_cast<uint8_t>((k * high + (7 - k) * low) / 7 + half);
  }
}

// The 16 pixels of the block at (x, y), row by row; in an image thinner than a block the last
// row or column is repeated.
inline void DXT_GatherBlock(const uint8_t* source, int width, int height, int x, int y, uint8_t pixels[64]) {
  if (x + 4 <= width && y + 4 <= height) {
    const uint8_t* src = source + (static_cast<size_t>(y) * width + x) * 4;
    for (int r = 0; r < 4; r++) {
      std::memcpy(pixels + r * 16, src + static_cast<size_t>(r) * width * 4, 16);
    }
    return;
  }
  const int cols = width - x < 4 ? width - x : 4;
  for (int r = 0; r < 4; r++) {
    const int row = y + r < height ? y + r : height - 1;
    const uint8_t* src = source + (static_cast<size_t>(row) * width + x) * 4;
    std::memcpy(pixels + r * 16, src, static_cast<size_t>(cols) * 4);
    for (int c = cols; c < 4; c++) std::memcpy(pixels + r * 16 + c * 4, src + (cols - 1) * 4, 4);
  }
}

// True when the size is refused: a side above 4 that is not a multiple of 4.
inline bool DXT_RefusedSize(int width, int height) {
  return (width > 4 && (width & 3) != 0) || (height > 4 && (height & 3) != 0);
}

// True when the image is one cell smaller than a block, coded as one solid block. A thin image
// of several cells (an 8 x 2 mip level) still gets a block per cell, so an upload of it never
// reads past the stream.
inline bool DXT_OneSolidBlock(int width, int height) {
  return width <= 4 && height <= 4 && (width <= 3 || height <= 3);
}

// A 32-bit word stored little-endian.
inline void DXT_StoreWord(uint8_t* out, uint32_t word) {
  for (int i = 0; i < 4; i++) {
    out[i] = static_cast<uint8_t>(word >> (8 * i));
  }
}

// The block coder of a SIMD path at (rows pitch bytes apart), DXT5 with alpha else DXT1, writing
// at out; returns the bytes written. Each path's file defines its own.
template <int path, bool alpha>
int DXT_EncodeBlockAt(const uint8_t* rows, ptrdiff_t pitch, uint8_t* out);

// A row of blocks lying inside the image (blocks of them, 16 bytes apart, their rows pitch bytes
// apart) written at out; returns the cursor past them. Block by block here; a path may take the
// row in passes of its own instead.
template <int path, bool alpha>
struct DXT_BlockRowCoder {
  static uint8_t* Encode(const uint8_t* row, ptrdiff_t pitch, int blocks, uint8_t* out) {
    for (int i = 0; i < blocks; i++) {
      out += DXT_EncodeBlockAt<path, alpha>(row + i * 16, pitch, out);
    }
    return out;
  }
};

// Every block of a SIMD path's image, loaded straight from the image or gathered first where the
// image is thinner than a block; returns the cursor past the last block. One loop for each format,
// so that the format is no test inside it. A side of 4 or more is a multiple of 4 (the size checks
// come first), so either every block lies inside the image or none does, and the inner loop has
// no test of its own.
template <int path, bool alpha>
uint8_t* DXT_EncodeImageBlocks(const uint8_t* rgba, int width, int height, uint8_t* cursor) {
  const ptrdiff_t pitch = static_cast<ptrdiff_t>(width) * 4;
  if (width >= 4 && height >= 4) {
    for (int y = 0; y < height; y += 4) {
      cursor = DXT_BlockRowCoder<path, alpha>::Encode(rgba + y * pitch, pitch, width / 4, cursor);
    }
    return cursor;
  }
  for (int y = 0; y < height; y += 4) {
    for (int x = 0; x < width; x += 4) {
      uint8_t block[64];
      DXT_GatherBlock(rgba, width, height, x, y, block);
      cursor += DXT_EncodeBlockAt<path, alpha>(block, 16, cursor);
    }
  }
  return cursor;
}

// The SIMD paths' image encoder: the size checks and the solid block as the generic encoder has
// them, then the blocks.
template <int path>
bool kyDXTCodec::EncodeBoundingBoxSIMD(bool alpha, const uint8_t* rgba, uint8_t* out, int width_, int height_,
                                       int* outBytes) {
  width = width_;
  height = height_;
  cursor = out;
  if (DXT_RefusedSize(width, height)) {
    return false;
  }
  if (DXT_OneSolidBlock(width, height)) {
    return alpha ? WriteSolidBlockDXT5(rgba, *outBytes) : WriteSolidBlockDXT1(rgba, *outBytes);
  }
  cursor = alpha ? DXT_EncodeImageBlocks<path, true>(rgba, width, height, cursor)
                 : DXT_EncodeImageBlocks<path, false>(rgba, width, height, cursor);
  *outBytes = static_cast<int>(cursor - out);
  return true;
}
