// The 64-bit forms of the tile decoder's quality tables and colour conversion: four 16-bit samples
// a register, sums saturating at 16 bits and the final pack at 8 bits. Built without SSE2, like the
// 64-bit transform, so the arithmetic stays in MMX registers; no floating-point code here.
#include <mmintrin.h>
#include <xmmintrin.h>

#include "tools/vonostamp/DCTTileCodec.h"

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

void kyDCTTileCodec::YCoCgToRGB_MMX(const int16_t* blocks, uint8_t* texels, int pitch, bool alpha) {
  const __m64 bias = _mm_set1_pi16(128);
  const __m64 opaque = _mm_set1_pi16(255);
  for (int y = 0; y < 16; y++) {
    const int16_t* luma = ScratchRow(blocks, 0, y);
    const int16_t* as = ScratchRow(blocks, 6, y);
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
