// 2D drawing: replaying quads and glyphs into surfaces beside copying their 140 bytes of geometry,
// device-context recording beside writing the same bytes, and warm text layout (laid out anew, and
// drawn again from the kept layout) beside HarfBuzz.
#include <benchmark/benchmark.h>
#include <hb-ft.h>
#include <hb.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "framework/decls/manager/DeclLocal.h"
#include "renderer/DeviceContext.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/gui/FontManagerLocal.h"
#include "renderer/gui/GuiModel.h"
#include "tests/support/FontFiles.h"
#include "tests/support/TestDoubles.h"

namespace {

struct BenchMaterial : kyMaterial {
  BenchMaterial() {
    record.name = "bench";
    base = &record;
  }
  kyDeclLocal record;
};

// 10 000 quads and 2 000 glyphs a frame are more than one 256 KiB command buffer holds (38 bytes a
// quad): the frame is replayed as two halves of 5 000 quads and 1 000 glyphs.
constexpr int QUADS = 5000;
constexpr int GLYPH_LINES = 12;  // 80 characters each, plus one line of 40: 1 000 glyphs
const wchar_t* const LINE =
    L"The quick brown fox jumps over the lazy dog; PACK MY BOX WITH FIVE DOZEN JUGS!!!";

struct Fonts {
  Fonts() {
    kyTestEnv::BindLibraryOnce();
    files.AddDejaVuSans();
    files.AddFont("sans", "file fonts/DejaVuSans.ttf\n");
    kyLib::fileSystem = &files;
    // The emits' draw surfaces are frame memory, rewound after every emit as a frame's end does.
    R_InitFrameData();
    fontManagerLocal.Init();
    handle = fontManagerLocal.RegisterFont("sans");
  }
  kyFontFileSystem files;
  int handle = -1;
};
Fonts& fonts() {
  static Fonts f;
  return f;
}

class NullRenderer : public zuFontRenderer {
public:
  void DrawGlyph(float x, float, float, float, float, float, float, float, bool, const kyMaterial*, uint32_t,
                 int) override {
    sum += x;
  }
  void DrawClippedGlyph(float x, float, float, float, float, float, float, float, bool, const kyMaterial*, uint32_t,
                        int) override {
    sum += x;
  }
  float sum = 0;
};

BenchMaterial material;

// The frame's quads, white, into the open device context.
void DrawQuads() {
  deviceContext->SetColorRGBA(1, 1, 1, 1);
  for (int i = 0; i < QUADS; i++) {
    deviceContext->DrawMaterial(static_cast<float>(i % 600), static_cast<float>(i % 400), 8, 8, 0, 0, 1, 1, &material,
                                0);
  }
}

void RecordFrame(zuGuiModel& model) {
  model.Clear();
  deviceContext->BeginEmitFullScreen();
  DrawQuads();
  deviceContext->SetFont(fonts().handle);
  deviceContext->SetFontSize(12);
  for (int i = 0; i <= GLYPH_LINES; i++) {
    const float rect[4] = {0, static_cast<float>(i * 18), 640, static_cast<float>(i * 18 + 18)};
    deviceContext->DrawText(i < GLYPH_LINES ? LINE : LINE + 40, rect, DTF_LEFT | DTF_NOCLIPPING);
  }
  deviceContext->End();
}

int drawnVertexes = 0;
void CountVertexes(const viewDef_t& view) {
  drawnVertexes = 0;
  for (int i = 0; i < view.surfCount; i++) drawnVertexes += view.surfList[i]->geo->numVerts;
}

// One emit of the replayed half, its frame memory given back.
void Emit(zuGuiModel& model) {
  model.SwapBuffers();
  model.EmitFullScreen(-1);
  model.SwapBuffers();
  R_ResetFrameData();
}

// Replays the recorded half once more and checks that every quad and glyph reached the view (spaces
// draw nothing: 15 in a line of 80, 7 in its last 40), or the figure measures less than it claims.
bool DrawsWholeFrame(zuGuiModel& model, benchmark::State& state, const char* when) {
  RB_SetDrawViewObserver(CountVertexes);
  Emit(model);
  RB_SetDrawViewObserver(nullptr);
  if (drawnVertexes != 4 * (QUADS + GLYPH_LINES * (80 - 15) + 40 - 7)) {
    fprintf(stderr, "drawn %d vertexes %s\n", drawnVertexes, when);
    state.SkipWithError("the replay drew fewer quads than were recorded");
    return false;
  }
  return true;
}

void BM_Replay_ky(benchmark::State& state) {
  fonts();
  zuGuiModel& model = *R_GetGuiModel();
  RecordFrame(model);
  if (!DrawsWholeFrame(model, state, "laid out")) {
    return;
  }
  for (auto _ : state) {
    for (int half = 0; half < 2; half++) {
      Emit(model);
    }
  }
  // Drawn again from the kept layouts, the frame must still be whole.
  DrawsWholeFrame(model, state, "from kept layouts");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 12000);
}

// The quads alone: decoding, batching and handing the surfaces to the view.
void BM_ReplayQuads_ky(benchmark::State& state) {
  fonts();
  zuGuiModel& model = *R_GetGuiModel();
  model.Clear();
  deviceContext->BeginEmitFullScreen();
  DrawQuads();
  deviceContext->End();
  for (auto _ : state) {
    Emit(model);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * QUADS);
}

// The geometry of every item copied once: four 32-byte vertexes and six 16-bit indexes.
void CopyGeometry(benchmark::State& state, int items) {
  const size_t bytes = static_cast<size_t>(items) * 140;
  std::vector<uint8_t> source(bytes, 1), dest(bytes);
  for (auto _ : state) {
    for (size_t at = 0; at < bytes; at += 140) memcpy(dest.data() + at, source.data() + at, 140);
    benchmark::DoNotOptimize(dest.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * items);
}

void BM_ReplayQuads_ref(benchmark::State& state) { CopyGeometry(state, QUADS); }

// Every quad and glyph of the frame.
void BM_Replay_ref(benchmark::State& state) { CopyGeometry(state, 12000); }

void BM_Record_ky(benchmark::State& state) {
  zuGuiModel& model = *R_GetGuiModel();
  for (auto _ : state) {
    model.Clear();
    deviceContext->BeginEmitFullScreen();
    for (int i = 0; i < 4096; i++) {
      deviceContext->DrawMaterial(static_cast<float>(i & 511), 10, 8, 8, 0, 0, 1, 1, &material, 0);
    }
    deviceContext->End();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 4096);
}

// The same 38 bytes a primitive written field by field into a buffer.
void BM_Record_ref(benchmark::State& state) {
  std::vector<uint8_t> buffer(4096 * 38 + 64);
  for (auto _ : state) {
    uint8_t* p = buffer.data();
    for (int i = 0; i < 4096; i++) {
      const int32_t code = 11;
      const float f[4] = {static_cast<float>(i & 511), 10, 8, 8};
      const int16_t st[4] = {0, 0, 4096, 4096};
      const void* m = &material;
      const uint16_t angle = 0;
      memcpy(p, &code, 4);
      memcpy(p + 4, f, 16);
      memcpy(p + 20, st, 8);
      memcpy(p + 28, &m, 8);
      memcpy(p + 36, &angle, 2);
      p += 38;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 4096);
}

// Draws with DejaVu Sans at 16 pixels, pair kerning on, into the renderer.
void UseBenchFont(NullRenderer& renderer) {
  fontManagerLocal.SetFontRenderer(&renderer);
  fontManagerLocal.SetScale(1, 1);
  fontManagerLocal.SetFont(fonts().handle);
  fontManagerLocal.SetFontSize(16, 72);
  fontManagerLocal.SetKerning(1, 0);
}

// The line laid out at every draw (the font manager keeps no layouts here).
void BM_Layout_ky(benchmark::State& state) {
  NullRenderer renderer;
  UseBenchFont(renderer);
  fontManagerLocal.SetKeepLayouts(false);
  const float rect[4] = {0, 0, 2000, 40};
  fontManagerLocal.DrawText(LINE, rect, DTF_LEFT | DTF_NOCLIPPING, 0xffffffffu);  // warm the cache
  for (auto _ : state) {
    fontManagerLocal.DrawText(LINE, rect, DTF_LEFT | DTF_NOCLIPPING, 0xffffffffu);
  }
  fontManagerLocal.SetKeepLayouts(true);
  benchmark::DoNotOptimize(renderer.sum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 80);
}

// The same line drawn again unchanged: its kept glyph quads are handed over without a layout.
void BM_LayoutKept_ky(benchmark::State& state) {
  NullRenderer renderer;
  UseBenchFont(renderer);
  const float rect[4] = {0, 0, 2000, 40};
  fontManagerLocal.DrawText(LINE, rect, DTF_LEFT | DTF_NOCLIPPING, 0xffffffffu);
  const int hits = fontManagerLocal.KeptLayoutHits();
  for (auto _ : state) {
    fontManagerLocal.DrawText(LINE, rect, DTF_LEFT | DTF_NOCLIPPING, 0xffffffffu);
  }
  if (fontManagerLocal.KeptLayoutHits() - hits != static_cast<int>(state.iterations())) {
    state.SkipWithError("the line was laid out again");
  }
  benchmark::DoNotOptimize(renderer.sum);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 80);
}

// HarfBuzz shaping the same line with the same face at the same size.
void BM_Layout_ref(benchmark::State& state) {
  FT_Library library;
  FT_Init_FreeType(&library);
  FT_Face face;
  FT_New_Face(library, kyFontFileSystem::DEJAVU_SANS, 0, &face);
  FT_Set_Pixel_Sizes(face, 16, 16);
  hb_font_t* font = hb_ft_font_create(face, nullptr);
  hb_buffer_t* buffer = hb_buffer_create();
  std::vector<uint32_t> text;
  for (const wchar_t* c = LINE; *c; c++) text.push_back(static_cast<uint32_t>(*c));
  for (auto _ : state) {
    hb_buffer_clear_contents(buffer);
    hb_buffer_add_utf32(buffer, text.data(), static_cast<int>(text.size()), 0, -1);
    hb_buffer_guess_segment_properties(buffer);
    hb_shape(font, buffer, nullptr, 0);
    unsigned count = 0;
    benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buffer, &count));
  }
  hb_buffer_destroy(buffer);
  hb_font_destroy(font);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 80);
}

}  // namespace

BENCHMARK(BM_Replay_ky)->Name("GuiReplay/ky/10000q+2000g");
BENCHMARK(BM_Replay_ref)->Name("GuiReplay/ref/10000q+2000g");
BENCHMARK(BM_ReplayQuads_ky)->Name("GuiReplayQuads/ky/5000");
BENCHMARK(BM_ReplayQuads_ref)->Name("GuiReplayQuads/ref/5000");
BENCHMARK(BM_Record_ky)->Name("DeviceContextRecord/ky/4096");
BENCHMARK(BM_Record_ref)->Name("DeviceContextRecord/ref/4096");
BENCHMARK(BM_Layout_ky)->Name("TextLayoutWarm/ky/80");
BENCHMARK(BM_Layout_ref)->Name("TextLayoutWarm/ref/80");
BENCHMARK(BM_LayoutKept_ky)->Name("TextLayoutKept/ky/80");
BENCHMARK(BM_Layout_ref)->Name("TextLayoutKept/ref/80");

BENCHMARK_MAIN();
