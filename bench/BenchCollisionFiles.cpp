// Collision data made and read: a generated world of about 50 MB loaded from its binary file
// beside Bullet's tree build over the same triangles (and a plain copy of the bytes), a map of
// 10 000 brushes compiled beside Bullet's build of the same faces, and the player box moved and
// turned in the sample map "cm_room" beside Bullet's convex sweeps and casts.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchCollisionEnv.h"
#include "bench/BenchCollisionRefs.h"
#include "collision/CollisionCompile.h"
#include "collision/CollisionModelManagerLocal.h"
#include "corelib/Lib.h"
#include "corelib/data/Dict.h"
#include "corelib/geometry/TraceModel.h"
#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "corelib/math/Rotation.h"
#include "framework/decls/DeclManager.h"
#include "tests/collision/CollisionMapBuilder.h"
#include "tests/tools/MapCollisionRequest.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestMaterial.h"

namespace {

const float PLAYER_HALF[3] = {16, 16, 36};

using Env = kyBenchCollisionEnv;
Env& TheEnv() { return BenchCollisionEnv(); }

// Every polygon of the models as a fan of triangles, wound anticlockwise seen from the front.
void Triangles(const kyList<kyCollisionModelLocal*>& models, std::vector<float>& verts, std::vector<int>& indexes) {
  for (const kyCollisionModelLocal* m : models) {
    for (int p = 0; p < m->numPolygons; p++) {
      const collisionPolygon_t& polygon = m->polygons[p];
      std::vector<kyVec3> corners;
      for (int i = 0; i < polygon.numEdges; i++) {
        corners.push_back(m->vertices[m->EdgeStartVertex(m->PolygonEdges(polygon)[i])]);
      }
      for (size_t k = 1; k + 1 < corners.size(); k++) {
        for (const kyVec3* v : {&corners[0], &corners[k], &corners[k + 1]}) {
          indexes.push_back(static_cast<int>(verts.size() / 3));
          verts.insert(verts.end(), {v->x, v->y, v->z});
        }
      }
    }
  }
}

// A field of planar cells 700 x 700 (about 50 MB of binary collision data), compiled once.
struct BigWorld {
  BigWorld() {
    Env& env = TheEnv();
    manager.Init();
    collisionCompileRequest_t request;
    request.entities.Append(collisionCompileEntity_t());
    collisionCompileEntity_t& world = request.entities[0];
    world.bounds.Clear();
    collisionPatch_t patch;
    patch.material = &env.materials.material;
    patch.width = patch.height = 700;
    for (int j = 0; j < 700; j++) {
      for (int i = 0; i < 700; i++) {
        kyDrawVert v{};
        v.position = kyVec3(-22400.0f + 64.0f * i, -22400.0f + 64.0f * j, 24.0f * (i & 1) + 16.0f * (j & 1));
        patch.verts.AppendDoubling(v);
        world.bounds.AddPoint(v.position);
      }
    }
    world.patches.Append(patch);
    request.fileName = "maps/bench_big";
    manager.CompileMapCollision(request);
    bytes = *env.files.Find("maps/bench_big.cmb");
    Triangles(manager.GetModels(), verts, indexes);
    manager.ClearModels();
  }
  kyCollisionModelManagerLocal manager;
  std::string bytes;
  std::vector<float> verts;
  std::vector<int> indexes;
};

BigWorld& TheBigWorld() {
  static BigWorld world;
  return world;
}

void LoadBinaryOurs(benchmark::State& state) {
  BigWorld& world = TheBigWorld();
  for (auto _ : state) {
    world.manager.LoadCollisionModelFile_Binary("maps/bench_big");
    state.PauseTiming();
    world.manager.ClearModels();
    state.ResumeTiming();
  }
  state.counters["MB"] = static_cast<double>(world.bytes.size()) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(world.bytes.size()));
}

void LoadBinaryBullet(benchmark::State& state) {
  BigWorld& world = TheBigWorld();
  for (auto _ : state) {
    RefCollisionWorld* ref = RefCollisionBuild(world.verts.data(), static_cast<int>(world.verts.size() / 3),
                                               world.indexes.data(), static_cast<int>(world.indexes.size() / 3),
                                               PLAYER_HALF);
    state.PauseTiming();
    RefCollisionFree(ref);
    state.ResumeTiming();
  }
}

// The same bytes copied, for the reading speed of the file's size.
void LoadBinaryCopy(benchmark::State& state) {
  BigWorld& world = TheBigWorld();
  std::vector<char> to(world.bytes.size());
  for (auto _ : state) {
    std::memcpy(to.data(), world.bytes.data(), world.bytes.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(world.bytes.size()));
}

// 10 000 boxes of different sizes on a grid, some touching, as one map's world.
collisionCompileRequest_t BrushMap() {
  collisionCompileRequest_t request;
  request.entities.Append(collisionCompileEntity_t());
  collisionCompileEntity_t& world = request.entities[0];
  world.bounds.Clear();
  std::mt19937 random(10000);
  std::uniform_int_distribution<int> size(16, 96), height(8, 200);
  for (int i = 0; i < 10000; i++) {
    const float x = -16000.0f + 160.0f * (i % 200), y = -4000.0f + 160.0f * (i / 200);
    CM_AddBox(world, kyVec3(x, y, 0), kyVec3(x + size(random), y + size(random), static_cast<float>(height(random))),
              &TheEnv().materials.material);
  }
  request.fileName = "maps/bench_brushes";
  return request;
}

void CompileOurs(benchmark::State& state) {
  TheEnv();
  const collisionCompileRequest_t request = BrushMap();
  kyCollisionModelManagerLocal manager;
  manager.Init();
  int polygons = 0;
  for (auto _ : state) {
    manager.CompileMapCollision(request);
    polygons = 0;
    for (const kyCollisionModelLocal* m : manager.GetModels()) polygons += m->numPolygons;
  }
  state.counters["polygons"] = polygons;
  manager.Shutdown();
}

void CompileBullet(benchmark::State& state) {
  TheEnv();
  const collisionCompileRequest_t request = BrushMap();
  std::vector<float> verts;
  std::vector<int> indexes;
  const collisionCompileEntity_t& world = request.entities[0];
  for (int s = 0; s < world.brushSides.Num(); s++) {
    const kyWinding& w = world.brushSides[s].winding;
    for (int k = 1; k + 1 < w.GetNumPoints(); k++) {
      for (int c : {0, k + 1, k}) {
        indexes.push_back(static_cast<int>(verts.size() / 3));
        verts.insert(verts.end(), {w[c].x, w[c].y, w[c].z});
      }
    }
  }
  for (auto _ : state) {
    RefCollisionWorld* ref = RefCollisionBuild(verts.data(), static_cast<int>(verts.size() / 3), indexes.data(),
                                               static_cast<int>(indexes.size() / 3), PLAYER_HALF);
    state.PauseTiming();
    RefCollisionFree(ref);
    state.ResumeTiming();
  }
  state.counters["triangles"] = static_cast<double>(indexes.size() / 3);
}

// The sample map "cm_room" compiled from its source, with Bullet's world of the same polygons.
struct Room {
  Room() {
    Env& env = TheEnv();
    manager.Init();
    manager.RegisterThread();
    std::ifstream in(std::string(ZEKT_SOURCE_DIR) + "/samplegame/data/maps/cm_room.world", std::ios::binary);
    env.files.AddFile("maps/cm_room.map",
                      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    kyMapFile map;
    map.Parse("maps/cm_room");
    collisionCompileRequest_t request;
    CM_RequestFromMap(map, request, env.materials);
    request.fileName = "maps/bench_room";
    manager.CompileMapCollision(request);
    model = manager.GetModels()[0];
    Triangles(manager.GetModels(), verts, indexes);
    bullet = RefCollisionBuild(verts.data(), static_cast<int>(verts.size() / 3), indexes.data(),
                               static_cast<int>(indexes.size() / 3), PLAYER_HALF);
    player.SetupBox(kyBounds(kyVec3(-16, -16, 0), kyVec3(16, 16, 72)));
    // Starts in the open only: a box inside the pillar, step or ramp is stopped at once by
    // Bullet's cast, while our sweep lets it leave through the faces it is behind, so the two
    // sides would answer different questions there.
    std::mt19937 random(57);
    std::uniform_real_distribution<float> xy(-480, 480), z(1, 40), dir(-600, 600);
    while (moves.size() < 1024) {
      const kyVec3 start(xy(random), xy(random), z(random));
      const kyVec3 end = start + kyVec3(dir(random), dir(random), 0.0f);
      trace_t at;
      manager.Translation(&at, start, start, &player, mat3_identity, -1, model, vec3_zero, mat3_identity);
      if (at.fraction == 0.0f) continue;
      moves.push_back({start, end});
    }
  }
  ~Room() {
    RefCollisionFree(bullet);
    manager.UnregisterThread();
    manager.Shutdown();
  }
  struct Move {
    kyVec3 start, end;
  };
  kyCollisionModelManagerLocal manager;
  kyCollisionModelLocal* model = nullptr;
  std::vector<float> verts;
  std::vector<int> indexes;
  RefCollisionWorld* bullet = nullptr;
  kyTraceModel player;
  std::vector<Move> moves;
};

Room& TheRoom() {
  static Room room;
  return room;
}

void RoomTranslationsOurs(benchmark::State& state) {
  Room& room = TheRoom();
  size_t i = 0;
  int hits = 0;
  for (auto _ : state) {
    const Room::Move& m = room.moves[i++ % room.moves.size()];
    trace_t tr;
    room.manager.Translation(&tr, m.start, m.end, &room.player, mat3_identity, -1, room.model, vec3_zero,
                             mat3_identity);
    hits += tr.fraction < 1.0f;
  }
  state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void RoomTranslationsBullet(benchmark::State& state) {
  Room& room = TheRoom();
  size_t i = 0;
  int hits = 0;
  for (auto _ : state) {
    const Room::Move& m = room.moves[i++ % room.moves.size()];
    const kyVec3 a = m.start + kyVec3(0, 0, PLAYER_HALF[2]), b = m.end + kyVec3(0, 0, PLAYER_HALF[2]);
    hits += RefCollisionBoxSweep(room.bullet, &a.x, &b.x) < 1.0f;
  }
  state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

// A quarter turn about y through the box's centre. Bullet's cast moves the box's centre along
// the straight line between its two poses while it turns, so only a turn about the centre is the
// same movement on both sides: about the box's origin at its feet Bullet's box would dip about
// 3 units lower than ours halfway through and meet the floor where ours rightly does not.
void RoomRotationsOurs(benchmark::State& state) {
  Room& room = TheRoom();
  size_t i = 0;
  int hits = 0;
  for (auto _ : state) {
    const kyVec3& start = room.moves[i++ % room.moves.size()].start;
    const kyVec3 centre = start + kyVec3(0, 0, PLAYER_HALF[2]);
    trace_t tr;
    room.manager.Rotation(&tr, start, kyRotation(centre, kyVec3(0, 1, 0), 90.0f), &room.player, mat3_identity, -1,
                          room.model, vec3_zero, mat3_identity);
    hits += tr.fraction < 1.0f;
  }
  state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void RoomRotationsBullet(benchmark::State& state) {
  Room& room = TheRoom();
  size_t i = 0;
  int hits = 0;
  const kyVec3 axis(0, 1, 0);
  for (auto _ : state) {
    const kyVec3& start = room.moves[i++ % room.moves.size()].start;
    const kyVec3 centre = start + kyVec3(0, 0, PLAYER_HALF[2]);
    hits += RefCollisionBoxRotation(room.bullet, &centre.x, &centre.x, &axis.x, -90.0f) < 1.0f;
  }
  state.counters["hit_rate"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(LoadBinaryOurs)->Name("CollisionLoadBinary/ky")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LoadBinaryBullet)->Name("CollisionLoadBinary/ref")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(LoadBinaryCopy)->Name("CollisionLoadBinaryBytesCopied")->Unit(benchmark::kMillisecond);
BENCHMARK(CompileOurs)->Name("CollisionCompileBrushes/ky")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(CompileBullet)->Name("CollisionCompileBrushes/ref")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(RoomTranslationsOurs)->Name("CollisionRoomBoxTranslation/ky");
BENCHMARK(RoomTranslationsBullet)->Name("CollisionRoomBoxTranslation/ref");
BENCHMARK(RoomRotationsOurs)->Name("CollisionRoomBoxRotation/ky");
BENCHMARK(RoomRotationsBullet)->Name("CollisionRoomBoxRotation/ref");
