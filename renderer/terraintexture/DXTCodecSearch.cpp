// Slower DXT encoders for tools: an exhaustive endpoint search over each block's widened, quantised
// bounding box, and endpoints at the block's two most distant pixels, with exact-error index choice.
#include <cstring>

#include "renderer/terraintexture/DXTCodec.h"

namespace {

// Truncates each channel and ignores alpha. Bytes made by Expand565 return to the same word, since
// expansion keeps the field in the top bits: a 5-bit 16 expands to 132, and 132 >> 3 is 16 again.
uint16_t RGB565(const uint8_t c[4]) { return static_cast<uint16_t>(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3)); }

// Repeats each field's top bits below it, so 0 stays 0 and 31 becomes 255. Red is not masked, so c
// must lie in 0 to 65535.
void Expand565(int c, int rgb[3]) {
  rgb[0] = ((c >> 11) << 3) | ((c >> 11) >> 2);
  rgb[1] = (((c >> 5) & 63) << 2) | (((c >> 5) & 63) >> 4);
  rgb[2] = ((c & 31) << 3) | ((c & 31) >> 2);
}

// The palette of (c0, c1) in its order mode: four colours when c0 > c1, else three and black.
void ColorPalette(int c0, int c1, int palette[4][3]) {
  Expand565(c0, palette[0]);
  Expand565(c1, palette[1]);
  for (int k = 0; k < 3; k++) {
    // Equal words take the lower branch as well, so entry 3 is then black.
    if (c0 > c1) {
      palette[2][k] = (2 * palette[0][k] + palette[1][k]) / 3;
      palette[3][k] = (palette[0][k] + 2 * palette[1][k]) / 3;
    } else {
      palette[2][k] = (palette[0][k] + palette[1][k]) >> 1;
      palette[3][k] = 0;
    }
  }
}

// Squared RGB error without alpha, at most 195075 a pixel, so a block's sum of 16 (3121200) fits
// an int.
int Distance(const uint8_t* p, const int c[3]) {
  const int r = p[0] - c[0], g = p[1] - c[1], b = p[2] - c[2];
  return r * r + g * g + b * b;
}

// The least gap between two endpoints in quantised steps: a range of 31 gives 23, 10 gives 5, 5
// gives 1 and 3 gives 0. It never exceeds the range, so the box's own extremes always qualify.
int MinimumSeparation(int range) { return range >= 16 ? (3 * range) >> 2 : range >= 8 ? range >> 1 : range >= 4 ? 1 : 0; }

}  // namespace

// Stops once the sum passes bound, so a result above bound is only a partial sum. That is enough
// for the search, which just asks whether it beats the best so far.
int kyDXTCodec::ColorBlockError(const uint8_t pixels[64], int c0, int c1, int bound) {
  int palette[4][3];
  ColorPalette(c0, c1, palette);
  int sum = 0;
  for (int i = 0; i < 16 && sum <= bound; i++) {
    int best = Distance(pixels + i * 4, palette[0]);
    for (int k = 1; k < 4; k++) {
      const int d = Distance(pixels + i * 4, palette[k]);
      best = d < best ? d : best;
    }
    sum += best;
  }
  return sum;
}

// Ties keep the lowest index, and pixel i goes to bits 2i and 2i + 1. The sum is always complete,
// unlike ColorBlockError's.
int kyDXTCodec::FindColorIndices(const uint8_t pixels[64], int c0, int c1, uint32_t& indices) {
  int palette[4][3];
  ColorPalette(c0, c1, palette);
  int sum = 0;
  indices = 0;
  for (int i = 0; i < 16; i++) {
    int best = 0, bestError = Distance(pixels + i * 4, palette[0]);
    for (int k = 1; k < 4; k++) {
      const int d = Distance(pixels + i * 4, palette[k]);
      if (d < bestError) {
        bestError = d;
        best = k;
      }
    }
    sum += bestError;
    indices |= static_cast<uint32_t>(best) << (2 * i);
  }
  return sum;
}

int kyDXTCodec::FindAlphaIndices(const uint8_t pixels[64], int alpha0, int alpha1, uint8_t indices[6]) {
  int palette[8];
  DXT_ChannelPalette(alpha0, alpha1, palette);
  int sum = 0;
  uint64_t bits = 0;
  for (int i = 0; i < 16; i++) {
    // Above the largest squared difference, 65025.
    int best = 0, bestError = 1 << 30;
    for (int k = 0; k < 8; k++) {
      const int d = (pixels[i * 4 + 3] - palette[k]) * (pixels[i * 4 + 3] - palette[k]);
      if (d < bestError) {
        bestError = d;
        best = k;
      }
    }
    sum += bestError;
    // Three bits a pixel cross byte borders (pixel 5 takes bits 15 to 17), so the 48 bits are
    // gathered in one word and then cut into bytes, lowest first.
    bits |= static_cast<uint64_t>(best) << (3 * i);
  }
  for (int i = 0; i < 6; i++) indices[i] = static_cast<uint8_t>(bits >> (8 * i));
  return sum;
}

// Tries endpoint pairs in the 565 grid and returns the best as expanded bytes, from which RGB565
// recovers the exact words. Alpha is not searched, only inset.
void kyDXTCodec::SearchColorEndpoints(const uint8_t pixels[64], uint8_t first[4], uint8_t second[4],
                                      bool fourColorOnly) {
  int mn[4] = {255, 255, 255, 255}, mx[4] = {0, 0, 0, 0};
  for (int i = 0; i < 16; i++) {
    for (int c = 0; c < 4; c++) {
      const int v = pixels[i * 4 + c];
      mn[c] = v < mn[c] ? v : mn[c];
      mx[c] = v > mx[c] ? v : mx[c];
    }
  }
  static const int shift[3] = {3, 2, 3};
  static const int top[3] = {31, 63, 31};
  int lo[3], hi[3], separation[3];
  for (int c = 0; c < 3; c++) {
    const int qmin = mn[c] >> shift[c], qmax = mx[c] >> shift[c];
    separation[c] = MinimumSeparation(qmax - qmin);
    // One step beyond the box on each side, clamped to the field: the interpolated colours may fit
    // better when an endpoint lies just outside the block's range.
    lo[c] = qmin > 0 ? qmin - 1 : 0;
    hi[c] = qmax < top[c] ? qmax + 1 : top[c];
  }
  // The largest possible block error. As best falls, it also serves as ColorBlockError's bound and
  // cuts later candidates short.
  int best = 16 * 3 * 255 * 255;
  int bestFirst = 0, bestSecond = 0;
  auto apart = [](int a, int b, int s) { return (a > b ? a - b : b - a) >= s; };
  for (int ra = lo[0]; ra <= hi[0]; ra++) {
    for (int rb = hi[0]; rb >= lo[0]; rb--) {
      if (!apart(ra, rb, separation[0])) continue;
      for (int ga = lo[1]; ga <= hi[1]; ga++) {
        for (int gb = hi[1]; gb >= lo[1]; gb--) {
          if (!apart(ga, gb, separation[1])) continue;
          for (int ba = lo[2]; ba <= hi[2]; ba++) {
            for (int bb = hi[2]; bb >= lo[2]; bb--) {
              if (!apart(ba, bb, separation[2])) continue;
              const int a = (ra << 11) | (ga << 5) | ba;
              const int b = (rb << 11) | (gb << 5) | bb;
              if (fourColorOnly) {
                // The larger word goes first, which makes ColorPalette interpolate four colours
                // whenever the two differ.
                const int big = a > b ? a : b, small = a > b ? b : a;
                const int e = ColorBlockError(pixels, big, small, best);
                if (e < best) {
                  best = e;
                  bestFirst = big;
                  bestSecond = small;
                }
                continue;
              }
              // Both orders are scored, as one gives four colours and the other three and black.
              // The winning order is not recorded, because WriteExactColorBlock tests both again.
              const int e1 = ColorBlockError(pixels, b, a, best);
              if (e1 < best) {
                best = e1;
                bestFirst = a;
                bestSecond = b;
              }
              const int e2 = ColorBlockError(pixels, a, b, best);
              if (e2 < best) {
                best = e2;
                bestFirst = a;
                bestSecond = b;
              }
            }
          }
        }
      }
    }
  }
  int rgb[3];
  Expand565(bestFirst, rgb);
  for (int c = 0; c < 3; c++) first[c] = static_cast<uint8_t>(rgb[c]);
  Expand565(bestSecond, rgb);
  for (int c = 0; c < 3; c++) second[c] = static_cast<uint8_t>(rgb[c]);
  // Moves both ends inwards by 1/32 of the range: 0 and 255 become 7 and 248. The first endpoint
  // gets the low alpha, whichever colour it holds.
  const int step = (mx[3] - mn[3]) / 32;
  first[3] = static_cast<uint8_t>(mn[3] + step > 255 ? 255 : mn[3] + step);
  second[3] = static_cast<uint8_t>(mx[3] - step < 0 ? 0 : mx[3] - step);
}

void kyDXTCodec::FindFarthestPair(const uint8_t pixels[64], uint8_t a[4], uint8_t b[4]) {
  // Below any squared distance, so the first pair fills a and b even in a solid block.
  int bestColor = -1, bestAlpha = -1;
  for (int i = 0; i < 16; i++) {
    for (int j = i + 1; j < 16; j++) {
      const uint8_t* p = pixels + i * 4;
      const uint8_t* q = pixels + j * 4;
      const int dr = p[0] - q[0], dg = p[1] - q[1], db = p[2] - q[2], da = p[3] - q[3];
      const int color = dr * dr + dg * dg + db * db;
      if (color > bestColor) {
        bestColor = color;
        std::memcpy(a, p, 3);
        std::memcpy(b, q, 3);
      }
      // Alpha is chosen apart from colour, so its two values may come from another pair of pixels.
      if (da * da > bestAlpha) {
        bestAlpha = da * da;
        a[3] = p[3];
        b[3] = q[3];
      }
    }
  }
  // Orders the colours by red alone and leaves alpha where it was.
  if (b[0] < a[0]) {
    for (int c = 0; c < 3; c++) {
      const uint8_t t = a[c];
      a[c] = b[c];
      b[c] = t;
    }
  }
}

// Luma weighs green double. The first pixel sets every output, so the caller need not initialise
// them.
void kyDXTCodec::FindLumaExtremes(const uint8_t pixels[64], uint8_t low[4], uint8_t high[4]) {
  int lowLuma = 0, highLuma = 0;
  for (int i = 0; i < 16; i++) {
    const uint8_t* p = pixels + i * 4;
    const int luma = p[0] + 2 * p[1] + p[2];
    if (i == 0 || luma < lowLuma) {
      lowLuma = luma;
      std::memcpy(low, p, 3);
    }
    if (i == 0 || luma > highLuma) {
      highLuma = luma;
      std::memcpy(high, p, 3);
    }
    low[3] = i == 0 || p[3] < low[3] ? p[3] : low[3];
    high[3] = i == 0 || p[3] > high[3] ? p[3] : high[3];
  }
  // Ordering by red can undo the luma order: (200, 0, 0) has luma 200 and (0, 255, 0) has 510, yet
  // green ends up in low.
  if (high[0] < low[0]) {
    for (int c = 0; c < 3; c++) {
      const uint8_t t = low[c];
      low[c] = high[c];
      high[c] = t;
    }
  }
}

// The order of the endpoint words selects the palette mode, so the indices must be stored with the
// order they were computed for. A tie takes o first.
void kyDXTCodec::WriteExactColorBlock(const uint8_t pixels[64], int m, int o) {
  uint32_t first = 0, second = 0;
  const int e1 = FindColorIndices(pixels, m, o, first);
  const int e2 = FindColorIndices(pixels, o, m, second);
  Put16(static_cast<uint16_t>(e1 < e2 ? m : o));
  Put16(static_cast<uint16_t>(e1 < e2 ? o : m));
  Put32(e1 < e2 ? first : second);
}

// Writes eight bytes at cursor, two endpoints and six index bytes, choosing the order with the
// smaller error.
void kyDXTCodec::WriteExactAlphaBlock(const uint8_t pixels[64], int alpha0, int alpha1) {
  uint8_t first[6], second[6];
  const int e1 = FindAlphaIndices(pixels, alpha0, alpha1, first);
  const int e2 = FindAlphaIndices(pixels, alpha1, alpha0, second);
  cursor[0] = static_cast<uint8_t>(e1 < e2 ? alpha0 : alpha1);
  cursor[1] = static_cast<uint8_t>(e1 < e2 ? alpha1 : alpha0);
  std::memcpy(cursor + 2, e1 < e2 ? first : second, 6);
  cursor += 8;
}

void kyDXTCodec::EncodeSearchBlock(blockKind_t kind, const uint8_t pixels[64]) {
  uint8_t p[4], q[4];
  switch (kind) {
    case blockKind_t::DXT1Exhaustive:
      SearchColorEndpoints(pixels, p, q, false);
      WriteExactColorBlock(pixels, RGB565(p), RGB565(q));
      break;
    case blockKind_t::DXT5Exhaustive:
      SearchColorEndpoints(pixels, p, q, true);
      // The alpha block must be written first, since DXT5 stores it ahead of the colour block and
      // each write advances cursor.
      WriteExactAlphaBlock(pixels, p[3], q[3]);
      Put16(RGB565(p));
      Put16(RGB565(q));
      // The writer takes low before high, and high is colour 0, so p goes last to match the word
      // stored first. WriteExactColorBlock would not do here: it may pick the three-colour order,
      // which DXT5 colour blocks do not have.
      WriteColorIndices(pixels, q, p);
      break;
    case blockKind_t::DXT1FarthestPair:
      FindFarthestPair(pixels, p, q);
      WriteExactColorBlock(pixels, RGB565(p), RGB565(q));
      break;
    default:
      FindFarthestPair(pixels, p, q);
      WriteExactAlphaBlock(pixels, p[3], q[3]);
      Put16(RGB565(p));
      Put16(RGB565(q));
      WriteColorIndices(pixels, q, p);
      break;
  }
}
