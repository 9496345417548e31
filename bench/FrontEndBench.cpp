// Frame memory against malloc and free, a monotonic buffer resource and a bare cursor (the floor
// of its sink) over the same records, the draw-surface sort against std::sort with the comparison,
// and the local trace (one cull pass, then byte tests per triangle) against the plain
// Moller-Trumbore test of every triangle.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory_resource>
#include <vector>

#include "corelib/memory/Heap.h"
#include "corelib/simd/SIMD.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/Culling.h"
#include "renderer/frontend/DrawSurfaces.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/LocalTrace.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/trisurf/TriSurface.h"
#include "bench/BenchEngine.h"
#include "bench/PairedTiming.h"

namespace {

constexpr int RECORDS_A_FRAME = 1000;

constexpr int FRAMES_A_SAMPLE = 16;  // frames in one timed run, so a run is tens of microseconds

// The frame of records from frame memory, then its reset.
void FrameOfFrameMemory(int bytes) {
  for (int i = 0; i < RECORDS_A_FRAME; i++) {
    benchmark::DoNotOptimize(R_FrameAlloc(bytes, __FILE__, __LINE__));
  }
  R_ResetFrameData();
}

// Frame memory with the heap counted, warmed by one frame so its blocks exist: the heap calls of
// the timed frames are the counter "heap_calls" (a steady frame makes none).
template <typename Reference>
void FrameAllocPaired(benchmark::State& state, Reference&& reference) {
  const int bytes = static_cast<int>(state.range(0));
  const bool counted = !Mem_HeapExists();
  if (counted) Mem_Init();
  R_InitFrameData();
  FrameOfFrameMemory(bytes);
  reference();
  memoryStats_t allocs, frees;
  Mem_ClearFrameStats();
  RunPairedMedians(
      state, 15,
      [bytes] {
        for (int f = 0; f < FRAMES_A_SAMPLE; f++) FrameOfFrameMemory(bytes);
      },
      [&reference] {
        for (int f = 0; f < FRAMES_A_SAMPLE; f++) reference();
      });
  Mem_GetFrameStats(allocs, frees);
  R_ShutdownFrameData();
  if (counted) Mem_DeleteHeap();
  state.counters["heap_calls"] = allocs.num + frees.num;
  state.SetItemsProcessed(state.iterations() * RECORDS_A_FRAME * FRAMES_A_SAMPLE);
}

// The same records from malloc, all freed at the frame's end. The engine's heap counts do not
// see these calls: "heap_calls" is frame memory's alone.
void FrameAllocAgainstMalloc(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  std::vector<void*> records(RECORDS_A_FRAME);
  FrameAllocPaired(state, [&] {
    for (int i = 0; i < RECORDS_A_FRAME; i++) {
      records[i] = malloc(bytes);
      benchmark::DoNotOptimize(records[i]);
    }
    for (void* p : records) free(p);
  });
}

// The same records from a monotonic buffer resource over one buffer given up front, released
// (rewound) every frame as frame memory is; with no upstream it never reaches the heap either.
void FrameAllocAgainstPmr(benchmark::State& state) {
  const size_t bytes = static_cast<size_t>(state.range(0));
  std::vector<unsigned char> buffer(RECORDS_A_FRAME * (bytes + 16));
  std::pmr::monotonic_buffer_resource arena(buffer.data(), buffer.size(), std::pmr::null_memory_resource());
  FrameAllocPaired(state, [&] {
    for (int i = 0; i < RECORDS_A_FRAME; i++) {
      benchmark::DoNotOptimize(arena.allocate(bytes, 16));
    }
    arena.release();
  });
}

// What bounds any bump allocator timed through this sink: its memory clobber makes each request
// reload the cursor the one before stored. A bare cursor in memory, loaded, advanced by the same
// rounded size and stored, with no room check, and put back at the frame's end, is the fastest a
// frame of such requests can go; the ratio is its time over ours, so 1 is the floor.
struct bareCursor_t {
  uint8_t* next;
};
bareCursor_t bareCursor;

void FrameAllocAgainstFloor(benchmark::State& state) {
  const uint64_t taken = (static_cast<uint64_t>(state.range(0)) + 16) & ~uint64_t{15};
  std::vector<uint8_t> buffer(RECORDS_A_FRAME * taken);
  bareCursor.next = buffer.data();
  FrameAllocPaired(state, [&] {
    for (int i = 0; i < RECORDS_A_FRAME; i++) {
      uint8_t* memory = bareCursor.next;
      bareCursor.next = memory + taken;
      benchmark::DoNotOptimize(memory);
    }
    bareCursor.next = buffer.data();
  });
}

// A grid of n x n quads in the plane x = 100 facing -x, two triangles each.
struct Grid {
  std::vector<kyDrawVert> verts;
  std::vector<uint16_t> indexes;
  triSurface_t tri = {};
  explicit Grid(int n) {
    for (int y = 0; y <= n; y++) {
      for (int z = 0; z <= n; z++) {
        kyDrawVert v = {};
        v.position = kyVec3(100.0f, y * 4.0f - n * 2.0f, z * 4.0f - n * 2.0f);
        verts.push_back(v);
      }
    }
    for (int y = 0; y < n; y++) {
      for (int z = 0; z < n; z++) {
        const uint16_t a = static_cast<uint16_t>(y * (n + 1) + z), b = static_cast<uint16_t>(a + n + 1);
        for (uint16_t i : {a, b, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 1), b,
                           static_cast<uint16_t>(b + 1)}) {
          indexes.push_back(i);
        }
      }
    }
    tri.numVerts = static_cast<int>(verts.size());
    tri.verts = verts.data();
    tri.numIndexes = static_cast<int>(indexes.size());
    tri.indexes = indexes.data();
  }
};

// The nearest fraction along start..end over every triangle, either side.
float MollerTrumbore(const triSurface_t& tri, const kyVec3& start, const kyVec3& end) {
  const kyVec3 dir = end - start;
  float best = 1.0f;
  for (int i = 0; i < tri.numIndexes; i += 3) {
    const kyVec3& a = tri.verts[tri.indexes[i]].position;
    const kyVec3 e1 = tri.verts[tri.indexes[i + 1]].position - a;
    const kyVec3 e2 = tri.verts[tri.indexes[i + 2]].position - a;
    const kyVec3 p = dir.Cross(e2);
    const float det = e1 * p;
    if (det > -1e-8f && det < 1e-8f) continue;
    const float inv = 1.0f / det;
    const kyVec3 s = start - a;
    const float u = (s * p) * inv;
    if (u < 0.0f || u > 1.0f) continue;
    const kyVec3 q = s.Cross(e1);
    const float v = (dir * q) * inv;
    if (v < 0.0f || u + v > 1.0f) continue;
    const float t = (e2 * q) * inv;
    if (t >= 0.0f && t < best) best = t;
  }
  return best;
}

// Segments through the grid: a quarter of them hit, the rest pass beside it.
std::vector<kyVec3> Targets(int n) {
  std::vector<kyVec3> targets;
  for (int i = 0; i < 64; i++) {
    const float y = ((i * 37) % 64 - 32) * n * 0.25f;
    const float z = ((i * 11) % 64 - 32) * n * 0.25f;
    targets.push_back(kyVec3(200.0f, y, z));
  }
  return targets;
}

void LocalTraceKy(benchmark::State& state) {
  Grid grid(static_cast<int>(state.range(0)));
  const std::vector<kyVec3> targets = Targets(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const kyVec3& t : targets) {
      benchmark::DoNotOptimize(R_LocalTrace(kyVec3(0, 0, 0), t, 0.0f, &grid.tri).hitFraction);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(targets.size()));
}

void LocalTraceRef(benchmark::State& state) {
  Grid grid(static_cast<int>(state.range(0)));
  const std::vector<kyVec3> targets = Targets(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const kyVec3& t : targets) {
      benchmark::DoNotOptimize(MollerTrumbore(grid.tri, kyVec3(0, 0, 0), t));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(targets.size()));
}

// Stands in for materials: the sort only compares their addresses.
struct materialStub_t {
  char bytes[64];
};

// A view's draw surfaces: 50,000 of 64 materials and 4 sort values over 2,000 spaces, a tenth of
// the spaces sorting first.
struct SurfaceSet {
  std::vector<viewEntity_t> spaces;
  std::vector<materialStub_t> materials;
  std::vector<triSurface_t> geometry;
  std::vector<vertCache_t> caches;
  std::vector<drawSurf_t> surfaces;
  SurfaceSet() : spaces(2000), materials(64), geometry(512), caches(512), surfaces(50000) {
    uint32_t seed = 1;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return seed >> 8;
    };
    for (size_t i = 0; i < spaces.size(); i++) spaces[i].sortFirst = i % 10 == 0;
    for (size_t i = 0; i < geometry.size(); i++) geometry[i].ambientCache = &caches[next() % caches.size()];
    for (drawSurf_t& s : surfaces) {
      s.space = &spaces[next() % spaces.size()];
      s.material = reinterpret_cast<const kyMaterial*>(&materials[next() % materials.size()]);
      s.geo = &geometry[next() % geometry.size()];
      s.sort = static_cast<float>(1 + next() % 4);
    }
  }
};

void DrawSurfSortKy(benchmark::State& state) {
  SurfaceSet set;
  R_InitFrameData();
  viewDef_t view;
  std::vector<drawSurf_t*> list(set.surfaces.size());
  for (auto _ : state) {
    for (size_t i = 0; i < list.size(); i++) list[i] = &set.surfaces[i];
    view.surfList = list.data();
    view.surfCount = static_cast<int>(list.size());
    R_SortDrawSurfs(&view);
    benchmark::DoNotOptimize(view.surfList[0]);
    R_ResetFrameData();
  }
  R_ShutdownFrameData();
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}

void DrawSurfSortRef(benchmark::State& state) {
  SurfaceSet set;
  std::vector<drawSurf_t*> list(set.surfaces.size());
  for (auto _ : state) {
    for (size_t i = 0; i < list.size(); i++) list[i] = &set.surfaces[i];
    std::sort(list.begin(), list.end(), [](const drawSurf_t* a, const drawSurf_t* b) { return R_DrawSurfCompare(a, b) < 0; });
    benchmark::DoNotOptimize(list[0]);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(list.size()));
}

// A million boxes of 1 to 50 units scattered through a cube of 2000, placed by one turned and
// moved render matrix, against the six planes of a view's frustum: about half are culled.
struct BoxSet {
  std::vector<kyBounds> boxes;
  float matrix[16];
  kyPlane planes[6];
  BoxSet() : boxes(1 << 20) {
    static kyBenchEngine engine;  // the culling console variables at their defaults
    uint32_t seed = 7;
    auto next = [&seed] {
      seed = seed * 1664525u + 1013904223u;
      return static_cast<float>(seed >> 8) / static_cast<float>(1 << 24);
    };
    for (kyBounds& b : boxes) {
      const kyVec3 lo(next() * 2000 - 1000, next() * 2000 - 1000, next() * 2000 - 1000);
      const kyVec3 size(1 + next() * 49, 1 + next() * 49, 1 + next() * 49);
      b = kyBounds(lo, lo + size);
    }
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    R_AxisToModelMatrix(kyMat3(kyVec3(c, s, 0), kyVec3(-s, c, 0), kyVec3(0, 0, 1)), kyVec3(100, -50, 20), matrix);
    const float r = std::sqrt(0.5f);
    const kyVec3 normals[6] = {kyVec3(-r, r, 0), kyVec3(-r, -r, 0), kyVec3(-r, 0, r),
                               kyVec3(-r, 0, -r), kyVec3(-1, 0, 0), kyVec3(1, 0, 0)};
    for (int i = 0; i < 6; i++) {
      planes[i].SetNormal(normals[i]);
      planes[i].FitThroughPoint(i == 4 ? kyVec3(1, 0, 0) : i == 5 ? kyVec3(900, 0, 0) : kyVec3(0, 0, 0));
    }
  }
};

void CullLocalBoxBatched(benchmark::State& state) {
  BoxSet set;
  std::vector<uint8_t> culled(set.boxes.size());
  for (auto _ : state) {
    R_CullLocalBoxes(set.boxes.data(), static_cast<int>(set.boxes.size()), set.matrix, 6, set.planes, culled.data());
    benchmark::DoNotOptimize(culled.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(set.boxes.size()));
}

void CullLocalBoxOneByOne(benchmark::State& state) {
  BoxSet set;
  std::vector<uint8_t> culled(set.boxes.size());
  for (auto _ : state) {
    for (size_t i = 0; i < set.boxes.size(); i++) {
      culled[i] = R_CullLocalBox(set.boxes[i], set.matrix, 6, set.planes) ? 1 : 0;
    }
    benchmark::DoNotOptimize(culled.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(set.boxes.size()));
}

}  // namespace

// A fixed count of iterations: the iteration time is one median sample, about a thirtieth of the
// wall time an iteration takes, and the library's own estimate would run for minutes.
BENCHMARK(FrameAllocAgainstPmr)->Name("FrameAllocPmr/ky")->Arg(64)->Arg(400)->UseManualTime()->Iterations(200);
BENCHMARK(FrameAllocAgainstMalloc)->Name("FrameAllocMalloc/ky")->Arg(64)->Arg(400)->UseManualTime()->Iterations(200);
BENCHMARK(FrameAllocAgainstFloor)->Name("FrameAllocFloor/ky")->Arg(64)->Arg(400)->UseManualTime()->Iterations(200);
BENCHMARK(CullLocalBoxBatched)->Name("CullLocalBox/ky");
BENCHMARK(CullLocalBoxOneByOne)->Name("CullLocalBox/ref_onebox");
BENCHMARK(DrawSurfSortKy)->Name("DrawSurfSort/ky");
BENCHMARK(DrawSurfSortRef)->Name("DrawSurfSort/ref_stdsort");
BENCHMARK(LocalTraceKy)->Name("LocalTrace/ky")->Arg(16)->Arg(64);
BENCHMARK(LocalTraceRef)->Name("LocalTrace/ref_moller")->Arg(16)->Arg(64);

int main(int argc, char** argv) {
  kySIMD::Init();  // the generic processor, as the program has before the renderer starts
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
