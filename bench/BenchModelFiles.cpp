// Loading large LightWave (LWO2) and ASE model files into welded model surfaces, beside assimp
// reading the same files with its vertex joining.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/BenchEngine.h"
#include "bench/PairedTiming.h"
#include "corelib/simd/SIMD.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/model/ase/ASEModel.h"
#include "renderer/model/lwo/LWOModel.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/renderer/model/IffWriter.h"

namespace {

// A rippled grid of SIDE x SIDE quads, two triangles each, with one texture coordinate per point.
constexpr int SIDE = 160;

// Gentle enough that every face at a point lies within the smoothing angle of the others.
float Height(int x, int y) { return 2.0f * std::sin(0.3f * static_cast<float>(x)) * std::cos(0.2f * static_cast<float>(y)); }

// Writes the grid as a binary LWO2 object. Chunk order matters: polygons index the points before
// them, and the surface tags and texture coordinates refer to the layer's preceding polygons and
// points. With SIDE at 160 there are 161 points a side, so 25,921 points and 51,200 triangles.
std::string GridLWO2() {
  const int n = SIDE + 1;
  kyIffWriter w;
  w.Form("LWO2").Chunk("TAGS").S0("textures/grid").End();
  w.Chunk("LAYR").U2(0).U2(0).F4s({0, 0, 0}).S0("grid").End();
  w.Chunk("PNTS");
  for (int y = 0; y < n; y++) {
    // Height goes in the second coordinate, as LightWave's Y axis points up; the ASE text puts it
    // third.
    for (int x = 0; x < n; x++) w.F4s({static_cast<float>(x), Height(x, y), static_cast<float>(y)});
  }
  w.End().Chunk("POLS").ID("FACE");
  for (int y = 0; y < SIDE; y++) {
    for (int x = 0; x < SIDE; x++) {
      const int a = y * n + x, b = a + 1, c = a + n, d = c + 1;
      // For the first quad a = 0, b = 1, c = 161 and d = 162, giving triangles 0 161 1 and 1 161
      // 162. The order is the reverse of the ASE one because the two formats swap the Y and Z
      // axes, which mirrors the grid.
      w.U2(3).VX(a).VX(c).VX(b).U2(3).VX(b).VX(c).VX(d);
    }
  }
  w.End().Chunk("PTAG").ID("SURF");
  // Gives every triangle tag 0, the sole name in TAGS, which must match the name of the SURF chunk
  // for the surface to be found.
  for (int p = 0; p < 2 * SIDE * SIDE; p++) w.VX(p).VX(0);
  w.End().Chunk("VMAP").ID("TXUV").U2(2).S0("uv");
  // Point 200 is column 39 of row 1, so its coordinates are 39 / 160 and 1 / 160. Dividing by SIDE
  // rather than n makes the last column and row reach exactly 1.
  for (int i = 0; i < n * n; i++) w.VX(i).F4(static_cast<float>(i % n) / SIDE).F4(static_cast<float>(i / n) / SIDE);
  // SMAN holds the largest smoothing angle in radians. The first End closes that subchunk and the
  // second the SURF chunk; the End after them closes the form.
  w.End().Chunk("SURF").S0("textures/grid").S0("").Sub("SMAN").F4(1.0f).End().End();
  w.End();
  return w.Bytes();
}

std::string GridASE() {
  const int n = SIDE + 1;
  std::string t = "*3DSMAX_ASCIIEXPORT 200\n*MATERIAL_LIST {\n*MATERIAL_COUNT 1\n*MATERIAL 0 {\n"
                  "*MATERIAL_NAME \"textures/grid\"\n*MAP_DIFFUSE {\n*BITMAP \"grid.tga\"\n}\n}\n}\n"
                  "*GEOMOBJECT {\n*NODE_NAME \"grid\"\n*NODE_TM {\n*TM_ROW0 1 0 0\n*TM_ROW1 0 1 0\n*TM_ROW2 0 0 1\n"
                  "*TM_ROW3 0 0 0\n}\n*MESH {\n*TIMEVALUE 0\n";
  char line[256];
  t += "*MESH_NUMVERTEX " + std::to_string(n * n) + "\n*MESH_NUMFACES " + std::to_string(2 * SIDE * SIDE) + "\n";
  t += "*MESH_VERTEX_LIST {\n";
  for (int i = 0; i < n * n; i++) {
    std::snprintf(line, sizeof(line), "*MESH_VERTEX %d\t%.4f\t%.4f\t%.4f\n", i, static_cast<double>(i % n),
                  static_cast<double>(i / n), static_cast<double>(Height(i % n, i / n)));
    t += line;
  }
  t += "}\n*MESH_FACE_LIST {\n";
  int f = 0;
  // Walks the triangles in one fixed order for the three lists that need it, so that face number
  // and corner order agree between positions, texture coordinates and normals.
  auto faces = [&](auto each) {
    for (int y = 0; y < SIDE; y++) {
      for (int x = 0; x < SIDE; x++) {
        const int a = y * n + x, b = a + 1, c = a + n, d = c + 1;
        each(a, b, c);
        each(b, d, c);
      }
    }
  };
  faces([&](int a, int b, int c) {
    std::snprintf(line, sizeof(line), "*MESH_FACE %d: A: %d B: %d C: %d AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 0\n",
                  f++, a, b, c);
    t += line;
  });
  t += "}\n*MESH_NUMTVERTEX " + std::to_string(n * n) + "\n*MESH_TVERTLIST {\n";
  for (int i = 0; i < n * n; i++) {
    std::snprintf(line, sizeof(line), "*MESH_TVERT %d\t%.4f\t%.4f\t0.0000\n", i, static_cast<double>(i % n) / SIDE,
                  static_cast<double>(i / n) / SIDE);
    t += line;
  }
  t += "}\n*MESH_NUMTVFACES " + std::to_string(2 * SIDE * SIDE) + "\n*MESH_TFACELIST {\n";
  // Numbering restarts for each list, since entry f must describe the same triangle everywhere.
  f = 0;
  faces([&](int a, int b, int c) {
    // Texture vertexes were written one per point in point order, so the point indexes serve here
    // unchanged.
    std::snprintf(line, sizeof(line), "*MESH_TFACE %d\t%d\t%d\t%d\n", f++, a, b, c);
    t += line;
  });
  t += "}\n*MESH_NORMALS {\n";
  f = 0;
  faces([&](int a, int b, int c) {
    std::snprintf(line, sizeof(line), "*MESH_FACENORMAL %d\t0.0000\t0.0000\t1.0000\n", f++);
    t += line;
    for (int v : {a, b, c}) {
      std::snprintf(line, sizeof(line), "*MESH_VERTEXNORMAL %d\t0.0000\t0.0000\t1.0000\n", v);
      t += line;
    }
  });
  return t + "}\n}\n*MATERIAL_REF 0\n}\n";
}

struct files_t {
  kyBenchEngine engine;
  std::string lwoPath, asePath;
  int64_t lwoBytes = 0, aseBytes = 0;
  files_t() {
    const std::string lwo = GridLWO2(), ase = GridASE();
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything reads it. Binary mode keeps the size on disk equal to the string size used for
    // throughput.
    std::ofstream(engine.Base() + "/grid.lwo", std::ios::binary) << lwo;
    std::ofstream(engine.Base() + "/grid.ase", std::ios::binary) << ase;
    lwoPath = engine.Base() + "/grid.lwo";
    asePath = engine.Base() + "/grid.ase";
    lwoBytes = static_cast<int64_t>(lwo.size());
    aseBytes = static_cast<int64_t>(ase.size());
    engine.StartFileSystem();
    R_InitTriSurfData();
  }
};

files_t& Files() {
  // Built on first use rather than at static initialization, so the engine starts only after main
  // has set up the SIMD processor.
  static files_t files;
  return files;
}

// Ours: the reader and the conversion into welded surfaces (what a load does before finishing).
bool LWOLoadKy() {
  kyRenderModelStatic model;
  model.InitEmpty("grid.lwo");
  lwoModel_t* lwo = lwGetObject("grid.lwo", 0.0f, nullptr, nullptr);
  // A failed read gives null and skips the conversion; either failure makes the function return
  // false.
  const bool loaded = lwo && model.ConvertLWOToModelSurfaces(lwo);
  if (loaded) benchmark::DoNotOptimize(model.Surface(0)->geometry->numVerts);
  lwReleaseObject(lwo);
  // Freeing the model and the parsed file is part of the timed call, as it is for assimp, whose
  // importer frees its scene on return.
  model.PurgeModel();
  return loaded;
}

bool ASELoadKy() {
  kyRenderModelStatic model;
  model.InitEmpty("grid.ase");
  aseFile_t* ase = ASE_LoadFile("grid.ase");
  const bool loaded = ase && model.ConvertASEToModelSurfaces(ase);
  if (loaded) benchmark::DoNotOptimize(model.Surface(0)->geometry->numVerts);
  ASE_FreeFile(ase);
  model.PurgeModel();
  return loaded;
}

// The reference: assimp's importer on the same file, joining identical vertexes as our welding does.
bool AssimpLoad(const std::string& path) {
  Assimp::Importer importer;
  // The scene belongs to the importer and is valid only while that lives, so it is checked here
  // and never returned.
  const aiScene* scene = importer.ReadFile(path, aiProcess_JoinIdenticalVertices | aiProcess_Triangulate);
  benchmark::DoNotOptimize(scene);
  return scene && scene->mNumMeshes > 0;
}

// Ours and assimp on the same file, timed in turn within each iteration.
void LoadPaired(benchmark::State& state, bool (*ours)(), const std::string& path, int64_t bytes) {
  bool loaded = true;
  // The &= keeps an earlier failure, so one bad load in any iteration is still reported after the
  // timing.
  RunPairedMedians(state, 5, [&] { loaded &= ours(); }, [&] { loaded &= AssimpLoad(path); });
  if (!loaded) state.SkipWithError("a reader did not load the grid");
  state.SetBytesProcessed(state.iterations() * bytes);
}
// Files() is evaluated as an argument, so generating and writing the grids is finished before
// timing starts.
void LWOLoadPaired(benchmark::State& state) { LoadPaired(state, LWOLoadKy, Files().lwoPath, Files().lwoBytes); }
void ASELoadPaired(benchmark::State& state) { LoadPaired(state, ASELoadKy, Files().asePath, Files().aseBytes); }

}  // namespace

BENCHMARK(LWOLoadPaired)->Name("LoadLWO2_assimp/ky")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(ASELoadPaired)->Name("LoadASE_assimp/ky")->Unit(benchmark::kMillisecond)->UseManualTime();

int main(int argc, char** argv) {
  // Must come before the benchmarks run, because the fixture and the loaders are first used inside
  // them.
  kySIMD::Init();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
