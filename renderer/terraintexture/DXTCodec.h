// The terrain texture's DXT block codec: RGBA8 rectangles encoded to DXT1, DXT5, ATI1, ATI2 and the
// DXT5 normal-map layout with bounding-box encoders, and the in-place block conversions the image
// upload applies to precompressed data.
#pragma once

#include <cstdint>

// One object serves one call at a time: every encoder first stores its size and destination and
// then advances the cursor block by block. Owns no memory; one object per thread.
class kyDXTCodec {
public:
  // Encoders: source RGBA8 pixels (rows of width * 4 bytes), destination stream, size, and the
  // number of bytes written. False, with nothing written and the count untouched, when a
  // dimension above 4 is not a multiple of 4. An image narrower or lower than 4 pixels becomes
  // one solid block made from its first pixel.
  bool EncodeDXT1BoundingBox(const uint8_t* source, uint8_t* destination, int width, int height, int& bytesWritten);
  bool EncodeDXT5BoundingBox(const uint8_t* source, uint8_t* destination, int width, int height, int& bytesWritten);
  bool EncodeATI1BoundingBox(const uint8_t* source, uint8_t* destination, int width, int height, int& bytesWritten);
  bool EncodeATI2BoundingBox(const uint8_t* source, uint8_t* destination, int width, int height, int& bytesWritten);
  // x (red) in the alpha block, y (green) in the green bits of the colour block.
  bool EncodeDXT5NormalBoundingBox(const uint8_t* source, uint8_t* destination, int width, int height,
                                   int& bytesWritten);

  // One block of a single pixel appended at the cursor; the count becomes the block size.
  bool WriteSolidDXT1Block(const uint8_t pixel[4], int& bytesWritten);
  bool WriteSolidDXT5Block(const uint8_t pixel[4], int& bytesWritten);
  bool WriteSolidATI1Block(const uint8_t pixel[4], int& bytesWritten);
  bool WriteSolidATI2Block(const uint8_t pixel[4], int& bytesWritten);
  bool WriteSolidDXT5NormalBlock(const uint8_t pixel[4], int& bytesWritten);

  // Index writers appended at the cursor; pixels are 16 RGBA8 values, row by row.
  // The 32-bit index word of a colour block with colour0 = high corner, colour1 = low corner.
  void WriteColorIndices(const uint8_t pixels[64], const uint8_t low[4], const uint8_t high[4]);
  // The 6 index bytes of a single-channel block whose first endpoint is high, second low.
  void WriteAlphaIndices(const uint8_t pixels[64], int channel, int low, int high);
  // The 32-bit index word of a colour block that carries only green.
  void WriteGreenIndices(const uint8_t pixels[64], int channel, int low, int high);

  // ATI1 (8-byte one-channel) blocks become grey DXT1 blocks of the same size, in place.
  static void ConvertATI1ToDXT1(unsigned char* blocks, int width, int height);
  // ATI2 (two ATI1 halves) blocks become DXT5: the second channel the alpha block, the first a
  // grey colour block, in place.
  static void ConvertATI2ToDXT5(unsigned char* blocks, int width, int height);
  // Every colour block of DXT5 data gets colour 0 > colour 1 (endpoints swapped, indices remapped);
  // equal endpoints get all indices 0.
  static void ForceFourColorBlocks(unsigned char* blocks, int width, int height);

private:
  enum class blockKind_t { DXT1, DXT5, ATI1, ATI2, DXT5Normal };
  bool EncodeBoundingBox(blockKind_t kind, const uint8_t* source, uint8_t* destination, int width, int height,
                         int& bytesWritten);
  void EncodeBlock(blockKind_t kind, const uint8_t pixels[64]);
  void WriteColorBlock(const uint8_t pixels[64], const uint8_t low[4], const uint8_t high[4]);
  void WriteChannelBlock(const uint8_t pixels[64], int channel, int low, int high);
  void Put16(uint16_t value);
  void Put32(uint32_t value);

  int32_t width;
  int32_t height;
  uint8_t* cursor;
};
