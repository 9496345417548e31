// kyStr's text hash. Keys of dictionaries, pools and token caches are hashed on every lookup, so
// texts of four characters or more are summed sixteen bytes at a time where SSE2 is available.
#include <cstdint>
#include <cstring>

#include "corelib/text/Str.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

uint32_t HashScalar(const char* text, int length, bool noCase) {
  uint32_t hash = 0;
  for (int i = 0; i < length; i++) {
    int c = static_cast<signed char>(text[i]);
    if (noCase && c >= 'A' && c <= 'Z') {
      c += 'a' - 'A';
    }
    hash += static_cast<uint32_t>(c) * static_cast<uint32_t>(i + 119);
  }
  return hash;
}

#if defined(__SSE2__)

// Longer texts would take weights past the 16-bit lanes; they are rare enough to sum one at a time.
constexpr int MAX_VECTOR_LENGTH = 16000;

uint64_t Load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

uint32_t Load4(const char* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

__m128i FoldCase(__m128i v, bool noCase) {
  if (!noCase) {
    return v;
  }
  __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('A' - 1)), _mm_cmpgt_epi8(_mm_set1_epi8('Z' + 1), v));
  return _mm_add_epi8(v, _mm_and_si128(upper, _mm_set1_epi8('a' - 'A')));
}

// The sixteen signed bytes of v times the 16-bit weights of lanes 0-7 (wlo) and 8-15 (whi), in four
// 32-bit partial sums.
__m128i WeightedSum(__m128i v, __m128i wlo, __m128i whi) {
  __m128i sign = _mm_cmpgt_epi8(_mm_setzero_si128(), v);
  __m128i lo = _mm_unpacklo_epi8(v, sign);
  __m128i hi = _mm_unpackhi_epi8(v, sign);
  return _mm_add_epi32(_mm_madd_epi16(lo, wlo), _mm_madd_epi16(hi, whi));
}

uint32_t HorizontalSum(__m128i s) {
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
  s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
  return static_cast<uint32_t>(_mm_cvtsi128_si32(s));
}

// Every load lies inside the text: short texts are covered by two overlapping loads and the tail of
// a long one by the last sixteen bytes; bytes met twice weigh 0 the second time.
uint32_t HashVector(const char* p, int n, bool noCase) {
  const __m128i lanes = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
  const __m128i eight = _mm_set1_epi16(8);
  if (n <= 16) {
    const int half = n >= 8 ? 8 : 4;
    const uint64_t lo = half == 8 ? Load8(p) : Load4(p);
    const uint64_t hi = half == 8 ? Load8(p + n - 8) : Load4(p + n - 4);
    const int hiStart = n - half;
    __m128i v = FoldCase(_mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo)), noCase);
    __m128i wlo = _mm_add_epi16(lanes, _mm_set1_epi16(119));
    __m128i whi = _mm_add_epi16(lanes, _mm_set1_epi16(static_cast<short>(119 + hiStart)));
    whi = _mm_and_si128(whi, _mm_cmpgt_epi16(lanes, _mm_set1_epi16(static_cast<short>(half - hiStart - 1))));
    return HorizontalSum(WeightedSum(v, wlo, whi));
  }
  __m128i sum = _mm_setzero_si128();
  __m128i w = _mm_add_epi16(lanes, _mm_set1_epi16(119));
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i v = FoldCase(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), noCase);
    sum = _mm_add_epi32(sum, WeightedSum(v, w, _mm_add_epi16(w, eight)));
    w = _mm_add_epi16(w, _mm_set1_epi16(16));
  }
  if (i < n) {
    const int start = n - 16;
    __m128i v = FoldCase(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + start)), noCase);
    __m128i w0 = _mm_add_epi16(lanes, _mm_set1_epi16(static_cast<short>(119 + start)));
    __m128i w1 = _mm_add_epi16(w0, eight);
    const __m128i summed = _mm_set1_epi16(static_cast<short>(i - start - 1));
    w0 = _mm_and_si128(w0, _mm_cmpgt_epi16(lanes, summed));
    w1 = _mm_and_si128(w1, _mm_cmpgt_epi16(_mm_add_epi16(lanes, eight), summed));
    sum = _mm_add_epi32(sum, WeightedSum(v, w0, w1));
  }
  return HorizontalSum(sum);
}

#endif

uint32_t HashText(const char* text, int length, bool noCase) {
#if defined(__SSE2__)
  if (length >= 4 && length <= MAX_VECTOR_LENGTH) {
    return HashVector(text, length, noCase);
  }
#endif
  return HashScalar(text, length, noCase);
}

}  // namespace

int kyStr::Hash(const char* text, int length) { return static_cast<int>(HashText(text, length, false)); }

int kyStr::HashNoCase(const char* text, int length) { return static_cast<int>(HashText(text, length, true)); }
