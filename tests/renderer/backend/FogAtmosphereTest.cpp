// Fog lights and the atmosphere drawn over the squares of a 64 x 64 world view: which call of a
// view draws a fog light, the fog planes its material gives, and which surfaces take the
// atmosphere how often.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <string>

#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclSkin.h"
#include "renderer/backend/BindingRef.h"
#include "renderer/backend/DrawAtmosphere.h"
#include "renderer/backend/DrawFogLights.h"
#include "renderer/backend/DrawPasses.h"
#include "renderer/backend/DrawPrimitives.h"
#include "renderer/backend/GLState.h"
#include "renderer/frontend/ViewRecords.h"
#include "renderer/system/RenderCVars.h"
#include "tests/renderer/backend/ViewDrawTestEnv.h"

// Draws fog lights, blend lights and the atmosphere through the back-end passes, then checks draw
// counts, computed planes, program bindings and pixels read back. Two fixtures prepare a view: one
// hangs a single light on it, the other an atmosphere. The passes take the view from
// rbState.drawnView, so a test that calls them directly points it at the fixture's view first and
// sets it back to null afterwards. Materials are loaded from short texts whose numbers make the
// expected results easy to work out.
extern kyCVar r_AtmospherePostprocess;
extern kyCVar r_noDoubleAtmosphere;

namespace {

class FogLights : public ViewDrawTest {
protected:
  void SetUp() override {
    ViewDrawTest::SetUp();
    LoadMaterials(
        "material fog/late { fogLight\n sort 1\n { map _white color 1, 1, 1, 500 } }\n"
        "material fog/near { fogLight\n {\n map _white\n specularPower 2\n color 1, 1, 1, 1\n } }\n"
        "material fog/empty { fogLight\n }\n",
        "fog.mtr");
    // The light covers the view's whole scissor and is at full fade, so neither cuts or dims what
    // the tests measure. The fog plane's last term of -2 shows up again in the expected fade
    // plane.
    light.scissorRect = view.scissor;
    light.fade = 1.0f;
    light.fogPlane = kyPlane(0, 0, 1, -2);
    view.viewLights = &light;
  }
  // The light's registers, evaluated as the front end would.
  void UseMaterial(const char* name) {
    light.lightMaterial = Material(name);
    ASSERT_NE(light.lightMaterial, nullptr) << name;
    // The light keeps a bare pointer into this vector. Resizing it for another material can move
    // its storage, so light.registers is set again after each evaluation.
    registers.assign(static_cast<size_t>(light.lightMaterial->GetNumRegisters()), 0.0f);
    R_EvaluateExpression(light.lightMaterial, registers.data(), nullptr, 0.0f, nullptr, nullptr, 0);
    light.registers = registers.data();
  }
  // Zeroes the counters first, so the result counts the draws of this one call and not those of
  // earlier calls or of the set-up.
  int DrawsOfCall(int sort) {
    rbDrawCounters = backEndDrawCounters_t{};
    RB_DrawFogAndBlendLights(sort);
    return rbDrawCounters.drawElements;
  }

  viewLight_t light{};
  std::vector<float> registers;
};

}  // namespace

TEST_F(FogLights, AFogLightOfSortOneIsDrawnOnlyByTheThirdCallAndTheStencilTestIsOnAfterEach) {
  UseMaterial("fog/late");
  Square floor(0.5f, Material("red"), &view.worldEntity);
  light.interactions = &floor.surf;
  rbState.drawnView = &view;
  GL_SetDefaultState();
  const int calls[3] = {-3, -2, 1};
  for (int sort : calls) {
    // Switched off before each call, so finding it on afterwards proves that the call itself
    // enabled it, even when it drew nothing.
    glActiveTable.glDisable(GL_STENCIL_TEST);
    EXPECT_EQ(DrawsOfCall(sort), sort == 1 ? 1 : 0) << sort;
    EXPECT_TRUE(glActiveTable.glIsEnabled(GL_STENCIL_TEST)) << sort;
  }
  // The view belongs to the fixture and goes away with it, so the back-end state must not keep
  // pointing at it.
  rbState.drawnView = nullptr;
}

TEST_F(FogLights, TheFogDistanceAndSpecularPowerScaleTheDepthAndFadePlanes) {
  struct Case {
    const char* material;
    // The depth scale is -0.5 / distance: 500 gives -0.001. A distance of 1 gives the same -0.001
    // and not -0.5, just as a material without a stage does. The fade scale is 0.001 times the
    // specular power, so 2 gives 0.002.
    float depthScale, fadeScale;
  } cases[] = {
      {"fog/late", -0.001f, 0.001f},   // distance 500, no specular power
      {"fog/near", -0.001f, 0.002f},   // distance 1, specular power 2
      {"fog/empty", -0.001f, 0.001f},  // no stage at all
  };
  rbState.drawnView = &view;
  for (const Case& c : cases) {
    UseMaterial(c.material);
    RB_SetupFogPlanes(&light);
    const float(*planes)[4] = RB_FogPlanes();
    // The view's model-view is the identity: its depth row is (0, 0, 1, 0).
    EXPECT_FLOAT_EQ(planes[0][2], c.depthScale) << c.material;
    EXPECT_FLOAT_EQ(planes[2][2], c.fadeScale) << c.material;
    // The fog plane's -2 is scaled along with its normal: for fog/near that is -2 * 0.002 =
    // -0.004.
    EXPECT_FLOAT_EQ(planes[2][3], -2.0f * c.fadeScale) << c.material;
  }
  rbState.drawnView = nullptr;
}

TEST_F(FogLights, AFogLightWhoseMaterialHasNoStageDrawsWithoutACrash) {
  UseMaterial("fog/empty");
  Square floor(0.5f, Material("red"), &view.worldEntity);
  light.interactions = &floor.surf;
  rbState.drawnView = &view;
  EXPECT_EQ(DrawsOfCall(0), 0);
  rbState.drawnView = nullptr;
}

TEST_F(FogLights, ABlendLightFiltersItsChainsInItsOwnCallWithItsPlanesInEachSurfacesSpace) {
  LoadMaterials("material blend/half { blendLight\n { map _white } }\n", "blend.mtr");
  UseMaterial("blend/half");
  // Gives the planes (1,0,0,1), (0,1,0,2), (0,0,1,3) and (0,0,0,4). Each has its own last term, so
  // a mixed-up order would show in the checks below.
  for (int i = 0; i < 4; i++) light.projectionPlanes[i] = kyPlane(i == 0, i == 1, i == 2, 1.0f + i);
  // A space moved 2 along x (its drawing stays that of the world): the planes reach the programs
  // in the space's own coordinates.
  viewEntity_t moved = view.worldEntity;
  // Elements 12 to 14 of the column-major matrix hold the translation.
  moved.modelMatrix[12] = 2.0f;
  Square floor(0.5f, Material("red"), &moved);
  light.interactions = &floor.surf;
  // The sample program filters by the light colour binding; nothing is current to set it.
  kyBindingRef("lightColor_0").SetVector(0.5f, 0.5f, 0.5f, 1.0f);
  Draw({&floor});
  const std::array<int, 3> lit = Pixel(32, 32), clear = Pixel(4, 4);
  // Full red is 255, so one filtering by 0.5 leaves about 128, while a second one would leave
  // about 64.
  EXPECT_NEAR(lit[0], 128, 2);  // the red square filtered by half, once
  EXPECT_EQ(lit[1], 0);
  EXPECT_NEAR(clear[0], 128, 2);  // the grey around it is no surface of the light's
  EXPECT_NEAR(clear[1], 128, 2);
  const float* planes[4];
  for (int i = 0; i < 4; i++) {
    planes[i] = kyBindingRef(("lightFalloff_" + std::to_string(i)).c_str()).Vector();
    ASSERT_NE(planes[i], nullptr) << i;
  }
  EXPECT_FLOAT_EQ(planes[0][0], 1.0f);
  // Plane 0 faces along x, so the move adds 1 * 2 to its 1. Planes 1 and 3 have no x part and keep
  // their 2 and 4.
  EXPECT_FLOAT_EQ(planes[0][3], 3.0f);  // 1 + the plane's normal . the space's origin
  EXPECT_FLOAT_EQ(planes[1][1], 1.0f);
  EXPECT_FLOAT_EQ(planes[1][3], 2.0f);
  EXPECT_FLOAT_EQ(planes[3][3], 4.0f);
  rbState.drawnView = &view;
  const int calls[3] = {-3, -2, 1};
  // The material names no sort, yet its light is drawn in the call for 1 and skipped in the two
  // before it.
  for (int sort : calls) EXPECT_EQ(DrawsOfCall(sort), sort == 1 ? 1 : 0) << sort;
  rbState.drawnView = nullptr;
}

namespace {

class Atmosphere : public ViewDrawTest {
protected:
  void SetUp() override {
    ViewDrawTest::SetUp();
    for (kyCVar* c : {&r_AtmospherePostprocess, &r_noDoubleAtmosphere, &r_vonoDrawMethod, &r_skipAtmosphere}) env.Use(*c);
    // Method 0 lets the pass draw the atmosphere itself; the last test shows that method 3 does
    // not.
    r_vonoDrawMethod.SetInteger(0);
    LoadMaterials(
        "material atmos/add { { blend add map _white color 0.25, 0.25, 0.25, 1 } }\n"
        "material litSquare { diffusemap _white }\n"
        "material litForced { forceAtmosphere diffusemap _white }\n"
        "material litNoAtmosphere { noAtmosphere diffusemap _white }\n"
        "material plainSquare { { map _white } }\n"
        "material glass { translucent diffusemap _white }\n"
        "material glassForced { translucent forceAtmosphere diffusemap _white }\n",
        "atmos.mtr");
    // The stage adds 0.25 of white, so each layer over black raises a channel by about 64 and the
    // red value tells how many layers were drawn.
    atmosphere.atmosphereMaterial = Material("atmos/add");
    view.atmosphere = &atmosphere;
  }
  // The red channel in the middle after the atmosphere pass over black over the squares.
  int AtmosphereOver(std::vector<Square*> squares) {
    // glClear is limited by the scissor test, so a scissor left on would keep old pixels outside
    // its rectangle.
    glActiveTable.glDisable(GL_SCISSOR_TEST);
    glActiveTable.glClearColor(0, 0, 0, 1);
    glActiveTable.glClear(GL_COLOR_BUFFER_BIT);
    rbState.drawnView = &view;
    GL_SetDefaultState();
    RB_SetupViewAndClear();
    list.clear();
    for (Square* s : squares) list.push_back(&s->surf);
    // Only the atmosphere pass gets the squares. Their own materials are never drawn here, so the
    // colour read back is the atmosphere's alone.
    RB_DrawAtmosphere(list.data(), static_cast<int>(list.size()));
    rbState.drawnView = nullptr;
    return Pixel(32, 32)[0];
  }
  viewAtmosphere_t atmosphere;
};

}  // namespace

TEST_F(Atmosphere, OverlappingLitSurfacesTakeItOnceWithTheStencilAndTwiceWithout) {
  Square a(0.5f, Material("litSquare"), &view.worldEntity);
  Square b(0.5f, Material("litSquare"), &view.worldEntity);
  r_noDoubleAtmosphere.SetBool(true);
  // Both squares cover the middle pixel. With the cvar on, the second adds nothing and 64 stays;
  // with it off, the two layers add up to 128.
  EXPECT_NEAR(AtmosphereOver({&a, &b}), 64, 2);
  r_noDoubleAtmosphere.SetBool(false);
  EXPECT_NEAR(AtmosphereOver({&a, &b}), 128, 2);
}

TEST_F(Atmosphere, TheViewsSkinRemapsTheAtmosphereMaterial) {
  LoadMaterials("material atmos/double { { blend add map _white color 0.5, 0.5, 0.5, 1 } }\n", "atmos2.mtr");
  programs.Declare("skins/atmos.skin", "skin atmos/doubled { atmos/add atmos/double }\n");
  const kyDecl* skin = declManager->FindType(declManager->GetDeclTypeHandles().skin, "atmos/doubled", false);
  ASSERT_NE(skin, nullptr);
  Square s(0.5f, Material("litSquare"), &view.worldEntity);
  view.renderView.globalSkin = static_cast<const kyDeclSkin*>(skin);
  EXPECT_NEAR(AtmosphereOver({&s}), 128, 2);
  // Taking the skin away brings back 64 at the next draw, so the remap is looked up per draw and
  // leaves the view's atmosphere material unchanged.
  view.renderView.globalSkin = nullptr;
  EXPECT_NEAR(AtmosphereOver({&s}), 64, 2);
}

TEST_F(Atmosphere, WhichSurfacesTakeIt) {
  struct Case {
    const char* material;
    bool takes;
  } cases[] = {
      {"litSquare", true},         {"plainSquare", false},     {"glass", false},
      {"glassForced", true},       {"litNoAtmosphere", false}, {"litForced", true},
  };
  for (const Case& c : cases) {
    Square s(0.5f, Material(c.material), &view.worldEntity);
    // One layer gives about 64 and none gives 0, so 32 separates them. The cases show that a
    // translucent material is left out unless it has forceAtmosphere.
    EXPECT_EQ(AtmosphereOver({&s}) > 32, c.takes) << c.material;
  }
}

TEST_F(Atmosphere, TheTerrainDrawMethodLeavesItToThePostProcessWhichSetsTheFogDepths) {
  Square s(0.5f, Material("litSquare"), &view.worldEntity);
  r_vonoDrawMethod.SetInteger(3);
  EXPECT_EQ(AtmosphereOver({&s}), 0);
  atmosphere.fogStart = 200.0f;
  atmosphere.fogEnd = 700.0f;
  r_AtmospherePostprocess.SetInteger(1);
  // Run for the binding it sets; the pixel it returns is not used.
  AtmosphereOver({&s});
  const float* depths = kyBindingRef("fogDepths").Vector();
  ASSERT_NE(depths, nullptr);
  EXPECT_FLOAT_EQ(depths[0], 200.0f);
  EXPECT_FLOAT_EQ(depths[1], 700.0f);
  // The third value is 1 / (700 - 200) = 0.002 and the fourth -200 * 0.002 = -0.4. Depth * 0.002 -
  // 0.4 thus runs from 0 at 200 to 1 at 700, with 0.5 at 450.
  EXPECT_FLOAT_EQ(depths[2], 0.002f);
  EXPECT_FLOAT_EQ(depths[3], -0.4f);
}
