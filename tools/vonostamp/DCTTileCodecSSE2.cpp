// The 128-bit forms of the tile decoder's quality tables and colour conversion: rows of 16-bit
// samples stay in registers, sums saturate at 16 bits and the final pack at 8 bits.
#include <emmintrin.h>

#include "tools/vonostamp/DCTTileCodec.h"

// factor x base >> 16 as a signed high-half multiply: the factor is at most 12800 and a base at
// most 256 x 121, so both fit in 16 bits and the product's high half is the integer division.
void kyDCTTileCodec::ScaleQuantTable_SSE2(uint16_t* table, const uint16_t* base, int q) {
  const __m128i factor = _mm_set1_epi16(static_cast<int16_t>(QualityToScale(q) * 256 / 100));
  const __m128i one = _mm_set1_epi16(1), top = _mm_set1_epi16(255);
  for (int i = 0; i < 64; i += 8) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
    const __m128i v = _mm_min_epi16(_mm_max_epi16(_mm_mulhi_epi16(factor, b), one), top);
    _mm_store_si128(reinterpret_cast<__m128i*>(table + i), v);
  }
}

namespace {

// Eight texels of 16-bit Y, Co, Cg, alpha to RGBA bytes, 32 bytes at out.
inline void StoreTexelsSSE2(__m128i y, __m128i co, __m128i cg, __m128i a, uint8_t* out) {
  const __m128i bias = _mm_set1_epi16(128);
  const __m128i ymcg = _mm_subs_epi16(y, cg);
  const __m128i r = _mm_adds_epi16(_mm_adds_epi16(ymcg, co), bias);
  const __m128i g = _mm_adds_epi16(_mm_adds_epi16(y, cg), bias);
  const __m128i b = _mm_adds_epi16(_mm_subs_epi16(ymcg, co), bias);
  const __m128i rg = _mm_packus_epi16(r, g);
  const __m128i ba = _mm_packus_epi16(b, a);
  const __m128i rb = _mm_unpacklo_epi8(rg, ba);
  const __m128i ga = _mm_unpackhi_epi8(rg, ba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(rb, ga));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(rb, ga));
}

inline __m128i Load8(const int16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }

}  // namespace

void kyDCTTileCodec::YCoCgToRGB_SSE2(const int16_t* blocks, uint8_t* texels, int pitch, bool alpha) {
  const __m128i bias = _mm_set1_epi16(128);
  const __m128i opaque = _mm_set1_epi16(255);
  for (int y = 0; y < 16; y++) {
    const int16_t* luma = ScratchRow(blocks, 0, y);
    const __m128i co = Load8(blocks + 4 * 64 + (y >> 1) * 8);
    const __m128i cg = Load8(blocks + 5 * 64 + (y >> 1) * 8);
    __m128i a0 = opaque, a1 = opaque;
    if (alpha) {
      const int16_t* as = ScratchRow(blocks, 6, y);
      a0 = _mm_adds_epi16(Load8(as), bias);
      a1 = _mm_adds_epi16(Load8(as + 64), bias);
    }
    uint8_t* row = texels + y * pitch;
    StoreTexelsSSE2(Load8(luma), _mm_unpacklo_epi16(co, co), _mm_unpacklo_epi16(cg, cg), a0, row);
    StoreTexelsSSE2(Load8(luma + 64), _mm_unpackhi_epi16(co, co), _mm_unpackhi_epi16(cg, cg), a1, row + 32);
  }
}
