// DXT block decoders: DXT1, DXT5, ATI2 and DXT5 normal-map streams back to RGBA8 pixels, normal z
// reconstruction and the splitters into value-rank and endpoint planes. Tools only.
#include <cstring>

#include "renderer/terraintexture/DXTCodec.h"

namespace {

// The top bits are repeated below so that the ends of the range stay exact: 31 gives 248 | 7 = 255
// and 0 stays 0, where a plain shift would stop at 248.
int Expand5(int v) { return (v << 3) | (v >> 2); }
int Expand6(int v) { return (v << 2) | (v >> 4); }

// c must lie in 0..65535, because the red shift has no mask. Three bytes are written, so a fourth
// byte in the destination keeps its value.
void Expand565(int c, uint8_t rgb[3]) {
  rgb[0] = static_cast<uint8_t>(Expand5(c >> 11));
  rgb[1] = static_cast<uint8_t>(Expand6((c >> 5) & 63));
  rgb[2] = static_cast<uint8_t>(Expand5(c & 31));
}

// These tables turn a stored index into the rank of its palette entry, 0 being the lowest. With e0
// > e1, index 0 is the top value (7), index 1 the bottom (0), and indices 2 to 7 step down from 6
// to 1.
const uint8_t eightValueRanks[8] = {7, 0, 6, 5, 4, 3, 2, 1};
// With e0 <= e1 the fixed values 0 and 255 at indices 6 and 7 take the outer ranks 0 and 7, and e0
// and e1 become 1 and 6.
const uint8_t sixValueRanks[8] = {1, 6, 2, 3, 4, 5, 0, 7};
// Rank 0 is c1 and rank 3 is c0, with the two blends in between.
const uint8_t fourColorRanks[4] = {3, 0, 2, 1};
// Here c0 is not above c1, so c1 ranks highest and the black entry at index 3 ranks 0.
const uint8_t threeColorRanks[4] = {1, 3, 2, 0};

// Bit by bit: the largest r with r * r <= v.
int IntegerSqrt(uint32_t v) {
  uint32_t result = 0;
  // Starting from 4^7 covers v below 65536. For v = 10 the loop takes 4 (v 6, result 4), then 4 +
  // 1 (v 1, result 3), and returns 3; for v = 0 the probe shifts down to 0 and the result is 0.
  uint32_t one = 1u << 14;
  while (one > v) one >>= 2;
  while (one != 0) {
    if (v >= result + one) {
      v -= result + one;
      result = (result >> 1) + one;
    } else {
      result >>= 1;
    }
    one >>= 2;
  }
  return static_cast<int>(result);
}

}  // namespace

// The order of the endpoints picks the mode, and equal endpoints fall into the second one. 70, 0
// gives the steps 60, 50, 40, 30, 20, 10; 10, 60 gives 20, 30, 40, 50 and then the fixed 0 and
// 255. Divisions truncate.
void DXT_ChannelPalette(int e0, int e1, int palette[8]) {
  palette[0] = e0;
  palette[1] = e1;
  if (e0 > e1) {
    for (int i = 1; i < 7; i++) palette[i + 1] = ((7 - i) * e0 + i * e1) / 7;
  } else {
    for (int i = 1; i < 5; i++) palette[i + 1] = ((5 - i) * e0 + i * e1) / 5;
    palette[6] = 0;
    palette[7] = 255;
  }
}

uint16_t kyDXTCodec::Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t kyDXTCodec::Get32(const uint8_t* p) {
  // The cast keeps a top byte of 128 or more from being shifted into the sign bit of an int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The 16 three-bit indices of a single-channel block.
void kyDXTCodec::ChannelIndices(const uint8_t* block, int indices[16]) {
  uint64_t bits = 0;
  // The indices are gathered into one 48-bit number because some cross a byte boundary: texel 5
  // occupies bits 15 to 17. Without the 64-bit cast, the shifts by 32 and 40 would exceed an int.
  for (int i = 0; i < 6; i++) bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  for (int i = 0; i < 16; i++) indices[i] = static_cast<int>((bits >> (3 * i)) & 7);
}

void kyDXTCodec::DecodeAlphaBlock(uint8_t block[64], int channel) {
  int palette[8], indices[16];
  DXT_ChannelPalette(cursor[0], cursor[1], palette);
  ChannelIndices(cursor, indices);
  // One byte of each texel is written, so two calls with different channels can fill the same
  // block.
  for (int i = 0; i < 16; i++) block[i * 4 + channel] = static_cast<uint8_t>(palette[indices[i]]);
  cursor += 8;
}

void kyDXTCodec::DecodeGreenBlock(uint8_t block[64], int channel) {
  // Green sits in bits 5 to 10, so the shift leaves it in the upper six bits of a byte. The low
  // two bits stay 0 instead of being filled as in Expand6: 63 gives 252, the same & 0xFC form from
  // which WriteGreenIndices derives its thresholds.
  const int g0 = (Get16(cursor) >> 3) & 0xFC;
  const int g1 = (Get16(cursor + 2) >> 3) & 0xFC;
  // Four values are used whatever the order of the endpoints.
  const int palette[4] = {g0, g1, (2 * g0 + g1) / 3, (g0 + 2 * g1) / 3};
  const uint32_t word = Get32(cursor + 4);
  for (int i = 0; i < 16; i++) block[i * 4 + channel] = static_cast<uint8_t>(palette[(word >> (2 * i)) & 3]);
  cursor += 8;
}

// DXT5 colour forces the four-colour palette, while DXT1 lets the endpoint order decide. The
// result is true when forcing changed the reading, that is when c0 <= c1 would otherwise have
// meant three colours.
bool kyDXTCodec::DecodeColorBlock(uint8_t block[64], bool forceFourColor) {
  const int c0 = Get16(cursor);
  const int c1 = Get16(cursor + 2);
  uint8_t palette[4][3];
  Expand565(c0, palette[0]);
  Expand565(c1, palette[1]);
  const bool four = forceFourColor || c0 > c1;
  for (int k = 0; k < 3; k++) {
    if (four) {
      palette[2][k] = static_cast<uint8_t>((2 * palette[0][k] + palette[1][k]) / 3);
      palette[3][k] = static_cast<uint8_t>((palette[0][k] + 2 * palette[1][k]) / 3);
    } else {
      palette[2][k] = static_cast<uint8_t>((palette[0][k] + palette[1][k]) >> 1);
      palette[3][k] = 0;
    }
  }
  const uint32_t word = Get32(cursor + 4);
  // Copying three bytes leaves alpha as DecodeAlphaBlock or the initial fill set it, so index 3 of
  // a three-colour DXT1 block comes out as opaque black.
  for (int i = 0; i < 16; i++) std::memcpy(block + i * 4, palette[(word >> (2 * i)) & 3], 3);
  cursor += 8;
  return forceFourColor && c0 <= c1;
}

// Fills only the alpha bytes, 3 and 7, of the endpoint pair; DecodeColorBlockRanks fills the other
// six from the following 8 bytes of the stream.
void kyDXTCodec::DecodeAlphaBlockRanks(uint8_t endpoints[8], uint8_t ranks[16]) {
  int indices[16];
  ChannelIndices(cursor, indices);
  const uint8_t* table = cursor[0] > cursor[1] ? eightValueRanks : sixValueRanks;
  for (int i = 0; i < 16; i++) ranks[i] = table[indices[i]];
  endpoints[3] = cursor[0];
  endpoints[7] = cursor[1];
  cursor += 8;
}

void kyDXTCodec::DecodeColorBlockRanks(uint8_t endpoints[8], uint8_t ranks[16], bool forceFourColor) {
  const int c0 = Get16(cursor);
  const int c1 = Get16(cursor + 2);
  Expand565(c0, endpoints);
  Expand565(c1, endpoints + 4);
  // This must choose the mode by the same test as DecodeColorBlock, or the ranks would describe a
  // different palette.
  const uint8_t* table = forceFourColor || c1 < c0 ? fourColorRanks : threeColorRanks;
  const uint32_t word = Get32(cursor + 4);
  for (int i = 0; i < 16; i++) ranks[i] = table[(word >> (2 * i)) & 3];
  cursor += 8;
}

// Needs x and y already decoded into bytes 0 and 1. At 127, 127 the rest is 16383, its root 127
// and z 255, the largest value that fits the byte; at x = 255, y = 127 the rest is -1 and z is
// 128.
void kyDXTCodec::ReconstructNormalZ(uint8_t block[64]) {
  for (int i = 0; i < 16; i++) {
    uint8_t* p = block + i * 4;
    const int dx = p[0] - 127;
    const int dy = p[1] - 127;
    // Beyond the unit circle the root is taken of 0: z lies in the plane.
    const int rest = 16383 - dx * dx - dy * dy;
    p[2] = static_cast<uint8_t>(128 + IntegerSqrt(rest > 0 ? static_cast<uint32_t>(rest) : 0u));
  }
}

void kyDXTCodec::StoreBlock(const uint8_t block[64], uint8_t* image, int x, int y) const {
  // Only the part inside the image: the last levels of a mip chain are smaller than a block.
  const int cols = width - x < 4 ? width - x : 4;
  const int rows = height - y < 4 ? height - y : 4;
  for (int r = 0; r < rows; r++) {
    // The image is tightly packed at width * 4 bytes a row. The cast makes the offset a size_t
    // product, so large images do not overflow int.
    std::memcpy(image + (static_cast<size_t>(y + r) * width + x) * 4, block + r * 16, static_cast<size_t>(cols) * 4);
  }
}

bool kyDXTCodec::DecodeImage(imageKind_t kind, const uint8_t* stream, uint8_t* image, int width_, int height_) {
  width = width_;
  height = height_;
  // The cursor is shared with the writing methods and therefore not const; decoding only reads
  // through it. The stream must hold a whole block for every started 4x4 cell, so a 5x5 image
  // takes four.
  cursor = const_cast<uint8_t*>(stream);
  for (int y = 0; y < height; y += 4) {
    for (int x = 0; x < width; x += 4) {
      uint8_t block[64];
      // Alpha stays 255 for the kinds that do not decode it: DXT1 and both normal formats.
      std::memset(block, 255, sizeof(block));
      switch (kind) {
        case imageKind_t::DXT1: DecodeColorBlock(block, false); break;
        case imageKind_t::DXT5:
          DecodeAlphaBlock(block, 3);
          DecodeColorBlock(block, true);
          break;
        case imageKind_t::ATI2Normal:
          DecodeAlphaBlock(block, 0);
          DecodeAlphaBlock(block, 1);
          ReconstructNormalZ(block);
          break;
        case imageKind_t::DXT5Normal:
          // x comes from the alpha block and y from the green of the colour block; the red and
          // blue endpoint bits are ignored.
          DecodeAlphaBlock(block, 0);
          DecodeGreenBlock(block, 1);
          ReconstructNormalZ(block);
          break;
      }
      StoreBlock(block, image, x, y);
    }
  }
  return true;
}

bool kyDXTCodec::DecodeDXT1(const uint8_t* stream, uint8_t* image, int w, int h) {
  return DecodeImage(imageKind_t::DXT1, stream, image, w, h);
}

bool kyDXTCodec::DecodeDXT5(const uint8_t* stream, uint8_t* image, int w, int h) {
  return DecodeImage(imageKind_t::DXT5, stream, image, w, h);
}

bool kyDXTCodec::DecodeATI2Normal(const uint8_t* stream, uint8_t* image, int w, int h) {
  return DecodeImage(imageKind_t::ATI2Normal, stream, image, w, h);
}

bool kyDXTCodec::DecodeDXT5Normal(const uint8_t* stream, uint8_t* image, int w, int h) {
  return DecodeImage(imageKind_t::DXT5Normal, stream, image, w, h);
}

bool kyDXTCodec::DecodeToPlanes(bool dxt5, const uint8_t* stream, uint8_t* alphaRanks, uint8_t* colorRanks,
                                uint32_t* endpoint0, uint32_t* endpoint1, int width_, int height_) {
  width = width_;
  height = height_;
  cursor = const_cast<uint8_t*>(stream);
  // Rounded up to match the x loop: width 10 gives 3 blocks a row.
  const int blocksPerRow = (width + 3) / 4;
  for (int y = 0; y < height; y += 4) {
    for (int x = 0; x < width; x += 4) {
      uint8_t endpoints[8] = {};
      uint8_t ranks[16];
      if (dxt5) {
        DecodeAlphaBlockRanks(endpoints, ranks);
        // The alpha ranks must be stored now, because the colour pass reuses the same array.
        StoreRanks(ranks, alphaRanks, x, y);
      }
      DecodeColorBlockRanks(endpoints, ranks, dxt5);
      StoreRanks(ranks, colorRanks, x, y);
      const size_t at = static_cast<size_t>(y / 4) * blocksPerRow + x / 4;
      // Each block gets one word per endpoint, with red, green, blue and alpha in memory order.
      // For DXT1 the alpha byte is the 0 from the initialiser.
      std::memcpy(&endpoint0[at], endpoints, 4);
      std::memcpy(&endpoint1[at], endpoints + 4, 4);
    }
  }
  return true;
}

void kyDXTCodec::StoreRanks(const uint8_t ranks[16], uint8_t* plane, int x, int y) const {
  const int cols = width - x < 4 ? width - x : 4;
  const int rows = height - y < 4 ? height - y : 4;
  // Planes hold one byte a pixel with no row padding, and the block is clipped at the right and
  // bottom edges as in StoreBlock.
  for (int r = 0; r < rows; r++) std::memcpy(plane + static_cast<size_t>(y + r) * width + x, ranks + r * 4, cols);
}

bool kyDXTCodec::DecodeDXT1ToPlanes(const uint8_t* stream, uint8_t* ranks, uint32_t* endpoint0, uint32_t* endpoint1,
                                    int w, int h) {
  // The null alpha plane is never touched, since only the DXT5 branch writes to it.
  return DecodeToPlanes(false, stream, nullptr, ranks, endpoint0, endpoint1, w, h);
}

bool kyDXTCodec::DecodeDXT5ToPlanes(const uint8_t* stream, uint8_t* alphaRanks, uint8_t* colorRanks,
                                    uint32_t* endpoint0, uint32_t* endpoint1, int w, int h) {
  return DecodeToPlanes(true, stream, alphaRanks, colorRanks, endpoint0, endpoint1, w, h);
}
