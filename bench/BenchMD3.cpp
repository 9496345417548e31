// Vertex-animated and liquid models: instantiating an MD3 of ten 1,000-vertex surfaces blended
// between two frames beside Eigen blending the same 16-bit positions into floats, and one tick of
// a 128 × 128 liquid with its surface built beside an Eigen 3 × 3 box filter over the same grid.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>


#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchEngine.h"
#include "bench/PairedTiming.h"
#include "bench/QuietStart.h"
#include "corelib/simd/SIMD.h"
#include "framework/decls/DeclManager.h"
#include "renderer/backend/DrawView.h"
#include "renderer/model/RenderModelLiquid.h"
#include "renderer/model/RenderModelMD3.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/model/MD3Samples.h"

namespace {

constexpr int SURFACES = 10;
constexpr int VERTS = 1000;
constexpr int FRAMES = 4;

// Builds the model in memory: ten surfaces, each with two texture coordinates a vertex and three
// 16-bit position values a vertex in each of four frames.
md3Sample LargeMD3() {
  md3Sample sample;
  sample.frameBounds.assign(FRAMES, {-64, -64, -64, 64, 64, 64});
  sample.surfaces.assign(SURFACES, md3SampleSurface{});
  for (md3SampleSurface& s : sample.surfaces) {
    s.st.assign(VERTS * 2, 0.25f);
    s.frames.assign(FRAMES, std::vector<int16_t>(VERTS * 3));
    for (int f = 0; f < FRAMES; f++) {
      // Keeps the raw values within -2048 to 2047, which at 64 units to one is -32 to just under
      // 32, inside the frame bounds of 64. The frame term shifts the values so that the frames
      // differ and blending has an effect.
      for (int i = 0; i < VERTS * 3; i++) s.frames[f][i] = static_cast<int16_t>((i * 37 + f * 101) % 4096 - 2048);
    }
    s.indexes.clear();
    // Gives 1,996 triangles a surface. The start vertex is t / 2, so each triple appears twice,
    // and the last start of 997 reaches vertex 999, the highest valid index.
    for (int t = 0; t < 2 * VERTS - 4; t++) {
      const int a = t / 2;
      s.indexes.insert(s.indexes.end(), {a, a + 1, a + 2});
    }
  }
  return sample;
}

// Owns everything both benchmarks use. The members are built in order of declaration, so the
// engine and the sample exist before the constructor body writes the model files. The engine is
// also destroyed last, after the models.
struct Env {
  Env() {
    // Both streams are temporaries that close at the end of their statement, so the files are
    // complete on disk before the file system starts and the models are loaded from it.
    std::ofstream(engine.Base() + "/large.md3", std::ios::binary) << sample.Write();
    std::ofstream(engine.Base() + "/pool.liquid") << "verts_x 128 verts_y 128 drop_delay 0.05 update_rate 60\n";
    engine.StartFileSystem();
    declManager->Init();
    R_InitTriSurfData();
    md3.InitFromFile("large.md3");
    liquid.InitFromFile("pool.liquid");
    for (const md3SampleSurface& s : sample.surfaces) {
      frames.emplace_back();
      for (const std::vector<int16_t>& f : s.frames) frames.back().push_back(f);
    }
    heights = Eigen::MatrixXf::Random(128, 128);
    filtered = Eigen::MatrixXf::Zero(128, 128);
  }
  kyBenchEngine engine;
  md3Sample sample = LargeMD3();
  kyRenderModelMD3 md3;
  kyRenderModelLiquid liquid;
  kyRenderEntityLocal def;
  std::vector<std::vector<std::vector<int16_t>>> frames;
  // Sized in advance, so the reference loop writes into existing storage and does not time an
  // allocation.
  std::vector<Eigen::Matrix3Xf> blended = std::vector<Eigen::Matrix3Xf>(SURFACES, Eigen::Matrix3Xf(3, VERTS));
  Eigen::MatrixXf heights, filtered;
};

// Creates the environment on the first call. That call is made in main before any benchmark runs,
// which keeps loading out of the timings.
Env& TheEnv() {
  static Env env;
  return env;
}

void InstantiateMD3(benchmark::State& state) {
  Env& env = TheEnv();
  if (!env.md3.HasData()) state.SkipWithError("the model did not load");
  // The reference below blends the same pair, frames 2 and 1, with half the weight on each.
  env.def.record.shaderParms[8] = 2;
  env.def.record.shaderParms[9] = 1;
  env.def.record.shaderParms[10] = 0.5f;
  RunPairedMedians(
      state, 7,
      [&] {
        env.md3.InstantiateDynamicModel(&env.def, nullptr, 0);
        benchmark::DoNotOptimize(env.def.dynamicModelCache[0].model);
      },
      [&] {
        for (int s = 0; s < SURFACES; s++) {
          using Positions = Eigen::Map<const Eigen::Matrix<int16_t, 3, Eigen::Dynamic>>;
          const Positions front(env.frames[s][2].data(), 3, VERTS), back(env.frames[s][1].data(), 3, VERTS);
          // Converts to float before scaling, since the stored positions count 64 to a unit. Raw
          // values of 640 in front and 320 in back give 5 + 2.5 = 7.5.
          env.blended[s] = front.cast<float>() * (0.5f / 64.0f) + back.cast<float>() * (0.5f / 64.0f);
        }
        benchmark::ClobberMemory();
      });
  // Both benchmarks leave their model in slot 0 of the same entity. Deleting it and clearing the
  // pointer means the next run starts from an empty slot, not from a dangling pointer or a model
  // of the other kind.
  delete env.def.dynamicModelCache[0].model;
  env.def.dynamicModelCache[0].model = nullptr;
  // A rate counter is divided by the measured time; each iteration stands for 10 x 1,000 vertexes.
  state.counters["vertexes_per_second"] = benchmark::Counter(
      static_cast<double>(SURFACES * VERTS) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void LiquidTick(benchmark::State& state) {
  Env& env = TheEnv();
  if (!env.liquid.HasGrid()) state.SkipWithError("the liquid did not load");
  viewDef_t view;
  RunPairedMedians(
      state, 7,
      [&] {
        // Moves the view time on by one update interval before each call, so that there is a new
        // tick to simulate on every pass.
        view.renderView.time += env.liquid.UpdateTics();
        env.liquid.InstantiateDynamicModel(&env.def, &view, 0);
        benchmark::DoNotOptimize(env.def.dynamicModelCache[0].model);
      },
      [&] {
        const Eigen::MatrixXf& h = env.heights;
        // Adds nine shifted views of the grid, so that cell (1, 1) receives the sum over rows and
        // columns 0 to 2. Only the inner 126 x 126 cells have all their neighbours, and the border
        // stays zero. The factor is a ninth times 0.97: a neighbourhood of ones gives 0.97. The
        // source grid is never written, so every pass does equal work.
        env.filtered.block(1, 1, 126, 126) =
            (h.block(0, 0, 126, 126) + h.block(0, 1, 126, 126) + h.block(0, 2, 126, 126) + h.block(1, 0, 126, 126) +
             h.block(1, 1, 126, 126) + h.block(1, 2, 126, 126) + h.block(2, 0, 126, 126) + h.block(2, 1, 126, 126) +
             h.block(2, 2, 126, 126)) *
            (0.11111111f * 0.97f);
        benchmark::ClobberMemory();
      });
  delete env.def.dynamicModelCache[0].model;
  env.def.dynamicModelCache[0].model = nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  // The processor choice asks the library's host (started by the environment) and names the CPU on
  // standard output, where only the JSON of the figures may go.
  RunWithoutStdout([] {
    TheEnv();
    kySIMD::InitProcessor("bench", false);
  });
  // Manual time makes the library use the durations reported to it in place of its own clock
  // around the loop, which would also count the reference work.
  benchmark::RegisterBenchmark("MD3Instantiate/10x1000/ky", InstantiateMD3)->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("LiquidTick/128x128/ky", LiquidTick)->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
