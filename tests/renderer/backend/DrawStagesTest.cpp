// Material stages drawn with their render programs on the EGL test context: the light stages
// crossed with a surface's lit stages, the program versions and depth hacks a space asks for, the
// bindings it fills, stages drawn into a post-process buffer, what one material's run of surfaces
// costs in program binds and attribute arrays, the environment upload of a view, sample coverage in
// a multisample frame buffer, and the full-screen draws of the primary light and the scene analysis.
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "corelib/host/GLExtTable.h"
#include "renderer/Image.h"
#include "renderer/backend/DrawPasses.h"
#include "renderer/backend/DrawPrimitives.h"
#include "renderer/backend/DrawStages.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/ProgramSelect.h"
#include "renderer/frontend/ViewLights.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/EnvRenderBindings.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "renderer/backend/ViewBindings.h"
#include "sound/SoundEmitter.h"
#include "tests/renderer/backend/ViewDrawTestEnv.h"
#include "tests/support/GLTestContext.h"

// Turned on by the test of repeated surfaces, where parameters already held by the program must
// not be sent again.
extern kyCVar r_stateCache;

namespace {

// What the wrapped entry points saw, in order, and the values of two bindings at each draw.
struct Recorded {
  // Draws, viewports, copies and depth ranges go into one list, so their order can be compared and
  // not just their number.
  std::vector<std::string> events;
  // One entry a draw in each list, so index i is the i-th draw since the record was last emptied.
  std::vector<std::array<float, 4>> diffuse, specular, stuff;
  int programBinds = 0, attribArrayChanges = 0, envUploads = 0;
};
Recorded rec;
// The tables as the base fixture left them. The wrappers call through these, so they must be
// filled before the first wrapper is installed.
glTable_t realGL;
glExtTable_t realExt;

// Returns a copy, because the binding's value is overwritten as soon as the next stage or surface
// fills it.
std::array<float, 4> Vector(const char* binding) {
  const float* v = R_FindRenderBinding(binding)->currentValue.vector;
  return {v[0], v[1], v[2], v[3]};
}

// Reads the bindings at the moment of the draw, when they hold what this draw uses, then passes
// the call on so that pixels can be checked too.
void RecordDraw(GLenum mode, GLsizei count, GLenum type, const void* indexes) {
  rec.events.push_back("draw");
  rec.diffuse.push_back(Vector("diffuseColor"));
  rec.specular.push_back(Vector("specularColor"));
  rec.stuff.push_back(Vector("stuffParameters"));
  realGL.glDrawElements(mode, count, type, indexes);
}
// One decimal is enough to tell the ranges apart and lets a value such as 0.3 be compared as text
// without a tolerance.
void RecordDepthRange(GLclampd n, GLclampd f) {
  char text[64];
  snprintf(text, sizeof(text), "depthRange %.1f %.1f", n, f);
  rec.events.push_back(text);
  realGL.glDepthRange(n, f);
}
void RecordViewport(GLint x, GLint y, GLsizei w, GLsizei h) {
  rec.events.push_back("viewport " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                       std::to_string(h));
  realGL.glViewport(x, y, w, h);
}
void RecordCopy(GLenum target, GLint level, GLint xo, GLint yo, GLint x, GLint y, GLsizei w, GLsizei h) {
  rec.events.push_back("copy " + std::to_string(w) + " " + std::to_string(h));
  realGL.glCopyTexSubImage2D(target, level, xo, yo, x, y, w, h);
}
// Counts vertex and fragment targets together, so setting up one program pair adds 2.
void RecordBindProgram(GLenum target, GLuint id) {
  rec.programBinds++;
  realExt.glBindProgramARB(target, id);
}
// Enables and disables share one count: a run that switches an array off and on again between
// surfaces is as costly as one that sets it up anew, and shows here either way.
void RecordEnableAttrib(GLuint index) {
  rec.attribArrayChanges++;
  realExt.glEnableVertexAttribArrayARB(index);
}
void RecordDisableAttrib(GLuint index) {
  rec.attribArrayChanges++;
  realExt.glDisableVertexAttribArrayARB(index);
}
// Counts one upload for each parameter and target, so a binding sent to both the vertex and the
// fragment stage adds 2.
void RecordEnvParameter(GLenum target, GLuint index, const GLfloat* v) {
  rec.envUploads++;
  realExt.glProgramEnvParameter4fvARB(target, index, v);
}

class DrawStages : public ViewDrawTest {
protected:
  // Wraps the entry points after the base has set up its context. Unlike recorders that swallow
  // the calls, these pass them on, so a test can check the calls and the picture together.
  void SetUp() override {
    ViewDrawTest::SetUp();
    realGL = glActiveTable;
    realExt = glExtTable;
    glActiveTable.glDrawElements = RecordDraw;
    glActiveTable.glViewport = RecordViewport;
    glActiveTable.glCopyTexSubImage2D = RecordCopy;
    glActiveTable.glDepthRange = RecordDepthRange;
    glExtTable.glBindProgramARB = RecordBindProgram;
    glExtTable.glEnableVertexAttribArrayARB = RecordEnableAttrib;
    glExtTable.glDisableVertexAttribArrayARB = RecordDisableAttrib;
    glExtTable.glProgramEnvParameter4fvARB = RecordEnvParameter;
    rec = Recorded{};
  }
  // Puts the real entry points back before the base takes its things down. The view and the lights
  // are objects of the test, so the global pointers to them are cleared.
  void TearDown() override {
    glActiveTable = realGL;
    glExtTable = realExt;
    rbState.drawnView = nullptr;
    rbState.vLight = nullptr;
    ViewDrawTest::TearDown();
  }
  // The view set up as the pass driver leaves it before its passes.
  void BeginView() {
    rbState.drawnView = &view;
    GL_SetDefaultState();
    RB_SetupViewAndClear();
    RB_SetLightScale();
    // Emptied last, so the viewport and other calls of the setup do not appear among the events a
    // test compares.
    rec = Recorded{};
  }
  // Clears the colour of the whole buffer with direct GL calls, the scissor test being off so that
  // no earlier box limits it. Depth and stencil are left as they are.
  void ClearTo(float r, float g, float b) {
    glActiveTable.glDisable(GL_SCISSOR_TEST);
    glActiveTable.glClearColor(r, g, b, 1);
    glActiveTable.glClear(GL_COLOR_BUFFER_BIT);
  }
};

// Declares render programs of the test's own text.
void LoadPrograms(kyRenderProgramDecls& programs, const std::string& text, const char* file) {
  // The file name should differ between calls in a test, as it is the name the text is declared
  // under.
  programs.Declare(std::string("renderprogs/") + file, text);
}

// A program that draws its stage colour, with whatever version links come first.
std::string ColourProgram(const char* name, const char* links = "") {
  // Links such as fallBack or lodVersion are placed ahead of the two program bodies. The
  // position-invariant option makes the vertex program transform as the fixed pipeline does, so
  // the programs of one family cover the same pixels at the same depth.
  return std::string("renderProgram ") + name + " { " + links +
         "\n  program vertex arb { OPTION ARB_position_invariant; }\n"
         "  program fragment arb { MOV result.color, $diffuseColor; } }\n";
}

// Each component is reported with its index, since a wrong alpha and a wrong colour have different
// causes in these tests: the light scale touches just the colour.
void ExpectVector(const std::array<float, 4>& got, const std::array<float, 4>& want, const std::string& what) {
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(got[i], want[i]) << what << " component " << i;
}

}  // namespace

TEST_F(DrawStages, ALightPassMultipliesTheSurfaceColoursByEachEnabledLightStage) {
  env.Use(r_lightScale);
  r_lightScale.SetFloat(3.0f);
  LoadMaterials(
      "material lit { { program interaction/basic diffuseMap _white specularColor 0.5, 0.5, 0.5, 1 } }\n"
      "material bakedLit { bakedInAtmosLightCol { program interaction/basic diffuseMap _white } }\n"
      "material lights/tinted { { map _white color 0.5, 1, 0.25, 0.75 } }\n"
      "material lights/switched { { if parm4 map _white color 1, 0, 0, 1 } { map _white } }\n",
      "lights.mtr");
  kyRenderLightLocal def;
  viewLight_t light{};
  light.lightDef = &def;
  // Fade times r_lightScale, 0.5 x 3 = 1.5, multiplies red, green and blue but not alpha. For the
  // tinted light, 0.5, 1, 0.25, 0.75 becomes 0.75, 1.5, 0.375, 0.75; the surface's specular colour
  // of 0.5 halves that to 0.375, 0.75, 0.1875 and keeps the alpha.
  light.fade = 0.5f;  // with r_lightScale 3 the light scale is 1.5
  view.viewLights = &light;

  struct Case {
    const char* what;
    const char* surface;
    const char* lightMaterial;
    float parm4;
    bool sun;
    std::vector<std::array<float, 4>> diffuse;  // one a draw
    std::array<float, 4> firstSpecular;
  } cases[] = {
      {"colour registers", "lit", "lights/tinted", 0, false, {{0.75f, 1.5f, 0.375f, 0.75f}}, {0.375f, 0.75f, 0.1875f, 0.75f}},
      {"a stage whose condition is 0 is off", "lit", "lights/switched", 0, false, {{1.5f, 1.5f, 1.5f, 1}}, {0.75f, 0.75f, 0.75f, 1}},
      {"each enabled stage draws", "lit", "lights/switched", 1, false, {{1.5f, 0, 0, 1}, {1.5f, 1.5f, 1.5f, 1}}, {0.75f, 0, 0, 1}},
      {"baked colour under another light", "bakedLit", "lights/tinted", 0, false, {{0.75f, 1.5f, 0.375f, 0.75f}}, {0, 0, 0, 0}},
      {"baked colour under the primary light", "bakedLit", "lights/tinted", 0, true, {{1, 1, 1, 1}}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Square square(0.0f, Material(c.surface), &view.worldEntity);
    def.lightMaterial = Material(c.lightMaterial);
    // Parm 4 is the condition of the switched light's first stage. At 0 that stage is off and one
    // draw results; at 1 both stages draw, red first and then white.
    def.record.shaderParms[4] = c.parm4;
    light.directInteractions = &square.surf;
    // Cleared for each case so that the check below proves the registers were evaluated now and
    // are not left from the case before.
    light.registers = nullptr;
    // With this light as the view's primary one, a surface with baked light colour draws with 1,
    // 1, 1, 1: neither the light's colour nor the scale is applied a second time. Under any other
    // light it is lit like the rest.
    view.sunViewLight = c.sun ? &light : nullptr;
    // The front end evaluates the light's registers for the back end.
    R_SetCurrentView(&view);
    // Runs between setting and clearing the front end's current view and has to come before the
    // drawing, which reads the registers it leaves in the light.
    R_AddLightSurfaces();
    R_SetCurrentView(nullptr);
    ASSERT_NE(light.registers, nullptr);

    BeginView();
    RB_DrawLightInteractions();
    // Asserted, because the loop and the specular check index these lists.
    ASSERT_EQ(rec.diffuse.size(), c.diffuse.size());
    for (size_t i = 0; i < c.diffuse.size(); i++) ExpectVector(rec.diffuse[i], c.diffuse[i], "diffuseColor");
    ExpectVector(rec.specular[0], c.firstSpecular, "specularColor");
  }
  // The light is a local of this test, so the view must not keep a pointer to it.
  view.viewLights = nullptr;
  view.sunViewLight = nullptr;
  def.lightMaterial = nullptr;
}

TEST_F(DrawStages, AFadingSpaceDrawsWithTheCoverageVersionUnderTheDitherMask) {
  env.Use(r_useDitherMask);
  // The two programs write different things, one the stage colour and the other the coverage
  // binding, so the pixel alone tells which version ran. At a fade of 0.5 the coverage version
  // writes 0.5, seen as 128 in each channel, instead of red.
  const std::string text =
      "renderProgram fadeSolid { coverageVersion fadeCoverage\n"
      "  program vertex arb { OPTION ARB_position_invariant; }\n"
      "  program fragment arb { MOV result.color, $diffuseColor; } }\n"
      "renderProgram fadeCoverage { program vertex arb { OPTION ARB_position_invariant; }\n"
      "  program fragment arb { MOV result.color, $coverage; } }\n";
  LoadPrograms(programs, text, "fade.rprog");
  LoadMaterials("material fading { { program fadeSolid color 1, 0, 0, 1 } }\n", "fade.mtr");
  viewEntity_t space = view.worldEntity;
  Square square(0.0f, Material("fading"), &space);
  drawSurf_t* surfaces[1] = {&square.surf};
  // The coverage version needs both a fade below 1 and the dither mask; with either one missing
  // the surface draws with its own program in full red.
  struct Case {
    float fade;
    bool ditherMask;
    std::array<int, 3> centre;
  } cases[] = {{0.5f, true, {128, 128, 128}}, {1.0f, true, {255, 0, 0}}, {0.5f, false, {255, 0, 0}}};
  for (const Case& c : cases) {
    r_useDitherMask.SetBool(c.ditherMask);
    space.fade = c.fade;
    ClearTo(0, 0, 0);
    BeginView();
    EXPECT_EQ(RB_DrawSortedMaterialPasses(surfaces, 1, 7), 1);
    const auto p = Pixel(32, 32);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(p[i], c.centre[i], 2) << "fade " << c.fade << " dither " << c.ditherMask;
  }
}

TEST_F(DrawStages, AStageWithADestinationBufferDrawsAtItsSizeThenCopiesIntoIt) {
  LoadMaterials("material toBuffer { { destinationBuffer 0 map _white color 0, 0, 1, 1 } }\n", "buffer.mtr");
  Square square(0.0f, Material("toBuffer"), &view.worldEntity);
  drawSurf_t* surfaces[1] = {&square.surf};
  BeginView();
  RB_SizePostProcessBuffers();
  // A quarter of the 64-wide view.
  ASSERT_EQ(imageManager->postProcessBuffer0->uploadWidth, 16);
  // Sizing the buffers makes copies of its own, so the record is emptied before the pass under
  // test.
  rec = Recorded{};
  EXPECT_EQ(RB_DrawSortedMaterialPasses(surfaces, 1, 7), 1);
  // The order matters: the viewport shrinks before the draw, the copy is taken before anything
  // else draws over the corner, and the full viewport returns for the next stage.
  EXPECT_EQ(rec.events, (std::vector<std::string>{"viewport 0 0 16 16", "draw", "copy 16 16", "viewport 0 0 64 64"}));
}

TEST_F(DrawStages, ARunOfOneMaterialBindsItsProgramAndSetsItsAttributesOnce) {
  std::vector<std::unique_ptr<Square>> squares;
  std::vector<drawSurf_t*> surfaces;
  for (int i = 0; i < 100; i++) {
    // Each square is allocated on its own so that the address of its surf stays fixed while the
    // vector grows; the surface list holds those addresses.
    squares.push_back(std::make_unique<Square>(0.0f, Material("red"), &view.worldEntity));
    surfaces.push_back(&squares.back()->surf);
  }
  Recorded one;
  // The run of one surface is the measure: it shows what setting up the material costs, and a
  // hundred surfaces must cost the same.
  for (int count : {1, 100}) {
    BeginView();
    EXPECT_EQ(RB_DrawSortedMaterialPasses(surfaces.data(), count, 7), count);
    EXPECT_EQ(rbDrawCounters.lastIndexes, 6);
    if (count == 1) {
      one = rec;
      continue;
    }
    EXPECT_EQ(rec.diffuse.size(), 100u);
    EXPECT_EQ(rec.programBinds, 2) << "one vertex and one fragment program";
    // Keeps the next comparison from passing as 0 == 0 if the array calls were not seen at all.
    EXPECT_GT(one.attribArrayChanges, 0);
    EXPECT_EQ(rec.attribArrayChanges, one.attribArrayChanges);
  }
}

// A surface of the material, registers and space of the one before draws with its draw call
// alone, yet from its own vertexes and with its own stuff parameter; a program set up between
// them (another pass's draw) makes it set its own up again.
TEST_F(DrawStages, ASurfaceRepeatingTheOneBeforeDrawsItsOwnGeometryWithTheSameSetup) {
  // Only uploads checked against what the program holds let a repeat leave the parameters.
  env.Use(r_stateCache);
  r_stateCache.SetBool(true);
  const kyMaterial* red = Material("red");
  // The squares cover the left and the right half of the view, so pixel 16 can be coloured only by
  // the first and pixel 48 only by the second.
  Square left({kyVec3(-1, -1, 0), kyVec3(-1, 1, 0), kyVec3(0, 1, 0), kyVec3(0, -1, 0)}, red, &view.worldEntity);
  Square right({kyVec3(0, -1, 0), kyVec3(0, 1, 0), kyVec3(1, 1, 0), kyVec3(1, -1, 0)}, red, &view.worldEntity);
  // A repeat is recognised by its registers too, so both surfaces share one set.
  right.surf.registers = left.surf.registers;
  left.tri.stuffParameter = 0.75f;
  right.tri.stuffParameter = 0.25f;
  for (bool between : {false, true}) {
    SCOPED_TRACE(between ? "a program set up between them" : "one after the other");
    BeginView();
    ClearTo(0.5f, 0.5f, 0.5f);
    RB_DrawMaterialStages(&left.surf, red, left.surf.registers, nullptr);
    const int bindsBefore = rec.programBinds;
    if (between) {
      ASSERT_NE(R_FindRenderProgram("trivial"), nullptr);
      // Sets up another program with a blend that adds nothing of the source and keeps the frame.
      // If the second surface wrongly passed for a repeat, it would draw under this blend and
      // pixel 48 would stay grey. Nothing is drawn here, so two draws are still expected.
      RB_ARB2_SetupSelectedProgram(R_FindRenderProgram("trivial"), GLSTATE_SRCBLEND_ZERO | GLSTATE_DSTBLEND_ONE,
                                   CT_TWO_SIDED, &left.tri);
    }
    RB_DrawMaterialStages(&right.surf, red, right.surf.registers, nullptr);
    // Ends the pass by hand, since RB_DrawMaterialStages is called directly and not through a pass
    // that would finish it.
    RB_EndPass();
    ASSERT_EQ(rec.stuff.size(), 2u);
    // The stuff parameter belongs to the surface and not to the material or the space, so it has
    // to be filled even when the rest of the setup is skipped.
    EXPECT_FLOAT_EQ(rec.stuff[1][3], 0.25f) << "the repeat's own stuff parameter";
    EXPECT_EQ(Pixel(16, 32), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(Pixel(48, 32), (std::array<int, 3>{255, 0, 0})) << "drawn from its own vertexes, unblended";
    if (!between) {
      EXPECT_EQ(rec.programBinds, bindsBefore) << "nothing bound again";
    }
  }
}

TEST_F(DrawStages, TheEnvironmentBindingsAreUploadedOncePerView) {
  // With no such bindings the counts below would be 0 == 0 and prove nothing.
  ASSERT_GT(R_NumEnvRenderBindings(), 0);
  viewEntity_t moved = view.worldEntity;
  // A different model view matrix makes this a space of its own, so the longer list changes space
  // as well as material, and neither may cause another upload.
  moved.modelViewMatrix[12] = 0.1f;
  Square a(0.0f, Material("red"), &view.worldEntity), b(0.0f, Material("green"), &moved),
      c(0.0f, Material("red"), &moved);
  for (const std::vector<Square*>& squares : {std::vector<Square*>{&a}, std::vector<Square*>{&a, &b, &c}}) {
    rec = Recorded{};
    Draw(squares);
    // Once for the vertex and once for the fragment target, with one surface as with three.
    EXPECT_EQ(rec.envUploads, 2 * R_NumEnvRenderBindings()) << squares.size() << " surfaces";
  }
}

namespace {

// A 64 x 64 frame buffer of four samples a pixel and its resolve into the window.
struct MultisampleFrame {
  // Fetches the entry points from the context and builds the frame buffer. If one of the tested
  // pointers is missing it returns with frame 0 and complete false; the test then stops at its
  // ASSERT and the destructor has nothing to delete.
  MultisampleFrame() {
    auto get = [](const char* name) { return kyGLTestContext::GetProcAddress(name); };
    genFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(get("glGenFramebuffers"));
    bindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(get("glBindFramebuffer"));
    genRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(get("glGenRenderbuffers"));
    bindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(get("glBindRenderbuffer"));
    storage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC>(get("glRenderbufferStorageMultisample"));
    attach = reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(get("glFramebufferRenderbuffer"));
    status = reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(get("glCheckFramebufferStatus"));
    blit = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(get("glBlitFramebuffer"));
    deleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(get("glDeleteFramebuffers"));
    deleteRenderbuffers = reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(get("glDeleteRenderbuffers"));
    if (!genFramebuffers || !storage || !blit || !deleteRenderbuffers) return;
    genFramebuffers(1, &frame);
    bindFramebuffer(GL_FRAMEBUFFER, frame);
    genRenderbuffers(2, buffers);
    const GLenum formats[2] = {GL_RGBA8, GL_DEPTH24_STENCIL8};
    const GLenum points[2] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_STENCIL_ATTACHMENT};
    for (int i = 0; i < 2; i++) {
      bindRenderbuffer(GL_RENDERBUFFER, buffers[i]);
      // Both attachments get the same size and the same four samples; with differing sample counts
      // the frame buffer would not be complete.
      storage(GL_RENDERBUFFER, 4, formats[i], 64, 64);
      attach(GL_FRAMEBUFFER, points[i], GL_RENDERBUFFER, buffers[i]);
    }
    complete = status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  ~MultisampleFrame() {
    if (!frame) return;
    // Back to the window's buffer before the deletion, so later drawing does not depend on what GL
    // does with a deleted binding.
    bindFramebuffer(GL_FRAMEBUFFER, 0);
    deleteFramebuffers(1, &frame);
    deleteRenderbuffers(2, buffers);
  }
  // The samples averaged into the window's buffer, which is bound afterwards.
  void Resolve() {
    // Pixels cannot be read straight from a multisample buffer, so the samples are first blitted
    // into the window's buffer. Source and destination rectangles are the same size, as a blit
    // from a multisample buffer requires.
    bindFramebuffer(GL_READ_FRAMEBUFFER, frame);
    bindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    blit(0, 0, 64, 64, 0, 0, 64, 64, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    bindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  void Bind() { bindFramebuffer(GL_FRAMEBUFFER, frame); }

  PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
  PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC storage = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC attach = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC status = nullptr;
  PFNGLBLITFRAMEBUFFERPROC blit = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
  GLuint frame = 0;
  GLuint buffers[2] = {};
  bool complete = false;
};

}  // namespace

TEST_F(DrawStages, SampleCoverageFollowsTheFadeInAMultisampleFrameBuffer) {
  env.Use(r_useSampleCoverage);
  env.Use(r_useDitherMask);
  // Without the dither mask the fade can reach the picture just through sample coverage, so the
  // cases measure that alone.
  r_useDitherMask.SetBool(false);
  MultisampleFrame msaa;
  ASSERT_TRUE(msaa.complete);
  // Tells the back end that the target has samples. The test makes its own frame buffer, which the
  // back end does not know of.
  glConfig.multisampleSamples = 4;
  viewEntity_t space = view.worldEntity;
  Square square(0.0f, Material("red"), &space);
  // Of four samples a fade of 0.5 covers two and 0.25 covers one. Over black that averages to 2 x
  // 255 / 4 = 127.5 and 255 / 4 = 63.75. With the cvar off the fade has no effect and the red is
  // full.
  struct Case {
    bool sampleCoverage;
    float fade;
    int red;
  } cases[] = {{true, 1.0f, 255}, {true, 0.5f, 128}, {true, 0.25f, 64}, {false, 0.5f, 255}};
  for (const Case& c : cases) {
    r_useSampleCoverage.SetBool(c.sampleCoverage);
    space.fade = c.fade;
    msaa.Bind();
    // Black, so that what the uncovered samples keep adds nothing to the average.
    ClearTo(0, 0, 0);
    list = {&square.surf};
    view.surfList = list.data();
    view.surfCount = 1;
    RB_DrawView(&view);
    // Asks the driver itself and not the tracked state. Coverage left on would thin out whatever
    // is drawn after this view.
    EXPECT_FALSE(realGL.glIsEnabled(GL_SAMPLE_COVERAGE)) << "the view leaves coverage off";
    msaa.Resolve();
    const auto p = Pixel(32, 32);
    EXPECT_NEAR(p[0], c.red, 3) << "fade " << c.fade << " coverage " << c.sampleCoverage;
    EXPECT_EQ(p[1], 0);
  }
}

// Compared with the machineSpec of a program; below it the fallback is drawn.
extern kyCVar com_gpuSpec;

TEST_F(DrawStages, TheSpaceChoosesItsProgramVersionsOrDrawsNothing) {
  env.Use(com_gpuSpec);
  env.Use(r_softParticles);
  // The four programs draw the same colour, so the test tells them apart by the name of the last
  // program set up and not by the pixel.
  LoadPrograms(programs,
               ColourProgram("spaceBase",
                             "earlyCullVersion spaceEarlyCull depthVersion spaceDepth fallBack spaceFallback machineSpec 2") +
                   ColourProgram("spaceEarlyCull") + ColourProgram("spaceDepth") + ColourProgram("spaceFallback"),
               "space.rprog");
  LoadMaterials("material versioned { { program spaceBase color 1, 0, 0, 1 } }\n", "space.mtr");
  // The base program has machineSpec 2. A gpuSpec of 1 is below that and takes the fallback, but a
  // space of spec 2 on the same hardware reaches it and keeps the base program. The early cull
  // version needs a distance above 0 as well as the space's flag, and the depth version needs soft
  // particles as well as the surface's flag.
  struct Case {
    const char* what;
    bool earlyCull;
    float earlyCullDistance;
    bool wantsDepth, softParticles;
    int gpuSpec, spaceSpec;
    bool suppress;
    const char* drawnWith;  // null: nothing drawn
  } cases[] = {
      {"plain", false, 0, false, false, 3, 0, false, "spaceBase"},
      {"early cull", true, 100, false, false, 3, 0, false, "spaceEarlyCull"},
      {"early cull without a distance", true, 0, false, false, 3, 0, false, "spaceBase"},
      {"scene depth", false, 0, true, true, 3, 0, false, "spaceDepth"},
      {"scene depth without soft particles", false, 0, true, false, 3, 0, false, "spaceBase"},
      {"weaker hardware", false, 0, false, false, 1, 0, false, "spaceFallback"},
      {"a space of a higher spec", false, 0, false, false, 1, 2, false, "spaceBase"},
      {"suppressed", false, 0, false, false, 3, 0, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    viewEntity_t space = view.worldEntity;
    space.earlyCull = c.earlyCull;
    space.specLevel = static_cast<int16_t>(c.spaceSpec);
    space.suppress = c.suppress;
    view.earlyCullDistance = c.earlyCullDistance;
    com_gpuSpec.SetInteger(c.gpuSpec);
    r_softParticles.SetBool(c.softParticles);
    Square square(0.0f, Material("versioned"), &space);
    square.surf.flags = c.wantsDepth ? DSF_WANTS_DEPTH : 0;
    drawSurf_t* surfaces[1] = {&square.surf};
    BeginView();
    // A suppressed surface is still counted as taken, so the walk goes on past it; the empty draw
    // list below shows that nothing was drawn.
    EXPECT_EQ(RB_DrawSortedMaterialPasses(surfaces, 1, 7), 1);
    if (!c.drawnWith) {
      EXPECT_TRUE(rec.diffuse.empty());
      continue;
    }
    ASSERT_EQ(rec.diffuse.size(), 1u);
    ASSERT_NE(rbState.lastProgram, nullptr);
    EXPECT_STRCASEEQ(rbState.lastProgram->GetName(), c.drawnWith);
    // The space's spec level must not carry over to the next surface, or that one would choose its
    // version by the wrong level.
    EXPECT_EQ(rbState.programSelect.specLevel, 999) << "reset after the surface";
  }
  // The view belongs to the fixture, so the distance set by the cases is taken out again.
  view.earlyCullDistance = 0.0f;
}

extern kyCVar r_depthRangeWeaponHackEnd;
extern kyCVar r_depthRangeStartDefault;

TEST_F(DrawStages, DepthHacksLastWhileTheirSpaceIsCurrent) {
  env.Use(r_depthRangeWeaponHackEnd);
  env.Use(r_depthRangeStartDefault);
  // Both hacks bracket the draw with two range calls. For the weapon the first narrows the range
  // to 0.3. For the model it sets the full range, since that hack works through the projection,
  // whose loads are not among the recorded events.
  struct Case {
    const char* what;
    bool weapon;
    float modelDepth;
    std::vector<std::string> events;
  } cases[] = {
      {"none", false, 0.0f, {"draw"}},
      {"weapon", true, 0.0f, {"depthRange 0.0 0.3", "draw", "depthRange 0.0 1.0"}},
      {"model", false, 0.25f, {"depthRange 0.0 1.0", "draw", "depthRange 0.0 1.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    viewEntity_t space = view.worldEntity;
    space.weaponDepthHack = c.weapon;
    space.weaponFov[0] = space.weaponFov[1] = 90.0f;
    space.depthHack = c.modelDepth;
    Square square(0.0f, Material("red"), &space);
    drawSurf_t* surfaces[1] = {&square.surf};
    BeginView();
    EXPECT_EQ(RB_DrawSortedMaterialPasses(surfaces, 1, 7), 1);
    EXPECT_EQ(rec.events, c.events);
    // The space is a local of the loop, so the back end must have let go of it. Leaving the space
    // is also what restores the depth range after the last surface.
    EXPECT_EQ(rbState.currentSpace, nullptr);
  }
}

TEST_F(DrawStages, ASpaceBindsItsAmbientCubeMapsAndASurfaceItsStuffParameter) {
  zuDeclAmbientCubeMap ambient;
  // Five different images, so two bindings that were swapped would be noticed.
  kyImage* const images[5] = {imageManager->whiteImage, imageManager->grayImage, imageManager->blackImage,
                              imageManager->flatNormalMap, imageManager->rampImage};
  ambient.ambientCubeImage = images[0];
  ambient.lightCubeImage = images[1];
  ambient.specularCubeImage = images[2];
  ambient.envMapImage = images[3];
  ambient.gradientImage = images[4];
  ambient.brightness = 0.5f;
  ambient.averageColor[0] = 0.25f;
  // Set to 1 although the binding is expected to hold 0 there: the alpha of the average colour is
  // not handed on.
  ambient.averageColor[3] = 1.0f;
  viewEntity_t space = view.worldEntity;
  space.ambientCubeMap = &ambient;
  // Two surfaces of one space and one material. What belongs to the space may be filled once, but
  // the stuff parameter must be filled for both.
  Square a(0.0f, Material("red"), &space), b(0.0f, Material("red"), &space);
  a.tri.stuffParameter = 0.75f;
  b.tri.stuffParameter = 0.25f;
  drawSurf_t* surfaces[2] = {&a.surf, &b.surf};
  BeginView();
  EXPECT_EQ(RB_DrawSortedMaterialPasses(surfaces, 2, 7), 2);
  const char* const names[5] = {"ambientCubeMap", "ambientCubeMapSun", "specularCubeMap", "environmentCubeMap",
                                "gradientMap"};
  for (int i = 0; i < 5; i++) EXPECT_EQ(R_FindRenderBinding(names[i])->currentValue.texture.image, images[i]) << names[i];
  ExpectVector(Vector("ambientBrightness"), {0.5f, 0.5f, 0.5f, 0.5f}, "ambientBrightness");
  ExpectVector(Vector("ambientAvgColor"), {0.25f, 0, 0, 0}, "ambientAvgColor");
  ASSERT_EQ(rec.stuff.size(), 2u);
  EXPECT_FLOAT_EQ(rec.stuff[0][3], 0.75f);
  EXPECT_FLOAT_EQ(rec.stuff[1][3], 0.25f) << "the same space, the surface's own value";

  // Without a record the defaults; an environment override still replaces its cube map.
  viewEntity_t plain = view.worldEntity;
  // The space has no ambient record but has an image of its own. The image takes over the
  // environment binding alone; the ambient one falls back to the black cube map and the brightness
  // to 1.
  plain.environmentImage = imageManager->grayImage;
  Square c(0.0f, Material("red"), &plain);
  // The list is reused with a count of 1, so the old second entry is not drawn.
  surfaces[0] = &c.surf;
  BeginView();
  EXPECT_EQ(RB_DrawSortedMaterialPasses(surfaces, 1, 7), 1);
  EXPECT_EQ(R_FindRenderBinding("ambientCubeMap")->currentValue.texture.image, imageManager->blackCubeMapImage);
  EXPECT_EQ(R_FindRenderBinding("environmentCubeMap")->currentValue.texture.image, imageManager->grayImage);
  ExpectVector(Vector("ambientBrightness"), {1, 1, 1, 1}, "default ambientBrightness");
}

namespace {

// An emitter playing a movie whose frames the test sets.
class MovieEmitter : public kySoundEmitter {
public:
  int Index() const override { return 1; }
  float CurrentAmplitude() override { return 0.0f; }
  bool CurrentlyPlaying() const override { return playing; }
  // Hands out whatever the test last put in frame, so a case can change the movie between two
  // refreshes without any sound system behind it.
  videoFrame_t GetVideoFrame() override { return frame; }
  bool playing = true;
  videoFrame_t frame{};
};

}  // namespace

TEST_F(DrawStages, TheCinematicBindingsShowTheFrameOfTheSpacesMovie) {
  env.Use(r_skipDynamicTextures);
  // One byte a pixel for Y at 4 x 2. The colour planes have half the size each way, 2 x 1, so two
  // bytes each.
  const uint8_t y[4 * 2] = {10, 20, 30, 40, 50, 60, 70, 80}, u[2] = {100, 110}, v[2] = {200, 210};
  MovieEmitter movie;
  viewEntity_t space = view.worldEntity;
  space.soundEmitter = &movie;
  rbState.drawnView = &view;
  // The refresh finds the movie through the current space's emitter, and with no surface being
  // drawn the test has to make the space current itself.
  rbState.currentSpace = &space;
  zuDeclRenderBinding* cinematicY = R_FindRenderBinding("cinematicY");
  // Reads the three bindings although only cinematicY is refreshed, as one refresh is expected to
  // fill them together.
  auto images = [] {
    std::vector<kyImage*> bound;
    for (const char* name : {"cinematicY", "cinematicU", "cinematicV"}) {
      bound.push_back(R_FindRenderBinding(name)->currentValue.texture.image);
    }
    return bound;
  };
  // A frame that lacks its colour planes shows the same as no movie: black for Y and grey for U
  // and V, grey being the neutral value that adds no tint. Skipping dynamic textures goes before
  // both and shows the default image, even with a whole frame at hand.
  struct Case {
    const char* what;
    bool playing, wholeFrame, skip;
    std::vector<kyImage*> shown;
  } cases[] = {
      {"a frame", true, true, false,
       {imageManager->cinematicYImage, imageManager->cinematicUImage, imageManager->cinematicVImage}},
      {"a frame without its colour planes", true, false, false,
       {imageManager->blackImage, imageManager->grayImage, imageManager->grayImage}},
      {"nothing playing", false, true, false, {imageManager->blackImage, imageManager->grayImage, imageManager->grayImage}},
      {"r_skipDynamicTextures", true, true, true,
       {imageManager->defaultImage, imageManager->defaultImage, imageManager->defaultImage}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    movie.playing = c.playing;
    // The frame points into the local arrays and holds no copy, so they must last until the
    // refreshes are done.
    movie.frame = videoFrame_t{4, 2, y, c.wholeFrame ? u : nullptr, c.wholeFrame ? v : nullptr};
    r_skipDynamicTextures.SetBool(c.skip);
    RB_RefreshCinematic(cinematicY);
    EXPECT_EQ(images(), c.shown);
  }
  // The uploaded images keep the sizes of the planes: 4 x 2 for Y and half of that for U and V.
  EXPECT_EQ(imageManager->cinematicYImage->uploadWidth, 4);
  EXPECT_EQ(imageManager->cinematicYImage->uploadHeight, 2);
  EXPECT_EQ(imageManager->cinematicUImage->uploadWidth, 2);
  EXPECT_EQ(imageManager->cinematicVImage->uploadHeight, 1);
  // The space is a local, so the global pointer to it is cleared before it goes.
  rbState.currentSpace = nullptr;
}

TEST_F(DrawStages, ThePrimaryLightDarkensThePixelsInsideShadowVolumesByItsShadowColour) {
  env.Use(r_vonoDrawMethod);
  r_vonoDrawMethod.SetInteger(1);
  // The render system made this material at its start; it takes the test's text.
  kyMaterial* shadow = Material("shadow/multiplitive");
  ASSERT_NE(shadow, nullptr);
  // The material exists already, so its text is replaced and parsed again in place. Its stage
  // multiplies the frame by the vertex colour.
  shadow->SetText("material shadow/multiplitive { { blend filter map _white vertexColor } }");
  shadow->ParseLocal();
  kyRenderLightLocal def;
  def.lightMaterial = Material("red");
  def.shadowColor = 0xffff4080u;  // red 0x80, green 0x40, blue 0xff
  viewLight_t light{};
  light.lightDef = &def;
  view.sunViewLight = &light;
  // Over a white frame the product is the shadow colour itself, so the pixels can be compared with
  // its bytes directly.
  ClearTo(1, 1, 1);
  BeginView();
  // The left half stands for the pixels a shadow volume marked.
  glActiveTable.glEnable(GL_SCISSOR_TEST);
  // The scissor box limits the next stencil clear to the left half. The right half keeps the 128
  // that BeginView cleared the stencil to, which stands for no shadow, while 200 is above it.
  realGL.glScissor(0, 0, 32, 64);
  glActiveTable.glClearStencil(200);
  glActiveTable.glClear(GL_STENCIL_BUFFER_BIT);
  // Opened to the whole view again before the pass, or the right half would stay white merely
  // because nothing could be drawn there.
  realGL.glScissor(0, 0, 64, 64);
  RB_DrawPrimaryLightPass();
  const auto shadowed = Pixel(16, 32), lit = Pixel(48, 32);
  // The lowest byte of the colour is red: 0x80 = 128, 0x40 = 64 and 0xff = 255.
  const int want[3] = {128, 64, 255};
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(shadowed[i], want[i], 2);
    EXPECT_EQ(lit[i], 255);
  }
  view.sunViewLight = nullptr;
  def.lightMaterial = nullptr;
}

TEST_F(DrawStages, TheSceneAnalysisCountsTheSamplesOfEachBand) {
  LoadMaterials("material sceneanalysis { { blend add map _white vertexColor } }\n", "analysis.mtr");
  BeginView();
  // Drops what loading and setting up may have printed, as the next text is compared whole.
  Printed();
  RB_SceneAnalysis();
  std::string expected;
  // Each of the 16 bands passes 64 x 64 = 4096 samples here, since nothing in the view hides any
  // part of them.
  for (int i = 0; i < 16; i++) expected += "band " + std::to_string(i) + " 6 4096\n";
  EXPECT_EQ(Printed(), expected) << "each band covers the 64 x 64 view";

  // No sample passes: nothing is printed.
  glActiveTable.glEnable(GL_STENCIL_TEST);
  // A stencil function that fails everywhere makes the sample count 0 in each band.
  glActiveTable.glStencilFunc(GL_NEVER, 0, 255);
  RB_SceneAnalysis();
  EXPECT_EQ(Printed(), "");
  // Lets drawing pass the stencil again, as the state would otherwise outlast this test.
  glActiveTable.glStencilFunc(GL_ALWAYS, 128, 255);
}

TEST_F(DrawStages, TheLevelOfDetailIsMeasuredFromTheEntitysPlacedBoundsWhenTheSpaceAsksForIt) {
  LoadPrograms(programs, ColourProgram("lodNear", "lodVersion lodFar") + ColourProgram("lodFar"), "lod.rprog");
  LoadMaterials("material detailed { { program lodNear color 1, 0, 0, 1 } }\n", "lod.mtr");
  kyRenderEntityLocal entity;
  memset(&entity.record, 0, sizeof(entity.record));
  // With bounds of 8 around it the entity spans x = 992 to 1008, while the square drawn for it
  // lies at the view origin. The two ways of measuring thus fall on opposite sides of the 200
  // limit.
  entity.record.origin[0] = 1000.0f;  // far beyond r_renderProgramLodDistance (200)
  entity.record.axis[0][0] = entity.record.axis[1][1] = entity.record.axis[2][2] = 1.0f;
  entity.areaBounds = kyBounds(kyVec3(-8, -8, -8), kyVec3(8, 8, 8));
  // Without the flag the distance comes from what is drawn, which is near, so the program stays.
  // With it the entity's bounds, moved to its origin, are measured and the far version is chosen.
  struct Case {
    bool useDefBounds;
    const char* drawnWith;
  } cases[] = {{false, "lodNear"}, {true, "lodFar"}};
  for (const Case& c : cases) {
    viewEntity_t space = view.worldEntity;
    space.entityDef = &entity;
    space.useDefBoundsForDistance = c.useDefBounds;
    Square square(0.0f, Material("detailed"), &space);  // at the view origin
    drawSurf_t* surfaces[1] = {&square.surf};
    BeginView();
    EXPECT_EQ(RB_DrawSortedMaterialPasses(surfaces, 1, 7), 1);
    // Checked before the name is read through the pointer; it is null if no program was set up.
    ASSERT_NE(rbState.lastProgram, nullptr);
    EXPECT_STRCASEEQ(rbState.lastProgram->GetName(), c.drawnWith) << c.useDefBounds;
  }
}
