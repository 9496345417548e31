// The back end's view drawing on the off-screen context's programs through a GL table of counting
// no-ops: 10 000 surfaces of 100 materials in runs of one material beside the same surfaces with a
// new material every surface, with the GL calls and parameter uploads a repeated material costs;
// and frame-temporary vertex-cache blocks beside copying the same bytes into one buffer, with the
// heap allocations a warm frame makes; and the read of 1000 finished occlusion queries beside asking
// the driver whether each is available.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "framework/commands/CVarSystemLocal.h"
#include "framework/commands/CmdSystemLocal.h"
#include "framework/common/CommonLocal.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/DrawPasses.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/OcclusionQueries.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/system/RenderBindings.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/terraintexture/VonoTextureTileDecompressor.h"
#include "renderer/terraintexture/VonoTextureTileLoader.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/renderer/EGLWindow.h"
#include "tests/support/DeclMemoryFiles.h"
#include "tests/support/GLTestContext.h"

#include "bench/MallocCount.h"
#include "bench/PairedTiming.h"
#include "bench/QuietStart.h"

extern kyCVar r_occlusionsMaxFrames;

namespace {

// GL calls made through the no-op tables, and the program parameters among them.
long glCalls = 0;
long parameterUploads = 0;

template <class T>
T Nothing() {
  return T();
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
namespace noop {
#define GL_ENTRY(ret, name, params, args) \
  ret name params {                       \
    glCalls++;                            \
    return Nothing<ret>();                \
  }
#include "corelib/host/GLEntryList.inc"
#undef GL_ENTRY
#define GL_EXT_ENTRY(ret, name, params) \
  ret name params {                     \
    glCalls++;                          \
    return Nothing<ret>();              \
  }
#include "corelib/host/GLExtEntryList.inc"
#undef GL_EXT_ENTRY
}  // namespace noop
#pragma GCC diagnostic pop

void CountedParameter(GLenum, GLuint, const GLfloat*) {
  glCalls++;
  parameterUploads++;
}
void CountedParameters(GLenum, GLuint, GLsizei count, const GLfloat*) {
  glCalls++;
  parameterUploads += count;
}

glTable_t NoopTable() {
  glTable_t t;
#define GL_ENTRY(ret, name, params, args) t.name = noop::name;
#include "corelib/host/GLEntryList.inc"
#undef GL_ENTRY
  return t;
}

glExtTable_t NoopExtTable() {
  glExtTable_t t;
#define GL_EXT_ENTRY(ret, name, params) t.name = noop::name;
#include "corelib/host/GLExtEntryList.inc"
#undef GL_EXT_ENTRY
  t.glProgramLocalParameter4fvARB = CountedParameter;
  t.glProgramEnvParameter4fvARB = CountedParameter;
  t.glProgramLocalParameters4fvEXT = CountedParameters;
  t.glProgramEnvParameters4fvEXT = CountedParameters;
  return t;
}

class BenchFiles : public kyFileSystem {
public:
  void FindDLL(const char*, char dllPath[256], bool, bool) override {
    snprintf(dllPath, 256, "%s/libCgx86.so", ZEKT_BIN_DIR);
  }
};

void Sink(int, const char*) {}

constexpr int MATERIALS = 100;
constexpr int SURFACES = 10000;

// The render system on the off-screen context with the sample game's bindings and programs and
// 100 one-stage materials of their own colours, then 10 000 squares of them in world space.
struct Scene {
  kyEGL3DContext window;
  kyGLTestContext offscreen;
  BenchFiles files;
  kyDeclMemoryFiles memoryFiles;
  char redirect[256];
  glTable_t realTable;
  glExtTable_t realExt;
  viewDef_t view;
  kyDrawVert verts[4];
  uint16_t indexes[6] = {0, 1, 2, 0, 2, 3};
  triSurface_t tri;
  std::vector<std::vector<float>> registers;
  std::vector<drawSurf_t> surfaces;
  std::vector<drawSurf_t*> sorted, interleaved;

  Scene() {
    cmdSystemLocal.Init();
    cvarSystemLocal.Init();
    kyCVar::RegisterStaticVars();
    commonLocal.BeginRedirect(redirect, sizeof(redirect), 0, Sink);
    context3D = &window;
    window.gl = &offscreen;
    window.parms.width = 64;
    window.parms.height = 64;
    if (!offscreen.Create(64, 64) || !GLimp_LoadEntryPointsWith(kyGLTestContext::GetProcAddress, nullptr)) {
      fprintf(stderr, "no off-screen GL context: %s\n", offscreen.Error().c_str());
      exit(1);
    }
    kyCVarSystem* cvars = cvarSystem;
    kyDeclMemoryFiles::Restart(memoryFiles, true);
    cvarSystem = cvars;
    fileSystem = &files;
    renderSystemLocal.Init();
    fileSystem = &memoryFiles;
    R_InitEnvRenderBindings();
    for (const char* name : {"bindings.rprog", "programs.rprog"}) {
      std::ifstream in(std::string(ZEKT_SOURCE_DIR "/samplegame/data/renderprogs/") + name);
      std::stringstream text;
      text << in.rdbuf();
      const std::string path = std::string("renderprogs/") + name;
      memoryFiles.AddFile(path, text.str());
      memoryFiles.LoadAndParse(path.c_str());
    }
    R_InitBuiltinRenderBindings(builtinRenderBindings);
    std::string text;
    for (int i = 0; i < MATERIALS; i++) {
      char line[128];
      snprintf(line, sizeof(line), "material bench/m%02d { { map _white color %.2f, %.2f, 1, 1 } }\n", i, i / 100.0,
               1 - i / 100.0);
      text += line;
    }
    memoryFiles.AddFile("materials/bench.mtr", text);
    memoryFiles.LoadAndParse("materials/bench.mtr");

    const float corners[4][2] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
    memset(verts, 0, sizeof(verts));
    for (int i = 0; i < 4; i++) {
      verts[i].position = kyVec3(corners[i][0], corners[i][1], 0.0f);
      memset(verts[i].color, 255, 4);
    }
    memset(&tri, 0, sizeof(tri));
    tri.numVerts = 4;
    tri.numIndexes = 6;
    tri.verts = verts;
    tri.indexes = indexes;
    tri.auxScale = 1.0f;
    tri.bounds = kyBounds(kyVec3(-0.5f, -0.5f, 0), kyVec3(0.5f, 0.5f, 0));
    vertexCache->AllocTagged(verts, sizeof(verts), &tri.ambientCache, __FILE__, __LINE__, false, 0);

    view.viewport = kyScreenRect{0, 0, 63, 63, 0.0f, 1.0f};
    view.scissor = view.viewport;
    for (int i = 0; i < 16; i += 5) {
      view.projectionMatrix[i] = 1.0f;
      view.worldEntity.modelMatrix[i] = 1.0f;
      view.worldEntity.modelViewMatrix[i] = 1.0f;
    }
    view.worldEntity.fade = 1.0f;
    registers.resize(MATERIALS);
    surfaces.resize(SURFACES);
    for (int i = 0; i < SURFACES; i++) {
      char name[32];
      snprintf(name, sizeof(name), "bench/m%02d", i / (SURFACES / MATERIALS));
      const kyMaterial* m = R_FindMaterial(name, false);
      if (!m) {
        fprintf(stderr, "material %s did not parse\n", name);
        exit(1);
      }
      std::vector<float>& r = registers[static_cast<size_t>(i / (SURFACES / MATERIALS))];
      if (r.empty()) {
        r.resize(static_cast<size_t>(m->GetNumRegisters()));
        R_EvaluateExpression(m, r.data(), nullptr, 0.0f, nullptr, nullptr, 0);
      }
      drawSurf_t& s = surfaces[static_cast<size_t>(i)];
      s.geo = &tri;
      s.space = &view.worldEntity;
      s.material = m;
      s.sort = m->GetSort();
      s.registers = r.data();
      s.scissor = view.scissor;
      sorted.push_back(&s);
    }
    // Surface k of material j stands at j + 100 k: every surface changes material.
    for (int k = 0; k < SURFACES / MATERIALS; k++) {
      for (int j = 0; j < MATERIALS; j++) {
        interleaved.push_back(&surfaces[static_cast<size_t>(j * (SURFACES / MATERIALS) + k)]);
      }
    }
    realTable = glActiveTable;
    realExt = glExtTable;
    // The programs' first binds and uploads go to the driver.
    Draw(sorted, 100);
    glActiveTable = NoopTable();
    glExtTable = NoopExtTable();
  }
  // The render system's start began the terrain tile threads, which wait on their signals: stopped
  // here, before their objects are destroyed at exit with a thread still waiting on them.
  ~Scene() {
    vonoTileLoader.Shutdown();
    vonoTileDecompressor.Shutdown();
  }
  void Draw(std::vector<drawSurf_t*>& list, int count) {
    view.surfList = list.data();
    view.surfCount = count;
    RB_DrawView(&view);
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void DrawPasses(benchmark::State& state, bool inRuns) {
  Scene& scene = TheScene();
  std::vector<drawSurf_t*>& list = inRuns ? scene.sorted : scene.interleaved;
  // What drawing one more surface of the material just drawn costs: a view of three surfaces of
  // one material beside a view of two, each after a view of two.
  long calls[2], uploads[2];
  for (int i = 0; i < 2; i++) {
    scene.Draw(scene.sorted, 2);
    glCalls = parameterUploads = 0;
    scene.Draw(scene.sorted, 2 + i);
    calls[i] = glCalls;
    uploads[i] = parameterUploads;
  }
  state.counters["calls_repeat"] = static_cast<double>(calls[1] - calls[0]);
  state.counters["uploads_repeat"] = static_cast<double>(uploads[1] - uploads[0]);
  glCalls = parameterUploads = 0;
  long frames = 0;
  for (auto _ : state) {
    scene.Draw(list, SURFACES);
    frames++;
  }
  state.counters["calls_surface"] = static_cast<double>(glCalls) / (static_cast<double>(frames) * SURFACES);
  state.counters["uploads_surface"] = static_cast<double>(parameterUploads) / (static_cast<double>(frames) * SURFACES);
  state.SetItemsProcessed(static_cast<int64_t>(frames) * SURFACES);
}

void DrawPassesInRuns(benchmark::State& state) { DrawPasses(state, true); }
void DrawPassesInterleaved(benchmark::State& state) { DrawPasses(state, false); }
BENCHMARK(DrawPassesInRuns)->Name("DrawViewPasses10000Surfaces100Materials/ky")->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawPassesInterleaved)->Name("DrawViewPasses10000Surfaces100Materials/ref")->Unit(benchmark::kMicrosecond);

// Frame-temporary blocks of 256 bytes, state.range(0) a frame, the frame ended after each round.
constexpr int BLOCK = 256;
uint8_t blockData[BLOCK];

// One frame of blocks beside copying the same bytes into one buffer, timed in turn, 8 pairs an
// iteration (the medians, as RunPairedMedians takes them). Each side runs once untimed just before
// its timed run, so that each is timed in its own steady state (the copy's buffer warm, the cache
// on its other frame's buffer) whatever the other did between. The heap allocations a warm frame
// makes (with buffer objects the driver's own count too).
void FrameTemp(benchmark::State& state, kyVertexCache& cache) {
  const int blocks = static_cast<int>(state.range(0));
  long frames = 0, frameAllocations = 0;
  auto frame = [&] {
    const long before = allocations;
    for (int i = 0; i < blocks; i++) benchmark::DoNotOptimize(cache.AllocFrameTemp(blockData, BLOCK, false));
    cache.EndFrame();
    frameAllocations += allocations - before;
    frames++;
  };
  std::vector<uint8_t> buffer(static_cast<size_t>(blocks) * BLOCK);
  auto copy = [&] {
    for (int i = 0; i < blocks; i++) memcpy(buffer.data() + static_cast<size_t>(i) * BLOCK, blockData, BLOCK);
    benchmark::ClobberMemory();
  };
  for (int warm = 0; warm < 3; warm++) frame();
  frames = frameAllocations = 0;
  auto timed = [](auto&& run) {
    run();
    const double start = Seconds();
    run();
    return Seconds() - start;
  };
  constexpr int PAIRS = 8;
  std::vector<double> oursTimes(PAIRS), referenceTimes(PAIRS);
  double referenceSeconds = 0;
  for (auto _ : state) {
    for (int pair = 0; pair < PAIRS; pair++) {
      const bool oursFirst = (pair & 1) == 0;
      const double first = oursFirst ? timed(frame) : timed(copy);
      const double second = oursFirst ? timed(copy) : timed(frame);
      oursTimes[static_cast<size_t>(pair)] = oursFirst ? first : second;
      referenceTimes[static_cast<size_t>(pair)] = oursFirst ? second : first;
    }
    state.SetIterationTime(Median(oursTimes));
    referenceSeconds += Median(referenceTimes);
  }
  state.counters["paired_ref_seconds"] = referenceSeconds / static_cast<double>(state.iterations());
  state.counters["allocs_frame"] = static_cast<double>(frameAllocations) / static_cast<double>(frames);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * blocks * BLOCK);
}

// A second cache in plain memory (no buffer objects): only the cache's own work and copies.
kyVertexCache& PlainCache() {
  static kyVertexCache* cache = [] {
    TheScene();
    r_useVertexBuffers.SetInteger(0);
    kyVertexCache* c = new kyVertexCache;
    c->Init();
    r_useVertexBuffers.SetInteger(1);
    return c;
  }();
  return *cache;
}

void FrameTempKy(benchmark::State& state) { FrameTemp(state, PlainCache()); }

void FrameTempBufferObjects(benchmark::State& state) {
  Scene& scene = TheScene();
  glActiveTable = scene.realTable;
  glExtTable = scene.realExt;
  FrameTemp(state, *vertexCache);
  glActiveTable = NoopTable();
  glExtTable = NoopExtTable();
}

// The occlusion read of a view: 1000 game occlusion tests' queries issued and finished on the
// driver, then read back by the back end (one availability check and one result each, the records
// updated under their lock, the tests marked) beside 1000 availability checks of finished queries.
// The read never waits: a query still running would stay pending, so "left_pending" must be 0.
constexpr int QUERIES = 1000;
constexpr GLenum SAMPLES = 0x8914;
constexpr GLenum AVAILABLE = 0x8867;

void OcclusionRead(benchmark::State& state) {
  Scene& scene = TheScene();
  glActiveTable = scene.realTable;
  glExtTable = scene.realExt;
  r_occlusionsMaxFrames.SetInteger(1000000);
  // Boxes in a 40 x 25 grid across the view; the eye stands well outside them all.
  std::vector<viewOcclusionTest_t> tests(QUERIES);
  for (int i = 0; i < QUERIES; i++) {
    viewOcclusionTest_t& t = tests[static_cast<size_t>(i)];
    memset(&t, 0, sizeof(t));
    for (int k = 0; k < 16; k += 5) t.modelMatrix[k] = t.modelViewMatrix[k] = 1.0f;
    const float x = -0.95f + 0.0475f * static_cast<float>(i % 40), y = -0.95f + 0.076f * static_cast<float>(i / 40);
    const float box[2][3] = {{x, y, -0.5f}, {x + 0.03f, y + 0.05f, 0.5f}};
    memcpy(t.bounds, box, sizeof(box));
    t.queryHandle = 1 + i;
    t.next = i + 1 < QUERIES ? &tests[static_cast<size_t>(i + 1)] : nullptr;
  }
  viewDef_t& view = scene.view;
  view.occlusionTests = tests.data();
  view.renderView.origin[0] = view.renderView.origin[1] = view.renderView.origin[2] = 1000.0f;
  view.renderView.secondaryOrigin[0] = view.renderView.secondaryOrigin[1] = view.renderView.secondaryOrigin[2] = 1000.0f;
  rbState.drawnView = &view;

  // The reference's own queries around the same boxes, issued afresh beside ours each time, so
  // that each check is the first the driver answers for its query, as in the read.
  std::vector<GLuint> names(QUERIES);
  glExtTable.glGenQueriesARB(QUERIES, names.data());
  auto issueReference = [&] {
    for (int i = 0; i < QUERIES; i++) {
      const viewOcclusionTest_t& t = tests[static_cast<size_t>(i)];
      glExtTable.glBeginQueryARB(SAMPLES, names[static_cast<size_t>(i)]);
      RB_DrawOcclusionBox(kyVec3(t.bounds[0][0], t.bounds[0][1], t.bounds[0][2]),
                          kyVec3(t.bounds[1][0], t.bounds[1][1], t.bounds[1][2]));
      glExtTable.glEndQueryARB(SAMPLES);
    }
  };

  long leftPending = 0, checksBefore = R_OcclusionAvailabilityChecks(), reads = 0;
  int notAvailable = 0;
  auto read = [&] {
    RB_ReadOcclusionQueries();
    leftPending += R_NumPendingOcclusionQueries();
    reads++;
  };
  auto check = [&] {
    for (GLuint name : names) {
      GLint available = 0;
      glExtTable.glGetQueryObjectivARB(name, AVAILABLE, &available);
      notAvailable += available ? 0 : 1;
    }
  };
  std::vector<double> oursTimes, referenceTimes;
  double referenceSeconds = 0;
  for (auto _ : state) {
    oursTimes.clear();
    referenceTimes.clear();
    for (int pair = 0; pair < 8; pair++) {
      RB_PrepareOcclusionEntities(nullptr, 0);
      RB_IssueOcclusionQueries(nullptr, 0);
      issueReference();
      glActiveTable.glFinish();
      const bool oursFirst = (pair & 1) == 0;
      const double start = Seconds();
      oursFirst ? read() : check();
      const double middle = Seconds();
      oursFirst ? check() : read();
      const double end = Seconds();
      oursTimes.push_back(oursFirst ? middle - start : end - middle);
      referenceTimes.push_back(oursFirst ? end - middle : middle - start);
    }
    state.SetIterationTime(Median(oursTimes));
    referenceSeconds += Median(referenceTimes);
  }
  state.counters["paired_ref_seconds"] = referenceSeconds / static_cast<double>(state.iterations());
  state.counters["left_pending"] = static_cast<double>(leftPending);
  state.counters["checks_read"] =
      static_cast<double>(R_OcclusionAvailabilityChecks() - checksBefore) / static_cast<double>(reads);
  if (notAvailable) state.SkipWithError("a finished reference query read as not available");
  if (leftPending) state.SkipWithError("the read left finished queries pending");
  view.occlusionTests = nullptr;
  rbState.drawnView = nullptr;
  glExtTable.glDeleteQueriesARB(QUERIES, names.data());
  glActiveTable = NoopTable();
  glExtTable = NoopExtTable();
}
// Each pair issues 2000 queries first, which costs far more than the timed reads: a fixed count.
BENCHMARK(OcclusionRead)
    ->Name("ReadOcclusionQueries1000/ky")
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(25);

// 8 000 blocks fill the 2 MB frame area; 100 000 overflow it into blocks of their own.
BENCHMARK(FrameTempKy)
    ->Name("AllocFrameTemp256/ky")
    ->Arg(8000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameTempBufferObjects)
    ->Name("AllocFrameTemp256BufferObjects/ky")
    ->Arg(8000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // The render system's threads each print their priority as they start, where only the JSON of
  // the figures may go; nothing tells when they have, so they are given a moment to.
  RunWithoutStdout([] {
    TheScene();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  });
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
