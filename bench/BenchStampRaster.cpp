// The stamp rasterizer on Mesa's software GL: 200 stamps over a 2048² target in the diffuse and
// local passes, drawn as the rasterizer draws them (each stamp's fragments only where its cover
// reaches, the result copied back there) beside the reference form that draws every stamp as a
// quad over the whole target and moves the result between buffers. Both give the same pixels,
// which the figure's "differing_pixels" counter checks on every run.
#include <benchmark/benchmark.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchEngine.h"
#include "bench/PairedTiming.h"
#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "framework/decls/DeclManager.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/GLState.h"
#include "tests/renderer/EGLWindow.h"
#include "tests/support/GLTestContext.h"
#include "tools/common/Class.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolLib.h"
#include "tools/host/ToolHost.h"
#include "tools/surfacetree/StampMaterial.h"
#include "tools/surfacetree/StampRasterizer.h"
#include "tools/surfacetree/SurfaceTreeManager.h"

using namespace zuSurfaceTree;

namespace {

constexpr int SIZE = 2048;
constexpr int STAMPS = 200;
// Side in pixels of the cover, diffuse and local pictures. The scene also compares the loaded
// material's width with it to tell whether the pictures were really read.
constexpr int PICTURE = 64;

// Builds an uncompressed 32-bit Targa file in memory: an 18-byte header, then side * side pixels
// fetched from the callback. The callback numbers its channels red 0 to alpha 3, and the inner
// loop asks for 2, 1, 0, 3 because Targa stores blue first.
std::string TGA(int side, uint8_t (*value)(int, int, int)) {
  std::string out(18, '\0');
  out[2] = 2;
  // Width and height are 16-bit with the low byte first, so a side of 64 is stored as 64, 0.
  out[12] = static_cast<char>(side & 0xff);
  out[13] = static_cast<char>(side >> 8);
  out[14] = static_cast<char>(side & 0xff);
  out[15] = static_cast<char>(side >> 8);
  out[16] = 32;
  // Bit 0x20 puts the origin at the top left, so the row y = 0 comes first in the file.
  out[17] = 0x20;
  for (int y = 0; y < side; y++)
    for (int x = 0; x < side; x++)
      for (int c : {2, 1, 0, 3}) out += static_cast<char>(value(x, y, c));
  return out;
}

// A round cover, a striped picture and normals tilting across it.
uint8_t Cover(int x, int y, int c) {
  // The half pixel puts the centre between pixels 31 and 32 (offsets -0.5 and 0.5), which keeps
  // the disc symmetric.
  const float dx = x - PICTURE / 2 + 0.5f, dy = y - PICTURE / 2 + 0.5f;
  const float d = std::sqrt(dx * dx + dy * dy) / (PICTURE / 2);
  // Alpha is 255 everywhere; the colour channels fall off with the squared distance and are 0 from
  // the rim outwards. Halfway out, d = 0.5 gives 255 * 0.75, stored as 191.
  return c == 3 || d >= 1.0f ? (c == 3 ? 255 : 0) : static_cast<uint8_t>(255.0f * (1.0f - d * d));
}
uint8_t Diffuse(int x, int y, int c) {
  // With x below 64 nothing wraps: red climbs from 0 to 252, green switches between 128 and 228
  // every eight rows, and blue falls from 200 to 137.
  const int v[4] = {(x * 4) & 255, 128 + ((y / 8) & 1) * 100, 200 - x, 255};
  return static_cast<uint8_t>(v[c]);
}
uint8_t Local(int x, int, int c) {
  const int v[4] = {64 + x * 2, 128, 230, 255};
  return static_cast<uint8_t>(v[c]);
}

class kyStampScene {
public:
  // Sets up everything the benchmark draws with, in dependency order: files on disk, file system,
  // GL context and entry points, engine globals, tool library, then stamps, ground images and
  // rasterizer. A failed step leaves its reason in error and the rest undone, so callers must look
  // at error before rendering.
  kyStampScene() {
    engine.reset(new kyBenchEngine);
    const std::string base = engine->Base();
    // Parents stand before their children in the list, since mkdir makes one level at a time.
    for (const char* dir : {"/renderprogs", "/vonogen", "/vonogen/stamps", "/pics"}) mkdir((base + dir).c_str(), 0755);
    std::ifstream programs(ZEKT_SOURCE_DIR "/samplegame/data/renderprogs/stamps.rprog");
    std::ofstream(base + "/renderprogs/stamps.rprog") << programs.rdbuf();
    std::ofstream(base + "/vonogen/stamps/bench.stamp")
        << "stampMaterial round {\n cover image zuTextureTGA_Properties { name \"pics/cover.tga\" }\n"
           " diffuse image zuTextureTGA_Properties { name \"pics/diffuse.tga\" }\n"
           " local image zuTextureTGA_Properties { name \"pics/local.tga\" }\n}\n";
    std::ofstream(base + "/pics/cover.tga", std::ios::binary) << TGA(PICTURE, Cover);
    std::ofstream(base + "/pics/diffuse.tga", std::ios::binary) << TGA(PICTURE, Diffuse);
    std::ofstream(base + "/pics/local.tga", std::ios::binary) << TGA(PICTURE, Local);
    engine->StartFileSystem();
    zuUtility::zuTypeRegistry::Global().EndStaticRegistration();
    zuUtility::zuClass::InitTypeTree();

    // The window can be tiny because the stamps are drawn into the rasterizer's own target, not
    // into the window.
    if (!gl.Create(64, 64) || !GLimp_LoadEntryPointsWith(kyGLTestContext::GetProcAddress, nullptr)) {
      error = "no GL context";
      return;
    }
// The included list expands this macro once per extension entry, filling the table slot of the
// same name from the test context.
#define GL_EXT_ENTRY(ret, name, params) \
  glExtTable.name = reinterpret_cast<decltype(glExtTable.name)>(kyGLTestContext::GetProcAddress(#name));
#include "corelib/host/GLExtEntryList.inc"
#undef GL_EXT_ENTRY
    glConfig = glDriverConfig_t{};
    glActiveTable.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &glConfig.maxTextureSize);
    glConfig.maxTextureUnits = glConfig.maxTextureCoords = glConfig.maxTextureImageUnits = 8;
    glConfig.hasVertexPrograms = glConfig.hasFragmentPrograms = glConfig.hasFrameBufferObjects = true;
    glConfig.initialized = true;
    // The globals set here point at members of this object, so the scene has to outlive all use of
    // them.
    window.gl = &gl;
    context3D = &window;
    imageManager = &images;
    declManager->Init();

    host.reset(new zuToolHost(".", kyGLTestContext::GetProcAddress));
    host->Import().imageManager = &images;
    zuToolLib::import.declManager = declManager;
    zuToolLib::import.fileSystem = fileSystem;
    zuToolLib::import.common = common;
    zuToolLib::import.imageManager = &images;
    zuToolLib::import.renderSystem = renderSystem;
    zuToolLib::import.renderTargets = host.get();
    QGL_Init(host.get());
    zuSurfaceTreeManager::GetInstance().Init(false);
    zuSurfaceTreeManager::GetInstance().SetMaxImageSize(SIZE);

    const int type = zuSurfaceTreeManager::GetInstance().GetStampMaterialType();
    const auto* material = static_cast<const zuDeclStampMaterial*>(declManager->FindType(type, "round", false));
    // Catches both a missing declaration and one whose diffuse picture did not come in at its 64
    // pixels.
    if (!material || material->GetDiffuseImageWidth() != PICTURE) {
      error = "the stamp material did not load";
      return;
    }
    // A fixed seed repeats the same layout from run to run, so timings stay comparable.
    std::mt19937 random(73);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < STAMPS; i++) {
      zuVonoStamp* s = new zuVonoStamp;
      s->origin = kyVec2(unit(random) * SIZE, unit(random) * SIZE);
      s->angle = unit(random) * 360.0f;
      s->scale = 1.0f + unit(random) * 2.0f;  // 64 to 192 pixels across
      s->material = material;
      // Indexes 0, 17, 34 up to 187 carry the restore flag, 12 of the 200 stamps.
      s->flags = i % 17 == 0 ? STAMP_RESTORE : 0;
      stamps.Append(s);
    }
    std::vector<uint8_t> ground(static_cast<size_t>(SIZE) * SIZE * 4);
    for (int y = 0; y < SIZE; y++)
      for (int x = 0; x < SIZE; x++) {
        uint8_t* p = &ground[(static_cast<size_t>(y) * SIZE + x) * 4];
        // The cast keeps the low eight bits of x ^ y, while x / 8 and y / 8 reach exactly 255 at
        // 2047.
        p[0] = static_cast<uint8_t>(x ^ y);
        p[1] = static_cast<uint8_t>(x / 8);
        p[2] = static_cast<uint8_t>(y / 8);
        p[3] = 255;
      }
    job.baseDiffuse = images.ImageFromParameters("_bench_ground", SIZE, SIZE, GL_RGBA8, TT_2D, TF_NEAREST, TR_CLAMP);
    job.baseDiffuse->Bind();
    glActiveTable.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, ground.data());
    // GL has copied the ground by now, so the buffer is reused for a flat local map: 128, 128, 255
    // is a normal pointing straight out.
    for (size_t i = 0; i < ground.size(); i += 4) {
      ground[i] = ground[i + 1] = 128;
      ground[i + 2] = ground[i + 3] = 255;
    }
    job.baseLocal = images.ImageFromParameters("_bench_flat", SIZE, SIZE, GL_RGBA8, TT_2D, TF_NEAREST, TR_CLAMP);
    job.baseLocal->Bind();
    glActiveTable.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, ground.data());
    job.area = {0.0f, 0.0f, static_cast<float>(SIZE), static_cast<float>(SIZE)};
    job.mode = STAMP_MODE_DIFFUSE_LOCAL;
    if (!rasterizer.Init(SIZE, false)) {
      error = "the rasterizer has no target";
    }
  }

  // Draws every stamp in the form asked for and waits until GL has drawn them.
  void Render(bool fullTargetQuads) {
    rasterizer.fullTargetQuads = fullTargetQuads;
    rasterizer.RenderStamps(job, stamps);
    // Without the wait a timing would cover little more than handing over the commands.
    glActiveTable.glFinish();
  }
  // Joins the target's two images, 0 then 1, into one array, so a single loop can compare both.
  std::vector<uint8_t> Results() {
    std::vector<uint8_t> both = host->ReadRenderTarget(rasterizer.GetTarget(), 0);
    const std::vector<uint8_t> local = host->ReadRenderTarget(rasterizer.GetTarget(), 1);
    both.insert(both.end(), local.begin(), local.end());
    return both;
  }

  std::unique_ptr<kyBenchEngine> engine;
  kyGLTestContext gl;
  kyEGL3DContext window;
  kyImageManagerLocal images;
  std::unique_ptr<zuToolHost> host;
  zuStampRasterizer rasterizer;
  zuStampRenderJob job;
  kyList<zuVonoStamp*> stamps;
  std::string error;
};

kyStampScene* scene = nullptr;

// The scene is built on the first call and kept, even when its setup failed; later calls return
// the same object with the same error.
kyStampScene& Scene() {
  if (!scene) scene = new kyStampScene;
  return *scene;
}

void BM_Stamps2048Mode1(benchmark::State& state) {
  kyStampScene& scene = Scene();
  if (!scene.error.empty()) {
    state.SkipWithError(scene.error.c_str());
    return;
  }
  // Both forms are rendered and read back before the timing starts, so the comparison costs the
  // figures nothing.
  scene.Render(true);
  const std::vector<uint8_t> reference = scene.Results();
  scene.Render(false);
  const std::vector<uint8_t> ours = scene.Results();
  int differing = 0, changed = 0;
  // Four bytes are one pixel. Both images are walked, so a place that differs in both counts
  // twice.
  for (size_t i = 0; i < ours.size(); i += 4) {
    bool d = false;
    for (int c = 0; c < 4; c++) d |= ours[i + c] != reference[i + c];
    differing += d;
  }
  // An empty list leaves the bare ground, against which the stamped pixels are counted by their
  // first two channels.
  scene.rasterizer.RenderStamps(scene.job, kyList<zuVonoStamp*>());
  const std::vector<uint8_t> bare = scene.Results();
  for (size_t i = 0; i < ours.size(); i += 4) changed += ours[i] != bare[i] || ours[i + 1] != bare[i + 1];
  RunPairedMedians(state, 1, [&] { scene.Render(false); }, [&] { scene.Render(true); });
  state.counters["differing_pixels"] = differing;
  state.counters["stamped_pixels"] = changed;
  state.counters["stamps"] = STAMPS;
}
// Manual time is needed because an iteration runs both forms, and its wall time would mix them.
BENCHMARK(BM_Stamps2048Mode1)->Name("Stamps200Mode1At2048/ky")->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

// Written out instead of BENCHMARK_MAIN because the surface tree library needs its shutdown after
// the benchmarks have run.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The scene is left standing, but the surface tree library is shut down while the engine is: it
  // is linked into the program here, so its declaration types would otherwise be taken out of the
  // engine's declaration manager at exit, after that manager may already have been destroyed.
  if (scene) zuSurfaceTreeManager::GetInstance().Shutdown();
  return 0;
}
