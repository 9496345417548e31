// The per-vertex and per-triangle tests of an interaction: the cull bits of a 100,000-vertex
// surface against a light's planes and the facing of its triangles toward the light, beside a
// plain copy of the same 32-byte vertexes (the memory traffic the tests cannot do without).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/PairedTiming.h"
#include "corelib/Lib.h"
#include "corelib/simd/SIMD.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/trisurf/TriSurfTangents.h"
#include "renderer/world/InteractionCull.h"
#include "renderer/world/LightDefData.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

constexpr int NUM_VERTS = 100000;
constexpr int GRID = 400;  // vertexes a row

struct CullScene {
  CullScene() {
    R_InitTriSurfData();
    R_InitInteractionMemory();
    tri = R_AllocStaticTriSurf();
    R_AllocStaticTriSurfVerts(tri, NUM_VERTS);
    for (int i = 0; i < NUM_VERTS; i++) {
      tri->verts[i] = kyDrawVert{};
      tri->verts[i].position.Set(static_cast<float>(i % GRID), static_cast<float>(i / GRID), 0.0f);
    }
    tri->numVerts = NUM_VERTS;
    // Two triangles a grid cell, as far as 16-bit indexes reach.
    std::vector<uint16_t> indexes;
    for (int v = 0; v + GRID + 1 < 65536 && static_cast<int>(indexes.size()) < 2 * 3 * (NUM_VERTS - GRID); v++) {
      if (v % GRID == GRID - 1) continue;
      const uint16_t a = static_cast<uint16_t>(v), b = static_cast<uint16_t>(v + 1), c = static_cast<uint16_t>(v + GRID),
                     d = static_cast<uint16_t>(v + GRID + 1);
      indexes.insert(indexes.end(), {a, c, b, b, c, d});
    }
    R_AllocStaticTriSurfIndexes(tri, static_cast<int>(indexes.size()));
    std::memcpy(tri->indexes, indexes.data(), indexes.size() * sizeof(uint16_t));
    tri->numIndexes = static_cast<int>(indexes.size());
    R_BoundTriSurf(tri);
    R_DeriveFacePlanes(tri);
    R_AxisToModelMatrix(kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), kyVec3(0, 0, 0), entity.localToWorld);
    // A point light over the middle of the grid, its box reaching past two of the grid's edges.
    light.record.axis[0][0] = light.record.axis[1][1] = light.record.axis[2][2] = 1.0f;
    light.record.origin[0] = 300.0f;
    light.record.origin[1] = 200.0f;
    light.record.origin[2] = 50.0f;
    light.record.radius[0] = light.record.radius[1] = light.record.radius[2] = 150.0f;
    light.record.flags = LIGHTFLAG_POINT;
    R_DeriveLightData(&light);
    copy.resize(NUM_VERTS);
  }
  triSurface_t* tri = nullptr;
  kyRenderEntityLocal entity;
  kyRenderLightLocal light;
  std::vector<kyDrawVert> copy;
};

CullScene& Scene() {
  static CullScene scene;
  return scene;
}

void CullBitsAndFacing(benchmark::State& state) {
  CullScene& s = Scene();
  surfaceCullInfo_t cull = {};
  RunPairedMedians(
      state, 5,
      [&] {
        R_ComputeSurfaceCullBits(&s.entity, s.tri, &s.light, cull);
        R_CalcInteractionFacing(&s.entity, s.tri, &s.light, cull);
        benchmark::DoNotOptimize(cull.cullBits[NUM_VERTS / 2]);
        R_FreeInteractionCullInfo(cull);
      },
      [&] {
        std::memcpy(s.copy.data(), s.tri->verts, sizeof(kyDrawVert) * NUM_VERTS);
        benchmark::DoNotOptimize(s.copy[NUM_VERTS / 2]);
      });
  state.SetItemsProcessed(state.iterations() * NUM_VERTS);
}

}  // namespace

BENCHMARK(CullBitsAndFacing)->Name("CullBitsAndFacing100k/ky")->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  kySIMD::Init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
