// The back end's GL state cache on Mesa: what reaches GL, what a repeated setting skips, the
// default state and the 2D set-up.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "tests/renderer/RenderTestEnv.h"

namespace {

// Counts the calls of one GL entry point and passes them on to the driver.
template <typename Tag, typename F>
struct Spy;
// Matching the pointer type splits it into result and arguments, so Call has exactly the signature
// of the slot it replaces. Tag keeps the statics apart: glDepthFunc and glCullFace have the same
// type and would otherwise share one counter and one driver pointer.
template <typename Tag, typename R, typename... A>
struct Spy<Tag, R (*)(A...)> {
  static inline R (*real)(A...) = nullptr;
  static inline int calls = 0;
  static R Call(A... a) {
    calls++;
    return real(a...);
  }
  // The slot must still hold the driver's function. Installing over a slot that already holds Call
  // would make real point at Call, and the next call would recurse without end.
  static void Install(R (*&slot)(A...)) {
    real = slot;
    calls = 0;
    slot = &Call;
  }
};
#define GL_SPY(table, name) \
  struct name##Tag {};      \
  using name##Spy = Spy<name##Tag, decltype(table::name)>
GL_SPY(glTable_t, glDepthFunc);
GL_SPY(glTable_t, glBlendFunc);
GL_SPY(glTable_t, glDepthMask);
GL_SPY(glTable_t, glColorMask);
GL_SPY(glTable_t, glCullFace);
GL_SPY(glTable_t, glTexEnvi);
GL_SPY(glExtTable_t, glEnableVertexAttribArrayARB);
GL_SPY(glExtTable_t, glDisableVertexAttribArrayARB);
#undef GL_SPY

// Stands in for the window's context. made starts at 0 for each test, because the object is a
// member of the fixture.
class CountingRenderContext : public kyRenderContext {
public:
  void RenderContextHookA() override {}
  void RenderContextHookB() override {}
  bool RenderContextQueryA() override { return true; }
  bool RenderContextQueryB() override { return true; }
  void SetDrawBuffers() override { made++; }
  void RenderContextHookC() override {}
  int made = 0;
};

class GLStateCache : public RenderTest {
protected:
  // The context is set before Init and GL_SetDefaultState, as the latter is a fatal error without
  // one. The spies go in once GL is running and before the default state is set, so their counts
  // include whatever that call sends.
  void SetUp() override {
    RenderTest::SetUp();
    window.parms.width = 64;
    window.parms.height = 64;
    window.currentRenderContext = &renderContext;
    renderSystemLocal.Init();
    ASSERT_TRUE(renderSystem->IsOpenGLRunning());
    glDepthFuncSpy::Install(glActiveTable.glDepthFunc);
    glBlendFuncSpy::Install(glActiveTable.glBlendFunc);
    glDepthMaskSpy::Install(glActiveTable.glDepthMask);
    glColorMaskSpy::Install(glActiveTable.glColorMask);
    glCullFaceSpy::Install(glActiveTable.glCullFace);
    glTexEnviSpy::Install(glActiveTable.glTexEnvi);
    glEnableVertexAttribArrayARBSpy::Install(glExtTable.glEnableVertexAttribArrayARB);
    glDisableVertexAttribArrayARBSpy::Install(glExtTable.glDisableVertexAttribArrayARB);
    GL_SetDefaultState();
  }
  // rbState outlives the test, while drawnView may point at a viewDef_t on the test's stack, so
  // the pointer is dropped here.
  void TearDown() override {
    rbState.drawnView = nullptr;
    RenderTest::TearDown();
  }
  // Asks GL itself and not the cache, so a test can tell a skipped call from a wrong one. There is
  // room for one value only; queries such as GL_VIEWPORT, which write four, need their own array.
  static GLint Integer(GLenum what) {
    GLint value = 0;
    glActiveTable.glGetIntegerv(what, &value);
    return value;
  }
  // Calls of the depth, blend, depth-mask and colour-mask entry points so far.
  static std::string StateCalls() {
    return std::to_string(glDepthFuncSpy::calls) + " " + std::to_string(glBlendFuncSpy::calls) + " " +
           std::to_string(glDepthMaskSpy::calls) + " " + std::to_string(glColorMaskSpy::calls);
  }
  // Clears just the four counts that StateCalls prints. The cull, texture environment and
  // attribute counters run on, so tests of those compare with an earlier count or clear it
  // themselves.
  static void ResetCalls() {
    glDepthFuncSpy::calls = glBlendFuncSpy::calls = glDepthMaskSpy::calls = glColorMaskSpy::calls = 0;
  }
  // Gives the last error text if the operation throws, and an empty string if it does not. It
  // takes a plain function pointer, so the lambdas passed in cannot capture anything.
  std::string ErrorOf(void (*operation)()) {
    kyTestEnv::common.errors.clear();
    try {
      operation();
    } catch (const kyException&) {
      return kyTestEnv::common.errors.back();
    }
    return "";
  }
  CountingRenderContext renderContext;
};

}  // namespace

TEST_F(GLStateCache, OnlyChangedBitsReachGLUnlessTheDefaultStateOrNoCachingForcesAll) {
  EXPECT_EQ(renderContext.made, 1);  // the window's context was made current for the default state
  ResetCalls();
  const uint32_t word = GLSTATE_DEPTHFUNC_EQUAL | GLSTATE_SRCBLEND_SRC_ALPHA | GLSTATE_DSTBLEND_ONE_MINUS_SRC_ALPHA | GLSTATE_DEPTHMASK;
  GL_State(word);  // the first word after the default state applies everything
  EXPECT_EQ(StateCalls(), "1 1 1 1");
  EXPECT_EQ(Integer(GL_DEPTH_FUNC), GL_EQUAL);
  EXPECT_EQ(Integer(GL_BLEND_SRC), GL_SRC_ALPHA);
  EXPECT_EQ(Integer(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
  EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_FALSE);

  GL_State(word);
  EXPECT_EQ(StateCalls(), "1 1 1 1");
  // A set GLSTATE_DEPTHMASK bit turns depth writing off, so clearing it gives GL_TRUE below.
  GL_State(word & ~GLSTATE_DEPTHMASK);  // one group changed: one call
  EXPECT_EQ(StateCalls(), "1 1 2 1");
  EXPECT_EQ(Integer(GL_DEPTH_WRITEMASK), GL_TRUE);
  // The comparison is with the word before, which lacked the depth-mask bit: that bit coming back
  // takes the third count from 2 to 3, and the red bit takes the fourth from 1 to 2. Depth
  // function and blend are unchanged and stay at 1.
  GL_State(word | GLSTATE_REDMASK);
  EXPECT_EQ(StateCalls(), "1 1 3 2");

  GL_SetDefaultState();
  ResetCalls();
  GL_State(word);
  EXPECT_EQ(StateCalls(), "1 1 1 1");
  env.Run("set r_useStateCaching 0");
  GL_State(word);
  EXPECT_EQ(StateCalls(), "2 2 2 2");
  env.Run("set r_useStateCaching 1");

  env.Run("set r_useAlphaToCoverage 0");
  // With the cvar off, the coverage bit is removed before the word is stored, so the cache holds
  // word alone.
  GL_State(word | GLSTATE_ALPHATOCOVERAGE);
  EXPECT_EQ(rbState.cachedStateBits, word);
  env.Run("set r_useAlphaToCoverage 1");

  // The depth tests run equal, less-or-equal, always, less: the first bit found wins.
  const struct {
    uint32_t bits;
    GLint function;
  } depth[] = {{GLSTATE_DEPTHFUNC_EQUAL | GLSTATE_DEPTHFUNC_ALWAYS, GL_EQUAL},
               {GLSTATE_DEPTHFUNC_LEQUAL | GLSTATE_DEPTHFUNC_ALWAYS, GL_LEQUAL},
               {GLSTATE_DEPTHFUNC_ALWAYS | GLSTATE_DEPTHFUNC_LESS, GL_ALWAYS},
               {GLSTATE_DEPTHFUNC_LESS, GL_LESS},
               {0, GL_LEQUAL}};
  for (const auto& d : depth) {
    // Forced, so that the function read back comes from this row and not from a skipped call. The
    // last row has no bits and must bring GL_LEQUAL back after the GL_LESS of the row before.
    GL_ForceFullState();
    GL_State(d.bits);
    EXPECT_EQ(Integer(GL_DEPTH_FUNC), d.function) << std::hex << d.bits;
  }
}

TEST_F(GLStateCache, InvalidBlendBitsAndTextureEnvironmentsAreErrors) {
  ASSERT_NE(glExtTable.glBlendEquationEXT, nullptr);  // the driver has GL_EXT_blend_minmax
  // Forcing first makes the blend bits count as changed whatever the cache holds, so the invalid
  // ones are reached.
  EXPECT_EQ(ErrorOf([] { GL_ForceFullState(), GL_State(2); }), "GL_State: invalid src blend state bits");
  EXPECT_EQ(ErrorOf([] { GL_ForceFullState(), GL_State(0x10); }), "GL_State: invalid dst blend state bits");
  EXPECT_EQ(ErrorOf([] { GL_ForceFullState(), GL_State(0x3000000); }), "GL_State: invalid blend func");
  // The message prints the value in decimal: 0x1234 is 4660.
  EXPECT_EQ(ErrorOf([] { GL_TexEnv(0x1234); }), "GL_TexEnv: invalid env '4660' passed");
  EXPECT_EQ(ErrorOf([] { GL_ForceFullState(), GL_State(GLSTATE_BLENDOP_MAX | GLSTATE_SRCBLEND_ONE | GLSTATE_DSTBLEND_ONE); }), "");
  EXPECT_EQ(Integer(GL_BLEND_EQUATION_RGB), GL_MAX);
}

TEST_F(GLStateCache, CullingSkipsRepeatsTurnsOffForTwoSidedAndSwapsInAMirror) {
  GL_Cull(CT_FRONT_SIDED);
  EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_FRONT);
  const int calls = glCullFaceSpy::calls;
  GL_Cull(CT_FRONT_SIDED);
  EXPECT_EQ(glCullFaceSpy::calls, calls);

  viewDef_t mirrored;
  mirrored.isMirror = true;
  rbState.drawnView = &mirrored;
  GL_Cull(CT_BACK_SIDED);
  EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_FRONT);
  GL_Cull(CT_TWO_SIDED);
  EXPECT_FALSE(glActiveTable.glIsEnabled(GL_CULL_FACE));
  // Coming from two-sided, this has to enable culling again as well as choose the face. In the
  // mirror that face is GL_BACK, where the same cull type gave GL_FRONT above.
  GL_Cull(CT_FRONT_SIDED);
  EXPECT_TRUE(glActiveTable.glIsEnabled(GL_CULL_FACE));
  EXPECT_EQ(Integer(GL_CULL_FACE_MODE), GL_BACK);
}

TEST_F(GLStateCache, UnitsEnvironmentsAndAttributeArraysAreCached) {
  GL_SelectTexture(1);
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
  EXPECT_EQ(Integer(GL_CLIENT_ACTIVE_TEXTURE), GL_TEXTURE1);
  kyTestEnv::common.warnings.clear();
  // Valid units end at maxTextureCoords - 1. This call and the next each add a warning and leave
  // unit 1 selected.
  GL_SelectTexture(glConfig.maxTextureCoords);
  GL_SelectTexture(-1);
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 2u);
  EXPECT_EQ(kyTestEnv::common.warnings[1], "GL_SelectTexture: unit = -1");
  EXPECT_EQ(rbState.activeTextureUnit, 1);

  glTexEnviSpy::calls = 0;
  GL_TexEnv(GL_REPLACE);
  GL_TexEnv(GL_REPLACE);
  EXPECT_EQ(glTexEnviSpy::calls, 1);
  GLint mode = 0;
  glActiveTable.glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(mode, GL_REPLACE);
  // The default state gives every unit GL_MODULATE again and ends on unit 0.
  GL_SetDefaultState();
  EXPECT_EQ(Integer(GL_ACTIVE_TEXTURE), GL_TEXTURE0);
  // The environment belongs to a unit and the query reads the active one, so unit 1, which was
  // given GL_REPLACE, is selected again before reading.
  GL_SelectTexture(1);
  glActiveTable.glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
  EXPECT_EQ(mode, GL_MODULATE);

  ASSERT_GT(glConfig.maxVertexAttribs, 2);
  GL_SetVertexAttribMask(1);  // attribute 0 is never switched here, but the mask is kept
  EXPECT_EQ(glEnableVertexAttribArrayARBSpy::calls, 0);
  EXPECT_EQ(rbState.vertexAttribMask, 1u);
  // 6 is binary 110: attributes 1 and 2 are enabled with one call each. Bit 0 goes away without a
  // disable call, which is why the disable count at the end is 1.
  GL_SetVertexAttribMask(6);
  EXPECT_EQ(glEnableVertexAttribArrayARBSpy::calls, 2);
  GL_SetVertexAttribMask(6);
  // 4 is binary 100, so only attribute 1 is switched off and nothing is enabled.
  GL_SetVertexAttribMask(4);
  EXPECT_EQ(glEnableVertexAttribArrayARBSpy::calls, 2);
  EXPECT_EQ(glDisableVertexAttribArrayARBSpy::calls, 1);
}

TEST_F(GLStateCache, TheTwoDimensionalSetUpCoversTheWindowAndNeedsAContext) {
  RB_SetGL2D();
  GLint viewport[4] = {};
  glActiveTable.glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 64);
  EXPECT_EQ(viewport[3], 64);
  GLfloat projection[16] = {};
  glActiveTable.glGetFloatv(GL_PROJECTION_MATRIX, projection);
  // The 640 units across span the clip range from -1 to 1, a width of 2, hence 2/640 for each
  // unit.
  EXPECT_FLOAT_EQ(projection[0], 2.0f / 640.0f);
  EXPECT_FLOAT_EQ(projection[5], -2.0f / 480.0f);  // y runs down the virtual screen
  EXPECT_EQ(rbState.cachedStateBits, 0x10065u);
  EXPECT_FALSE(glActiveTable.glIsEnabled(GL_CULL_FACE));
  EXPECT_FALSE(glActiveTable.glIsEnabled(GL_DEPTH_TEST));

  // Kept to the end of the test, since the default state cannot be set once the context is gone.
  window.currentRenderContext = nullptr;
  EXPECT_THROW(GL_SetDefaultState(), kyTestFatalError);
  ASSERT_FALSE(kyTestEnv::common.fatalErrors.empty());
  EXPECT_EQ(kyTestEnv::common.fatalErrors.back(), "No current render context!\n");
}

TEST_F(GLStateCache, TheRenderSystemsGLOperationsShareTheCache) {
  renderSystem->GL_State(GLSTATE_DEPTHFUNC_LESS);
  EXPECT_EQ(rbState.cachedStateBits, static_cast<uint32_t>(GLSTATE_DEPTHFUNC_LESS));
  renderSystem->GL_SelectTexture(2);
  EXPECT_EQ(rbState.activeTextureUnit, 2);
  // Stored under the active unit, so it lands in entry 2 because of the selection just before.
  renderSystem->GL_TexEnv(GL_ADD);
  EXPECT_EQ(rbState.textureUnits[2].texEnv, GL_ADD);
  renderSystem->GL_Cull(CT_TWO_SIDED);
  EXPECT_EQ(rbState.cachedCullType, CT_TWO_SIDED);
  renderSystem->SetGL2D();
  EXPECT_EQ(rbState.cachedStateBits, 0x10065u);
  renderSystem->GL_SetDefaultState();
  EXPECT_EQ(rbState.activeTextureUnit, 0);
  // The flag makes the next GL_State send every group, whatever word it is given.
  EXPECT_TRUE(rbState.forceFullState);
  EXPECT_EQ(Printed().find("SMP warning"), std::string::npos);  // no render thread: nothing to warn of
}

TEST_F(GLStateCache, AViewDrawnLeavesTheCacheAbleToRestoreTheState) {
  GL_Cull(CT_FRONT_SIDED);
  GL_State(GLSTATE_SRCBLEND_ONE | GLSTATE_DSTBLEND_ZERO);
  viewDef_t view;
  view.viewport = kyScreenRect{0, 0, 63, 63, 0.0f, 1.0f};
  view.scissor = kyScreenRect{0, 0, 63, 63, 0.0f, 1.0f};
  drawSurf_t surface;
  drawSurf_t* list[1] = {&surface};
  view.surfList = list;
  view.surfCount = 1;
  RB_DrawView(&view);  // the default state, then the view's own set-up
  // The same requests as before the view. If the cache still held them while the view had changed
  // GL, they would be skipped as repeats and the checks would read the view's settings.
  GL_Cull(CT_FRONT_SIDED);
  EXPECT_TRUE(glActiveTable.glIsEnabled(GL_CULL_FACE));
  GL_State(GLSTATE_SRCBLEND_ONE | GLSTATE_DSTBLEND_ZERO);
  EXPECT_EQ(Integer(GL_BLEND_SRC), GL_ONE);
  EXPECT_EQ(Integer(GL_BLEND_DST), GL_ZERO);
}
