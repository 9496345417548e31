// Material stages drawn with their render programs on the EGL test context: the light stages
// crossed with a surface's lit stages, the coverage version of a fading space, stages drawn into a
// post-process buffer, what one material's run of surfaces costs in program binds and attribute
// arrays, the environment upload of a view and sample coverage in a multisample frame buffer.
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
#include "renderer/frontend/MainView.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/EnvRenderBindings.h"
#include "tests/renderer/backend/ViewDrawTestEnv.h"
#include "tests/support/GLTestContext.h"

namespace {

// What the wrapped entry points saw, in order, and the values of two bindings at each draw.
struct Recorded {
  std::vector<std::string> events;
  std::vector<std::array<float, 4>> diffuse, specular;
  int programBinds = 0, attribArrayChanges = 0, envUploads = 0;
};
Recorded rec;
glTable_t realGL;
glExtTable_t realExt;

std::array<float, 4> Vector(const char* binding) {
  const float* v = R_FindRenderBinding(binding)->currentValue.vector;
  return {v[0], v[1], v[2], v[3]};
}

void RecordDraw(GLenum mode, GLsizei count, GLenum type, const void* indexes) {
  rec.events.push_back("draw");
  rec.diffuse.push_back(Vector("diffuseColor"));
  rec.specular.push_back(Vector("specularColor"));
  realGL.glDrawElements(mode, count, type, indexes);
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
void RecordBindProgram(GLenum target, GLuint id) {
  rec.programBinds++;
  realExt.glBindProgramARB(target, id);
}
void RecordEnableAttrib(GLuint index) {
  rec.attribArrayChanges++;
  realExt.glEnableVertexAttribArrayARB(index);
}
void RecordDisableAttrib(GLuint index) {
  rec.attribArrayChanges++;
  realExt.glDisableVertexAttribArrayARB(index);
}
void RecordEnvParameter(GLenum target, GLuint index, const GLfloat* v) {
  rec.envUploads++;
  realExt.glProgramEnvParameter4fvARB(target, index, v);
}

class DrawStages : public ViewDrawTest {
protected:
  void SetUp() override {
    ViewDrawTest::SetUp();
    realGL = glActiveTable;
    realExt = glExtTable;
    glActiveTable.glDrawElements = RecordDraw;
    glActiveTable.glViewport = RecordViewport;
    glActiveTable.glCopyTexSubImage2D = RecordCopy;
    glExtTable.glBindProgramARB = RecordBindProgram;
    glExtTable.glEnableVertexAttribArrayARB = RecordEnableAttrib;
    glExtTable.glDisableVertexAttribArrayARB = RecordDisableAttrib;
    glExtTable.glProgramEnvParameter4fvARB = RecordEnvParameter;
    rec = Recorded{};
  }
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
    rec = Recorded{};
  }
  void ClearTo(float r, float g, float b) {
    glActiveTable.glDisable(GL_SCISSOR_TEST);
    glActiveTable.glClearColor(r, g, b, 1);
    glActiveTable.glClear(GL_COLOR_BUFFER_BIT);
  }
};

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
    def.record.shaderParms[4] = c.parm4;
    light.directInteractions = &square.surf;
    light.registers = nullptr;
    view.sunViewLight = c.sun ? &light : nullptr;
    // The front end evaluates the light's registers for the back end.
    R_SetCurrentView(&view);
    R_AddLightSurfaces();
    R_SetCurrentView(nullptr);
    ASSERT_NE(light.registers, nullptr);

    BeginView();
    RB_DrawLightInteractions();
    ASSERT_EQ(rec.diffuse.size(), c.diffuse.size());
    for (size_t i = 0; i < c.diffuse.size(); i++) ExpectVector(rec.diffuse[i], c.diffuse[i], "diffuseColor");
    ExpectVector(rec.specular[0], c.firstSpecular, "specularColor");
  }
  view.viewLights = nullptr;
  view.sunViewLight = nullptr;
  def.lightMaterial = nullptr;
}

TEST_F(DrawStages, AFadingSpaceDrawsWithTheCoverageVersionUnderTheDitherMask) {
  env.Use(r_useDitherMask);
  const std::string text =
      "renderProgram fadeSolid { coverageVersion fadeCoverage\n"
      "  program vertex arb { OPTION ARB_position_invariant; }\n"
      "  program fragment arb { MOV result.color, $diffuseColor; } }\n"
      "renderProgram fadeCoverage { program vertex arb { OPTION ARB_position_invariant; }\n"
      "  program fragment arb { MOV result.color, $coverage; } }\n";
  decls->AddFile("renderprogs/fade.rprog", text);
  decls->LoadAndParse("renderprogs/fade.rprog");
  LoadMaterials("material fading { { program fadeSolid color 1, 0, 0, 1 } }\n", "fade.mtr");
  viewEntity_t space = view.worldEntity;
  Square square(0.0f, Material("fading"), &space);
  drawSurf_t* surfaces[1] = {&square.surf};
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
  ASSERT_EQ(imageManager->postProcessBuffer0->uploadWidth, 16);
  rec = Recorded{};
  EXPECT_EQ(RB_DrawSortedMaterialPasses(surfaces, 1, 7), 1);
  EXPECT_EQ(rec.events, (std::vector<std::string>{"viewport 0 0 16 16", "draw", "copy 16 16", "viewport 0 0 64 64"}));
}

TEST_F(DrawStages, ARunOfOneMaterialBindsItsProgramAndSetsItsAttributesOnce) {
  std::vector<std::unique_ptr<Square>> squares;
  std::vector<drawSurf_t*> surfaces;
  for (int i = 0; i < 100; i++) {
    squares.push_back(std::make_unique<Square>(0.0f, Material("red"), &view.worldEntity));
    surfaces.push_back(&squares.back()->surf);
  }
  Recorded one;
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
    EXPECT_GT(one.attribArrayChanges, 0);
    EXPECT_EQ(rec.attribArrayChanges, one.attribArrayChanges);
  }
}

TEST_F(DrawStages, TheEnvironmentBindingsAreUploadedOncePerView) {
  ASSERT_GT(R_NumEnvRenderBindings(), 0);
  viewEntity_t moved = view.worldEntity;
  moved.modelViewMatrix[12] = 0.1f;
  Square a(0.0f, Material("red"), &view.worldEntity), b(0.0f, Material("green"), &moved),
      c(0.0f, Material("red"), &moved);
  for (const std::vector<Square*>& squares : {std::vector<Square*>{&a}, std::vector<Square*>{&a, &b, &c}}) {
    rec = Recorded{};
    Draw(squares);
    EXPECT_EQ(rec.envUploads, 2 * R_NumEnvRenderBindings()) << squares.size() << " surfaces";
  }
}

namespace {

// A 64 x 64 frame buffer of four samples a pixel and its resolve into the window.
struct MultisampleFrame {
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
      storage(GL_RENDERBUFFER, 4, formats[i], 64, 64);
      attach(GL_FRAMEBUFFER, points[i], GL_RENDERBUFFER, buffers[i]);
    }
    complete = status(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  ~MultisampleFrame() {
    if (!frame) return;
    bindFramebuffer(GL_FRAMEBUFFER, 0);
    deleteFramebuffers(1, &frame);
    deleteRenderbuffers(2, buffers);
  }
  // The samples averaged into the window's buffer, which is bound afterwards.
  void Resolve() {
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
  r_useDitherMask.SetBool(false);
  MultisampleFrame msaa;
  ASSERT_TRUE(msaa.complete);
  glConfig.multisampleSamples = 4;
  viewEntity_t space = view.worldEntity;
  Square square(0.0f, Material("red"), &space);
  struct Case {
    bool sampleCoverage;
    float fade;
    int red;
  } cases[] = {{true, 1.0f, 255}, {true, 0.5f, 128}, {true, 0.25f, 64}, {false, 0.5f, 255}};
  for (const Case& c : cases) {
    r_useSampleCoverage.SetBool(c.sampleCoverage);
    space.fade = c.fade;
    msaa.Bind();
    ClearTo(0, 0, 0);
    list = {&square.surf};
    view.surfList = list.data();
    view.surfCount = 1;
    RB_DrawView(&view);
    EXPECT_FALSE(realGL.glIsEnabled(GL_SAMPLE_COVERAGE)) << "the view leaves coverage off";
    msaa.Resolve();
    const auto p = Pixel(32, 32);
    EXPECT_NEAR(p[0], c.red, 3) << "fade " << c.fade << " coverage " << c.sampleCoverage;
    EXPECT_EQ(p[1], 0);
  }
}
