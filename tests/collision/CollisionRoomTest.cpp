// The sample map "cm_room" compiled from its source, written, and loaded back as a map: boxes
// moved and turned in it stop where its walls, pillar, step and ramp lie.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "collision/CollisionModelManagerLocal.h"
#include "collision/CollisionQuery.h"
#include "corelib/math/Rotation.h"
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

}  // namespace
