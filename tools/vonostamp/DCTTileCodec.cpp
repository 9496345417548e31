// The tile decoder's construction, its tables, the 16-bit-refill bit reader, block decoding and the
// image loops of the three paths. The Huffman codes and quantisation bases are the terrain
// texture's own fixed tables.
#include "tools/vonostamp/DCTTileCodec.h"

#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/Sys.h"
#include "corelib/memory/Heap.h"
#include "renderer/terraintexture/DCTCodecTables.h"
#include "renderer/terraintexture/DXTCodec.h"
#include "tools/vonostamp/InverseDCT.h"

// ---- Huffman tables

void kyHuffmanDecodeTable::Build(const uint8_t newCounts[17], const uint8_t newSymbols[256]) {
  std::memcpy(counts, newCounts, sizeof(counts));
  std::memcpy(symbols, newSymbols, sizeof(symbols));
  std::memset(lookLength, 0, sizeof(lookLength));
  std::memset(lookSymbol, 0, sizeof(lookSymbol));
  std::memset(limit, 0, sizeof(limit));
  firstCode[0] = -1;
  firstIndex[0] = 0;
  int code = 0;
  int index = 0;
  for (int length = 1; length <= 16; length++) {
    const int n = counts[length];
    // A table that announces more than 256 codes keeps the ones that have a symbol.
    const int usable = index + n <= 256 ? n : 256 - index;
    if (usable <= 0) {
      firstCode[length] = -1;
      firstIndex[length] = 0;
    } else {
      firstCode[length] = code;
      firstIndex[length] = index;
      if (length <= 8) {
        for (int i = 0; i < usable; i++) {
          const int from = (code + i) << (8 - length);
          const int span = 1 << (8 - length);
          for (int v = from; v < from + span && v < 256; v++) {
            lookLength[v] = static_cast<uint8_t>(length);
            lookSymbol[v] = symbols[index + i];
          }
        }
      }
      if (length <= 15) {
        const int32_t bound = (code + usable) << (16 - length);
        for (int l = length; l <= 15; l++) {
          limit[l] = bound;
        }
      }
    }
    code = (code + (usable > 0 ? usable : 0)) << 1;
    index += usable > 0 ? usable : 0;
  }
}

// ---- construction and quality

kyDCTTileCodec::kyDCTTileCodec()
    : quality{75, 75, 75},
      quantTables{nullptr, nullptr, nullptr},
      width(0),
      height(0),
      predictors{0, 0, 0, 0},
      bitCount(0),
      bitBuffer(0),
      bytesLeft(0),
      readPosition(nullptr) {
  try {
    for (uint16_t*& table : quantTables) {
      table = static_cast<uint16_t*>(Mem_AllocAligned(64 * sizeof(uint16_t), 16));
    }
  } catch (...) {
    FreeQuantTables();
    throw;
  }
  InitQuantTables(SelectedPath());
  InitHuffmanTables();
}

kyDCTTileCodec::~kyDCTTileCodec() { FreeQuantTables(); }

void kyDCTTileCodec::FreeQuantTables() {
  for (uint16_t*& table : quantTables) {
    Mem_FreeAligned(table);
    table = nullptr;
  }
}

dctTilePath_t kyDCTTileCodec::PathForFlags(int flags) {
  return static_cast<dctTilePath_t>(R_DXTPathForProcessor(flags));
}

dctTilePath_t kyDCTTileCodec::SelectedPath() {
  return PathForFlags(kyLib::sys != nullptr ? kyLib::sys->GetProcessorId() : 0);
}

void kyDCTTileCodec::InitQuantTables(dctTilePath_t path) {
  switch (path) {
    case DCT_TILE_PATH_SSE2: SetQuality_SSE2(quality[0], quality[1], quality[2]); break;
    case DCT_TILE_PATH_MMX: SetQuality_MMX(quality[0], quality[1], quality[2]); break;
    default: SetQuality(quality[0], quality[1], quality[2]); break;
  }
}

void kyDCTTileCodec::InitHuffmanTables() {
  huffman[HUFF_DC_LUMA].Build(dctLumaDCBits, dctLumaDCValues);
  huffman[HUFF_AC_LUMA].Build(dctLumaACBits, dctLumaACValues);
  huffman[HUFF_DC_CHROMA].Build(dctChromaDCBits, dctChromaDCValues);
  huffman[HUFF_AC_CHROMA].Build(dctChromaACBits, dctChromaACValues);
  huffman[HUFF_DC_ALPHA].Build(dctLumaDCBits, dctLumaDCValues);
  huffman[HUFF_AC_ALPHA].Build(dctLumaACBits, dctLumaACValues);
}

int kyDCTTileCodec::QualityToScale(int q) {
  if (q <= 0) return 5000;
  if (q > 100) return 0;
  if (q >= 50) return 200 - 2 * q;
  return 5000 / q;
}

void kyDCTTileCodec::ScaleQuantTable(uint16_t* table, const uint16_t* base, int q) {
  const int factor = QualityToScale(q) * 256 / 100;
  for (int i = 0; i < 64; i++) {
    const int v = factor * base[i] / 65536;
    table[i] = static_cast<uint16_t>(v < 1 ? 1 : v > 255 ? 255 : v);
  }
}

void kyDCTTileCodec::SetQuality(int luma, int chroma, int alpha) {
  ScaleQuantTable(quantTables[0], dctLumaQuantBase, luma);
  ScaleQuantTable(quantTables[1], dctChromaQuantBase, chroma);
  ScaleQuantTable(quantTables[2], dctLumaQuantBase, alpha);
}

void kyDCTTileCodec::SetQuality_MMX(int luma, int chroma, int alpha) {
  ScaleQuantTable_MMX(quantTables[0], dctLumaQuantBase, luma);
  ScaleQuantTable_MMX(quantTables[1], dctChromaQuantBase, chroma);
  ScaleQuantTable_MMX(quantTables[2], dctLumaQuantBase, alpha);
}

void kyDCTTileCodec::SetQuality_SSE2(int luma, int chroma, int alpha) {
  ScaleQuantTable_SSE2(quantTables[0], dctLumaQuantBase, luma);
  ScaleQuantTable_SSE2(quantTables[1], dctChromaQuantBase, chroma);
  ScaleQuantTable_SSE2(quantTables[2], dctLumaQuantBase, alpha);
}

// ---- bit reader and block decoding

// The reader's state in locals for the length of one decode; the object's fields get it back at
// the end. Waiting bits are the lowest `count` bits of the buffer, the oldest highest.
struct kyDCTTileCodec::bitReader_t {
  uint32_t buffer;
  int count;
  int left;
  const uint8_t* at;

  void Refill() {
    uint32_t bytes = 0;
    if (left >= 2) {
      bytes = static_cast<uint32_t>(at[0]) << 8 | at[1];
      at += 2;
    } else if (left == 1) {
      // The missing second byte reads as zero; the position stays on the data's last byte.
      bytes = static_cast<uint32_t>(at[0]) << 8;
    }
    buffer = buffer << 16 | bytes;
    count += 16;
    // Once negative it stays at -1 or -2, however long a damaged stream keeps asking.
    left = left > -1 ? left - 2 : left;
  }
  int Peek(int bits) const { return static_cast<int>(buffer >> (count - bits)) & ((1 << bits) - 1); }
  int Receive(int size) {
    if (count < size) {
      Refill();
    }
    const int v = Peek(size);
    count -= size;
    return v;
  }
  int ReceiveExtend(int size) {
    const int v = Receive(size);
    return v >= 1 << (size - 1) ? v : v - ((1 << size) - 1);
  }
};

namespace {

// Eight stores of 16 bytes into the 16-byte aligned scratch: a plain memset of the 128 bytes
// becomes a string instruction, whose start-up alone costs more than the stores.
typedef int16_t eightSamples_t __attribute__((vector_size(16)));

inline void ClearBlock(int16_t* c) {
  eightSamples_t* rows = static_cast<eightSamples_t*>(__builtin_assume_aligned(c, 16));
  const eightSamples_t zero = {};
  rows[0] = zero;
  rows[1] = zero;
  rows[2] = zero;
  rows[3] = zero;
  rows[4] = zero;
  rows[5] = zero;
  rows[6] = zero;
  rows[7] = zero;
}

}  // namespace

int kyDCTTileCodec::DecodeLongCode(bitReader_t& bits, const kyHuffmanDecodeTable& t) {
  if (bits.count < 16) {
    bits.Refill();
  }
  const int32_t peek = bits.Peek(16);
  int length = 9;
  for (int l = 9; l <= 15; l++) {
    length += peek >= t.limit[l];
  }
  bits.count -= length;
  const int32_t code = peek >> (16 - length);
  const int32_t position = code - t.firstCode[length];
  // A code that belongs to no symbol (damaged data) is symbol 0.
  if (t.firstCode[length] < 0 || position < 0 || position >= t.counts[length] ||
      t.firstIndex[length] + position > 255) {
    return 0;
  }
  return t.symbols[t.firstIndex[length] + position];
}

inline int kyDCTTileCodec::DecodeSymbol(bitReader_t& bits, const kyHuffmanDecodeTable& t) {
  if (bits.count < 8) {
    bits.Refill();
  }
  const int look = bits.Peek(8);
  const int length = t.lookLength[look];
  if (length != 0) {
    bits.count -= length;
    return t.lookSymbol[look];
  }
  return DecodeLongCode(bits, t);
}

inline void kyDCTTileCodec::DecodeBlock(bitReader_t& bits, int16_t* c, const kyHuffmanDecodeTable& dc,
                                        const kyHuffmanDecodeTable& ac, int& predictor) {
  ClearBlock(c);
  const int s = DecodeSymbol(bits, dc);
  const int difference = s > 0 ? bits.ReceiveExtend(s) : 0;
  // Unsigned so that a damaged stream may push the predictor anywhere without overflow.
  predictor = static_cast<int>(static_cast<unsigned>(predictor) + static_cast<unsigned>(difference));
  c[0] = static_cast<int16_t>(static_cast<uint16_t>(predictor));
  for (int k = 1; k < 64; k++) {
    const int rs = DecodeSymbol(bits, ac);
    k += rs >> 4;
    const int size = rs & 15;
    if (size != 0) {
      // k is at most 78 here: the zig-zag table's tail sends an overlong run to position 63.
      c[dctZigZag[k]] = static_cast<int16_t>(bits.ReceiveExtend(size));
    } else if (rs >> 4 != 15) {
      break;
    }
  }
}

void kyDCTTileCodec::DecodeMacroBlockCoefficients(bitReader_t& bits, bool alpha) {
  for (int i = 0; i < 4; i++) {
    DecodeBlock(bits, scratch[i], huffman[HUFF_DC_LUMA], huffman[HUFF_AC_LUMA], predictors[0]);
  }
  DecodeBlock(bits, scratch[4], huffman[HUFF_DC_CHROMA], huffman[HUFF_AC_CHROMA], predictors[1]);
  DecodeBlock(bits, scratch[5], huffman[HUFF_DC_CHROMA], huffman[HUFF_AC_CHROMA], predictors[2]);
  if (alpha) {
    for (int i = 6; i < 10; i++) {
      DecodeBlock(bits, scratch[i], huffman[HUFF_DC_ALPHA], huffman[HUFF_AC_ALPHA], predictors[3]);
    }
  }
}

// ---- macroblocks and images

namespace {

// Plain clamping in place of a saturation table: branch-free, so the loops below vectorise.
inline uint8_t Clamp255(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

void kyDCTTileCodec::YCoCgToRGB(uint8_t* texels, int pitch, bool alpha) const {
  // Block by block: within one luma block a texel's chroma sample is a shift away.
  for (int b = 0; b < 4; b++) {
    const int16_t* co = scratch[4] + (b >> 1) * 32 + (b & 1) * 4;
    const int16_t* cg = scratch[5] + (b >> 1) * 32 + (b & 1) * 4;
    uint8_t* block = texels + (b >> 1) * 8 * pitch + (b & 1) * 32;
    for (int y = 0; y < 8; y++) {
      const int16_t* ys = scratch[b] + y * 8;
      const int16_t* as = scratch[6 + b] + y * 8;
      const int16_t* cos = co + (y >> 1) * 8;
      const int16_t* cgs = cg + (y >> 1) * 8;
      uint8_t* p = block + y * pitch;
      for (int x = 0; x < 8; x++, p += 4) {
        const int Y = ys[x], Co = cos[x >> 1], Cg = cgs[x >> 1];
        p[0] = Clamp255(Y + Co - Cg + 128);
        p[1] = Clamp255(Y + Cg + 128);
        p[2] = Clamp255(Y - Co - Cg + 128);
        p[3] = alpha ? Clamp255(as[x] + 128) : 255;
      }
    }
  }
}

template <dctTilePath_t path, bool alpha>
void kyDCTTileCodec::DecodeMacroBlock(bitReader_t& bits, uint8_t* texels, int pitch) {
  DecodeMacroBlockCoefficients(bits, alpha);
  const int blocks = alpha ? 10 : 6;
  for (int i = 0; i < blocks; i++) {
    const uint16_t* table = quantTables[i < 4 ? 0 : i < 6 ? 1 : 2];
    if (path == DCT_TILE_PATH_SSE2) {
      InverseDCT8x8_SSE2(scratch[i], table, scratch[i]);
    } else if (path == DCT_TILE_PATH_MMX) {
      InverseDCT8x8_MMX(scratch[i], table, scratch[i]);
    } else {
      InverseDCT8x8(scratch[i], table, scratch[i]);
    }
  }
  if (path == DCT_TILE_PATH_SSE2) {
    YCoCgToRGB_SSE2(scratch[0], texels, pitch, alpha);
  } else if (path == DCT_TILE_PATH_MMX) {
    YCoCgToRGB_MMX(scratch[0], texels, pitch, alpha);
  } else {
    YCoCgToRGB(texels, pitch, alpha);
  }
}

void kyDCTTileCodec::Begin(const uint8_t* data, int w, int h, int dataSize) {
  width = w;
  height = h;
  predictors[0] = predictors[1] = predictors[2] = predictors[3] = 0;
  bitCount = 0;
  bitBuffer = 0;
  bytesLeft = dataSize > 0 ? dataSize : 0;
  readPosition = data;
}

template <dctTilePath_t path, bool alpha>
bool kyDCTTileCodec::DecodeImage(const uint8_t* data, uint8_t* rgba, int w, int h, int dataSize) {
  Begin(data, w, h, dataSize);
  bitReader_t bits{bitBuffer, bitCount, bytesLeft, readPosition};
  if (w > 0 && h > 0) {
    const size_t pitch = static_cast<size_t>(w) * 4;
    alignas(16) uint8_t unit[16 * 16 * 4];
    for (int my = 0; my < h; my += 16) {
      for (int mx = 0; mx < w; mx += 16) {
        uint8_t* at = rgba + my * pitch + static_cast<size_t>(mx) * 4;
        const int cols = w - mx < 16 ? w - mx : 16;
        const int rows = h - my < 16 ? h - my : 16;
        // The SIMD paths write whole macroblocks in place; an edge macroblock of an image whose
        // size is not a multiple of 16 goes through the scratch, as every one does on the generic
        // path, so nothing past the image is written.
        if (path != DCT_TILE_PATH_GENERIC && cols == 16 && rows == 16) {
          DecodeMacroBlock<path, alpha>(bits, at, static_cast<int>(pitch));
          continue;
        }
        DecodeMacroBlock<path, alpha>(bits, unit, 64);
        for (int r = 0; r < rows; r++) {
          std::memcpy(at + r * pitch, unit + r * 64, static_cast<size_t>(cols) * 4);
        }
      }
    }
  }
  bitBuffer = bits.buffer;
  bitCount = bits.count;
  bytesLeft = bits.left;
  readPosition = bits.at;
  return true;
}

bool kyDCTTileCodec::DecodeImageRGB(const uint8_t* d, uint8_t* o, int w, int h, int n) {
  return DecodeImage<DCT_TILE_PATH_GENERIC, false>(d, o, w, h, n);
}
bool kyDCTTileCodec::DecodeImageRGB_MMX(const uint8_t* d, uint8_t* o, int w, int h, int n) {
  return DecodeImage<DCT_TILE_PATH_MMX, false>(d, o, w, h, n);
}
bool kyDCTTileCodec::DecodeImageRGB_SSE2(const uint8_t* d, uint8_t* o, int w, int h, int n) {
  return DecodeImage<DCT_TILE_PATH_SSE2, false>(d, o, w, h, n);
}
bool kyDCTTileCodec::DecodeImageRGBA(const uint8_t* d, uint8_t* o, int w, int h, int n) {
  return DecodeImage<DCT_TILE_PATH_GENERIC, true>(d, o, w, h, n);
}
bool kyDCTTileCodec::DecodeImageRGBA_MMX(const uint8_t* d, uint8_t* o, int w, int h, int n) {
  return DecodeImage<DCT_TILE_PATH_MMX, true>(d, o, w, h, n);
}
bool kyDCTTileCodec::DecodeImageRGBA_SSE2(const uint8_t* d, uint8_t* o, int w, int h, int n) {
  return DecodeImage<DCT_TILE_PATH_SSE2, true>(d, o, w, h, n);
}

bool kyDCTTileCodec::DecodeTileRecord(const uint8_t* record, int recordSize, int tileType, uint8_t* rgba, int w,
                                      int h) {
  if ((tileType != 1 && tileType != 2) || recordSize < 3) {
    return false;
  }
  const uint8_t* data = record + 3;
  const int n = recordSize - 3;
  const bool alpha = tileType == 2;
  switch (SelectedPath()) {
    case DCT_TILE_PATH_SSE2:
      SetQuality_SSE2(record[0], record[1], record[2]);
      return alpha ? DecodeImageRGBA_SSE2(data, rgba, w, h, n) : DecodeImageRGB_SSE2(data, rgba, w, h, n);
    case DCT_TILE_PATH_MMX:
      SetQuality_MMX(record[0], record[1], record[2]);
      return alpha ? DecodeImageRGBA_MMX(data, rgba, w, h, n) : DecodeImageRGB_MMX(data, rgba, w, h, n);
    default:
      SetQuality(record[0], record[1], record[2]);
      return alpha ? DecodeImageRGBA(data, rgba, w, h, n) : DecodeImageRGB(data, rgba, w, h, n);
  }
}
