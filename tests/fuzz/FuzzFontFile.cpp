// Fuzz entry for fonts from the game data: byte 0 says whether the rest is a ".font" description
// (whose face file is DejaVu Sans) or a face file itself (named by a fixed description). A font that
// registers is measured and drawn, so FreeType's glyph paths and the glyph cache run over it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/Lib.h"
#include "renderer/gui/FontManagerLocal.h"
#include "renderer/gui/FontRenderer.h"
#include "tests/support/FontFiles.h"
#include "tests/support/TestDoubles.h"

namespace {

class kyCountingRenderer : public zuFontRenderer {
public:
  void DrawGlyph(float, float, float, float, float, float, float, float, bool, const kyMaterial*, uint32_t,
                 int) override {
    glyphs++;
  }
  void DrawClippedGlyph(float, float, float, float, float, float, float, float, bool, const kyMaterial*, uint32_t,
                        int) override {
    glyphs++;
  }
  int glyphs = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static kyFontFileSystem* files = [] {
    kyTestEnv::BindLibraryOnce();
    auto* f = new kyFontFileSystem;
    f->AddDejaVuSans();
    kyLib::fileSystem = f;
    fontManagerLocal.Init();
    return f;
  }();
  static kyCountingRenderer renderer;
  kyTestEnv::Reset();
  if (size < 1 || size > (4 << 20)) {
    return 0;
  }
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    files->AddFile("fonts/fuzz.ttf", body);
    files->AddFont("fuzz", "file fonts/fuzz.ttf\n");
  } else {
    files->AddFont("fuzz", body);
  }
  const int handle = fontManagerLocal.RegisterFont("fuzz");
  if (handle >= 0) {
    const float rect[4] = {0, 0, 200, 100};
    int width = 0, height = 0;
    kyList<int> breaks;
    fontManagerLocal.GetTextDimensions(L"Ag^1V \x263A\n W", rect, DTF_WORDWRAP, handle, 14, 72, &width, &height,
                                       nullptr, nullptr, &breaks);
    fontManagerLocal.SetFontRenderer(&renderer);
    fontManagerLocal.SetScale(1, 1);
    fontManagerLocal.SetFont(handle);
    fontManagerLocal.SetFontSize(60, 72);
    fontManagerLocal.DrawText(L"Ag^1V \x263A", rect, DTF_LEFT | DTF_DROPSHADOW, 0xffffffffu);
    fontManagerLocal.FreeFont(handle);
  }
  fontManagerLocal.ReloadFonts();
  return 0;
}
