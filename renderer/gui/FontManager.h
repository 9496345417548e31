// Named fonts over FreeType: registration by name, per-thread drawing state (scale, font, size,
// kerning), text drawing and measuring. Reached through one global pointer.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"

class zuFontRenderer;

// Text flags of DrawText and GetTextDimensions (the low 16 bits).
enum {
  DTF_LEFT = 0x1,
  DTF_CENTER = 0x2,
  DTF_RIGHT = 0x4,
  DTF_BOTTOM = 0x8,
  DTF_VCENTER = 0x10,
  DTF_TOP = 0x20,
  DTF_NOCLIPPING = 0x40,
  DTF_SINGLELINE = 0x80,
  DTF_WORDWRAP = 0x100,
  DTF_NOCOLORS = 0x200,
  DTF_INCLUDECOLORS = 0x400,
  DTF_DROPSHADOW = 0x800,
  DTF_NOSNAP = 0x2000,
};

class zuFontManager {
public:
  // False (with a warning) when FreeType or one of its caches cannot start.
  virtual bool Init() = 0;
  virtual void Shutdown() = 0;
  // Per-frame maintenance: reloads fonts after a language change, clears the glyph cache when asked
  // or when it overflowed. Runs at the 2D buffer swap, when nothing replays.
  virtual void ReloadFonts() = 0;
  virtual void RequestReload() = 0;
  virtual void RequestClearGlyphCache() = 0;
  // Pixels per layout unit (never below 0.001) and the horizontal squeeze, for the calling thread.
  virtual void SetScale(float x, float y) = 0;
  virtual void SetFontRenderer(zuFontRenderer* renderer) = 0;
  // The handle (slot | serial << 4) of the named font, shared by reference count; -1 when it
  // cannot be loaded or 16 fonts are live.
  virtual int RegisterFont(const char* name) = 0;
  virtual void FreeFont(int handle) = 0;
  // Line height in layout units; -1 for a negative handle or a failed size look-up. Leaves the
  // calling thread's font and size as they were.
  virtual int GetFontHeight(int handle, int pointSize, int dpi) = 0;
  virtual void SetFont(int handle) = 0;
  virtual void SetFontSizePixels(int pixels) = 0;
  virtual void SetFontSize(int points, int dpi) = 0;
  virtual void SetColor(const float* colour) = 0;
  virtual void SetKerning(int pairMode, int trackAmount) = 0;
  // Lays the text out in the corner rectangle (left, top, right, bottom) and hands its glyphs to
  // the font renderer; nothing without a current font.
  virtual void DrawText(const wchar_t* text, const float* rect, int flags, uint32_t colour) = 0;
  // Measures as DrawText would draw; outputs untouched for a negative handle. advances (one int a
  // character, 26.6) and lineBreaks may be null.
  virtual void GetTextDimensions(const wchar_t* text, const float* rect, int flags, int handle, int pointSize,
                                 int dpi, int* width, int* height, float* scale, int* advances,
                                 kyList<int>* lineBreaks) = 0;

protected:
  ~zuFontManager() = default;
};

extern zuFontManager* fontManager;
