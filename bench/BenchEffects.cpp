// Envelope evaluation, spawn-domain draws and running effects against plain loops doing the same
// work: the "ref" and paired figures are what the work costs without the records, the dispatch on
// shape codes and the particle kinds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <memory>
#include <cstring>
#include <utility>
#include <vector>

#include "bench/PairedTiming.h"
#include "corelib/math/Math.h"
#include "effects/Particle.h"
#include "effects/ParticleTemplate.h"
#include "effects/Segment.h"
#include "effects/BSE.h"
#include "effects/BSEManagerLocal.h"
#include "effects/DeclEffect.h"
#include "effects/EnvParms.h"
#include "effects/ParticleParms.h"
#include "framework/commands/CVarSystemLocal.h"
#include "framework/decls/types/DeclTable.h"
#include "renderer/RenderEffect.h"
#include "renderer/model/RenderModel.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/support/DeclMemoryFiles.h"

namespace {

constexpr int kBatch = 1024;

// The running effects of the particle benchmarks.
const char* const BENCH_EFFECTS =
    "effect full { spawner a { count 2048, 2048 sprite { duration 100, 100 start { position { box -50, -50, -50, 50, "
    "50, 50 } size { point 4, 4 } } } } }\n"
    "effect sorted { spawner a { count 2048, 2048 depthsort sprite { duration 100, 100 start { position { box -50, "
    "-50, -50, 50, 50, 50 } size { point 4, 4 } } } } }\n"
    "effect five { spawner a { count 500, 500 sprite { duration 100, 100 start { position { box -50, -50, -50, 50, "
    "50, 50 } } } } }\n"
    "effect worst { spawner a { count 1, 1 electricity { duration 100, 100 fork 16 forkMins -200, -200, -200 "
    "forkMaxs 200, 200, 200 jitterSize 4, 4, 4 start { length { point 800, 0, 0 } } } } }\n";

const kyDeclTable* Ramp() {
  static const kyDeclTable* table = [] {
    kyDeclMemoryFiles& files = kyDeclMemoryFiles::Start();
    files.AddFile("tables/bench.tbl", "table ramp { { 0, 0.7, 1, 0.7, 0, -0.7, -1, -0.7 } }\n"
                                      "table linear { clamp { 0, 1 } }\ntable halfsintable { { 0, 1, 0 } }\n");
    files.LoadAndParse("tables/bench.tbl");
    bseManagerLocal.Init();
    // The effect variables at their defaults, as a running engine has them.
    for (kyCVar* cvar : {&bse_enabled, &bse_render, &bse_detailLevel, &bse_physics, &bse_debris, &bse_rateLimit,
                         &bse_rateCost, &r_sortParticles, &bse_maxDecalDistance}) {
      cvarSystemLocal.Register(cvar);
    }
    files.AddFile("effects/bench.effect", BENCH_EFFECTS);
    files.LoadAndParse("effects/bench.effect");
    return static_cast<const kyDeclTable*>(
        declManager->FindType(declManager->GetDeclTypeHandles().table, "ramp", false));
  }();
  return table;
}

// The ramp in count mode, rate 2 and offset 0.25 on every component: the fast path.
woEnvParms RampEnvelope() {
  woEnvParms env;
  env.Init();
  env.table = Ramp();
  for (int c = 0; c < 3; ++c) {
    env.rate[c] = 2.0f;
    env.offset[c] = 0.25f;
  }
  env.Finish();
  return env;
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
  const woEnvParms env = RampEnvelope();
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
  const woEnvParms env = RampEnvelope();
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

const woDeclEffect* BenchEffect(const char* name) {
  Ramp();
  return static_cast<const woDeclEffect*>(declManager->FindType(declManager->GetDeclTypeHandles().effect, name, false));
}

// One running effect of a definition of its own, serviced once so its particles live.
struct kyBenchEffect {
  explicit kyBenchEffect(const char* name) {
    def.index = 0;
    def.record.effect = BenchEffect(name);
    for (int i = 0; i < 3; ++i) def.record.axis[i][i] = 1.0f;
    def.record.values[REFV_ATTENUATION_SCALE] = 1.0f;
    for (int i = 0; i < 5; ++i) def.record.shaderParms[i] = 1.0f;
    bseManagerLocal.PlayEffect(&def, 0.0f);
    Service(0.01f);
    view.origin[0] = 500.0f;
    view.axis[0][0] = -1.0f;
    view.axis[1][1] = 1.0f;
    view.axis[2][2] = 1.0f;
  }
  ~kyBenchEffect() { bseManagerLocal.FreeEffect(&def); }
  void Service(float t) {
    def.time = static_cast<int>(t * 1000.0f);
    bool update = false;
    bseManagerLocal.ServiceEffect(&def, t, update);
  }
  kyRenderModel* Render(float t) {
    def.effectModel = def.instance->Render(def.effectModel, def.record, view, t);
    return def.effectModel;
  }
  woRenderEffectLocal def;
  renderView_t view = {};
};

// The depth sorts' reference: each particle's squared distance from the view paired with it, the
// pairs put in order by std::sort.
void SortByDistance(const std::vector<woParticle*>& order, const kyVec3& view,
                    std::vector<std::pair<float, woParticle*>>& pairs) {
  for (size_t i = 0; i < order.size(); ++i) pairs[i] = {(order[i]->lastPosition - view).LengthSqr(), order[i]};
  std::sort(pairs.begin(), pairs.end(),
            [](const std::pair<float, woParticle*>& a, const std::pair<float, woParticle*>& b) {
              return a.first < b.first;
            });
  benchmark::DoNotOptimize(pairs.data());
}

// A "depthsort" segment's depth sort of its 2048 live sprites against std::sort of the same
// (distance, pointer) pairs; range(0) 1 starts from the sorted order, 0 from a shuffled one.
void DepthSort_paired(benchmark::State& state) {
  kyBenchEffect e("sorted");
  woSegment& segment = e.def.instance->GetSegment(0);
  const int n = segment.NumLive();
  const bool sorted = state.range(0) != 0;
  std::vector<woParticle*> order(static_cast<size_t>(n));
  std::vector<float> distance(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) distance[static_cast<size_t>(i)] = static_cast<float>(i);
  if (!sorted) {
    kyMath::randomSeed = 5;
    for (int i = n - 1; i > 0; --i) std::swap(distance[static_cast<size_t>(i)], distance[static_cast<size_t>(kyMath::RandomInt(0, i))]);
  }
  // Positions along x in list order: the sorted case starts nearest first.
  const auto place = [&] {
    for (int i = 0; i < n; ++i) {
      woParticle* p = segment.LiveParticle(i);
      order[static_cast<size_t>(i)] = p;
      segment.SetLivePosition(i, kyVec3(distance[static_cast<size_t>(i)], 0.0f, 0.0f));
    }
  };
  place();
  const kyVec3 view(-1.0f, 0.0f, 0.0f);
  std::vector<std::pair<float, woParticle*>> pairs(static_cast<size_t>(n));
  // A sorted list stays as it is; a shuffled one is shuffled again, untimed, before each sort.
  RunPairedMediansPrepared(
      state, 9,
      [&] {
        if (!sorted) place();
      },
      [&] {
        segment.DepthSort(view);
        benchmark::DoNotOptimize(segment.activeList);
      },
      [&] { SortByDistance(order, view, pairs); });
  state.SetItemsProcessed(state.iterations() * n);
}

// The floor of a sortedness test that reads each record: one word of each live particle's last
// position read in list order, against the same std::sort as above of the list in order.
void DepthSortFloor(benchmark::State& state) {
  kyBenchEffect e("full");
  woSegment& segment = e.def.instance->GetSegment(0);
  const int n = segment.NumLive();
  std::vector<woParticle*> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    order[static_cast<size_t>(i)] = segment.LiveParticle(i);
    order[static_cast<size_t>(i)]->lastPosition = kyVec3(static_cast<float>(i), 0.0f, 0.0f);
  }
  const kyVec3 view(-1.0f, 0.0f, 0.0f);
  std::vector<std::pair<float, woParticle*>> pairs(static_cast<size_t>(n));
  RunPairedMedians(
      state, 9,
      [&] {
        // Four accumulators of the bits, so that no chain of additions sets the pace.
        uint32_t sum[4] = {0, 0, 0, 0};
        for (size_t i = 0; i + 4 <= order.size(); i += 4) {
          for (size_t k = 0; k < 4; ++k) {
            uint32_t bits;
            std::memcpy(&bits, &order[i + k]->lastPosition.x, sizeof(bits));
            sum[k] ^= bits;
          }
        }
        benchmark::DoNotOptimize(sum);
      },
      [&] { SortByDistance(order, view, pairs); });
  state.SetItemsProcessed(state.iterations() * n);
}

// The particle pass over 100 000 live sprites (49 segments of 2048) against a plain loop over
// arrays of their death times doing the same test and count.
void UpdatePass(benchmark::State& state) {
  std::vector<std::unique_ptr<kyBenchEffect>> effects;
  for (int i = 0; i < 49; ++i) effects.emplace_back(new kyBenchEffect("full"));
  std::vector<float> deaths;
  for (auto& e : effects) {
    for (const woParticle* p = e->def.instance->GetSegment(0).GetActiveList(); p; p = p->next) deaths.push_back(p->deathTime);
  }
  const float t = 1.0f;
  int count = 0;
  RunPairedMedians(
      state, 9,
      [&] {
        for (auto& e : effects) e->def.instance->GetSegment(0).Update(e->def.instance, t);
        benchmark::DoNotOptimize(effects[0]->def.instance->GetSegment(0).mActiveCount);
      },
      [&] {
        count = 0;
        for (float death : deaths) count += t >= death - 0.002f ? 0 : 1;
        benchmark::DoNotOptimize(count);
      });
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(deaths.size()));
}

// Drawing 2048 sprites into the effect's surface against copying their 140 bytes of vertexes and
// indexes each.
void SpriteRender(benchmark::State& state) {
  kyBenchEffect e("full");
  e.Render(0.5f);
  const int n = BSE_MAX_PARTICLES;
  std::vector<uint8_t> source(static_cast<size_t>(n) * 140, 7), destination(source.size());
  RunPairedMedians(
      state, 9,
      [&] { benchmark::DoNotOptimize(e.Render(0.5f)); },
      [&] {
        for (int i = 0; i < n; ++i) std::memcpy(&destination[static_cast<size_t>(i) * 140], &source[static_cast<size_t>(i) * 140], 140);
        benchmark::DoNotOptimize(destination.data());
      });
  state.SetItemsProcessed(state.iterations() * n);
}

// The memory floor of drawing those sprites: every byte of each live record read in list order and
// its 140 bytes of vertexes and indexes written into the effect's surface, with no evaluation,
// against the same copy as above.
void SpriteRenderFloor(benchmark::State& state) {
  kyBenchEffect e("full");
  e.Render(0.5f);
  woSegment& segment = e.def.instance->GetSegment(0);
  triSurface_t* tri = e.def.effectModel->Surface(segment.surfaceIndex)->geometry;
  const int n = segment.NumLive();
  std::vector<uint8_t> source(static_cast<size_t>(n) * 140, 7), destination(source.size());
  RunPairedMedians(
      state, 9,
      [&] {
        for (int i = 0; i < n; ++i) {
          const uint8_t* record = reinterpret_cast<const uint8_t*>(segment.LiveParticle(i));
          uint64_t sum[2] = {0, 0};
          size_t b = 0;
          for (; b + 16 <= sizeof(woSpriteParticle); b += 16) {
            uint64_t w[2];
            std::memcpy(w, record + b, 16);
            sum[0] += w[0];
            sum[1] += w[1];
          }
          // The record's last bytes, short of a whole 16 (its size is a multiple of 8, not of 16).
          if (b < sizeof(woSpriteParticle)) {
            uint64_t w[2] = {0, 0};
            std::memcpy(w, record + b, sizeof(woSpriteParticle) - b);
            sum[0] += w[0];
            sum[1] += w[1];
          }
          uint8_t* v = reinterpret_cast<uint8_t*>(tri->verts + 4 * i);
          for (int k = 0; k < 8; ++k) std::memcpy(v + 16 * k, sum, 16);
          std::memcpy(tri->indexes + 6 * i, sum, 12);
        }
        benchmark::DoNotOptimize(tri->verts);
      },
      [&] {
        for (int i = 0; i < n; ++i) std::memcpy(&destination[static_cast<size_t>(i) * 140], &source[static_cast<size_t>(i) * 140], 140);
        benchmark::DoNotOptimize(destination.data());
      });
  state.SetItemsProcessed(state.iterations() * n);
}

// A burst of 2048 sprites spawned from box domains (no reference).
void SpawnBurst(benchmark::State& state) {
  kyBenchEffect e("full");
  woSegment& segment = e.def.instance->GetSegment(0);
  float t = 0.02f;
  for (auto _ : state) {
    segment.Restart(e.def.instance, t);
    segment.Update(e.def.instance, t + 1000.0f);  // every particle back to the free list
    segment.Check(e.def.instance, t, 0.0f);
    benchmark::DoNotOptimize(segment.activeList);
    t += 0.01f;
  }
  state.SetItemsProcessed(state.iterations() * BSE_MAX_PARTICLES);
}

// The worst bolt, 16 forks of 50 steps, against a plain loop writing as many vertexes and indexes.
void WorstBolt(benchmark::State& state) {
  kyBenchEffect e("worst");
  woElectricityParticle* bolt = static_cast<woElectricityParticle*>(e.def.instance->GetSegment(0).GetActiveList());
  const woParticleTemplate* pt = &e.def.record.effect->GetSegment(0).particle;
  std::vector<kyDrawVert> verts(20000), copy(20000);
  std::vector<uint16_t> indexes(60000), copyIndexes(60000);
  triSurface_t tri = {};
  tri.verts = verts.data();
  tri.indexes = indexes.data();
  tri.vertsCapacity = static_cast<int>(verts.size());
  tri.indexesCapacity = static_cast<int>(indexes.size());
  const woParticleView view = {kyVec3(500.0f, 0.0f, 0.0f), kyVec3(0.0f, 1.0f, 0.0f), kyVec3(0.0f, 0.0f, 1.0f)};
  bolt->Update(pt, 0.5f);
  tri.numVerts = tri.numIndexes = 0;
  bolt->Render(e.def.instance, pt, view, &tri, 0.5f, 1.0f);
  const int numVerts = tri.numVerts, numIndexes = tri.numIndexes;
  RunPairedMedians(
      state, 9,
      [&] {
        tri.numVerts = tri.numIndexes = 0;
        bolt->Render(e.def.instance, pt, view, &tri, 0.5f, 1.0f);
        benchmark::DoNotOptimize(tri.numVerts);
      },
      [&] {
        for (int i = 0; i < numVerts; ++i) {
          copy[i].position = kyVec3(static_cast<float>(i), 1.0f, 2.0f);
          std::memcpy(copy[i].color, &i, 4);
          copy[i].texCoord[0] = static_cast<int16_t>(i);
          copy[i].texCoord[1] = 0;
        }
        for (int i = 0; i < numIndexes; ++i) copyIndexes[i] = static_cast<uint16_t>(i >> 1);
        benchmark::DoNotOptimize(copy.data());
        benchmark::DoNotOptimize(copyIndexes.data());
      });
  state.counters["vertexes"] = numVerts;
  state.counters["indexes"] = numIndexes;
}

// A frame of 200 effects of 500 sprites each, serviced and drawn, against copying their vertex and
// index bytes.
void ManyEffects(benchmark::State& state) {
  std::vector<std::unique_ptr<kyBenchEffect>> effects;
  for (int i = 0; i < 200; ++i) effects.emplace_back(new kyBenchEffect("five"));
  const size_t bytes = 200u * 500u * 140u;
  std::vector<uint8_t> source(bytes, 3), destination(bytes);
  float t = 0.5f;
  RunPairedMedians(
      state, 5,
      [&] {
        t += 0.016f;
        for (auto& e : effects) {
          e->Service(t);
          e->Render(t);
        }
      },
      [&] {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
      });
}

}  // namespace

BENCHMARK(Evaluate3_paired)->Name("Envelope/Evaluate3Fast/paired")->UseManualTime();

BENCHMARK(Evaluate3_ky)->Name("Envelope/Evaluate3Fast/ky");
BENCHMARK(Evaluate3_ref)->Name("Envelope/Evaluate3Fast/ref");
BENCHMARK(Draw_ky)->Name("SpawnDomain/Draw3/ky")->Apply(Shapes);
BENCHMARK(Draw_ref)->Name("SpawnDomain/Draw3/ref")->Apply(Shapes);
BENCHMARK(DepthSort_paired)->Name("Segment/DepthSort2048/paired")->Arg(0)->Arg(1)->UseManualTime();
BENCHMARK(DepthSortFloor)->Name("Segment/DepthSortFloor2048/paired")->UseManualTime();
BENCHMARK(UpdatePass)->Name("Particles/UpdatePass100k/paired")->UseManualTime();
BENCHMARK(SpriteRender)->Name("Particles/SpriteRender2048/paired")->UseManualTime();
BENCHMARK(SpriteRenderFloor)->Name("Particles/SpriteRenderFloor2048/paired")->UseManualTime();
BENCHMARK(SpawnBurst)->Name("Particles/SpawnBurst2048");
BENCHMARK(WorstBolt)->Name("Particles/WorstBolt/paired")->UseManualTime();
BENCHMARK(ManyEffects)->Name("Effects/Frame200x500/paired")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
