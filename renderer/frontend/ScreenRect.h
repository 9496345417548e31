// Screen rectangles: inclusive integer pixel corners of a view's viewport with the window-depth
// range the depth-bounds test may use.
#pragma once

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

struct kyScreenRect {
  int16_t x1, y1, x2, y2;
  float zmin, zmax;

  // Empty, ready to be widened by points.
  void Clear() {
    x1 = y1 = 32000;
    x2 = y2 = -32000;
    zmin = 0.0f;
    zmax = 1.0f;
  }
  // Each coordinate truncated toward zero.
  void AddPoint(float x, float y) {
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    if (ix < x1) x1 = static_cast<int16_t>(ix);
    if (ix > x2) x2 = static_cast<int16_t>(ix);
    if (iy < y1) y1 = static_cast<int16_t>(iy);
    if (iy > y2) y2 = static_cast<int16_t>(iy);
  }
  void Expand() {
    x1--;
    y1--;
    x2++;
    y2++;
  }
  void Intersect(const kyScreenRect& o) {
#if defined(__SSE2__)
    SetCorners(_mm_max_epi16(Corners(), o.Corners()), _mm_min_epi16(Corners(), o.Corners()));
#else
    x1 = std::max(x1, o.x1);
    y1 = std::max(y1, o.y1);
    x2 = std::min(x2, o.x2);
    y2 = std::min(y2, o.y2);
#endif
  }
  void Union(const kyScreenRect& o) {
#if defined(__SSE2__)
    SetCorners(_mm_min_epi16(Corners(), o.Corners()), _mm_max_epi16(Corners(), o.Corners()));
#else
    x1 = std::min(x1, o.x1);
    y1 = std::min(y1, o.y1);
    x2 = std::max(x2, o.x2);
    y2 = std::max(y2, o.y2);
#endif
  }
  bool IsEmpty() const { return x1 > x2 || y1 > y2; }
#if defined(__SSE2__)
  // The four corner coordinates in the low 64 bits, in the order they are stored.
  __m128i Corners() const { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&x1)); }
  // x1 and y1 from low's lanes, x2 and y2 from high's.
  void SetCorners(__m128i low, __m128i high) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&x1), _mm_unpacklo_epi32(low, _mm_srli_epi64(high, 32)));
  }
#endif
  // No +1: a one-pixel rectangle has area 0.
  int GetArea() const { return IsEmpty() ? 0 : (x2 - x1) * (y2 - y1); }
};
static_assert(sizeof(kyScreenRect) == 16, "a screen rectangle is 16 bytes");
