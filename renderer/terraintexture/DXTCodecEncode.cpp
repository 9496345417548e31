// Bounding-box DXT encoders: per 4x4 block the channel box shrunk by a sixteenth at each end gives
// the endpoints, and fixed comparisons pick the indices. Integer arithmetic, no search.
#include <cstdint>
#include <cstring>

#include "corelib/Lib.h"
#include "renderer/terraintexture/DXTCodec.h"
#include "renderer/terraintexture/DXTEncodeBlock.h"

namespace {

// Per channel: min and max over the block, each moved a sixteenth of the range inwards. The four
// rows are folded byte-wise first (one vector min and max a row), then the four pixels of the fold.
void InsetBox(const uint8_t pixels[64], uint8_t low[4], uint8_t high[4]) {
  uint8_t rowMin[16];
  uint8_t rowMax[16];
  for (int j = 0; j < 16; j++) {
    rowMin[j] = rowMax[j] = pixels[j];
  }
  for (int r = 1; r < 4; r++) {
    for (int j = 0; j < 16; j++) {
      const uint8_t v = pixels[r * 16 + j];
      rowMin[j] = v < rowMin[j] ? v : rowMin[j];
      rowMax[j] = v > rowMax[j] ? v : rowMax[j];
    }
  }
  // Then the four texels of the fold: halves, then quarters, byte by byte.
  for (int span = 8; span >= 4; span /= 2) {
    for (int j = 0; j < span; j++) {
      rowMin[j] = rowMin[j + span] < rowMin[j] ? rowMin[j + span] : rowMin[j];
      rowMax[j] = rowMax[j + span] > rowMax[j] ? rowMax[j + span] : rowMax[j];
    }
  }
  for (int c = 0; c < 4; c++) {
    const int inset = (rowMax[c] - rowMin[c]) >> 4;
    low[c] = static_cast<uint8_t>(rowMin[c] + inset);
    high[c] = static_cast<uint8_t>(rowMax[c] - inset);
  }
}

// |a - b| of two bytes as a byte, so the loops over a block's texels run 16 texels a vector operation.
inline uint8_t AbsDiff(uint8_t a, uint8_t b) {
  return static_cast<uint8_t>((a > b ? a : b) - (a < b ? a : b));
}

// Signed, as the 16-bit vector minimum is.
inline int16_t Min16(int16_t a, int16_t b) { return a < b ? a : b; }

// The two-bit fields in the low bits of the eight bytes of x (byte 0 first) packed next to each
// other into 16 bits, and the same for three-bit fields into 24 bits.
inline uint32_t PackTwoBitFields(uint64_t x) {
  x = (x | (x >> 6)) & 0x000F000F000F000Full;
  x = (x | (x >> 12)) & 0x000000FF000000FFull;
  return static_cast<uint32_t>((x | (x >> 24)) & 0xFFFFu);
}

inline uint32_t PackThreeBitFields(uint64_t x) {
  x = (x | (x >> 5)) & 0x003F003F003F003Full;
  x = (x | (x >> 10)) & 0x00000FFF00000FFFull;
  return static_cast<uint32_t>((x | (x >> 20)) & 0xFFFFFFu);
}

// A texel's four bytes as one word, red lowest; the loops that take channels from it run as
// vector operations where byte by byte reads would not.
inline uint32_t TexelWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// The 16 index bytes as two little-endian 64-bit words.
inline void LoadIndexWords(const uint8_t index[16], uint64_t words[2]) {
  for (int h = 0; h < 2; h++) {
    words[h] = 0;
    for (int i = 0; i < 8; i++) {
      words[h] |= static_cast<uint64_t>(index[8 * h + i]) << (8 * i);
    }
  }
}

}  // namespace

void kyDXTCodec::Put16(uint16_t value) {
  cursor[0] = static_cast<uint8_t>(value);
  cursor[1] = static_cast<uint8_t>(value >> 8);
  cursor += 2;
}

void kyDXTCodec::Put32(uint32_t value) {
  for (int i = 0; i < 4; i++) {
    cursor[i] = static_cast<uint8_t>(value >> (8 * i));
  }
  cursor += 4;
}

void kyDXTCodec::WriteColorIndices(const uint8_t pixels[64], const uint8_t low[4], const uint8_t high[4]) {
  int palette[4][3];
  DXT_ColorPalette(low, high, palette);
  // The channels apart, then every texel's distances (bytes apart, summed in 16 bits) and index in
  // loops without a loop-carried value, so they run as vector operations.
  uint8_t r[16], g[16], b[16];
  for (int i = 0; i < 16; i++) {
    const uint32_t w = TexelWord(pixels + i * 4);
    r[i] = static_cast<uint8_t>(w);
    g[i] = static_cast<uint8_t>(w >> 8);
    b[i] = static_cast<uint8_t>(w >> 16);
  }
  int16_t d[4][16];
  for (int k = 0; k < 4; k++) {
    const uint8_t pr = static_cast<uint8_t>(palette[k][0]);
    const uint8_t pg = static_cast<uint8_t>(palette[k][1]);
    const uint8_t pb = static_cast<uint8_t>(palette[k][2]);
    for (int i = 0; i < 16; i++) {
      d[k][i] = static_cast<int16_t>(static_cast<int16_t>(AbsDiff(r[i], pr)) + static_cast<int16_t>(AbsDiff(g[i], pg)) +
                                     static_cast<int16_t>(AbsDiff(b[i], pb)));
    }
  }
  uint8_t index[16];
  for (int i = 0; i < 16; i++) {
    // Bit 0: d3 below d0 and d2; bit 1: d2 or d3 below d0 and d1; each the sign of a difference.
    const int16_t b0 = static_cast<int16_t>((d[3][i] - Min16(d[0][i], d[2][i])) >> 15) & 1;
    const int16_t b1 = static_cast<int16_t>((Min16(d[2][i], d[3][i]) - Min16(d[0][i], d[1][i])) >> 14) & 2;
    index[i] = static_cast<uint8_t>(b0 | b1);
  }
  uint64_t words[2];
  LoadIndexWords(index, words);
  Put32(PackTwoBitFields(words[0]) | (PackTwoBitFields(words[1]) << 16));
}

void kyDXTCodec::WriteAlphaIndices(const uint8_t pixels[64], int channel, int low, int high) {
  int threshold[7];
  DXT_AlphaThresholds(low, high, threshold);
  uint8_t t[7];
  for (int k = 0; k < 7; k++) {
    t[k] = static_cast<uint8_t>(threshold[k]);
  }
  // The values apart, then one pass over them in byte lanes without a loop-carried value, so that
  // it runs as vector operations.
  uint8_t value[16];
  for (int i = 0; i < 16; i++) {
    value[i] = static_cast<uint8_t>(TexelWord(pixels + i * 4) >> (8 * channel));
  }
  // With s thresholds at or above a value, its index is (s + 1) mod 8 = (8 - those below) mod 8,
  // then 0 and 1 swapped.
  uint8_t index[16];
  for (int i = 0; i < 16; i++) {
    uint8_t below = 0;
    for (int k = 0; k < 7; k++) {
      below = static_cast<uint8_t>(below + (value[i] > t[k] ? 1 : 0));
    }
    const uint8_t m = static_cast<uint8_t>((0u - below) & 7u);
    index[i] = static_cast<uint8_t>(m ^ (m < 2 ? 1u : 0u));
  }
  uint64_t words[2];
  LoadIndexWords(index, words);
  const uint64_t bits = PackThreeBitFields(words[0]) | (static_cast<uint64_t>(PackThreeBitFields(words[1])) << 24);
  for (int i = 0; i < 6; i++) {
    cursor[i] = static_cast<uint8_t>(bits >> (8 * i));
  }
  cursor += 6;
}

void kyDXTCodec::WriteGreenIndices(const uint8_t pixels[64], int channel, int low, int high) {
  const int l = low & 0xFC;
  const int h = high & 0xFC;
  const int step = (h - l) / 6;
  const int tLow = static_cast<uint8_t>(l + step);
  const int tMid = static_cast<uint8_t>((h + 2 * l) / 3 + step);
  const int tHigh = static_cast<uint8_t>((2 * h + l) / 3 + step);
  uint32_t word = 0;
  for (int i = 0; i < 16; i++) {
    const int x = pixels[i * 4 + channel];
    const uint32_t index = x < tLow ? 1u : x < tMid ? 3u : x < tHigh ? 2u : 0u;
    word |= index << (2 * i);
  }
  Put32(word);
}

void kyDXTCodec::WriteColorBlock(const uint8_t pixels[64], const uint8_t low[4], const uint8_t high[4]) {
  Put16(DXT_RGB565(high[0], high[1], high[2]));
  Put16(DXT_RGB565(low[0], low[1], low[2]));
  WriteColorIndices(pixels, low, high);
}

void kyDXTCodec::WriteChannelBlock(const uint8_t pixels[64], int channel, int low, int high) {
  cursor[0] = static_cast<uint8_t>(high);
  cursor[1] = static_cast<uint8_t>(low);
  cursor += 2;
  WriteAlphaIndices(pixels, channel, low, high);
}

void kyDXTCodec::EncodeBlock(blockKind_t kind, const uint8_t pixels[64]) {
  uint8_t low[4];
  uint8_t high[4];
  InsetBox(pixels, low, high);
  switch (kind) {
    case blockKind_t::DXT1:
      WriteColorBlock(pixels, low, high);
      break;
    case blockKind_t::DXT5:
      WriteChannelBlock(pixels, 3, low[3], high[3]);
      WriteColorBlock(pixels, low, high);
      break;
    case blockKind_t::ATI1:
      WriteChannelBlock(pixels, 0, low[0], high[0]);
      break;
    case blockKind_t::ATI2:
      WriteChannelBlock(pixels, 0, low[0], high[0]);
      WriteChannelBlock(pixels, 1, low[1], high[1]);
      break;
    case blockKind_t::DXT5Normal:
      WriteChannelBlock(pixels, 0, low[0], high[0]);
      Put16(static_cast<uint16_t>((high[1] >> 2) << 5));
      Put16(static_cast<uint16_t>((low[1] >> 2) << 5));
      WriteGreenIndices(pixels, 1, low[1], high[1]);
      break;
    default:
      EncodeSearchBlock(kind, pixels);
      break;
  }
}

bool kyDXTCodec::EncodeBlocks(blockKind_t kind, const uint8_t* source, uint8_t* destination, int width_,
                                   int height_, int& bytesWritten) {
  width = width_;
  height = height_;
  cursor = destination;
  if (DXT_RefusedSize(width, height)) {
    return false;
  }
  if (DXT_OneSolidBlock(width, height)) {
    switch (kind) {
      case blockKind_t::DXT1:
      case blockKind_t::DXT1Exhaustive:
      case blockKind_t::DXT1FarthestPair: return WriteSolidBlockDXT1(source, bytesWritten);
      case blockKind_t::DXT5:
      case blockKind_t::DXT5Exhaustive:
      case blockKind_t::DXT5FarthestPair: return WriteSolidBlockDXT5(source, bytesWritten);
      case blockKind_t::ATI1: return WriteSolidATI1Block(source, bytesWritten);
      case blockKind_t::ATI2: return WriteSolidATI2Block(source, bytesWritten);
      case blockKind_t::DXT5Normal: return WriteSolidDXT5NormalBlock(source, bytesWritten);
    }
  }
  const bool progress = kind == blockKind_t::DXT1Exhaustive || kind == blockKind_t::DXT5Exhaustive;
  const int64_t pixels = static_cast<int64_t>(width) * height;
  uint8_t block[64];
  for (int y = 0; y < height; y += 4) {
    for (int x = 0; x < width; x += 4) {
      DXT_GatherBlock(source, width, height, x, y, block);
      EncodeBlock(kind, block);
      if (progress) {
        // In 64 bits: 100 times the pixels passes 32 bits from about 21 million pixels.
        const int64_t before = static_cast<int64_t>(y) * width + static_cast<int64_t>(x) * (height - y < 4 ? height - y : 4);
        kyLib::Printf("\r%3d%%", static_cast<int>(100 * before / pixels));
      }
    }
  }
  if (progress) {
    kyLib::Printf("\r100%%\n");
  }
  bytesWritten = static_cast<int>(cursor - destination);
  return true;
}

bool kyDXTCodec::EncodeDXT1BoundingBox(const uint8_t* source, uint8_t* destination, int w, int h, int& bytesWritten) {
  return EncodeBlocks(blockKind_t::DXT1, source, destination, w, h, bytesWritten);
}

bool kyDXTCodec::EncodeDXT5BoundingBox(const uint8_t* source, uint8_t* destination, int w, int h, int& bytesWritten) {
  return EncodeBlocks(blockKind_t::DXT5, source, destination, w, h, bytesWritten);
}

bool kyDXTCodec::EncodeATI1BoundingBox(const uint8_t* source, uint8_t* destination, int w, int h, int& bytesWritten) {
  return EncodeBlocks(blockKind_t::ATI1, source, destination, w, h, bytesWritten);
}

bool kyDXTCodec::EncodeATI2BoundingBox(const uint8_t* source, uint8_t* destination, int w, int h, int& bytesWritten) {
  return EncodeBlocks(blockKind_t::ATI2, source, destination, w, h, bytesWritten);
}

bool kyDXTCodec::EncodeDXT5NormalBoundingBox(const uint8_t* source, uint8_t* destination, int w, int h,
                                             int& bytesWritten) {
  return EncodeBlocks(blockKind_t::DXT5Normal, source, destination, w, h, bytesWritten);
}

bool kyDXTCodec::WriteSolidBlockDXT1(const uint8_t pixel[4], int& bytesWritten) {
  Put16(DXT_RGB565(pixel[0], pixel[1], pixel[2]));
  Put16(0);
  Put32(0);
  bytesWritten = 8;
  return true;
}

bool kyDXTCodec::WriteSolidBlockDXT5(const uint8_t pixel[4], int& bytesWritten) {
  std::memset(cursor, 0, 8);
  cursor[0] = pixel[3];
  cursor += 8;
  WriteSolidBlockDXT1(pixel, bytesWritten);
  bytesWritten = 16;
  return true;
}

bool kyDXTCodec::WriteSolidATI1Block(const uint8_t pixel[4], int& bytesWritten) {
  std::memset(cursor, 0, 8);
  cursor[0] = pixel[0];
  cursor += 8;
  bytesWritten = 8;
  return true;
}

bool kyDXTCodec::WriteSolidATI2Block(const uint8_t pixel[4], int& bytesWritten) {
  std::memset(cursor, 0, 16);
  cursor[0] = pixel[0];
  cursor[8] = pixel[1];
  cursor += 16;
  bytesWritten = 16;
  return true;
}

bool kyDXTCodec::WriteSolidDXT5NormalBlock(const uint8_t pixel[4], int& bytesWritten) {
  std::memset(cursor, 0, 8);
  cursor[0] = pixel[0];
  cursor += 8;
  Put16(static_cast<uint16_t>((pixel[1] >> 2) << 5));
  Put16(0);
  Put32(0);
  bytesWritten = 16;
  return true;
}

bool kyDXTCodec::EncodeDXT1Exhaustive(const uint8_t* source, uint8_t* destination, int w, int h, int& bytesWritten) {
  return EncodeBlocks(blockKind_t::DXT1Exhaustive, source, destination, w, h, bytesWritten);
}

bool kyDXTCodec::EncodeDXT5Exhaustive(const uint8_t* source, uint8_t* destination, int w, int h, int& bytesWritten) {
  return EncodeBlocks(blockKind_t::DXT5Exhaustive, source, destination, w, h, bytesWritten);
}

bool kyDXTCodec::EncodeDXT1FarthestPair(const uint8_t* source, uint8_t* destination, int w, int h,
                                        int& bytesWritten) {
  return EncodeBlocks(blockKind_t::DXT1FarthestPair, source, destination, w, h, bytesWritten);
}

bool kyDXTCodec::EncodeDXT5FarthestPair(const uint8_t* source, uint8_t* destination, int w, int h,
                                        int& bytesWritten) {
  return EncodeBlocks(blockKind_t::DXT5FarthestPair, source, destination, w, h, bytesWritten);
}
