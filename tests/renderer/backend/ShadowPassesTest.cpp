// A lit scene drawn through the whole renderer on the off-screen context: a cube above a floor
// under a point light beside it, seen from above, read back by its stencil and colour pixels.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <string>
#include <vector>

#include "renderer/ModelManager.h"
#include "renderer/backend/BindingRef.h"
#include "renderer/backend/DrawShadows.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/ViewRecords.h"
#include "renderer/RenderWorld.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/backend/DrawTestEnv.h"
#include "tests/support/QuadModel.h"

namespace {

// The shadow at world x -30 follows from the positions: the ray from the light at (40, 0, 60) to
// the floor at (-30, 0, 0) enters the cube's top at x 7.3 and leaves its side x = -8 at height 19.
// Moving the light, the cube or the eye means working out the two test pixels again.
class ShadowPasses : public DrawTest {
protected:
  void SetUp() override {
    DrawTest::SetUp();
    for (kyCVar* c : {&r_shadows, &r_showShadows, &r_skipInteractions, &r_useExternalShadows, &r_useTwoSidedStencil}) {
      env.Use(*c);
    }
    // The materials have to be declared before the lookups by name further down. White and black
    // diffuse maps make the expected colours plain: a lit floor is bright and the dark override is
    // exactly black.
    LoadMaterials(
        "material lit { diffusemap _white }\n"
        "material dark { diffusemap _black }\n"
        "material lights/white { lightFalloffImage _white { map _white } }\n");
    world = static_cast<kyRenderWorldLocal*>(renderSystem->AllocRenderWorld());
    world->SetupDefaultWorld();
    const kyMaterial* lit = Material("lit");
    floor = std::make_unique<kyQuadModel>(
        "floor", lit,
        std::vector<std::array<kyVec3, 4>>{
            {{kyVec3(-64, -64, 0), kyVec3(-64, 64, 0), kyVec3(64, 64, 0), kyVec3(64, -64, 0)}}});
    cube = std::make_unique<kyQuadModel>("cube", lit, R_TestBoxQuads(kyVec3(-8, -8, 16), kyVec3(8, 8, 32)));
    for (kyRenderModel* model : {static_cast<kyRenderModel*>(floor.get()), static_cast<kyRenderModel*>(cube.get())}) {
      renderEntity_t e = {};
      e.model = model;
      // The structure starts out zeroed, and a zero axis would flatten the model to a point, so
      // the identity is written by hand.
      e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1.0f;
      const kyBounds b = model->Bounds();
      for (int k = 0; k < 3; k++) e.bounds[0][k] = b[0][k], e.bounds[1][k] = b[1][k];
      for (int k = 0; k < 4; k++) e.shaderParms[k] = 1.0f;
      entities.push_back(world->AddEntityDef(&e));
    }
    renderLight_t l = {};
    l.axis[0][0] = l.axis[1][1] = l.axis[2][2] = 1.0f;
    l.origin[0] = 40.0f;
    l.origin[2] = 60.0f;
    // The radius reaches well past the floor's edge, so that a black floor pixel means shadow or a
    // skipped pass and not the end of the light.
    l.radius[0] = l.radius[1] = l.radius[2] = 200.0f;
    l.flags = LIGHTFLAG_POINT;
    l.material = Material("lights/white");
    for (int k = 0; k < 4; k++) l.shaderParms[k] = 1.0f;
    light = world->AddLightDef(&l);
  }
  // The order matters: entities and the light leave the world before it is freed, and the models
  // go last because the entities were given plain pointers to them. The base class tears down the
  // rest after that.
  void TearDown() override {
    for (int e : entities) world->FreeEntityDef(e);
    world->FreeLightDef(light);
    renderSystem->FreeRenderWorld(world);
    floor.reset();
    cube.reset();
    DrawTest::TearDown();
  }
  // The view from 100 units above the origin looking down, world +x up the picture: the floor
  // under the cube's shadow is near the bottom, the lit floor near the top.
  void DrawFrames(int count = 4) {
    renderView_t eye = {};
    eye.width = 640;
    eye.height = 480;
    eye.fovX = eye.fovY = 90.0f;
    eye.origin[2] = 100.0f;
    // The axis rows are forward (0, 0, -1), left (0, 1, 0) and up (1, 0, 0). With 90 degrees of
    // view from a height of 100 the 64 pixels span world -100 to 100, so row 22 is at (22.5 / 32 -
    // 1) * 100 = -30 and row 45 at +42.
    eye.axis[0][2] = -1.0f;
    eye.axis[1][1] = 1.0f;
    eye.axis[2][0] = 1.0f;
    for (int f = 0; f < count; f++) {
      renderSystem->BeginFrame(64, 64);
      world->QueueRenderScene(eye);
      renderSystem->EndFrame(true);
    }
  }
  // GL counts y from the bottom row, which is why the umbra at negative world x has the smaller y.
  // This needs the GL context on the calling thread.
  int Stencil(int x, int y) {
    unsigned char s = 0;
    glActiveTable.glReadPixels(x, y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &s);
    return s;
  }

  kyRenderWorldLocal* world = nullptr;
  std::unique_ptr<kyQuadModel> floor, cube;
  std::vector<int> entities;
  int light = -1;
  // Floor pixels: in the cube's umbra (world x -30) and lit (world x +40).
  const int umbra[2] = {32, 22};
  // Both pixels are on the column through the middle, where the cube's picture reaches only about
  // 12 world units from the centre at floor level and so hides neither of them.
  const int lit[2] = {32, 45};
};

}  // namespace

// The stencil starts at 128. The umbra pixel lies within the one volume and ends at 129, while the
// lit pixel is outside and stays at 128. Both ways of counting have to agree on that.
TEST_F(ShadowPasses, TheCubesVolumeCountsItsUmbraAndTheFloorIsBlackOnlyThere) {
  // Both ways of counting: one draw with two-sided stencil, two draws of one side each.
  for (bool twoSided : {true, false}) {
    SCOPED_TRACE(twoSided ? "two-sided" : "one side at a time");
    r_useTwoSidedStencil.SetBool(twoSided);
    // Value 2 still draws the volumes but leaves out the light's own passes, so the counts can be
    // read while the colour stays black.
    r_skipInteractions.SetInteger(2);
    DrawFrames();
    EXPECT_EQ(Stencil(umbra[0], umbra[1]), 129);
    EXPECT_EQ(Stencil(lit[0], lit[1]), 128);
    EXPECT_EQ(Pixel(lit[0], lit[1]), (std::array<int, 3>{0, 0, 0})) << "volumes but no interaction";
    // With the interactions back, the count decides the colour: the floor is lit where the stencil
    // still allows it and stays black at the umbra pixel.
    r_skipInteractions.SetInteger(0);
    DrawFrames();
    EXPECT_EQ(Pixel(umbra[0], umbra[1]), (std::array<int, 3>{0, 0, 0}));
    // The lit pixel is almost straight under the light, so it comes out bright. A threshold is
    // used because the exact value depends on the light's angle.
    EXPECT_GT(Pixel(lit[0], lit[1])[0], 200);
  }
}

// This reads the same umbra pixel as the test above. It is unmarked and bright here, so its
// blackness there comes from the shadow and not from the view or the light's reach.
TEST_F(ShadowPasses, WithoutShadowsTheUmbraIsLitAndTheStencilLeftAlone) {
  r_shadows.SetBool(false);
  r_skipInteractions.SetInteger(2);
  DrawFrames();
  EXPECT_EQ(Stencil(umbra[0], umbra[1]), 128);
  r_skipInteractions.SetInteger(0);
  DrawFrames();
  EXPECT_GT(Pixel(umbra[0], umbra[1])[0], 200);
}

// In mode 2 the render thread makes the floor's interactions while the console sets the material
// override on the main thread: each frame draws with the override its hand-over took.
TEST_F(ShadowPasses, TheRenderThreadDrawsEachFrameWithTheOverrideItWasHandedOver) {
  env.Run("set r_useThreadedRenderer 2");
  // The cvar alone doesn't switch the renderer; this call applies it, and the assertion stops the
  // test if the mode was not reached.
  renderSystem->UpdateRenderThreadState();
  ASSERT_EQ(renderSystem->GetThreadedMode(), 2);
  for (int f = 0; f < 8; f++) {
    // Odd frames take the dark material and even ones none. The last of the eight is frame 7, an
    // odd one, so the picture left behind has to be black.
    env.Run(f % 2 ? "set r_materialOverride dark" : "set r_materialOverride \"\"");
    DrawFrames(1);
  }
  renderSystem->StopRenderThread();  // the last frame drawn, and GL back on this thread
  EXPECT_EQ(Pixel(lit[0], lit[1]), (std::array<int, 3>{0, 0, 0})) << "the floor drawn in the override";
  // One more frame without the override shows that the black came from the override and that the
  // light still reaches the pixel.
  env.Run("set r_materialOverride \"\"");
  DrawFrames(1);
  EXPECT_GT(Pixel(lit[0], lit[1])[0], 200);
}

// This mode paints the volumes into the colour buffer instead of counting them. Every pixel of the
// 64 by 64 window is looked at, because where the volumes show up is not fixed here, only that
// they do.
TEST_F(ShadowPasses, ShownVolumesAreGreenOrRedAndCountNothing) {
  r_showShadows.SetInteger(3);
  r_skipInteractions.SetInteger(2);
  DrawFrames();
  int green = 0, red = 0, counted = 0;
  for (int y = 0; y < 64; y++) {
    for (int x = 0; x < 64; x++) {
      const auto p = Pixel(x, y);
      // Each comparison adds 0 or 1. The limits 200 and 60 leave room for blending while still
      // keeping green apart from red, and white or grey counts as neither.
      green += p[1] > 200 && p[0] < 60;
      red += p[0] > 200 && p[1] < 60;
      counted += Stencil(x, y) != 128;
    }
  }
  EXPECT_GT(green + red, 0);
  EXPECT_EQ(counted, 0);
}

namespace {

// The stencil calls of a volume's draw in order, and its draws, through recording entry points.
std::vector<std::string> calls;
// The wrapping and the clamping operations get the same word, so the expected lists hold whichever
// pair the renderer picks.
const char* Op(GLenum op) {
  switch (op) {
    case GL_KEEP: return "keep";
    case GL_INCR: case GL_INCR_WRAP_EXT: return "incr";
    case GL_DECR: case GL_DECR_WRAP_EXT: return "decr";
    default: return "?";
  }
}
void RecStencilOp(GLenum sfail, GLenum zfail, GLenum zpass) {
  calls.push_back(std::string("op ") + Op(sfail) + " " + Op(zfail) + " " + Op(zpass));
}
void RecActiveFace(GLenum face) { calls.push_back(face == GL_BACK ? "back" : "front"); }
// The length each draw found with the light direction.
std::vector<float> drawnLengths;
// The binding is read at the moment of the draw, because the chain changes it between volumes and
// clears it afterwards. A binding without a vector is noted as -1, which can't be mistaken for a
// length. Nothing is passed on to GL.
void RecDraw(GLenum, GLsizei count, GLenum, const void*) {
  calls.push_back("draw " + std::to_string(count));
  const float* d = kyBindingRef("lightDirection").Vector();
  drawnLengths.push_back(d ? d[3] : -1.0f);
}
// Tenths cut down to whole numbers keep the text short and free of rounding: 0.25 is written as 2
// and 0.75 as 7.
void RecDepthBounds(GLclampd zmin, GLclampd zmax) {
  calls.push_back("bounds " + std::to_string(static_cast<int>(zmin * 10)) + " " + std::to_string(static_cast<int>(zmax * 10)));
}
// Other capabilities are left out, so that the lists don't change with state the tests don't look
// at.
void RecEnable(GLenum cap) {
  if (cap == GL_DEPTH_BOUNDS_TEST_EXT) calls.push_back("enable bounds");
}

}  // namespace

// One volume of 12 indexes (6 without caps) drawn through recording entry points.
class ShadowVolumeCalls : public DrawTest {
protected:
  // The real setup runs first, as it needs working GL; only then are the entry points swapped for
  // the recorders. Both tables are copied before the first replacement so that TearDown can put
  // them back whole.
  void SetUp() override {
    DrawTest::SetUp();
    for (kyCVar* c : {&r_useExternalShadows, &r_useTwoSidedStencil, &r_useDepthBoundsTest, &r_useIndexBuffers}) env.Use(*c);
    // The volume has just a plain index array and no index block of its own, so the draws must
    // take the indexes from memory.
    r_useIndexBuffers.SetBool(false);
    // The vertexes come in pairs at one position, with w 1 for the point itself and w 0 for its
    // projected partner.
    const kyVec4 verts[4] = {kyVec4(0, 0, 0, 1), kyVec4(0, 0, 0, 0), kyVec4(1, 0, 0, 1), kyVec4(1, 0, 0, 0)};
    tri.numVerts = 4;
    tri.numIndexes = 12;
    // The two counts differ so that a recorded draw tells which part was used: 6 is the volume
    // without caps and 12 the whole.
    tri.numShadowIndexesNoCaps = 6;
    tri.numShadowIndexesAllCaps = 12;
    tri.indexes = indexes;
    tri.shadowCache = vertexCache->AllocFrameTemp(verts, sizeof(verts), false);
    // A step of 5 visits elements 0, 5, 10 and 15, the diagonal of a 4 by 4 matrix, which makes
    // both matrices the identity.
    for (int i = 0; i < 16; i += 5) view.worldEntity.modelMatrix[i] = view.worldEntity.modelViewMatrix[i] = 1.0f;
    view.viewport = view.scissor = kyScreenRect{0, 0, 63, 63, 0.25f, 0.75f};
    surf.geo = &tri;
    surf.space = &view.worldEntity;
    surf.scissor = view.scissor;
    rbState.drawnView = &view;
    saved = glActiveTable;
    savedExt = glExtTable;
    glActiveTable.glStencilOp = RecStencilOp;
    glActiveTable.glDrawElements = RecDraw;
    glActiveTable.glEnable = RecEnable;
    glExtTable.glActiveStencilFaceEXT = RecActiveFace;
    glExtTable.glDepthBoundsEXT = RecDepthBounds;
    // The capabilities are set by hand, so the recorded calls don't depend on what the driver
    // under the test offers. Depth bounds start switched off.
    shadowCapabilitiesOverridden = true;
    shadowCapabilities = shadowCapabilities_t{true, false, false, false};
    // The list is global and outlives a test, so what an earlier one recorded has to go.
    calls.clear();
  }
  // The GL tables come back before the base class tears down, which would otherwise reach the
  // recorders. The pointers in rbState go too, since they lead to members of this fixture.
  void TearDown() override {
    glActiveTable = saved;
    glExtTable = savedExt;
    shadowCapabilitiesOverridden = false;
    rbState.drawnView = nullptr;
    rbState.currentSpace = nullptr;
    DrawTest::TearDown();
  }
  // Returns the calls up to and including the last draw, or an empty list if nothing was drawn.
  // For a record of "op keep incr keep", "draw 12", "op keep keep keep" the result is the first
  // two. Only calls is cleared here; drawnLengths keeps growing.
  std::vector<std::string> Drawn() {
    calls.clear();
    RB_DrawShadowVolumeChain(&surf, nullptr, nullptr, false, 0.0f, 0.0f);
    // Up to the last draw: the chain's closing reset of the stencil operations follows it.
    size_t end = calls.size();
    while (end > 0 && calls[end - 1].rfind("draw", 0) != 0) end--;
    return std::vector<std::string>(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(end));
  }

  uint16_t indexes[12] = {};
  triSurface_t tri{};
  viewDef_t view;
  drawSurf_t surf;
  glTable_t saved;
  glExtTable_t savedExt;
};

// From outside, depth passes are counted and the caps can be left out. From inside, the near plane
// would cut the volume open, so depth fails are counted and the caps close it. A mirror reverses
// the winding, which is why it swaps incr and decr and nothing else. The modes 2 and 0 count depth
// fails even for a view outside and differ only in the caps.
TEST_F(ShadowVolumeCalls, CountingByViewSideMirrorAndExternalMode) {
  struct Case {
    const char* what;
    int external;
    bool inside, mirror;
    std::vector<std::string> expected;
  } cases[] = {
      {"outside: z-pass without caps", 1, false, false, {"back", "op keep keep decr", "front", "op keep keep incr", "draw 6"}},
      {"inside: z-fail with caps", 1, true, false, {"back", "op keep incr keep", "front", "op keep decr keep", "draw 12"}},
      {"mirrored z-pass", 1, false, true, {"back", "op keep keep incr", "front", "op keep keep decr", "draw 6"}},
      {"mirrored z-fail", 1, true, true, {"back", "op keep decr keep", "front", "op keep incr keep", "draw 12"}},
      {"external 2: no caps, z-fail", 2, false, false, {"back", "op keep incr keep", "front", "op keep decr keep", "draw 6"}},
      {"external 0: caps, z-fail", 0, false, false, {"back", "op keep incr keep", "front", "op keep decr keep", "draw 12"}},
  };
  for (const Case& c : cases) {
    r_useExternalShadows.SetInteger(c.external);
    surf.flags = c.inside ? DSF_VIEW_INSIDE_SHADOW : 0;
    view.isMirror = c.mirror;
    EXPECT_EQ(Drawn(), c.expected) << c.what;
  }
}

TEST_F(ShadowVolumeCalls, TheNearPassDrawsTheVolumesTheViewIsInsideAndTheFarPassTheOthers) {
  env.Use(r_shadowPass);
  // The copy has to be taken before surf is linked to it. Taken afterwards, it would point at
  // itself and the chain would never end.
  drawSurf_t inside = surf;
  inside.flags = DSF_VIEW_INSIDE_SHADOW;
  surf.flags = 0;
  surf.nextOnLight = &inside;
  // The outside volume comes first in the chain and draws 6 indexes, the inside one draws 12, so
  // the counts tell which of the two a pass kept. Pass 0 keeps both, in chain order.
  struct Case {
    int pass;
    std::vector<std::string> draws;
  } cases[] = {{0, {"draw 6", "draw 12"}}, {1, {"draw 12"}}, {2, {"draw 6"}}};
  for (const Case& c : cases) {
    r_shadowPass.SetInteger(c.pass);
    std::vector<std::string> draws;
    for (const std::string& call : Drawn()) {
      if (call.rfind("draw", 0) == 0) draws.push_back(call);
    }
    EXPECT_EQ(draws, c.draws) << c.pass;
  }
}

// The length travels in the fourth component of the light direction, and the first three have to
// survive each change.
TEST_F(ShadowVolumeCalls, EachVolumeHandsItsLengthToTheProgramsWithTheLightDirection) {
  const kyBindingRef direction("lightDirection");
  direction.SetVector(0.0f, 0.6f, 0.8f, 0.0f);
  // Both copies are made before surf gets its length and its link. The middle one therefore keeps
  // length 0, which shows that the 250 before it doesn't carry over to a volume without a length.
  drawSurf_t unlimited = surf, limited = surf;
  surf.shadowLength = 250.0f;
  surf.nextOnLight = &unlimited;
  unlimited.nextOnLight = &limited;
  limited.shadowLength = 40.0f;
  // Drawn doesn't clear this list, and it is global, so lengths from other tests would still be in
  // it.
  drawnLengths.clear();
  Drawn();
  EXPECT_EQ(drawnLengths, (std::vector<float>{250.0f, 0.0f, 40.0f}));
  const float* d = direction.Vector();
  ASSERT_NE(d, nullptr);
  EXPECT_FLOAT_EQ(d[1], 0.6f);
  EXPECT_FLOAT_EQ(d[2], 0.8f);
  EXPECT_FLOAT_EQ(d[3], 0.0f) << "the lit passes after the chain see no length";
}

// No active face is chosen on this path, so neither "back" nor "front" appears. The two operations
// are those of the two-sided case for a view inside, each followed by a full draw.
TEST_F(ShadowVolumeCalls, WithoutTwoSidedStencilEachSideIsDrawnOnItsOwn) {
  r_useTwoSidedStencil.SetBool(false);
  surf.flags = DSF_VIEW_INSIDE_SHADOW;
  EXPECT_EQ(Drawn(), (std::vector<std::string>{"op keep incr keep", "draw 12", "op keep decr keep", "draw 12"}));
}

TEST_F(ShadowVolumeCalls, TheDepthBoundsTestFollowsTheScissorsDepthsWhereGLHasIt) {
  r_useDepthBoundsTest.SetBool(true);
  // The cvar is already on, so it takes both the cvar and the capability to get bounds.
  EXPECT_EQ(Drawn().front(), "back") << "no depth-bounds support: no bounds";
  shadowCapabilities.depthBounds = true;
  const std::vector<std::string> drawn = Drawn();
  // The assertion ends the test here if too little was recorded, as the next lines index the list
  // directly.
  ASSERT_GE(drawn.size(), 2u);
  EXPECT_EQ(drawn[0], "enable bounds");
  EXPECT_EQ(drawn[1], "bounds 2 7");
}
