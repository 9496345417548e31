// Skinned models: CPU skinning of 100,000 vertexes through the SIMD processor's weight transform
// beside an Eigen 3×4 loop over the same weights, and loading a 30,000-vertex model from its
// ".md5b" cache beside reading its text.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchEngine.h"
#include "bench/PairedTiming.h"
#include "corelib/geometry/DrawVert.h"
#include "corelib/math/Angles.h"
#include "corelib/math/JointTransform.h"
#include "corelib/math/Random.h"
#include "corelib/simd/SIMD.h"
#include "corelib/simd/SIMD_Generic.h"
#include "framework/decls/DeclManager.h"
#include "renderer/model/RenderModelMD5.h"
#include "renderer/trisurf/TriSurface.h"

namespace {

// Times two things, each beside a reference in the same run: skinning vertexes from prepared
// weights, and loading one generated model from its binary cache or from its text. The skinning
// runs fill one set of joints and weights that both sides read, each side writing its own output.
// The load runs share a fixture that writes the model text and the cache once, then flip the
// console variable that selects the source before each load. The processor object below serves the
// skinning directly and becomes the active processor in main, before a benchmark body can run.
kySIMD_Generic simd;

constexpr int NUM_VERTS = 100000;
constexpr int NUM_JOINTS = 64;

// The weights of 100,000 vertexes over 64 joints, as a finished mesh holds them: each weight's
// offset scaled by its bias, and the record with its joint offset and step.
struct SkinWeights {
  explicit SkinWeights(int perVertex) {
    // The fixed seed gives every run the same joints and weights, so timings from different runs
    // compare the same work.
    kyRandom random(3);
    joints.resize(NUM_JOINTS);
    for (kyJointMat& j : joints) {
      j.SetRotation(kyAngles(180 * random.NextSignedFloat(), 180 * random.NextSignedFloat(), 90 * random.NextSignedFloat())
                        .ToQuat()
                        .ToMat3());
      j.SetTranslation(kyVec3(random.NextSignedFloat(), random.NextSignedFloat(), random.NextSignedFloat()));
    }
    for (int i = 0; i < NUM_VERTS; i++) {
      for (int k = 0; k < perVertex; k++) {
        const float bias = 1.0f / static_cast<float>(perVertex);
        const kyVec3 p(random.NextSignedFloat(), random.NextSignedFloat(), random.NextSignedFloat());
        // Scaling ahead of time folds the bias into the matrix product: joint * (p * bias, bias)
        // equals bias * (rotation * p + translation). With four weights the bias is 0.25, so the
        // offset (0.4, 0, 0.8) is stored as (0.1, 0, 0.2, 0.25).
        scaled.emplace_back(p.x * bias, p.y * bias, p.z * bias, bias);
        // Runs of 32 vertexes share their joints, and a vertex's weights lie five joints apart.
        // Vertex 100 with k = 2 gives (3 + 10) % 64 = joint 13.
        const int joint = (i / 32 + 5 * k) % NUM_JOINTS;
        // The joint is kept as a byte offset, 48 being the twelve floats of one 3×4 matrix, so
        // joint 13 becomes 624. The step counts down to 12 at a vertex's last weight: four weights
        // carry 48, 36, 24 and 12.
        index.push_back(md5WeightIndex_t{bias, joint * 48, (perVertex - k) * 12});
      }
    }
    verts.resize(NUM_VERTS);
    reference.resize(NUM_VERTS);
    eigenJoints.resize(NUM_JOINTS);
    for (int j = 0; j < NUM_JOINTS; j++) {
      for (int r = 0; r < 3; r++) {
        // Copied element by element because the joint's floats lie row by row while Eigen stores
        // columns by default: row 1, column 3 comes from mat[7].
        for (int c = 0; c < 4; c++) eigenJoints[j](r, c) = joints[j].mat[4 * r + c];
      }
    }
  }
  std::vector<kyJointMat> joints;
  std::vector<kyVec4> scaled;
  std::vector<md5WeightIndex_t> index;
  std::vector<kyDrawVert> verts;
  std::vector<Eigen::Vector3f> reference;
  // Eigen asks for its aligned allocator here, since a 48-byte fixed-size matrix may be read with
  // aligned vector instructions.
  std::vector<Eigen::Matrix<float, 3, 4>, Eigen::aligned_allocator<Eigen::Matrix<float, 3, 4>>> eigenJoints;
};

// The same sums with Eigen: each weight's joint matrix times its scaled offset.
void EigenSkin(SkinWeights& d) {
  const md5WeightIndex_t* w = d.index.data();
  const kyVec4* s = d.scaled.data();
  for (int i = 0; i < NUM_VERTS; i++) {
    Eigen::Vector3f sum = Eigen::Vector3f::Zero();
    for (;;) {
      const Eigen::Map<const Eigen::Vector4f> offset(&s->x);
      sum.noalias() += d.eigenJoints[static_cast<size_t>(w->jointOffset / 48)] * offset;
      // A step of 12 marks the vertex's last weight. It is read before the pointers advance, which
      // must happen even on the last weight so that the next vertex starts on its own first one.
      const bool last = w->step == 12;
      w++;
      s++;
      if (last) break;
    }
    d.reference[static_cast<size_t>(i)] = sum;
  }
}

void SkinPaired(benchmark::State& state, int perVertex) {
  SkinWeights d(perVertex);
  RunPairedMedians(
      state, 7,
      [&] {
        simd.TransformVerts(d.verts.data(), NUM_VERTS, d.joints.data(), d.scaled.data(),
                             reinterpret_cast<const skinWeight*>(d.index.data()), static_cast<int>(d.index.size()));
        // Makes the compiler treat the written vertexes as observed, so the work can't be dropped
        // although nothing reads them.
        benchmark::ClobberMemory();
      },
      [&] {
        EigenSkin(d);
        benchmark::ClobberMemory();
      });
  state.counters["vertexes_per_second"] =
      benchmark::Counter(static_cast<double>(NUM_VERTS) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A ring mesh of 30,000 vertexes on 32 joints, each vertex on two joints.
std::string LargeModelText() {
  std::string out = "MD5Version 10\ncommandline \"\"\nnumJoints 32\nnumMeshes 1\njoints {\n";
  for (int j = 0; j < 32; j++) {
    // Each joint names the one before it as parent, so joint 0 gets -1 and is the root of a single
    // chain.
    out += "\t\"j" + std::to_string(j) + "\" " + std::to_string(j - 1) + " ( " + std::to_string(j * 4) + " 0 0 ) ( 0 0 0 )\n";
  }
  out += "}\nmesh {\n\tshader \"skin\"\n";
  const int rows = 300, cols = 100;
  out += "\tnumverts " + std::to_string(rows * cols) + "\n";
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < cols; c++) {
      const int v = r * cols + c;
      // Vertex v owns the two weights starting at 2 * v, so the weight list below must be written
      // in the same vertex order.
      out += "\tvert " + std::to_string(v) + " ( " + std::to_string(c / 100.0) + " " + std::to_string(r / 300.0) + " ) " +
             std::to_string(2 * v) + " 2\n";
    }
  }
  out += "\tnumtris " + std::to_string((rows - 1) * (cols - 1) * 2) + "\n";
  int t = 0;
  for (int r = 0; r + 1 < rows; r++) {
    for (int c = 0; c + 1 < cols; c++) {
      const int a = r * cols + c, b = a + 1, d = a + cols, e = d + 1;
      out += "\ttri " + std::to_string(t++) + " " + std::to_string(a) + " " + std::to_string(d) + " " + std::to_string(b) + "\n";
      out += "\ttri " + std::to_string(t++) + " " + std::to_string(b) + " " + std::to_string(d) + " " + std::to_string(e) + "\n";
    }
  }
  out += "\tnumweights " + std::to_string(2 * rows * cols) + "\n";
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < cols; c++) {
      // Spreads the 300 rows over 32 joints by integer division: row 10 gives 320 / 300 = 1, and
      // row 299 gives 31.
      const int v = r * cols + c, j = (r * 32) / rows;
      const std::string pos = " ( " + std::to_string(c * 0.5) + " " + std::to_string(r * 0.4) + " 1 )\n";
      out += "\tweight " + std::to_string(2 * v) + " " + std::to_string(j) + " 0.75" + pos;
      // Joint 31 has no successor, so the last rows put both weights on it. The biases still sum
      // to 1.
      out += "\tweight " + std::to_string(2 * v + 1) + " " + std::to_string(j < 31 ? j + 1 : j) + " 0.25" + pos;
    }
  }
  return out + "}\n";
}

struct LoadEnv {
  LoadEnv() {
    std::ofstream(engine.Base() + "/large.md5mesh") << LargeModelText();
    engine.StartFileSystem();
    declManager->Init();
    R_InitTriSurfData();
    // Reading the cache is off while writing it is on, so this one load goes through the text and
    // leaves the cache behind. Writing is then turned off so that timed loads don't write it
    // again.
    r_MD5WriteBinary.SetBool(true);
    r_MD5LoadBinary.SetBool(false);
    kyRenderModelMD5 writer;
    writer.InitFromFile("large.md5mesh");
    r_MD5WriteBinary.SetBool(false);
  }
  kyBenchEngine engine;
};

void LoadPaired(benchmark::State& state) {
  // Built on the first call only, outside the timed lambdas, and after main has set the active
  // processor.
  static LoadEnv env;
  RunPairedMedians(
      state, 3,
      [&] {
        r_MD5LoadBinary.SetBool(true);
        kyRenderModelMD5 m;
        m.InitFromFile("large.md5mesh");
        // A mesh read from the text keeps its weight count, so a nonzero count here means the load
        // fell back to the text and the comparison would be void.
        if (m.LodMesh(0, 0)->numWeights != 0) state.SkipWithError("the cache was not read");
        m.PurgeModel();
        R_PurgeTriSurfData(nullptr);
      },
      [&] {
        r_MD5LoadBinary.SetBool(false);
        kyRenderModelMD5 m;
        m.InitFromFile("large.md5mesh");
        m.PurgeModel();
        R_PurgeTriSurfData(nullptr);
      });
}

}  // namespace

int main(int argc, char** argv) {
  // The generic processor is the one the engine picks on x86-64; the loads skin through it too.
  kySIMD::activeProcessor = &simd;
  benchmark::RegisterBenchmark("MD5SkinVerts/w1/ky", SkinPaired, 1)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("MD5SkinVerts/w4/ky", SkinPaired, 4)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("MD5LoadBinary/30000/ky", LoadPaired)->UseManualTime()->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
