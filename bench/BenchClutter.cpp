// The model manager and clutter models: FindModel over 30 000 registered names beside a
// case-insensitive std::unordered_map of the same names; a 100 000-instance clutter surface's
// per-frame index step beside a plain loop adding each instance's first vertex to the same
// indexes, its vertex building beside a plain loop rotating and moving the same positions, and its
// tree build beside std::sort of the same origins by x.
#include <benchmark/benchmark.h>


#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchEngine.h"
#include "bench/PairedTiming.h"
#include "bench/QuietStart.h"
#include "corelib/math/Angles.h"
#include "framework/decls/DeclManager.h"
#include "renderer/ModelManager.h"
#include "renderer/backend/DrawView.h"
#include "renderer/model/ModelStuff.h"
#include "renderer/model/StuffCache.h"
#include "renderer/trisurf/TriSurface.h"

namespace {

// Writes a small data set to disk, loads it through the engine, then times engine calls against
// plain loops or library calls on the same data. main builds the shared environment once, before
// any benchmark runs, and the benchmark functions reach it through TheEnv. Each of them hands
// RunPairedMedians two callables, the engine's work first and the reference second. The clutter
// benchmarks share one loaded model, which stays null if loading fails, so they check it before
// use. They read the surface's tree, its instances and its first source mesh directly.
constexpr int NAMES = 30000;
constexpr int INSTANCES = 100000;

// Must ignore case exactly as NoCaseEqual does, since an unordered_map finds a key only if equal
// keys hash alike. "Ab" and "aB" both give 97 * 131 + 98 = 12805.
struct NoCaseHash {
  size_t operator()(const std::string& s) const {
    size_t h = 0;
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF, which a plain char may hold.
    for (char c : s) h = h * 131 + static_cast<size_t>(std::tolower(static_cast<unsigned char>(c)));
    return h;
  }
};
struct NoCaseEqual {
  bool operator()(const std::string& a, const std::string& b) const {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  }
};

// Writes the four bytes in the host's own order, with no conversion.
void PutInt(std::ofstream& out, int32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); }
void PutFloat(std::ofstream& out, float v) { out.write(reinterpret_cast<const char*>(&v), 4); }

struct Env {
  Env() {
    std::ofstream(engine.Base() + "/models/rock.obj", std::ios::binary);
    mkdir((engine.Base() + "/models").c_str(), 0755);
    mkdir((engine.Base() + "/stuff").c_str(), 0755);
    mkdir((engine.Base() + "/maps").c_str(), 0755);
    // A small stone of eight triangles.
    std::ofstream obj(engine.Base() + "/models/rock.obj");
    obj << "v 0 0 0\nv 2 0 0\nv 2 2 0\nv 0 2 0\nv 1 1 2\nv 1 1 -1\n";
    obj << "f 1 2 5\nf 2 3 5\nf 3 4 5\nf 4 1 5\nf 2 1 6\nf 3 2 6\nf 4 3 6\nf 1 4 6\n";
    // The stream lives until the constructor ends, so it is closed by hand to get the text out of
    // its buffer before the engine reads the file.
    obj.close();
    std::ofstream(engine.Base() + "/stuff/bench.stuff") << "stuffType stones { model models/rock.obj }\n";
    std::ofstream field(engine.Base() + "/maps/field.clustb", std::ios::binary);
    // Strings go out as a length and then the bytes without a terminator: 9 for "Version 2", 6 for
    // "stones". A changed string needs its count changed too.
    PutInt(field, 9);
    field << "Version 2";
    PutInt(field, 1);
    PutInt(field, 6);
    field << "stones";
    PutFloat(field, 1.0f);
    PutInt(field, INSTANCES);
    for (int i = 0; i < INSTANCES; i++) {
      // The first two values lay the instances on a grid, 316 to a row and 6 units apart. Instance
      // 1000 gets 52 * 6 = 312 and 3 * 6 = 18, then 0, 60 and 280.
      const float values[9] = {static_cast<float>(i % 316) * 6.0f, static_cast<float>(i / 316) * 6.0f, 0.0f,
                               static_cast<float>(i % 7) * 10.0f, static_cast<float>(i % 360), 0.0f, 1, 1, 1};
      for (float v : values) PutFloat(field, v);
    }
    field.close();
    engine.StartFileSystem();
    declManager->Init();
    R_InitTriSurfData();
    // Room for every leaf of the field (about 24 MB), so that each frame indexes all of them.
    r_stuffCacheMegs.SetInteger(64);
    R_InitStuffCache();
    for (int i = 0; i < NAMES; i++) {
      kyRenderModel* m = renderModelManager->AllocModel();
      // 7919 shares no factor with 100000, so the 30000 numbers are all different, yet not in
      // rising order: i = 13 gives 102947 % 100000, hence m2947.obj.
      const std::string name = "models/props/m" + std::to_string(i * 7919 % 100000) + ".obj";
      m->InitEmpty(name.c_str());
      renderModelManager->AddModel(m);
      names.push_back(name);
      reference[name] = m;
    }
    // Comes after the files are closed and the file system, declarations and stuff cache are
    // started. The cast also yields null if the model found is of another class.
    clutter = dynamic_cast<zuRenderModelStuff*>(renderModelManager->FindModel("maps/field.clust"));
  }
  // Declared first, so it is destroyed last, after the containers below.
  kyBenchEngine engine;
  std::vector<std::string> names;
  std::unordered_map<std::string, kyRenderModel*, NoCaseHash, NoCaseEqual> reference;
  zuRenderModelStuff* clutter = nullptr;
};

Env& TheEnv() {
  static Env env;
  return env;
}

void FindModel(benchmark::State& state) {
  Env& env = TheEnv();
  size_t next = 0;
  RunPairedMedians(
      state, 7,
      [&] {
        // Steps of 131 reach at most index 26069, so one run looks up 200 different names spread
        // over the table. The reference takes the same names in the same order.
        for (int i = 0; i < 200; i++) {
          benchmark::DoNotOptimize(renderModelManager->FindModel(env.names[(next + i * 131) % NAMES].c_str()));
        }
      },
      [&] {
        for (int i = 0; i < 200; i++) benchmark::DoNotOptimize(env.reference.find(env.names[(next + i * 131) % NAMES]));
      });
  state.counters["lookups_per_second"] =
      benchmark::Counter(200.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Every leaf of the surface's tree, in tree order.
void Leaves(zuStuffQuadTreeNode* node, std::vector<zuStuffQuadTreeNode*>& out) {
  if (node->isLeaf) out.push_back(node);
  for (zuStuffQuadTreeNode* c : node->children) {
    if (c) Leaves(c, out);
  }
}

viewDef_t FieldView() {
  viewDef_t view;
  const kyVec3 f = kyVec3(1, 1, 0) * 0.70710678f;
  kyMat3 axis;
  f.OrthogonalBasis(axis);
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++) view.renderView.axis[r][c] = axis[r][c];
  }
  view.renderView.origin[0] = view.renderView.origin[1] = -10.0f;
  // The distance z - 1e9 is negative for every point of the field, which is the inner side, so
  // these four planes cut nothing off.
  for (int i = 0; i < 4; i++) view.frustum[i] = kyPlane(0, 0, 1, -1e9f);
  view.frustum[4].SetNormal(-f);
  // Puts the plane through the view origin, with points ahead on the negative side. The offset is
  // about -14.14, which is also the distance of the grid's first instance at (0, 0, 0).
  view.frustum[4][3] = f * kyVec3(-10, -10, 0);
  return view;
}

void IndexStep(benchmark::State& state) {
  Env& env = TheEnv();
  if (!env.clutter || env.clutter->NumStuffSurfaces() != 1) {
    state.SkipWithError("the clutter model did not load");
    return;
  }
  // Both distances are far beyond the field, whose farthest instance is about 2700 units from the
  // view.
  r_stuffFadeEnd.SetFloat(1e6f);
  r_stuffLod.SetFloat(2e6f);
  zuStuffSurface* s = env.clutter->StuffSurface(0);
  const viewDef_t view = FieldView();
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  kyList<modelSurface_t> list;
  s->AddToModel(list, matrix, &view);  // the first walk builds the cached leaves
  std::vector<zuStuffQuadTreeNode*> leaves;
  Leaves(s->quadTree, leaves);
  const triSurface_t* src = s->models[0]->Surface(0)->geometry;
  // Room for every instance's indexes: eight triangles make 24 each, 2400000 in all.
  std::vector<uint16_t> out(static_cast<size_t>(INSTANCES) * static_cast<size_t>(src->numIndexes));
  int64_t indexes = 0;
  RunPairedMedians(
      state, 5,
      [&] {
        // Without emptying the list, surfaces would pile up from run to run, and the sum taken
        // after the timing would count many frames instead of the last one.
        list.SetNum(0);
        s->AddToModel(list, matrix, &view);
        benchmark::DoNotOptimize(list.Ptr());
      },
      [&] {
        uint16_t* o = out.data();
        for (zuStuffQuadTreeNode* leaf : leaves) {
          for (int i : *leaf->instances) {
            const uint16_t base = static_cast<uint16_t>(s->firstVertex[i]);
            for (int k = 0; k < src->numIndexes; k++) *o++ = static_cast<uint16_t>(src->indexes[k] + base);
          }
        }
        benchmark::ClobberMemory();
      });
  for (const modelSurface_t& m : list) indexes += m.geometry->numIndexes;
  state.counters["indexes"] = static_cast<double>(indexes);
  state.counters["indexes_per_second"] =
      benchmark::Counter(static_cast<double>(indexes) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void WriteVertexes(benchmark::State& state) {
  Env& env = TheEnv();
  if (!env.clutter) {
    state.SkipWithError("the clutter model did not load");
    return;
  }
  zuStuffSurface* s = env.clutter->StuffSurface(0);
  std::vector<zuStuffQuadTreeNode*> leaves;
  Leaves(s->quadTree, leaves);
  const triSurface_t* src = s->models[0]->Surface(0)->geometry;
  int maxVerts = 0;
  // One buffer serves all leaves in turn, so it needs room for the largest only.
  for (zuStuffQuadTreeNode* leaf : leaves) maxVerts = std::max(maxVerts, leaf->numVerts);
  std::vector<kyDrawVert> verts(static_cast<size_t>(maxVerts));
  triSurface_t tri = {};
  // The surface borrows the vector's storage, which the vector frees.
  tri.verts = verts.data();
  tri.vertsCapacity = maxVerts;
  stuffDrawContext_t context = {};
  context.surface = s;
  std::vector<kyVec3> moved(static_cast<size_t>(maxVerts));
  // Turns stored angle steps into degrees, 255 steps to the full circle: 51 becomes 72.
  const float scale = 360.0f / 255.0f;
  RunPairedMedians(
      state, 5,
      [&] {
        for (zuStuffQuadTreeNode* leaf : leaves) {
          tri.numVerts = 0;
          // Here p is a position in the leaf's list, whereas the reference loop below takes the
          // instance numbers stored in that list.
          for (int p = 0; p < leaf->instances->Num(); p++) leaf->WriteInstanceVertexes(&tri, context, p, true);
        }
        benchmark::ClobberMemory();
      },
      [&] {
        for (zuStuffQuadTreeNode* leaf : leaves) {
          kyVec3* o = moved.data();
          for (int i : *leaf->instances) {
            const stuffInstance_t& d = s->instances[i];
            const kyMat3 m = kyAngles(d.pitch * scale, d.yaw * scale, d.roll * scale).ToMat3();
            const kyVec3 origin(d.origin[0], d.origin[1], d.origin[2]);
            // The rows of m are weighted by the point's coordinates and the origin is added. With
            // no rotation, (2, 0, 0) at origin (312, 18, 0) lands on (314, 18, 0).
            for (int v = 0; v < src->numVerts; v++) {
              const kyVec3& p = src->verts[v].position;
              *o++ = p.x * m[0] + p.y * m[1] + p.z * m[2] + origin;
            }
          }
        }
        benchmark::ClobberMemory();
      });
  state.counters["vertexes_per_second"] = benchmark::Counter(
      static_cast<double>(INSTANCES) * src->numVerts * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BuildTree(benchmark::State& state) {
  Env& env = TheEnv();
  if (!env.clutter) {
    state.SkipWithError("the clutter model did not load");
    return;
  }
  zuStuffSurface* s = env.clutter->StuffSurface(0);
  std::vector<float> xs(static_cast<size_t>(INSTANCES));
  RunPairedMedians(
      state, 3,
      [&] {
        auto* list = new kyList<int32_t>(16);
        // Reserving the full size up front keeps the appends from growing the list step by step.
        // Filling the list and deleting the tree are part of the timed work.
        list->Resize(INSTANCES);
        for (int i = 0; i < INSTANCES; i++) list->Append(i);
        delete new zuStuffQuadTreeNode(list, s->bounds, s);
      },
      [&] {
        // Refilled on every run, since the sort leaves the array in order and a second sort would
        // meet sorted input. The i % 13 term spreads the grid's many equal x values: 312 for
        // instance 1000 becomes about 324.03.
        for (int i = 0; i < INSTANCES; i++) xs[static_cast<size_t>(i)] = s->instances[i].origin[0] * 1.0001f + i % 13;
        std::sort(xs.begin(), xs.end());
        benchmark::DoNotOptimize(xs.data());
      });
}

}  // namespace

int main(int argc, char** argv) {
  // Building the environment here keeps the loading out of the first benchmark. It precedes the
  // reading of flags, so a filtered run pays for it too.
  RunWithoutStdout([] { TheEnv(); });
  benchmark::RegisterBenchmark("FindModel/30000/ky", FindModel)->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("ClutterIndexStep/100000/ky", IndexStep)->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("ClutterWriteVertexes/100000/ky", WriteVertexes)->UseManualTime()->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("ClutterBuildTree/100000/ky", BuildTree)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
