// Decoding side of the DCT tile codec: a 16-bit-refill bit reader over the coded bytes, symbol
// decoding through 8-bit look-ahead and 16-bit limits, block and macroblock reconstruction, and the
// byte conversion through the range-limit table.
#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "renderer/imagefilters/PixelPacking.h"
#include "renderer/terraintexture/DCTCodec.h"
#include "renderer/terraintexture/DCTCodecTables.h"
#include "renderer/terraintexture/DCTTransform.h"

kyDCTDecoder::kyDCTDecoder(int luma, int chroma, int alpha) : kyDCTCodec(luma, chroma, alpha) {
  // rangeLimit[256 + i] is T[i]: 0 below 0, identity to 255, 255 to 639, 0 to 1023, then the
  // identity again (i - 1024) to 1151, so values just past 1023 wrap as the transform's do.
  for (int i = -256; i <= 1151; i++) {
    int v;
    if (i < 0) v = 0;
    else if (i <= 255) v = i;
    else if (i <= 639) v = 255;
    else if (i <= 1023) v = 0;
    else v = i - 1024;
    rangeLimit[256 + i] = static_cast<uint8_t>(v);
  }
  BuildWideLookAhead(lumaDC, wideLookAhead[WIDE_LUMA_DC]);
  BuildWideLookAhead(lumaAC, wideLookAhead[WIDE_LUMA_AC]);
  BuildWideLookAhead(chromaDC, wideLookAhead[WIDE_CHROMA_DC]);
  BuildWideLookAhead(chromaAC, wideLookAhead[WIDE_CHROMA_AC]);
  BuildWideLookAhead(alphaDC, wideLookAhead[WIDE_ALPHA_DC]);
  BuildWideLookAhead(alphaAC, wideLookAhead[WIDE_ALPHA_AC]);
}

void kyDCTDecoder::BuildWideLookAhead(const dctHuffTable_t& t, uint16_t* wide) {
  // The search's length grows with the 16-bit pattern, so a prefix whose lowest and highest
  // continuations give one length of at most 11 gives it for all of them, and the code (the top
  // `length` bits) with it: the entry is what the search returns for any stream there.
  for (int prefix = 0; prefix < 2048; prefix++) {
    wide[prefix] = 0;
    int result[2];
    int consumed[2];
    for (int end = 0; end < 2; end++) {
      bitAccumulator = static_cast<uint32_t>(prefix << 5 | (end ? 31 : 0));
      bitCount = 16;
      const int peek8 = prefix >> 3;
      if (t.lookAheadLength[peek8] != 0) {
        result[end] = t.lookAheadSymbol[peek8];
        consumed[end] = t.lookAheadLength[peek8];
      } else {
        result[end] = SearchSymbol(t);
        consumed[end] = 16 - bitCount;
      }
    }
    if (consumed[0] == consumed[1] && consumed[0] <= 11 && result[0] == result[1]) {
      wide[prefix] = static_cast<uint16_t>(consumed[0] << 8 | result[0]);
    }
  }
  bitAccumulator = 0;
  bitCount = 0;
}

void kyDCTDecoder::BeginDecode(const uint8_t* coded, int width, int height, int codedBytes) {
  imageWidth = width;
  imageHeight = height;
  data = const_cast<uint8_t*>(coded);
  byteCount = codedBytes < 0 ? 0 : codedBytes;
  predictorY = predictorCo = predictorCg = predictorA = 0;
  bitCount = 0;
  bitAccumulator = 0;
}

inline void kyDCTDecoder::Refill() {
  uint32_t bytes;
  if (byteCount >= 2) {
    bytes = (static_cast<uint32_t>(data[0]) << 8) | data[1];
    data += 2;
  } else if (byteCount == 1) {
    // The last byte twice; its second copy is filler a valid stream never consumes.
    bytes = (static_cast<uint32_t>(data[0]) << 8) | data[0];
  } else {
    bytes = 0;
  }
  bitAccumulator = (bitAccumulator << 16) | bytes;
  bitCount += 16;
  byteCount = byteCount > 0 ? byteCount - 2 : byteCount;
}

inline int kyDCTDecoder::DecodeSymbol(const dctHuffTable_t& t, const uint16_t* wide) {
  if (bitCount < 11) {
    Refill();
  }
  const uint16_t entry = wide[(bitAccumulator >> (bitCount - 11)) & 0x7FF];
  if (entry != 0) {
    bitCount -= entry >> 8;
    return entry & 0xFF;
  }
  const int peek8 = static_cast<int>((bitAccumulator >> (bitCount - 8)) & 0xFF);
  if (t.lookAheadLength[peek8] != 0) {
    bitCount -= t.lookAheadLength[peek8];
    return t.lookAheadSymbol[peek8];
  }
  return SearchSymbol(t);
}

int kyDCTDecoder::SearchSymbol(const dctHuffTable_t& t) {
  if (bitCount < 16) {
    Refill();
  }
  const uint32_t p = (bitAccumulator >> (bitCount - 16)) & 0xFFFF;
  int length = 9;
  for (int l = 9; l <= 15; l++) {
    length += p >= t.limit[l];
  }
  bitCount -= length;
  const int32_t code = static_cast<int32_t>(p >> (16 - length));
  // A pattern that matches no code (damaged data) decodes as symbol 0.
  if (t.firstCode[length] < 0 || code < t.firstCode[length] || code > t.lastCode[length]) {
    return 0;
  }
  const int index = code - t.firstCode[length] + t.firstSymbol[length];
  return index < 256 ? t.values[index] : 0;
}

inline int kyDCTDecoder::ReceiveExtend(int size) {
  if (size == 0) {
    return 0;
  }
  if (bitCount < size) {
    Refill();
  }
  const int x = static_cast<int>((bitAccumulator >> (bitCount - size)) & ((1u << size) - 1));
  bitCount -= size;
  return x < (1 << (size - 1)) ? x - (1 << size) + 1 : x;
}

void kyDCTDecoder::DecodeBlock(int16_t c[64], const dctHuffTable_t& dc, const dctHuffTable_t& ac,
                               int32_t& predictor, const uint16_t* wideDC, const uint16_t* wideAC) {
  std::memset(c, 0, 64 * sizeof(int16_t));
  const int s = DecodeSymbol(dc, wideDC) & 15;
  // Wrapping in unsigned arithmetic: a damaged stream can push the predictor anywhere.
  predictor = static_cast<int32_t>(static_cast<uint32_t>(predictor) + static_cast<uint32_t>(ReceiveExtend(s)));
  c[0] = static_cast<int16_t>(static_cast<uint16_t>(predictor));
  for (int k = 1; k <= 63; k++) {
    const int symbol = DecodeSymbol(ac, wideAC);
    const int r = symbol >> 4;
    const int size = symbol & 15;
    k += r;
    if (size > 0) {
      c[dctZigZag[k]] = static_cast<int16_t>(ReceiveExtend(size));
    } else if (r < 15) {
      break;
    }
  }
}

namespace {

// Copies the part of a unit that lies inside the image into the destination.
void CopyUnit(const uint8_t* unit, int size, int pixelBytes, uint8_t* out, int width, int height, int x0, int y0) {
  const int cols = width - x0 < size ? width - x0 : size;
  const int rows = height - y0 < size ? height - y0 : size;
  for (int r = 0; r < rows; r++) {
    std::memcpy(out + (static_cast<long>(y0 + r) * width + x0) * pixelBytes, unit + r * size * pixelBytes,
                static_cast<size_t>(cols) * pixelBytes);
  }
}

}  // namespace

namespace {

// RangeLimit of eight 16-bit lanes: (128 + x) & 1023 kept up to 255, 255 up to 639, else 0. Sums
// of samples wrap in 16 bits, which keeps them modulo 1024 as the scalar sums are.
inline __m128i RangeLimit8(__m128i x) {
  const __m128i m = _mm_and_si128(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(1023));
  const __m128i above = _mm_cmpgt_epi16(m, _mm_set1_epi16(255));
  const __m128i saturated = _mm_andnot_si128(_mm_cmpgt_epi16(m, _mm_set1_epi16(639)), _mm_set1_epi16(255));
  return _mm_or_si128(_mm_andnot_si128(above, m), _mm_and_si128(above, saturated));
}

// Four chroma samples, each repeated for its two pixels.
inline __m128i WidenChroma(const int16_t* s) {
  const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
  return _mm_unpacklo_epi16(v, v);
}

// A block row (eight pixels) a step, its chroma row shared by two block rows; rows of the 16 x 16
// pixels lie pitch bytes apart.
template <kyDCTDecoder::outputKind_t kind>
void ConvertMacroblockSSE2(const int16_t y[4][64], const int16_t co[64], const int16_t cg[64], const int16_t a[4][64],
                           uint8_t* unit, ptrdiff_t pitch) {
  const __m128i opaque = _mm_set1_epi16(255);
  for (int b = 0; b < 4; b++) {
    const int16_t* chromaCo = co + (b >> 1) * 32 + (b & 1) * 4;
    const int16_t* chromaCg = cg + (b >> 1) * 32 + (b & 1) * 4;
    uint8_t* block = unit + (b >> 1) * 8 * pitch + (b & 1) * 8 * 4;
    for (int r = 0; r < 8; r++) {
      const __m128i Y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y[b] + r * 8));
      const __m128i Co = WidenChroma(chromaCo + (r >> 1) * 8);
      const __m128i Cg = WidenChroma(chromaCg + (r >> 1) * 8);
      uint8_t* p = block + r * pitch;
      if (kind == kyDCTDecoder::OUTPUT_YCOCG) {
        R_StorePixels8(RangeLimit8(Y), RangeLimit8(Co), RangeLimit8(Cg), opaque, p);
        continue;
      }
      const __m128i alpha = kind == kyDCTDecoder::OUTPUT_RGBA
                                ? RangeLimit8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a[b] + r * 8)))
                                : opaque;
      R_StorePixels8(RangeLimit8(_mm_sub_epi16(_mm_add_epi16(Y, Co), Cg)), RangeLimit8(_mm_add_epi16(Y, Cg)),
                   RangeLimit8(_mm_sub_epi16(_mm_sub_epi16(Y, Co), Cg)), alpha, p);
    }
  }
}

void ConvertMacroblockInto(kyDCTDecoder::outputKind_t kind, const int16_t y[4][64], const int16_t co[64],
                           const int16_t cg[64], const int16_t a[4][64], uint8_t* dst, ptrdiff_t pitch) {
  switch (kind) {
    case kyDCTDecoder::OUTPUT_RGB: ConvertMacroblockSSE2<kyDCTDecoder::OUTPUT_RGB>(y, co, cg, a, dst, pitch); break;
    case kyDCTDecoder::OUTPUT_RGBA: ConvertMacroblockSSE2<kyDCTDecoder::OUTPUT_RGBA>(y, co, cg, a, dst, pitch); break;
    case kyDCTDecoder::OUTPUT_YCOCG: ConvertMacroblockSSE2<kyDCTDecoder::OUTPUT_YCOCG>(y, co, cg, a, dst, pitch); break;
  }
}

}  // namespace

void kyDCTDecoder::ConvertMacroblock(outputKind_t kind, const int16_t y[4][64], const int16_t co[64],
                                     const int16_t cg[64], const int16_t a[4][64], uint8_t* unit) {
  ConvertMacroblockInto(kind, y, co, cg, a, unit, 16 * 4);
}

void kyDCTDecoder::ConvertMacroblockReference(outputKind_t kind, const int16_t y[4][64], const int16_t co[64],
                                              const int16_t cg[64], const int16_t a[4][64], uint8_t* unit) {
  for (int py = 0; py < 16; py++) {
    for (int px = 0; px < 16; px++) {
      const int b = (py >> 3) * 2 + (px >> 3);
      const int Y = y[b][(py & 7) * 8 + (px & 7)];
      const int Co = co[(py >> 1) * 8 + (px >> 1)];
      const int Cg = cg[(py >> 1) * 8 + (px >> 1)];
      uint8_t* p = unit + (py * 16 + px) * 4;
      if (kind == OUTPUT_YCOCG) {
        p[0] = RangeLimit(Y);
        p[1] = RangeLimit(Co);
        p[2] = RangeLimit(Cg);
        p[3] = 255;
      } else {
        p[0] = RangeLimit(Y + Co - Cg);
        p[1] = RangeLimit(Y + Cg);
        p[2] = RangeLimit(Y - Co - Cg);
        p[3] = kind == OUTPUT_RGBA ? RangeLimit(a[b][(py & 7) * 8 + (px & 7)]) : 255;
      }
    }
  }
}

bool kyDCTDecoder::DecodeMacroblocks(uint8_t* out, int width, int height, outputKind_t kind) {
  uint8_t unit[16 * 16 * 4];
  int16_t y[4][64];
  int16_t a[4][64];
  int16_t co[64];
  int16_t cg[64];
  for (int my = 0; my < height; my += 16) {
    for (int mx = 0; mx < width; mx += 16) {
      for (int i = 0; i < 4; i++) {
        DecodeBlock(y[i], lumaDC, lumaAC, predictorY, wideLookAhead[WIDE_LUMA_DC], wideLookAhead[WIDE_LUMA_AC]);
      }
      DecodeBlock(co, chromaDC, chromaAC, predictorCo, wideLookAhead[WIDE_CHROMA_DC], wideLookAhead[WIDE_CHROMA_AC]);
      DecodeBlock(cg, chromaDC, chromaAC, predictorCg, wideLookAhead[WIDE_CHROMA_DC], wideLookAhead[WIDE_CHROMA_AC]);
      for (int i = 0; i < 4; i++) {
        R_IDCTFloat(y[i], lumaTable, y[i]);
      }
      R_IDCTFloat(co, chromaTable, co);
      R_IDCTFloat(cg, chromaTable, cg);
      if (kind == OUTPUT_RGBA) {
        for (int i = 0; i < 4; i++) {
          DecodeBlock(a[i], alphaDC, alphaAC, predictorA, wideLookAhead[WIDE_ALPHA_DC], wideLookAhead[WIDE_ALPHA_AC]);
          R_IDCTFloat(a[i], alphaTable, a[i]);
        }
      }
      if (mx + 16 <= width && my + 16 <= height) {
        // A macroblock inside the image goes straight to its place.
        const ptrdiff_t pitch = static_cast<ptrdiff_t>(width) * 4;
        ConvertMacroblockInto(kind, y, co, cg, a, out + my * pitch + mx * 4, pitch);
        continue;
      }
      ConvertMacroblock(kind, y, co, cg, a, unit);
      CopyUnit(unit, 16, 4, out, width, height, mx, my);
    }
  }
  return true;
}

bool kyDCTDecoder::DecodeYCoCg(const uint8_t* coded, uint8_t* rgba, int width, int height, int codedBytes) {
  BeginDecode(coded, width, height, codedBytes);
  return DecodeMacroblocks(rgba, width, height, OUTPUT_RGB);
}

bool kyDCTDecoder::DecodeYCoCgA(const uint8_t* coded, uint8_t* rgba, int width, int height, int codedBytes) {
  BeginDecode(coded, width, height, codedBytes);
  return DecodeMacroblocks(rgba, width, height, OUTPUT_RGBA);
}

bool kyDCTDecoder::DecodeToYCoCg(const uint8_t* coded, uint8_t* ycocg, int width, int height, int codedBytes) {
  BeginDecode(coded, width, height, codedBytes);
  return DecodeMacroblocks(ycocg, width, height, OUTPUT_YCOCG);
}

void kyDCTDecoder::DecodeGreyBlock(uint8_t* grey, int pitch) {
  int16_t block[64];
  DecodeBlock(block, lumaDC, lumaAC, predictorY, wideLookAhead[WIDE_LUMA_DC], wideLookAhead[WIDE_LUMA_AC]);
  R_IDCTFloat(block, lumaTable, block);
  for (int r = 0; r < 8; r++) {
    for (int c = 0; c < 8; c++) {
      grey[r * pitch + c] = RangeLimit(block[r * 8 + c]);
    }
  }
}

void kyDCTDecoder::DecodeLumaRefinementBlock(uint8_t* rgba, int pitch) {
  int16_t block[64];
  DecodeBlock(block, lumaDC, lumaAC, predictorY, wideLookAhead[WIDE_LUMA_DC], wideLookAhead[WIDE_LUMA_AC]);
  R_IDCTFloat(block, lumaTable, block);
  for (int r = 0; r < 8; r++) {
    for (int c = 0; c < 8; c++) {
      uint8_t& p = rgba[r * pitch + c * 4];
      p = RangeLimit(p + block[r * 8 + c]);
    }
  }
}

bool kyDCTDecoder::DecodeGrey(const uint8_t* coded, uint8_t* grey, int width, int height, int codedBytes) {
  BeginDecode(coded, width, height, codedBytes);
  uint8_t unit[64];
  for (int by = 0; by < height; by += 8) {
    for (int bx = 0; bx < width; bx += 8) {
      DecodeGreyBlock(unit, 8);
      CopyUnit(unit, 8, 1, grey, width, height, bx, by);
    }
  }
  return true;
}

bool kyDCTDecoder::DecodeLumaRefinement(const uint8_t* coded, uint8_t* rgba, int width, int height,
                                        int codedBytes) {
  BeginDecode(coded, width, height, codedBytes);
  for (int by = 0; by < height; by += 8) {
    for (int bx = 0; bx < width; bx += 8) {
      uint8_t* at = rgba + (static_cast<long>(by) * width + bx) * 4;
      if (bx + 8 <= width && by + 8 <= height) {
        DecodeLumaRefinementBlock(at, width * 4);
        continue;
      }
      // A block cut by the image edge works on a copy of the part inside it.
      uint8_t unit[8 * 8 * 4] = {};
      const int cols = width - bx < 8 ? width - bx : 8;
      const int rows = height - by < 8 ? height - by : 8;
      for (int r = 0; r < rows; r++) {
        std::memcpy(unit + r * 32, at + static_cast<long>(r) * width * 4, static_cast<size_t>(cols) * 4);
      }
      DecodeLumaRefinementBlock(unit, 8 * 4);
      CopyUnit(unit, 8, 4, rgba, width, height, bx, by);
    }
  }
  return true;
}
