// Decals and overlays: sixteen small decals projected onto a 10 082-triangle surface through its
// bounds tree beside the same projections over every triangle; one update of 1024 live cheap-decal quads
// beside a memcpy of their vertexes; and the rebuild of 16 overlay surfaces on a 19 881-vertex
// instance beside gathering the same positions, with the heap allocations the rebuild makes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "bench/HeapCount.h"
#include "bench/PairedTiming.h"
#include "corelib/geometry/Winding.h"
#include "corelib/memory/Heap.h"
#include "corelib/simd/SIMD.h"
#include "framework/decls/types/DeclDecal.h"
#include "renderer/Material.h"
#include "renderer/model/ModelPacking.h"
#include "renderer/model/RenderModelCheapDecal.h"
#include "renderer/model/RenderModelDecal.h"
#include "renderer/model/RenderModelOverlay.h"
#include "renderer/trisurf/TriSurfCleanup.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/support/RecordingVertexCache.h"
#include "tests/support/TestMaterial.h"

namespace {

// A flat grid of cells x cells unit quads facing +z. Its vertexes are numbered row by row, or with
// tiles of 8 x 8 vertexes numbered one after the other, as a mesh ordered for the vertex cache keeps
// neighbours near each other.
triSurface_t* AddGrid(kyRenderModelStatic& model, const kyMaterial* material, int cells, float cellSize,
                      bool tiled = false) {
  // 71 cells give 72 x 72 = 5184 vertexes and 10 082 triangles, 140 cells give 19 881 vertexes.
  // Both vertex counts fit the 16-bit indexes.
  const int side = cells + 1;
  triSurface_t* tri = R_AddModelSurface(&model, 0, material, side * side, cells * cells * 6);
  std::vector<int> number(static_cast<size_t>(side * side));
  int next = 0;
  // Without tiling the whole grid is a single tile, so the same loops number it row by row. With 8
  // x 8 tiles the vertex at x = 8, y = 0 becomes number 64 instead of 8. Tiles at the far edges
  // are clipped to the grid.
  const int tile = tiled ? 8 : side;
  for (int ty = 0; ty < side; ty += tile) {
    for (int tx = 0; tx < side; tx += tile) {
      for (int y = ty; y < std::min(ty + tile, side); y++) {
        for (int x = tx; x < std::min(tx + tile, side); x++) number[static_cast<size_t>(y * side + x)] = next++;
      }
    }
  }
  for (int y = 0; y < side; y++) {
    for (int x = 0; x < side; x++) {
      // Position and indexes both go through the number table, so the two orders describe the same
      // surface and differ only in memory layout.
      kyDrawVert& v = tri->verts[number[static_cast<size_t>(y * side + x)]];
      // Clears the fields that are not set here, so no vertex carries leftover memory.
      std::memset(static_cast<void*>(&v), 0, sizeof(v));
      v.position.Set(x * cellSize, y * cellSize, 0.0f);
    }
  }
  int k = 0;
  for (int y = 0; y < cells; y++) {
    for (int x = 0; x < cells; x++) {
      const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
      // Two triangles share the diagonal from a to d. Both run clockwise seen from +z: a (0,0), c
      // (0,1), d (1,1), then a, d, b (1,0).
      for (int i : {a, c, d, a, d, b}) tri->indexes[k++] = static_cast<uint16_t>(number[static_cast<size_t>(i)]);
    }
  }
  // Bounds come from the positions, so this has to follow the vertex loop.
  R_BoundTriSurf(tri);
  return tri;
}

// All the scenes of the benchmarks, built once and reused. Members are constructed in the order
// they are declared, so the vertex cache and the material exist before the models and are
// destroyed after them.
struct Env {
  Env() {
    // The allocator, the SIMD processor and the surface data are set up before the first surface
    // is allocated below.
    Mem_Init();
    kySIMD::Init();
    R_InitTriSurfData();
    material.allowOverlays = true;
    material.decalStayTime = 1000;
    material.decalFadeTime = 500;

    target.InitEmpty("target");
    R_BuildBoundsTree(AddGrid(target, &material, 71, 1.0f));
    tiledTarget.InitEmpty("tiled");
    R_BuildBoundsTree(AddGrid(tiledTarget, &material, 71, 1.0f, true));
    // Sixteen small decals (2 x 2 units) spread over the surface, wherever its tree's leaves meet.
    for (int k = 0; k < DECALS; k++) {
      // A 4 x 4 arrangement whose corners run from (4, 5) to (55.6, 54.2), so the 2 x 2 decals
      // stay inside the 71-unit surface. Decal 5 starts at (21.2, 21.4).
      const float x = 4.0f + 17.2f * static_cast<float>(k % 4), y = 5.0f + 16.4f * static_cast<float>(k / 4);
      kyFixedWinding w;
      // The winding lies at z = -1 and the projection point at z = 10 above its middle, so the
      // surface at z = 0 is between them. The last two values of a point are its texture
      // coordinates, 0 to 1 across the square.
      w.AddPoint(kyVec5(x, y, -1, 0, 0));
      w.AddPoint(kyVec5(x, y + 2, -1, 0, 1));
      w.AddPoint(kyVec5(x + 2, y + 2, -1, 1, 1));
      w.AddPoint(kyVec5(x + 2, y, -1, 1, 0));
      kyRenderModelDecal::CreateProjectionInfo(projections[k], w, kyVec3(x + 1, y + 1, 10), false, 0.5f, &material, 0, 0);
    }

    decl.material = &material;
    decl.lifeTime = 1000.0f;
    decl.images.Append(zuDeclDecal::rect_t{0, 0, 1, 1});
    // Fills the cheap-decal model to its capacity of 1024, a unit apart along x. At four vertexes
    // a quad that makes the 4096 the update benchmark expects.
    for (int q = 0; q < 1024; q++) {
      cheap.AddDecal(nullptr, cheapDecalParms_t{kyVec3(q, 0, 0), kyVec3(0, 0, 1), -1, &decl}, 0);
    }

    // 141 x 141 vertexes, the unit square of each overlay one of 4 x 4 tiles.
    instance.InitEmpty("instance");
    AddGrid(instance, &material, 140, 1.0f / 35.0f);
    overlay = kyRenderModelOverlay::Alloc();
    for (int tile = 0; tile < 16; tile++) {
      const float s0 = static_cast<float>(tile % 4), t0 = static_cast<float>(tile / 4);
      // The planes shift x and y by the tile's corner, so texture coordinates run from 0 to 1
      // inside that tile. For tile 6 the corner is (2, 1), and the point (2.5, 1.25) maps to (0.5,
      // 0.25).
      const kyPlane axes[2] = {kyPlane(1, 0, 0, -s0), kyPlane(0, 1, 0, -t0)};
      overlay->CreateOverlay(&entity, &instance, axes, &material);
    }
  }
  kyRecordingVertexCache cache;
  kyTestMaterial material{"decal"};
  kyRenderModelStatic target, tiledTarget;
  static constexpr int DECALS = 16;
  decalProjection_t projections[DECALS] = {};
  zuRenderModelDecal decalModel;
  zuDeclDecal decl;
  zuRenderModelCheapDecal cheap{1024, false};
  kyRenderModelStatic instance;
  kyRenderModelOverlay* overlay = nullptr;
  kyRenderEntityLocal entity;
};

Env& TheEnv() {
  // Built on the first call. main makes that call before any benchmark runs, which keeps the
  // set-up out of the timings.
  static Env env;
  return env;
}

// Receives the clipped windings of R_ProjectDecalTriangles; context must be the decal model that
// was passed along with this function. The white colour matches the one used on the tree path.
void EmitToModel(void* context, const kyFixedWinding& winding) {
  static const float color[4] = {1, 1, 1, 1};
  static_cast<zuRenderModelDecal*>(context)->AppendWinding(&winding, color);
}

void ProjectedDecal(benchmark::State& state, bool tiled) {
  Env& env = TheEnv();
  const float color[4] = {1, 1, 1, 1};
  const kyRenderModelStatic& target = tiled ? env.tiledTarget : env.target;
  const triSurface_t* tri = target.Surface(0)->geometry;
  // One cull entry per vertex, sized for the largest surface; static storage keeps the array off
  // the stack.
  static uint8_t cullBits[MAX_TRISURF_VERTEXES];
  int oursVerts = 0, everyVerts = 0;
  RunPairedMedians(
      state, 7,
      [&] {
        // Both sides empty the shared model first, so a vertex count read afterwards belongs to
        // that pass alone.
        env.decalModel.Reset();
        for (const decalProjection_t& projection : env.projections) {
          env.decalModel.AddProjectedDecal(&target, projection, color, nullptr, -1);
        }
        oursVerts = env.decalModel.Surface(0)->geometry->numVerts;
      },
      [&] {
        env.decalModel.Reset();
        for (const decalProjection_t& projection : env.projections) {
          // The cull bits depend on the planes of one projection, so they are computed again for
          // each decal before its triangles are visited.
          kySIMD::activeProcessor->DecalPointCull(cullBits, projection.boundingPlanes, tri->verts, tri->numVerts);
          R_ProjectDecalTriangles(projection, tri, cullBits, 0, tri->numIndexes, EmitToModel, &env.decalModel);
        }
        everyVerts = env.decalModel.Surface(0)->geometry->numVerts;
      });
  // Both paths must emit the same number of vertexes. Zero is refused as well, or two projections
  // that hit nothing would count as agreement.
  if (oursVerts == 0 || oursVerts != everyVerts) state.SkipWithError("the two projections differ");
  state.counters["decal_vertexes"] = oursVerts;
}

void CheapDecalUpdate(benchmark::State& state) {
  Env& env = TheEnv();
  const modelSurface_t* surface = env.cheap.Surface(0);
  std::vector<kyDrawVert> copy(4096);
  bool live = true;
  RunPairedMedians(
      state, 31,
      [&] { live = env.cheap.UpdateSurface(nullptr, surface, 1.0f) && live; },
      [&] {
        std::memcpy(copy.data(), surface->geometry->verts, sizeof(kyDrawVert) * 4096);
        benchmark::ClobberMemory();
      });
  if (!live || surface->geometry->numVerts != 4096) state.SkipWithError("quads were lost");
}

void OverlayRebuild(benchmark::State& state) {
  Env& env = TheEnv();
  env.overlay->AddOverlaySurfacesToModel(&env.entity, &env.instance);  // the instance's geometry grows once
  // All sixteen overlays were created with the same material, so the first record holds all their
  // surfaces.
  const overlayMaterial_t* record = env.overlay->Materials()[0];
  int total = 0;
  for (const overlaySurface_t* s : record->surfaces) total += s->numVerts;
  // Sized before the timing, so the gathering side does not allocate while it is measured.
  std::vector<kyVec3> gathered(static_cast<size_t>(total));
  // Fetched after the first rebuild, because the growth of the geometry could leave an earlier
  // pointer on a replaced array.
  const kyDrawVert* verts = env.instance.Surface(0)->geometry->verts;
  long allocations = 0;
  int32_t memAllocations = 0;
  RunPairedMedians(
      state, 7,
      [&] {
        const long before = heapAllocations.load();
        // Clearing the statistics here limits them to this rebuild. The library's allocator and
        // the general heap are counted separately and added up at the end.
        Mem_ClearFrameStats();
        env.overlay->AddOverlaySurfacesToModel(&env.entity, &env.instance);
        memoryStats_t allocs, frees;
        Mem_GetFrameStats(allocs, frees);
        memAllocations += allocs.num;
        allocations += heapAllocations.load() - before;
      },
      [&] {
        size_t k = 0;
        for (const overlaySurface_t* s : record->surfaces) {
          // An overlay vertex refers to the instance's vertex by number, so this reads the same
          // source positions without rebuilding any surface.
          for (int v = 0; v < s->numVerts; v++) gathered[k++] = verts[s->verts[v].vertexNum].position;
        }
        benchmark::ClobberMemory();
      });
  if (record->surfaces.Num() != 16) state.SkipWithError("overlay surfaces were dropped");
  state.counters["overlay_vertexes"] = total;
  // A total over all measured rebuilds, not a figure per rebuild, so a single allocation in any of
  // them shows up.
  state.counters["allocations"] = static_cast<double>(allocations + memAllocations);
}

}  // namespace

int main(int argc, char** argv) {
  TheEnv();
  // The flag selects the row-by-row or the tiled grid. Manual time is used in all four
  // registrations because each benchmark is timed inside RunPairedMedians.
  benchmark::RegisterBenchmark("ProjectedDecal/16x10082tris/ky", ProjectedDecal, false)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("ProjectedDecal/16x10082tris_tiled/ky", ProjectedDecal, true)
      ->UseManualTime()
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("CheapDecalUpdate/1024quads/ky", CheapDecalUpdate)->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("OverlayRebuild/16x19881/ky", OverlayRebuild)->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
