// The glyph cache: metrics and bitmaps of every (font, pixel size, glyph) drawn since the last
// clear, and where their texels sit in the shared 512 x 512 texture image "_glyphCache" (white,
// the coverage in alpha). Used only under the font manager's lock.
#pragma once

#include <cstdint>
#include <vector>

#include "renderer/Image.h"

class kyMaterial;

struct glyphRecord_t {
  uint32_t glyphIndex = 0;
  int leftBearing = 0, topBearing = 0;  // 26.6 pixels
  int advanceX = 0, advanceY = 0;       // 26.6 pixels
  int width = 0, rows = 0;              // bitmap size in pixels
  int pixelOffset = -1;                 // 8-bit coverage rows in the cache's bitmap store; -1 when none
  float s1 = -1.0f, s2 = 0.0f, t1 = 0.0f, t2 = 0.0f;  // s1 < 0: not in the texture yet
  int fontHandle = -1;
  int pixelSize = 0;
  glyphRecord_t* next = nullptr;
};

class zuGlyphCache {
public:
  static constexpr int TEXTURE_SIZE = 512;
  static constexpr int MAX_GLYPHS = 1024;
  static constexpr int HASH_SIZE = 64;
  // Largest bordered glyph side the small region takes.
  static constexpr int SMALL_GLYPH = 48;

  zuGlyphCache();

  glyphRecord_t* Find(uint32_t glyphIndex, int fontHandle, int pixelSize) const;
  // A new record at the head of its bucket; null (overflow flag set, "Glyph cache overflowed"
  // warned) when all records are in use.
  glyphRecord_t* Create(uint32_t glyphIndex, int fontHandle, int pixelSize);
  // Copies a bitmap into the record as 8-bit coverage, walking rows by the bitmap's own pitch (a
  // negative pitch stores the bottom row first); 1-bit rows are expanded most significant bit
  // first. False for any other depth, which leaves the glyph without a bitmap.
  bool SetBitmap(glyphRecord_t& glyph, const uint8_t* buffer, int width, int rows, int pitch, int bitsPerPixel);
  // Places the glyph's bitmap in the texture on first use and uploads it (when GL runs). False
  // when no region has room: the glyph then uses the first record's rectangle for this frame.
  bool MakeResident(glyphRecord_t& glyph);
  void Clear();

  bool overflowed = false;
  bool clearRequested = false;
  int NumGlyphs() const { return numGlyphs; }
  // Advanced by every clear: what was remembered about the old records (kerning pairs) is stale.
  int Generation() const { return generation; }
  // The texture as the uploads left it, kept on the CPU side as well.
  const uint8_t* Texels() const { return texels.data(); }
  const kyMaterial* material = nullptr;
  // Registers the texture image "_glyphCache" with the running image manager (none: no texture). Its
  // generator makes it from the CPU copy, so glyphs placed before GL ran and the texture an image
  // reload or a mode change makes again keep every glyph.
  void MakeImage();

  struct region_t {
    int left, right, top, bottom;
    int shelfHeight;
    int cursorX, cursorY;
  };
  static constexpr int REGION_LARGE = 0, REGION_SMALL = 1, REGION_OVERFLOW = 2;
  const region_t& Region(int i) const { return regions[i]; }

private:
  bool Place(region_t& r, int w, int h, int& x, int& y);
  // The texels of the rectangle from the CPU copy into the texture, on the thread that holds GL.
  void Upload(int x, int y, int w, int h);
  // The rectangle of the CPU copy as luminance and alpha pairs in block.
  void Expand(int x, int y, int w, int h);
  void MakeTexture(kyImage* target);
  class kyGlyphTextureGenerator final : public kyImageGeneratorFunctorBase {
  public:
    explicit kyGlyphTextureGenerator(zuGlyphCache* owner) : cache(owner) {}
    void operator()(kyImage* target) override { cache->MakeTexture(target); }

  private:
    zuGlyphCache* cache;
  };

  std::vector<glyphRecord_t> records;
  int numGlyphs = 0;
  int generation = 1;
  glyphRecord_t* buckets[HASH_SIZE] = {};
  region_t regions[3];
  std::vector<uint8_t> bitmaps;
  std::vector<uint8_t> texels;
  std::vector<uint8_t> block;
  kyGlyphTextureGenerator generator;
};
