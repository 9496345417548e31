// A light def's derived data: projection planes, the outward frustum and its faces, the point
// shadows are cast from, the inward light frusta, the materials, and "modulateLights".
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "corelib/geometry/Winding.h"
#include "corelib/parse/CmdArgs.h"
#include "framework/decls/DeclManager.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/LightDefData.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/support/TestMaterial.h"

namespace {

void Set(float v[3], float x, float y, float z) { v[0] = x, v[1] = y, v[2] = z; }

renderLight_t PointLight(float rx, float ry, float rz) {
  renderLight_t light = {};
  Set(light.axis[0], 1, 0, 0);
  Set(light.axis[1], 0, 1, 0);
  Set(light.axis[2], 0, 0, 1);
  light.flags = LIGHTFLAG_POINT;
  Set(light.radius, rx, ry, rz);
  return light;
}

void ExpectPlane(const kyPlane& p, float a, float b, float c, float d, const char* what) {
  EXPECT_NEAR(p.a, a, 1e-6f) << what;
  EXPECT_NEAR(p.b, b, 1e-6f) << what;
  EXPECT_NEAR(p.c, c, 1e-6f) << what;
  EXPECT_NEAR(p.d, d, 1e-3f) << what;
}

bool InsideFrustum(const lightFrustum_t& f, const kyVec3& p) {
  for (int i = 0; i < f.numPlanes; i++) {
    if (f.planes[i].Distance(p) < -0.01f) return false;
  }
  return true;
}

// A material with or without a falloff image.
struct FalloffMaterial : kyTestMaterial {
  FalloffMaterial(const char* name, kyImage* falloff) : kyTestMaterial(name), falloff(falloff) {}
  kyImage* LightFalloffImage() const override { return falloff; }
  kyImage* falloff;
};

// Hands out one material per name and notes the names asked for.
class MaterialDecls : public kyDeclManager {
public:
  void Init() override {}
  void Shutdown() override {}
  kyDecl* FindType(int, const char* name, bool) override {
    asked.push_back(name);
    std::unique_ptr<FalloffMaterial>& m = materials[name];
    if (!m) m = std::make_unique<FalloffMaterial>(name, falloffs.count(name) ? falloffs[name] : nullptr);
    return m.get();
  }
  const kyMaterial* Material(const char* name) { return static_cast<const kyMaterial*>(FindType(0, name, true)); }
  std::vector<std::string> asked;
  std::map<std::string, kyImage*> falloffs;
  std::map<std::string, std::unique_ptr<FalloffMaterial>> materials;
};

class LightDefData : public ::testing::Test {
protected:
  void SetUp() override {
    saved = declManager;
    declManager = &decls;
  }
  void TearDown() override { declManager = saved; }
  kyFrontEndTestEnv env;
  MaterialDecls decls;
  kyDeclManager* saved = nullptr;
};

}  // namespace

TEST_F(LightDefData, APointLightsPlanesBoundItsBoxAndEachFaceHasAFrustum) {
  kyRenderLightLocal light;
  light.record = PointLight(100, 200, 300);
  R_DeriveLightData(&light);
  ExpectPlane(light.projectionPlanes[0], 0.005f, 0, 0, 0.5f, "S");
  ExpectPlane(light.projectionPlanes[1], 0, 0.0025f, 0, 0.5f, "T");
  ExpectPlane(light.projectionPlanes[2], 0, 0, 0, 1, "Q");
  ExpectPlane(light.projectionPlanes[3], 0, 0, 1.0f / 600, 0.5f, "falloff");
  // Outward planes, in the order S = 0, T = 0, S = Q, T = Q, falloff 0, falloff 1.
  ExpectPlane(light.frustumPlanes[0], -1, 0, 0, -100, "f0");
  ExpectPlane(light.frustumPlanes[1], 0, -1, 0, -200, "f1");
  ExpectPlane(light.frustumPlanes[2], 1, 0, 0, -100, "f2");
  ExpectPlane(light.frustumPlanes[3], 0, 1, 0, -200, "f3");
  ExpectPlane(light.frustumPlanes[4], 0, 0, -1, -300, "f4");
  ExpectPlane(light.frustumPlanes[5], 0, 0, 1, -300, "f5");
  // Each face is the box's rectangle on its plane.
  for (int i = 0; i < 6; i++) {
    ASSERT_NE(light.frustumFaces[i], nullptr);
    EXPECT_EQ(light.frustumFaces[i]->GetNumPoints(), 4) << i;
    for (int k = 0; k < light.frustumFaces[i]->GetNumPoints(); k++) {
      EXPECT_NEAR(light.frustumPlanes[i].Distance((*light.frustumFaces[i])[k].ToVec3()), 0.0f, 0.01f) << i;
    }
  }
  // The closed surface of the box: two triangles a face.
  ASSERT_NE(light.frustumTris, nullptr);
  EXPECT_EQ(light.frustumTris->numVerts, 24);
  EXPECT_EQ(light.frustumTris->numIndexes, 36);
  EXPECT_EQ(light.frustumTris->bounds[1], kyVec3(100, 200, 300));
  EXPECT_EQ(light.worldLightOrigin, kyVec3(0, 0, 0));
  // The centre inside the box: one inward pyramid per face, each holding the points near its face.
  ASSERT_EQ(light.numLightFrusta, 6);
  const kyVec3 nearFaces[6] = {{95, 0, 0}, {-95, 0, 0}, {0, 195, 0}, {0, -195, 0}, {0, 0, 295}, {0, 0, -295}};
  for (int f = 0; f < 6; f++) {
    EXPECT_EQ(light.lightFrusta[f].numPlanes, 6);
    EXPECT_EQ(light.lightFrusta[f].centerOutside, 0);
    int holders = 0;
    for (const kyVec3& p : nearFaces) holders += InsideFrustum(light.lightFrusta[f], p);
    EXPECT_EQ(holders, 1) << f;
    EXPECT_FALSE(InsideFrustum(light.lightFrusta[f], kyVec3(0, 0, 400))) << f;
  }
}

TEST_F(LightDefData, PlanesFollowTheLightsPlacementAndCentre) {
  kyRenderLightLocal light;
  light.record = PointLight(100, 50, 25);
  // Turned a quarter round z and moved: light x runs along world y.
  Set(light.record.axis[0], 0, 1, 0);
  Set(light.record.axis[1], -1, 0, 0);
  Set(light.record.origin, 10, 20, 30);
  Set(light.record.center, 0, 0, 20);
  R_DeriveLightData(&light);
  auto inside = [&](const kyVec3& p) {
    for (const kyPlane& plane : light.frustumPlanes) {
      if (plane.Distance(p) > 0.01f) return false;
    }
    return true;
  };
  EXPECT_TRUE(inside(kyVec3(10 - 49, 20 + 99, 30 + 24)));
  EXPECT_FALSE(inside(kyVec3(10, 20 + 101, 30)));
  EXPECT_FALSE(inside(kyVec3(10 + 51, 20, 30)));
  EXPECT_FALSE(inside(kyVec3(10, 20, 30 - 26)));
  // The projection reads 0..1 across the box along the light's x, which is world y.
  EXPECT_NEAR(light.projectionPlanes[0].Distance(kyVec3(10, 20 + 100, 30)), 1.0f, 1e-5f);
  EXPECT_NEAR(light.projectionPlanes[0].Distance(kyVec3(10, 20 - 100, 30)), 0.0f, 1e-5f);
  EXPECT_EQ(light.worldLightOrigin, kyVec3(10, 20, 50));
}

TEST_F(LightDefData, ACentreOutsideTheBoxKeepsOnlyTheFacesItSees) {
  kyRenderLightLocal light;
  light.record = PointLight(100, 100, 100);
  Set(light.record.center, 500, 0, 0);
  R_DeriveLightData(&light);
  // Every face but +x faces the centre.
  ASSERT_EQ(light.numLightFrusta, 5);
  for (int f = 0; f < light.numLightFrusta; f++) {
    EXPECT_EQ(light.lightFrusta[f].centerOutside, 1) << f;
  }
  // The -x face comes first: its pyramid from the far centre holds the axis and the face.
  const lightFrustum_t& back = light.lightFrusta[0];
  EXPECT_TRUE(InsideFrustum(back, kyVec3(0, 0, 0)));
  EXPECT_TRUE(InsideFrustum(back, kyVec3(-99, 99, 99)));
  EXPECT_FALSE(InsideFrustum(back, kyVec3(0, 150, 0)));
  EXPECT_FALSE(InsideFrustum(back, kyVec3(-150, 0, 0)));

  // A centre above the box too: the top side of the -x pyramid would lean out over the box and
  // the top face's own plane takes its place.
  Set(light.record.center, 500, 0, 500);
  R_DeriveLightData(&light);
  ASSERT_EQ(light.numLightFrusta, 4);  // -x, +y, -y, -z
  EXPECT_TRUE(InsideFrustum(light.lightFrusta[0], kyVec3(-99, 0, 99)));
  EXPECT_FALSE(InsideFrustum(light.lightFrusta[0], kyVec3(0, 0, 150)));
}

TEST_F(LightDefData, AProjectedLightMapsItsTargetToTheMiddleWhicheverSideItIsOn) {
  for (float side : {-1.0f, 1.0f}) {
    kyRenderLightLocal light;
    Set(light.record.axis[0], 1, 0, 0);
    Set(light.record.axis[1], 0, 1, 0);
    Set(light.record.axis[2], 0, 0, 1);
    Set(light.record.origin, 5, 6, 7);
    Set(light.record.projection[LIGHTPROJ_TARGET], 200 * side, 0, 0);
    Set(light.record.projection[LIGHTPROJ_RIGHT], 0, 64, 0);
    Set(light.record.projection[LIGHTPROJ_UP], 0, 0, 32);
    Set(light.record.projection[LIGHTPROJ_START], 20 * side, 0, 0);
    Set(light.record.projection[LIGHTPROJ_END], 400 * side, 0, 0);
    R_DeriveLightData(&light);
    const kyPlane* p = light.projectionPlanes;
    const kyVec3 target(5 + 200 * side, 6, 7);
    // up x right is -x: a target on +x flips the normal so Q stays positive at the target.
    EXPECT_GT(p[2].Distance(target), 0.0f) << side;
    EXPECT_NEAR(p[0].Distance(target) / p[2].Distance(target), 0.5f, 1e-5f) << side;
    EXPECT_NEAR(p[1].Distance(target) / p[2].Distance(target), 0.5f, 1e-5f) << side;
    EXPECT_NEAR(p[3].Distance(kyVec3(5 + 20 * side, 6, 7)), 0.0f, 1e-5f) << side;
    EXPECT_NEAR(p[3].Distance(kyVec3(5 + 400 * side, 6, 7)), 1.0f, 1e-5f) << side;
    // One inward frustum: the outward planes negated.
    ASSERT_EQ(light.numLightFrusta, 1);
    EXPECT_EQ(light.lightFrusta[0].centerOutside, 1);
    EXPECT_TRUE(InsideFrustum(light.lightFrusta[0], target)) << side;
    EXPECT_FALSE(InsideFrustum(light.lightFrusta[0], kyVec3(5 + 500 * side, 6, 7))) << side;
    EXPECT_FALSE(InsideFrustum(light.lightFrusta[0], kyVec3(5 - 200 * side, 6, 7))) << side;
    for (int i = 0; i < 6; i++) {
      EXPECT_EQ(light.lightFrusta[0].planes[i], -light.frustumPlanes[i]);
    }
  }
}

TEST_F(LightDefData, AParallelLightCastsFromFarAlongItsDirection) {
  kyRenderLightLocal light;
  light.record = PointLight(100, 100, 100);
  light.record.flags |= LIGHTFLAG_PARALLEL;
  Set(light.record.origin, 1, 2, 3);
  R_DeriveLightData(&light);
  EXPECT_EQ(light.worldLightOrigin, kyVec3(1, 2, 100003));  // no direction: straight up
  Set(light.record.center, 3, 0, 4);
  R_DeriveLightData(&light);
  EXPECT_NEAR(light.worldLightOrigin.x, 1 + 60000, 0.1f);
  EXPECT_NEAR(light.worldLightOrigin.z, 3 + 80000, 0.1f);
}

TEST_F(LightDefData, MaterialsComeFromTheParametersOrTheDefaultOfTheKind) {
  kyImage* falloff = reinterpret_cast<kyImage*>(&decls);  // only compared
  decls.falloffs["lights/defaultPointLight"] = falloff;
  kyRenderLightLocal projected;
  R_DeriveLightData(&projected);
  EXPECT_STREQ(projected.lightMaterial->GetName(), "lights/defaultProjectedLight");

  kyRenderLightLocal point;
  point.record = PointLight(10, 10, 10);
  R_DeriveLightData(&point);
  EXPECT_STREQ(point.lightMaterial->GetName(), "lights/defaultPointLight");
  EXPECT_EQ(point.falloffMap, falloff);

  // A named material without a falloff image takes the default's; once named it stays when the
  // parameters name none.
  const kyMaterial* own = decls.Material("lights/own");
  point.record.material = own;
  R_DeriveLightData(&point);
  EXPECT_EQ(point.lightMaterial, own);
  EXPECT_EQ(point.falloffMap, falloff);
  point.record.material = nullptr;
  R_DeriveLightData(&point);
  EXPECT_EQ(point.lightMaterial, own);
  // Made projected, the named material still stays.
  point.record.flags = 0;
  R_DeriveLightData(&point);
  EXPECT_EQ(point.lightMaterial, own);

  // A light on a default takes its new kind's default when it changes kind, with its falloff.
  kyRenderLightLocal changing;
  changing.record = PointLight(10, 10, 10);
  R_DeriveLightData(&changing);
  ASSERT_STREQ(changing.lightMaterial->GetName(), "lights/defaultPointLight");
  changing.record.flags = 0;
  R_DeriveLightData(&changing);
  EXPECT_STREQ(changing.lightMaterial->GetName(), "lights/defaultProjectedLight");
  changing.record.flags = LIGHTFLAG_POINT;
  R_DeriveLightData(&changing);
  EXPECT_STREQ(changing.lightMaterial->GetName(), "lights/defaultPointLight");
}

TEST_F(LightDefData, TemporaryDataGivesTheDefsWorldPlanes) {
  kyRenderLightLocal light;
  light.record = PointLight(40, 50, 60);
  Set(light.record.origin, 7, -8, 9);
  R_DeriveLightData(&light);
  kyPlane planes[6];
  R_DeriveTemporaryLightData(light.record, planes);
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(planes[i], light.frustumPlanes[i]) << i;
  }
  // Freeing the derived data drops the faces; deriving again rebuilds them.
  R_FreeLightDefDerivedData(&light);
  EXPECT_EQ(light.frustumFaces[0], nullptr);
  EXPECT_EQ(light.frustumTris, nullptr);
  EXPECT_EQ(light.viewIndex, -1);
  R_DeriveLightData(&light);
  EXPECT_NE(light.frustumFaces[0], nullptr);
}

TEST_F(LightDefData, ModulateLightsScalesTheColoursOfTheLastRenderedWorld) {
  kyCmdArgs args("modulateLights 0.5 2 0", false);
  R_ModulateLights_f(args);  // no world rendered yet: nothing
  EXPECT_EQ(env.recorded.printed, "");

  kyRenderWorldLocal world;
  renderLight_t parms = PointLight(10, 10, 10);
  world.UpdateLightDef(0, &parms);
  world.UpdateLightDef(3, &parms);
  renderSystemLocal.FlushPendingUpdates();
  for (int handle : {0, 3}) {
    kyRenderLightLocal* def = world.LightDef(handle);
    for (int i = 0; i < 3; i++) def->record.shaderParms[i] = 1.0f;
  }
  renderSystemLocal.SetLastScene(&world, renderView_t{});
  R_ModulateLights_f(kyCmdArgs("modulateLights 1 2", false));
  EXPECT_EQ(env.recorded.printed, "usage: modulateLights <redFloat> <greenFloat> <blueFloat>\n");
  EXPECT_EQ(world.LightDef(0)->record.shaderParms[1], 1.0f);
  R_ModulateLights_f(args);
  EXPECT_NE(env.recorded.printed.find("modulated 2 lights\n"), std::string::npos);
  const float* colour = world.LightDef(3)->record.shaderParms;
  EXPECT_EQ(colour[0], 0.5f);
  EXPECT_EQ(colour[1], 2.0f);
  EXPECT_EQ(colour[2], 0.0f);
  renderSystemLocal.SetLastScene(nullptr, renderView_t{});
}
