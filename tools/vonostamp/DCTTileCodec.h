// The stamp editor's decoder of terrain texture tiles (tile types 1 and 2): three quality bytes,
// then 16x16 macroblocks of Huffman-coded 8x8 DCT blocks in YCoCg with 2:1 chroma and, for type 2,
// a full-resolution alpha plane. Every operation on the hot path has a generic, a 64-bit (MMX with
// the SSE integer instructions) and a 128-bit (SSE2) form; the two SIMD forms give identical
// images, the generic one differs from them by at most three in a channel.
#pragma once

#include <cstdint>

// One canonical Huffman code with its 8-bit look-ahead and the limits of the longer codes.
struct kyHuffmanDecodeTable {
  uint8_t counts[17];      // codes per length 1..16; entry 0 unused
  uint8_t symbols[256];    // in code order
  int32_t firstCode[17];   // per length, -1 when it has no code
  int32_t firstIndex[17];  // per length, index in symbols of its first code; 0 when none
  uint8_t lookLength[256]; // per value of the next 8 bits, the length of a code <= 8 bits, else 0
  uint8_t lookSymbol[256];
  int32_t limit[16];       // per length 1..15: (last code of the longest length <= it) + 1, aligned to 16 bits

  void Build(const uint8_t counts[17], const uint8_t symbols[256]);
};

// The path a processor's feature flags select.
enum dctTilePath_t { DCT_TILE_PATH_GENERIC, DCT_TILE_PATH_MMX, DCT_TILE_PATH_SSE2 };

class kyDCTTileCodec {
public:
  // Quality 75 on all three tables, built on the path the processor flags select.
  kyDCTTileCodec();
  ~kyDCTTileCodec();
  kyDCTTileCodec(const kyDCTTileCodec&) = delete;
  kyDCTTileCodec& operator=(const kyDCTTileCodec&) = delete;

  // 0x80 SSE2 -> 128-bit; 0x10 MMX with 0x40 SSE -> 64-bit; else generic.
  static dctTilePath_t PathForFlags(int processorFlags);
  // The path of the processor flags the system reports now (generic without a system).
  static dctTilePath_t SelectedPath();

  // Rebuild the three dequantisation tables (qualities outside 1..100 act as the nearest end).
  void SetQuality(int luma, int chroma, int alpha);
  void SetQuality_MMX(int luma, int chroma, int alpha);
  void SetQuality_SSE2(int luma, int chroma, int alpha);

  // Decode coded data (after the quality bytes) of dataSize bytes into width x height RGBA texels,
  // rows of width x 4 bytes. Never fails: damaged or short data gives a wrong image of the right
  // size, nothing outside the data is read and nothing outside the image written. The SIMD forms
  // are made for sizes that are multiples of 16; other sizes get their edge macroblocks clipped
  // as the generic form does.
  bool DecodeImageRGB(const uint8_t* data, uint8_t* rgba, int width, int height, int dataSize);
  bool DecodeImageRGB_MMX(const uint8_t* data, uint8_t* rgba, int width, int height, int dataSize);
  bool DecodeImageRGB_SSE2(const uint8_t* data, uint8_t* rgba, int width, int height, int dataSize);
  bool DecodeImageRGBA(const uint8_t* data, uint8_t* rgba, int width, int height, int dataSize);
  bool DecodeImageRGBA_MMX(const uint8_t* data, uint8_t* rgba, int width, int height, int dataSize);
  bool DecodeImageRGBA_SSE2(const uint8_t* data, uint8_t* rgba, int width, int height, int dataSize);

  // One tile record (quality bytes then coded data, recordSize bytes in all) of tile type 1 or 2
  // on the path the processor flags select now: sets the quality, then decodes. False, with the
  // image untouched, for another tile type or a record shorter than its quality bytes.
  bool DecodeTileRecord(const uint8_t* record, int recordSize, int tileType, uint8_t* rgba, int width,
                        int height);

  // Percentage scale of a quality: 5000 at or below 0, 5000 / q to 49, 200 - 2q to 100, 0 above.
  static int QualityToScale(int quality);

  const uint16_t* LumaTable() const { return quantTables[0]; }
  const uint16_t* ChromaTable() const { return quantTables[1]; }
  const uint16_t* AlphaTable() const { return quantTables[2]; }
  const kyHuffmanDecodeTable& HuffmanTable(int index) const { return huffman[index]; }

private:
  struct bitReader_t;
  enum { HUFF_DC_LUMA, HUFF_AC_LUMA, HUFF_DC_CHROMA, HUFF_AC_CHROMA, HUFF_DC_ALPHA, HUFF_AC_ALPHA };

  void InitQuantTables(dctTilePath_t path);
  void InitHuffmanTables();
  void FreeQuantTables();
  static void ScaleQuantTable(uint16_t* table, const uint16_t* base, int quality);
  static void ScaleQuantTable_MMX(uint16_t* table, const uint16_t* base, int quality);
  static void ScaleQuantTable_SSE2(uint16_t* table, const uint16_t* base, int quality);

  void Begin(const uint8_t* data, int width, int height, int dataSize);
  static void DecodeBlock(bitReader_t& bits, int16_t* coefficients, const kyHuffmanDecodeTable& dc,
                          const kyHuffmanDecodeTable& ac, int& predictor);
  static int DecodeSymbol(bitReader_t& bits, const kyHuffmanDecodeTable& table);
  static int DecodeLongCode(bitReader_t& bits, const kyHuffmanDecodeTable& table);
  // Entropy-decodes the six or ten blocks of a macroblock into the scratch.
  void DecodeMacroBlockCoefficients(bitReader_t& bits, bool alpha);
  template <dctTilePath_t path, bool alpha>
  void DecodeMacroBlock(bitReader_t& bits, uint8_t* texels, int pitch);
  template <dctTilePath_t path, bool alpha>
  bool DecodeImage(const uint8_t* data, uint8_t* rgba, int width, int height, int dataSize);
  void YCoCgToRGB(uint8_t* texels, int pitch, bool alpha) const;
  static void YCoCgToRGB_MMX(const int16_t* blocks, uint8_t* texels, int pitch, bool alpha);
  static void YCoCgToRGB_SSE2(const int16_t* blocks, uint8_t* texels, int pitch, bool alpha);
  // Row y (0..15) of the macroblock in the scratch blocks from `first` (0 luma, 6 alpha): the row
  // of the left 8 x 8 block; the right one's follows 64 samples later.
  static const int16_t* ScratchRow(const int16_t* blocks, int first, int y) {
    return blocks + (first + 2 * (y >> 3)) * 64 + (y & 7) * 8;
  }

  int quality[3];             // luma, chroma, alpha
  uint16_t* quantTables[3];   // 64 factors each, natural order, 16-byte aligned
  kyHuffmanDecodeTable huffman[6];
  int width;
  int height;
  int predictors[4];          // Y, Co, Cg, alpha
  int bitCount;
  uint32_t bitBuffer;
  int bytesLeft;
  const uint8_t* readPosition;
  // Four luma blocks, Co, Cg, four alpha blocks.
  alignas(16) int16_t scratch[10][64];
};
