// The glyph output of the font manager: every visible glyph of a laid-out text arrives here as one
// textured quad, on the thread that replays the 2D commands.
#pragma once

#include <cstdint>

class kyMaterial;

// One glyph quad as the layout hands it over, with the operation it goes to.
struct fontGlyphQuad_t {
  float x, y, w, h;
  float s1, t1, s2, t2;
  uint32_t colour;
  bool clipped;
  bool snap;
};

class zuFontRenderer {
public:
  // x, y, w, h in layout units; (s1, t1, s2, t2) the glyph's texels; with snap the quad's
  // vertical edges land on whole pixels; colour packed with red in the low byte.
  virtual void DrawGlyph(float x, float y, float w, float h, float s1, float t1, float s2, float t2, bool snap,
                         const kyMaterial* material, uint32_t colour, int surfaceFlags) = 0;
  // The same quad clipped to the current clip rectangle first.
  virtual void DrawClippedGlyph(float x, float y, float w, float h, float s1, float t1, float s2, float t2,
                                bool snap, const kyMaterial* material, uint32_t colour, int surfaceFlags) = 0;
  // A laid-out text drawn again: its quads in order, each to DrawGlyph or DrawClippedGlyph.
  virtual void DrawGlyphs(const fontGlyphQuad_t* quads, int count, const kyMaterial* material, int surfaceFlags) {
    for (int i = 0; i < count; i++) {
      const fontGlyphQuad_t& g = quads[i];
      if (g.clipped) {
        DrawClippedGlyph(g.x, g.y, g.w, g.h, g.s1, g.t1, g.s2, g.t2, g.snap, material, g.colour, surfaceFlags);
      } else {
        DrawGlyph(g.x, g.y, g.w, g.h, g.s1, g.t1, g.s2, g.t2, g.snap, material, g.colour, surfaceFlags);
      }
    }
  }

protected:
  ~zuFontRenderer() = default;
};

// Forwards the two operations to member functions of an owner object.
template <class T>
class zuFontRendererInstance : public zuFontRenderer {
public:
  typedef void (T::*glyphFunc_t)(float, float, float, float, float, float, float, float, bool, const kyMaterial*,
                                 uint32_t, int);

  zuFontRendererInstance(T* owner_, glyphFunc_t draw_, glyphFunc_t drawClipped_)
      : owner(owner_), draw(draw_), drawClipped(drawClipped_) {}

  void DrawGlyph(float x, float y, float w, float h, float s1, float t1, float s2, float t2, bool snap,
                 const kyMaterial* material, uint32_t colour, int surfaceFlags) override {
    (owner->*draw)(x, y, w, h, s1, t1, s2, t2, snap, material, colour, surfaceFlags);
  }
  void DrawClippedGlyph(float x, float y, float w, float h, float s1, float t1, float s2, float t2, bool snap,
                        const kyMaterial* material, uint32_t colour, int surfaceFlags) override {
    (owner->*drawClipped)(x, y, w, h, s1, t1, s2, t2, snap, material, colour, surfaceFlags);
  }

protected:
  ~zuFontRendererInstance() = default;

private:
  T* owner;
  glyphFunc_t draw;
  glyphFunc_t drawClipped;
};
