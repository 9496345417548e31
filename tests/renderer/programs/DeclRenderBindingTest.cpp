// Render-binding declarations: vector, texture and attribute bodies with their warnings, the
// listing line, and the environment list's slots and per-view uploads.
#include <GL/gl.h>

#include <string>
#include <vector>

#include "corelib/host/GLExtTable.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/programs/EnvRenderBindings.h"
#include "tests/renderer/programs/ProgramsTestEnv.h"

namespace {

using DeclRenderBinding = ProgramsTest;

// Missing components are filled from those given: one value goes to all four, two repeat as x y x
// y, and with three the fourth takes the second, so 1 2 3 becomes 1 2 3 2. The minus sign is a
// token of its own, which is why "- 1" parses. A word in place of a number counts as 0 without a
// warning, while values on the line after the brace are not seen at all.
TEST_F(DeclRenderBinding, VectorBodiesFillMissingComponentsOrWarn) {
  struct Case {
    const char* body;
    float expected[4];
    const char* warning;  // "" when the body parses
  } cases[] = {
      {"vector { 5 }", {5, 5, 5, 5}, ""},
      {"vector { 1 2 }", {1, 2, 1, 2}, ""},
      {"vector { 1 2 3 }", {1, 2, 3, 2}, ""},
      {"vector { 1 2 3 4 }", {1, 2, 3, 4}, ""},
      {"vector { - 1 }", {-1, -1, -1, -1}, ""},
      {"vector { 0.5 -2 }", {0.5f, -2, 0.5f, -2}, ""},
      {"vector { word }", {0, 0, 0, 0}, ""},
      {"vector {\n 1 2 }", {0, 0, 0, 0}, "zuDeclRenderBinding::ParseVector : vector with 0 values"},
      {"vector { 1 2 3 4 5 }", {0, 0, 0, 0}, "zuDeclRenderBinding::ParseVector : vector with more than 4 values"},
      {"vector { - word }", {0, 0, 0, 0}, "zuDeclRenderBinding::ParseVector : bad syntax for negative number"},
      {"matrix { 1 }", {0, 0, 0, 0}, "zuDeclRenderBinding::Parse : Unknown render binding type: matrix"},
  };
  std::string text;
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
    text += "renderBinding v" + std::to_string(i) + " {\n\t" + cases[i].body + "\n}\n";
  }
  Load(text);
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
    const Case& c = cases[i];
    std::string name = "v" + std::to_string(i);
    zuDeclRenderBinding* b = Binding(name.c_str());
    // A body that fails to parse still yields a declaration, so a null here is an error for the
    // bad cases as well.
    ASSERT_NE(b, nullptr) << c.body;
    EXPECT_EQ(b->GetState(), c.warning[0] ? DS_DEFAULTED : DS_PARSED) << c.body;
    // This holds for the failing cases too, "matrix" included: a defaulted binding is a vector of
    // four zeros.
    EXPECT_EQ(b->type, BINDING_VECTOR) << c.body;
    for (int k = 0; k < 4; k++) {
      EXPECT_FLOAT_EQ(b->defaultValue.vector[k], c.expected[k]) << c.body << " component " << k;
      // Parsing sets the current value along with the default, so a binding that nobody has
      // written to already reads as declared.
      EXPECT_FLOAT_EQ(b->currentValue.vector[k], c.expected[k]) << c.body << " component " << k;
    }
  }
  // Taken once after all lookups, so a single text holds the warnings of every failing case and
  // each is searched for in it.
  const std::string warned = Warnings();
  for (const Case& c : cases) {
    if (c.warning[0]) {
      EXPECT_NE(warned.find(c.warning), std::string::npos) << c.body << "\n" << warned;
    }
  }
  // Parser warnings say where.
  EXPECT_NE(warned.find("file renderprogs/test.rprog: v7, line 24: "), std::string::npos) << warned;
}

TEST_F(DeclRenderBinding, AttributeAndTextureBodies) {
  Load("renderBinding colorAttrib { attrib 7 }\n"
       "renderBinding wordAttrib { attrib normal }\n"
       "renderBinding sky { texture { cubeMap env/sky } }\n"
       "renderBinding detail { texture { diffuse textures/detail } }\n"
       "renderBinding plain { texture { textures/plain } }\n"
       "renderBinding both { texture { diffuse cubeMap env/both } }\n"
       "renderBinding Mixed { INFREQUENT Vector { 1 } }\n");
  zuDeclRenderBinding* attrib = Binding("colorAttrib");
  EXPECT_EQ(attrib->type, BINDING_ATTRIB);
  EXPECT_EQ(attrib->defaultValue.attrib, 7);
  EXPECT_EQ(attrib->currentValue.attrib, 7);

  // An attribute needs a numeric index; a name such as "normal" is refused and the declaration
  // falls back to its default.
  EXPECT_EQ(Binding("wordAttrib")->GetState(), DS_DEFAULTED);
  EXPECT_NE(Warnings().find("zuDeclRenderBinding::ParseAttrib : bad syntax for attribute index"), std::string::npos);

  struct Case {
    const char* name;
    int usage, kind;
    const char* image;
  } textures[] = {
      {"sky", BINDING_USAGE_DEFAULT, BINDING_KIND_CUBEMAP, "env/sky"},
      {"detail", BINDING_USAGE_DIFFUSE, BINDING_KIND_2D, "textures/detail"},
      {"plain", BINDING_USAGE_DEFAULT, BINDING_KIND_2D, "textures/plain"},
      // Only one word is the binding's; the cube-map word goes to the image reference.
      {"both", BINDING_USAGE_DIFFUSE, BINDING_KIND_2D, "env/both"},
  };
  for (const Case& c : textures) {
    zuDeclRenderBinding* b = Binding(c.name);
    // The type is asserted first because the texture fields below mean something just for a
    // texture binding.
    ASSERT_EQ(b->type, BINDING_TEXTURE) << c.name;
    EXPECT_EQ(b->defaultValue.texture.usage, c.usage) << c.name;
    EXPECT_EQ(b->defaultValue.texture.kind, c.kind) << c.name;
    ASSERT_NE(b->defaultValue.texture.image, nullptr) << c.name;
    EXPECT_STREQ(b->defaultValue.texture.image->GetName(), c.image) << c.name;
    // Compares pointers, not names: the current and default values share one image object.
    EXPECT_EQ(b->currentValue.texture.image, b->defaultValue.texture.image) << c.name;
  }
  // "diffuse" used up the binding's one word, so its kind stays 2D, and "cubeMap" was read as part
  // of the image reference, where it sets how the image's files are laid out.
  EXPECT_EQ(Binding("both")->defaultValue.texture.image->cubeFiles, CF_NATIVE);

  // Words are matched ignoring case; "infrequent" marks the binding for a slot, which only the
  // environment list's registration gives.
  zuDeclRenderBinding* mixed = Binding("mixed");
  // Declared as "Mixed" with keywords in mixed case, yet found as "mixed" and parsed.
  EXPECT_EQ(mixed->type, BINDING_VECTOR);
  // Zero is the mark left by parsing, so on its own it does not prove that slot 0 is held. An
  // ordinary binding has -1.
  EXPECT_EQ(mixed->envIndex, 0);
}

TEST_F(DeclRenderBinding, ListLinesShowCurrentAndDefault) {
  Load("renderBinding vec { vector { 1 2 3 4 } }\n"
       "renderBinding att { attrib 3 }\n"
       "renderBinding tex { texture { textures/t } }\n");
  // The current values are moved away from the defaults, so a listing that swapped the two would
  // not match.
  Binding("vec")->currentValue.vector[0] = 9.0f;
  Binding("att")->currentValue.attrib = 5;
  // Cleared after the lookups, so that just the three List calls add to the text compared.
  kyTestEnv::common.printed.clear();
  Binding("vec")->List();
  Binding("att")->List();
  Binding("tex")->List();
  EXPECT_EQ(kyTestEnv::common.printed,
            "vec VECTOR cur: 9.000000 2.000000 3.000000 4.000000 def: 1.000000 2.000000 3.000000 4.000000\n"
            "att ATTRIB cur:5 def:3\n"
            "tex TEXTURE cur:'textures/t' def:'textures/t'\n");
}

// Every environment upload: target, slot and value.
struct upload_t {
  GLenum target;
  GLuint index;
  float value[4];
};
std::vector<upload_t> uploads;
void RecordUpload(GLenum target, GLuint index, const GLfloat* v) {
  // The four floats are copied because the pointer belongs to the caller and its contents may
  // change after the call.
  uploads.push_back({target, index, {v[0], v[1], v[2], v[3]}});
}

int refreshes = 0;
void CountRefresh(zuDeclRenderBinding* b) {
  refreshes++;
  // Writes a value that the declaration does not have, which lets a test tell whether the refresh
  // ran before the upload or after it.
  b->currentValue.vector[3] = 7.0f;
}

class EnvRenderBindings : public ProgramsTest {
protected:
  void SetUp() override {
    ProgramsTest::SetUp();
    // The recorder and the running flag are in place before R_InitEnvRenderBindings, so no upload
    // can reach the real entry point. The tests load their declarations later still, because a
    // binding gets its slot while it is parsed.
    savedUpload = glExtTable.glProgramEnvParameter4fvARB;
    savedRunning = glConfig.initialized;
    glExtTable.glProgramEnvParameter4fvARB = RecordUpload;
    glConfig.initialized = true;
    uploads.clear();
    refreshes = 0;
    R_InitEnvRenderBindings();
  }
  void TearDown() override {
    // The list is shut down while the recorder is still installed, then the globals are restored.
    // One test has already shut the list down by itself, so a second shutdown must do no harm.
    R_ShutdownEnvRenderBindings();
    glExtTable.glProgramEnvParameter4fvARB = savedUpload;
    glConfig.initialized = savedRunning;
    ProgramsTest::TearDown();
  }
  decltype(glExtTable.glProgramEnvParameter4fvARB) savedUpload = nullptr;
  bool savedRunning = false;
};

TEST_F(EnvRenderBindings, InfrequentBindingsTakeSlotsUpToTheLimitAndKeepThemOnReload) {
  std::string text = "renderBinding ordinary { vector { 1 } }\n";
  // The bound is inclusive on purpose: it declares env0 to env32, one more than the 32 slots.
  for (int i = 0; i <= MAX_ENV_RENDER_BINDINGS; i++) {
    text += "renderBinding env" + std::to_string(i) + " { infrequent vector { " + std::to_string(i) + " } }\n";
  }
  Load(text);
  // Declared first but not infrequent, so it uses up no slot and env0 still gets slot 0.
  EXPECT_EQ(Binding("ordinary")->envIndex, -1);
  ASSERT_EQ(R_NumEnvRenderBindings(), MAX_ENV_RENDER_BINDINGS);
  for (int i = 0; i < MAX_ENV_RENDER_BINDINGS; i++) {
    zuDeclRenderBinding* b = Binding(("env" + std::to_string(i)).c_str());
    EXPECT_EQ(b->envIndex, i);
    EXPECT_EQ(R_EnvRenderBinding(i), b);
  }
  // The one past the limit becomes an ordinary binding.
  EXPECT_EQ(Binding("env32")->envIndex, -1);
  // Each slot got zeros on both targets, vertex first.
  ASSERT_EQ(uploads.size(), 2u * MAX_ENV_RENDER_BINDINGS);
  // Each slot makes two uploads, so slot 3 has entries 2 * 3 = 6 for the vertex target and 7 for
  // the fragment target. The value is 0 although env3 declares 3: registration clears the slot,
  // and the declared value goes out with a view upload.
  EXPECT_EQ(uploads[6].target, 0x8620u);
  EXPECT_EQ(uploads[7].target, 0x8804u);
  EXPECT_EQ(uploads[7].index, 3u);
  EXPECT_FLOAT_EQ(uploads[7].value[0], 0.0f);

  // A reparse of a binding in the full list keeps its slot.
  zuDeclRenderBinding* env5 = Binding("env5");
  // The list is full at this point, so a reparse that tried to append would lose the slot; it has
  // to find the existing entry instead.
  env5->Invalidate();
  env5->EnsureParsed();
  EXPECT_EQ(env5->envIndex, 5);
  EXPECT_EQ(R_NumEnvRenderBindings(), MAX_ENV_RENDER_BINDINGS);

  R_ShutdownEnvRenderBindings();
  EXPECT_EQ(R_NumEnvRenderBindings(), 0);
  // Unregistered: a later parse gives no slot.
  Binding("env7")->Invalidate();
  Binding("env7")->EnsureParsed();
  EXPECT_EQ(R_NumEnvRenderBindings(), 0);
}

TEST_F(EnvRenderBindings, ViewUploadRefreshesThenSendsCurrentValues) {
  Load("renderBinding a { infrequent vector { 1 2 3 4 } }\n"
       "renderBinding b { infrequent vector { 5 } }\n");
  Binding("b")->refreshCallback = CountRefresh;
  // Drops the zeros sent at registration, so the counts below cover the view upload alone.
  uploads.clear();
  R_UploadEnvRenderBindings();
  // Once per upload pass, though the binding is sent to two targets.
  EXPECT_EQ(refreshes, 1);
  ASSERT_EQ(uploads.size(), 4u);
  EXPECT_EQ(uploads[0].index, 0u);
  // Entries 0 and 1 are slot 0 on both targets, 2 and 3 are slot 1. Nothing has asked for "a" by
  // name yet, so loading alone must have registered it.
  EXPECT_FLOAT_EQ(uploads[1].value[2], 3.0f);
  EXPECT_EQ(uploads[2].index, 1u);
  EXPECT_EQ(uploads[3].target, 0x8804u);
  EXPECT_FLOAT_EQ(uploads[3].value[0], 5.0f);
  EXPECT_FLOAT_EQ(uploads[3].value[3], 7.0f);  // what the refresh wrote

  // Reloaded as an ordinary binding, the first one is no longer uploaded into its old slot.
  zuDeclRenderBinding* a = Binding("a");
  a->SetText("renderBinding a { vector { 1 } }");
  // The reparse drops the infrequent mark and gives up slot 0. The list is not packed: "b" stays
  // in slot 1, so the two uploads left both carry index 1.
  a->ParseLocal();
  EXPECT_EQ(a->envIndex, -1);
  uploads.clear();
  R_UploadEnvRenderBindings();
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].index, 1u);
}

TEST_F(EnvRenderBindings, WithoutGLInfrequentBindingsStayOrdinary) {
  // Set before loading, because the flag is looked at when a binding asks for its slot. SetUp has
  // already initialised the list with the flag on, and that alone must send nothing.
  glConfig.initialized = false;
  Load("renderBinding a { infrequent vector { 1 } }\n");
  EXPECT_EQ(Binding("a")->envIndex, -1);
  EXPECT_EQ(R_NumEnvRenderBindings(), 0);
  EXPECT_TRUE(uploads.empty());
}

}  // namespace
