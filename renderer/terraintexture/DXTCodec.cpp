// In-place conversions between block formats, for the uploads of precompressed images: one- and
// two-channel blocks to grey DXT blocks and back, and DXT5 colour blocks forced to four-colour order.
#include "renderer/terraintexture/DXTCodec.h"

#include <cstdint>
#include <cstring>

namespace {

// Takes v from 0 to 255 and drops low bits instead of rounding: 200 gives 25, 50 and 25, packed as
// 0xCE59. A larger v never gives a smaller word, so the higher endpoint stays first unless both
// fall on the same word.
uint16_t Grey565(int v) { return static_cast<uint16_t>(((v >> 3) << 11) | ((v >> 2) << 5) | (v >> 3)); }

}  // namespace

// Sizes 1 to 3 pass as one partial block, while 6 fails. The members are set even on failure,
// which lets ForceFourColorBlocks ignore the result.
bool kyDXTCodec::BeginConversion(uint8_t* data, int width_, int height_) {
  width = width_;
  height = height_;
  cursor = data;
  return !((width > 4 && (width & 3) != 0) || (height > 4 && (height & 3) != 0));
}

void kyDXTCodec::ForceFourColorBlock() {
  uint8_t* colour = cursor;
  const uint16_t c0 = Get16(colour);
  const uint16_t c1 = Get16(colour + 2);
  if (c0 < c1) {
    Put16(c1);
    Put16(c0);
    // Swapped endpoints: 0 and 1 trade places, and so do the two blends.
    for (int i = 4; i < 8; i++) colour[i] ^= 0x55;
  } else if (c0 == c1) {
    // With equal endpoints index 3 would mean black in three-colour order; index 0 gives the
    // shared colour in either order. The endpoints stay equal, so HasThreeColorOrderBlocks still
    // reports such a block.
    std::memset(colour + 4, 0, 4);
  }
  // Set from the block's start, so the step is 8 bytes whichever branch ran.
  cursor = colour + 8;
}

void kyDXTCodec::ForceFourColorBlocks(unsigned char* blocks, int width, int height) {
  kyDXTCodec codec;
  codec.BeginConversion(blocks, width, height);
  for (int y = 0; y < height; y += 4) {
    for (int x = 0; x < width; x += 4) {
      // Steps over the alpha half; ForceFourColorBlock then moves past the colour half, 16 bytes
      // in all.
      codec.cursor += 8;
      codec.ForceFourColorBlock();
    }
  }
}

void kyDXTCodec::WriteGreyBlock(const uint8_t* channelBlock) {
  int palette[8], indices[16];
  DXT_ChannelPalette(channelBlock[0], channelBlock[1], palette);
  ChannelIndices(channelBlock, indices);
  // The endpoints bound the values; the six-value order's extra 0 and 255 go to the nearer one.
  const bool eight = channelBlock[0] > channelBlock[1];
  const int lo = eight ? channelBlock[1] : channelBlock[0];
  const int hi = eight ? channelBlock[0] : channelBlock[1];
  uint8_t pixels[64] = {};
  for (int i = 0; i < 16; i++) pixels[i * 4 + 1] = static_cast<uint8_t>(palette[indices[i]]);
  Put16(Grey565(hi));
  Put16(Grey565(lo));
  WriteGreenIndices(pixels, 1, lo, hi);
}

bool kyDXTCodec::ConvertATI1ToDXT1(uint8_t* blocks, int w, int h) {
  if (!BeginConversion(blocks, w, h)) return false;
  for (int y = 0; y < height; y += 4) {
    for (int x = 0; x < width; x += 4) {
      uint8_t channel[8];
      std::memcpy(channel, cursor, 8);
      WriteGreyBlock(channel);
    }
  }
  return true;
}

bool kyDXTCodec::ConvertATI2ToDXT5(uint8_t* blocks, int w, int h) {
  if (!BeginConversion(blocks, w, h)) return false;
  for (int y = 0; y < height; y += 4) {
    for (int x = 0; x < width; x += 4) {
      uint8_t first[8];
      // The first channel is saved because the move puts the second channel over it.
      std::memcpy(first, cursor, 8);
      std::memmove(cursor, cursor + 8, 8);
      cursor += 8;
      WriteGreyBlock(first);
    }
  }
  return true;
}

bool kyDXTCodec::ConvertDXT5ToATI2(uint8_t* blocks, int w, int h) {
  if (!BeginConversion(blocks, w, h)) return false;
  for (int y = 0; y < height; y += 4) {
    for (int x = 0; x < width; x += 4) {
      uint8_t* block = cursor;
      uint8_t alpha[8], green[64];
      std::memcpy(alpha, block, 8);
      // Green's six bits land in bits 2 to 7 with the low two left zero, so full green 63 becomes
      // 252, not 255.
      const int g0 = (Get16(block + 8) >> 3) & 0xFC;
      const int g1 = (Get16(block + 10) >> 3) & 0xFC;
      cursor = block + 8;
      DecodeGreenBlock(green, 1);
      const int e0 = g0 > g1 ? g0 : g1;
      const int e1 = g0 > g1 ? g1 : g0;
      int palette[8];
      // For 252 and 0, entry 2 is 6 * 252 / 7 = 216 and entry 7 is 36.
      for (int k = 0; k < 8; k++) {
        // The eight-value palette of (e0, e1), also when they are equal.
        palette[k] = k == 0 ? e0 : k == 1 ? e1 : ((8 - k) * e0 + (k - 1) * e1) / 7;
      }
      uint64_t bits = 0;
      for (int i = 0; i < 16; i++) {
        int best = 0, bestError = 1 << 30;
        for (int k = 0; k < 8; k++) {
          const int d = green[i * 4 + 1] - palette[k];
          // Strictly less keeps the lowest index on ties. Equal endpoints therefore give index 0
          // throughout, never 6 or 7, which a decoder reads as 0 and 255 in that order.
          if (d * d < bestError) {
            bestError = d * d;
            best = k;
          }
        }
        bits |= static_cast<uint64_t>(best) << (3 * i);
      }
      // The alpha block may overwrite the colour half only now that its endpoints and indices have
      // been decoded.
      std::memcpy(block + 8, alpha, 8);
      block[0] = static_cast<uint8_t>(e0);
      block[1] = static_cast<uint8_t>(e1);
      // Three bits a pixel make 48 bits, stored lowest byte first; pixel 2 straddles the first two
      // bytes.
      for (int i = 0; i < 6; i++) block[2 + i] = static_cast<uint8_t>(bits >> (8 * i));
      cursor = block + 16;
    }
  }
  return true;
}

bool kyDXTCodec::HasThreeColorOrderBlocks(const uint8_t* blocks, int w, int h) {
  // Only the colour endpoints decide the order: colour0 <= colour1.
  bool found = false;
  for (int y = 0; y < h; y += 4) {
    for (int x = 0; x < w; x += 4, blocks += 16) {
      found |= Get16(blocks + 8) <= Get16(blocks + 10);
    }
  }
  return found;
}
