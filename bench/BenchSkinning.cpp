// Skinning and joint blending of the generic SIMD processor against plain per-weight loops, the memory
// traffic the data needs, and an exact slerp.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/BenchSkinningRefs.h"
#include "corelib/geometry/DrawVert.h"
#include "corelib/math/Angles.h"
#include "corelib/math/JointTransform.h"
#include "corelib/math/Random.h"
#include "corelib/simd/SIMD_Generic.h"

namespace {

// The benchmarks call this instance directly, so they time the generic code whatever processor the
// rest of the program uses.
kySIMD_Generic simd;

constexpr int NUM_VERTS = 100000;
constexpr int NUM_JOINTS = 64;

// Takes three numbers from the caller's generator, so an added or removed call shifts all data
// drawn after it from the same seed.
kyQuat RandomRotation(kyRandom& random) {
  return kyAngles(180 * random.NextSignedFloat(), 180 * random.NextSignedFloat(), 180 * random.NextSignedFloat()).ToQuat();
}

// 100k vertices with a fixed number of weights each over 64 joints.
struct SkinData {
  // The seed is fixed, so the two sides of a comparison with equal weightsPerVertex work on
  // identical data.
  explicit SkinData(int weightsPerVertex) : perVertex(weightsPerVertex) {
    kyRandom random(1);
    joints.resize(NUM_JOINTS);
    for (kyJointMat& j : joints) {
      j.SetRotation(RandomRotation(random).ToMat3());
      j.SetTranslation(kyVec3(random.NextSignedFloat(), random.NextSignedFloat(), random.NextSignedFloat()));
    }
    // Three vectors per vertex: position, normal, tangent. The position has w = 1 so that a
    // joint's translation applies to it; the two directions have w = 0 and are only rotated.
    bases.resize(3 * NUM_VERTS);
    for (int i = 0; i < NUM_VERTS; i++) {
      bases[3 * i] = kyVec4(random.NextSignedFloat(), random.NextSignedFloat(), random.NextSignedFloat(), 1.0f);
      // The z of 1 keeps the length above zero, so Normalize never meets a null vector.
      kyVec3 n(random.NextSignedFloat(), random.NextSignedFloat(), 1.0f);
      n.Normalize();
      bases[3 * i + 1] = kyVec4(n, 0.0f);
      // Perpendicular to the normal, as n.x * n.z - n.z * n.x = 0. It is shorter than one when n.y
      // is not zero; RefSkinPerWeight normalises after blending.
      bases[3 * i + 2] = kyVec4(n.z, 0.0f, -n.x, 0.0f);
    }
    const int numWeights = NUM_VERTS * perVertex;
    weights.resize(numWeights);
    weightVecs.resize(numWeights);
    for (int i = 0, r = 0; i < NUM_VERTS; i++) {
      for (int k = 0; k < perVertex; k++, r++) {
        skinWeight& w = weights[r];
        w.weight = 1.0f / static_cast<float>(perVertex);
        // A byte offset into the joint array, not an index. Blocks of 64 neighbouring vertices
        // share their joints, and the weights of one vertex lie 7 joints apart: vertex 4000 with k
        // = 3 gives 62 + 21 = 83, which wraps to joint 19.
        w.jointOffset = ((i / 64 + 7 * k) % NUM_JOINTS) * static_cast<int32_t>(sizeof(kyJointMat));
        // The value 12 marks the last weight of a vertex, and RefSkinPerWeight stops on it. The
        // first weight holds 12 times the count and those between hold 0: four weights give 48, 0,
        // 0, 12, and a single weight gives 12.
        w.nextVertexStep = k == perVertex - 1 ? 12 : (k == 0 ? 12 * perVertex : 0);
        // The position is multiplied by its weight beforehand, for the loops that take weightVecs
        // instead of bases.
        weightVecs[r] = bases[3 * i] * w.weight;
      }
    }
    verts.resize(NUM_VERTS);
  }
  int perVertex;
  std::vector<kyJointMat> joints;
  std::vector<kyVec4> bases;
  std::vector<skinWeight> weights;
  std::vector<kyVec4> weightVecs;
  std::vector<kyDrawVert> verts;
};

// Bytes position skinning reads and writes: a record and a vector per weight, a vertex written.
int64_t PositionBytes(const SkinData& d) {
  // The joint matrices are not counted. SkinVerts and StreamSkinData report this same sum, so
  // their byte rates differ only by their time.
  return static_cast<int64_t>(d.weights.size()) * (sizeof(skinWeight) + sizeof(kyVec4)) + NUM_VERTS * sizeof(kyDrawVert);
}

void SkinPacked(benchmark::State& state, int perVertex) {
  SkinData d(perVertex);
  for (auto _ : state) {
    simd.TransformPackedVerts(d.verts.data(), NUM_VERTS, d.joints.data(), d.bases.data(), d.weights.data(), static_cast<int>(d.weights.size()));
    // Makes the compiler assume that memory is read here, so the stores to the vertices cannot be
    // dropped as unused.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * NUM_VERTS);
}

void RefSkinPacked(benchmark::State& state, int perVertex) {
  SkinData d(perVertex);
  for (auto _ : state) {
    // Gets no weight count, unlike the call in SkinPacked: the loop finds the end of each vertex
    // from nextVertexStep.
    RefSkinPerWeight(d.verts.data(), NUM_VERTS, d.joints.data(), d.bases.data(), d.weights.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * NUM_VERTS);
}

void SkinVerts(benchmark::State& state, int perVertex) {
  SkinData d(perVertex);
  for (auto _ : state) {
    simd.TransformVerts(d.verts.data(), NUM_VERTS, d.joints.data(), d.weightVecs.data(), d.weights.data(), static_cast<int>(d.weights.size()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * PositionBytes(d));
}

void StreamSkinData(benchmark::State& state, int perVertex) {
  SkinData d(perVertex);
  for (auto _ : state) {
    RefSkinStream(d.verts.data(), NUM_VERTS, d.weightVecs.data(), d.weights.data(), static_cast<int>(d.weights.size()));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * PositionBytes(d));
}

// The blends overwrite their input, so joints keeps the untouched start pose and work is the copy
// they change.
struct BlendData {
  static constexpr int N = 4096;
  BlendData() : joints(N), blend(N), work(N), index(N) {
    kyRandom random(2);
    for (int i = 0; i < N; i++) {
      joints[i].q = RandomRotation(random);
      joints[i].t.Set(random.NextSignedFloat(), 0.0f, 1.0f);
      joints[i].w = 0.0f;
      blend[i].q = RandomRotation(random);
      blend[i].t.Set(0.0f, random.NextSignedFloat(), 2.0f);
      blend[i].w = 0.0f;
      // The identity order: each joint is blended exactly once per pass.
      index[i] = i;
    }
  }
  std::vector<kyJointQuat> joints, blend, work;
  std::vector<int> index;
};

template <typename Blend>
void RunBlend(benchmark::State& state, Blend blendOp) {
  BlendData d;
  for (auto _ : state) {
    state.PauseTiming();
    // Without this reset each pass would start from the last result and creep towards blend,
    // leaving 0.7, 0.49, then 0.343 of the translation gap, so later passes would time other
    // input. The copy is made with the timer paused; work already has the right size, so its
    // storage is reused.
    d.work = d.joints;
    state.ResumeTiming();
    blendOp(d);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * BlendData::N);
}

void BlendJoints(benchmark::State& state) {
  RunBlend(state, [](BlendData& d) { simd.BlendJoints(d.work.data(), d.blend.data(), 0.3f, d.index.data(), BlendData::N); });
}
void BlendJointsFast(benchmark::State& state) {
  RunBlend(state, [](BlendData& d) { simd.BlendJointsFast(d.work.data(), d.blend.data(), 0.3f, d.index.data(), BlendData::N); });
}
void BlendJointsExact(benchmark::State& state) {
  RunBlend(state, [](BlendData& d) { RefBlendJointsExact(d.work.data(), d.blend.data(), 0.3f, d.index.data(), BlendData::N); });
}

}  // namespace

int main(int argc, char** argv) {
  for (int w : {1, 2, 4}) {
    const std::string n = std::to_string(w);
    // The trailing w is handed on to the function as perVertex. The name, such as
    // SkinPackedVerts/w4/ky, is a temporary that lives until the end of this statement; the
    // library keeps its own copy.
    benchmark::RegisterBenchmark(("SkinPackedVerts/w" + n + "/ky").c_str(), SkinPacked, w)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("SkinPackedVerts/w" + n + "/ref").c_str(), RefSkinPacked, w)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("SkinVertsVsBandwidth/w" + n + "/ky").c_str(), SkinVerts, w)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("SkinVertsVsBandwidth/w" + n + "/ref").c_str(), StreamSkinData, w)->Unit(benchmark::kMillisecond);
  }
  benchmark::RegisterBenchmark("BlendJoints/4096/ky", BlendJoints)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BlendJoints/4096/ref", BlendJointsExact)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BlendJointsFast/4096/ky", BlendJointsFast)->Unit(benchmark::kMicrosecond);
  // The same exact slerp loop is registered a second time, so that the fast blend also has a ref
  // entry under its own name.
  benchmark::RegisterBenchmark("BlendJointsFast/4096/ref", BlendJointsExact)->Unit(benchmark::kMicrosecond);
  // Takes the benchmark flags out of argv, so it has to come before the run, as do the
  // registrations above.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
