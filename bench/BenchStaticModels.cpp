// Model files: welding a million points beside meshoptimizer's exact vertex remap, reading a large
// OBJ text beside tinyobjloader and assimp (all from memory), and finding a loaded surface-type map
// again beside reading it again.
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <meshoptimizer.h>
#include <tiny_obj_loader.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/BenchEngine.h"
#include "bench/PairedTiming.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/manager/DeclLocal.h"
#include "framework/decls/types/DeclSurfaceType.h"
#include "renderer/SurfaceTypeMapManager.h"
#include "renderer/model/ModelOBJ.h"
#include "renderer/model/RenderModelStatic.h"

namespace {

// The corners of a mesh of 250,000 quads: each position four times, in shuffled order.
const std::vector<kyVec3>& WeldPoints() {
  static std::vector<kyVec3> points;
  // Filled and shuffled on the first call, then shared, so the set-up is paid once.
  if (points.empty()) {
    const int side = 500;
    for (int y = 0; y < side; y++) {
      for (int x = 0; x < side; x++) {
        // Neighbouring positions are 1.5 apart and the four copies are identical, so a weld should
        // leave 250,000 distinct points out of the million.
        for (int k = 0; k < 4; k++) points.emplace_back(x * 1.5f, y * 1.5f, static_cast<float>((x * 7 + y * 3) % 11));
      }
    }
    std::mt19937 random(7);
    std::shuffle(points.begin(), points.end(), random);
  }
  return points;
}

// Ours and meshoptimizer's remap over the same points, timed in turn within each iteration.
void WeldPaired(benchmark::State& state) {
  const std::vector<kyVec3>& points = WeldPoints();
  // Both result arrays are allocated before the timing, so neither side pays for them.
  std::vector<int> remap(points.size());
  std::vector<unsigned int> reference(points.size());
  kyRenderModelStatic model;
  RunPairedMedians(
      state, 5,
      [&] {
        // The tolerance of 0.01 is far below the grid step of 1.5, so it joins nothing but the
        // exact copies and the work matches a bytewise remap.
        model.WeldVertexes(remap.data(), points.data(), static_cast<int>(points.size()), 0.01f);
        benchmark::DoNotOptimize(remap.data());
      },
      [&] {
        // A null index array makes meshoptimizer treat the points as unindexed, which is why the
        // point count is passed as the index count too.
        benchmark::DoNotOptimize(meshopt_generateVertexRemap(reference.data(), nullptr, points.size(), points.data(),
                                                             points.size(), sizeof(kyVec3)));
      });
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}

// A 300 x 300 grid of quads as OBJ text: positions, texture coordinates, one normal, triangles
// with all three indexes a corner, in two materials.
const std::string& LargeOBJ() {
  static std::string text;
  if (text.empty()) {
    std::ostringstream out;
    const int side = 300;
    for (int y = 0; y <= side; y++) {
      for (int x = 0; x <= side; x++) out << "v " << x * 2.5f << " " << y * 2.5f << " " << (x ^ y) % 5 << "\n";
    }
    for (int y = 0; y <= side; y++) {
      for (int x = 0; x <= side; x++) out << "vt " << x / float(side) << " " << y / float(side) << "\n";
    }
    out << "vn 0 0 1\n";
    for (int half = 0; half < 2; half++) {
      out << "usemtl textures/bench" << half << "\n";
      // The first material takes rows 0 to 149 and the second rows 150 to 299.
      for (int y = half * side / 2; y < (half + 1) * side / 2; y++) {
        for (int x = 0; x < side; x++) {
          // OBJ counts from 1 and a row has 301 vertices, so the first quad has a = 1, b = 2, c =
          // 303, d = 302. Positions and texture coordinates are written in the same order, so one
          // number serves for both.
          const int a = y * (side + 1) + x + 1, b = a + 1, c = a + side + 2, d = a + side + 1;
          out << "f " << a << "/" << a << "/1 " << b << "/" << b << "/1 " << c << "/" << c << "/1\n";
          out << "f " << a << "/" << a << "/1 " << c << "/" << c << "/1 " << d << "/" << d << "/1\n";
        }
      }
    }
    text = out.str();
  }
  return text;
}

void ObjKy(const std::string& text) {
  objFile_t* obj = OBJ_Parse(text.data(), static_cast<int>(text.size()), "models/bench.obj");
  benchmark::DoNotOptimize(obj);
  // The parsed file belongs to the caller; freeing it here puts the release inside the timing, as
  // the references' destructors do for theirs.
  OBJ_FreeFile(obj);
}

void ObjTinyobj(const std::string& text) {
  tinyobj::attrib_t attrib;
  std::vector<tinyobj::shape_t> shapes;
  std::vector<tinyobj::material_t> materials;
  std::string warnings, errors;
  // The stream takes its own copy of the text, and that copy is part of the time measured for this
  // reader.
  std::istringstream in(text);
  benchmark::DoNotOptimize(tinyobj::LoadObj(&attrib, &shapes, &materials, &warnings, &errors, &in));
}

void ObjAssimp(const std::string& text) {
  // The importer owns the scene it returns and frees it on leaving. Flags of 0 ask for no
  // post-processing, and the "obj" hint replaces the missing file name.
  Assimp::Importer importer;
  benchmark::DoNotOptimize(importer.ReadFileFromMemory(text.data(), text.size(), 0, "obj"));
}

// Our OBJ reader and one reference reading the same text from memory, timed in turn.
void ObjPaired(benchmark::State& state, void (*reference)(const std::string&)) {
  // Fetched before the timing, because the first call has to build the text.
  const std::string& text = LargeOBJ();
  RunPairedMedians(state, 5, [&] { ObjKy(text); }, [&] { reference(text); });
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
void ObjPairedTinyobj(benchmark::State& state) { ObjPaired(state, ObjTinyobj); }
void ObjPairedAssimp(benchmark::State& state) { ObjPaired(state, ObjAssimp); }

// Two surface types that every name of the bench map finds.
struct benchSurfaceType : zuDeclSurfaceType {
  // The base pointer refers to this object's own record, so a plain copy would still point into
  // the original.
  benchSurfaceType() { base = &record; }
  kyDeclLocal record;
};

class benchSurfaceTypes : public kyDeclManager {
public:
  void Init() override {}
  void Shutdown() override {}
  // Ignores the type and never returns null: "grass" gets one type, any other name gets metal.
  kyDecl* FindType(int, const char* name, bool) override { return strcmp(name, "grass") == 0 ? &grass : &metal; }
  benchSurfaceType metal, grass;
};

// A 1024 x 1024 version 2 map of two types under the bench engine's base folder.
struct benchMap_t {
  // The engine is declared first so that it is built before the types and destroyed after them.
  kyBenchEngine engine;
  benchSurfaceTypes types;
  zuSurfaceTypeMap* map = nullptr;
  benchMap_t() {
    const int side = 1024;
    std::string bytes;
    const char names[] = "metal\0grass";
    // The last three values are offsets and must follow the order of the appends below: names at
    // 32, cells at 32 + 12 = 44, and the block of three bytes per cell at 44 + 1,048,576.
    const int32_t header[8] = {0x4D545349, 2, side, side, 2, 32, 32 + 12, 32 + 12 + side * side};
    bytes.append(reinterpret_cast<const char*>(header), sizeof(header));
    // The length is explicit because the names hold a zero between them: 6 bytes each with their
    // terminators, 12 in all.
    bytes.append(names, 12);
    // Runs of 37 cells alternate between the two types; 37 does not divide 1024, so the runs shift
    // from row to row.
    for (int i = 0; i < side * side; i++) bytes += static_cast<char>((i / 37) & 1);
    bytes.append(static_cast<size_t>(side) * side * 3, '\x40');
    mkdir((engine.Base() + "/textures").c_str(), 0755);
    std::ofstream(engine.Base() + "/textures/bench.stm", std::ios::binary) << bytes;
    engine.StartFileSystem();
    // Has to come before the map is looked up, so that its type names resolve to the two types
    // above.
    declManager = &types;
    map = surfaceTypeMapManager->FindSurfaceTypeMap("textures/bench", false);
  }
  // A destructor's body runs before the members go, so the maps are purged while the types and the
  // engine still exist.
  ~benchMap_t() { surfaceTypeMapManager->PurgeAll(); }
};

benchMap_t& BenchMap() {
  static benchMap_t bench;
  return bench;
}

constexpr int FINDS = 100;

void FindMapKy(benchmark::State& state) {
  benchMap_t& bench = BenchMap();
  for (auto _ : state) {
    for (int i = 0; i < FINDS; i++) {
      // The constructor of the bench has already asked for this name once, so the loop measures
      // repeated finds.
      benchmark::DoNotOptimize(surfaceTypeMapManager->FindSurfaceTypeMap("textures/bench", false));
    }
  }
  if (!bench.map || !bench.map->cells) state.SkipWithError("the map did not load");
  state.SetItemsProcessed(state.iterations() * FINDS);
}

void FindMapReads(benchmark::State& state) {
  benchMap_t& bench = BenchMap();
  for (auto _ : state) {
    for (int i = 0; i < FINDS; i++) {
      // Purging first makes the load read the file again instead of finding the cells in place.
      bench.map->Purge();
      bench.map->Load();
    }
  }
  if (!bench.map->cells) state.SkipWithError("the map did not load");
  state.SetItemsProcessed(state.iterations() * FINDS);
}

}  // namespace

BENCHMARK(WeldPaired)->Name("WeldVertexes1M_meshopt/ky")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ObjPairedTinyobj)->Name("LoadOBJ_tinyobj/ky")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ObjPairedAssimp)->Name("LoadOBJ_assimp/ky")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(FindMapKy)->Name("SurfaceTypeMapFind100/ky")->Unit(benchmark::kMillisecond);
// Timed on its own rather than in turn with the finds, so the two map figures come from separate
// runs of the loop.
BENCHMARK(FindMapReads)->Name("SurfaceTypeMapFind100/ref_reads")->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
