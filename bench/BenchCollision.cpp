// Collision queries over one triangle soup (a 4096-unit height field of 32k triangles, 2000 boxes
// and a round room) compiled as a map's world, ours beside Bullet over the same triangles: point
// translations against ray tests, box translations against convex sweeps, box rotations against
// continuous convex casts on the triangles under the turn, the box position test and contacts at
// rest against contact tests; point contents alone; eight query threads against one; and the heap
// allocations a query makes, counted by the program's own malloc (the goal is none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "bench/BenchCollisionEnv.h"
#include "bench/BenchCollisionRefs.h"
#include "bench/PairedTiming.h"
#include "collision/CollisionCompile.h"
#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/math/Rotation.h"
#include "renderer/ModelManager.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/collision/CollisionSoup.h"

// Every block the program takes from the C heap, counted.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}
namespace {
std::atomic<long> heapBlocks{0};
}
extern "C" {
void* malloc(size_t size) {
  heapBlocks.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
  heapBlocks.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
  heapBlocks.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) {
  heapBlocks.fetch_add(1, std::memory_order_relaxed);
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }
int posix_memalign(void** out, size_t alignment, size_t size) {
  *out = memalign(alignment, size);
  return *out ? 0 : 12;
}
void free(void* block) { __libc_free(block); }
}

namespace {

constexpr float WORLD = 4096.0f;
// The player box (-16 -16 0)-(16 16 72) seen from its centre, for Bullet.
const float PLAYER_HALF[3] = {16, 16, 36};

float Ground(float x, float y) {
  return 40.0f * std::sin(x * 0.0031f) * std::cos(y * 0.0023f) + 25.0f * std::sin((x + y) * 0.011f);
}

// The soup compiled as the world of a map, for ours, and the same triangles for Bullet. The map's
// world holds the soup as a render model placed in it, so the map compiler converts its triangles,
// splits the world into pieces (one model holds at most 32767 edges) and finishes each piece, as it
// does for a map's meshes.
struct Scene {
  Scene() {
    kyBenchCollisionEnv& env = BenchCollisionEnv();
    manager.Init();
    manager.RegisterThread();
    const int tiles = 128;  // 128 x 128 tiles of 32 units, two triangles each
    const float step = WORLD / tiles;
    std::vector<std::vector<kyVec3>> faces;
    for (int i = 0; i < tiles; i++) {
      for (int j = 0; j < tiles; j++) {
        const float x0 = i * step, y0 = j * step, x1 = x0 + step, y1 = y0 + step;
        const kyVec3 a(x0, y0, Ground(x0, y0)), b(x1, y0, Ground(x1, y0)), c(x1, y1, Ground(x1, y1)),
            d(x0, y1, Ground(x0, y1));
        faces.push_back({a, b, c});
        faces.push_back({a, c, d});
      }
    }
    std::mt19937 random(2000);
    std::uniform_real_distribution<float> at(64, WORLD - 160), size(16, 80);
    for (int i = 0; i < 2000; i++) {
      const float x = std::floor(at(random)), y = std::floor(at(random));
      const kyVec3 lo(x, y, std::floor(Ground(x, y)) - 8);
      CollisionAddBox(faces, lo, lo + kyVec3(std::floor(size(random)), std::floor(size(random)), std::floor(size(random))));
    }
    for (auto& f : CollisionRoom(24, 300, 200)) {
      for (kyVec3& v : f) v += kyVec3(1024, 1024, 300);
      faces.push_back(f);
    }
    // Each polygon as a fan of triangles, for both.
    for (const auto& f : faces) {
      for (size_t k = 1; k + 1 < f.size(); k++) {
        for (const kyVec3* v : {&f[0], &f[k], &f[k + 1]}) {
          indexes.push_back(static_cast<int>(verts.size() / 3));
          verts.insert(verts.end(), {v->x, v->y, v->z});
        }
      }
    }
    // The render model: surfaces of at most 21845 triangles (16-bit indexes), wound as the
    // renderer winds front faces (clockwise seen from the front).
    render = renderModelManager->AllocModel();
    render->InitEmpty("models/bench_soup.obj");
    const int numTris = static_cast<int>(indexes.size() / 3);
    for (int first = 0, id = 0; first < numTris; first += 21845, id++) {
      const int n = std::min(21845, numTris - first);
      triSurface_t* tri = render->AllocSurfaceTriangles(3 * n, 3 * n);
      tri->numVerts = tri->numIndexes = 3 * n;
      for (int t = 0; t < n; t++) {
        for (int k = 0; k < 3; k++) {
          const float* v = &verts[static_cast<size_t>(indexes[static_cast<size_t>(3 * (first + t) + (3 - k) % 3)]) * 3];
          tri->verts[3 * t + k] = kyDrawVert{};
          tri->verts[3 * t + k].position = kyVec3(v[0], v[1], v[2]);
          tri->indexes[3 * t + k] = static_cast<uint16_t>(3 * t + k);
        }
      }
      tri->bounds.Clear();
      for (int k = 0; k < 3 * n; k++) tri->bounds.AddPoint(tri->verts[k].position);
      render->AddSurface(modelSurface_t{id, &env.materials.material, tri});
    }
    renderModelManager->AddModel(render);
    collisionCompileRequest_t request;
    request.entities.Append(collisionCompileEntity_t());
    collisionCompileEntity_t& world = request.entities[0];
    world.bounds.Clear();
    for (size_t k = 0; k + 2 < verts.size(); k += 3) world.bounds.AddPoint(kyVec3(verts[k], verts[k + 1], verts[k + 2]));
    collisionModelRef_t ref;
    ref.name = "models/bench_soup.obj";
    ref.origin = vec3_zero;
    ref.axis = mat3_identity;
    ref.contentsAdd = ref.contentsRemove = 0;
    world.modelRefs.Append(ref);
    request.fileName = "maps/bench_soup";
    manager.CompileMapCollision(request);
    for (kyCollisionModelLocal* m : manager.GetModels()) models.push_back(m);
    bullet = RefCollisionBuild(verts.data(), static_cast<int>(verts.size() / 3), indexes.data(), numTris, PLAYER_HALF);
    player.SetupBox(kyBounds(kyVec3(-16, -16, 0), kyVec3(16, 16, 72)));
  }
  ~Scene() {
    RefCollisionFree(bullet);
    models.clear();
    manager.PurgeModels();
    manager.UnregisterThread();
    manager.Shutdown();
    renderModelManager->RemoveModel(render);
    delete render;
  }
  // The nearest hit over the pieces whose bounds the movement's box reaches.
  float Translate(trace_t& tr, const kyVec3& start, const kyVec3& end, const kyTraceModel* trm) {
    kyBounds swept;
    swept.Clear();
    swept.AddPoint(start);
    swept.AddPoint(end);
    if (trm) {
      swept[0] += trm->bounds[0];
      swept[1] += trm->bounds[1];
    }
    swept.ExpandSelf(1.0f);  // the clip distance
    float best = 1.0f;
    for (kyCollisionModelLocal* model : models) {
      if (!swept.IntersectsBounds(model->bounds)) continue;
      trace_t one;
      manager.Translation(&one, start, end, trm, mat3_identity, -1, model, vec3_zero, mat3_identity);
      if (one.fraction < best) {
        best = one.fraction;
        tr = one;
      }
    }
    tr.fraction = best;
    return best;
  }

  kyCollisionModelManagerLocal manager;
  kyRenderModel* render = nullptr;
  std::vector<kyCollisionModelLocal*> models;  // the world's pieces, packed
  std::vector<float> verts;
  std::vector<int> indexes;
  RefCollisionWorld* bullet = nullptr;
  kyTraceModel player;
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

struct Segment {
  kyVec3 start, end;
};

// Segments of the length over the soup, starting above the ground and heading down at various slopes.
std::vector<Segment> Segments(float length, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> xy(200, WORLD - 200), up(10, 150), unit(-1, 1);
  std::vector<Segment> out;
  for (int i = 0; i < 4096; i++) {
    const float x = xy(random), y = xy(random);
    const kyVec3 start(x, y, Ground(x, y) + up(random));
    kyVec3 dir(unit(random), unit(random), -0.1f - 0.6f * std::fabs(unit(random)));
    dir.Normalize();
    out.push_back({start, start + length * dir});
  }
  return out;
}

// Runs the query on each item in turn; reports the mean of what it returns under the name and, for
// ours, the heap blocks the queries took.
template <typename Item, typename Query>
void Measure(benchmark::State& state, const std::vector<Item>& items, const char* what, bool ours,
             const Query& query) {
  size_t i = 0;
  long total = 0;
  const long before = heapBlocks.load();
  for (auto _ : state) total += query(items[i++ % items.size()]);
  if (ours) state.counters["heap_blocks"] = static_cast<double>(heapBlocks.load() - before);
  state.counters[what] = static_cast<double>(total) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}

void PointsOurs(benchmark::State& state) {
  Scene& scene = TheScene();
  Measure(state, Segments(static_cast<float>(state.range(0)), 1), "hit_rate", true, [&](const Segment& s) {
    trace_t tr{};
    return scene.Translate(tr, s.start, s.end, nullptr) < 1.0f;
  });
}

void PointsBullet(benchmark::State& state) {
  Scene& scene = TheScene();
  Measure(state, Segments(static_cast<float>(state.range(0)), 1), "hit_rate", false, [&](const Segment& s) {
    float normal[3];
    return RefCollisionRay(scene.bullet, &s.start.x, &s.end.x, normal) >= 0.0f;
  });
}

// Ours and Bullet's ray tests in turn over all the segments, in alternating order, so that both
// meet the same load of a shared machine, where runs of their own would each catch a different
// one. Each turn starts with the caches the other side's turn left: its segments reach most of the
// soup, so both sides run slower paired than alone (Bullet's by rather more than ours), alike for
// both. The iteration time is ours; the reference's is the paired counter.
void PointsPaired(benchmark::State& state) {
  Scene& scene = TheScene();
  const std::vector<Segment> segments = Segments(static_cast<float>(state.range(0)), 1);
  const size_t BATCH = segments.size();
  long hits[2] = {0, 0};
  double referenceSeconds = 0;
  const long before = heapBlocks.load();
  const auto run = [&](bool ours) {
    for (size_t k = 0; k < BATCH; k++) {
      const Segment& s = segments[k];
      if (ours) {
        trace_t tr{};
        hits[0] += scene.Translate(tr, s.start, s.end, nullptr) < 1.0f;
      } else {
        float normal[3];
        hits[1] += RefCollisionRay(scene.bullet, &s.start.x, &s.end.x, normal) >= 0.0f;
      }
    }
  };
  bool oursFirst = true;
  for (auto _ : state) {
    const double start = Seconds();
    run(oursFirst);
    const double middle = Seconds();
    run(!oursFirst);
    const double end = Seconds();
    state.SetIterationTime(oursFirst ? middle - start : end - middle);
    referenceSeconds += oursFirst ? end - middle : middle - start;
    oursFirst = !oursFirst;
  }
  const double queries = static_cast<double>(state.iterations()) * BATCH;
  state.counters["heap_blocks"] = static_cast<double>(heapBlocks.load() - before);
  state.counters["hit_rate"] = static_cast<double>(hits[0]) / queries;
  state.counters["ref_hit_rate"] = static_cast<double>(hits[1]) / queries;
  state.counters["paired_ref_seconds"] = referenceSeconds / static_cast<double>(state.iterations());
  state.SetItemsProcessed(static_cast<int64_t>(queries));
}

// Where both hit one polygon that the ray does not graze, our point stops 0.5 in front of Bullet's
// hit along the polygon's normal; the share of such rays that agree within 0.01 is reported.
void PointsAgreement(benchmark::State& state) {
  Scene& scene = TheScene();
  long compared = 0, agreed = 0;
  for (auto _ : state) {
    for (float length : {64.0f, 512.0f, 4096.0f}) {
      for (const Segment& s : Segments(length, 1)) {
        trace_t tr{};
        float normal[3];
        const float ours = scene.Translate(tr, s.start, s.end, nullptr);
        const float theirs = RefCollisionRay(scene.bullet, &s.start.x, &s.end.x, normal);
        // Rays that start within the clip distance stay at the start; where another polygon lies
        // within the clip distance of Bullet's along the ray, ours stops in front of that one.
        if (ours <= 0.0f || ours >= 1.0f || theirs < 0.0f) continue;
        if (tr.c.normal * kyVec3(normal[0], normal[1], normal[2]) < 0.999f) continue;
        const kyVec3 dir = s.end - s.start;
        const float slope = -(tr.c.normal * dir) / dir.Length();
        if (slope < 0.05f) continue;  // grazing
        compared++;
        const kyVec3 hit = s.start + theirs * dir;
        agreed += std::fabs(tr.c.normal * (tr.endpos - hit) - 0.5f) <= 0.01f;
      }
    }
  }
  state.counters["compared"] = static_cast<double>(compared);
  state.counters["agree%"] = compared ? 100.0 * static_cast<double>(agreed) / static_cast<double>(compared) : 0.0;
  if (compared && agreed * 1000 < compared * 999) state.SkipWithError("points disagree with Bullet's ray test");
}

void BoxesOurs(benchmark::State& state) {
  Scene& scene = TheScene();
  Measure(state, Segments(static_cast<float>(state.range(0)), 2), "hit_rate", true, [&](const Segment& s) {
    trace_t tr{};
    return scene.Translate(tr, s.start, s.end, &scene.player) < 1.0f;
  });
}

void BoxesBullet(benchmark::State& state) {
  Scene& scene = TheScene();
  const kyVec3 centre(0, 0, PLAYER_HALF[2]);
  Measure(state, Segments(static_cast<float>(state.range(0)), 2), "hit_rate", false, [&](const Segment& s) {
    const kyVec3 a = s.start + centre, b = s.end + centre;
    return RefCollisionBoxSweep(scene.bullet, &a.x, &b.x) < 1.0f;
  });
}

// Where the box moves start (10 to 150 units above the ground): most are free, some lie in or
// against the boxes standing on it. A box position test asks whether a box fits, so its positions
// mix both answers.
std::vector<kyVec3> PositionBoxes() {
  std::vector<kyVec3> out;
  for (const Segment& s : Segments(64, 2)) out.push_back(s.start);
  return out;
}

// Boxes resting on or near the ground, for the contacts at rest: nearly all touch it or cut into
// it; few are free.
std::vector<kyVec3> RestingBoxes() {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> xy(200, WORLD - 200), dz(-4, 4);
  std::vector<kyVec3> out;
  for (int i = 0; i < 4096; i++) {
    const float x = xy(random), y = xy(random);
    out.push_back(kyVec3(x, y, Ground(x, y) + dz(random)));
  }
  return out;
}

// Each piece the box's bounds reach, until one holds contents there.
int PositionOurs(Scene& scene, const kyVec3& at) {
  kyBounds b(at + scene.player.bounds[0], at + scene.player.bounds[1]);
  for (kyCollisionModelLocal* piece : scene.models) {
    if (!b.IntersectsBounds(piece->bounds)) continue;
    trace_t tr;
    if (const int c = scene.manager.PositionTest(&tr, at, &scene.player, mat3_identity, -1, piece, vec3_zero,
                                                 mat3_identity)) {
      return c;
    }
  }
  return 0;
}

void PositionTestOurs(benchmark::State& state) {
  Scene& scene = TheScene();
  Measure(state, PositionBoxes(), "solid_rate", true, [&](const kyVec3& at) { return PositionOurs(scene, at) != 0; });
}

void PositionTestBullet(benchmark::State& state) {
  Scene& scene = TheScene();
  Measure(state, PositionBoxes(), "solid_rate", false, [&](const kyVec3& at) {
    const kyVec3 c = at + kyVec3(0, 0, PLAYER_HALF[2]);
    return RefCollisionBoxContacts(scene.bullet, &c.x) != 0;
  });
}

void ContactsOurs(benchmark::State& state) {
  Scene& scene = TheScene();
  contactInfo_t contacts[32];
  Measure(state, RestingBoxes(), "contacts", true, [&](const kyVec3& at) {
    kyBounds b(at + scene.player.bounds[0], at + scene.player.bounds[1]);
    b.ExpandSelf(1.0f);
    int found = 0;
    for (kyCollisionModelLocal* piece : scene.models) {
      if (!b.IntersectsBounds(piece->bounds)) continue;
      found += scene.manager.Contacts(contacts, 32, at, nullptr, 1.0f, &scene.player, mat3_identity, -1, piece,
                                      vec3_zero, mat3_identity);
    }
    return found;
  });
}

void ContactsBullet(benchmark::State& state) {
  Scene& scene = TheScene();
  Measure(state, RestingBoxes(), "contacts", false, [&](const kyVec3& at) {
    const kyVec3 c = at + kyVec3(0, 0, PLAYER_HALF[2]);
    return RefCollisionBoxContacts(scene.bullet, &c.x);
  });
}

// The soup holds no brushes, so every point answers 0 after its walk from the leaf to the root.
void PointContents(benchmark::State& state) {
  Scene& scene = TheScene();
  const std::vector<kyVec3> points = RestingBoxes();
  size_t i = 0;
  int any = 0;
  for (auto _ : state) {
    const kyVec3& p = points[i++ % points.size()];
    any |= scene.manager.Contents(p, nullptr, mat3_identity, -1, scene.models[i % scene.models.size()], vec3_zero,
                                  mat3_identity);
  }
  benchmark::DoNotOptimize(any);
  state.SetItemsProcessed(state.iterations());
}

// The calling thread and count - 1 registered query threads, started once, sweep each round's box
// movements together: they take them in chunks from a shared counter, so a thread the scheduler
// holds back leaves its share to the others, and a round costs no thread start, registration or
// check-cache allocation. The chunks shrink towards a round's end, so that the threads finish
// about together instead of waiting on the last one's chunk; a thread that has finished watches
// for the next round (the helpers) or for the others' end (the caller) a while before it sleeps,
// so rounds that follow one another start and end without wake-ups. One thread is the caller
// alone, with the same chunks. A pool that does arithmetic only (`ARITHMETIC`) makes each move a
// fixed run of register arithmetic instead of a sweep, and one that reads (`READS`) a fixed chain of
// dependent reads from a shared table that stays in a core's second-level cache, as the sweeps'
// reads of the shared tree mostly do: what the machine itself gives eight threads of each kind.
class QueryThreads {
public:
  enum work_t { SWEEPS, ARITHMETIC, READS };
  QueryThreads(Scene& scene, int count, work_t work = SWEEPS)
      : scene(scene), work(work), cpu(static_cast<size_t>(count)) {
    for (int t = 1; t < count; t++) workers.emplace_back([this, t] { Work(t); });
    std::unique_lock<std::mutex> hold(lock);
    started.wait(hold, [&] { return registered == static_cast<int>(workers.size()); });
  }
  ~QueryThreads() {
    {
      std::lock_guard<std::mutex> hold(lock);
      stopping.store(true, std::memory_order_relaxed);
      generation.fetch_add(1, std::memory_order_release);
    }
    started.notify_all();
    for (std::thread& w : workers) w.join();
  }
  // The processor time the threads spent sweeping, over all rounds; not while a round runs.
  double CpuSeconds() const {
    double sum = 0;
    for (const threadTime_t& t : cpu) sum += t.seconds;
    return sum;
  }
  // Sweeps segments[i % size] for i below moves over all threads and returns when all are done.
  void Round(const std::vector<Segment>& round, int moves) {
    if (moves != plannedMoves) PlanChunks(moves);
    segments = &round;
    ticket.store(0, std::memory_order_relaxed);
    busy.store(static_cast<int>(workers.size()), std::memory_order_relaxed);
    {
      std::lock_guard<std::mutex> hold(lock);
      generation.fetch_add(1, std::memory_order_release);
    }
    started.notify_all();
    Sweep(0);
    // The others' last chunks are short: watched for, they end without a wake-up.
    if (!Watch([&] { return busy.load(std::memory_order_acquire) == 0; })) {
      std::unique_lock<std::mutex> hold(lock);
      finished.wait(hold, [&] { return busy.load(std::memory_order_acquire) == 0; });
    }
  }

private:
  static constexpr int CHUNK = 64;
  static constexpr int LAST_CHUNK = 4;
  // How long a finished thread watches before it sleeps.
  static constexpr double WATCH_SECONDS = 1e-3;
  struct alignas(64) threadTime_t {
    double seconds = 0;
  };
  static double ThreadSeconds() {
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
  }
  template <typename Done>
  static bool Watch(const Done& done) {
    const double until = Seconds() + WATCH_SECONDS;
    for (int k = 0;; k++) {
      if (done()) return true;
      if ((k & 63) == 63 && Seconds() > until) return false;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
  }
  // About as long as a box sweep on one core, in four independent chains of register arithmetic
  // that read no memory, seeded by the segment so that nothing is worked out once for all moves.
  static uint64_t Arithmetic(const Segment& s) {
    uint64_t a, b = 2, c = 3, d = 4;
    uint32_t bits;
    std::memcpy(&bits, &s.start.x, sizeof(bits));
    a = bits | 1u;
    for (int i = 0; i < 2500; i++) {
      a = a * 6364136223846793005ull + 1;
      b ^= b << 13;
      b ^= b >> 7;
      c += a ^ b;
      d = (d + c) * 3;
    }
    return a + b + c + d;
  }
  // About as long as a box sweep on one core: each read's place follows from the one before, in a
  // table of 256 KB that every thread reads and none writes.
  static uint32_t Reads(const Segment& s) {
    static const std::vector<uint32_t> table = [] {
      std::vector<uint32_t> t(1u << 16);
      std::mt19937 random(7);
      for (uint32_t& v : t) v = random();
      return t;
    }();
    uint32_t bits;
    std::memcpy(&bits, &s.start.x, sizeof(bits));
    uint32_t at = bits & 0xffffu, sum = 0;
    for (int i = 0; i < 1200; i++) {
      const uint32_t v = table[at];
      sum += v;
      at = (v ^ (at * 2654435761u)) & 0xffffu;
    }
    return sum;
  }
  // Chunks of CHUNK moves until each thread's share of what is left is smaller; from then on each
  // takes half its share, down to LAST_CHUNK.
  void PlanChunks(int moves) {
    const int threads = static_cast<int>(cpu.size());
    chunkStarts.clear();
    for (int first = 0; first < moves;) {
      chunkStarts.push_back(first);
      const int size = std::max(LAST_CHUNK, std::min(CHUNK, (moves - first) / (2 * threads)));
      first += std::min(size, moves - first);
    }
    chunkStarts.push_back(moves);
    plannedMoves = moves;
  }
  void Sweep(int thread) {
    const double start = ThreadSeconds();
    const int chunks = static_cast<int>(chunkStarts.size()) - 1;
    for (int c; (c = ticket.fetch_add(1, std::memory_order_relaxed)) < chunks;) {
      for (int k = chunkStarts[static_cast<size_t>(c)]; k < chunkStarts[static_cast<size_t>(c) + 1]; k++) {
        const Segment& s = (*segments)[static_cast<size_t>(k) % segments->size()];
        if (work == ARITHMETIC) {
          benchmark::DoNotOptimize(Arithmetic(s));
          continue;
        }
        if (work == READS) {
          benchmark::DoNotOptimize(Reads(s));
          continue;
        }
        trace_t tr{};
        scene.Translate(tr, s.start, s.end, &scene.player);
      }
    }
    cpu[static_cast<size_t>(thread)].seconds += ThreadSeconds() - start;
  }
  void Work(int thread) {
    scene.manager.RegisterThread();
    {
      std::lock_guard<std::mutex> hold(lock);
      registered++;
    }
    started.notify_all();
    long seen = 0;
    for (;;) {
      const auto next = [&] { return generation.load(std::memory_order_acquire) != seen; };
      if (!Watch(next)) {
        std::unique_lock<std::mutex> hold(lock);
        started.wait(hold, next);
      }
      seen = generation.load(std::memory_order_acquire);
      if (stopping.load(std::memory_order_relaxed)) break;
      Sweep(thread);
      if (busy.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::lock_guard<std::mutex> hold(lock);
        finished.notify_one();
      }
    }
    scene.manager.UnregisterThread();
  }

  Scene& scene;
  const work_t work;
  std::vector<std::thread> workers;
  std::vector<threadTime_t> cpu;  // by thread, the caller's first
  std::mutex lock;
  std::condition_variable started;   // a helper registered, a round began or the pool stops
  std::condition_variable finished;  // the helpers are done with a round
  std::vector<int> chunkStarts;      // and the end of the last
  int plannedMoves = -1;
  const std::vector<Segment>* segments = nullptr;
  alignas(64) std::atomic<int> ticket{0};
  alignas(64) std::atomic<long> generation{0};
  std::atomic<int> busy{0};
  std::atomic<bool> stopping{false};
  int registered = 0;
};

// The same box movements swept by several registered threads at once. Beside the time, the
// processor time a move took on its thread: when it stays that of one thread, the threads do not
// hold each other back, and a shortfall of the time ratio is the cores the machine had free,
// which "busy_cores" (the threads' processor time over the time the rounds took) tells.
void RunThreads(benchmark::State& state, int threads) {
  Scene& scene = TheScene();
  const std::vector<Segment> segments = Segments(256, 4);
  constexpr int MOVES = 32768;
  QueryThreads pool(scene, threads);
  const double start = Seconds();
  for (auto _ : state) pool.Round(segments, MOVES);
  const double elapsed = Seconds() - start;
  state.SetItemsProcessed(state.iterations() * MOVES);
  state.counters["thread_us_per_move"] =
      1e6 * pool.CpuSeconds() / static_cast<double>(state.iterations() * MOVES);
  state.counters["busy_cores"] = elapsed > 0 ? pool.CpuSeconds() / elapsed : 0.0;
}

void EightThreads(benchmark::State& state) { RunThreads(state, 8); }
void OneThread(benchmark::State& state) { RunThreads(state, 1); }

// Eight threads and one in turn, so that both meet the same load of a shared machine, where runs
// of their own catch different ones: a round of the eight sweeps every segment eight times and one
// of the one thread (alone, as above) sweeps each once, in about the same time. The iteration time
// is the eight's median round; the reference's, "paired_ref_seconds", eight times the one's. The
// eight's helpers sleep while the one sweeps, so each of their rounds starts with a wake-up.
void RunThreadsPaired(benchmark::State& state, QueryThreads::work_t work) {
  Scene& scene = TheScene();
  const std::vector<Segment> segments = Segments(256, 4);
  constexpr int MOVES = 32768;
  QueryThreads eight(scene, 8, work), one(scene, 1, work);
  RunPairedMedians(
      state, 8, [&] { eight.Round(segments, MOVES); },
      [&] { one.Round(segments, static_cast<int>(segments.size())); });
  const double scale = static_cast<double>(MOVES) / static_cast<double>(segments.size());
  state.counters["paired_ref_seconds"] = scale * state.counters["paired_ref_seconds"].value;
  const double pairs = 8.0 * static_cast<double>(state.iterations());
  state.counters["thread_us_per_move"] = 1e6 * eight.CpuSeconds() / (pairs * MOVES);
  state.counters["ref_us_per_move"] = 1e6 * one.CpuSeconds() / (pairs * static_cast<double>(segments.size()));
  state.SetItemsProcessed(state.iterations() * MOVES);
}

void EightThreadsPaired(benchmark::State& state) { RunThreadsPaired(state, QueryThreads::SWEEPS); }

// The same pairing with arithmetic, then with reads of a shared table, in place of the sweeps: how
// far eight threads of this machine go past one when they share nothing at all, and when they read
// what all of them read, as the sweeps read the tree; the ceilings of the figure above on the same
// run.
void EightThreadsArithmeticPaired(benchmark::State& state) { RunThreadsPaired(state, QueryThreads::ARITHMETIC); }
void EightThreadsReadsPaired(benchmark::State& state) { RunThreadsPaired(state, QueryThreads::READS); }

struct Turn {
  kyVec3 start;
  kyRotation rotation;
};

// Boxes above the ground turning: the self-test's quarter turn about y through the box's own
// origin, or turns of up to 170 degrees about random axes through points within 64 units.
std::vector<Turn> Turns(bool randomAxes) {
  std::mt19937 random(randomAxes ? 7 : 6);
  std::uniform_real_distribution<float> xy(200, WORLD - 200), up(2, 60), unit(-1, 1);
  std::normal_distribution<float> normal(0, 1);
  std::vector<Turn> out;
  for (int i = 0; i < 4096; i++) {
    const float x = xy(random), y = xy(random);
    const kyVec3 start(x, y, Ground(x, y) + up(random));
    if (!randomAxes) {
      out.push_back({start, kyRotation(start, kyVec3(0, 1, 0), 90.0f)});
      continue;
    }
    kyVec3 axis(normal(random), normal(random), normal(random));
    axis.Normalize();
    const kyVec3 pivot = start + kyVec3(unit(random), unit(random), unit(random)) * 64.0f;
    out.push_back({start, kyRotation(pivot, axis, unit(random) * 170.0f)});
  }
  return out;
}

// The earliest hit over the pieces that the sphere the box sweeps about the pivot reaches.
float Rotate(Scene& scene, const Turn& turn) {
  const kyVec3& pivot = turn.rotation.GetOrigin();
  const float reach = (turn.start - pivot).Length() + scene.player.bounds.GetRadius() + 1.0f;
  const kyBounds swept(pivot - kyVec3(reach, reach, reach), pivot + kyVec3(reach, reach, reach));
  float best = 1.0f;
  for (kyCollisionModelLocal* piece : scene.models) {
    if (!swept.IntersectsBounds(piece->bounds)) continue;
    trace_t one;
    scene.manager.Rotation(&one, turn.start, turn.rotation, &scene.player, mat3_identity, -1, piece, vec3_zero,
                           mat3_identity);
    if (one.fraction < best) best = one.fraction;
  }
  return best;
}

void RotationsOurs(benchmark::State& state) {
  Scene& scene = TheScene();
  Measure(state, Turns(state.range(0) != 0), "hit_rate", true,
          [&](const Turn& t) { return Rotate(scene, t) < 1.0f; });
}

// Bullet turns the box about its centre's path: the same motion, its angle measured the other way.
void RotationsBullet(benchmark::State& state) {
  Scene& scene = TheScene();
  Measure(state, Turns(state.range(0) != 0), "hit_rate", false, [&](const Turn& t) {
    const kyVec3 centre = t.start + kyVec3(0, 0, PLAYER_HALF[2]);
    const kyVec3& pivot = t.rotation.GetOrigin();
    const kyVec3& axis = t.rotation.GetVec();
    return RefCollisionBoxRotation(scene.bullet, &centre.x, &pivot.x, &axis.x, -t.rotation.GetAngle()) < 1.0f;
  });
}

}  // namespace

BENCHMARK(PointsOurs)->Name("CollisionPointTranslation/ky")->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(PointsBullet)->Name("CollisionPointTranslation/ref")->Arg(64)->Arg(512)->Arg(4096);
BENCHMARK(PointsPaired)->Name("CollisionPointTranslationPaired/ky")->Arg(64)->Arg(512)->Arg(4096)->UseManualTime();
BENCHMARK(PointsAgreement)->Name("CollisionPointAgreesWithRayTest")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BoxesOurs)->Name("CollisionBoxTranslation/ky")->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(BoxesBullet)->Name("CollisionBoxTranslation/ref")->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(PositionTestOurs)->Name("CollisionBoxPositionTest/ky");
BENCHMARK(PositionTestBullet)->Name("CollisionBoxPositionTest/ref");
BENCHMARK(ContactsOurs)->Name("CollisionBoxContactsAtRest/ky");
BENCHMARK(ContactsBullet)->Name("CollisionBoxContactsAtRest/ref");
BENCHMARK(PointContents)->Name("CollisionPointContents/ky");
// Arg 0: the self-test's quarter turns about y; 1: turns about random axes.
BENCHMARK(RotationsOurs)->Name("CollisionBoxRotation/ky")->Arg(0)->Arg(1);
BENCHMARK(RotationsBullet)->Name("CollisionBoxRotation/ref")->Arg(0)->Arg(1);
// Eight threads against one doing the same work.
BENCHMARK(EightThreads)->Name("CollisionBoxTranslationEightThreads/ky")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(OneThread)->Name("CollisionBoxTranslationEightThreads/ref")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(EightThreadsPaired)
    ->Name("CollisionBoxTranslationEightThreadsPaired/ky")
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(EightThreadsArithmeticPaired)
    ->Name("EightThreadsArithmeticPaired/ky")
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(EightThreadsReadsPaired)
    ->Name("EightThreadsReadsPaired/ky")
    ->UseManualTime()
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
