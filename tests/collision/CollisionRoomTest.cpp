// The sample map "cm_room" compiled from its source, written, and loaded back as a map: boxes
// moved and turned in it stop where its walls, pillar, step and ramp lie.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/math/Angles.h"
#include "corelib/math/Rotation.h"
#include "tests/collision/CollisionBruteForce.h"
#include "tests/collision/CollisionTestSupport.h"
#include "tests/tools/MapCollisionRequest.h"

namespace {

class CollisionRoom : public ::testing::Test {
protected:
  void SetUp() override {
    std::ifstream in(std::string(ZEKT_SOURCE_DIR) + "/samplegame/data/maps/cm_room.world", std::ios::binary);
    env.files.AddFile("maps/cm_room.map",
                      std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    env.extra.push_back(&wall);
    kyMapFile map;
    ASSERT_TRUE(map.Parse("maps/cm_room"));
    collisionCompileRequest_t request;
    CM_RequestFromMap(map, request, env);
    request.fileName = "maps/cm_room";
    kyCollisionModelManagerLocal compiler;
    compiler.Init();
    compiler.CompileMapCollision(request);
    compiler.Shutdown();
    manager.Init();
    manager.LoadMap("maps/cm_room.world", false);
    world = manager.LoadModel("maps/cm_room.world", "worldMap");
    ASSERT_NE(world, nullptr);
    manager.RegisterThread();
    cylinder.SetupCylinder(kyBounds(kyVec3(-16, -16, 0), kyVec3(16, 16, 72)), 8);
  }
  void TearDown() override {
    manager.UnregisterThread();
    manager.FreeModel(world);
    manager.Shutdown();
  }
  trace_t Move(const kyVec3& from, const kyVec3& to) {
    trace_t tr;
    manager.Translation(&tr, from, to, &box, mat3_identity, 1, world, vec3_zero, mat3_identity);
    return tr;
  }

  kyCollisionTestEnv env;
  kyCollisionTestMaterial wall{"textures/sample/wall", 1, 0};
  kyCollisionModelManagerLocal manager;
  kyCollisionModel* world = nullptr;
  const kyTraceModel box = BoxTrm(kyVec3(-16, -16, 0), kyVec3(16, 16, 72));
  kyTraceModel cylinder;

  struct Mover {
    const char* what;
    const kyTraceModel* trm;
    kyMat3 axis;
  };
  std::vector<Mover> Movers(std::mt19937& random) const {
    std::uniform_real_distribution<float> angle(0, 360);
    const kyMat3 turned = kyAngles(angle(random), angle(random), angle(random)).ToMat3();
    return {{"box", &box, mat3_identity},
            {"turned box", &box, turned},
            {"cylinder", &cylinder, mat3_identity},
            {"turned cylinder", &cylinder, turned}};
  }
  // A start inside the room's walls, from the floor up to above the pillar.
  static kyVec3 Inside(std::mt19937& random, float top = 200) {
    std::uniform_real_distribution<float> xy(-500, 500), z(1, top);
    return kyVec3(xy(random), xy(random), z(random));
  }
};

TEST_F(CollisionRoom, BoxesStopAtTheRoomsFaces) {
  struct Case {
    const char* what;
    kyVec3 from, to;
    int axis;
    float stop;  // where the box's origin stops on the axis
  } cases[] = {
      {"the east wall", kyVec3(400, 0, 1), kyVec3(600, 0, 1), 0, 512 - 16 - 0.5f},
      {"the north wall", kyVec3(0, 400, 1), kyVec3(0, 600, 1), 1, 512 - 16 - 0.5f},
      {"the pillar's west face", kyVec3(-400, -256, 1), kyVec3(-200, -256, 1), 0, -288 - 16 - 0.5f},
      {"the pillar's top", kyVec3(-256, -256, 200), kyVec3(-256, -256, 100), 2, 128.5f},
      {"the step's side", kyVec3(384, 200, 1), kyVec3(384, 300, 1), 1, 256 - 16 - 0.5f},
      {"the step's top", kyVec3(384, 384, 40), kyVec3(384, 384, -20), 2, 12.5f},
      {"the floor", kyVec3(0, 0, 40), kyVec3(0, 0, -20), 2, 0.5f},
      // The ramp rises 45 degrees along x: the box's leading bottom edge at x + 16 meets it at
      // height x + 16 - 128, held 0.5 off along the slope's normal.
      {"the ramp", kyVec3(176, -448, 200), kyVec3(176, -448, 0), 2, 176 + 16 - 128 + 0.5f * std::sqrt(2.0f)},
  };
  for (const Case& c : cases) {
    const trace_t tr = Move(c.from, c.to);
    EXPECT_LT(tr.fraction, 1.0f) << c.what;
    EXPECT_NEAR(tr.endpos[c.axis], c.stop, 0.05f) << c.what;
  }
  // Across open floor and past the pillar's side nothing is met.
  EXPECT_EQ(Move(kyVec3(0, 0, 1), kyVec3(100, 0, 1)).fraction, 1.0f);
  EXPECT_EQ(Move(kyVec3(-400, -200, 1), kyVec3(-100, -200, 1)).fraction, 1.0f);
}

TEST_F(CollisionRoom, ATurningBoxMeetsThePillarWhereItsCornerReachesIt) {
  // A box 20 units west of the pillar's face turned about z: the corner at (+16, -16) swings out
  // until it is 19.5 units east of the centre, 30.5 degrees before the diagonal lies along x.
  const kyVec3 centre(-308, -256, 1);
  trace_t tr;
  manager.Rotation(&tr, centre, kyRotation(centre, kyVec3(0, 0, 1), 45.0f), &box, mat3_identity, 1, world, vec3_zero,
                   mat3_identity);
  const float expected = (45.0f - std::acos(19.5f / std::sqrt(512.0f)) * 180.0f / static_cast<float>(M_PI)) / 45.0f;
  EXPECT_NEAR(tr.fraction, expected, 0.02f);
  // Far from every face it turns freely.
  manager.Rotation(&tr, kyVec3(0, 0, 1), kyRotation(kyVec3(0, 0, 1), kyVec3(0, 0, 1), 90.0f), &box, mat3_identity, 1,
                   world, vec3_zero, mat3_identity);
  EXPECT_EQ(tr.fraction, 1.0f);
}

// The compiled, written and reloaded room answers as the brute-force references do: every
// feature pair of its polygons tried in double precision.
TEST_F(CollisionRoom, SweepsAgreeWithTheBruteForceReference) {
  const kyCollisionModelLocal& m = *static_cast<kyCollisionModelLocal*>(world);
  const RefModel rm(m);
  std::mt19937 random(5757);
  std::uniform_real_distribution<float> unit(0, 1);
  int hits = 0;
  for (const Mover& mover : Movers(random)) {
    SCOPED_TRACE(mover.what);
    for (int i = 0; i < 120; i++) {
      const kyVec3 start = Inside(random);
      kyVec3 dir(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f);
      dir.Normalize();
      const float length = 1 + unit(random) * 1023;
      const kyVec3 end = start + length * dir;
      trace_t tr{};
      manager.Translation(&tr, start, end, mover.trm, mover.axis, -1, world, vec3_zero, mat3_identity);
      const RefQuery q = Carry(mover.trm, mover.axis, start, end, vec3_zero, mat3_identity, false);
      const std::vector<RefContact> all = SweepHits(rm, q);
      const RefContact* best = Nearest(all);
      if (!best) {
        EXPECT_EQ(tr.fraction, 1.0f) << i;
        continue;
      }
      hits++;
      EXPECT_NEAR(tr.fraction * length, best->fraction * length, 0.01) << i;
    }
  }
  EXPECT_GT(hits, 240);
}

TEST_F(CollisionRoom, RotationsAgreeWithTheBruteForceReference) {
  const kyCollisionModelLocal& m = *static_cast<kyCollisionModelLocal*>(world);
  std::mt19937 random(5858);
  std::uniform_real_distribution<float> unit(0, 1);
  std::normal_distribution<float> normal(0, 1);
  int hits = 0;
  for (const Mover& mover : Movers(random)) {
    SCOPED_TRACE(mover.what);
    // Low over the floor, where many turns tip a corner or an edge into it or into the pillar,
    // step or ramp; the reference is slow, so few turns.
    for (int i = 0; i < 10; i++) {
      const kyVec3 start = Inside(random, 40);
      const kyVec3 pivot = start + kyVec3(unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f) * 120.0f;
      kyVec3 axis(normal(random), normal(random), normal(random));
      axis.Normalize();
      const float angle = (unit(random) * 2 - 1) * 170.0f;
      trace_t position{};
      manager.Translation(&position, start, start, mover.trm, mover.axis, -1, world, vec3_zero, mat3_identity);
      if (position.fraction == 0.0f) continue;
      const kyRotation rotation(pivot, axis, angle);
      trace_t tr{};
      manager.Rotation(&tr, start, rotation, mover.trm, mover.axis, -1, world, vec3_zero, mat3_identity);
      const std::vector<RefHit> all =
          RotationReferenceOf(m, mover.trm, mover.axis, start, rotation, vec3_zero, mat3_identity).Hits();
      const RefHit* best = nullptr;
      for (const RefHit& h : all) {
        if (!best || std::fabs(h.angle) < std::fabs(best->angle)) best = &h;
      }
      if (!best) {
        EXPECT_EQ(tr.fraction, 1.0f) << i;
        continue;
      }
      hits++;
      EXPECT_NEAR(tr.fraction * angle, best->angle, 0.001) << i << " reference type " << best->type;
    }
  }
  EXPECT_GE(hits, 10);
}

}  // namespace
