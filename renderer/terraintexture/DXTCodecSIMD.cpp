// The real-time DXT1 and DXT5 encoders' 128-bit path, four texels a register in SSE2, giving the
// generic bounding-box encoder's bytes exactly; the generic entry points and the choice of path.
#include <atomic>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "renderer/terraintexture/DXTCodec.h"
#include "renderer/terraintexture/DXTEncodeBlock.h"

// The block coder's steps are inlined into both encodings of the row coder.
#define SSE2_INLINE inline __attribute__((always_inline))

namespace {

// ---- 128 bits: one block row of four texels a register ----

struct blockSSE2_t {
  __m128i row[4];
};

SSE2_INLINE blockSSE2_t LoadBlockSSE2(const uint8_t* p, ptrdiff_t pitch) {
  blockSSE2_t b;
  for (int r = 0; r < 4; r++) {
    b.row[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + r * pitch));
  }
  return b;
}

// The inset corners as 16-bit lanes (red, green, blue, alpha; the upper four lanes repeat them).
SSE2_INLINE void BoundsSSE2(const blockSSE2_t& b, __m128i& low, __m128i& high) {
  __m128i mn = _mm_min_epu8(_mm_min_epu8(b.row[0], b.row[1]), _mm_min_epu8(b.row[2], b.row[3]));
  __m128i mx = _mm_max_epu8(_mm_max_epu8(b.row[0], b.row[1]), _mm_max_epu8(b.row[2], b.row[3]));
  mn = _mm_min_epu8(mn, _mm_shuffle_epi32(mn, _MM_SHUFFLE(1, 0, 3, 2)));
  mx = _mm_max_epu8(mx, _mm_shuffle_epi32(mx, _MM_SHUFFLE(1, 0, 3, 2)));
  mn = _mm_min_epu8(mn, _mm_shuffle_epi32(mn, _MM_SHUFFLE(2, 3, 0, 1)));
  mx = _mm_max_epu8(mx, _mm_shuffle_epi32(mx, _MM_SHUFFLE(2, 3, 0, 1)));
  const __m128i zero = _mm_setzero_si128();
  const __m128i mn16 = _mm_unpacklo_epi8(mn, zero);
  const __m128i mx16 = _mm_unpacklo_epi8(mx, zero);
  const __m128i inset = _mm_srli_epi16(_mm_sub_epi16(mx16, mn16), 4);
  low = _mm_add_epi16(mn16, inset);
  high = _mm_sub_epi16(mx16, inset);
}

// The four palette colours of corners (colour0 = high in the lower four 16-bit lanes, colour1 =
// low in the upper four), alpha 0, as the decoder expands them: colour k as bytes in double word k.
SSE2_INLINE __m128i PaletteSSE2(__m128i corners) {
  const __m128i keep = _mm_setr_epi16(0xF8, 0xFC, 0xF8, 0, 0xF8, 0xFC, 0xF8, 0);
  const __m128i repeat = _mm_setr_epi16(2048, 1024, 2048, 0, 2048, 1024, 2048, 0);  // >> 5, >> 6
  const __m128i c01 = _mm_or_si128(_mm_and_si128(corners, keep), _mm_mulhi_epu16(corners, repeat));
  const __m128i c10 = _mm_shuffle_epi32(c01, _MM_SHUFFLE(1, 0, 3, 2));
  // (2 c0 + c1) / 3 and (c0 + 2 c1) / 3 as the high half of the sums times 21846 (65536 / 3
  // rounded up), exact for sums below 32768; these are at most 765.
  const __m128i sums = _mm_add_epi16(_mm_add_epi16(c01, c01), c10);
  const __m128i c23 = _mm_mulhi_epu16(sums, _mm_set1_epi16(21846));
  return _mm_packus_epi16(c01, c23);
}

// The palette's colours placed for the distance sums below: spread[k] holds colour k beside
// colour 0 in each half, spread[3 + k] colour 0 beside colour k (k = 1..3).
SSE2_INLINE void SpreadPaletteSSE2(__m128i palette, __m128i spread[7]) {
  spread[0] = _mm_shuffle_epi32(palette, _MM_SHUFFLE(0, 0, 0, 0));
  spread[1] = _mm_shuffle_epi32(palette, _MM_SHUFFLE(0, 1, 0, 1));
  spread[2] = _mm_shuffle_epi32(palette, _MM_SHUFFLE(0, 2, 0, 2));
  spread[3] = _mm_shuffle_epi32(palette, _MM_SHUFFLE(0, 3, 0, 3));
  spread[4] = _mm_shuffle_epi32(palette, _MM_SHUFFLE(1, 0, 1, 0));
  spread[5] = _mm_shuffle_epi32(palette, _MM_SHUFFLE(2, 0, 2, 0));
  spread[6] = _mm_shuffle_epi32(palette, _MM_SHUFFLE(3, 0, 3, 0));
}

// Eight texel bits of two block rows, in the order 0, 2, 1, 3 of each row, moved to bit 2p of the
// texel's place p in the two rows.
struct spreadRows_t {
  uint16_t bits[256];
  constexpr spreadRows_t() : bits() {
    const int place[8] = {0, 2, 1, 3, 4, 6, 5, 7};
    for (int m = 0; m < 256; m++) {
      for (int i = 0; i < 8; i++) {
        if (m & (1 << i)) bits[m] = static_cast<uint16_t>(bits[m] | (1 << (2 * place[i])));
      }
    }
  }
  uint16_t operator[](uint32_t m) const { return bits[m]; }
};
constexpr spreadRows_t kSpreadRows;

// The colour index word of a spread palette (SpreadPaletteSSE2). The index bits leave the vector
// registers as two byte masks and go to their fields through a table.
SSE2_INLINE uint32_t ColorIndicesSSE2(const blockSSE2_t& b, const __m128i spread[7]) {
  // A sum of absolute differences takes two texels a half: against colour k beside colour 0,
  // the first texel's distance to k plus the second's to colour 0, a term the same for every k
  // that drops out of the comparisons below; against colour 0 beside k the other way round. With
  // colour 0 beside itself serving both, seven sums give the four distances of every texel.
  // Alpha, 0 in the palette, adds the same to each; sums stay below 2048.
  // d[k][h]: the distances of rows 2h and 2h + 1 to colour k, eight 16-bit lanes, each row's
  // texels in the order 0, 2, 1, 3.
  __m128i d[4][2];
  for (int k = 0; k < 4; k++) {
    __m128i rows[4];
    for (int r = 0; r < 4; r++) {
      const __m128i first = _mm_sad_epu8(b.row[r], spread[k]);
      rows[r] = _mm_packs_epi32(first, k == 0 ? first : _mm_sad_epu8(b.row[r], spread[3 + k]));
    }
    d[k][0] = _mm_packs_epi32(rows[0], rows[1]);
    d[k][1] = _mm_packs_epi32(rows[2], rows[3]);
  }
  // Bit 0: d3 below d0 and d2; bit 1: d2 or d3 below d0 and d1.
  __m128i bit0[2];
  __m128i bit1[2];
  for (int h = 0; h < 2; h++) {
    bit0[h] = _mm_cmpgt_epi16(_mm_min_epi16(d[0][h], d[2][h]), d[3][h]);
    bit1[h] = _mm_cmpgt_epi16(_mm_min_epi16(d[0][h], d[1][h]), _mm_min_epi16(d[2][h], d[3][h]));
  }
  // One bit a texel of two byte masks, each byte spread to its two rows' fields.
  const uint32_t mask0 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(bit0[0], bit0[1])));
  const uint32_t mask1 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(bit1[0], bit1[1])));
  const uint32_t spread0 = kSpreadRows[mask0 & 0xFF] | (static_cast<uint32_t>(kSpreadRows[mask0 >> 8]) << 16);
  const uint32_t spread1 = kSpreadRows[mask1 & 0xFF] | (static_cast<uint32_t>(kSpreadRows[mask1 >> 8]) << 16);
  return spread0 | (spread1 << 1);
}

// The 16 values of one channel of the block as bytes in texel order.
SSE2_INLINE __m128i ChannelBytesSSE2(const blockSSE2_t& b, int channel) {
  __m128i v[4];
  for (int r = 0; r < 4; r++) {
    // The channel's byte to the top of its texel, then down alone.
    v[r] = _mm_srli_epi32(_mm_sll_epi32(b.row[r], _mm_cvtsi32_si128(24 - 8 * channel)), 24);
  }
  return _mm_packus_epi16(_mm_packs_epi32(v[0], v[1]), _mm_packs_epi32(v[2], v[3]));
}

// Threshold k (in both bytes of word k of tw) spread over register k.
SSE2_INLINE void SpreadThresholdsSSE2(__m128i tw, __m128i threshold[7]) {
  const __m128i quads = _mm_unpacklo_epi16(tw, tw);  // thresholds 0 to 3, each in a double word
  const __m128i highQuads = _mm_unpackhi_epi16(tw, tw);
  threshold[0] = _mm_shuffle_epi32(quads, 0x00);
  threshold[1] = _mm_shuffle_epi32(quads, 0x55);
  threshold[2] = _mm_shuffle_epi32(quads, 0xAA);
  threshold[3] = _mm_shuffle_epi32(quads, 0xFF);
  threshold[4] = _mm_shuffle_epi32(highQuads, 0x00);
  threshold[5] = _mm_shuffle_epi32(highQuads, 0x55);
  threshold[6] = _mm_shuffle_epi32(highQuads, 0xAA);
}

// The seven thresholds of the alpha block with endpoints (every double word holding high in its
// lower and low in its upper half, high >= low), each spread over a register for
// AlphaIndexBitsSSE2 and offset by 128 for signed byte comparisons. The thresholds
// (k high + (7 - k) low) / 7 + (high - low) / 14 are computed side by side, the sums by two
// multiply-adds and the divisions as exact multiplications for these ranges.
SSE2_INLINE void AlphaThresholdsSSE2(__m128i endpoints, __m128i threshold[7]) {
  // Lanes 0 to 6 the thresholds' sums, lane 7 high - low.
  const __m128i sums = _mm_packs_epi32(_mm_madd_epi16(endpoints, _mm_setr_epi16(0, 7, 1, 6, 2, 5, 3, 4)),
                                       _mm_madd_epi16(endpoints, _mm_setr_epi16(4, 3, 5, 2, 6, 1, 1, -1)));
  const __m128i parts = _mm_mulhi_epu16(sums, _mm_setr_epi16(9363, 9363, 9363, 9363, 9363, 9363, 9363, 4682));
  const __m128i half = _mm_shuffle_epi32(_mm_shufflehi_epi16(parts, 0xFF), 0xFF);
  const __m128i t16 = _mm_add_epi16(parts, half);
  // Each threshold in both bytes of its word.
  SpreadThresholdsSSE2(_mm_xor_si128(_mm_mullo_epi16(t16, _mm_set1_epi16(0x0101)), _mm_set1_epi8(-128)),
                       threshold);
}

// By high - low: threshold k less the low endpoint, k (high - low) / 7 + (high - low) / 14, plus 128
// (mod 256), in both bytes of word k.
struct alphaSteps_t {
  alignas(16) uint16_t steps[256][8];
  constexpr alphaSteps_t() : steps() {
    for (int range = 0; range < 256; range++) {
      for (int k = 0; k < 7; k++) {
        const int step = (k * range / 7 + range / 14 + 128) & 0xFF;
        steps[range][k] = static_cast<uint16_t>(step * 0x0101);
      }
    }
  }
};
constexpr alphaSteps_t kAlphaSteps;

// The same thresholds from the encoder's endpoints, high | low << 16 with high >= low, where the
// steps above the low endpoint come from a table: fewer steps than the arithmetic, which the
// index writer's twin keeps for endpoints in any order.
SSE2_INLINE void AlphaThresholdsFromTableSSE2(uint32_t endpoints, __m128i threshold[7]) {
  const uint32_t low = endpoints >> 16;
  const uint32_t range = (endpoints & 0xFFFF) - low;
  const __m128i lows = _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>(low * 0x01010101u)), 0);
  const __m128i steps = _mm_load_si128(reinterpret_cast<const __m128i*>(kAlphaSteps.steps[range]));
  SpreadThresholdsSSE2(_mm_add_epi8(lows, steps), threshold);
}

// The 48 index bits of the alpha block of values (bytes in texel order) from its thresholds.
SSE2_INLINE uint64_t AlphaIndexBitsSSE2(__m128i values, const __m128i threshold[7]) {
  // With c the number of thresholds below a value and m_k = -1 where the value lies above
  // threshold k (else 0), its index (8 - c) mod 8 with 0 and 1 swapped is
  // (1 + 2 m_0 + m_1 + ... + m_5 + 2 m_6) mod 8, since the thresholds ascend: the swap is folded
  // into the sum. Values and thresholds are offset by 128, so that signed byte comparisons order
  // them as unsigned ones.
  const __m128i a = _mm_xor_si128(values, _mm_set1_epi8(-128));
  __m128i m[7];
  for (int k = 0; k < 7; k++) {
    m[k] = _mm_cmpgt_epi8(a, threshold[k]);
  }
  __m128i sum = _mm_add_epi8(m[0], m[6]);
  sum = _mm_add_epi8(sum, sum);
  for (int k = 1; k < 6; k++) {
    sum = _mm_add_epi8(sum, m[k]);
  }
  __m128i index = _mm_and_si128(_mm_add_epi8(sum, _mm_set1_epi8(1)), _mm_set1_epi8(7));
  // Three bits a texel: pairs of bytes to 6 bits a word, pairs of words to 12 bits a double word,
  // pairs of those to 24 bits.
  index = _mm_and_si128(_mm_or_si128(index, _mm_srli_epi16(index, 5)), _mm_set1_epi16(0x3F));
  index = _mm_madd_epi16(index, _mm_set1_epi32((64 << 16) | 1));
  index = _mm_madd_epi16(_mm_packs_epi32(index, index), _mm_set1_epi32((4096 << 16) | 1));
  const uint64_t halves = static_cast<uint64_t>(_mm_cvtsi128_si64(index));
  return (halves & 0xFFFFFFu) | ((halves >> 8) & 0xFFFFFF000000u);
}

SSE2_INLINE uint64_t AlphaBitsSSE2(__m128i values, __m128i endpoints) {
  __m128i threshold[7];
  AlphaThresholdsSSE2(endpoints, threshold);
  return AlphaIndexBitsSSE2(values, threshold);
}

SSE2_INLINE void AlphaIndicesSSE2(const blockSSE2_t& b, int channel, int low, int high, uint8_t* out) {
  const uint64_t bits = AlphaBitsSSE2(ChannelBytesSSE2(b, channel), _mm_set1_epi32(high | (low << 16)));
  for (int i = 0; i < 6; i++) {
    out[i] = static_cast<uint8_t>(bits >> (8 * i));
  }
}

// The block's corners for PaletteSSE2 and, high then low in every double word, its alpha corners.
SSE2_INLINE void CornersSSE2(const blockSSE2_t& b, __m128i& corners, __m128i& alphaCorners) {
  __m128i low;
  __m128i high;
  BoundsSSE2(b, low, high);
  corners = _mm_unpacklo_epi64(high, low);
  alphaCorners = _mm_shuffle_epi32(_mm_unpacklo_epi16(high, low), 0xFF);
}

// colour0 and colour1 at out from the palette's first two colours, whose expanded channels keep
// the 565 bits at their top. The block leaves in stores of general registers (x86 is
// little-endian): joining it in a vector register first would cost more transfers and a shuffle on
// the ports this coder is short of.
SSE2_INLINE void StoreColorEndpointsSSE2(__m128i palette, uint8_t* out) {
  const uint64_t c = static_cast<uint64_t>(_mm_cvtsi128_si64(palette));
  const uint64_t packed = ((c & 0x000000F8000000F8ull) << 8) | ((c >> 5) & 0x000007E0000007E0ull) |
                          ((c >> 19) & 0x0000001F0000001Full);
  const uint32_t colours = static_cast<uint32_t>(packed | (packed >> 16));
  std::memcpy(out, &colours, 4);
}

// The alpha block's eight bytes at out: its endpoints from the alpha corners, then the index bits.
SSE2_INLINE void StoreAlphaBlockSSE2(uint32_t alphaCorners, uint64_t bits, uint8_t* out) {
  const uint64_t word = (alphaCorners & 0xFF) | ((alphaCorners >> 8) & 0xFF00) | (bits << 16);
  std::memcpy(out, &word, 8);
}

// Blocks a pass of the DXT1 row coder below takes: a row of the 128-texel level.
constexpr int ROW_PASS_BLOCKS = 32;

// The first step of a block: its corners, palette and colour endpoints (at out, a block's start).
template <bool alpha>
SSE2_INLINE void BlockPaletteSSE2(const uint8_t* rows, ptrdiff_t pitch, uint8_t* out, __m128i& palette,
                                  __m128i& alphaCorners) {
  __m128i corners;
  CornersSSE2(LoadBlockSSE2(rows, pitch), corners, alphaCorners);
  palette = PaletteSSE2(corners);
  StoreColorEndpointsSSE2(palette, out + (alpha ? 8 : 0));
}

// The rest of the block from what BlockPaletteSSE2 gave: the alpha block (DXT5), the colour indices.
template <bool alpha>
SSE2_INLINE void BlockIndicesSSE2(const uint8_t* rows, ptrdiff_t pitch, uint8_t* out, __m128i palette,
                                  __m128i alphaCorners) {
  const blockSSE2_t b = LoadBlockSSE2(rows, pitch);
  if (alpha) {
    const uint32_t endpoints = static_cast<uint32_t>(_mm_cvtsi128_si32(alphaCorners));
    __m128i threshold[7];
    AlphaThresholdsFromTableSSE2(endpoints, threshold);
    StoreAlphaBlockSSE2(endpoints, AlphaIndexBitsSSE2(ChannelBytesSSE2(b, 3), threshold), out);
  }
  __m128i spread[7];
  SpreadPaletteSSE2(palette, spread);
  const uint32_t indices = ColorIndicesSSE2(b, spread);
  std::memcpy(out + (alpha ? 12 : 4), &indices, 4);
}

// A row of blocks. Coded in one piece, a block is one long chain of dependent steps, from the
// bounds through the palette to the distances, and longer than the processor's reorder window, so
// the next block's work could not start while this one's chain ran. So the palettes are made
// apart from the indices that wait for them: for DXT1 in two passes over up to ROW_PASS_BLOCKS
// blocks, each short enough for several of its iterations to be under way at once; for DXT5, whose
// alpha block is work enough beside the colour indices, by making the next block's palette in
// the same iteration as this block's indices.
template <bool alpha>
SSE2_INLINE uint8_t* EncodeRowSSE2(const uint8_t* row, ptrdiff_t pitch, int blocks, uint8_t* out) {
  constexpr int size = alpha ? 16 : 8;
  if (alpha) {
    __m128i palette;
    __m128i alphaCorners;
    BlockPaletteSSE2<alpha>(row, pitch, out, palette, alphaCorners);
    for (int i = 1; i < blocks; i++) {
      __m128i nextPalette;
      __m128i nextAlphaCorners;
      BlockPaletteSSE2<alpha>(row + i * 16, pitch, out + i * size, nextPalette, nextAlphaCorners);
      BlockIndicesSSE2<alpha>(row + (i - 1) * 16, pitch, out + (i - 1) * size, palette, alphaCorners);
      palette = nextPalette;
      alphaCorners = nextAlphaCorners;
    }
    BlockIndicesSSE2<alpha>(row + (blocks - 1) * 16, pitch, out + (blocks - 1) * size, palette, alphaCorners);
    return out + static_cast<ptrdiff_t>(blocks) * size;
  }
  for (int start = 0; start < blocks; start += ROW_PASS_BLOCKS) {
    const int count = blocks - start < ROW_PASS_BLOCKS ? blocks - start : ROW_PASS_BLOCKS;
    const uint8_t* source = row + start * 16;
    uint8_t* destination = out + start * size;
    __m128i palettes[ROW_PASS_BLOCKS];
    __m128i alphaCorners = _mm_setzero_si128();  // not used by DXT1
    for (int i = 0; i < count; i++) {
      BlockPaletteSSE2<alpha>(source + i * 16, pitch, destination + i * size, palettes[i], alphaCorners);
    }
    for (int i = 0; i < count; i++) {
      BlockIndicesSSE2<alpha>(source + i * 16, pitch, destination + i * size, palettes[i], alphaCorners);
    }
  }
  return out + static_cast<ptrdiff_t>(blocks) * size;
}

// The same SSE2 operations in the three-operand (VEX) encoding, which processors with AVX take:
// most two-operand steps need a register copy first, and the copies fill the reorder window.
template <bool alpha>
__attribute__((target("avx"))) uint8_t* EncodeRowVEX(const uint8_t* row, ptrdiff_t pitch, int blocks, uint8_t* out) {
  return EncodeRowSSE2<alpha>(row, pitch, blocks, out);
}

// One block, for images thinner than a block, which are gathered first.
template <bool alpha>
int EncodeBlockAtSSE2(const uint8_t* rows, ptrdiff_t pitch, uint8_t* out) {
  __m128i palette;
  __m128i alphaCorners;
  BlockPaletteSSE2<alpha>(rows, pitch, out, palette, alphaCorners);
  BlockIndicesSSE2<alpha>(rows, pitch, out, palette, alphaCorners);
  return alpha ? 16 : 8;
}

bool ProcessorHasVex() {
  static const bool has = __builtin_cpu_supports("avx");
  return has;
}

std::atomic<bool> vexAllowed{true};

}  // namespace

template <bool alpha>
struct DXT_BlockRowCoder<DXT_PATH_SSE2, alpha> {
  static uint8_t* Encode(const uint8_t* row, ptrdiff_t pitch, int blocks, uint8_t* out) {
    if (ProcessorHasVex() && vexAllowed.load(std::memory_order_relaxed)) {
      return EncodeRowVEX<alpha>(row, pitch, blocks, out);
    }
    return EncodeRowSSE2<alpha>(row, pitch, blocks, out);
  }
};

void R_DXTAllowVexEncoding(bool allow) { vexAllowed.store(allow, std::memory_order_relaxed); }

template <>
int DXT_EncodeBlockAt<DXT_PATH_SSE2, true>(const uint8_t* rows, ptrdiff_t pitch, uint8_t* out) {
  return EncodeBlockAtSSE2<true>(rows, pitch, out);
}

template <>
int DXT_EncodeBlockAt<DXT_PATH_SSE2, false>(const uint8_t* rows, ptrdiff_t pitch, uint8_t* out) {
  return EncodeBlockAtSSE2<false>(rows, pitch, out);
}

int R_DXTPathForProcessor(int flags) {
  if (flags & 0x80) {
    return DXT_PATH_SSE2;
  }
  if ((flags & 0x10) && (flags & 0x40)) {
    return DXT_PATH_MMX;
  }
  return DXT_PATH_GENERIC;
}

bool kyDXTCodec::EncodeDXT1(const uint8_t* rgba, uint8_t* out, int w, int h, int* outBytes) {
  return EncodeDXT1BoundingBox(rgba, out, w, h, *outBytes);
}

bool kyDXTCodec::EncodeDXT5(const uint8_t* rgba, uint8_t* out, int w, int h, int* outBytes) {
  return EncodeDXT5BoundingBox(rgba, out, w, h, *outBytes);
}

bool kyDXTCodec::EncodeDXT1_SSE2(const uint8_t* rgba, uint8_t* out, int w, int h, int* outBytes) {
  return EncodeBoundingBoxSIMD<DXT_PATH_SSE2>(false, rgba, out, w, h, outBytes);
}

bool kyDXTCodec::EncodeDXT5_SSE2(const uint8_t* rgba, uint8_t* out, int w, int h, int* outBytes) {
  return EncodeBoundingBoxSIMD<DXT_PATH_SSE2>(true, rgba, out, w, h, outBytes);
}

bool kyDXTCodec::EncodeDXT(int path, bool alpha, const uint8_t* rgba, uint8_t* out, int w, int h, int* outBytes) {
  switch (path) {
    case DXT_PATH_SSE2: return alpha ? EncodeDXT5_SSE2(rgba, out, w, h, outBytes) : EncodeDXT1_SSE2(rgba, out, w, h, outBytes);
    case DXT_PATH_MMX: return alpha ? EncodeDXT5_MMX(rgba, out, w, h, outBytes) : EncodeDXT1_MMX(rgba, out, w, h, outBytes);
    default: return alpha ? EncodeDXT5(rgba, out, w, h, outBytes) : EncodeDXT1(rgba, out, w, h, outBytes);
  }
}

void kyDXTCodec::WriteColorIndices_SSE2(const uint8_t pixels[64], const uint8_t low[4], const uint8_t high[4]) {
  const __m128i zero = _mm_setzero_si128();
  uint32_t lowWord, highWord;
  std::memcpy(&lowWord, low, 4);
  std::memcpy(&highWord, high, 4);
  const __m128i low16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(lowWord)), zero);
  const __m128i high16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(highWord)), zero);
  __m128i spread[7];
  SpreadPaletteSSE2(PaletteSSE2(_mm_unpacklo_epi64(high16, low16)), spread);
  DXT_StoreWord(cursor, ColorIndicesSSE2(LoadBlockSSE2(pixels, 16), spread));
  cursor += 4;
}

void kyDXTCodec::WriteAlphaIndices_SSE2(const uint8_t pixels[64], int channel, int low, int high) {
  AlphaIndicesSSE2(LoadBlockSSE2(pixels, 16), channel, low, high, cursor);
  cursor += 6;
}
