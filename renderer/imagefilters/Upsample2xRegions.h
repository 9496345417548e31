// Shared by the unrolled two-times enlargements: the tap geometry of an output sample, the ten
// pair weights' places, and the driver that fills the output by regions (corners, edge bands,
// interior), 2 x 2 outputs from each 4 x 4 source window, so that only the border regions clamp
// source indexes.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace upsample2x {

// Taps by place, numbered Q 0 (beyond the other neighbour), B 1 (the other neighbour), A 2 (the
// nearer source), P 3 (beyond it). An odd output lists P, A, B, Q over its four sources, an even
// one Q, B, A, P. Pair -> weight entry: QQ, QB, QA, QP, BB, BA, BP, AA, AP, PP.
constexpr int pairEntry[4][4] = {{0, 1, 2, 3}, {1, 4, 5, 6}, {2, 5, 7, 8}, {3, 6, 8, 9}};

// The tap of source place k (0..3 from the first source) of an output of the given phase.
constexpr int TapOf(int phase, int k) { return phase ? 3 - k : k; }
// The weight entry of window place (r, c) for an output of row and column phase.
constexpr int EntryOf(int rowPhase, int colPhase, int r, int c) { return pairEntry[TapOf(rowPhase, r)][TapOf(colPhase, c)]; }
// P and Q sit at window places 0 and 3 in both phases: a term is negative when exactly one of its
// two places is an outer one.
constexpr bool NegativeAt(int r, int c) { return ((r == 0 || r == 3) != (c == 0 || c == 3)); }

inline int Clamp(int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; }

// The 4 x 4 window of column pair j and row pair k (sources j - 1 .. j + 2, k - 1 .. k + 2) as four
// rows of four pixels, with clamped indexes when `clamp` is set.
inline void LoadWindow(const uint8_t* src, int w, int h, int stride, int j, int k, bool clamp, __m128i rows[4]) {
  for (int r = 0; r < 4; r++) {
    const uint8_t* row = src + static_cast<long>(clamp ? Clamp(k - 1 + r, h - 1) : k - 1 + r) * stride * 4;
    if (!clamp || (j - 1 >= 0 && j + 2 <= w - 1)) {
      rows[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + (j - 1) * 4));
      continue;
    }
    alignas(16) uint8_t gathered[16];
    for (int c = 0; c < 4; c++) std::memcpy(gathered + c * 4, row + Clamp(j - 1 + c, w - 1) * 4, 4);
    rows[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(gathered));
  }
}

// The four pixels of a window row as 16-bit channels, one pixel in the low half of each register.
inline void UnpackRow(__m128i row, __m128i px[4]) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_unpacklo_epi8(row, zero), hi = _mm_unpackhi_epi8(row, zero);
  px[0] = lo;
  px[1] = _mm_unpackhi_epi64(lo, lo);
  px[2] = hi;
  px[3] = _mm_unpackhi_epi64(hi, hi);
}

// Drives the regions. Block(j, k, clamp, x0, x1, y0, y1) computes the 2 x 2 outputs of column pair
// j and row pair k (output columns 2j + 1, 2j + 2 and rows 2k + 1, 2k + 2) and stores those inside
// x0..x1-1, y0..y1-1.
template <typename Block>
void FillRegions(int w, int h, Block block) {
  const int W = 2 * w, H = 2 * h;
  // A region of outputs: the pairs covering it, clamped or not.
  auto region = [&](int x0, int x1, int y0, int y1, bool clamp) {
    for (int k = (y0 - 1) >> 1; 2 * k + 1 < y1; k++) {
      for (int j = (x0 - 1) >> 1; 2 * j + 1 < x1; j++) block(j, k, clamp, x0, x1, y0, y1);
    }
  };
  // Top band: the corners and the band between them (rows with taps above the image).
  region(0, 3, 0, 3, true);
  region(3, W - 3, 0, 3, true);
  region(W - 3, W, 0, 3, true);
  for (int k = 1; k <= h - 3; k++) {
    region(0, 3, 2 * k + 1, 2 * k + 3, true);
    region(3, W - 3, 2 * k + 1, 2 * k + 3, false);
    region(W - 3, W, 2 * k + 1, 2 * k + 3, true);
  }
  region(0, 3, H - 3, H, true);
  region(3, W - 3, H - 3, H, true);
  region(W - 3, W, H - 3, H, true);
}

// Stores the two output rows of a block (two pixels each, in the low 8 bytes of each register)
// at columns 2j + 1, 2j + 2 and rows 2k + 1, 2k + 2, only inside x0..x1-1, y0..y1-1.
inline void StoreBlock(uint8_t* dst, int w, int j, int k, int x0, int x1, int y0, int y1, __m128i top, __m128i bottom) {
  const __m128i rows[2] = {top, bottom};
  for (int oy = 0; oy < 2; oy++) {
    const int Y = 2 * k + 1 + oy;
    if (Y < y0 || Y >= y1) continue;
    uint8_t* out = dst + (static_cast<long>(Y) * 2 * w + 2 * j + 1) * 4;
    if (2 * j + 1 >= x0 && 2 * j + 2 < x1) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), rows[oy]);
      continue;
    }
    alignas(16) uint8_t pixels[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(pixels), rows[oy]);
    for (int ox = 0; ox < 2; ox++) {
      const int X = 2 * j + 1 + ox;
      if (X >= x0 && X < x1) std::memcpy(out + ox * 4, pixels + ox * 4, 4);
    }
  }
}

}  // namespace upsample2x
