// Glyph records, their bitmaps and their placement in the glyph texture: three shelf-packed
// regions (large glyphs, small glyphs, and an overflow strip either kind falls back to).
#include "renderer/gui/GlyphCache.h"

#include <GL/gl.h>

#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/GLTable.h"
#include "renderer/Image.h"

namespace {
enum : GLenum {
  GC_TEXTURE_2D = 0x0DE1,
  GC_LUMINANCE_ALPHA = 0x190A,
  GC_UNSIGNED_BYTE = 0x1401,
  GC_UNPACK_ALIGNMENT = 0x0CF5,
};
}  // namespace

zuGlyphCache::zuGlyphCache() : records(MAX_GLYPHS), texels(TEXTURE_SIZE * TEXTURE_SIZE, 0), generator(this) { Clear(); }

void zuGlyphCache::Clear() {
  numGlyphs = 0;
  generation++;
  overflowed = false;
  clearRequested = false;
  for (glyphRecord_t*& b : buckets) b = nullptr;
  regions[REGION_LARGE] = region_t{1, 255, 1, 447, 0, 1, 1};
  regions[REGION_SMALL] = region_t{257, 511, 1, 447, 0, 257, 1};
  regions[REGION_OVERFLOW] = region_t{1, 511, 449, 511, 0, 1, 449};
  // Bitmaps of glyphs that were measured but never drawn go with their records.
  bitmaps.clear();
}

glyphRecord_t* zuGlyphCache::Find(uint32_t glyphIndex, int fontHandle, int pixelSize) const {
  const unsigned bucket = (glyphIndex + static_cast<unsigned>(pixelSize) + static_cast<unsigned>(fontHandle)) &
                          (HASH_SIZE - 1);
  for (glyphRecord_t* g = buckets[bucket]; g; g = g->next) {
    if (g->fontHandle == fontHandle && g->pixelSize == pixelSize && g->glyphIndex == glyphIndex) {
      return g;
    }
  }
  return nullptr;
}

glyphRecord_t* zuGlyphCache::Create(uint32_t glyphIndex, int fontHandle, int pixelSize) {
  if (numGlyphs >= MAX_GLYPHS) {
    overflowed = true;
    kyLib::common->Warning("Glyph cache overflowed");
    return nullptr;
  }
  glyphRecord_t& g = records[numGlyphs++];
  g = glyphRecord_t();
  g.glyphIndex = glyphIndex;
  g.fontHandle = fontHandle;
  g.pixelSize = pixelSize;
  const unsigned bucket = (glyphIndex + static_cast<unsigned>(pixelSize) + static_cast<unsigned>(fontHandle)) &
                          (HASH_SIZE - 1);
  g.next = buckets[bucket];
  buckets[bucket] = &g;
  return &g;
}

bool zuGlyphCache::SetBitmap(glyphRecord_t& g, const uint8_t* buffer, int width, int rows, int pitch, int bpp) {
  g.width = 0;
  g.rows = 0;
  g.pixelOffset = -1;
  if (width <= 0 || rows <= 0 || !buffer) {
    return true;
  }
  if (bpp != 1 && bpp != 8) {
    return false;
  }
  const int stride = pitch < 0 ? -pitch : pitch;
  // A row holds at least its pixels; a pitch that says otherwise is not walked.
  if ((bpp == 8 && stride < width) || (bpp == 1 && stride < (width + 7) / 8)) {
    return false;
  }
  const size_t offset = bitmaps.size();
  bitmaps.resize(offset + static_cast<size_t>(width) * rows);
  uint8_t* out = bitmaps.data() + offset;
  for (int r = 0; r < rows; r++) {
    // With a negative pitch the buffer starts with the bottom row.
    const uint8_t* src = buffer + static_cast<size_t>(pitch < 0 ? rows - 1 - r : r) * stride;
    uint8_t* dst = out + static_cast<size_t>(r) * width;
    if (bpp == 8) {
      memcpy(dst, src, static_cast<size_t>(width));
    } else {
      for (int x = 0; x < width; x++) {
        dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      }
    }
  }
  g.width = width;
  g.rows = rows;
  g.pixelOffset = static_cast<int>(offset);
  return true;
}

// Takes a w x h spot at the region's cursor, starting a new shelf when the row is full; false when
// the region has no room for a block of that size (its width or height included).
bool zuGlyphCache::Place(region_t& r, int w, int h, int& x, int& y) {
  if (w >= r.right - r.left || h > r.bottom - r.top) {
    return false;
  }
  if (r.cursorX + w >= r.right) {
    r.cursorX = r.left;
    r.cursorY += r.shelfHeight;
    r.shelfHeight = 0;
  }
  if (r.cursorY >= r.bottom || r.cursorY + h > r.bottom) {
    return false;
  }
  if (h > r.shelfHeight) {
    r.shelfHeight = h;
  }
  x = r.cursorX;
  y = r.cursorY;
  r.cursorX += w;
  return true;
}

bool zuGlyphCache::MakeResident(glyphRecord_t& g) {
  if (g.s1 >= 0.0f) {
    return true;
  }
  if (g.width <= 0 || g.rows <= 0 || g.pixelOffset < 0) {
    return false;
  }
  const int w = g.width + 2, h = g.rows + 2;
  region_t& own = regions[w <= SMALL_GLYPH && h <= SMALL_GLYPH ? REGION_SMALL : REGION_LARGE];
  int x = 0, y = 0;
  if (!Place(own, w, h, x, y)) {
    overflowed = true;
    if (!Place(regions[REGION_OVERFLOW], w, h, x, y)) {
      kyLib::common->Warning("Glyph cache overflowed");
      // For the rest of the frame the glyph borrows the first record's texels; the cache is
      // cleared at the next maintenance step.
      if (&records[0] != &g && records[0].s1 >= 0.0f) {
        g.s1 = records[0].s1, g.s2 = records[0].s2, g.t1 = records[0].t1, g.t2 = records[0].t2;
        return true;
      }
      return false;
    }
  }
  block.assign(static_cast<size_t>(w) * h, 0);
  const uint8_t* src = bitmaps.data() + g.pixelOffset;
  for (int r = 0; r < g.rows; r++) {
    memcpy(block.data() + static_cast<size_t>(r + 1) * w + 1, src + static_cast<size_t>(r) * g.width,
           static_cast<size_t>(g.width));
  }
  for (int r = 0; r < h; r++) {
    memcpy(texels.data() + static_cast<size_t>(y + r) * TEXTURE_SIZE + x, block.data() + static_cast<size_t>(r) * w,
           static_cast<size_t>(w));
  }
  Upload(x, y, w, h);
  g.s1 = (x + 1) / static_cast<float>(TEXTURE_SIZE);
  g.s2 = (x + 1 + g.width) / static_cast<float>(TEXTURE_SIZE);
  g.t1 = (y + 1) / static_cast<float>(TEXTURE_SIZE);
  g.t2 = (y + 1 + g.rows) / static_cast<float>(TEXTURE_SIZE);
  return true;
}

void zuGlyphCache::Upload(int x, int y, int w, int h) {
  // Found by name: the image manager may have been restarted since the image was registered.
  kyImage* image = imageManager ? imageManager->GetImage("_glyphCache") : nullptr;
  if (!glActiveTable.glTexSubImage2D || !image) {
    return;
  }
  // Binding makes the texture first when it was not made yet, from the copy that holds this glyph.
  image->Bind();
  Expand(x, y, w, h);
  const glTable_t& gl = glActiveTable;
  gl.glPixelStorei(GC_UNPACK_ALIGNMENT, 1);
  gl.glTexSubImage2D(GC_TEXTURE_2D, 0, x, y, w, h, GC_LUMINANCE_ALPHA, GC_UNSIGNED_BYTE, block.data());
  gl.glPixelStorei(GC_UNPACK_ALIGNMENT, 4);
}

void zuGlyphCache::Expand(int x, int y, int w, int h) {
  // White texels whose alpha is the coverage, so a stage's colour shows through unchanged.
  block.resize(static_cast<size_t>(w) * h * 2);
  uint8_t* out = block.data();
  for (int r = 0; r < h; r++) {
    const uint8_t* in = texels.data() + static_cast<size_t>(y + r) * TEXTURE_SIZE + x;
    for (int c = 0; c < w; c++) {
      *out++ = 255;
      *out++ = in[c];
    }
  }
}

void zuGlyphCache::MakeTexture(kyImage* target) {
  std::vector<uint8_t> rgba(static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE * 4);
  for (size_t i = 0; i < texels.size(); i++) {
    rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
    rgba[i * 4 + 3] = texels[i];
  }
  // Asked for with alpha: an empty cache's texels are all clear, which would otherwise choose a format
  // without it and draw every glyph as a filled box.
  target->R_CreateImage(rgba.data(), TEXTURE_SIZE, TEXTURE_SIZE, TF_LINEAR, false, TR_CLAMP, TD_HIGH_QUALITY, GL_RGBA8,
                        1);
}

void zuGlyphCache::MakeImage() {
  // The default image is there from the image manager's start to its shutdown.
  if (!imageManager || !imageManager->defaultImage) {
    return;
  }
  // An image of the name made before (by a material read first) takes this generator and is made
  // again with it.
  const bool existed = imageManager->GetImage("_glyphCache") != nullptr;
  kyImage* image = imageManager->ImageFromFunction("_glyphCache", &generator);
  if (existed) {
    image->Reload(false, true);
  }
}
