// Decoding side of the DCT tile codec: a 64-bit bit reader with a look-ahead that decodes most
// symbols together with their extra bits, beside the plain 16-bit-refill reader with 8-bit
// look-ahead and 16-bit limits it must agree with; block and macroblock reconstruction, and the
// byte conversion through the range limit.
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
  BuildFusedLookAhead(lumaDC, fusedLookAhead[0]);
  BuildFusedLookAhead(lumaAC, fusedLookAhead[1]);
  BuildFusedLookAhead(chromaDC, fusedLookAhead[2]);
  BuildFusedLookAhead(chromaAC, fusedLookAhead[3]);
}

namespace {

constexpr int FUSED_BITS = 11;
// A look-ahead entry: bits 0..4 the bits it consumes (0: no entry), bit 5 set for a value entry;
// a value entry holds the run in bits 8..11 and the extended value in bits 16..31, a symbol entry
// the symbol in bits 8..15.
constexpr uint32_t FUSED_VALUE = 32;

// The search over a 16-bit pattern p: the symbol, with the code length in length. A pattern that
// matches no code (damaged data) decodes as symbol 0.
int SearchCode(const dctHuffTable_t& t, uint32_t p, int& length) {
  length = 9;
  for (int l = 9; l <= 15; l++) {
    length += p >= t.limit[l];
  }
  const int32_t code = static_cast<int32_t>(p >> (16 - length));
  if (t.firstCode[length] < 0 || code < t.firstCode[length] || code > t.lastCode[length]) {
    return 0;
  }
  const int index = code - t.firstCode[length] + t.firstSymbol[length];
  return index < 256 ? t.values[index] : 0;
}

// The 8-bit look-ahead, else the search, on a 16-bit pattern.
int LookUpCode(const dctHuffTable_t& t, uint32_t p, int& length) {
  const int peek8 = static_cast<int>(p >> 8);
  if (t.lookAheadLength[peek8] != 0) {
    length = t.lookAheadLength[peek8];
    return t.lookAheadSymbol[peek8];
  }
  return SearchCode(t, p, length);
}

// x read as `size` extra bits, extended to the signed difference.
inline int Extend(int x, int size) { return x < (1 << (size - 1)) ? x - (1 << size) + 1 : x; }

}  // namespace

void kyDCTDecoder::BuildFusedLookAhead(const dctHuffTable_t& t, uint32_t* fused) {
  // The search's length grows with the 16-bit pattern, so a prefix whose lowest and highest
  // continuations give one length of at most FUSED_BITS gives it for all of them, and the code (the
  // top `length` bits) with it: the entry is what the search returns for any stream there.
  const int spare = 16 - FUSED_BITS;
  for (int prefix = 0; prefix < (1 << FUSED_BITS); prefix++) {
    fused[prefix] = 0;
    int length[2];
    int symbol[2];
    for (int end = 0; end < 2; end++) {
      const uint32_t p = static_cast<uint32_t>(prefix << spare | (end ? (1 << spare) - 1 : 0));
      symbol[end] = LookUpCode(t, p, length[end]);
    }
    if (length[0] != length[1] || symbol[0] != symbol[1] || length[0] > FUSED_BITS) {
      continue;
    }
    const int size = symbol[0] & 15;
    const int total = length[0] + size;
    if (total > FUSED_BITS) {
      fused[prefix] = static_cast<uint32_t>(length[0] | symbol[0] << 8);
      continue;
    }
    const int value = size ? Extend((prefix >> (FUSED_BITS - total)) & ((1 << size) - 1), size) : 0;
    fused[prefix] = static_cast<uint32_t>(total) | FUSED_VALUE | static_cast<uint32_t>(symbol[0] >> 4) << 8 |
                    static_cast<uint32_t>(static_cast<uint16_t>(value)) << 16;
  }
}

void kyDCTDecoder::BeginDecode(const uint8_t* coded, int width, int height, int codedBytes) {
  imageWidth = width;
  imageHeight = height;
  data = const_cast<uint8_t*>(coded);
  byteCount = codedBytes < 0 ? 0 : codedBytes;
  predictorY = predictorCo = predictorCg = predictorA = 0;
  bitCount = 0;
  bitAccumulator = 0;
  wide.acc = 0;
  wide.bits = 0;
  wide.tail = byteCount & 1;
  wide.pos = coded;
  wide.end = coded + byteCount;
}

// The plain reader: 16 bits a refill into the codec's accumulator.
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

inline int kyDCTDecoder::PlainSymbol(const dctHuffTable_t& t) {
  if (bitCount < 8) {
    Refill();
  }
  const int peek8 = static_cast<int>((bitAccumulator >> (bitCount - 8)) & 0xFF);
  if (t.lookAheadLength[peek8] != 0) {
    bitCount -= t.lookAheadLength[peek8];
    return t.lookAheadSymbol[peek8];
  }
  if (bitCount < 16) {
    Refill();
  }
  int length;
  const int symbol = SearchCode(t, (bitAccumulator >> (bitCount - 16)) & 0xFFFF, length);
  bitCount -= length;
  return symbol;
}

inline int kyDCTDecoder::PlainExtend(int size) {
  if (size == 0) {
    return 0;
  }
  if (bitCount < size) {
    Refill();
  }
  const int x = static_cast<int>((bitAccumulator >> (bitCount - size)) & ((1u << size) - 1));
  bitCount -= size;
  return Extend(x, size);
}

namespace {

// The 64-bit reader: at least 57 bits held after a refill, eight bytes a load while eight remain
// and one at a time before the end, where the stream goes on as the plain reader's does.
inline void WideRefill(uint64_t& acc, int& bits, int& tail, const uint8_t*& pos, const uint8_t* end) {
  if (end - pos >= 8) {
    uint64_t next;
    std::memcpy(&next, pos, 8);
    acc |= __builtin_bswap64(next) >> bits;
    pos += (63 - bits) >> 3;
    bits |= 56;
    return;
  }
  while (bits <= 56) {
    uint64_t byte = 0;
    if (pos < end) {
      byte = *pos++;
    } else if (tail) {
      byte = end[-1];
      tail = 0;
    }
    acc |= byte << (56 - bits);
    bits += 8;
  }
}

// Symbols on the 64-bit reader, which holds at least 32 bits: a value entry has been taken by the
// caller; a symbol entry, the 8-bit look-ahead or the search give the symbol, then its extra bits.
struct wideReader_t {
  uint64_t acc;
  int bits;
  int tail;
  const uint8_t* pos;
  const uint8_t* end;

  void Consume(int n) {
    acc <<= n;
    bits -= n;
  }
  void Ensure32() {
    if (bits < 32) {
      WideRefill(acc, bits, tail, pos, end);
    }
  }
  int Symbol(const dctHuffTable_t& t, uint32_t entry) {
    if (entry != 0) {
      Consume(entry & 31);
      return (entry >> 8) & 0xFF;
    }
    int length;
    const int symbol = LookUpCode(t, static_cast<uint32_t>(acc >> 48), length);
    Consume(length);
    return symbol;
  }
  int Extra(int size) {
    if (size == 0) {
      return 0;
    }
    const int x = static_cast<int>(acc >> (64 - size));
    Consume(size);
    return Extend(x, size);
  }
};

}  // namespace

template <bool plain>
inline void kyDCTDecoder::DecodeBlock(wideBits_t& reader, int16_t c[64], int channel, int32_t& predictor) {
  const dctHuffTable_t& dc = channel == 0 ? lumaDC : channel == 1 ? chromaDC : alphaDC;
  const dctHuffTable_t& ac = channel == 0 ? lumaAC : channel == 1 ? chromaAC : alphaAC;
  std::memset(c, 0, 64 * sizeof(int16_t));
  if (plain) {
    const int s = PlainSymbol(dc) & 15;
    // Wrapping in unsigned arithmetic: a damaged stream can push the predictor anywhere.
    predictor = static_cast<int32_t>(static_cast<uint32_t>(predictor) + static_cast<uint32_t>(PlainExtend(s)));
    c[0] = static_cast<int16_t>(static_cast<uint16_t>(predictor));
    for (int k = 1; k <= 63; k++) {
      const int symbol = PlainSymbol(ac);
      const int r = symbol >> 4;
      const int size = symbol & 15;
      k += r;
      if (size > 0) {
        c[dctZigZag[k]] = static_cast<int16_t>(PlainExtend(size));
      } else if (r < 15) {
        break;
      }
    }
    return;
  }
  const uint32_t* fusedDC = fusedLookAhead[channel == 1 ? 2 : 0];
  const uint32_t* fusedAC = fusedLookAhead[channel == 1 ? 3 : 1];
  wideReader_t r{reader.acc, reader.bits, reader.tail, reader.pos, reader.end};
  r.Ensure32();
  uint32_t e = fusedDC[r.acc >> (64 - FUSED_BITS)];
  int difference;
  if (e & FUSED_VALUE) {
    r.Consume(e & 31);
    difference = static_cast<int32_t>(e) >> 16;
  } else {
    difference = r.Extra(r.Symbol(dc, e) & 15);
  }
  predictor = static_cast<int32_t>(static_cast<uint32_t>(predictor) + static_cast<uint32_t>(difference));
  c[0] = static_cast<int16_t>(static_cast<uint16_t>(predictor));
  for (int k = 1; k <= 63; k++) {
    r.Ensure32();
    e = fusedAC[r.acc >> (64 - FUSED_BITS)];
    if (e & FUSED_VALUE) {
      r.Consume(e & 31);
      const int run = (e >> 8) & 15;
      const int value = static_cast<int32_t>(e) >> 16;
      k += run;
      if (value != 0) {
        c[dctZigZag[k]] = static_cast<int16_t>(value);
      } else if (run < 15) {
        break;
      }
      continue;
    }
    const int symbol = r.Symbol(ac, e);
    const int run = symbol >> 4;
    const int size = symbol & 15;
    k += run;
    if (size > 0) {
      c[dctZigZag[k]] = static_cast<int16_t>(r.Extra(size));
    } else if (run < 15) {
      break;
    }
  }
  reader = wideBits_t{r.acc, r.bits, r.tail, r.pos, r.end};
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

// Samples of at most 170 either way keep every sum of three of them within -512..511, where the
// range limit is the packs' saturation of 128 + x (0 below, 255 above): the common case, in which
// the conversion skips the limit's wrap.
constexpr int NEAR_BYTE_RANGE = 170;

inline void WidenBounds(const int16_t* samples, int count, __m128i& low, __m128i& high) {
  for (int i = 0; i < count; i += 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
    low = _mm_min_epi16(low, v);
    high = _mm_max_epi16(high, v);
  }
}

template <kyDCTDecoder::outputKind_t kind>
bool NearTheByteRange(const int16_t y[4][64], const int16_t co[64], const int16_t cg[64], const int16_t a[4][64]) {
  __m128i low = _mm_set1_epi16(0), high = _mm_set1_epi16(0);
  for (int b = 0; b < 4; b++) {
    WidenBounds(y[b], 64, low, high);
    if (kind == kyDCTDecoder::OUTPUT_RGBA) {
      WidenBounds(a[b], 64, low, high);
    }
  }
  WidenBounds(co, 64, low, high);
  WidenBounds(cg, 64, low, high);
  const __m128i outside = _mm_or_si128(_mm_cmpgt_epi16(high, _mm_set1_epi16(NEAR_BYTE_RANGE)),
                                       _mm_cmplt_epi16(low, _mm_set1_epi16(-NEAR_BYTE_RANGE)));
  return _mm_movemask_epi8(outside) == 0;
}

template <bool nearRange>
inline __m128i Limit8(__m128i x) {
  return nearRange ? _mm_add_epi16(x, _mm_set1_epi16(128)) : RangeLimit8(x);
}

// A block row (eight pixels) a step, its chroma row shared by two block rows; rows of the 16 x 16
// pixels lie pitch bytes apart.
template <kyDCTDecoder::outputKind_t kind, bool nearRange>
void ConvertMacroblockRows(const int16_t y[4][64], const int16_t co[64], const int16_t cg[64], const int16_t a[4][64],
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
        R_StorePixels8(Limit8<nearRange>(Y), Limit8<nearRange>(Co), Limit8<nearRange>(Cg), opaque, p);
        continue;
      }
      const __m128i alpha = kind == kyDCTDecoder::OUTPUT_RGBA
                                ? Limit8<nearRange>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a[b] + r * 8)))
                                : opaque;
      R_StorePixels8(Limit8<nearRange>(_mm_sub_epi16(_mm_add_epi16(Y, Co), Cg)), Limit8<nearRange>(_mm_add_epi16(Y, Cg)),
                     Limit8<nearRange>(_mm_sub_epi16(_mm_sub_epi16(Y, Co), Cg)), alpha, p);
    }
  }
}

template <kyDCTDecoder::outputKind_t kind>
void ConvertMacroblockSSE2(const int16_t y[4][64], const int16_t co[64], const int16_t cg[64], const int16_t a[4][64],
                           uint8_t* unit, ptrdiff_t pitch) {
  if (NearTheByteRange<kind>(y, co, cg, a)) {
    ConvertMacroblockRows<kind, true>(y, co, cg, a, unit, pitch);
  } else {
    ConvertMacroblockRows<kind, false>(y, co, cg, a, unit, pitch);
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

template <bool plain>
void kyDCTDecoder::DecodeMacroblocks(uint8_t* out, int width, int height, outputKind_t kind) {
  uint8_t unit[16 * 16 * 4];
  int16_t y[4][64];
  int16_t a[4][64];
  int16_t co[64];
  int16_t cg[64];
  // The stream position stays in locals through the image.
  wideBits_t reader = wide;
  for (int my = 0; my < height; my += 16) {
    for (int mx = 0; mx < width; mx += 16) {
      for (int i = 0; i < 4; i++) {
        DecodeBlock<plain>(reader, y[i], 0, predictorY);
      }
      DecodeBlock<plain>(reader, co, 1, predictorCo);
      DecodeBlock<plain>(reader, cg, 1, predictorCg);
      for (int i = 0; i < 4; i++) {
        R_IDCTFloat(y[i], lumaTable, y[i]);
      }
      R_IDCTFloat(co, chromaTable, co);
      R_IDCTFloat(cg, chromaTable, cg);
      if (kind == OUTPUT_RGBA) {
        for (int i = 0; i < 4; i++) {
          DecodeBlock<plain>(reader, a[i], 2, predictorA);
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
  wide = reader;
}

bool kyDCTDecoder::DecodeYCoCg(const uint8_t* coded, uint8_t* rgba, int width, int height, int codedBytes) {
  BeginDecode(coded, width, height, codedBytes);
  plainReader ? DecodeMacroblocks<true>(rgba, width, height, OUTPUT_RGB)
              : DecodeMacroblocks<false>(rgba, width, height, OUTPUT_RGB);
  return true;
}

bool kyDCTDecoder::DecodeYCoCgA(const uint8_t* coded, uint8_t* rgba, int width, int height, int codedBytes) {
  BeginDecode(coded, width, height, codedBytes);
  plainReader ? DecodeMacroblocks<true>(rgba, width, height, OUTPUT_RGBA)
              : DecodeMacroblocks<false>(rgba, width, height, OUTPUT_RGBA);
  return true;
}

bool kyDCTDecoder::DecodeToYCoCg(const uint8_t* coded, uint8_t* ycocg, int width, int height, int codedBytes) {
  BeginDecode(coded, width, height, codedBytes);
  plainReader ? DecodeMacroblocks<true>(ycocg, width, height, OUTPUT_YCOCG)
              : DecodeMacroblocks<false>(ycocg, width, height, OUTPUT_YCOCG);
  return true;
}

// One single-channel block: grey bytes (one a pixel) or added onto channel 0 of 4-byte pixels.
template <bool plain>
inline void kyDCTDecoder::DecodeSingleBlock(wideBits_t& reader, uint8_t* out, int pitch, bool refinement) {
  int16_t block[64];
  DecodeBlock<plain>(reader, block, 0, predictorY);
  R_IDCTFloat(block, lumaTable, block);
  for (int r = 0; r < 8; r++) {
    for (int c = 0; c < 8; c++) {
      if (refinement) {
        uint8_t& p = out[r * pitch + c * 4];
        p = RangeLimit(p + block[r * 8 + c]);
      } else {
        out[r * pitch + c] = RangeLimit(block[r * 8 + c]);
      }
    }
  }
}

void kyDCTDecoder::DecodeGreyBlock(uint8_t* grey, int pitch) {
  plainReader ? DecodeSingleBlock<true>(wide, grey, pitch, false) : DecodeSingleBlock<false>(wide, grey, pitch, false);
}

void kyDCTDecoder::DecodeLumaRefinementBlock(uint8_t* rgba, int pitch) {
  plainReader ? DecodeSingleBlock<true>(wide, rgba, pitch, true) : DecodeSingleBlock<false>(wide, rgba, pitch, true);
}

template <bool plain>
void kyDCTDecoder::DecodeChannelBlocks(uint8_t* out, int width, int height, bool refinement) {
  wideBits_t reader = wide;
  for (int by = 0; by < height; by += 8) {
    for (int bx = 0; bx < width; bx += 8) {
      if (!refinement) {
        uint8_t unit[64];
        DecodeSingleBlock<plain>(reader, unit, 8, false);
        CopyUnit(unit, 8, 1, out, width, height, bx, by);
        continue;
      }
      uint8_t* at = out + (static_cast<long>(by) * width + bx) * 4;
      if (bx + 8 <= width && by + 8 <= height) {
        DecodeSingleBlock<plain>(reader, at, width * 4, true);
        continue;
      }
      // A block cut by the image edge works on a copy of the part inside it.
      uint8_t unit[8 * 8 * 4] = {};
      const int cols = width - bx < 8 ? width - bx : 8;
      const int rows = height - by < 8 ? height - by : 8;
      for (int r = 0; r < rows; r++) {
        std::memcpy(unit + r * 32, at + static_cast<long>(r) * width * 4, static_cast<size_t>(cols) * 4);
      }
      DecodeSingleBlock<plain>(reader, unit, 8 * 4, true);
      CopyUnit(unit, 8, 4, out, width, height, bx, by);
    }
  }
  wide = reader;
}

bool kyDCTDecoder::DecodeGrey(const uint8_t* coded, uint8_t* grey, int width, int height, int codedBytes) {
  BeginDecode(coded, width, height, codedBytes);
  plainReader ? DecodeChannelBlocks<true>(grey, width, height, false)
              : DecodeChannelBlocks<false>(grey, width, height, false);
  return true;
}

bool kyDCTDecoder::DecodeLumaRefinement(const uint8_t* coded, uint8_t* rgba, int width, int height,
                                        int codedBytes) {
  BeginDecode(coded, width, height, codedBytes);
  plainReader ? DecodeChannelBlocks<true>(rgba, width, height, true)
              : DecodeChannelBlocks<false>(rgba, width, height, true);
  return true;
}
