// The glyph cache on CPU memory: records, bitmap copies and placement in the texture's regions.
#include <gtest/gtest.h>

#include <vector>

#include "renderer/gui/GlyphCache.h"
#include "tests/support/TestDoubles.h"

namespace {

// A width x rows coverage bitmap whose pixel (x, y) is y * 16 + x + 1.
std::vector<uint8_t> Pattern(int width, int rows) {
  std::vector<uint8_t> p(static_cast<size_t>(width) * rows);
  for (int y = 0; y < rows; y++)
    for (int x = 0; x < width; x++) p[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(y * 16 + x + 1);
  return p;
}

glyphRecord_t* Glyph(zuGlyphCache& cache, uint32_t index, int width, int rows) {
  glyphRecord_t* g = cache.Create(index, 0, 20);
  const std::vector<uint8_t> p = Pattern(width, rows);
  EXPECT_TRUE(cache.SetBitmap(*g, p.data(), width, rows, width, 8));
  return g;
}

TEST(GlyphCache, GlyphsGoToTheRegionOfTheirBorderedSize) {
  zuGlyphCache cache;
  struct Case {
    int width, rows;
    float s1, t1;
  } cases[] = {
      {46, 10, 258 / 512.0f, 2 / 512.0f},          // 48 bordered: small region
      {47, 10, 2 / 512.0f, 2 / 512.0f},            // 49: large
      {10, 47, (2 + 49) / 512.0f, 2 / 512.0f},       // 12 x 49: too tall for the small region
      {10, 300, (2 + 49 + 12) / 512.0f, 2 / 512.0f},  // next to it on the large region's shelf
  };
  uint32_t index = 1;
  for (const Case& c : cases) {
    glyphRecord_t* g = Glyph(cache, index++, c.width, c.rows);
    ASSERT_TRUE(cache.MakeResident(*g)) << c.width << "x" << c.rows;
    EXPECT_FLOAT_EQ(g->s1, c.s1) << c.width << "x" << c.rows;
    EXPECT_FLOAT_EQ(g->t1, c.t1) << c.width << "x" << c.rows;
    EXPECT_FLOAT_EQ(g->s2 - g->s1, c.width / 512.0f);
    EXPECT_FLOAT_EQ(g->t2 - g->t1, c.rows / 512.0f);
  }
  EXPECT_FALSE(cache.overflowed);
}

TEST(GlyphCache, TallOrWideGlyphsNeverSpillPastTheirRegion) {
  zuGlyphCache cache;
  // 300 rows fill most of the large region's 446; the next tall glyph must not run into row 447.
  glyphRecord_t* a = Glyph(cache, 1, 200, 300);
  ASSERT_TRUE(cache.MakeResident(*a));
  glyphRecord_t* b = Glyph(cache, 2, 200, 300);
  ASSERT_FALSE(cache.MakeResident(*b) && b->t2 * 512 > 447) << "no glyph ends below the large region";
  EXPECT_TRUE(cache.overflowed);
  // Too tall for every region: drawn with the first glyph's texels for this frame.
  glyphRecord_t* c = Glyph(cache, 3, 10, 500);
  EXPECT_TRUE(cache.MakeResident(*c));
  EXPECT_EQ(c->s1, a->s1);
  for (int y = 448; y < 512; y++) EXPECT_EQ(cache.Texels()[y * 512 + 300], 0) << "row " << y;
}

TEST(GlyphCache, BitmapsAreCopiedByTheirOwnPitchAndDepth) {
  zuGlyphCache cache;
  // Gray, rows 5 bytes apart (padding), stored bottom row first.
  const uint8_t bottomFirst[] = {4, 5, 6, 99, 99, 1, 2, 3, 99, 99};
  glyphRecord_t* g = cache.Create(1, 0, 20);
  ASSERT_TRUE(cache.SetBitmap(*g, bottomFirst, 3, 2, -5, 8));
  ASSERT_TRUE(cache.MakeResident(*g));
  const int x = static_cast<int>(g->s1 * 512), y = static_cast<int>(g->t1 * 512);
  const uint8_t* t = cache.Texels();
  EXPECT_EQ(std::vector<int>(t + y * 512 + x, t + y * 512 + x + 3), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(std::vector<int>(t + (y + 1) * 512 + x, t + (y + 1) * 512 + x + 3), (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(t[(y - 1) * 512 + x], 0) << "a transparent border";
  EXPECT_EQ(t[y * 512 + x + 3], 0);

  // Mono, 10 pixels in 2 bytes, most significant bit first.
  const uint8_t mono[] = {0xA0, 0x40, 0xFF, 0xC0};
  glyphRecord_t* m = cache.Create(2, 0, 20);
  ASSERT_TRUE(cache.SetBitmap(*m, mono, 10, 2, 2, 1));
  ASSERT_TRUE(cache.MakeResident(*m));
  const int mx = static_cast<int>(m->s1 * 512), my = static_cast<int>(m->t1 * 512);
  EXPECT_EQ(std::vector<int>(t + my * 512 + mx, t + my * 512 + mx + 10),
            (std::vector<int>{255, 0, 255, 0, 0, 0, 0, 0, 0, 255}));
  EXPECT_EQ(std::vector<int>(t + (my + 1) * 512 + mx, t + (my + 1) * 512 + mx + 10), std::vector<int>(10, 255));

  // Depths the cache does not copy, and pitches shorter than a row, leave no bitmap.
  glyphRecord_t* other = cache.Create(3, 0, 20);
  EXPECT_FALSE(cache.SetBitmap(*other, mono, 4, 1, 1, 2));
  EXPECT_FALSE(cache.SetBitmap(*other, bottomFirst, 6, 1, 5, 8));
  EXPECT_FALSE(cache.MakeResident(*other));
}

TEST(GlyphCache, RecordsRunOutAtTheLimitAndAClearEmptiesEverything) {
  zuGlyphCache cache;
  for (int i = 0; i < zuGlyphCache::MAX_GLYPHS; i++) ASSERT_NE(cache.Create(i, 0, 20), nullptr);
  EXPECT_EQ(cache.Find(1000, 0, 20)->glyphIndex, 1000u);
  EXPECT_EQ(cache.Find(1000, 0, 21), nullptr) << "another size is another record";
  EXPECT_EQ(cache.Find(1000, 16, 20), nullptr) << "another font is another record";
  EXPECT_EQ(cache.Create(5000, 0, 20), nullptr);
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "Glyph cache overflowed");
  EXPECT_TRUE(cache.overflowed);
  cache.Clear();
  EXPECT_EQ(cache.NumGlyphs(), 0);
  EXPECT_FALSE(cache.overflowed);
  EXPECT_EQ(cache.Find(1000, 0, 20), nullptr);
  EXPECT_EQ(cache.Region(zuGlyphCache::REGION_SMALL).cursorX, 257);
}

}  // namespace
