// Render programs on Mesa's software GL: assembly and shading-language stages compile, link, draw
// a quad that is read back by its pixels, fail with the driver's listing into the orange default,
// and upload their parameters (counted through recording entry points); the back end's program
// setup reads back by its pixels.
#include <GL/gl.h>
#include <GL/glext.h>
#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/host/CVar.h"
#include "corelib/host/CgLoader.h"
#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/GLState.h"
#include "renderer/backend/ProgramSelect.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "renderer/programs/EnvRenderBindings.h"
#include "renderer/programs/RenderShader.h"
#include "renderer/system/RenderBindings.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/renderer/programs/ProgramsTestEnv.h"
#include "tests/support/GLTestContext.h"

// Loads declaration texts under a live 16 by 16 GL context, so that stages are compiled by a real
// driver, then checks declaration states, messages, dumped files, pixels and parameter uploads.
// The fixture fills the global entry point tables and driver configuration before any Load,
// because loading already compiles. Tests that count uploads swap single table entries for
// recorders after loading, and TearDown clears the tables again. Messages are taken out as they
// are read, so a test that checks several of them keeps the text in a local first.
extern kyCVar r_dumpShaders;
extern kyCVar r_stateCache;
extern kyCVar r_32ByteVtx;
extern kyCVar r_useARBPositionInvariant;

// Mesa's shader compiler keeps a few strings of its own until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:swrast_dri.so\n"; }

namespace {

// One parameter call as a recorder saw it: first register, number of registers, and only the x of
// the first value.
struct upload_t {
  GLuint index;
  GLsizei count;
  float first;
};
std::vector<upload_t> uploads;
std::vector<GLint> uniformUploads;

// The recorders do not call on into GL, so the driver keeps its old parameter values and a test
// using them must not expect new ones in its pixels.
void RecordLocal(GLenum, GLuint index, const GLfloat* v) { uploads.push_back({index, 1, v[0]}); }
void RecordLocals(GLenum, GLuint index, GLsizei count, const GLfloat* v) { uploads.push_back({index, count, v[0]}); }
void RecordUniform(GLint location, GLsizei, const GLfloat*) { uniformUploads.push_back(location); }

class RenderProgramGL : public ProgramsTest {
protected:
  void SetUp() override {
    ProgramsTest::SetUp();
    for (kyCVar* cvar : {&r_dumpShaders, &r_stateCache, &r_32ByteVtx, &r_useARBPositionInvariant}) {
      env.Use(*cvar);
    }
    ASSERT_TRUE(gl.Create(16, 16)) << gl.Error();
    // Needs the context created above, and must come before a test loads declarations that compile
    // through these tables.
    ASSERT_TRUE(GLimp_LoadEntryPointsWith(kyGLTestContext::GetProcAddress, nullptr));
    glExtTable = glExtTable_t{};
// Each entry of the list expands to one assignment: the name is looked up as a string and cast to
// the type of the table member with the same name.
#define GL_EXT_ENTRY(ret, name, params) \
  glExtTable.name = reinterpret_cast<decltype(glExtTable.name)>(kyGLTestContext::GetProcAddress(#name));
#include "corelib/host/GLExtEntryList.inc"
#undef GL_EXT_ENTRY
    glConfig = glDriverConfig_t{};
    // The capabilities are stated here instead of being detected, so a test can switch one off and
    // take the other path.
    glConfig.hasVertexPrograms = glConfig.hasFragmentPrograms = true;
    glConfig.hasShaderObjects = glConfig.hasVertexShaders = glConfig.hasFragmentShaders = true;
    glConfig.hasGpuProgramParameters = true;
    glConfig.initialized = true;
    // The recorders write to globals that outlive the fixture, so leftovers of an earlier test
    // must go.
    uploads.clear();
    uniformUploads.clear();
  }
  void TearDown() override {
    // The declarations free their GL objects while the context is still current.
    files->Stop();
    glConfig = glDriverConfig_t{};
    GLimp_ClearEntryPoints();
    glExtTable = glExtTable_t{};
    gl.Destroy();
    ProgramsTest::TearDown();
  }
  // The cast gives null when there is no declaration or it is of another type; callers that use
  // the result directly rely on the name having been loaded.
  zuDeclRenderProgram* Program(const char* name) {
    return dynamic_cast<zuDeclRenderProgram*>(
        declManager->FindType(declManager->GetDeclTypeHandles().renderProgram, name, false));
  }
  // The corners are already in clip space, and the matrices of a new context are identity, so a
  // position-invariant vertex program also covers the whole surface.
  static void FullQuad() {
    glActiveTable.glBegin(GL_QUADS);
    glActiveTable.glVertex2f(-1, -1);
    glActiveTable.glVertex2f(1, -1);
    glActiveTable.glVertex2f(1, 1);
    glActiveTable.glVertex2f(-1, 1);
    glActiveTable.glEnd();
  }
  // Clears to black, draws a quad over the whole surface with the program and reads the centre.
  std::vector<int> DrawQuad(zuDeclRenderProgram* decl) {
    glActiveTable.glViewport(0, 0, 16, 16);
    glActiveTable.glClearColor(0, 0, 0, 1);
    glActiveTable.glClear(GL_COLOR_BUFFER_BIT);
    // Assembly programs take effect only while their two targets are enabled; a linked program
    // object takes effect by being in use. The cleanup after the draw differs for the same reason.
    const bool assembly = decl->program->GetKindFlags() == 0x300000;
    if (assembly) {
      glActiveTable.glEnable(GL_VERTEX_PROGRAM_ARB);
      glActiveTable.glEnable(GL_FRAGMENT_PROGRAM_ARB);
    }
    // Bind comes first because local parameters and uniforms are set on the program that is
    // current.
    decl->program->Bind();
    decl->program->UploadParameters();
    FullQuad();
    if (assembly) {
      glActiveTable.glDisable(GL_VERTEX_PROGRAM_ARB);
      glActiveTable.glDisable(GL_FRAGMENT_PROGRAM_ARB);
    } else {
      // Object 0 returns to fixed function, so the next draw does not inherit this program.
      glExtTable.glUseProgramObjectARB(0);
    }
    // Pixel (8, 8) lies well inside the 16 by 16 surface, away from the quad's edges; its alpha is
    // read but not returned.
    unsigned char pixel[4] = {};
    glActiveTable.glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return {pixel[0], pixel[1], pixel[2]};
  }
  // A file the test wrote, "" when there is none.
  std::string Written(const char* path) {
    void* buffer = nullptr;
    const int length = files->ReadFile(path, &buffer, nullptr, false);
    // A negative length or a null buffer counts as no file; an empty file gives the same "" to the
    // caller.
    if (length < 0 || !buffer) {
      return "";
    }
    // The text is copied by its length before the buffer goes back to the file system.
    std::string text(static_cast<const char*>(buffer), static_cast<size_t>(length));
    files->FreeFile(buffer);
    return text;
  }
  // Returns the printed text and empties it, so a second call sees only what was printed in
  // between.
  std::string Printed() {
    std::string text = kyTestEnv::common.printed;
    kyTestEnv::common.printed.clear();
    return text;
  }

  kyFrameworkTestEnv env;
  kyGLTestContext gl;
};

// The single number of dim reaches at least x and y: the tests scale a position by its x and halve
// a green by its y.
const char* const bindings =
    "renderBinding position { attrib 0 }\n"
    "renderBinding green { vector { 0 1 0 1 } }\n"
    "renderBinding dim { vector { 0.5 } }\n";

TEST_F(RenderProgramGL, AssemblyProgramsDrawAndBrokenOnesDefaultToOrange) {
  Load(std::string(bindings) +
           "renderProgram green { program vertex arb { OPTION ARB_position_invariant; }\n"
           "  program fragment arb { MOV result.color, $green; } }\n"
           "renderProgram moved { program vertex arb { MOV result.position, $position; }\n"
           "  program fragment arb { MUL result.color, $green, $dim; } }\n"
           "renderProgram broken { program vertex arb { OPTION ARB_position_invariant; }\n"
           "  program fragment arb { MOV result.color, nowhere; } }\n",
       "arb.rprog");
  // Both are taken right after loading, which is when the broken stage fails, and before the draws
  // can add messages.
  const std::string warned = Warnings();
  const std::string printed = Printed();

  zuDeclRenderProgram* green = Program("green");
  ASSERT_EQ(green->GetState(), DS_PARSED);
  EXPECT_EQ(DrawQuad(green), (std::vector<int>{0, 255, 0}));
  zuDeclRenderProgram* moved = Program("moved");
  ASSERT_EQ(moved->GetState(), DS_PARSED);
  // The position binding is attribute 0, and 1 << 0 is 1.
  EXPECT_EQ(moved->attribMask, 1);
  const std::vector<int> halfGreen = DrawQuad(moved);
  EXPECT_EQ(halfGreen[0], 0);
  // 255 * 0.5 is 127.5, which may round either way.
  EXPECT_NEAR(halfGreen[1], 128, 1);
  GLint position = 0;
  glActiveTable.glGetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
  // The driver reports -1 after a program string it accepted, so the last one loaded, after the
  // broken text, had no error.
  EXPECT_EQ(position, -1);

  // The driver's text, the listing from the error on, the dump, and the orange default.
  EXPECT_NE(warned.find("GL_PROGRAM_ERROR_STRING_ARB: "), std::string::npos) << warned;
  EXPECT_NE(printed.find("error at "), std::string::npos) << printed;
  // The header line takes 11 characters and "MOV result.color," another 17, so offset 28 is the
  // blank before the unknown name, where the listing starts.
  EXPECT_NE(printed.find("error at 28:\n nowhere;\nEND\n"), std::string::npos) << printed;
  EXPECT_EQ(Written("renderprogs/shaderdump/broken_arbfp.pre"),
            "!!ARBfp1.0\nMOV result.color, nowhere;\nEND\n");
  zuDeclRenderProgram* broken = Program("broken");
  EXPECT_EQ(broken->GetState(), DS_DEFAULTED);
  // A defaulted declaration still holds a program that can be bound and drawn.
  const std::vector<int> orange = DrawQuad(broken);
  EXPECT_EQ(orange[0], 255);
  EXPECT_GE(orange[1], 127);
  EXPECT_LE(orange[1], 128);
  EXPECT_EQ(orange[2], 0);
}

TEST_F(RenderProgramGL, ShadingLanguageProgramsLinkWithTheirLocationsAndSamplers) {
  Load(std::string(bindings) +
           "renderBinding tint { vector { 1 0 0 1 } }\n"
           "renderBinding first { texture { textures/first } }\n"
           "renderBinding second { texture { textures/second } }\n"
           "renderProgram twin { program vertex glsl { attribute vec4 $position; uniform vec4 $dim;\n"
           "  void main() { gl_Position = $position * $dim.x * 2.0; } }\n"
           "  program fragment glsl { uniform vec4 $green; uniform vec4 $tint; uniform sampler2D $first;\n"
           "  uniform sampler2D $second;\n"
           "  void main() { gl_FragColor = $green + ($tint + texture2D($second, vec2(0.5))\n"
           "    + texture2D($first, vec2(0.5))) * $green.x; } } }\n"
           "renderProgram badCompile { program vertex glsl { void main() { gl_Position = gl_Vertex; } }\n"
           "  program fragment glsl { void main() { gl_FragColor = nothing; } } }\n"
           "renderProgram badLink { program vertex glsl { void main() { gl_Position = gl_Vertex; } }\n"
           "  program fragment glsl { void missing(); void main() { missing(); gl_FragColor = vec4(1.0); } } }\n",
       "glsl.rprog");
  const std::string warned = Warnings();
  zuDeclRenderProgram* twin = Program("twin");
  ASSERT_EQ(twin->GetState(), DS_PARSED) << warned;
  // The cast is unchecked and holds because both stages of this program are glsl.
  auto* program = static_cast<zuRenderProgramGLSL*>(twin->program);
  const GLhandleARB object = program->programObject;
  // The vertex stage's dim comes first, then green and tint of the fragment stage. Samplers have
  // no entry here.
  ASSERT_EQ(program->uniformLocations.Num(), 3);
  EXPECT_EQ(program->uniformLocations[0], glExtTable.glGetUniformLocationARB(object, "dim"));
  EXPECT_EQ(program->uniformLocations[1], glExtTable.glGetUniformLocationARB(object, "green"));
  EXPECT_EQ(program->uniformLocations[2], glExtTable.glGetUniformLocationARB(object, "tint"));
  // An absent uniform gives -1 on both sides of the comparisons above, so this shows that tint
  // really has a location.
  EXPECT_GE(program->uniformLocations[2], 0);
  EXPECT_EQ(program->jointsLocation, -1);
  // Samplers take their texture unit: the order of first reference in the text.
  GLint unit = -1;
  glExtTable.glGetUniformivARB(object, glExtTable.glGetUniformLocationARB(object, "first"), &unit);
  // The sampler declarations name first before second, which decides the units, although main
  // samples second before first.
  EXPECT_EQ(unit, 0);
  glExtTable.glGetUniformivARB(object, glExtTable.glGetUniformLocationARB(object, "second"), &unit);
  EXPECT_EQ(unit, 1);
  // The vertex stage scales by 0.5 * 2.0, which leaves the quad full size. In the fragment stage
  // tint and both textures are multiplied by green.x, which is 0: they stay referenced, but only
  // green reaches the pixel.
  EXPECT_EQ(DrawQuad(twin), (std::vector<int>{0, 255, 0}));

  EXPECT_NE(warned.find("GLSL shader type '1' Compile failure:\n"), std::string::npos) << warned;
  EXPECT_EQ(Program("badCompile")->GetState(), DS_DEFAULTED);
  EXPECT_NE(Written("renderprogs/shaderdump/badcompile_glslfs.pre").find("nothing"), std::string::npos);
  // badLink declares and calls a function without a body. That compiles, so the failure comes only
  // when the stages are joined.
  EXPECT_NE(warned.find("GLSL Link failure:\n"), std::string::npos) << warned;
  EXPECT_NE(warned.find("Link failure for 'badlink'"), std::string::npos) << warned;
  EXPECT_EQ(Program("badLink")->GetState(), DS_DEFAULTED);
}

TEST_F(RenderProgramGL, AssemblyUploadsSendOnlyChangedParametersInRuns) {
  std::string text = bindings;
  std::string fragment;
  for (int i = 0; i < 6; i++) {
    text += "renderBinding p" + std::to_string(i) + " { vector { 0 } }\n";
    // The sum names p0 to p5 in order, so binding pN sits at index N of the stage's vectors.
    fragment += "ADD r, r, $p" + std::to_string(i) + ";\n";
  }
  Load(text + "renderProgram six { program vertex arb { OPTION ARB_position_invariant; }\n"
              "  program fragment arb { TEMP r;\nMOV r, 0;\n" + fragment + "MOV result.color, r; } }\n",
       "six.rprog");
  zuDeclRenderProgram* six = Program("six");
  ASSERT_EQ(six->GetState(), DS_PARSED) << Warnings();
  auto* stage = static_cast<zuRenderShaderARB*>(six->GetShader(SHADER_STAGE_FRAGMENT));
  ASSERT_EQ(stage->numVectors, 6);
  // Swapped in after loading, so the stages have already been compiled through the real table.
  glExtTable.glProgramLocalParameter4fvARB = RecordLocal;
  glExtTable.glProgramLocalParameters4fvEXT = RecordLocals;
  auto change = [&](std::initializer_list<int> indexes, float value) {
    // Writes only x of the binding's current value; the upload has to notice the change by itself,
    // as nothing marks the binding.
    for (int k : indexes) stage->vectors[k]->currentValue.vector[0] = value;
  };

  // Neighbours 1 and 2 go out as one call of two registers. Register 3 is unchanged and breaks the
  // run, so 4 needs a call of its own. The zeros in 0, 3 and 5 are not sent even on this first
  // upload.
  change({1, 2, 4}, 1.0f);
  six->program->UploadParameters();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].index, 1u);
  EXPECT_EQ(uploads[0].count, 2);
  EXPECT_EQ(uploads[1].index, 4u);
  EXPECT_EQ(uploads[1].count, 1);
  EXPECT_EQ(uploads[1].first, 1.0f);
  uploads.clear();
  // Nothing changed since the last upload, so the remembered values must suppress every call.
  six->program->UploadParameters();
  EXPECT_TRUE(uploads.empty());

  // Without the parameters extension each changed value is its own call.
  glConfig.hasGpuProgramParameters = false;
  change({0, 5}, 2.0f);
  six->program->UploadParameters();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].index, 0u);
  EXPECT_EQ(uploads[1].index, 5u);
  uploads.clear();

  // With the state cache off unchanged values are sent too: six registers, one call each, as the
  // extension is still off.
  r_stateCache.SetInteger(0);
  six->program->UploadParameters();
  EXPECT_EQ(uploads.size(), 6u);
}

TEST_F(RenderProgramGL, ShadingLanguageUploadsEveryBindingAtItsOwnLocation) {
  // Each stage binds 12 vectors and 8 environment values: 40 locations in all, past the 32 a
  // fixed table would hold.
  std::string text = bindings;
  std::string vertexDecls, vertexSum, fragmentDecls, fragmentSum;
  for (int i = 0; i < 20; i++) {
    // This local hides the fixture's env. Indexes 12 to 19 become infrequent bindings, which gives
    // the 8 environment values for each side.
    const bool env = i >= 12;
    for (const char* side : {"v", "f"}) {
      const std::string name = std::string(side) + std::to_string(i);
      text += "renderBinding " + name + (env ? " { infrequent vector { 0 } }\n" : " { vector { 0 } }\n");
      (side[0] == 'v' ? vertexDecls : fragmentDecls) += "uniform vec4 $" + name + ";\n";
      (side[0] == 'v' ? vertexSum : fragmentSum) += " + $" + name;
    }
  }
  // Must come before the load, whose infrequent bindings are to be entered as environment values;
  // the shutdown at the end of the test pairs with it.
  R_InitEnvRenderBindings();
  Load(text + "renderProgram wide { program vertex glsl { " + vertexDecls +
           "void main() { gl_Position = gl_Vertex" + vertexSum + "; } }\n"
           "program fragment glsl { " + fragmentDecls + "void main() { gl_FragColor = vec4(0.0)" + fragmentSum +
           "; } } }\n",
       "wide.rprog");
  zuDeclRenderProgram* wide = Program("wide");
  ASSERT_EQ(wide->GetState(), DS_PARSED) << Warnings();
  EXPECT_EQ(wide->GetShader(SHADER_STAGE_VERTEX)->numEnvBindings, 8);
  auto* program = static_cast<zuRenderProgramGLSL*>(wide->program);
  ASSERT_EQ(program->uniformLocations.Num(), 40);
  glExtTable.glUniform4fvARB = RecordUniform;
  program->UploadParameters();
  // The values are all 0 and still each location is uploaded the first time, unlike the assembly
  // path.
  ASSERT_EQ(uniformUploads.size(), 40u);
  const GLhandleARB object = program->programObject;
  // Vertex vectors, vertex environment values, then the fragment stage's.
  EXPECT_EQ(uniformUploads[0], glExtTable.glGetUniformLocationARB(object, "v0"));
  // v0 to v11 fill entries 0 to 11 and v12 to v19 entries 12 to 19; the fragment stage repeats the
  // pattern from 20, so f19 is entry 39.
  EXPECT_EQ(uniformUploads[12], glExtTable.glGetUniformLocationARB(object, "v12"));
  EXPECT_EQ(uniformUploads[20], glExtTable.glGetUniformLocationARB(object, "f0"));
  EXPECT_EQ(uniformUploads[39], glExtTable.glGetUniformLocationARB(object, "f19"));
  std::vector<GLint> sorted = uniformUploads;
  std::sort(sorted.begin(), sorted.end());
  // unique returns the end when no two neighbours are equal, so on the sorted copy this proves all
  // 40 locations differ.
  EXPECT_EQ(std::unique(sorted.begin(), sorted.end()), sorted.end());
  EXPECT_GE(sorted.front(), 0);

  // No "joints" uniform: skinning matrices go nowhere.
  uniformUploads.clear();
  const float joints[12] = {};
  // The 12 floats are the one matrix passed; without a joints location the call must return before
  // it uploads.
  program->SetJoints(joints, 1);
  EXPECT_TRUE(uniformUploads.empty());
  R_ShutdownEnvRenderBindings();
}

TEST_F(RenderProgramGL, CutTextsAndUnsafeDumpNamesAreRefused) {
  std::string text = bindings;
  std::string fragment;
  // The loop runs to the limit inclusive, giving one binding too many: 33 against the 32 in the
  // expected warning.
  for (int i = 0; i <= MAX_SHADER_VECTOR_BINDINGS; i++) {
    text += "renderBinding c" + std::to_string(i) + " { vector { 0 } }\n";
    fragment += "ADD r, r, $c" + std::to_string(i) + ";\n";
  }
  // Set before the load, so that a stage that compiles is dumped as well; the default program's
  // text below depends on it.
  r_dumpShaders.SetInteger(1);
  Load(text + "renderProgram many { program vertex arb { OPTION ARB_position_invariant; }\n"
              "  program fragment arb { TEMP r;\n" + fragment + "MOV result.color, r; } }\n",
       "many.rprog");
  const std::string warned = Warnings();
  EXPECT_NE(warned.find("Exceeded MAX_RENDER_BINDINGS (32)"), std::string::npos);
  EXPECT_EQ(Program("many")->GetState(), DS_DEFAULTED);
  // The cut text was never compiled: what is dumped is the default program's.
  EXPECT_NE(Written("renderprogs/shaderdump/many_arbfp.pre").find("colorOrange"), std::string::npos);

  // Dump names come from declaration names: one that would leave the dump folder writes nothing.
  for (const char* name : {"../x", "a/../../x", "/x"}) {
    R_DumpShaderText(name, "_arbfp.pre", kyStr("text"));
    // Taking the warnings inside the loop means each name must raise its own.
    EXPECT_NE(Warnings().find("would leave renderprogs/shaderdump/"), std::string::npos) << name;
  }
  EXPECT_EQ(Written("renderprogs/x_arbfp.pre"), "");
  EXPECT_EQ(Written("x_arbfp.pre"), "");
  EXPECT_EQ(Written("renderprogs/shaderdump/../x_arbfp.pre"), "");
}

// Finds the recording shader runtime for the loader.
class RecordingCgFiles : public kyFileSystem {
public:
  // Ignores the name asked for and gives the fixed path, cut to the 256 bytes of the caller's
  // buffer with its terminator.
  void FindDLL(const char*, char dllPath[256], bool, bool) override { snprintf(dllPath, 256, "%s", path); }
  const char* path = ZEKT_BIN_DIR "/cgkit/recording/libCgx86.so";
};

TEST_F(RenderProgramGL, CgStagesReachTheRuntimeAndDefaultOnItsListing) {
  RecordingCgFiles cgFiles;
  kyFileSystem* saved = fileSystem;
  // The global file system is replaced only while the loader looks for the runtime; dumps and
  // declarations need the real one afterwards.
  fileSystem = &cgFiles;
  const bool loaded = R_InitCg();
  fileSystem = saved;
  ASSERT_TRUE(loaded);
  glConfig.cgAvailable = true;
  // RTLD_NOLOAD gives a handle only if the library is already loaded, so this is the loader's own
  // copy, with the source it recorded. The handle adds a reference that the dlclose below gives
  // back.
  void* runtime = dlopen(cgFiles.path, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(runtime, nullptr);
  auto recorded = reinterpret_cast<const char* (*)()>(dlsym(runtime, "cgkitRecordedSource"));
  ASSERT_NE(recorded, nullptr);

  Load(std::string(bindings) +
           "renderBinding view { infrequent vector { 1 } }\n"
           "renderBinding map { texture { textures/map } }\n"
           "renderBinding normalAttrib { attrib 2 }\n"
           "renderProgram cgprog { program vertex arb { OPTION ARB_position_invariant; }\n"
           "  program fragment cg {\n"
           "  float4 fragment(float4 p : $position, float2 t : $normalattrib) : COLOR\n"
           "  { return tex2D(sampler2D($map), t) * $green * $view; } } }\n",
       "cg.rprog");
  // Copied into a string, since the pointer belongs to the runtime and that is unloaded at the
  // end.
  const std::string source = recorded();
  EXPECT_EQ(source.rfind("#line 8 \"renderprogs/cg.rprog\"\n", 0), 0u) << source;
  EXPECT_NE(source.find("float4 p : POSITION, float2 t : ATTR2"), std::string::npos) << source;
  EXPECT_NE(source.find("sampler2D( TEXUNIT0)"), std::string::npos) << source;
  // Green is vector 0 and view is environment value 0; each list counts from 0, so both read C0.
  EXPECT_NE(source.find("* C0 * C0"), std::string::npos) << source;
  const std::string warned = Warnings();
  EXPECT_NE(warned.find("CG shader references infrequent render binding 'view'"), std::string::npos) << warned;
  EXPECT_NE(Printed().find(": (0) : error C0000"), std::string::npos);
  // The dump must hold exactly the text given to the runtime, line marker included.
  EXPECT_EQ(Written("renderprogs/shaderdump/cg_asm/cgprog.cgfp.cg.pre"), source);
  EXPECT_EQ(Program("cgprog")->GetState(), DS_DEFAULTED);
  dlclose(runtime);
  R_ShutdownCg();
}

TEST_F(RenderProgramGL, ShippedProgramDataLoadsAndHoldsEveryBuiltinName) {
  R_InitEnvRenderBindings();
  // The bindings are loaded first because the programs refer to them by name.
  for (const char* name : {"bindings.rprog", "programs.rprog"}) {
    std::ifstream in(std::string(ZEKT_SOURCE_DIR "/samplegame/data/renderprogs/") + name);
    ASSERT_TRUE(in.good()) << name;
    std::stringstream text;
    text << in.rdbuf();
    Load(text.str(), name);
  }
  const std::string warned = Warnings() + Printed();
  // The load may print other things; only these fragments count as failures, and the whole text is
  // shown when one appears.
  for (const char* problem : {"is defaulted", "Link failure", "GL_PROGRAM_ERROR", "Failed to Parse", "Compile failure"}) {
    EXPECT_EQ(warned.find(problem), std::string::npos) << problem << "\n" << warned;
  }
  const int type = declManager->GetDeclTypeHandles().renderProgram;
  for (int i = 0; i < declManager->GetNumDecls(type); i++) {
    kyDecl* decl = declManager->DeclByIndex(type, i, true);
    // Checking every declaration of the type also covers those the built-in table does not name.
    EXPECT_EQ(decl->GetState(), DS_PARSED) << decl->GetName();
  }
  // The braces zero the record, so a name that is not found leaves a null the loops below can see.
  builtinRenderBindings_t record{};
  R_InitBuiltinRenderBindings(record);
  for (int i = 0; i < NUM_BUILTIN_BINDINGS; i++) EXPECT_NE(record.bindings[i], nullptr) << R_BuiltinBindingName(i);
  for (int i = 0; i < NUM_BUILTIN_PROGRAMS; i++) EXPECT_NE(record.programs[i], nullptr) << R_BuiltinProgramName(i);
  for (const char* tool : {"debugTools/showTexelDensity", "debugTools/showTangentSpace"}) {
    EXPECT_NE(declManager->FindType(type, tool, false), nullptr) << tool;
  }
  // The ambient link of the lit program is one of the shipped ones.
  EXPECT_EQ(Program("interaction/basic")->versionForAmbientLighting, Program("interaction/basic_ambient"));
  // Skinned meshes draw with every program a plain, depth or lit stage selects.
  for (const char* name : {"trivial", "trivialWithTextureMatrix", "depthOnly", "interaction/basic", "interaction/basic_ambient"}) {
    // Must be checked before the links: a missing program and an unset link are both null and
    // would compare equal.
    ASSERT_NE(Program((std::string(name) + "_skinned").c_str()), nullptr) << name;
    EXPECT_EQ(Program(name)->versionForHWSkinning, Program((std::string(name) + "_skinned").c_str())) << name;
    EXPECT_EQ(Program(name)->versionForHardSkinning, Program((std::string(name) + "_hardSkinned").c_str())) << name;
  }
  R_ShutdownEnvRenderBindings();
}

TEST_F(RenderProgramGL, SetupMasksColourForADepthFillAndBindsTheDefaultForAMissingImage) {
  Load(std::string(bindings) + "renderBinding empty { texture { textures/empty } }\n" +
           "renderProgram green { program vertex arb { OPTION ARB_position_invariant; }\n"
           "  program fragment arb { MOV result.color, $green; } }\n",
       "setup.rprog");
  zuDeclRenderProgram* green = Program("green");
  ASSERT_EQ(green->GetState(), DS_PARSED) << Warnings();
  // Whatever the stage blends with, a depth fill writes no colour.
  const int additive = GLSTATE_SRCBLEND_ONE | GLSTATE_DSTBLEND_ONE;
  for (bool depthFill : {true, false}) {
    SCOPED_TRACE(depthFill ? "depth fill" : "colour");
    // The back end state is global, so this flag is put back after the loop.
    rbState.programSelect.depthFillNoColour = depthFill;
    // Forgetting the last program and the cached state makes the second pass set everything again,
    // although it uses the same program and blend bits.
    rbState.lastProgram = nullptr;
    GL_ForceFullState();
    glActiveTable.glViewport(0, 0, 16, 16);
    glActiveTable.glClearColor(0, 0, 0, 1);
    glActiveTable.glClear(GL_COLOR_BUFFER_BIT);
    RB_ARB2_SetupProgram(green, additive, CT_TWO_SIDED, nullptr);
    FullQuad();
    unsigned char pixel[4] = {};
    glActiveTable.glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    // Additive blending over black leaves full green, so 255 means the quad was drawn and 0 that
    // the mask held it back.
    EXPECT_EQ(pixel[1], depthFill ? 0 : 255);
    EXPECT_EQ(rbState.cachedStateBits & GLSTATE_COLORMASK, depthFill ? static_cast<uint32_t>(GLSTATE_COLORMASK) : 0u);
  }
  rbState.programSelect.depthFillNoColour = false;
  GL_State(GLSTATE_DEFAULT);

  // A texture binding whose image is missing warns and takes the default image.
  zuDeclRenderBinding* empty = Binding("empty");
  empty->currentValue.texture.image = nullptr;
  // The binding is put into the list by hand; the program's own text names no texture.
  green->numTextures = 1;
  green->textures[0] = empty;
  // This image lives on the stack, so each pointer to it must be cleared before the test ends.
  kyImage fallback;
  images.defaultImage = &fallback;
  // Drops earlier warnings, so the one found next comes from this setup.
  Warnings();
  RB_ARB2_SetupSelectedProgram(green, GLSTATE_DEFAULT, CT_TWO_SIDED, nullptr);
  EXPECT_NE(Warnings().find("RB_ARB2_SetupProgram : NULL image for render binding empty"), std::string::npos);
  EXPECT_EQ(rbState.textureUnits[0].currentImage, &fallback);
  // The unit and the image manager outlive the local image, and the declaration would otherwise
  // keep a texture its text does not have.
  rbState.textureUnits[0].currentImage = nullptr;
  images.defaultImage = nullptr;
  green->numTextures = 0;
  green->textures[0] = nullptr;
  GL_State(GLSTATE_DEFAULT);
}

}  // namespace
