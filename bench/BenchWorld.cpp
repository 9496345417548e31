// The render world's area queries, view flow and map loads beside plain forms of the same work:
// PointInArea and BoundsInAreas on a depth-12 tree against a bare walk of the same planes in a
// flat array; GatherViewRefs on a 32 x 32 grid of "vis" areas against a breadth-first search of
// the same graph (with the heap allocations a flow makes, the goal being none), and beside it the
// floor of any flow, each area entered once with only the steps of a portal crossing; a whole view of
// 2,000 entities against a bare loop placing the same entities and sorting their surfaces; the
// binary map load against reading the same file from the page cache, and the text load against
// strtof over it.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/PairedTiming.h"
#include "corelib/Lib.h"
#include "corelib/geometry/Winding.h"
#include "corelib/simd/SIMD.h"
#include "corelib/math/Random.h"
#include "framework/decls/DeclManager.h"
#include "network/NetworkSystem.h"
#include "renderer/Image.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/MainView.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/frontend/ViewDef.h"
#include "renderer/frontend/ViewLights.h"
#include "renderer/frontend/ViewRecords.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"
#include "bench/BenchEngine.h"
#include "bench/HeapCount.h"
#include "tests/support/GridMap.h"
#include "tests/support/MapReaderDoubles.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/RecordingVertexCache.h"
#include "tests/support/TestMaterial.h"

namespace {

// Files in memory that also answer length and time stamp questions.
class BenchFiles : public kyMemoryFileSystem {
public:
  void Put(const std::string& path, const std::string& data) {
    AddFile(path, data);
    lengths[path] = static_cast<int>(data.size());
  }
  int ReadFile(const char* path, void** buffer, unsigned int* timestamp, bool) override {
    if (buffer) *buffer = nullptr;
    auto it = lengths.find(path);
    if (it == lengths.end()) return -1;
    if (timestamp) *timestamp = 1;
    return it->second;
  }
  std::map<std::string, int> lengths;
};

// A grid of n x n square areas of side 100 joined by "vis" portals (tree depth 2 log2 n), each
// area's model a floor of quads x quads squares.
kyMapGeometryWriter GridMap(int n, int quads = 1) {
  return kyGridMap(n, n, [](int, int) { return 1; }, 100.0f, [quads](float x, float y, float size) {
    kyMapSurface s;
    s.material = 0;
    s.colored = false;
    const float step = (size - 20.0f) / quads;
    for (int j = 0; j <= quads; j++) {
      for (int i = 0; i <= quads; i++) {
        kyMapVert v = {};
        v.xyz[0] = x + 10 + i * step;
        v.xyz[1] = y + 10 + j * step;
        v.xyz[2] = 10 + (i + j) % 3;
        v.st[0] = i * 0.25f;
        v.st[1] = j * 0.25f;
        v.normal[2] = 1.0f;
        v.tangent[0] = 1.0f;
        s.verts.push_back(v);
      }
    }
    for (int j = 0; j < quads; j++) {
      for (int i = 0; i < quads; i++) {
        const int c = j * (quads + 1) + i;
        for (int k : {c, c + 1, c + quads + 1, c + 1, c + quads + 2, c + quads + 1}) s.indexes.push_back(k);
      }
    }
    return s;
  });
}

// The engine's command and cvar systems with the doubles the map readers need.
struct WorldBench {
  WorldBench() {
    savedFiles = fileSystem;
    kyLib::fileSystem = fileSystem = &files;
    declManager = &decls;
    vertexCache = &cache;
    networkSystem = &network;
    imageManager = nullptr;
  }
  ~WorldBench() { kyLib::fileSystem = fileSystem = savedFiles; }
  // A world holding the grid; the maps are generated once.
  std::unique_ptr<kyRenderWorldLocal> Load(int n) {
    const std::string name = "maps/grid" + std::to_string(n);
    if (!files.lengths.count(name + ".procb")) files.Put(name + ".procb", GridMap(n).bin);
    auto world = std::make_unique<kyRenderWorldLocal>();
    if (!world->InitFromMap(name.c_str())) std::abort();
    renderSystemLocal.FlushPendingUpdates();
    return world;
  }
  kyBenchEngine engine;
  BenchFiles files;
  kyNamedMaterialDecls decls;
  kyHeaderVertexCache cache;
  kyClientNetworkSystem network;
  kyFileSystem* savedFiles = nullptr;
};

WorldBench& Bench() {
  static WorldBench bench;
  return bench;
}

// The tree copied into a flat array: what a bare walk reads.
struct flatNode_t {
  float a, b, c, d;
  int32_t children[2];
};
std::vector<flatNode_t> Flatten(const kyRenderWorldLocal& world) {
  std::vector<flatNode_t> nodes(static_cast<size_t>(world.numAreaNodes));
  for (int i = 0; i < world.numAreaNodes; i++) {
    const areaNode_t& n = world.areaNodes[i];
    nodes[i] = {n.plane.a, n.plane.b, n.plane.c, n.plane.d, {n.children[0], n.children[1]}};
  }
  return nodes;
}

std::vector<kyVec3> Points(int count) {
  kyRandom random(7);
  std::vector<kyVec3> points(static_cast<size_t>(count));
  for (kyVec3& p : points) p = kyVec3(random.NextFloat() * 6400.0f, random.NextFloat() * 6400.0f, 50.0f);
  return points;
}

constexpr int QUERIES = 4096;

void PointInAreaKy(benchmark::State& state) {
  std::unique_ptr<kyRenderWorldLocal> world = Bench().Load(64);
  const std::vector<kyVec3> points = Points(QUERIES);
  for (auto _ : state) {
    for (const kyVec3& p : points) benchmark::DoNotOptimize(world->PointInArea(p));
  }
  state.SetItemsProcessed(state.iterations() * QUERIES);
}

void PointInAreaRef(benchmark::State& state) {
  std::unique_ptr<kyRenderWorldLocal> world = Bench().Load(64);
  const std::vector<flatNode_t> nodes = Flatten(*world);
  const std::vector<kyVec3> points = Points(QUERIES);
  for (auto _ : state) {
    for (const kyVec3& p : points) {
      int n = 0;
      while (true) {
        const flatNode_t& node = nodes[n];
        const int child = node.children[node.a * p.x + node.b * p.y + node.c * p.z + node.d > 0.0f ? 0 : 1];
        if (child <= 0) {
          benchmark::DoNotOptimize(-1 - child);
          break;
        }
        n = child;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * QUERIES);
}

void BoundsInAreasKy(benchmark::State& state) {
  std::unique_ptr<kyRenderWorldLocal> world = Bench().Load(64);
  const std::vector<kyVec3> points = Points(QUERIES);
  int areas[64];
  for (auto _ : state) {
    for (const kyVec3& p : points) {
      benchmark::DoNotOptimize(world->BoundsInAreas(kyBounds(p - kyVec3(40, 40, 40), p + kyVec3(40, 40, 40)), areas, 64));
    }
  }
  state.SetItemsProcessed(state.iterations() * QUERIES);
}

// The same box walk over the flat array: both sides of a straddled plane, each leaf listed once.
void BoundsInAreasRef(benchmark::State& state) {
  std::unique_ptr<kyRenderWorldLocal> world = Bench().Load(64);
  const std::vector<flatNode_t> nodes = Flatten(*world);
  const std::vector<kyVec3> points = Points(QUERIES);
  std::vector<int> stack;
  stack.reserve(64);
  int areas[64];
  for (auto _ : state) {
    for (const kyVec3& p : points) {
      const kyVec3 lo = p - kyVec3(40, 40, 40), hi = p + kyVec3(40, 40, 40);
      int count = 0;
      stack.clear();
      // Node indexes above 0 (the root is pushed as the one child value no leaf has).
      stack.push_back(1 << 30);
      while (!stack.empty()) {
        const int child = stack.back();
        stack.pop_back();
        if (child < 0) {
          const int area = -1 - child;
          int i = 0;
          while (i < count && areas[i] != area) i++;
          if (i == count && count < 64) areas[count++] = area;
          continue;
        }
        if (child == 0) continue;  // solid
        const flatNode_t& n = nodes[child == 1 << 30 ? 0 : child];
        const float centre = n.a * (lo.x + hi.x) * 0.5f + n.b * (lo.y + hi.y) * 0.5f + n.c * (lo.z + hi.z) * 0.5f + n.d;
        const float radius = std::fabs(n.a) * (hi.x - lo.x) * 0.5f + std::fabs(n.b) * (hi.y - lo.y) * 0.5f +
                             std::fabs(n.c) * (hi.z - lo.z) * 0.5f;
        if (centre + radius > 0.0f) stack.push_back(n.children[0]);
        if (centre - radius <= 0.0f) stack.push_back(n.children[1]);
      }
      benchmark::DoNotOptimize(count);
    }
  }
  state.SetItemsProcessed(state.iterations() * QUERIES);
}

// A view from the grid's corner area looking along its diagonal, 90 degrees each way.
void Aim(viewDef_t& view, kyRenderWorldLocal* world) {
  view.renderView.fovX = view.renderView.fovY = 90.0f;
  view.renderWorld = world;
  const kyVec3 origin(50, 50, 50);
  view.viewOrigin = view.initialViewAreaOrigin = origin;
  const float r = std::sqrt(0.5f);
  const kyMat3 axis(kyVec3(r, r, 0), kyVec3(-r, r, 0), kyVec3(0, 0, 1));
  R_BuildViewMatrix(axis, origin, view.worldEntity.modelViewMatrix);
  R_MakePerspectiveMatrix(-1, 1, -1, 1, 1, 100000, view.projectionMatrix);
  const kyVec3 normals[5] = {-(axis[1] * r + axis[0] * r), -(axis[0] * r - axis[1] * r), -(axis[2] * r + axis[0] * r),
                             -(axis[0] * r - axis[2] * r), -axis[0]};
  for (int i = 0; i < 5; i++) {
    view.frustum[i].SetNormal(normals[i]);
    view.frustum[i].FitThroughPoint(origin);
  }
  view.numFrustumPlanes = 5;
  view.viewport = kyScreenRect{0, 0, 479, 479, 0.0f, 1.0f};
  view.scissor = view.viewport;
}

// Breadth first over the grid's portals from the view's area, each area once: the reference of
// both flow figures.
struct gridSearch_t {
  explicit gridSearch_t(const kyRenderWorldLocal& world)
      : world(world), stamp(static_cast<size_t>(world.numPortalAreas), 0), queue(stamp.size()),
        start(world.PointInArea(kyVec3(50, 50, 50))) {}
  // Out of line, so that an instruction count can take it apart from the benchmark around it.
  __attribute__((noinline)) void Run() {
    pass++;
    int head = 0, tail = 0;
    queue[tail++] = start;
    stamp[start] = pass;
    while (head < tail) {
      const int a = queue[head++];
      for (const areaPortal_t* p = world.portalAreas[a].portals; p; p = p->next) {
        if (stamp[p->intoArea] == pass) continue;
        stamp[p->intoArea] = pass;
        queue[tail++] = p->intoArea;
      }
    }
    benchmark::DoNotOptimize(tail);
  }
  const kyRenderWorldLocal& world;
  std::vector<int> stamp, queue;
  const int start;
  int pass = 0;
};

// The view's flow and the search in turn, so both meet the same load of the machine.
void GatherViewRefsKy(benchmark::State& state) {
  std::unique_ptr<kyRenderWorldLocal> world = Bench().Load(32);
  R_InitFrameData();
  viewDef_t view;
  Aim(view, world.get());
  R_SetCurrentView(&view);
  world->GatherViewRefs();  // the flow's stacks grow to their size once
  R_ResetFrameData();
  gridSearch_t search(*world);
  long allocations = 0, views = 0;
  RunPairedMedians(
      state, 5,
      [&] {
        const long before = heapAllocations.load();
        renderSystemLocal.viewCount++;  // a new view, as R_RenderMainView counts one
        world->GatherViewRefs();
        R_ResetFrameData();
        allocations += heapAllocations.load() - before;
        views++;
      },
      [&] { search.Run(); });
  state.counters["allocs_per_view"] = static_cast<double>(allocations) / static_cast<double>(views);
  state.counters["areas_entered"] = world->flowEntries;
  R_SetCurrentView(nullptr);
  R_ShutdownFrameData();
  state.SetItemsProcessed(state.iterations());
}

// What no flow through the portals can go below: a search that enters each area once and does,
// for each portal out of it, only the steps of a crossing (siding and clipping the portal's
// winding by the area's planes, the distance and fog tests, the screen rectangle and the edge
// planes of what is seen), gathering nothing. An area takes the planes of the part of the portal
// it was first reached through, or of the whole portal when none of it was seen, so that every
// area is searched whatever the view.
struct floorFlow_t {
  floorFlow_t(kyRenderWorldLocal& world, const viewDef_t& view)
      : world(world), view(view), planes(static_cast<size_t>(world.numPortalAreas)), stamp(planes.size(), 0),
        queue(planes.size()), start(world.PointInArea(view.viewOrigin)) {}
  // Out of line, as the search's Run.
  __attribute__((noinline)) void Run() {
    renderSystemLocal.viewCount++;
    pass++;
    tests = crossings = 0;
    int head = 0, tail = 0;
    queue[tail++] = start;
    stamp[start] = pass;
    portalClipStack_t& first = planes[start];
    first.rect = R_ScreenRect(view.scissor);
    first.numPlanes = view.numFrustumPlanes;
    for (int i = 0; i < first.numPlanes; i++) first.planes[i] = view.frustum[i];
    portalClipStack_t seenThrough;
    while (head < tail) {
      const int a = queue[head++];
      for (const areaPortal_t* p = world.portalAreas[a].portals; p; p = p->next) {
        const kyWinding* part = nullptr;
        tests++;
        const bool seen = world.SeeThroughPortal(p, view.viewOrigin, planes[a], w, part) == 2;
        if (seen) {
          crossings++;
          seenThrough.rect = world.WindingScreenRect(*part);
          seenThrough.rect.Intersect(planes[a].rect);
          seenThrough.numPlanes = R_PortalEdgePlanes(*part, view.viewOrigin, seenThrough.planes);
          seenThrough.planes[seenThrough.numPlanes++] = p->plane;
        }
        if (stamp[p->intoArea] == pass || p->plane.Distance(view.viewOrigin) < -0.1f) continue;
        portalClipStack_t& next = planes[p->intoArea];
        if (seen) {
          next = seenThrough;
        } else {
          next.rect = planes[a].rect;
          next.numPlanes = R_PortalEdgePlanes(*p->w, view.viewOrigin, next.planes);
          next.planes[next.numPlanes++] = p->plane;
        }
        stamp[p->intoArea] = pass;
        queue[tail++] = p->intoArea;
      }
    }
    benchmark::DoNotOptimize(tail);
  }
  kyRenderWorldLocal& world;
  const viewDef_t& view;
  std::vector<portalClipStack_t> planes;
  std::vector<int> stamp, queue;
  const int start;
  int pass = 0, tests = 0, crossings = 0;
  kyGrowingWinding w;
};

void GatherViewRefsFloor(benchmark::State& state) {
  std::unique_ptr<kyRenderWorldLocal> world = Bench().Load(32);
  R_InitFrameData();
  viewDef_t view;
  Aim(view, world.get());
  R_SetCurrentView(&view);
  floorFlow_t flow(*world, view);
  gridSearch_t search(*world);
  RunPairedMedians(state, 5, [&] { flow.Run(); }, [&] { search.Run(); });
  state.counters["portal_tests"] = flow.tests;
  state.counters["crossings"] = flow.crossings;
  R_SetCurrentView(nullptr);
  R_ShutdownFrameData();
  state.SetItemsProcessed(state.iterations());
}

// A whole view of 2,000 entities of ten surfaces each (20,000 draw surfaces) in a world of one
// area holding all space, every entity in sight: gathered, culled, given view entities and draw
// surfaces, sorted and handed to the back end (which draws nothing without a GL context).
struct stagedMaterial_t : kyTestMaterial {
  explicit stagedMaterial_t(const char* name) : kyTestMaterial(name) { coverage = MC_OPAQUE; }
  int GetNumStages() const override { return 1; }
};

constexpr int VIEW_ENTITIES = 2000;
constexpr int SURFACES_AN_ENTITY = 10;

struct wholeView_t {
  kyRecordingVertexCache cache;  // the surfaces' vertexes are made once and kept
  std::vector<std::unique_ptr<stagedMaterial_t>> materials;
  std::unique_ptr<kyRenderModelStatic> model;
  std::unique_ptr<kyRenderWorldLocal> world;
  wholeView_t() {
    Bench();
    vertexCache = &cache;  // in place of the bench's own, which keeps no blocks
    for (int m = 0; m < 8; m++) materials.push_back(std::make_unique<stagedMaterial_t>("bench/material"));
    // Ten small squares facing -x, side by side.
    model = std::make_unique<kyRenderModelStatic>();
    model->InitEmpty("bench/squares");
    for (int s = 0; s < SURFACES_AN_ENTITY; s++) {
      triSurface_t* tri = R_AllocStaticTriSurf();
      R_AllocStaticTriSurfVerts(tri, 4);
      R_AllocStaticTriSurfIndexes(tri, 6);
      const float yz[4][2] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
      for (int i = 0; i < 4; i++) {
        tri->verts[i] = kyDrawVert();
        tri->verts[i].position = kyVec3(0, yz[i][0] + s * 3.0f, yz[i][1]);
      }
      const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
      std::copy(idx, idx + 6, tri->indexes);
      tri->numVerts = 4;
      tri->numIndexes = 6;
      R_BoundTriSurf(tri);
      model->AddSurface(modelSurface_t{s, materials[s % materials.size()].get(), tri});
    }
    model->FinishSurfaces(false, false, false);
    world = std::make_unique<kyRenderWorldLocal>();
    world->SetupDefaultWorld();
    // A block of 40 x 50 entities 500 to 1000 units ahead.
    for (int e = 0; e < VIEW_ENTITIES; e++) {
      renderEntity_t r = {};
      r.model = model.get();
      r.axis[0][0] = r.axis[1][1] = r.axis[2][2] = 1.0f;
      r.origin[0] = 500.0f + (e % 10) * 50.0f;
      r.origin[1] = -200.0f + ((e / 10) % 20) * 20.0f;
      r.origin[2] = -100.0f + (e / 200) * 20.0f;
      const kyBounds b = model->Bounds();
      for (int k = 0; k < 3; k++) {
        r.bounds[0][k] = b[0][k];
        r.bounds[1][k] = b[1][k];
      }
      world->AddEntityDef(&r);
    }
    renderSystemLocal.FlushPendingUpdates();
  }
  viewDef_t* View() {
    viewDef_t* view = R_FrameNew<viewDef_t>();
    renderView_t& r = view->renderView;
    r.viewId = 1;
    r.width = r.height = 480;
    r.fovX = r.fovY = 90.0f;
    r.axis[0][0] = r.axis[1][1] = r.axis[2][2] = 1.0f;
    view->viewport = kyScreenRect{0, 0, 479, 479, 0.0f, 1.0f};
    view->scissor = view->viewport;
    view->renderWorld = world.get();
    return view;
  }
};

// The same view with 200 point lights over the block of entities, each linked to the entities it
// touches (the interactions made in the first view), scissored and finished: the light pass
// (R_AddLightSurfaces and R_FinishViewLights) timed against the entity pass of the same view. Each
// view is a frame of its own, as in a running game, so a light links through the interactions it
// made the frame before.
constexpr int VIEW_LIGHTS = 200;

struct litView_t : wholeView_t {
  kyTestLightMaterial white{"bench/light", 1.0f, kyVec3(1, 1, 1)};
  litView_t() {
    for (int l = 0; l < VIEW_LIGHTS; l++) {
      renderLight_t r = {};
      r.axis[0][0] = r.axis[1][1] = r.axis[2][2] = 1.0f;
      r.origin[0] = 500.0f + (l % 5) * 100.0f;
      r.origin[1] = -200.0f + ((l / 5) % 8) * 50.0f;
      r.origin[2] = -100.0f + (l / 40) * 40.0f;
      r.radius[0] = r.radius[1] = r.radius[2] = 60.0f;
      r.flags = LIGHTFLAG_POINT;
      r.material = &white;
      world->AddLightDef(&r);
    }
    renderSystemLocal.FlushPendingUpdates();
    // As a map load makes it.
    world->BuildInteractionTable(world->EntityDefs().Num() + 200, world->LightDefs().Num() + 200, false);
  }
};

void LitViewLightPass(benchmark::State& state) {
  litView_t scene;
  R_InitFrameData();
  R_InitInteractionMemory();
  R_RenderMainView(scene.View());  // the interactions and the frame memory are made once
  R_ResetFrameData();
  double entitySeconds = 0.0;
  int lights = 0;
  for (auto _ : state) {
    renderSystemLocal.BeginFrame(480, 480);
    viewDef_t* view = scene.View();
    renderSystemLocal.viewCount++;
    R_SetCurrentView(view);
    R_BuildViewMatrices(view, false);
    R_SetupViewFrustum(view);
    scene.world->GatherViewRefs();
    const auto t0 = std::chrono::steady_clock::now();
    R_AddLightSurfaces();
    const auto t1 = std::chrono::steady_clock::now();
    R_AddEntitySurfaces();
    const auto t2 = std::chrono::steady_clock::now();
    R_FinishViewLights();
    const auto t3 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>((t1 - t0) + (t3 - t2)).count());
    entitySeconds += std::chrono::duration<double>(t2 - t1).count();
    lights = 0;
    for (const viewLight_t* l = view->viewLights; l; l = l->next) lights++;
    R_SetCurrentView(nullptr);
    R_ResetFrameData();
  }
  state.counters["lights"] = lights;
  state.counters["interactions"] = scene.world->interactionAllocator.GetAllocCount();
  state.counters["paired_ref_seconds"] = entitySeconds / static_cast<double>(state.iterations());
  scene.world.reset();
  R_ShutdownInteractionMemory();
  R_ShutdownFrameData();
}

// The whole lit view, for its time beside the unlit one.
void LitWholeView(benchmark::State& state) {
  litView_t scene;
  R_InitFrameData();
  R_InitInteractionMemory();
  R_RenderMainView(scene.View());
  R_ResetFrameData();
  for (auto _ : state) {
    renderSystemLocal.BeginFrame(480, 480);
    R_RenderMainView(scene.View());
    R_ResetFrameData();
  }
  scene.world.reset();
  R_ShutdownInteractionMemory();
  R_ShutdownFrameData();
  state.SetItemsProcessed(state.iterations());
}

// The bare loop the whole view is timed against: the same entities' model matrices times the
// view matrix, each surface's pointer appended and the pointers sorted by material.
struct bareViewLoop_t {
  std::vector<std::array<float, 16>> modelView = std::vector<std::array<float, 16>>(VIEW_ENTITIES);
  std::vector<const modelSurface_t*> list;
  float viewMatrix[16];
  bareViewLoop_t() {
    list.reserve(VIEW_ENTITIES * SURFACES_AN_ENTITY);
    R_BuildViewMatrix(kyMat3(kyVec3(1, 0, 0), kyVec3(0, 1, 0), kyVec3(0, 0, 1)), kyVec3(0, 0, 0), viewMatrix);
  }
  void Run(const wholeView_t& scene) {
    list.clear();
    int e = 0;
    for (const kyRenderEntityLocal* def : scene.world->EntityDefs()) {
      if (!def) continue;
      float m[16];
      R_AxisToModelMatrix(kyMat3(def->record.axis),
                          kyVec3(def->record.origin[0], def->record.origin[1], def->record.origin[2]), m);
      R_MatrixMultiply(m, viewMatrix, modelView[e++ % VIEW_ENTITIES].data());
      for (int s = 0; s < def->record.model->NumSurfaces(); s++) list.push_back(def->record.model->Surface(s));
    }
    std::sort(list.begin(), list.end(), [](const modelSurface_t* a, const modelSurface_t* b) {
      return a->material != b->material ? a->material < b->material : a < b;
    });
    benchmark::DoNotOptimize(list.data());
    benchmark::DoNotOptimize(modelView.data());
  }
};

// The whole view and the bare loop in turn, so both meet the same load of the machine.
void WholeView(benchmark::State& state) {
  wholeView_t scene;
  bareViewLoop_t bare;
  R_InitFrameData();
  R_RenderMainView(scene.View());  // the frame memory grows to the view's size once
  R_ResetFrameData();
  int surfaces = 0;
  RunPairedMedians(
      state, 5,
      [&] {
        viewDef_t* view = scene.View();
        R_RenderMainView(view);
        surfaces = view->surfCount;
        R_ResetFrameData();
      },
      [&] { bare.Run(scene); });
  state.counters["surfaces"] = surfaces;
  state.counters["bare_surfaces"] = static_cast<double>(bare.list.size());
  R_ShutdownFrameData();
  state.SetItemsProcessed(state.iterations());
}

// An 8 x 8 grid of floors of 48 x 48 squares in both forms, once on disk for the page-cache
// reference.
struct loadFiles_t {
  std::string text, bin, binPath;
  loadFiles_t() {
    const kyMapGeometryWriter map = GridMap(8, 48);
    text = map.text;
    bin = map.bin;
    binPath = Bench().engine.folder + "/grid.procb";
    const int fd = open(binPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, bin.data(), bin.size()) != static_cast<ssize_t>(bin.size())) std::abort();
    close(fd);
  }
};
const loadFiles_t& LoadFiles() {
  static loadFiles_t files;
  return files;
}

void LoadWorld(const char* name) {
  kyRenderWorldLocal world;
  if (!world.InitFromMap(name)) std::abort();
  world.FreeWorld();
  renderSystemLocal.FlushPendingUpdates();
}

void TextLoadKy(benchmark::State& state) {
  const std::string& bytes = LoadFiles().text;
  Bench().files.Put("maps/loadt.proc", bytes);
  for (auto _ : state) LoadWorld("maps/loadt");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void ReadFromPageCache(const loadFiles_t& maps, std::vector<char>& buffer) {
  const int fd = open(maps.binPath.c_str(), O_RDONLY);
  size_t got = 0;
  while (got < buffer.size()) {
    const ssize_t n = read(fd, buffer.data() + got, buffer.size() - got);
    if (n <= 0) std::abort();
    got += static_cast<size_t>(n);
  }
  close(fd);
  benchmark::DoNotOptimize(buffer.data());
}

// The binary load and the page-cache read in turn, so both meet the same load of the machine.
void BinaryLoadKy(benchmark::State& state) {
  const loadFiles_t& maps = LoadFiles();
  Bench().files.Put("maps/loadb.procb", maps.bin);
  std::vector<char> buffer(maps.bin.size());
  RunPairedMedians(state, 5, [] { LoadWorld("maps/loadb"); }, [&] { ReadFromPageCache(maps, buffer); });
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(maps.bin.size()));
}

// Every number of the text, read with strtof; the rest is stepped over.
void TextLoadRef(benchmark::State& state) {
  const std::string& text = LoadFiles().text;
  for (auto _ : state) {
    float sum = 0.0f;
    const char* p = text.c_str();
    while (*p) {
      if ((*p >= '0' && *p <= '9') || *p == '-' || *p == '.') {
        char* end = nullptr;
        sum += std::strtof(p, &end);
        p = end > p ? end : p + 1;
      } else {
        p++;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

}  // namespace

BENCHMARK(PointInAreaKy)->Name("PointInArea/ky");
BENCHMARK(PointInAreaRef)->Name("PointInArea/ref_flat");
BENCHMARK(BoundsInAreasKy)->Name("BoundsInAreas/ky");
BENCHMARK(BoundsInAreasRef)->Name("BoundsInAreas/ref_flat");
BENCHMARK(GatherViewRefsKy)->Name("GatherViewRefs/ky")->UseManualTime();
BENCHMARK(GatherViewRefsFloor)->Name("GatherViewRefsFloor/ky")->UseManualTime();
BENCHMARK(WholeView)->Name("WholeView/ky")->UseManualTime();
BENCHMARK(LitViewLightPass)->Name("LitViewLightPass/ky")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(LitWholeView)->Name("LitWholeView/ky")->Unit(benchmark::kMillisecond);
BENCHMARK(BinaryLoadKy)->Name("MapLoadBinary/ky")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(TextLoadKy)->Name("MapLoadText/ky");
BENCHMARK(TextLoadRef)->Name("MapLoadText/ref_strtof");

int main(int argc, char** argv) {
  kySIMD::Init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
