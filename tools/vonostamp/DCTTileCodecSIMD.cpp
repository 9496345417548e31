// The 64-bit and 128-bit forms of the tile decoder's quality tables and colour conversion: rows of
// 16-bit samples stay in registers, sums saturate at 16 bits and the final pack at 8 bits.
#include <emmintrin.h>
#include <mmintrin.h>
#include <xmmintrin.h>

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

void kyDCTTileCodec::ScaleQuantTable_MMX(uint16_t* table, const uint16_t* base, int q) {
  const __m64 factor = _mm_set1_pi16(static_cast<int16_t>(QualityToScale(q) * 256 / 100));
  const __m64 one = _mm_set1_pi16(1), top = _mm_set1_pi16(255);
  for (int i = 0; i < 64; i += 4) {
    __m64 b;
    __builtin_memcpy(&b, base + i, sizeof(b));
    const __m64 v = _mm_min_pi16(_mm_max_pi16(_mm_mulhi_pi16(factor, b), one), top);
    __builtin_memcpy(table + i, &v, sizeof(v));
  }
  _mm_empty();
}

namespace {

// Blocks of the scratch: four luma, Co, Cg, four alpha; 64 samples each.
inline const int16_t* LumaRow(const int16_t* blocks, int first, int y) {
  return blocks + (first + 2 * (y >> 3)) * 64 + (y & 7) * 8;
}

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

inline void StoreTexelsMMX(__m64 y, __m64 co, __m64 cg, __m64 a, uint8_t* out) {
  const __m64 bias = _mm_set1_pi16(128);
  const __m64 ymcg = _mm_subs_pi16(y, cg);
  const __m64 r = _mm_adds_pi16(_mm_adds_pi16(ymcg, co), bias);
  const __m64 g = _mm_adds_pi16(_mm_adds_pi16(y, cg), bias);
  const __m64 b = _mm_adds_pi16(_mm_subs_pi16(ymcg, co), bias);
  const __m64 rg = _mm_packs_pu16(r, g);
  const __m64 ba = _mm_packs_pu16(b, a);
  const __m64 rb = _mm_unpacklo_pi8(rg, ba);
  const __m64 ga = _mm_unpackhi_pi8(rg, ba);
  const __m64 t01 = _mm_unpacklo_pi8(rb, ga);
  const __m64 t23 = _mm_unpackhi_pi8(rb, ga);
  __builtin_memcpy(out, &t01, 8);
  __builtin_memcpy(out + 8, &t23, 8);
}

inline __m64 Load4(const int16_t* p) {
  __m64 v;
  __builtin_memcpy(&v, p, sizeof(v));
  return v;
}

}  // namespace

void kyDCTTileCodec::YCoCgToRGB_SSE2(const int16_t* blocks, uint8_t* texels, int pitch, bool alpha) {
  const __m128i bias = _mm_set1_epi16(128);
  const __m128i opaque = _mm_set1_epi16(255);
  for (int y = 0; y < 16; y++) {
    const int16_t* luma = LumaRow(blocks, 0, y);
    const __m128i co = Load8(blocks + 4 * 64 + (y >> 1) * 8);
    const __m128i cg = Load8(blocks + 5 * 64 + (y >> 1) * 8);
    __m128i a0 = opaque, a1 = opaque;
    if (alpha) {
      const int16_t* as = LumaRow(blocks, 6, y);
      a0 = _mm_adds_epi16(Load8(as), bias);
      a1 = _mm_adds_epi16(Load8(as + 64), bias);
    }
    uint8_t* row = texels + y * pitch;
    StoreTexelsSSE2(Load8(luma), _mm_unpacklo_epi16(co, co), _mm_unpacklo_epi16(cg, cg), a0, row);
    StoreTexelsSSE2(Load8(luma + 64), _mm_unpackhi_epi16(co, co), _mm_unpackhi_epi16(cg, cg), a1, row + 32);
  }
}

void kyDCTTileCodec::YCoCgToRGB_MMX(const int16_t* blocks, uint8_t* texels, int pitch, bool alpha) {
  const __m64 bias = _mm_set1_pi16(128);
  const __m64 opaque = _mm_set1_pi16(255);
  for (int y = 0; y < 16; y++) {
    const int16_t* luma = LumaRow(blocks, 0, y);
    const int16_t* as = LumaRow(blocks, 6, y);
    uint8_t* row = texels + y * pitch;
    // Four texels at a time: luma samples 4q..4q+3 of the row, chroma samples 2q, 2q + 1 doubled.
    for (int q = 0; q < 4; q++) {
      const int16_t* ys = luma + (q >> 1) * 64 + (q & 1) * 4;
      const __m64 co = Load4(blocks + 4 * 64 + (y >> 1) * 8 + (q >> 1) * 4);
      const __m64 cg = Load4(blocks + 5 * 64 + (y >> 1) * 8 + (q >> 1) * 4);
      const __m64 co2 = q & 1 ? _mm_unpackhi_pi16(co, co) : _mm_unpacklo_pi16(co, co);
      const __m64 cg2 = q & 1 ? _mm_unpackhi_pi16(cg, cg) : _mm_unpacklo_pi16(cg, cg);
      const __m64 a = alpha ? _mm_adds_pi16(Load4(as + (q >> 1) * 64 + (q & 1) * 4), bias) : opaque;
      StoreTexelsMMX(Load4(ys), co2, cg2, a, row + q * 16);
    }
  }
  _mm_empty();
}
