// Eight RGBA8 pixels put together from four channel registers, for the vector colour conversions.
#pragma once

#include <emmintrin.h>

#include <cstdint>

// r, g, b, a: eight 16-bit lanes each, saturated to 0..255 by the packs; stores 32 bytes at p.
inline void R_StorePixels8(__m128i r, __m128i g, __m128i b, __m128i a, uint8_t* p) {
  const __m128i rg = _mm_unpacklo_epi8(_mm_packus_epi16(r, r), _mm_packus_epi16(g, g));
  const __m128i ba = _mm_unpacklo_epi8(_mm_packus_epi16(b, b), _mm_packus_epi16(a, a));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_unpacklo_epi16(rg, ba));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), _mm_unpackhi_epi16(rg, ba));
}
