// The real-time DXT1 and DXT5 encoders' 64-bit path: two texels a register in MMX registers with
// the SSE integer instructions (built without SSE2, so the compiler keeps it there), giving the
// generic bounding-box encoder's bytes exactly. Every entry ends the MMX state before returning.
#include <cstdint>
#include <cstring>

#include <mmintrin.h>
#include <xmmintrin.h>

#include "renderer/terraintexture/DXTCodec.h"
#include "renderer/terraintexture/DXTEncodeBlock.h"

namespace {


// Bits 0..15 of x moved to the even bits 0, 2, ..., 30.
inline uint32_t SpreadBits(uint32_t x) {
  // Each step halves the group size and opens a gap as wide as the group. Bits 16 and up of the
  // input must be 0 or they would mix into the result; 3 ends as 5, its two bits at positions 0
  // and 2.
  x = (x | (x << 8)) & 0x00FF00FFu;
  x = (x | (x << 4)) & 0x0F0F0F0Fu;
  x = (x | (x << 2)) & 0x33333333u;
  x = (x | (x << 1)) & 0x55555555u;
  return x;
}

// The colour index word from the 16 texels' "index bit 0" and "index bit 1" masks (bit p texel p).
inline uint32_t IndexWord(uint32_t bit0, uint32_t bit1) { return SpreadBits(bit0) | (SpreadBits(bit1) << 1); }

inline uint32_t PaletteWord(const int c[3]) {
  // Red is lowest, as in the texels in memory, and the alpha byte is 0 to match texels whose alpha
  // has been masked off.
  return static_cast<uint32_t>(c[0]) | (static_cast<uint32_t>(c[1]) << 8) | (static_cast<uint32_t>(c[2]) << 16);
}

inline void StoreAlphaBits(uint8_t* out, uint32_t low24, uint32_t high24) {
  // low24 must have nothing above bit 23, or it would corrupt the indices of the last eight
  // texels. Exactly six bytes are written.
  const uint64_t bits = static_cast<uint64_t>(low24) | (static_cast<uint64_t>(high24) << 24);
  for (int i = 0; i < 6; i++) {
    out[i] = static_cast<uint8_t>(bits >> (8 * i));
  }
}

inline void StoreColorEndpoints(uint8_t* out, const uint8_t low[4], const uint8_t high[4]) {
  // The high corner goes first, as in WriteColorBlock; a decoder that goes by endpoint order reads
  // four colours when the first word is the larger.
  const uint16_t c0 = DXT_RGB565(high[0], high[1], high[2]);
  const uint16_t c1 = DXT_RGB565(low[0], low[1], low[2]);
  out[0] = static_cast<uint8_t>(c0);
  out[1] = static_cast<uint8_t>(c0 >> 8);
  out[2] = static_cast<uint8_t>(c1);
  out[3] = static_cast<uint8_t>(c1 >> 8);
}

// The inset corners from the bytes of the channel minimum and maximum words.
inline void InsetCorners(uint32_t mn, uint32_t mx, uint8_t low[4], uint8_t high[4]) {
  for (int c = 0; c < 4; c++) {
    const int a = static_cast<int>((mn >> (8 * c)) & 0xFF);
    const int b = static_cast<int>((mx >> (8 * c)) & 0xFF);
    // The truncating shift must match InsetBox for the bytes to agree. 16 and 200 give an inset of
    // 11, so 27 and 189; a range below 16 is not shrunk, and low can never pass high.
    const int inset = (b - a) >> 4;
    low[c] = static_cast<uint8_t>(a + inset);
    high[c] = static_cast<uint8_t>(b - inset);
  }
}

// ---- 64 bits: half a block row, two texels, a register ----

struct blockMMX_t {
  __m64 half[8];  // row r in half[2r] (texels 0, 1) and half[2r + 1] (texels 2, 3)
};

inline blockMMX_t LoadBlockMMX(const uint8_t* p, ptrdiff_t pitch) {
  blockMMX_t b;
  for (int r = 0; r < 4; r++) {
    int64_t q[2];
    // The copy allows rows at any alignment. It reads 16 bytes from each of four rows, so the
    // block must be complete, and pitch is in bytes.
    std::memcpy(q, p + r * pitch, sizeof(q));
    b.half[2 * r] = _mm_cvtsi64_m64(q[0]);
    b.half[2 * r + 1] = _mm_cvtsi64_m64(q[1]);
  }
  return b;
}

inline void BoundsMMX(const blockMMX_t& b, uint8_t low[4], uint8_t high[4]) {
  __m64 mn = b.half[0];
  __m64 mx = b.half[0];
  for (int i = 1; i < 8; i++) {
    mn = _mm_min_pu8(mn, b.half[i]);
    mx = _mm_max_pu8(mx, b.half[i]);
  }
  // After the loop each half of the register holds the minimum of eight texels. The shuffle swaps
  // the halves, so the low 32 bits end up as the minimum over all 16, channel by channel.
  mn = _mm_min_pu8(mn, _mm_shuffle_pi16(mn, _MM_SHUFFLE(1, 0, 3, 2)));
  mx = _mm_max_pu8(mx, _mm_shuffle_pi16(mx, _MM_SHUFFLE(1, 0, 3, 2)));
  InsetCorners(static_cast<uint32_t>(_mm_cvtsi64_si32(mn)), static_cast<uint32_t>(_mm_cvtsi64_si32(mx)), low, high);
}

// Distances of four texels (two registers) to one palette colour, as four 16-bit lanes.
inline __m64 DistancesMMX(__m64 a, __m64 b, __m64 colour) {
  const __m64 lowBytes = _mm_set1_pi16(0x00FF);
  const __m64 ones = _mm_set1_pi16(1);
  // In each byte one of the two saturating subtractions is 0, so the OR is the absolute
  // difference.
  const __m64 adA = _mm_or_si64(_mm_subs_pu8(a, colour), _mm_subs_pu8(colour, a));
  const __m64 adB = _mm_or_si64(_mm_subs_pu8(b, colour), _mm_subs_pu8(colour, b));
  // Each 16-bit lane first adds two channels, then the multiply-add by ones joins the two lanes of
  // a texel. Differences 3, 2, 0, 0 become lanes 5 and 0, then 5. Alpha counts too, so the caller
  // has to clear it.
  const __m64 sumA = _mm_madd_pi16(_mm_add_pi16(_mm_and_si64(adA, lowBytes), _mm_srli_pi16(adA, 8)), ones);
  const __m64 sumB = _mm_madd_pi16(_mm_add_pi16(_mm_and_si64(adB, lowBytes), _mm_srli_pi16(adB, 8)), ones);
  // Three channels reach at most 765, so the signed pack does not saturate.
  return _mm_packs_pi32(sumA, sumB);
}

inline uint32_t ColorIndicesMMX(const blockMMX_t& b, const uint8_t low[4], const uint8_t high[4]) {
  int palette[4][3];
  DXT_ColorPalette(low, high, palette);
  const __m64 rgb = _mm_set1_pi32(0x00FFFFFF);
  __m64 colour[4];
  for (int k = 0; k < 4; k++) {
    colour[k] = _mm_set1_pi32(static_cast<int>(PaletteWord(palette[k])));
  }
  uint32_t m0 = 0;
  uint32_t m1 = 0;
  // Eight texels (two rows) a round; masks of four texels packed two by two to bytes.
  for (int h = 0; h < 2; h++) {
    __m64 bit0[2];
    __m64 bit1[2];
    for (int q = 0; q < 2; q++) {
      // Clearing alpha keeps it out of the colour distance.
      const __m64 a = _mm_and_si64(b.half[4 * h + 2 * q], rgb);
      const __m64 c = _mm_and_si64(b.half[4 * h + 2 * q + 1], rgb);
      __m64 d[4];
      for (int k = 0; k < 4; k++) {
        d[k] = DistancesMMX(a, c, colour[k]);
      }
      // The same decisions as in WriteColorIndices, with strict comparisons so that ties clear the
      // bit. Distances 60, 30, 30, 0 set both bits and give index 3; 90, 0, 60, 30 set only bit 0
      // and give index 1.
      bit0[q] = _mm_and_si64(_mm_cmpgt_pi16(d[0], d[3]), _mm_cmpgt_pi16(d[2], d[3]));
      bit1[q] = _mm_or_si64(_mm_and_si64(_mm_cmpgt_pi16(d[1], d[2]), _mm_cmpgt_pi16(d[0], d[2])),
                            _mm_and_si64(_mm_cmpgt_pi16(d[0], d[3]), _mm_cmpgt_pi16(d[1], d[3])));
    }
    // The lanes are 0 or -1 and survive the signed pack, so the mask has one bit a texel in texel
    // order; the second round fills bits 8 to 15.
    m0 |= static_cast<uint32_t>(_mm_movemask_pi8(_mm_packs_pi16(bit0[0], bit0[1]))) << (8 * h);
    m1 |= static_cast<uint32_t>(_mm_movemask_pi8(_mm_packs_pi16(bit1[0], bit1[1]))) << (8 * h);
  }
  return IndexWord(m0, m1);
}

inline void AlphaIndicesMMX(const blockMMX_t& b, int channel, int low, int high, uint8_t* out) {
  int threshold[7];
  DXT_AlphaThresholds(low, high, threshold);
  const __m64 shift = _mm_cvtsi32_si64(8 * channel);
  const __m64 byteMask = _mm_set1_pi32(0xFF);
  __m64 v[8];
  for (int i = 0; i < 8; i++) {
    // Moves the wanted channel to the low byte of each texel's 32 bits and clears the rest.
    v[i] = _mm_and_si64(_mm_srl_pi32(b.half[i], shift), byteMask);
  }
  const __m64 one = _mm_set1_pi8(1);
  uint32_t packed[2];
  for (int h = 0; h < 2; h++) {
    // The values are at most 255, so neither pack saturates; the result is eight bytes in texel
    // order, two rows of the block.
    const __m64 a = _mm_packs_pu16(_mm_packs_pi32(v[4 * h], v[4 * h + 1]), _mm_packs_pi32(v[4 * h + 2], v[4 * h + 3]));
    __m64 count = _mm_setzero_si64();
    for (int k = 0; k < 7; k++) {
      const __m64 t = _mm_set1_pi8(static_cast<char>(threshold[k]));
      // MMX has no unsigned byte comparison, so a <= t is tested as min(a, t) == a. The true mask
      // is -1, and subtracting it counts the thresholds at or above the value.
      count = _mm_sub_pi8(count, _mm_cmpeq_pi8(_mm_min_pu8(a, t), a));
    }
    // All seven thresholds at or above gives 8 & 7 = 0, and none gives 1. The next line swaps
    // these two, so the lowest values get index 1, the low endpoint, and the highest get index 0.
    // A count of 3 stays at index 4.
    __m64 index = _mm_and_si64(_mm_add_pi8(count, one), _mm_set1_pi8(7));
    index = _mm_xor_si64(index, _mm_and_si64(_mm_cmpgt_pi8(_mm_set1_pi8(2), index), one));
    // Joins the three-bit fields in pairs: 6 bits in each 16-bit lane, 12 in each 32-bit lane,
    // then 24 in all. Neighbours 2 and 5 become 2 | 5 << 3 = 42.
    index = _mm_and_si64(_mm_or_si64(index, _mm_srli_pi16(index, 5)), _mm_set1_pi16(0x3F));
    index = _mm_and_si64(_mm_or_si64(index, _mm_srli_pi32(index, 10)), _mm_set1_pi32(0xFFF));
    index = _mm_or_si64(index, _mm_srli_si64(index, 20));
    packed[h] = static_cast<uint32_t>(_mm_cvtsi64_si32(index)) & 0xFFFFFFu;
  }
  StoreAlphaBits(out, packed[0], packed[1]);
}

// Returns the bytes written, 16 with alpha and 8 without. The alpha half comes first in the
// stream, with the high endpoint before the low one as in WriteChannelBlock.
template <bool alpha>
inline int EncodeBlockMMX(const blockMMX_t& b, uint8_t* out) {
  uint8_t low[4];
  uint8_t high[4];
  BoundsMMX(b, low, high);
  int n = 0;
  if (alpha) {
    out[0] = high[3];
    out[1] = low[3];
    AlphaIndicesMMX(b, 3, low[3], high[3], out + 2);
    n = 8;
  }
  StoreColorEndpoints(out + n, low, high);
  DXT_StoreWord(out + n + 4, ColorIndicesMMX(b, low, high));
  return n + 8;
}

}  // namespace

// The explicit specialisations must be declared before any use that would instantiate them. They
// leave the MMX state active, so that it is ended once per image by the entry points and not once
// per block.
template <>
int DXT_EncodeBlockAt<DXT_PATH_MMX, true>(const uint8_t* rows, ptrdiff_t pitch, uint8_t* out) {
  return EncodeBlockMMX<true>(LoadBlockMMX(rows, pitch), out);
}

template <>
int DXT_EncodeBlockAt<DXT_PATH_MMX, false>(const uint8_t* rows, ptrdiff_t pitch, uint8_t* out) {
  return EncodeBlockMMX<false>(LoadBlockMMX(rows, pitch), out);
}

bool kyDXTCodec::EncodeDXT1_MMX(const uint8_t* rgba, uint8_t* out, int w, int h, int* outBytes) {
  const bool encoded = EncodeBoundingBoxSIMD<DXT_PATH_MMX>(false, rgba, out, w, h, outBytes);
  // The MMX registers share storage with the x87 stack, so later x87 floating point would go wrong
  // without this. The result is held in a variable so that a failed encode passes through here
  // too.
  _mm_empty();
  return encoded;
}

bool kyDXTCodec::EncodeDXT5_MMX(const uint8_t* rgba, uint8_t* out, int w, int h, int* outBytes) {
  const bool encoded = EncodeBoundingBoxSIMD<DXT_PATH_MMX>(true, rgba, out, w, h, outBytes);
  _mm_empty();
  return encoded;
}

void kyDXTCodec::WriteColorIndices_MMX(const uint8_t pixels[64], const uint8_t low[4], const uint8_t high[4]) {
  // The 4x4 block is contiguous, hence the pitch of 16 bytes. The endpoints must already be
  // written and the cursor moved past them, as in WriteColorBlock.
  DXT_StoreWord(cursor, ColorIndicesMMX(LoadBlockMMX(pixels, 16), low, high));
  _mm_empty();
  cursor += 4;
}

void kyDXTCodec::WriteAlphaIndices_MMX(const uint8_t pixels[64], int channel, int low, int high) {
  // Writes the six index bytes at the cursor, after the two endpoint bytes that the caller has to
  // store first.
  AlphaIndicesMMX(LoadBlockMMX(pixels, 16), channel, low, high, cursor);
  _mm_empty();
  cursor += 6;
}
