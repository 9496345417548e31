// The terrain tiles' DCT codec: 8x8 blocks with fixed example Huffman tables and quantisation
// tables scaled by a quality number, colour held as YCoCg with 2:1 subsampled chroma in 16x16
// macroblocks, optional alpha, and a single-channel layout for grey images and luma refinements.
// A payload is three quality bytes (luma, chroma, alpha) and one bit stream, MSB first.
#pragma once

#include <cstdint>
#include <cstring>

// One Huffman table with what both directions need.
struct dctHuffTable_t {
  uint8_t bits[17];           // code counts per length 1..16 (entry 0 unused)
  uint8_t values[256];        // symbols in code order
  uint32_t code[256];         // per symbol value, encoding
  uint8_t codeLength[256];    // per symbol value, 0 when it has no code
  int32_t firstCode[18];      // per length, -1 when no code has it
  int32_t lastCode[18];       // per length, -1 when none; 0xFFFFF after length 16
  int32_t firstSymbol[17];    // index in values of the first symbol of each length
  uint8_t lookAheadLength[256];  // per 8-bit prefix, 0 when the code is longer
  uint8_t lookAheadSymbol[256];
  uint16_t limit[16];  // (last code of the greatest length m <= l) + 1, shifted left by 16 - m
};

// The state both directions share. Not copyable: it owns its quantisation tables.
class kyDCTCodec {
public:
  explicit kyDCTCodec(int lumaQuality = 75, int chromaQuality = 75, int alphaQuality = 75);
  ~kyDCTCodec();
  kyDCTCodec(const kyDCTCodec&) = delete;
  kyDCTCodec& operator=(const kyDCTCodec&) = delete;

  // Rebuilds the three quantisation tables; the stored quality fields stay as they are.
  void SetQuality(int luma, int chroma, int alpha);
  // 5000 for q <= 0, 5000 / q below 50, 200 - 2q up to 100, 0 above.
  static int QualityScale(int quality);
  // Base entries are the example values times 256; results are limited to 1..255.
  static void BuildQuantTable(uint16_t out[64], const uint16_t base[64], int scale);
  static void BuildHuffmanTable(dctHuffTable_t& table, const uint8_t counts[17], const uint8_t values[256]);

  // Encoders: source pixels (RGBA8 rows of W * 4 bytes, or W bytes for grey), output buffer, size,
  // and the bytes written. The output must hold the worst case, DCT_MaxCodedBytes.
  bool EncodeYCoCgA(const uint8_t* rgba, uint8_t* out, int width, int height, int* bytesWritten);
  bool EncodeYCoCg(const uint8_t* rgba, uint8_t* out, int width, int height, int* bytesWritten);
  bool EncodeGrey(const uint8_t* grey, uint8_t* out, int width, int height, int* bytesWritten);
  // Codes channel 0 of image minus channel 0 of reference (same size).
  bool EncodeLumaRefinement(const uint8_t* rgba, const uint8_t* reference, uint8_t* out, int width, int height,
                            int* bytesWritten);
  // YCoCg bytes (Y, Co + 128, Cg + 128, any) in the colour layout, so that DecodeToYCoCg gives the
  // bytes back up to quantisation; each chroma sample is its 2x2 group's rounded mean.
  bool EncodeFromYCoCg(const uint8_t* ycocg, uint8_t* out, int width, int height, int* bytesWritten);

  // Block-level single-channel coding between BeginEncode and FinishEncode: one 8x8 block at the
  // stream position, from one byte a pixel (pitch in bytes) or, for the refinement, from channel 0
  // of 4-byte pixels of the image and the reference (pitch in bytes for both).
  void BeginEncode(uint8_t* out, int width, int height);
  void EncodeGreyBlock(const uint8_t* grey, int pitch);
  void EncodeLumaRefinementBlock(const uint8_t* rgba, const uint8_t* reference, int pitch);
  // Flushes the pending bits; returns the bytes written since BeginEncode.
  int FinishEncode();

  // Entry points named for processor-specific paths; each forwards to the plain operation and
  // gives its result. x86-64 always has SSE2, so callers take those entries without a test.
  bool EncodeYCoCgA_SSE2(const uint8_t* rgba, uint8_t* out, int width, int height, int* bytesWritten) {
    return EncodeYCoCgA(rgba, out, width, height, bytesWritten);
  }
  bool EncodeYCoCg_SSE2(const uint8_t* rgba, uint8_t* out, int width, int height, int* bytesWritten) {
    return EncodeYCoCg(rgba, out, width, height, bytesWritten);
  }
  bool EncodeGrey_SSE2(const uint8_t* grey, uint8_t* out, int width, int height, int* bytesWritten) {
    return EncodeGrey(grey, out, width, height, bytesWritten);
  }
  // One block of quantised coefficients (natural order); false, with the rest of the block not
  // written, when a symbol it needs has no code.
  bool EncodeBlock(const int16_t coefficients[64], const dctHuffTable_t& dc, const dctHuffTable_t& ac,
                   int32_t& predictor);

  const uint16_t* LumaTable() const { return lumaTable; }
  const uint16_t* ChromaTable() const { return chromaTable; }
  const uint16_t* AlphaTable() const { return alphaTable; }

protected:
  enum encodeLayout_t { ENCODE_COLOR, ENCODE_COLOR_ALPHA, ENCODE_FROM_YCOCG, ENCODE_GREY, ENCODE_REFINEMENT };
  bool EncodeImage(encodeLayout_t layout, const uint8_t* src, const uint8_t* reference, uint8_t* out, int width,
                   int height, int* bytesWritten);
  void EncodeMacroblocks(const uint8_t* src, encodeLayout_t layout);
  void EncodeChannelBlocks(const uint8_t* src, int pixelBytes, const uint8_t* reference);
  void EncodeSamples(int16_t block[64], const uint16_t* table, const dctHuffTable_t& dc, const dctHuffTable_t& ac,
                     int32_t& predictor);
  void WriteBits(uint32_t code, int length);
  void FlushBits();

  int32_t lumaQuality;
  int32_t chromaQuality;
  int32_t alphaQuality;
  uint16_t* lumaTable;
  uint16_t* chromaTable;
  uint16_t* alphaTable;
  dctHuffTable_t lumaDC;
  dctHuffTable_t lumaAC;
  dctHuffTable_t chromaDC;
  dctHuffTable_t chromaAC;
  dctHuffTable_t alphaDC;
  dctHuffTable_t alphaAC;
  int32_t imageWidth;
  int32_t imageHeight;
  int32_t predictorY;
  int32_t predictorCo;
  int32_t predictorCg;
  int32_t predictorA;
  int32_t bitCount;
  uint32_t bitAccumulator;
  int32_t byteCount;
  uint8_t* data;
};

// The decoder the tile decompressor owns: adds the range-limit table. Every decode resets the
// stream state and predictors, decodes every block and returns true; a damaged payload gives wrong
// pixels, never a read outside the coded bytes or a write outside the W x H destination.
class kyDCTDecoder : public kyDCTCodec {
public:
  explicit kyDCTDecoder(int lumaQuality = 75, int chromaQuality = 75, int alphaQuality = 75);

  // Colour layout to RGBA8 with alpha 255.
  bool DecodeYCoCg(const uint8_t* coded, uint8_t* rgba, int width, int height, int codedBytes);
  // Colour-and-alpha layout to RGBA8.
  bool DecodeYCoCgA(const uint8_t* coded, uint8_t* rgba, int width, int height, int codedBytes);
  // Colour layout to YCoCg bytes (Y, Co + 128, Cg + 128, 255).
  bool DecodeToYCoCg(const uint8_t* coded, uint8_t* ycocg, int width, int height, int codedBytes);
  // Single-channel layout, one byte a pixel.
  bool DecodeGrey(const uint8_t* coded, uint8_t* grey, int width, int height, int codedBytes);
  // Single-channel layout added to channel 0 of an RGBA8 image; channels 1..3 untouched.
  bool DecodeLumaRefinement(const uint8_t* coded, uint8_t* rgba, int width, int height, int codedBytes);

  // Block-level single-channel decoding after BeginDecode: one 8x8 block at the stream position
  // into one byte a pixel, or added to channel 0 of 4-byte pixels; pitch in bytes.
  void BeginDecode(const uint8_t* coded, int width, int height, int codedBytes);
  void DecodeGreyBlock(uint8_t* grey, int pitch);
  void DecodeLumaRefinementBlock(uint8_t* rgba, int pitch);

  // Entry points named for processor-specific paths (see the encoder's).
  bool DecodeYCoCgA_SSE2(const uint8_t* c, uint8_t* o, int w, int h, int n) { return DecodeYCoCgA(c, o, w, h, n); }
  bool DecodeYCoCgA_MMX(const uint8_t* c, uint8_t* o, int w, int h, int n) { return DecodeYCoCgA(c, o, w, h, n); }
  bool DecodeYCoCg_SSE2(const uint8_t* c, uint8_t* o, int w, int h, int n) { return DecodeYCoCg(c, o, w, h, n); }
  bool DecodeYCoCg_MMX(const uint8_t* c, uint8_t* o, int w, int h, int n) { return DecodeYCoCg(c, o, w, h, n); }
  bool DecodeGrey_SSE2(const uint8_t* c, uint8_t* o, int w, int h, int n) { return DecodeGrey(c, o, w, h, n); }
  bool DecodeGrey_MMX(const uint8_t* c, uint8_t* o, int w, int h, int n) { return DecodeGrey(c, o, w, h, n); }
  bool DecodeLumaRefinement_SSE2(const uint8_t* c, uint8_t* o, int w, int h, int n) {
    return DecodeLumaRefinement(c, o, w, h, n);
  }
  bool DecodeLumaRefinement_MMX(const uint8_t* c, uint8_t* o, int w, int h, int n) {
    return DecodeLumaRefinement(c, o, w, h, n);
  }

  // T[128 + x] for any x; inside -384..1023 exactly the table, outside it the table's period of
  // 1024 continued. Computed rather than looked up so the pixel loops vectorise; the table stays
  // as the definition the tests hold it to.
  static uint8_t RangeLimit(int x) {
    const int m = (128 + x) & 1023;
    return static_cast<uint8_t>(m <= 255 ? m : m <= 639 ? 255 : 0);
  }
  uint8_t RangeLimitTable(int index) const { return rangeLimit[256 + index]; }

  // A macroblock's colour conversion: four 8x8 luma blocks, the two half-resolution chroma blocks
  // and (RGBA only) four alpha blocks into a 16 x 16 RGBA unit, every value through RangeLimit;
  // RGB and YCoCg store alpha 255. The reference form is the per-pixel loop the vector form must
  // match byte for byte.
  enum outputKind_t { OUTPUT_RGB, OUTPUT_RGBA, OUTPUT_YCOCG };
  static void ConvertMacroblock(outputKind_t kind, const int16_t y[4][64], const int16_t co[64], const int16_t cg[64],
                                const int16_t a[4][64], uint8_t* unit);
  static void ConvertMacroblockReference(outputKind_t kind, const int16_t y[4][64], const int16_t co[64],
                                         const int16_t cg[64], const int16_t a[4][64], uint8_t* unit);
  // Codes are read through a 64-bit reader and an 11-bit look-ahead that gives most symbols with
  // their extra bits in one lookup; this turns the decoder to the plain reader (16-bit refills,
  // the tables' 8-bit look-ahead and the code search), which must give the same pixels for any
  // stream, damaged ones included (for comparing the two).
  void SearchEveryCode() { plainReader = true; }

private:
  // The stream position of the 64-bit reader: the next bits at the top of acc (bits of them valid,
  // the ones below either zero or the stream's own next bits), pos the next byte to load, and tail
  // whether the last byte is still to be supplied once more (an odd byte count, as the plain
  // reader's last refill does); past that, zeros.
  struct wideBits_t {
    uint64_t acc;
    int bits;
    int tail;
    const uint8_t* pos;
    const uint8_t* end;
  };
  // One 8x8 block's coefficients on the plain reader (the codec's bit fields) or the 64-bit one;
  // channel 0 luma, 1 chroma, 2 alpha.
  template <bool plain>
  void DecodeBlock(wideBits_t& reader, int16_t coefficients[64], int channel, int32_t& predictor);
  template <bool plain>
  void DecodeMacroblocks(uint8_t* out, int width, int height, outputKind_t kind);
  template <bool plain>
  void DecodeChannelBlocks(uint8_t* out, int width, int height, bool refinement);
  template <bool plain>
  void DecodeSingleBlock(wideBits_t& reader, uint8_t* out, int pitch, bool refinement);
  void Refill();
  int PlainSymbol(const dctHuffTable_t& table);
  int PlainExtend(int size);
  // Per 11-bit prefix where the code search settles on a code of at most 11 bits: with its extra
  // bits inside the prefix too, the run and the extended value (a value entry), else the symbol.
  void BuildFusedLookAhead(const dctHuffTable_t& table, uint32_t* fused);

  uint8_t rangeLimit[1408];  // index i - 256 for i in -256..1151
  // DC and AC of luma and of chroma; alpha codes with the luma tables.
  uint32_t fusedLookAhead[4][2048];
  bool plainReader = false;
  wideBits_t wide{};
};

// Upper bound on the coded bytes of a W x H image in any layout (worst-case codes of every block).
int DCT_MaxCodedBytes(int width, int height);

// The quality search's error measure between two RGBA8 images, maxima over the pixels: luma
// |Ya - Yb| with Y = (R + 2G + B + 2) >> 2, chroma |Ua - Ub| + |Va - Vb| with U = (2R - 2B + 514) >> 2
// and V = (2G - R - B + 514) >> 2, alpha |Aa - Ab|.
void R_MeasureYCoCgError(const uint8_t* a, const uint8_t* b, int width, int height, int* luma, int* chroma,
                         int* alpha);
