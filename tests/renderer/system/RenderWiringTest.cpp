// What the render system hands on to its neighbours: the level-load bracket of the model and image
// managers and the forced image load at its end, the image look-ups, entity-model instantiation,
// the window's context queries and the settings callbacks of the program start-up.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "framework/decls/DeclManager.h"
#include "framework/decls/manager/DeclLocal.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/system/RenderBindings.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/RenderTestEnv.h"

namespace {

// Notes each bracket call with whether the image manager was inside its level load at that moment.
class RecordingModels : public kyRenderModelManager {
public:
  void WriteTouchCommands(kyFile*) override {}
  kyRenderModel* FindModel(const char*) override { return nullptr; }
  void BeginLevelLoad() override { calls.push_back(std::string("begin images:") + Inside()); }
  void EndLevelLoad() override { calls.push_back(std::string("end images:") + Inside()); }
  static const char* Inside() { return imageManager->insideLevelLoad ? "in" : "out"; }
  std::vector<std::string> calls;
};

class RenderWiring : public RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    savedModels = renderModelManager;
    renderModelManager = &models;
    // A surface of the virtual screen's size: the image grid's cells are whole pixels.
    gl.Destroy();
    ASSERT_TRUE(gl.Create(640, 480)) << gl.Error();
    ASSERT_TRUE(GLimp_LoadEntryPointsWith(kyGLTestContext::GetProcAddress, nullptr));
    window.parms.width = 640;
    window.parms.height = 480;
  }
  void TearDown() override {
    renderModelManager = savedModels;
    env.Run("set r_forceLoadImages 0; set r_useThreadedRenderer 0");
    RenderTest::TearDown();
  }
  // The colour at a window pixel, counted from the top-left as the 2D projection counts.
  std::vector<unsigned char> PixelAt(int x, int y) {
    std::vector<unsigned char> rgba(4);
    glActiveTable.glReadPixels(x, 479 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
  }
  int ImageIndex(const char* name) {
    kyImage* image = imageManager->GetImage(name);
    for (int i = 0; i < imageManager->images.Num(); i++) {
      if (imageManager->images[i] == image) return i;
    }
    return -1;
  }
  RecordingModels models;
  kyRenderModelManager* savedModels = nullptr;
};

}  // namespace

TEST_F(RenderWiring, LevelLoadsBracketModelsBeforeImagesAndCanDrawEveryImage) {
  renderSystemLocal.Init();
  renderSystem->BeginLevelLoad();
  renderSystem->EndLevelLoad();
  EXPECT_EQ(models.calls, (std::vector<std::string>{"begin images:out", "end images:in"}));
  EXPECT_EQ(Printed().find("msec to draw all images"), std::string::npos);

  // Forced loads draw each loaded image in its cell of a 20 x 15 grid (32 x 32 pixels here).
  glActiveTable.glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  glActiveTable.glClear(GL_COLOR_BUFFER_BIT);
  env.Run("set r_forceLoadImages 1");
  renderSystem->BeginLevelLoad();
  renderSystem->EndLevelLoad();
  EXPECT_NE(Printed().find(" msec to draw all images\n"), std::string::npos);
  const int white = ImageIndex("_white"), black = ImageIndex("_black");
  ASSERT_GE(white, 0);
  ASSERT_GE(black, 0);
  ASSERT_LT(black, 300);
  EXPECT_EQ(PixelAt(32 * (white % 20) + 16, 32 * (white / 20) + 16), (std::vector<unsigned char>{255, 255, 255, 255}));
  EXPECT_EQ(PixelAt(32 * (black % 20) + 16, 32 * (black / 20) + 16), (std::vector<unsigned char>{0, 0, 0, 255}));

  // Unlocked from game frames the main thread holds no GL: the draw takes the context (or finds
  // the thread stopped by the images' own loading).
  env.Run("set r_useThreadedRenderer 2");
  renderSystem->UpdateRenderThreadState();
  ASSERT_EQ(renderSystem->GetThreadedMode(), 2);
  renderSystem->BeginFrame(640, 480);
  renderSystem->EndFrame(true);
  renderSystem->BeginLevelLoad();
  renderSystem->EndLevelLoad();
  EXPECT_NE(Printed().find(" msec to draw all images\n"), std::string::npos);
  renderSystem->UpdateRenderThreadState();
  renderSystem->BeginFrame(640, 480);
  renderSystem->EndFrame(true);
  renderSystem->StopRenderThread();

  // r_showImages draws the grid over every shown frame.
  env.Run("set r_forceLoadImages 0; set r_showImages 1");
  Printed();
  renderSystem->BeginFrame(640, 480);
  renderSystem->EndFrame(true);
  EXPECT_NE(Printed().find(" msec to draw all images\n"), std::string::npos);
  env.Run("set r_showImages 0");
}

TEST_F(RenderWiring, ImagesComeFromTheImageManager) {
  renderSystemLocal.Init();
  EXPECT_EQ(renderSystem->ImageFromFile("_white", imageParms_t()), imageManager->GetImage("_white"));
  unsigned char* pic = reinterpret_cast<unsigned char*>(&pic);
  int width = -1, height = -1;
  unsigned int timestamp = 0;
  renderSystem->LoadImage("textures/missing.tga", &pic, &width, &height, &timestamp, false);
  EXPECT_EQ(pic, nullptr);
  EXPECT_EQ(timestamp, 0xffffffffu);
}

namespace {

// A model that builds a copy of itself per entity, noting the entity's origin.
class PerEntityModel : public kyRenderModelStatic {
public:
  void InstantiateDynamicModel(kyRenderEntityLocal* def, const viewDef_t* view, int) override {
    EXPECT_EQ(view, nullptr);
    PerEntityModel* made = new PerEntityModel;
    made->origin = def->record.origin[0];
    def->dynamicModelCache[renderSideMarker].model = made;
  }
  float origin = 0.0f;
};

class StaticModel : public kyRenderModelStatic {
public:
  StaticModel() { name = "models/crate.obj"; }
};

}  // namespace

TEST_F(RenderWiring, AnEntityModelIsInstantiatedOnATemporaryDef) {
  renderEntity_t entity = {};
  entity.origin[0] = 12.5f;
  PerEntityModel model;
  kyRenderModel* made = renderSystem->InstantiateEntityModel(&model, entity);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(static_cast<PerEntityModel*>(made)->origin, 12.5f);
  delete made;
  EXPECT_EQ(renderSystem->InstantiateEntityModel(nullptr, entity), nullptr);

  StaticModel crate;
  kyTestEnv::common.errors.clear();
  EXPECT_THROW(renderSystem->InstantiateEntityModel(&crate, entity), kyException);
  EXPECT_EQ(kyTestEnv::common.errors.back(), "InstantiateDynamicModel called on static model 'models/crate.obj'");
}

namespace {

// A window whose context queries answer what a test can recognise.
class QueryWindow : public kyEGL3DContext {
public:
  bool IsVideoModeAvailable(int width, int height) override { return width == 800 && height == 600; }
  int ContextQueryA() override { return 7; }
  const char* ContextTextQuery(int value, int& out) override {
    out = value * 2;
    return "driver";
  }
  bool ContextQueryB(int value) override { return value == 3; }
};

}  // namespace

TEST_F(RenderWiring, ContextHooksPassThroughToTheWindow) {
  QueryWindow queries;
  context3D = &queries;
  EXPECT_TRUE(renderSystem->ContextHookA(800, 600));
  EXPECT_FALSE(renderSystem->ContextHookA(640, 480));
  EXPECT_EQ(renderSystem->ContextHookB(), 7);
  int out = 0;
  EXPECT_STREQ(renderSystem->ContextHookC(21, out), "driver");
  EXPECT_EQ(out, 42);
  EXPECT_TRUE(renderSystem->ContextHookD(3));
  EXPECT_FALSE(renderSystem->ContextHookD(0));
  // This platform's window answers true, 0, an empty text with 0, and the negation.
  context3D = &window;
  EXPECT_TRUE(renderSystem->ContextHookA(640, 480));
  EXPECT_EQ(renderSystem->ContextHookB(), 0);
  out = 5;
  EXPECT_STREQ(renderSystem->ContextHookC(1, out), "");
  EXPECT_EQ(out, 0);
  EXPECT_TRUE(renderSystem->ContextHookD(0));
  EXPECT_FALSE(renderSystem->ContextHookD(1));
}

namespace {

// A declaration that counts its parses.
class CountingDecl : public kyDecl {
public:
  CountingDecl(const char* name, bool parsed) {
    record.name = name;
    record.self = this;
    record.SetText(kyStr::FormatTemp("renderProgram %s { }", name));
    record.state = parsed ? DS_PARSED : DS_UNPARSED;
    base = &record;
  }
  ~CountingDecl() override { record.self = nullptr; }  // the record does not own this object
  bool Parse(const char*, int) override {
    parses++;
    return true;
  }
  void FreeData() override {}
  kyDeclLocal record;
  int parses = 0;
};

// A terrain material: its parse makes one stage that draws the streamed terrain texture, which
// the map, not the text, fills in.
class TerrainMaterial : public kyMaterial {
public:
  TerrainMaterial() {
    record.name = "terrain";
    record.self = this;
    record.SetText("material terrain { }");
    record.state = DS_PARSED;
    base = &record;
  }
  ~TerrainMaterial() override {
    FreeData();
    record.self = nullptr;
  }
  bool Parse(const char*, int) override {
    parses++;
    stage = materialStage{};
    stages = &stage;
    numStages = 1;
    materialFlags |= MF_VONOTEXTURE;
    return true;
  }
  void FreeData() override {
    stages = nullptr;
    numStages = 0;
    materialFlags = 0;
  }
  kyDeclLocal record;
  materialStage stage{};
  int parses = 0;
};

// Render programs and materials, some parsed and some not.
class ReparseDecls : public kyDeclManager {
public:
  void Init() override {}
  void Shutdown() override {}
  const declTypeHandles_t& GetDeclTypeHandles() override { return handles; }
  int GetNumDecls(int type) override { return static_cast<int>(Of(type).size()); }
  kyDecl* DeclByIndex(int type, int index, bool forceParse) override {
    EXPECT_FALSE(forceParse);  // unparsed ones stay unparsed
    return Of(type)[index];
  }
  std::vector<kyDecl*>& Of(int type) { return type == handles.material ? materials : programs; }
  kyDecl* FindType(int type, const char* name, bool) override {
    auto found = bindings.find(name);
    return type == handles.renderBinding && found != bindings.end() ? found->second : nullptr;
  }
  declTypeHandles_t handles = [] {
    declTypeHandles_t h;
    memset(&h, 0xff, sizeof(h));
    h.material = 1;
    h.renderProgram = 13;
    h.renderBinding = 14;
    return h;
  }();
  std::vector<kyDecl*> programs, materials;
  std::map<std::string, zuDeclRenderBinding*> bindings;
};

}  // namespace

TEST_F(RenderWiring, SkipSettingsReplaceBindingImagesAndQualityChangesReparse) {
  renderSystemLocal.Init();
  kyImage* black = imageManager->GetImage("_black");
  kyImage* white = imageManager->GetImage("_white");
  kyImage* flat = imageManager->GetImage("_flat");
  // What a material stage gave each texture binding before the back end refreshes it.
  kyImage* own = imageManager->GetImage("_default");
  zuDeclRenderBinding specular, bump, diffuse;
  ReparseDecls decls;
  decls.bindings = {{"specularMap", &specular}, {"bumpMap", &bump}, {"diffuseMap", &diffuse}};
  kyDeclManager* savedDecls = declManager;
  declManager = &decls;
  const struct {
    const char* command;
    zuDeclRenderBinding* binding;
    kyImage* image;
  } cases[] = {
      {"set r_skipSpecular 1", &specular, black}, {"set r_skipSpecular 0", &specular, own},
      {"set r_skipBump 1", &bump, flat},          {"set r_skipBump 0", &bump, own},
      {"set r_skipDiffuse 1", &diffuse, black},   {"set r_skipDiffuse 2", &diffuse, white},
      {"set r_skipDiffuse 3", &diffuse, own},     {"set r_skipDiffuse 0", &diffuse, own},
  };
  for (const auto& c : cases) {
    env.Run(c.command);
    c.binding->currentValue.texture.image = own;
    c.binding->Refresh();
    EXPECT_EQ(c.binding->currentValue.texture.image, c.image) << c.command;
  }

  CountingDecl parsedProgram("parsedProgram", true), unparsedProgram("unparsedProgram", false);
  CountingDecl parsedMaterial("parsedMaterial", true);
  decls.programs = {&unparsedProgram, &parsedProgram};
  TerrainMaterial terrain;
  terrain.Parse("", 0);
  kyVonoTexture* streamed = reinterpret_cast<kyVonoTexture*>(&terrain.record);  // any address: never read
  terrain.stage.vonoTexture = streamed;
  decls.materials = {&parsedMaterial, &terrain};
  env.Run("set r_useThreadedRenderer 2");
  renderSystem->UpdateRenderThreadState();
  ASSERT_EQ(renderSystem->GetThreadedMode(), 2);
  env.Run("set r_shaderQuality 1");
  EXPECT_EQ(renderSystem->GetThreadedMode(), 0);  // stopped before anything is rebuilt
  EXPECT_EQ(parsedProgram.parses, 1);
  EXPECT_EQ(unparsedProgram.parses, 0);
  EXPECT_EQ(parsedMaterial.parses, 1);
  // Parsed again, the terrain material still draws the map's streamed texture.
  EXPECT_EQ(terrain.parses, 2);
  EXPECT_EQ(terrain.stage.vonoTexture, streamed);
  env.Run("set r_vonoDrawMethod 2");
  EXPECT_EQ(parsedProgram.parses, 2);
  EXPECT_EQ(parsedMaterial.parses, 2);
  env.Run("set r_shaderQuality 0; set r_vonoDrawMethod 3");

  // After shutdown the settings no longer reach the bindings.
  env.Run("set r_skipBump 1");
  renderSystemLocal.Shutdown();
  env.Run("set r_skipBump 0; set r_skipBump 1");
  bump.currentValue.texture.image = own;
  bump.Refresh();
  EXPECT_EQ(bump.currentValue.texture.image, own);
  env.Run("set r_skipBump 0");
  declManager = savedDecls;
}

namespace {

// Every model file of a list exists.
class ModelFiles : public kyFileSystem {
public:
  int ReadFile(const char* path, void** buffer, unsigned int*, bool) override {
    if (buffer) *buffer = nullptr;
    return std::string(path).rfind("models/", 0) == 0 ? 10 : -1;
  }
};

}  // namespace

TEST(ModelManagerLevelLoad, ModelsALevelDoesNotUseArePurgedAndLoadAgainWhenFound) {
  ModelFiles files;
  kyFileSystem* savedFiles = fileSystem;
  kyCommon* savedCommon = common;
  fileSystem = &files;
  common = &kyTestEnv::common;
  renderModelManager->BeginLevelLoad();
  kyRenderModel* kept = renderModelManager->FindModel("models/kept.obj");
  kyRenderModel* dropped = renderModelManager->FindModel("models/dropped.obj");
  renderModelManager->EndLevelLoad();
  renderModelManager->BeginLevelLoad();
  EXPECT_EQ(renderModelManager->FindModel("models/kept.obj"), kept);
  renderModelManager->EndLevelLoad();
  EXPECT_TRUE(kept->IsLoaded());
  EXPECT_FALSE(dropped->IsLoaded());
  // The purged object stays valid for its holders and loads again when next found.
  EXPECT_EQ(renderModelManager->FindModel("models/dropped.obj"), dropped);
  EXPECT_TRUE(dropped->IsLoaded());
  fileSystem = savedFiles;
  common = savedCommon;
}

namespace {

// The drawing of one text as "char@x,y" cells and "rgba(r g b a)" colour changes, in order.
std::string Cells(const std::vector<std::string>& log) {
  std::string out;
  for (const std::string& line : log) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    if (word == "color") {
      float r, g, b, a;
      in >> r >> g >> b >> a;
      char text[64];
      snprintf(text, sizeof(text), "rgba(%g %g %g %g) ", r, g, b, a);
      out += text;
    } else if (word == "material") {
      float x, y, w, h, s1, t1;
      in >> x >> y >> w >> h >> s1 >> t1;
      const int code = static_cast<int>(t1 * 16 + 0.5f) * 16 + static_cast<int>(s1 * 16 + 0.5f);
      char text[64];
      snprintf(text, sizeof(text), "%c@%g,%g/%gx%g ", static_cast<char>(code), x, y, w, h);
      out += text;
    }
  }
  return out;
}

}  // namespace

TEST_F(RenderWiring, CharactersAndStringsDrawSheetCellsWithTheirColourEscapes) {
  renderSystemLocal.Init();
  std::vector<std::string> log;
  R_SetDrawLog(&log);
  const kyVec4 grey(0.4f, 0.4f, 0.4f, 0.4f);
  const struct {
    void (*draw)(const kyVec4& colour);
    const char* cells;
  } cases[] = {
      // "^0" restores the caller's colour in the small and big strings ...
      {[](const kyVec4& c) { renderSystem->DrawSmallStringExt(10, 20, "^1a^0b", c, false, nullptr); },
       "rgba(0.4 0.4 0.4 0.4) rgba(1 0 0 0.4) a@10,20/8x16 rgba(0.4 0.4 0.4 0.4) b@18,20/8x16 rgba(1 1 1 1) "},
      // ... and picks the table's colour for '0' (black) at the caller's alpha in DrawStringExt.
      {[](const kyVec4& c) { renderSystem->DrawStringExt(4, 6, 10, 20, "^0ab", c, false, nullptr); },
       "rgba(0.4 0.4 0.4 0.4) rgba(0 0 0 0.4) a@10,20/4x6 b@14,20/4x6 rgba(1 1 1 1) "},
      // A caret before a blank or at the end is drawn; the blank only advances.
      {[](const kyVec4& c) { renderSystem->DrawBigStringExt(0, 0, "^ x^", c, false, nullptr); },
       "rgba(0.4 0.4 0.4 0.4) ^@0,0/16x16 x@32,0/16x16 ^@48,0/16x16 rgba(1 1 1 1) "},
      // Forced colour: the escape is still consumed, the colour stays.
      {[](const kyVec4& c) { renderSystem->DrawSmallStringExt(0, 0, "^1a", c, true, nullptr); },
       "rgba(0.4 0.4 0.4 0.4) a@0,0/8x16 rgba(1 1 1 1) "},
      {[](const kyVec4&) { renderSystem->DrawChar(5, 7, 0, -7, 'q', nullptr); }, "q@0,-7/5x7 "},
      {[](const kyVec4&) { renderSystem->DrawChar(5, 7, 0, -8, 'q', nullptr); }, ""},
      {[](const kyVec4&) { renderSystem->DrawBigChar(1, 2, 'Q', nullptr); }, "Q@1,2/16x16 "},
      {[](const kyVec4&) { renderSystem->DrawSmallChar(1, -17, 'Q', nullptr); }, ""},
  };
  for (const auto& c : cases) {
    log.clear();
    c.draw(grey);
    EXPECT_EQ(Cells(log), c.cells);
  }
  R_SetDrawLog(nullptr);
}
