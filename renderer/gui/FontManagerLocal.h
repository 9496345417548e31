// The font manager: ".font" descriptions and face files from the game data, FreeType faces through
// its cache subsystem, font handles with serials, the per-thread drawing state and the text layout.
#pragma once

#include <cstdint>
#include <vector>

#include "corelib/containers/List.h"
#include "corelib/sys/SysLock.h"
#include "corelib/text/Str.h"
#include "renderer/gui/FontManager.h"
#include "renderer/gui/FontRenderer.h"
#include "renderer/gui/GlyphCache.h"

// FreeType's handles, kept opaque here.
struct FT_LibraryRec_;
struct FTC_ManagerRec_;
struct FTC_ImageCacheRec_;
struct FTC_SBitCacheRec_;
struct FTC_CMapCacheRec_;
struct FT_FaceRec_;
struct FT_SizeRec_;

class kyMaterial;

struct fontFaceFile_t {
  kyStr fileName;
  uint8_t* data = nullptr;
  int size = 0;
  int refCount = 0;
};

struct fontRecord_t {
  static constexpr uint32_t UNKNOWN_GLYPH = 0xffffffffu;
  fontRecord_t() {
    for (uint32_t& g : latinGlyphs) g = UNKNOWN_GLYPH;
  }
  kyStr name;
  int serial = 0;
  int refCount = 0;
  fontFaceFile_t* faceFile = nullptr;
  int faceIndex = 0;
  int charMapIndex = 0;
  float scale = 1.0f;
  // Glyph indexes of the characters below 256, looked up once (UNKNOWN_GLYPH until then).
  uint32_t latinGlyphs[256];
};

// What one thread draws and measures with.
struct fontDrawState_t {
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  int32_t scaleYFixed = 65536;
  int fontHandle = -1;
  fontRecord_t* font = nullptr;
  int pixelSize = 0;
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  int pairKerning = 0;
  int trackKerning = 0;
};

// Puts a thread's font and pixel size back as they were when it goes.
class zuFontStateSaver {
public:
  explicit zuFontStateSaver(struct fontDrawState_t& state);
  ~zuFontStateSaver();

private:
  struct fontDrawState_t& state;
  int handle;
  struct fontRecord_t* font;
  int pixelSize;
};

class zuFontManagerLocal : public zuFontManager {
public:
  static constexpr int MAX_FONTS = 16;
  // Face and description files come from packs; nothing larger reaches FreeType or the lexer.
  static constexpr int MAX_FACE_FILE_SIZE = 32 * 1024 * 1024;
  static constexpr int MAX_FONT_FILE_SIZE = 64 * 1024;

  bool Init() override;
  void Shutdown() override;
  void ReloadFonts() override;
  void RequestReload() override { reloadRequested = true; }
  void RequestClearGlyphCache() override { glyphCache.clearRequested = true; }
  void SetScale(float x, float y) override;
  void SetFontRenderer(zuFontRenderer* renderer) override { fontRenderer = renderer; }
  int RegisterFont(const char* name) override;
  void FreeFont(int handle) override;
  int GetFontHeight(int handle, int pointSize, int dpi) override;
  void SetFont(int handle) override;
  void SetFontSizePixels(int pixels) override;
  void SetFontSize(int points, int dpi) override;
  void SetColor(const float* colour) override;
  void SetKerning(int pairMode, int trackAmount) override;
  void DrawText(const wchar_t* text, const float* rect, int flags, uint32_t colour) override;
  void GetTextDimensions(const wchar_t* text, const float* rect, int flags, int handle, int pointSize, int dpi,
                         int* width, int* height, float* scale, int* advances, kyList<int>* lineBreaks) override;

  bool IsInitialized() const { return initialized; }
  // The calling thread's drawing state.
  fontDrawState_t& State();
  // The record behind a live handle; null for a stale handle or an empty slot.
  fontRecord_t* FontForHandle(int handle) const;
  int NumSlots() const { return fonts.Num(); }
  zuGlyphCache& GetGlyphCache() { return glyphCache; }
  // Draws that reused a kept layout instead of laying the text out again.
  int KeptLayoutHits() const { return keptLayoutHits; }
  // Off, every text is laid out at every draw and nothing is kept or reused (on by default).
  void SetKeepLayouts(bool keep) { keepLayouts = keep; }
  // Opens the face of the record (FreeType's face requester).
  int RequestFace(fontRecord_t* font, FT_FaceRec_** face);

private:
  bool LoadFontFaceFile(fontRecord_t* font);
  fontFaceFile_t* FindOrReadFaceFile(const char* fileName);
  void ReleaseFaceFile(fontFaceFile_t* file);
  void DestroyFont(int slot);
  int LookupGlyph(fontDrawState_t& state, uint32_t glyphIndex, glyphRecord_t** out);
  // The FreeType size of the state's font at its pixel size; null when FreeType refuses it.
  FT_SizeRec_* LookupSize(const fontDrawState_t& state);
  uint32_t GlyphIndex(fontRecord_t& font, uint32_t c);
  void PairKerning(FT_FaceRec_* face, const glyphRecord_t* a, const glyphRecord_t* b, int32_t& x, int32_t& y);
  // False when the run ended early (no font, empty text, a size or glyph that failed, a glyph wider
  // than the wrapping box): nothing was drawn and the outputs were not written.
  bool Layout(const wchar_t* text, const float* rect, int flags, uint32_t colour, bool draw, int* outWidth,
              int* outHeight, int* advances, kyList<int>* lineBreaks);
  // Hands one laid-out glyph to the renderer (and to the layout being kept, if any).
  void EmitGlyph(bool clipped, float x, float y, float w, float h, const glyphRecord_t& g, bool snap,
                 uint32_t colour);
  // Forgets every kept layout (fonts or the glyph texture changed).
  void ForgetLayouts();

  bool initialized = false;
  FT_LibraryRec_* library = nullptr;
  FTC_ManagerRec_* cacheManager = nullptr;
  FTC_ImageCacheRec_* imageCache = nullptr;
  FTC_SBitCacheRec_* sbitCache = nullptr;
  FTC_CMapCacheRec_* cmapCache = nullptr;
  zuFontRenderer* fontRenderer = nullptr;
  bool reloadRequested = false;
  int nextSerial = 1;
  kyList<fontFaceFile_t*> faceFiles;
  kyList<fontRecord_t*> fonts;
  fontDrawState_t states[2];
  zuGlyphCache glyphCache;
  zuSysMutex lock;
  // Per-run arrays, reused from run to run (runs hold the lock), so long text never sits on the stack.
  struct lineInfo_t {
    int first;
    int width;
  };
  std::vector<glyphRecord_t*> runGlyphs;
  std::vector<int32_t> runAdvanceX;
  std::vector<int32_t> runAdvanceY;
  std::vector<lineInfo_t> runLines;
  struct kerningEntry_t {
    const glyphRecord_t* first;
    const glyphRecord_t* second;
    int generation;
    int32_t x, y;
  };
  static constexpr int KERNING_CACHE_SIZE = 1024;
  kerningEntry_t kerningCache[KERNING_CACHE_SIZE] = {};

  // Texts drawn again (every frame, as menus and HUDs do) are not laid out again: a drawn layout is
  // kept as the glyph quads it handed the renderer, keyed by everything the layout read. The glyph
  // cache's generation is in the key, so a clear retires every kept layout; nothing is kept while
  // the cache is overflowed, and font changes forget them all.
  static constexpr int LAYOUT_CACHE_SIZE = 256;
  // Longer texts are laid out every time, so that the kept quads stay small.
  static constexpr int MAX_KEPT_LAYOUT = 1024;
  struct layoutKey_t {
    uint64_t hash;
    int32_t length;
    int32_t fontHandle;
    int32_t pixelSize;
    int32_t pairKerning;
    int32_t trackKerning;
    int32_t generation;
    int32_t flags;
    uint32_t colour;
    float scaleX, scaleY;
    float rect[4];
    const fontRecord_t* font;
  };
  struct keptLayout_t {
    bool valid = false;
    layoutKey_t key = {};
    std::vector<wchar_t> text;
    std::vector<fontGlyphQuad_t> glyphs;
  };
  bool MakeLayoutKey(const wchar_t* text, const float* rect, int flags, uint32_t colour, layoutKey_t& key);
  std::vector<keptLayout_t> keptLayouts;
  std::vector<fontGlyphQuad_t>* keeping = nullptr;
  int keptLayoutHits = 0;
  bool keepLayouts = true;
};

extern zuFontManagerLocal fontManagerLocal;
