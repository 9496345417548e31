// Envelope evaluation and spawn-domain draws against plain loops doing the same arithmetic: the
// "ref" figures are what the work costs without the records and the dispatch on shape codes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "bench/PairedTiming.h"
#include "corelib/math/Math.h"
#include "effects/Particle.h"
#include "effects/ParticleTemplate.h"
#include "effects/Segment.h"
#include "effects/EnvParms.h"
#include "effects/ParticleParms.h"
#include "framework/decls/types/DeclTable.h"
#include "tests/support/DeclMemoryFiles.h"

namespace {

constexpr int kBatch = 1024;

const kyDeclTable* Ramp() {
  static const kyDeclTable* table = [] {
    kyDeclMemoryFiles& files = kyDeclMemoryFiles::Start();
    files.AddFile("tables/bench.tbl", "table ramp { { 0, 0.7, 1, 0.7, 0, -0.7, -1, -0.7 } }\n");
    files.LoadAndParse("tables/bench.tbl");
    return static_cast<const kyDeclTable*>(
        declManager->FindType(declManager->GetDeclTypeHandles().table, "ramp", false));
  }();
  return table;
}

// Ages and start/end pairs of a batch of particles.
struct Particles {
  Particles() {
    for (int i = 0; i < kBatch; ++i) {
      age[i] = static_cast<float>(i) * 0.003f;
      for (int c = 0; c < 6; ++c) {
        pair[i][c] = static_cast<float>((i * 7 + c * 13) % 17);
      }
    }
  }
  float age[kBatch];
  float pair[kBatch][6];
};

void Evaluate3_ky(benchmark::State& state) {
  woEnvParms env;
  env.Init();
  env.table = Ramp();
  for (int c = 0; c < 3; ++c) {
    env.rate[c] = 2.0f;
    env.offset[c] = 0.25f;
  }
  env.Finish();
  Particles p;
  float out[3];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      env.Evaluate3(p.pair[i], p.age[i], 0.5f, out);
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void Evaluate3_ref(benchmark::State& state) {
  const kyDeclTable* table = Ramp();
  const float rate = 2.0f;
  const float offset = 0.25f;
  Particles p;
  float out[3];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      const float f = table->TableLookup(offset + p.age[i] * rate * 0.5f);
      for (int c = 0; c < 3; ++c) {
        out[c] = p.pair[i][c] + f * (p.pair[i][c + 3] - p.pair[i][c]);
      }
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

const kyVec3 kMins(-10.0f, -20.0f, 5.0f);
const kyVec3 kMaxs(30.0f, 20.0f, 25.0f);

woParticleParms Domain(int shape) {
  woParticleParms d{};
  d.shapeCode = static_cast<uint8_t>(shape + 3);
  d.mins = kMins;
  d.maxs = kMaxs;
  d.spiralRange = 10.0f;
  return d;
}

void Draw_ky(benchmark::State& state) {
  const woParticleParms d = Domain(static_cast<int>(state.range(0)));
  const kyVec3 centre = (kMins + kMaxs) * 0.5f;
  kyMath::randomSeed = 1;
  float v[3];
  kyVec3 normal;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      d.Spawn(v, &normal, &centre);
      benchmark::DoNotOptimize(v);
      benchmark::DoNotOptimize(normal);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

inline void Direction(float* d, int n) {
  float lengthSqr = 0.0f;
  for (int c = 0; c < n; ++c) {
    d[c] = kyMath::RandomFloat(-1.0f, 1.0f);
    lengthSqr += d[c] * d[c];
  }
  const float length = std::sqrt(lengthSqr);
  if (length >= 1.1920929e-7f) {
    for (int c = 0; c < n; ++c) d[c] /= length;
  }
}

inline kyVec3 Unit(const kyVec3& v) {
  const float length = v.Length();
  return length < 1.1920929e-7f ? v : v * (1.0f / length);
}

// The same draws written out for one shape, with the normal each gives.
void Draw_ref(benchmark::State& state) {
  const int shape = static_cast<int>(state.range(0));
  const kyVec3 mid = (kMins + kMaxs) * 0.5f;
  const kyVec3 half = (kMaxs - kMins) * 0.5f;
  static const kyVec3 axes[6] = {kyVec3(-1, 0, 0), kyVec3(0, -1, 0), kyVec3(0, 0, -1),
                                 kyVec3(1, 0, 0),  kyVec3(0, 1, 0),  kyVec3(0, 0, 1)};
  kyMath::randomSeed = 1;
  float v[3];
  kyVec3 normal;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      float d[3];
      switch (shape) {
        case PPSHAPE_LINE: {
          const float t = kyMath::RandomFloat(0.0f, 1.0f);
          for (int c = 0; c < 3; ++c) v[c] = kMins[c] + t * (kMaxs[c] - kMins[c]);
          normal = Unit(kyVec3(v[0], v[1], v[2]) - mid);
          break;
        }
        case PPSHAPE_BOX:
          for (int c = 0; c < 3; ++c) v[c] = kyMath::RandomFloat(kMins[c], kMaxs[c]);
          normal = Unit(kyVec3(v[0], v[1], v[2]) - mid);
          break;
        case PPSHAPE_BOX_SURFACE: {
          const int face = kyMath::RandomInt(0, 5);
          for (int c = 0; c < 3; ++c) {
            v[c] = c == face % 3 ? (face < 3 ? kMins[c] : kMaxs[c]) : kyMath::RandomFloat(kMins[c], kMaxs[c]);
          }
          normal = axes[face];
          break;
        }
        case PPSHAPE_SPHERE:
          Direction(d, 3);
          for (int c = 0; c < 3; ++c) v[c] = mid[c] + kyMath::RandomFloat(0.0f, half[c]) * d[c];
          normal = Unit(kyVec3(v[0], v[1], v[2]) - mid);
          break;
        case PPSHAPE_SPHERE_SURFACE:
          Direction(d, 3);
          for (int c = 0; c < 3; ++c) v[c] = mid[c] + half[c] * d[c];
          normal = Unit(kyVec3(v[0], v[1], v[2]) - mid);
          break;
        case PPSHAPE_CYLINDER:
        case PPSHAPE_CYLINDER_SURFACE: {
          Direction(d, 2);
          const float u = kyMath::RandomFloat(0.0f, kMaxs.x - kMins.x);
          v[0] = kMins.x + u;
          if (shape == PPSHAPE_CYLINDER) {
            v[1] = mid.y + kyMath::RandomFloat(0.0f, half.y) * d[0];
            v[2] = mid.z + kyMath::RandomFloat(0.0f, half.z) * d[1];
            normal = Unit(kyVec3(v[0], v[1], v[2]) - mid);
          } else {
            v[1] = mid.y + half.y * d[0];
            v[2] = mid.z + half.z * d[1];
            normal.Set(0.0f, d[0], d[1]);
          }
          break;
        }
        case PPSHAPE_SPIRAL: {
          const float x = kyMath::RandomFloat(kMins.x, kMaxs.x);
          const float ry = kyMath::RandomFloat(kMins.y, kMaxs.y);
          const float rz = kyMath::RandomFloat(kMins.z, kMaxs.z);
          const float a = x * kyMath::TWO_PI / 10.0f;
          v[0] = x;
          v[1] = ry * std::cos(a) - rz * std::sin(a);
          v[2] = ry * std::sin(a) + rz * std::cos(a);
          normal = Unit(kyVec3(0.0f, v[1], v[2]));
          break;
        }
      }
      benchmark::DoNotOptimize(v);
      benchmark::DoNotOptimize(normal);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

void Shapes(benchmark::internal::Benchmark* b) {
  for (int shape : {PPSHAPE_LINE, PPSHAPE_BOX, PPSHAPE_BOX_SURFACE, PPSHAPE_SPHERE, PPSHAPE_SPHERE_SURFACE,
                    PPSHAPE_CYLINDER, PPSHAPE_CYLINDER_SURFACE, PPSHAPE_SPIRAL}) {
    b->Arg(shape);
  }
}

// Evaluate3 and its plain loop timed in turn within each iteration, so both meet the same load.
void Evaluate3_paired(benchmark::State& state) {
  woEnvParms env;
  env.Init();
  env.table = Ramp();
  for (int c = 0; c < 3; ++c) {
    env.rate[c] = 2.0f;
    env.offset[c] = 0.25f;
  }
  env.Finish();
  const kyDeclTable* table = Ramp();
  Particles p;
  float out[3];
  RunPairedMedians(
      state, 15,
      [&] {
        for (int i = 0; i < kBatch; ++i) {
          env.Evaluate3(p.pair[i], p.age[i], 0.5f, out);
          benchmark::DoNotOptimize(out);
        }
      },
      [&] {
        for (int i = 0; i < kBatch; ++i) {
          const float f = table->TableLookup(0.25f + p.age[i] * 2.0f * 0.5f);
          for (int c = 0; c < 3; ++c) out[c] = p.pair[i][c] + f * (p.pair[i][c + 3] - p.pair[i][c]);
          benchmark::DoNotOptimize(out);
        }
      });
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// A segment's depth sort of 2048 live sprites against std::sort of the same (distance, pointer)
// pairs; range(0) 1 starts from the sorted order, 0 from a shuffled one.
void DepthSort_paired(benchmark::State& state) {
  constexpr int n = BSE_MAX_PARTICLES;
  const bool sorted = state.range(0) != 0;
  woParticle* array = BSE_AllocParticleArray(PTYPE_SPRITE, n);
  std::vector<woParticle*> order(n);
  for (int i = 0; i < n; ++i) {
    order[i] = array->GetArrayEntry(i);
    order[i]->lastPosition = kyVec3(static_cast<float>(i), 0.0f, 0.0f);
  }
  if (!sorted) {
    kyMath::randomSeed = 5;
    for (int i = n - 1; i > 0; --i) std::swap(order[i], order[kyMath::RandomInt(0, i)]);
  }
  woSegment segment;
  const kyVec3 view(-1.0f, 0.0f, 0.0f);
  std::vector<std::pair<float, woParticle*>> pairs(n);
  const auto link = [&] {
    for (int i = 0; i < n; ++i) order[i]->next = i + 1 < n ? order[i + 1] : nullptr;
    segment.activeList = order[0];
  };
  link();
  RunPairedMedians(
      state, 9,
      [&] {
        // A sorted list stays as it is; a shuffled one is shuffled again for the next pass.
        if (!sorted) link();
        segment.DepthSort(view);
        benchmark::DoNotOptimize(segment.activeList);
      },
      [&] {
        for (int i = 0; i < n; ++i) pairs[i] = {(order[i]->lastPosition - view).LengthSqr(), order[i]};
        std::sort(pairs.begin(), pairs.end(),
                  [](const std::pair<float, woParticle*>& a, const std::pair<float, woParticle*>& b) {
                    return a.first < b.first;
                  });
        benchmark::DoNotOptimize(pairs.data());
      });
  BSE_FreeParticleArray(PTYPE_SPRITE, array, n);
  state.SetItemsProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(Evaluate3_paired)->Name("Envelope/Evaluate3Fast/paired")->UseManualTime();
BENCHMARK(DepthSort_paired)->Name("Segment/DepthSort2048/paired")->Arg(0)->Arg(1)->UseManualTime();

namespace {
}  // namespace

BENCHMARK(Evaluate3_ky)->Name("Envelope/Evaluate3Fast/ky");
BENCHMARK(Evaluate3_ref)->Name("Envelope/Evaluate3Fast/ref");
BENCHMARK(Draw_ky)->Name("SpawnDomain/Draw3/ky")->Apply(Shapes);
BENCHMARK(Draw_ref)->Name("SpawnDomain/Draw3/ref")->Apply(Shapes);
BENCHMARK_MAIN();
