// Text layout: glyph look-up and rasterising through FreeType's caches, and the three layouts
// (lines broken at newlines, one aligned line, word wrapping) in drawing and measuring modes.
// Drawing and measuring walk the same code, so measured text matches drawn text.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_GLYPH_H

#include <cmath>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/text/WStr.h"
#include "renderer/gui/FontManagerLocal.h"
#include "renderer/gui/FontRenderer.h"

namespace {

// Returning 0 marks a pixel mode that is not copied. LookupGlyph then stores an empty bitmap, so
// the glyph still advances the pen but draws nothing.
int BitsForMode(int mode) {
  if (mode == FT_PIXEL_MODE_MONO) return 1;
  if (mode == FT_PIXEL_MODE_GRAY) return 8;
  return 0;
}

// Reading text[i + 1] stays inside the string because text[i] is already known to be a caret and
// not the terminator. A caret before a space or at the end of the text is an ordinary character.
bool IsColourCode(const wchar_t* text, int i) { return text[i] == L'^' && text[i + 1] != 0 && text[i + 1] != L' '; }

// Works on 26.6 values, where 64 is one pixel: 95 becomes 64 and 96 becomes 128. Halves go up, so
// -32 becomes 0.
int32_t RoundToPixel(int32_t v) { return (v + 32) & ~63; }

// FreeType's 16.16 multiply, rounded the same way, without a call per glyph.
inline int32_t MulFix(int64_t a, int64_t b) {
  // The product is formed in 64 bits so it cannot overflow for 32-bit operands. Subtracting one
  // for negative products rounds halves away from zero on both sides: a product of 0x8000 gives 1,
  // and -0x8000 gives -1 where it would otherwise give 0.
  const int64_t ab = a * b;
  return static_cast<int32_t>((ab + 0x8000 - (ab < 0)) >> 16);
}

}  // namespace

// The glyph index of a character: characters below 256 are remembered per font, the rest go to
// FreeType's character-map cache.
uint32_t zuFontManagerLocal::GlyphIndex(fontRecord_t& font, uint32_t c) {
  // FreeType's cache is keyed by the address of the font record, the same pointer LookupGlyph uses
  // as face_id. A record must therefore not move while the caches know it.
  if (c < 256) {
    uint32_t& known = font.latinGlyphs[c];
    if (known == fontRecord_t::UNKNOWN_GLYPH) {
      known = FTC_CMapCache_Lookup(cmapCache, &font, font.charMapIndex, c);
    }
    return known;
  }
  return FTC_CMapCache_Lookup(cmapCache, &font, font.charMapIndex, c);
}

// The unfitted kerning (26.6) between two glyphs of one font and size, remembered by the pair of
// records until the glyph cache is cleared.
void zuFontManagerLocal::PairKerning(FT_FaceRec_* face, const glyphRecord_t* a, const glyphRecord_t* b, int32_t& x,
                                     int32_t& y) {
  // Multiplying the first address by 31 makes the order of the pair count, so "AV" and "VA"
  // normally get different slots. The mask needs KERNING_CACHE_SIZE to be a power of two.
  const uintptr_t key = reinterpret_cast<uintptr_t>(a) * 31 + reinterpret_cast<uintptr_t>(b);
  kerningEntry_t& e = kerningCache[(key >> 4) & (KERNING_CACHE_SIZE - 1)];
  // Each pair has one possible slot and a colliding pair simply replaces it. The generation is
  // compared too, because after the glyph cache is cleared an address may belong to a different
  // glyph.
  if (e.first != a || e.second != b || e.generation != glyphCache.Generation()) {
    FT_Vector delta = {0, 0};
    // A failed query is stored as zero kerning, so it is not repeated for the same pair.
    if (FT_Get_Kerning(face, a->glyphIndex, b->glyphIndex, FT_KERNING_UNFITTED, &delta) != 0) {
      delta.x = delta.y = 0;
    }
    e = kerningEntry_t{a, b, glyphCache.Generation(), static_cast<int32_t>(delta.x), static_cast<int32_t>(delta.y)};
  }
  x = e.x;
  y = e.y;
}

// Finds or makes the glyph's record, rasterising it on first use. Returns a FreeType error (the run
// ends) or 0; *out is null when the cache is full.
int zuFontManagerLocal::LookupGlyph(fontDrawState_t& state, uint32_t glyphIndex, glyphRecord_t** out) {
  *out = glyphCache.Find(glyphIndex, state.fontHandle, state.pixelSize);
  if (*out) {
    return 0;
  }
  glyphRecord_t* g = glyphCache.Create(glyphIndex, state.fontHandle, state.pixelSize);
  // Success with a null record lets Layout treat the character as one without a glyph and carry on
  // with the rest of the text.
  if (!g) {
    return 0;
  }
  FTC_ImageTypeRec type;
  type.face_id = state.font;
  type.width = static_cast<FT_UInt>(state.pixelSize);
  type.height = static_cast<FT_UInt>(state.pixelSize);
  type.flags = 0;
  // Small sizes go through the small-bitmap cache, whose records hold their metrics in single
  // bytes. Larger sizes, and small glyphs it could not hold, take the image cache below.
  if (state.pixelSize <= 47) {
    FTC_SBit sbit = nullptr;
    FT_Error error = FTC_SBitCache_Lookup(sbitCache, &type, glyphIndex, &sbit, nullptr);
    if (error) {
      return error;
    }
    // A null buffer with width 255 is FreeType's mark for an unavailable small bitmap, and falls
    // through to the image cache. A null buffer with another width is a genuine blank such as a
    // space, whose advance is still needed.
    if (sbit && (sbit->buffer || sbit->width != 255)) {
      // Whole pixels become 26.6 units here, the unit Layout uses for its widths and pen
      // positions.
      g->leftBearing = sbit->left * 64;
      g->topBearing = sbit->top * 64;
      g->advanceX = sbit->xadvance * 64;
      g->advanceY = sbit->yadvance * 64;
      const int bits = BitsForMode(sbit->format);
      // A depth this cache does not copy leaves the glyph its advance and no texels.
      if (!bits || !glyphCache.SetBitmap(*g, sbit->buffer, sbit->width, sbit->height, sbit->pitch, bits)) {
        glyphCache.SetBitmap(*g, nullptr, 0, 0, 0, 8);
      }
      *out = g;
      return 0;
    }
  }
  FT_Glyph glyph = nullptr;
  FT_Error error = FTC_ImageCache_Lookup(imageCache, &type, glyphIndex, &glyph, nullptr);
  if (error) {
    return error;
  }
  FT_Glyph bitmapGlyph = glyph;
  if (glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    // The final 0 tells FreeType not to destroy the source glyph, which belongs to the image
    // cache. The converted copy belongs to this function and has to be released on each path after
    // this point.
    error = FT_Glyph_To_Bitmap(&bitmapGlyph, FT_RENDER_MODE_NORMAL, nullptr, 0);
    if (error) {
      return error;
    }
  }
  if (bitmapGlyph->format != FT_GLYPH_FORMAT_BITMAP) {
    kyLib::common->Warning("invalid glyph format returned");
    if (bitmapGlyph != glyph) FT_Done_Glyph(bitmapGlyph);
    return FT_Err_Invalid_Glyph_Format;
  }
  const FT_BitmapGlyph bg = reinterpret_cast<FT_BitmapGlyph>(bitmapGlyph);
  g->leftBearing = bg->left * 64;
  g->topBearing = bg->top * 64;
  // Glyph advances are 16.16, so this rounds to whole pixels and then converts to 26.6: 0x98000
  // (9.5 pixels) becomes 10, stored as 640.
  g->advanceX = static_cast<int>((glyph->advance.x + 0x8000) >> 16) * 64;
  g->advanceY = static_cast<int>((glyph->advance.y + 0x8000) >> 16) * 64;
  const int bits = BitsForMode(bg->bitmap.pixel_mode);
  if (!bits || !glyphCache.SetBitmap(*g, bg->bitmap.buffer, static_cast<int>(bg->bitmap.width),
                                     static_cast<int>(bg->bitmap.rows), bg->bitmap.pitch, bits)) {
    glyphCache.SetBitmap(*g, nullptr, 0, 0, 0, 8);
  }
  // The texels were copied: the converted glyph is not kept.
  if (bitmapGlyph != glyph) {
    FT_Done_Glyph(bitmapGlyph);
  }
  *out = g;
  return 0;
}

// Works in three passes: find a glyph for each character, split the text into lines while
// computing advances, then either report sizes or emit quads. Sizes and advances are reported in
// 26.6 scaled pixels, which GetTextDimensions converts for width and height. The run arrays are
// members shared by all calls, so DrawText and GetTextDimensions hold the lock around it. It
// returns false for empty text, a missing font or size, a glyph error or an unusable wrapping box.
bool zuFontManagerLocal::Layout(const wchar_t* text, const float* rect, int flags, uint32_t colour, bool draw,
                                int* outWidth, int* outHeight, int* advances, kyList<int>* lineBreaks) {
  fontDrawState_t& s = State();
  int n = 0;
  while (text[n]) n++;
  if (n == 0 || !s.font || !initialized) {
    return false;
  }
  FT_Size size = LookupSize(s);
  if (!size) {
    return false;
  }
  FT_Face face = size->face;
  const int32_t ascender = static_cast<int32_t>(size->metrics.ascender);
  const int32_t descender = static_cast<int32_t>(size->metrics.descender);
  const int32_t fontHeight = static_cast<int32_t>(size->metrics.height);
  const bool showCodes = (flags & DTF_INCLUDECOLORS) != 0;
  const bool singleLine = (flags & DTF_SINGLELINE) != 0;
  const bool wrap = !singleLine && (flags & DTF_WORDWRAP) != 0;

  // Results of the previous call are wiped. From here on a null entry means the character takes no
  // room and draws nothing.
  runGlyphs.assign(static_cast<size_t>(n), nullptr);
  runAdvanceX.assign(static_cast<size_t>(n), 0);
  runAdvanceY.assign(static_cast<size_t>(n), 0);
  runLines.clear();

  // Glyphs of every character; colour codes and characters without a glyph get none.
  for (int i = 0; i < n; i++) {
    if (!showCodes && IsColourCode(text, i)) {
      // Skips the code's second character as well, so both entries stay null: in "^1Hi" only the H
      // and the i get glyphs.
      i++;
      continue;
    }
    if (!singleLine && text[i] == L'\n') {
      continue;
    }
    const FT_UInt index = GlyphIndex(*s.font, static_cast<uint32_t>(text[i]));
    if (index == 0) {
      continue;
    }
    if (LookupGlyph(s, index, &runGlyphs[i]) != 0) {
      return false;
    }
  }

  int32_t track = 0;
  if (s.trackKerning != 0) {
    FT_Fixed k = 0;
    // units_per_EM times the scale gives the size in 26.6, and the shift by 10 makes it the 16.16
    // value FreeType expects: 16 pixels is 1024, then 1048576. The degree is negated, so a
    // positive trackKerning asks for tighter text. The result is shifted back by 10 to 26.6.
    const FT_Fixed pointSize = FT_MulFix(face->units_per_EM, size->metrics.x_scale) << 10;
    if (FT_Get_Track_Kerning(face, pointSize, -s.trackKerning, &k) == 0) {
      track = static_cast<int32_t>(FT_MulFix(k >> 10, s.scaleYFixed));
    }
  }
  const bool pairKerning = s.pairKerning != 0 && FT_HAS_KERNING(face);
  int32_t sumY = 0;
  auto ownAdvance = [&](int i) {
    // scaleYFixed stretches horizontal measures, here and for kerning and bearings, while the
    // vertical advance stays unscaled. The value is assigned rather than added because word
    // wrapping visits glyphs again after a break, and kerning from the first visit must not pile
    // up.
    runAdvanceX[i] = MulFix(runGlyphs[i]->advanceX, s.scaleYFixed);
    runAdvanceY[i] = runGlyphs[i]->advanceY;
  };
  // Folds the kerning between prev and i into prev's advance.
  auto kern = [&](int prev, int i) {
    runAdvanceX[prev] += track;
    if (pairKerning) {
      int32_t kx = 0, ky = 0;
      PairKerning(face, runGlyphs[prev], runGlyphs[i], kx, ky);
      runAdvanceX[prev] += MulFix(kx, s.scaleYFixed);
      runAdvanceY[prev] += ky;
    }
  };

  // Glyph i joins the line: its own advance, the kerning folded into the previous glyph's, which
  // then counts into the running width w.
  auto step = [&](int i, int& prev, int32_t& w) {
    // The newest glyph's advance is not in w yet, since a following glyph may still change it.
    // With two advances of 640 and a kerning of -64, w is 576 after the second glyph, and the
    // caller closes the line by adding the last 640 to reach 1216.
    ownAdvance(i);
    if (prev >= 0) {
      kern(prev, i);
      w += runAdvanceX[prev];
    }
    prev = i;
  };
  int32_t measuredHeight = fontHeight;
  if (!wrap) {
    // Lines break at newlines only (never in the single-line layout).
    runLines.push_back(lineInfo_t{0, 0});
    int32_t w = 0;
    int prev = -1;
    for (int i = 0; i < n; i++) {
      if (!singleLine && text[i] == L'\n') {
        if (prev >= 0) w += runAdvanceX[prev];
        runLines.back().width = w;
        // A newline that ends the text opens no further line: "a\n" measures one line high, "a\nb"
        // two.
        if (i + 1 < n) {
          runLines.push_back(lineInfo_t{i + 1, 0});
          measuredHeight += fontHeight;
        }
        w = 0;
        // Resetting prev keeps kerning from being applied across the line break.
        prev = -1;
        continue;
      }
      if (!runGlyphs[i]) continue;
      step(i, prev, w);
    }
    if (prev >= 0) w += runAdvanceX[prev];
    runLines.back().width = w;
  } else {
    if (rect[2] - rect[0] <= 0.0f || rect[3] - rect[1] <= 0.0f) {
      return false;
    }
    // The box width is cut down to whole pixels before conversion to 26.6: 100 units at a scale of
    // 1.5 give 150 pixels, or 9600.
    const int32_t limit = static_cast<int32_t>((rect[2] - rect[0]) * s.scaleX) * 64;
    int start = 0;
    while (start < n) {
      runLines.push_back(lineInfo_t{start, 0});
      // w is the width before the newest glyph, and m the width before the latest space or tab,
      // used if the line is cut there.
      int32_t w = 0, m = 0;
      int breakAt = -1;
      int prev = -1;
      int next = n;
      bool ended = false;
      for (int i = start; i < n; i++) {
        if (text[i] == L'\n') {
          if (prev >= 0) w += runAdvanceX[prev];
          runLines.back().width = w;
          // The list gets the newline's own index here, but for a wrapped line the index of the
          // next line's first character. Readers of the list have to allow for both.
          if (lineBreaks) lineBreaks->Append(i);
          next = i + 1;
          ended = true;
          if (next < n) measuredHeight += fontHeight;
          break;
        }
        // This also passes over a space the font has no glyph for, so such a space offers no place
        // to break.
        if (!runGlyphs[i]) continue;
        step(i, prev, w);
        const int32_t adv = runAdvanceX[i];
        // The comparison is strict, so a line that would exactly fill the box breaks: with a limit
        // of 9600, w at 8960 and an advance of 640 do not fit.
        if (w + adv < limit) {
          if (text[i] == L' ' || text[i] == L'\t') {
            breakAt = i + 1;
            m = w;
          }
          continue;
        }
        if (adv >= limit) {
          // A glyph wider than the box can never be placed: nothing is drawn or measured.
          runLines.clear();
          return false;
        }
        if (breakAt >= 0) {
          runLines.back().width = m;
          // The space or tab at the break is dropped from drawing, height and advances, matching
          // m, which leaves out its width.
          runGlyphs[breakAt - 1] = nullptr;
        } else {
          runLines.back().width = w;
          // With no space to break at, the word is cut before this glyph. A first glyph at w = 0
          // either fits or has already caused the return above, so the next line starts further on
          // and the loop moves forward.
          breakAt = i;
        }
        if (lineBreaks) lineBreaks->Append(breakAt);
        next = breakAt;
        ended = true;
        measuredHeight += fontHeight;
        break;
      }
      if (!ended) {
        if (prev >= 0) w += runAdvanceX[prev];
        runLines.back().width = w;
      }
      start = next;
    }
  }
  // Summed after line breaking, so blanks dropped at breaks do not count towards the height.
  for (int i = 0; i < n; i++) {
    sumY += runGlyphs[i] ? runAdvanceY[i] : 0;
  }

  if (!draw) {
    int32_t widest = 0;
    for (const lineInfo_t& l : runLines) {
      if (l.width > widest) widest = l.width;
    }
    if (outWidth) *outWidth = widest;
    if (outHeight) *outHeight = measuredHeight + sumY;
    // Text broken at newlines only leaves the caller's array untouched. Otherwise it needs room
    // for one entry per character, and characters without a glyph get 0.
    if (advances && (singleLine || wrap)) {
      for (int i = 0; i < n; i++) advances[i] = runGlyphs[i] ? runAdvanceX[i] : 0;
    }
    return true;
  }
  if (!fontRenderer || runLines.empty()) {
    return false;
  }

  const float sx = s.scaleX;
  int32_t anchor;
  // If several alignment flags are set, left wins over centre and centre over right; none means
  // left.
  const int align = (flags & DTF_LEFT) ? DTF_LEFT : (flags & DTF_CENTER) ? DTF_CENTER : (flags & DTF_RIGHT) ? DTF_RIGHT : DTF_LEFT;
  if (align == DTF_CENTER) {
    anchor = static_cast<int32_t>((rect[0] + (rect[2] - rect[0]) / 2.0f) * sx * 64.0f);
  } else if (align == DTF_RIGHT) {
    anchor = static_cast<int32_t>(rect[2] * sx * 64.0f);
  } else {
    anchor = static_cast<int32_t>(rect[0] * sx * 64.0f);
  }
  auto lineStartX = [&](int32_t width) {
    if (align == DTF_CENTER) return RoundToPixel(anchor - width / 2);
    if (align == DTF_RIGHT) return RoundToPixel(anchor - width);
    return RoundToPixel(anchor);
  };
  int32_t baseline;
  if (singleLine) {
    if (flags & DTF_BOTTOM) {
      // y grows downwards and FreeType's descender is normally negative, so adding it lifts the
      // baseline to leave room for the parts below it.
      baseline = static_cast<int32_t>(rect[3] * sx * 64.0f) + descender;
    } else if (flags & DTF_VCENTER) {
      baseline = static_cast<int32_t>((rect[3] - (rect[3] - rect[1]) / 2.0f) * sx * 64.0f) - descender;
    } else {
      baseline = static_cast<int32_t>(rect[1] * sx * 64.0f) + ascender;
    }
  } else {
    baseline = static_cast<int32_t>(rect[1] * sx * 64.0f) + ascender;
  }
  baseline = RoundToPixel(baseline);

  const bool snap = (flags & DTF_NOSNAP) == 0;
  const bool clipped = (flags & DTF_NOCLIPPING) == 0;
  const uint8_t* shadowRGB = kyWStr::ColorForChar('9');
  uint32_t current = colour;
  size_t line = 0;
  int32_t penX = lineStartX(runLines[0].width);
  for (int i = 0; i < n; i++) {
    // Must come before the character is handled, since the first glyph of a line already needs the
    // new pen position.
    if (line + 1 < runLines.size() && i == runLines[line + 1].first) {
      line++;
      penX = lineStartX(runLines[line].width);
      baseline += fontHeight;
    }
    if (IsColourCode(text, i)) {
      if (!(flags & DTF_NOCOLORS)) {
        // Code 0 restores the caller's whole colour. Other codes replace the low three bytes, red
        // lowest, and keep the alpha: 0xffffffff with red 255, 0, 0 becomes 0xff0000ff.
        if (text[i + 1] == L'0') {
          current = colour;
        } else {
          const uint8_t* rgb = kyWStr::ColorForChar(static_cast<int>(text[i + 1]));
          current = (current & 0xff000000u) | rgb[0] | (static_cast<uint32_t>(rgb[1]) << 8) |
                    (static_cast<uint32_t>(rgb[2]) << 16);
        }
      }
      // With codes shown, the caret goes on to be drawn like any character, already in the new
      // colour.
      if (!showCodes) {
        i++;
        continue;
      }
    }
    glyphRecord_t* g = runGlyphs[i];
    if (!g) {
      continue;
    }
    // Blank glyphs, and those that cannot be made resident, skip the drawing but still move the
    // pen below.
    if (g->width > 0 && g->rows > 0 && glyphCache.MakeResident(*g)) {
      // The position is cut to whole scaled pixels and then divided by sx, which brings it back to
      // the units of rect. The width below is stretched by scaleY, in step with the advances.
      const float x =
          static_cast<float>((penX + MulFix(g->leftBearing, s.scaleYFixed)) >> 6) / sx;
      const float y = static_cast<float>((baseline - g->topBearing) >> 6) / sx;
      const float w = (g->width / sx) * s.scaleY;
      const float h = g->rows / sx;
      if (flags & DTF_DROPSHADOW) {
        // The shadow takes the alpha of the current colour, so it fades with the text, and it is
        // emitted first so that the glyph covers it.
        const uint32_t shadow = (current & 0xff000000u) | shadowRGB[0] | (static_cast<uint32_t>(shadowRGB[1]) << 8) |
                                (static_cast<uint32_t>(shadowRGB[2]) << 16);
        EmitGlyph(clipped, x + 1.01f, y + 1.01f, w, h, *g, snap, shadow);
      }
      EmitGlyph(clipped, x, y, w, h, *g, snap, current);
    }
    penX += runAdvanceX[i];
    baseline += runAdvanceY[i];
  }
  return true;
}

void zuFontManagerLocal::EmitGlyph(bool clipped, float x, float y, float w, float h, const glyphRecord_t& g,
                                   bool snap, uint32_t colour) {
  if (clipped) {
    fontRenderer->DrawClippedGlyph(x, y, w, h, g.s1, g.t1, g.s2, g.t2, snap, glyphCache.material, colour, 0);
  } else {
    fontRenderer->DrawGlyph(x, y, w, h, g.s1, g.t1, g.s2, g.t2, snap, glyphCache.material, colour, 0);
  }
  // While DrawText has keeping set, each quad is recorded as well as drawn. Shadows pass through
  // here too, so the recording replays the complete text.
  if (keeping) {
    keeping->push_back(fontGlyphQuad_t{x, y, w, h, g.s1, g.t1, g.s2, g.t2, colour, clipped, snap});
  }
}

// The key of a text drawn with the calling thread's state; false when the layout is not to be
// kept (no font, an empty or long text, an overflowed glyph cache whose glyphs borrow texels).
bool zuFontManagerLocal::MakeLayoutKey(const wchar_t* text, const float* rect, int flags, uint32_t colour,
                                       layoutKey_t& key) {
  const fontDrawState_t& s = State();
  // A text is refused a key here, which makes DrawText lay it out afresh on each call.
  if (!keepLayouts || !s.font || glyphCache.overflowed) {
    return false;
  }
  key = layoutKey_t{};
  uint64_t hash = 0x9e3779b97f4a7c15ull;
  int n = 0;
  for (; text[n]; n++) {
    if (n >= MAX_KEPT_LAYOUT) {
      return false;
    }
    hash = (hash ^ static_cast<uint32_t>(text[n])) * 0x100000001b3ull;
  }
  if (n == 0) {
    return false;
  }
  key.length = n;
  key.fontHandle = s.fontHandle;
  key.pixelSize = s.pixelSize;
  key.pairKerning = s.pairKerning;
  key.trackKerning = s.trackKerning;
  // Clearing the glyph cache changes the generation, so layouts kept with old texture coordinates
  // stop matching.
  key.generation = glyphCache.Generation();
  key.flags = flags;
  key.colour = colour;
  key.scaleX = s.scaleX;
  key.scaleY = s.scaleY;
  for (int i = 0; i < 4; i++) key.rect[i] = rect[i];
  key.font = s.font;
  uint32_t words[sizeof(layoutKey_t) / 4];
  // The key is hashed as 32-bit words, so its size must stay a multiple of four or this copy would
  // overrun the array. key.hash is still zero at this point and is filled in last.
  memcpy(words, &key, sizeof(key));
  for (size_t i = 2; i < sizeof(words) / 4; i++) {
    hash = (hash ^ words[i]) * 0x100000001b3ull;
  }
  // Folds high bits into the low ones, because DrawText picks the slot from the low bits.
  key.hash = hash ^ (hash >> 29);
  return true;
}

// The slots keep their storage and are filled again by later DrawText calls.
void zuFontManagerLocal::ForgetLayouts() {
  for (keptLayout_t& kept : keptLayouts) {
    kept.valid = false;
  }
}

void zuFontManagerLocal::DrawText(const wchar_t* text, const float* rect, int flags, uint32_t colour) {
  if (!initialized || !text) {
    return;
  }
  zuScopedLock guard(lock);
  layoutKey_t key;
  if (!fontRenderer || !MakeLayoutKey(text, rect, flags, colour, key)) {
    Layout(text, rect, flags, colour, true, nullptr, nullptr, nullptr, nullptr);
    return;
  }
  if (keptLayouts.empty()) {
    keptLayouts.resize(LAYOUT_CACHE_SIZE);
  }
  // One slot per hash value, with newer texts replacing older ones. The mask needs
  // LAYOUT_CACHE_SIZE to be a power of two.
  keptLayout_t& kept = keptLayouts[key.hash & (LAYOUT_CACHE_SIZE - 1)];
  // The order matters: equal keys imply equal lengths, which makes it valid to compare key.length
  // characters of the kept text. The text comparison then rules out a hash collision.
  if (kept.valid && memcmp(&kept.key, &key, sizeof(key)) == 0 &&
      memcmp(kept.text.data(), text, sizeof(wchar_t) * static_cast<size_t>(key.length)) == 0) {
    keptLayoutHits++;
    fontRenderer->DrawGlyphs(kept.glyphs.data(), static_cast<int>(kept.glyphs.size()), glyphCache.material, 0);
    return;
  }
  // Marked invalid before its quads are overwritten, so a layout that fails leaves no half-filled
  // entry to replay.
  kept.valid = false;
  kept.glyphs.clear();
  keeping = &kept.glyphs;
  const bool drawn = Layout(text, rect, flags, colour, true, nullptr, nullptr, nullptr, nullptr);
  // Must be cleared, or EmitGlyph would go on adding the quads of later texts to this entry.
  keeping = nullptr;
  // Checked again because the glyph cache may have overflowed during this very layout.
  if (drawn && !glyphCache.overflowed) {
    kept.valid = true;
    kept.key = key;
    kept.text.assign(text, text + key.length);
  }
}

void zuFontManagerLocal::GetTextDimensions(const wchar_t* text, const float* rect, int flags, int handle,
                                           int pointSize, int dpi, int* width, int* height, float* scale,
                                           int* advances, kyList<int>* lineBreaks) {
  if (!initialized || handle < 0 || !text) {
    return;
  }
  zuScopedLock guard(lock);
  fontDrawState_t& s = State();
  int32_t w = 0, h = 0;
  bool measured;
  {
    const zuFontStateSaver saved(s);
    SetFont(handle);
    SetFontSize(pointSize, dpi);
    if (lineBreaks) lineBreaks->Clear();
    measured = Layout(text, rect, flags, 0xffffffffu, false, &w, &h, advances, lineBreaks);
  }
  // When measuring fails, width, height and scale keep the values the caller had in them.
  if (!measured) {
    return;
  }
  // The 26.6 width is cut to whole pixels, and the division by the scale is rounded up: 6464 is
  // 101 pixels, which at 1.5 gives 67.3 and so 68.
  if (width) *width = static_cast<int>(std::ceil(static_cast<float>(w >> 6) / s.scaleX));
  if (height) *height = static_cast<int>(std::ceil(static_cast<float>(h >> 6) / s.scaleX));
  if (scale) *scale = s.scaleX;
}
