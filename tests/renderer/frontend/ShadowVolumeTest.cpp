// Shadow volumes of a unit cube and of single triangles: when none is made, the caps of each kind
// of light, the worst-case index array and the bounds of parallel and point lights.
#include <gtest/gtest.h>

#include <utility>

#include "renderer/frontend/RenderMatrix.h"
#include "renderer/frontend/ShadowVolume.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurfSilhouette.h"
#include "renderer/world/InteractionCull.h"
#include "renderer/world/LightDefData.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/renderer/trisurf/TriSurfTestSupport.h"

namespace {

// The surface with every triangle wound the other way round: the faces of MakeCube's outward
// winding then face the light outside them.
triSurface_t* Reversed(triSurface_t* tri) {
  for (int i = 0; i + 2 < tri->numIndexes; i += 3) std::swap(tri->indexes[i + 1], tri->indexes[i + 2]);
  return tri;
}

class ShadowVolume : public ::testing::Test {
protected:
  void SetUp() override {
    R_InitTriSurfData();
    R_InitInteractionMemory();
    // The world's lowest point is at z -100.
    world.SetBounds(kyBounds(kyVec3(0, 0, -100), kyVec3(1, 1, -100)));
    entity.world = &world;
    entity.record.axis[0][0] = entity.record.axis[1][1] = entity.record.axis[2][2] = 1.0f;
    R_AxisToModelMatrix(kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), kyVec3(0, 0, 0), entity.localToWorld);
    cube = Reversed(MakeCube());
    R_CreateSilIndexes(cube);
    R_IdentifySilEdges(cube, true);
    cube->bounds = kyBounds(kyVec3(0, 0, 0), kyVec3(1, 1, 1));
  }
  void TearDown() override {
    R_FreeInteractionCullInfo(cull);
    R_FreeStaticTriSurf(cube);
    R_ShutdownInteractionMemory();
  }
  // A point light of radius 100 with its shadow point at the given place.
  void PointLight(const kyVec3& origin) {
    light.record = renderLight_t{};
    light.record.axis[0][0] = light.record.axis[1][1] = light.record.axis[2][2] = 1.0f;
    for (int k = 0; k < 3; k++) light.record.origin[k] = origin[k];
    light.record.radius[0] = light.record.radius[1] = light.record.radius[2] = 100.0f;
    light.record.flags = LIGHTFLAG_POINT;
    R_DeriveLightData(&light);
    R_FreeInteractionCullInfo(cull);
  }
  void ParallelLight(const kyVec3& direction) {
    PointLight(kyVec3(0.5f, 0.5f, 50));
    light.record.flags = LIGHTFLAG_POINT | LIGHTFLAG_PARALLEL;
    for (int k = 0; k < 3; k++) light.record.center[k] = direction[k];
    R_DeriveLightData(&light);
  }
  kyFrontEndTestEnv env{&r_shadows, &r_useShadowProjectedCull, &r_useShadowFastParallel, &r_useShadowInfinite};
  kyRenderWorldLocal world;
  kyRenderEntityLocal entity;
  kyRenderLightLocal light;
  triSurface_t* cube = nullptr;
  surfaceCullInfo_t cull = {};
};

}  // namespace

TEST_F(ShadowVolume, APointLightAboveTheCubeCapsItsBackAndLeavesTheBoundsCleared) {
  PointLight(kyVec3(0.5f, 0.5f, 50));
  const int before = renderSystemLocal.frontEndCounters[22];
  triSurface_t* volume = R_CreateShadowVolume(&entity, cube, &light, cull);
  ASSERT_NE(volume, nullptr);
  EXPECT_EQ(renderSystemLocal.frontEndCounters[22], before + 1) << "createShadowVolumes";
  // Only the top's two triangles face the light: ten triangles are capped, six indexes each, and
  // the four top edges make the silhouette.
  EXPECT_EQ(volume->numVerts, 16);
  EXPECT_EQ(volume->numShadowIndexesNoCaps, 4 * 6);
  EXPECT_EQ(volume->numIndexes, 4 * 6 + 10 * 6);
  EXPECT_EQ(volume->numShadowIndexesAllCaps, volume->numIndexes);
  EXPECT_TRUE(volume->bounds.IsCleared());
  // Room for one more cap triangle past the end.
  for (int i = 0; i < 6; i++) volume->indexes[volume->numIndexes + i] = 0;
  R_FreeStaticTriSurf(volume);

  r_shadows.SetBool(false);
  EXPECT_EQ(R_CreateShadowVolume(&entity, cube, &light, cull), nullptr);
  EXPECT_EQ(renderSystemLocal.frontEndCounters[22], before + 1) << "nothing counted with shadows off";
}

TEST_F(ShadowVolume, AParallelLightCapsWithThreeIndexesOnlyWithBothFastSwitches) {
  struct Case {
    bool fast, infinite;
    int perCap;
  } cases[] = {{true, true, 3}, {true, false, 6}, {false, true, 6}};
  for (const Case& c : cases) {
    r_useShadowFastParallel.SetBool(c.fast);
    r_useShadowInfinite.SetBool(c.infinite);
    // Lit from above and a little from +x and +y: the top and two sides face it, six triangles
    // are capped.
    ParallelLight(kyVec3(0.1f, 0.2f, 1));
    triSurface_t* volume = R_CreateShadowVolume(&entity, cube, &light, cull);
    ASSERT_NE(volume, nullptr);
    const int caps = volume->numIndexes - volume->numShadowIndexesNoCaps;
    EXPECT_EQ(caps, 6 * c.perCap) << c.fast << c.infinite;
    R_FreeStaticTriSurf(volume);
  }
}

TEST_F(ShadowVolume, AParallelLightsBoundsReachDownToTheWorldsLowestPoint) {
  ParallelLight(kyVec3(1, 0, 1));
  triSurface_t* volume = R_CreateShadowVolume(&entity, cube, &light, cull);
  ASSERT_NE(volume, nullptr);
  // From the cube's top (z 1) to z -100 along (1, 0, 1): 101 units back along x, none in y.
  EXPECT_FLOAT_EQ(volume->bounds[0].z, -100.0f);
  EXPECT_FLOAT_EQ(volume->bounds[1].z, 1.0f);
  EXPECT_FLOAT_EQ(volume->bounds[0].x, -101.0f);
  EXPECT_FLOAT_EQ(volume->bounds[1].x, 1.0f);
  EXPECT_FLOAT_EQ(volume->bounds[0].y, 0.0f);
  EXPECT_FLOAT_EQ(volume->bounds[1].y, 1.0f);
  R_FreeStaticTriSurf(volume);
}

TEST_F(ShadowVolume, NothingIsMadeWhenEveryTriangleFacesTheLightOrLiesOutsideItsVolume) {
  // One triangle facing up, lit from above: nothing is capped.
  triSurface_t* facing = Reversed(MakeSurface({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}}, {0, 1, 2}));
  R_CreateSilIndexes(facing);
  R_IdentifySilEdges(facing, true);
  PointLight(kyVec3(0.2f, 0.2f, 50));
  EXPECT_EQ(R_CreateShadowVolume(&entity, facing, &light, cull), nullptr);
  R_FreeInteractionCullInfo(cull);

  // The cube far outside the light's box: culled with projected culling, cast without it.
  PointLight(kyVec3(0.5f, 0.5f, 500));
  entity.record.origin[2] = 0;
  EXPECT_EQ(R_CreateShadowVolume(&entity, cube, &light, cull), nullptr);
  R_FreeInteractionCullInfo(cull);
  r_useShadowProjectedCull.SetBool(false);
  triSurface_t* volume = R_CreateShadowVolume(&entity, cube, &light, cull);
  EXPECT_NE(volume, nullptr);
  R_FreeStaticTriSurf(volume);
  R_FreeStaticTriSurf(facing);
}
