// The font manager started on DejaVu Sans served from memory, and a font renderer that records
// the glyph quads it receives.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "corelib/Lib.h"
#include "renderer/gui/FontManagerLocal.h"
#include "renderer/gui/FontRenderer.h"
#include "tests/support/FontFiles.h"

// One glyph as the renderer received it: position and size, texture rectangle, snap flag and
// packed colour. The clipped flag tells which of the two draw calls delivered it.
struct kyGlyphQuad {
  float x, y, w, h, s1, t1, s2, t2;
  bool snap, clipped;
  uint32_t colour;
};

// Stands in for the real renderer and appends each glyph in call order. The material and the
// trailing integer are not kept, so tests cannot check them here.
class kyRecordingFontRenderer : public zuFontRenderer {
public:
  void DrawGlyph(float x, float y, float w, float h, float s1, float t1, float s2, float t2, bool snap,
                 const kyMaterial*, uint32_t colour, int) override {
    quads.push_back(kyGlyphQuad{x, y, w, h, s1, t1, s2, t2, snap, false, colour});
  }
  void DrawClippedGlyph(float x, float y, float w, float h, float s1, float t1, float s2, float t2, bool snap,
                        const kyMaterial*, uint32_t colour, int) override {
    quads.push_back(kyGlyphQuad{x, y, w, h, s1, t1, s2, t2, snap, true, colour});
  }
  std::vector<kyGlyphQuad> quads;
};

class kyFontTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Saved before the first assertion: googletest runs TearDown even when SetUp fails, and it
    // would otherwise restore a null file system.
    saved = kyLib::fileSystem;
    ASSERT_TRUE(files.AddDejaVuSans()) << "fonts-dejavu-core is not installed";
    files.AddFont("sans", "file fonts/DejaVuSans.ttf\n");
    kyLib::fileSystem = &files;
    ASSERT_TRUE(fontManagerLocal.Init());
    fontManagerLocal.SetFontRenderer(&renderer);
  }
  void TearDown() override {
    // Shut down before the file system is put back, because the manager returns its face buffers
    // to the one it loaded them from.
    fontManagerLocal.Shutdown();
    kyLib::fileSystem = saved;
  }
  // Registers "sans" and makes it the current font at the point size (72 dpi, scale 1).
  int UseSans(int points = 20) {
    const int h = fontManagerLocal.RegisterFont("sans");
    fontManagerLocal.SetScale(1.0f, 1.0f);
    fontManagerLocal.SetFont(h);
    fontManagerLocal.SetFontSize(points, 72);
    return h;
  }
  int Width(const wchar_t* text, int flags = 0, int handle = -1, int points = 20) {
    const float rect[4] = {0, 0, 1000, 100};
    // Both start at -1, so a call that writes no width can be told from an empty text.
    int w = -1, h = -1;
    fontManagerLocal.GetTextDimensions(text, rect, flags, handle, points, 72, &w, &h, nullptr, nullptr, nullptr);
    return w;
  }
  kyFontFileSystem files;
  kyFileSystem* saved = nullptr;
  kyRecordingFontRenderer renderer;
};
