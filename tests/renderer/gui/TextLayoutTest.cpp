// Text layout on DejaVu Sans: colour codes, the three layouts, shadows, kerning, and measured
// advances matching the drawn pen.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>

#include "corelib/text/WStr.h"
#include "renderer/gui/FontManagerLocal.h"
#include "tests/renderer/gui/FontTestSupport.h"
#include "tests/support/TestDoubles.h"

namespace {

using TextLayout = kyFontTest;

// Packs red into the lowest byte, then green and blue, and keeps the top byte (alpha) of `colour`.
// With 0x80ffffff and the bytes 255, 0, 0 the result is 0x800000ff.
uint32_t WithRGB(uint32_t colour, const uint8_t* rgb) {
  return (colour & 0xff000000u) | rgb[0] | (rgb[1] << 8) | (static_cast<uint32_t>(rgb[2]) << 16);
}

// "^1red^0blu" has ten characters, six of them outside the two codes, hence 6 or 10 quads. "^0"
// brings back the colour the caller passed, so the last quad has that colour in every case.
TEST_F(TextLayout, ColourCodesChangeTheColourUnlessTheFlagsSayOtherwise) {
  UseSans();
  const float rect[4] = {0, 0, 600, 100};
  const uint32_t passed = 0x80ffffffu;
  // A colour code replaces red, green and blue only, so the expected value keeps the caller's
  // alpha of 0x80.
  const uint32_t one = WithRGB(passed, kyWStr::ColorForChar('1'));
  struct Case {
    int flags;
    size_t quads;
    uint32_t first, last;
  } cases[] = {
      {DTF_LEFT, 6, one, passed},                          // "red", "blue": codes hidden
      {DTF_LEFT | DTF_INCLUDECOLORS, 10, one, passed},     // codes drawn, in the colour they set
      {DTF_LEFT | DTF_NOCOLORS, 6, passed, passed},
  };
  for (const Case& c : cases) {
    // Quads pile up in the test renderer from one draw to the next, so each case empties the list
    // before it counts.
    renderer.quads.clear();
    fontManagerLocal.DrawText(L"^1red^0blu", rect, c.flags, passed);
    ASSERT_EQ(renderer.quads.size(), c.quads) << c.flags;
    EXPECT_EQ(renderer.quads.front().colour, c.first) << c.flags;
    EXPECT_EQ(renderer.quads.back().colour, c.last) << c.flags;
  }
  // With the codes shown, the "r" after "^1" is coloured.
  renderer.quads.clear();
  fontManagerLocal.DrawText(L"^1r", rect, DTF_INCLUDECOLORS, passed);
  ASSERT_EQ(renderer.quads.size(), 3u);
  EXPECT_EQ(renderer.quads[2].colour, one);
  // A trailing "^" is a character.
  renderer.quads.clear();
  fontManagerLocal.DrawText(L"a^", rect, 0, passed);
  EXPECT_EQ(renderer.quads.size(), 2u);
}

// The box is measured to fit "abc de" exactly, so the "f" of "abc def" overflows it and the break
// has to go back to the space. Taking the width from the font keeps the test free of pixel
// constants.
TEST_F(TextLayout, WrappingBreaksAfterTheLastSpaceAndHidesIt) {
  const int h = UseSans();
  const float wide[4] = {0, 0, 1000, 100};
  int fit = 0, unused = 0;
  fontManagerLocal.GetTextDimensions(L"abc de", wide, DTF_SINGLELINE, h, 20, 72, &fit, &unused, nullptr, nullptr,
                                     nullptr);
  const float rect[4] = {0, 0, static_cast<float>(fit), 200};
  kyList<int> breaks;
  int w = 0, height = 0, oneLine = 0;
  fontManagerLocal.GetTextDimensions(L"abc def", rect, DTF_WORDWRAP, h, 20, 72, &w, &height, nullptr, nullptr,
                                     &breaks);
  fontManagerLocal.GetTextDimensions(L"abc", rect, DTF_WORDWRAP, h, 20, 72, nullptr, &oneLine, nullptr, nullptr,
                                     nullptr);
  ASSERT_EQ(breaks.Num(), 1);
  // A break is the index of the first character of the new line: "abc " fills 0 to 3, so "def"
  // starts at 4.
  EXPECT_EQ(breaks[0], 4);
  EXPECT_EQ(height, 2 * oneLine);
  fontManagerLocal.DrawText(L"abc def", rect, DTF_WORDWRAP | DTF_LEFT, 0xffffffffu);
  // This has to be an ASSERT, because the lines below index quads[3]. Quads 0 to 2 are "abc" and 3
  // to 5 are "def".
  ASSERT_EQ(renderer.quads.size(), 6u) << "the space draws nothing";
  EXPECT_GT(renderer.quads[3].y, renderer.quads[0].y + 15) << "def on the second line";
  // Compared with the second glyph rather than for equality with the first, since "a" and "d" may
  // have different left bearings.
  EXPECT_LT(renderer.quads[3].x, renderer.quads[1].x) << "starting at the left again";

  // One word wider than the box: nothing is drawn and nothing measured.
  renderer.quads.clear();
  const float narrow[4] = {0, 0, 8, 200};
  fontManagerLocal.DrawText(L"wwwwww", narrow, DTF_WORDWRAP, 0xffffffffu);
  EXPECT_TRUE(renderer.quads.empty());
  // A value no measurement can give. It shows that a failed layout leaves the output unwritten
  // instead of setting it to 0, so a caller must initialise the variable itself.
  int untouched = -7;
  fontManagerLocal.GetTextDimensions(L"wwwwww", narrow, DTF_WORDWRAP, h, 20, 72, &untouched, nullptr, nullptr,
                                     nullptr, nullptr);
  EXPECT_EQ(untouched, -7);
}

// Two newlines in a row make an empty middle line that still takes a full line height, in the
// measured height as in the drawn position.
TEST_F(TextLayout, NewlinesAddLinesAndEmptyLinesCount) {
  const int h = UseSans();
  const float rect[4] = {0, 0, 600, 400};
  int one = 0, three = 0, w = 0;
  fontManagerLocal.GetTextDimensions(L"a", rect, 0, h, 20, 72, &w, &one, nullptr, nullptr, nullptr);
  fontManagerLocal.GetTextDimensions(L"a\n\na", rect, 0, h, 20, 72, &w, &three, nullptr, nullptr, nullptr);
  EXPECT_EQ(three, 3 * one);
  fontManagerLocal.DrawText(L"a\n\na", rect, DTF_LEFT, 0xffffffffu);
  ASSERT_EQ(renderer.quads.size(), 2u);
  const int lineHeight = fontManagerLocal.GetFontHeight(h, 20, 72);
  // Both quads show the same glyph, so its bearing cancels out and two line heights remain. The
  // tolerance of 1.5 pixels leaves room for rounding.
  EXPECT_NEAR(renderer.quads[1].y - renderer.quads[0].y, 2 * lineHeight, 1.5f);
}

// Each glyph's shadow comes directly before the glyph itself, not in a separate pass over the
// text: "Hi" gives four quads, with quads[0] the shadow of quads[1].
TEST_F(TextLayout, ShadowsAreDrawnFirstOffsetDownAndRight) {
  UseSans();
  const float rect[4] = {0, 0, 600, 100};
  fontManagerLocal.DrawText(L"Hi", rect, DTF_DROPSHADOW | DTF_NOCLIPPING, 0xff0000ffu);
  ASSERT_EQ(renderer.quads.size(), 4u);
  EXPECT_FLOAT_EQ(renderer.quads[0].x, renderer.quads[1].x + 1.01f);
  EXPECT_FLOAT_EQ(renderer.quads[0].y, renderer.quads[1].y + 1.01f);
  // The shadow takes its red, green and blue from colour code '9' and its alpha from the text, so
  // a faded text has an equally faded shadow.
  EXPECT_EQ(renderer.quads[0].colour, WithRGB(0xff0000ffu, kyWStr::ColorForChar('9')));
  EXPECT_EQ(renderer.quads[1].colour, 0xff0000ffu);
  // DTF_NOCLIPPING reaches the renderer as `clipped` false. Snapping stays on, as DTF_NOSNAP was
  // not passed.
  EXPECT_FALSE(renderer.quads[1].clipped);
  EXPECT_TRUE(renderer.quads[1].snap);
}

TEST_F(TextLayout, PairKerningMakesAVNarrowerThanTwoAs) {
  const int h = UseSans(40);
  // The first argument controls pair kerning and the second track kerning. Track kerning stays 0
  // in both measurements, so any difference in width comes from the pair alone.
  fontManagerLocal.SetKerning(0, 0);
  const int plain = Width(L"AV", 0, h, 40);
  fontManagerLocal.SetKerning(1, 0);
  const int kerned = Width(L"AV", 0, h, 40);
  const int a = Width(L"A", 0, h, 40);
  EXPECT_LT(kerned, plain);
  EXPECT_LT(kerned, 2 * a);
}

// Advances are in 1/64 pixel while the width is in whole pixels. The test sums the advances into a
// pen, compares it with where each quad was drawn, and expects the final pen shifted right by 6 to
// be the width: a pen of 1000 gives 15.
TEST_F(TextLayout, MeasuredAdvancesAreTheDrawnPenPositions) {
  const int h = UseSans(17);
  fontManagerLocal.SetKerning(1, 1);
  // The fixed seed repeats the same twenty texts on every run, so the round number in a failure
  // message is enough to reproduce it.
  std::mt19937 random(7);
  // Mixes letters that kern against each other with a space, and with "^" and "1" so that colour
  // codes turn up. DTF_INCLUDECOLORS then gives the code characters quads and advances too.
  const wchar_t alphabet[] = L"AVWTaveoy.,- ^1";
  for (int round = 0; round < 20; round++) {
    std::wstring text;
    // The array has 16 elements with its terminating null. Subtracting 1 makes the modulus 15, so
    // the null is never picked.
    for (int i = 0; i < 80; i++) text += alphabet[random() % (sizeof(alphabet) / sizeof(wchar_t) - 1)];
    const float rect[4] = {0, 0, 10000, 100};
    std::vector<int> advances(text.size(), 0);
    int width = 0;
    fontManagerLocal.GetTextDimensions(text.c_str(), rect, DTF_SINGLELINE | DTF_INCLUDECOLORS, h, 17, 72, &width,
                                       nullptr, nullptr, advances.data(), nullptr);
    renderer.quads.clear();
    fontManagerLocal.DrawText(text.c_str(), rect, DTF_SINGLELINE | DTF_LEFT | DTF_INCLUDECOLORS | DTF_NOSNAP,
                              0xffffffffu);
    // Each drawn glyph sits at floor((pen + bearing) / 64): the offset from the measured pen stays
    // within one pixel for every occurrence of a character.
    std::map<wchar_t, std::pair<int, int>> offsets;
    size_t quad = 0;
    int pen = 0;
    for (size_t i = 0; i < text.size(); i++) {
      // A space moves the pen but has no quad, so `quad` must not step here or all later pairs
      // would be shifted by one.
      if (text[i] != L' ') {
        ASSERT_LT(quad, renderer.quads.size());
        // The quad's x is in pixels and the pen in 1/64 pixel, hence the factor 64. What remains
        // is the glyph's bearing less the part lost to the floor.
        const int offset = static_cast<int>(renderer.quads[quad++].x * 64) - pen;
        auto it = offsets.find(text[i]);
        if (it == offsets.end()) {
          offsets[text[i]] = {offset, offset};
        } else {
          it->second.first = std::min(it->second.first, offset);
          it->second.second = std::max(it->second.second, offset);
        }
      }
      // The advance of character i leads to the character after it, so it is added only once
      // character i has been compared.
      pen += advances[i];
    }
    EXPECT_EQ(quad, renderer.quads.size());
    // The floor drops between 0 and 63 units, so the offsets of one character differ by at most
    // 63. With a bearing of 70, a pen of 57 gives 64 - 57 = 7 and a pen of 60 gives 128 - 60 = 68,
    // a spread of 61. Drift between measuring and drawing would widen it.
    for (const auto& o : offsets) EXPECT_LT(o.second.second - o.second.first, 64) << round;
    EXPECT_EQ(width, pen >> 6) << round;
  }
}

TEST_F(TextLayout, SpacesHaveAnAdvanceAndNoQuadAndLongTextIsSafe) {
  const int h = UseSans();
  EXPECT_GT(Width(L"a a", 0, h), Width(L"aa", 0, h));
  const float rect[4] = {0, 0, 600, 100};
  fontManagerLocal.DrawText(L" ", rect, 0, 0xffffffffu);
  EXPECT_TRUE(renderer.quads.empty());
  // A text of 200 000 characters lays out without touching the stack per character.
  std::wstring longText(200000, L'x');
  // The bound asks for just over half a pixel per character, which holds for any ordinary size but
  // fails if the layout stops early in the text.
  EXPECT_GT(Width(longText.c_str(), DTF_SINGLELINE, h), 100000);
}

// Every point size needs its own record for the same character, so drawing one string at twelve
// sizes fills the cache.
TEST_F(TextLayout, AnOverflowedCacheWarnsAndIsEmptyAtTheNextFrame) {
  const int h = UseSans();
  std::wstring printable;
  for (wchar_t c = L'!'; c <= L'~'; c++) printable += c;  // 94 glyphs
  const float rect[4] = {0, 0, 100000, 100};
  for (int points = 8; points < 20; points++) {  // 12 sizes: 1128 records wanted
    fontManagerLocal.SetFontSize(points, 72);
    fontManagerLocal.DrawText(printable.c_str(), rect, DTF_SINGLELINE, 0xffffffffu);
  }
  zuGlyphCache& cache = fontManagerLocal.GetGlyphCache();
  // The count stops at the limit: glyphs that find no room are not recorded, and the overflow flag
  // and a warning report it.
  EXPECT_EQ(cache.NumGlyphs(), zuGlyphCache::MAX_GLYPHS);
  EXPECT_TRUE(cache.overflowed);
  EXPECT_FALSE(kyTestEnv::common.warnings.empty());
  EXPECT_EQ(kyTestEnv::common.warnings[0], "Glyph cache overflowed");
  // The overflow alone makes this call empty the cache; no RequestClearGlyphCache is needed before
  // it.
  fontManagerLocal.ReloadFonts();  // the next frame's maintenance
  EXPECT_EQ(cache.NumGlyphs(), 0);
  renderer.quads.clear();
  fontManagerLocal.DrawText(L"ok", rect, 0, 0xffffffffu);
  EXPECT_EQ(renderer.quads.size(), 2u) << "glyphs are rebuilt on demand";
  (void)h;
}

// A text drawn again unchanged is not laid out again; whatever its layout read (colour, box,
// flags, font, size, scale, kerning, the glyph cache's contents) lays it out anew, and a kept
// layout draws exactly what a fresh one draws.
TEST_F(TextLayout, ATextDrawnAgainReusesItsLayoutUntilSomethingItReadChanges) {
  const int h = UseSans();
  // The codes and the "AV" pair make the layout depend on both colour and kerning, so changes to
  // either can show in the quads.
  const wchar_t* text = L"Kept ^2AV^0 text";
  // Floats are compared exactly on purpose, as a kept layout has to repeat the fresh one without
  // any tolerance. The size check comes first so that b[i] stays in range.
  auto same = [](const std::vector<kyGlyphQuad>& a, const std::vector<kyGlyphQuad>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++) {
      const kyGlyphQuad &p = a[i], &q = b[i];
      if (p.x != q.x || p.y != q.y || p.w != q.w || p.h != q.h || p.s1 != q.s1 || p.t1 != q.t1 ||
          p.s2 != q.s2 || p.t2 != q.t2 || p.snap != q.snap || p.clipped != q.clipped || p.colour != q.colour) {
        return false;
      }
    }
    return true;
  };
  struct Draw {
    float rect[4];
    int flags;
    uint32_t colour;
  };
  // Returns a copy of the quads, because the next draw clears the renderer's list.
  auto draw = [&](const Draw& d) {
    renderer.quads.clear();
    fontManagerLocal.DrawText(text, d.rect, d.flags, d.colour);
    return renderer.quads;
  };
  // The same draw with nothing kept.
  auto fresh = [&](const Draw& d) {
    // Keeping is switched back on before returning, or the hit counts checked afterwards could not
    // rise. The draw made in between is not kept: the same draw right after it must still count no
    // hit.
    fontManagerLocal.SetKeepLayouts(false);
    std::vector<kyGlyphQuad> quads = draw(d);
    fontManagerLocal.SetKeepLayouts(true);
    return quads;
  };
  const Draw base = {{10, 20, 600, 100}, DTF_LEFT | DTF_DROPSHADOW, 0xff8080ffu};
  const std::vector<kyGlyphQuad> first = draw(base);
  ASSERT_FALSE(first.empty());
  // The counter only makes sense as a difference, so it is read again before each group of checks.
  int hits = fontManagerLocal.KeptLayoutHits();
  EXPECT_TRUE(same(draw(base), first));
  EXPECT_EQ(fontManagerLocal.KeptLayoutHits(), hits + 1);

  struct Change {
    const char* what;
    std::function<void()> apply;
    Draw draw;
  };
  // The first three rows alter an argument of the draw and need no `apply`; the others alter the
  // manager's state and repeat the base draw. State changes add up: the scale row still runs at
  // size 12, and the kerning rows at scale 1.5 as well.
  const Change changes[] = {
      {"colour", [] {}, {{10, 20, 600, 100}, DTF_LEFT | DTF_DROPSHADOW, 0xff80ff80u}},
      {"box", [] {}, {{10.5f, 20, 600, 100}, DTF_LEFT | DTF_DROPSHADOW, 0xff8080ffu}},
      {"flags", [] {}, {{10, 20, 600, 100}, DTF_LEFT | DTF_DROPSHADOW | DTF_NOCLIPPING, 0xff8080ffu}},
      {"size", [] { fontManagerLocal.SetFontSize(12, 72); }, base},
      {"scale", [] { fontManagerLocal.SetScale(1.5f, 1.0f); }, base},
      {"pair kerning", [] { fontManagerLocal.SetKerning(1, 0); }, base},
      {"track kerning", [] { fontManagerLocal.SetKerning(1, 3); }, base},
      {"glyph cache clear",
       [] {
         fontManagerLocal.RequestClearGlyphCache();
         fontManagerLocal.ReloadFonts();
       },
       base},
  };
  for (const Change& c : changes) {
    // Without this draw, a missing hit later could simply mean that no layout was kept under the
    // current state.
    draw(base);  // kept (or reused) under the state before the change
    c.apply();
    const std::vector<kyGlyphQuad> expected = fresh(c.draw);
    // Read after the fresh draw, so that only the two draws below count: the first must add no hit
    // and the second exactly one.
    hits = fontManagerLocal.KeptLayoutHits();
    const std::vector<kyGlyphQuad> changed = draw(c.draw);
    EXPECT_EQ(fontManagerLocal.KeptLayoutHits(), hits) << c.what << " must lay the text out again";
    EXPECT_TRUE(same(changed, expected)) << c.what;
    EXPECT_TRUE(same(draw(c.draw), changed)) << c.what << ": kept layout";
    EXPECT_EQ(fontManagerLocal.KeptLayoutHits(), hits + 1) << c.what;
  }
  // A font freed and registered again has a new handle: nothing kept under the old one is used.
  fontManagerLocal.FreeFont(h);
  const int again = fontManagerLocal.RegisterFont("sans");
  ASSERT_NE(again, h);
  // The font selected until now has been freed, so the new handle must be selected before drawing.
  fontManagerLocal.SetFont(again);
  hits = fontManagerLocal.KeptLayoutHits();
  draw(base);
  EXPECT_EQ(fontManagerLocal.KeptLayoutHits(), hits);
  fontManagerLocal.FreeFont(again);
}

}  // namespace
