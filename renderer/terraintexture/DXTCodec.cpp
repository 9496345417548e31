// DXT block conversions used by the image uploads of precompressed data.
#include "renderer/terraintexture/DXTCodec.h"

#include <cstdint>
#include <cstring>

namespace {

int BlockCount(int width, int height) { return ((width + 3) / 4) * ((height + 3) / 4); }

// The sixteen values of a one-channel block (two endpoints, 3-bit indices).
void DecodeChannelBlock(const unsigned char* block, unsigned char values[16]) {
  const int a0 = block[0];
  const int a1 = block[1];
  int palette[8];
  palette[0] = a0;
  palette[1] = a1;
  if (a0 > a1) {
    for (int i = 1; i < 7; i++) {
      palette[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    }
  } else {
    for (int i = 1; i < 5; i++) {
      palette[i + 1] = ((5 - i) * a0 + i * a1) / 5;
    }
    palette[6] = 0;
    palette[7] = 255;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 6; i++) {
    bits |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
  }
  for (int i = 0; i < 16; i++) {
    values[i] = static_cast<unsigned char>(palette[(bits >> (3 * i)) & 7]);
  }
}

uint16_t Grey565(int v) { return static_cast<uint16_t>(((v >> 3) << 11) | ((v >> 2) << 5) | (v >> 3)); }
int GreyOf565(uint16_t c) { return ((c >> 5) & 63) * 255 / 63; }

void PutLE16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v & 255);
  p[1] = static_cast<unsigned char>(v >> 8);
}

// A grey four-colour DXT1 block nearest to the sixteen values.
void EncodeGreyBlock(const unsigned char values[16], unsigned char* out) {
  int lo = 255, hi = 0;
  for (int i = 0; i < 16; i++) {
    lo = values[i] < lo ? values[i] : lo;
    hi = values[i] > hi ? values[i] : hi;
  }
  const uint16_t c0 = Grey565(hi);
  const uint16_t c1 = Grey565(lo);
  PutLE16(out, c0);
  PutLE16(out + 2, c1);
  uint32_t indices = 0;
  if (c0 > c1) {
    const int g0 = GreyOf565(c0);
    const int g1 = GreyOf565(c1);
    const int palette[4] = {g0, g1, (2 * g0 + g1) / 3, (g0 + 2 * g1) / 3};
    for (int i = 0; i < 16; i++) {
      int best = 0;
      int bestError = 1 << 30;
      for (int k = 0; k < 4; k++) {
        const int e = (values[i] - palette[k]) * (values[i] - palette[k]);
        if (e < bestError) {
          bestError = e;
          best = k;
        }
      }
      indices |= static_cast<uint32_t>(best) << (2 * i);
    }
  }
  for (int i = 0; i < 4; i++) {
    out[4 + i] = static_cast<unsigned char>(indices >> (8 * i));
  }
}

}  // namespace

void kyDXTCodec::ConvertATI1ToDXT1(unsigned char* blocks, int width, int height) {
  const int count = BlockCount(width, height);
  for (int b = 0; b < count; b++, blocks += 8) {
    unsigned char values[16];
    DecodeChannelBlock(blocks, values);
    EncodeGreyBlock(values, blocks);
  }
}

void kyDXTCodec::ConvertATI2ToDXT5(unsigned char* blocks, int width, int height) {
  const int count = BlockCount(width, height);
  for (int b = 0; b < count; b++, blocks += 16) {
    unsigned char first[8];
    std::memcpy(first, blocks, 8);
    std::memmove(blocks, blocks + 8, 8);
    unsigned char values[16];
    DecodeChannelBlock(first, values);
    EncodeGreyBlock(values, blocks + 8);
  }
}

void kyDXTCodec::ForceFourColorBlocks(unsigned char* blocks, int width, int height) {
  const int count = BlockCount(width, height);
  for (int b = 0; b < count; b++, blocks += 16) {
    unsigned char* colour = blocks + 8;
    const uint16_t c0 = static_cast<uint16_t>(colour[0] | (colour[1] << 8));
    const uint16_t c1 = static_cast<uint16_t>(colour[2] | (colour[3] << 8));
    if (c0 > c1) {
      continue;
    }
    if (c0 == c1) {
      std::memset(colour + 4, 0, 4);
      continue;
    }
    PutLE16(colour, c1);
    PutLE16(colour + 2, c0);
    // Swapped endpoints: 0 and 1 trade places, and so do the two blends.
    for (int i = 4; i < 8; i++) {
      colour[i] ^= 0x55;
    }
  }
}
