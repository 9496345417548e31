// The terrain texture's DXT block codec: RGBA8 rectangles encoded to DXT1, DXT5, ATI1, ATI2 and the
// DXT5 normal-map layout with bounding-box encoders, the decoders of those streams, and the
// in-place block conversions the image upload applies to precompressed data.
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

  // Encoders for tools with the same contract: per block the exhaustive search over the widened,
  // quantised bounding box (printing "\r%3d%%" progress after every block and "\r100%%\n" at the
  // end), or the two most distant pixels as endpoints; indices and orders by exact error.
  bool EncodeDXT1Exhaustive(const uint8_t* source, uint8_t* destination, int width, int height, int& bytesWritten);
  bool EncodeDXT5Exhaustive(const uint8_t* source, uint8_t* destination, int width, int height, int& bytesWritten);
  bool EncodeDXT1FarthestPair(const uint8_t* source, uint8_t* destination, int width, int height, int& bytesWritten);
  bool EncodeDXT5FarthestPair(const uint8_t* source, uint8_t* destination, int width, int height, int& bytesWritten);

  // Block helpers of those encoders; colours are RGB565 values, pixels 16 RGBA8 values.
  // Squared RGB error to the nearest entry of (c0, c1)'s palette in its order mode, summed until
  // it passes bound (the partial sum is returned then).
  static int ColorBlockError(const uint8_t pixels[64], int c0, int c1, int bound);
  // Nearest palette entries (ties to the lower index) and their summed squared error.
  static int FindColorIndices(const uint8_t pixels[64], int c0, int c1, uint32_t& indices);
  static int FindAlphaIndices(const uint8_t pixels[64], int alpha0, int alpha1, uint8_t indices[6]);
  // The best pair of the search as two RGBA corners; with fourColorOnly the larger colour first.
  // Alphas are the block's range inset by a 32nd.
  static void SearchColorEndpoints(const uint8_t pixels[64], uint8_t first[4], uint8_t second[4], bool fourColorOnly);
  // The first pair with the largest RGB distance and, apart, the largest alpha difference; the RGB
  // parts are swapped when b's red is below a's.
  static void FindFarthestPair(const uint8_t pixels[64], uint8_t a[4], uint8_t b[4]);
  // The pixels of least and most R + 2G + B and the alpha range, RGB swapped when high's red is
  // below low's.
  static void FindLumaExtremes(const uint8_t pixels[64], uint8_t low[4], uint8_t high[4]);

  // One block of a single pixel appended at the cursor; the count becomes the block size.
  bool WriteSolidBlockDXT1(const uint8_t pixel[4], int& bytesWritten);
  bool WriteSolidBlockDXT5(const uint8_t pixel[4], int& bytesWritten);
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

  // The real-time encoders of terrain tiles: the bounding-box DXT1 and DXT5 encoders above (the
  // generic path) and their twins on MMX registers with the SSE integer instructions and on SSE2,
  // all three giving the same bytes. Same contract as the encoders above, the count through a
  // pointer; the caller picks the path (R_DXTPathForProcessor). The SIMD twins take any alignment.
  bool EncodeDXT1(const uint8_t* rgba, uint8_t* out, int width, int height, int* outBytes);
  bool EncodeDXT1_MMX(const uint8_t* rgba, uint8_t* out, int width, int height, int* outBytes);
  bool EncodeDXT1_SSE2(const uint8_t* rgba, uint8_t* out, int width, int height, int* outBytes);
  bool EncodeDXT5(const uint8_t* rgba, uint8_t* out, int width, int height, int* outBytes);
  bool EncodeDXT5_MMX(const uint8_t* rgba, uint8_t* out, int width, int height, int* outBytes);
  bool EncodeDXT5_SSE2(const uint8_t* rgba, uint8_t* out, int width, int height, int* outBytes);
  // The one on the given path (0 generic, 1 MMX, 2 SSE2; see R_DXTPathForProcessor).
  bool EncodeDXT(int path, bool alpha, const uint8_t* rgba, uint8_t* out, int width, int height, int* outBytes);
  bool EncodeDXT1BoundingBox_SSE2(const uint8_t* s, uint8_t* d, int w, int h, int& n) {
    return EncodeDXT1_SSE2(s, d, w, h, &n);
  }
  bool EncodeDXT1BoundingBox_MMX(const uint8_t* s, uint8_t* d, int w, int h, int& n) {
    return EncodeDXT1_MMX(s, d, w, h, &n);
  }
  bool EncodeDXT5BoundingBox_SSE2(const uint8_t* s, uint8_t* d, int w, int h, int& n) {
    return EncodeDXT5_SSE2(s, d, w, h, &n);
  }
  bool EncodeDXT5BoundingBox_MMX(const uint8_t* s, uint8_t* d, int w, int h, int& n) {
    return EncodeDXT5_MMX(s, d, w, h, &n);
  }
  // The index writers' twins, same arguments and bytes. The 128-bit alpha twin takes high >= low,
  // as the encoders give it: it makes the thresholds in unsigned lanes and counts them as ascending.
  void WriteColorIndices_MMX(const uint8_t pixels[64], const uint8_t low[4], const uint8_t high[4]);
  void WriteColorIndices_SSE2(const uint8_t pixels[64], const uint8_t low[4], const uint8_t high[4]);
  void WriteAlphaIndices_MMX(const uint8_t pixels[64], int channel, int low, int high);
  void WriteAlphaIndices_SSE2(const uint8_t pixels[64], int channel, int low, int high);

  // Image decoders, blocks in stream order into RGBA8 rows of width * 4 bytes; only the part of
  // each block inside the image is stored. Always true.
  // DXT1 with its three-colour order honoured; alpha 255.
  bool DecodeDXT1(const uint8_t* stream, uint8_t* image, int width, int height);
  // DXT5: the alpha block, the colour block always in four-colour order.
  bool DecodeDXT5(const uint8_t* stream, uint8_t* image, int width, int height);
  // Normal maps: x and y from the two channel blocks (ATI2) or from the alpha block and the colour
  // block's green (DXT5 layout), z reconstructed; alpha 255.
  bool DecodeATI2Normal(const uint8_t* stream, uint8_t* image, int width, int height);
  bool DecodeDXT5Normal(const uint8_t* stream, uint8_t* image, int width, int height);
  // Planes of value ranks (0 = the smallest palette value; one byte a pixel, width bytes a row) and
  // of endpoints (one RGBA entry a block, (width + 3) / 4 a row). DXT1: four-colour ranks when
  // colour1 < colour0; DXT5: the alpha ranks into the first plane, the four-colour ranks into the
  // second, alpha endpoints in the entries' alpha bytes.
  bool DecodeDXT1ToPlanes(const uint8_t* stream, uint8_t* ranks, uint32_t* endpoint0, uint32_t* endpoint1, int width,
                          int height);
  bool DecodeDXT5ToPlanes(const uint8_t* stream, uint8_t* alphaRanks, uint8_t* colorRanks, uint32_t* endpoint0,
                          uint32_t* endpoint1, int width, int height);

  // Block-level decoding of the block at the cursor, which moves past it; blocks are 16 RGBA8
  // pixels row by row. A single-channel block into one channel:
  void DecodeAlphaBlock(uint8_t block[64], int channel);
  // The green-only palette of a colour block into one channel.
  void DecodeGreenBlock(uint8_t block[64], int channel);
  // Red, green and blue of a colour block; true when four colours were forced on a block in
  // three-colour order (colour0 <= colour1).
  bool DecodeColorBlock(uint8_t block[64], bool forceFourColor);
  // The two endpoints into two RGBA entries (a single-channel block's into their alpha bytes, a
  // colour block's expanded into red, green and blue) and the 16 pixels' ranks.
  void DecodeAlphaBlockRanks(uint8_t endpoints[8], uint8_t ranks[16]);
  void DecodeColorBlockRanks(uint8_t endpoints[8], uint8_t ranks[16], bool forceFourColor);
  // Blue = 128 + the integer root of 16383 - (red - 127)^2 - (green - 127)^2, of 0 past the circle.
  static void ReconstructNormalZ(uint8_t block[64]);
  // The part of a block inside the image (this call's width and height) at pixel (x, y).
  void StoreBlock(const uint8_t block[64], uint8_t* image, int x, int y) const;

  // In-place conversions, blocks visited over ceil(width / 4) x ceil(height / 4) cells. False, with
  // the data unchanged, when a dimension above 4 is not a multiple of 4.
  // ATI1 blocks become grey DXT1 blocks between their endpoints.
  bool ConvertATI1ToDXT1(uint8_t* blocks, int width, int height);
  // ATI2 becomes DXT5: the second channel the alpha block, the first a grey colour block.
  bool ConvertATI2ToDXT5(uint8_t* blocks, int width, int height);
  // DXT5 normal-map layout becomes ATI2: the colour block's green the first channel, the alpha
  // block the second.
  bool ConvertDXT5ToATI2(uint8_t* blocks, int width, int height);
  // The colour block at the cursor in four-colour order (endpoints swapped and indices remapped,
  // equal endpoints with all indices 0); the cursor moves past it.
  void ForceFourColorBlock();
  // Every colour block of DXT5 data so, without a size check.
  static void ForceFourColorBlocks(unsigned char* blocks, int width, int height);
  // True when any colour block of DXT5 data is in three-colour order.
  static bool HasThreeColorOrderBlocks(const uint8_t* blocks, int width, int height);

private:
  enum class blockKind_t {
    DXT1,
    DXT5,
    ATI1,
    ATI2,
    DXT5Normal,
    DXT1Exhaustive,
    DXT5Exhaustive,
    DXT1FarthestPair,
    DXT5FarthestPair
  };
  enum class imageKind_t { DXT1, DXT5, ATI2Normal, DXT5Normal };
  bool DecodeImage(imageKind_t kind, const uint8_t* stream, uint8_t* image, int width, int height);
  bool DecodeToPlanes(bool dxt5, const uint8_t* stream, uint8_t* alphaRanks, uint8_t* colorRanks, uint32_t* endpoint0,
                      uint32_t* endpoint1, int width, int height);
  void StoreRanks(const uint8_t ranks[16], uint8_t* plane, int x, int y) const;
  bool BeginConversion(uint8_t* data, int width, int height);
  void WriteGreyBlock(const uint8_t* channelBlock);
  static uint16_t Get16(const uint8_t* p);
  static uint32_t Get32(const uint8_t* p);
  static void ChannelIndices(const uint8_t* block, int indices[16]);
  template <int path>
  bool EncodeBoundingBoxSIMD(bool alpha, const uint8_t* rgba, uint8_t* out, int width, int height, int* outBytes);
  bool EncodeBlocks(blockKind_t kind, const uint8_t* source, uint8_t* destination, int width, int height,
                         int& bytesWritten);
  void EncodeBlock(blockKind_t kind, const uint8_t pixels[64]);
  void EncodeSearchBlock(blockKind_t kind, const uint8_t pixels[64]);
  void WriteExactColorBlock(const uint8_t pixels[64], int m, int o);
  void WriteExactAlphaBlock(const uint8_t pixels[64], int alpha0, int alpha1);
  void WriteColorBlock(const uint8_t pixels[64], const uint8_t low[4], const uint8_t high[4]);
  void WriteChannelBlock(const uint8_t pixels[64], int channel, int low, int high);
  void Put16(uint16_t value);
  void Put32(uint32_t value);

  int32_t width;
  int32_t height;
  uint8_t* cursor;
};

// The encoder path a processor's feature flags (kySys::GetProcessorId) choose: 2 (SSE2) with bit
// 0x80, else 1 (MMX registers with the SSE integer instructions) with bits 0x10 and 0x40, else 0.
enum { DXT_PATH_GENERIC = 0, DXT_PATH_MMX = 1, DXT_PATH_SSE2 = 2 };
int R_DXTPathForProcessor(int flags);

// The 128-bit path runs its SSE2 operations in the three-operand (VEX) encoding on a processor
// with AVX, else in the two-operand one, with the same bytes. Tests turn the first off (false) to
// cover the second on any processor; true restores the choice by processor.
void R_DXTAllowVexEncoding(bool allow);

// The palette of a single-channel block: eight values when e0 > e1, else six with 0 and 255.
void DXT_ChannelPalette(int e0, int e1, int palette[8]);
