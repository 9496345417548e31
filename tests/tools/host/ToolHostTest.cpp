// The headless host with real plug-ins: loading and refusing, commands and frames, the scripted
// game view, render targets and window handles, and unloading without leftovers.
#include <GL/gl.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/host/CVarSystem.h"
#include "framework/commands/CVarSystemLocal.h"
#include "framework/commands/CmdSystemLocal.h"
#include "framework/decls/DeclManager.h"
#include "corelib/host/GLTable.h"
#include "corelib/text/WStrAllocator.h"
#include "renderer/Image.h"
#include "tests/support/TestPng.h"
#include "tests/support/ZektProcess.h"
#include "tests/tools/host/ToolHostFixture.h"
#include "tests/tools/surfacetree/LoadOrder.h"

namespace {

// True while the loader still holds the library.
bool StillLoaded(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
  if (handle) dlclose(handle);
  return handle != nullptr;
}

}  // namespace

TEST_F(ToolHostTest, LoadsAndUnloadsPluginsRepeatedly) {
  for (int i = 0; i < 50; i++) {
    ASSERT_TRUE(host->LoadTool("vonogenx86"));
    ASSERT_TRUE(host->LoadTool("testtoolx86"));
    host->UnloadAll();
  }
  EXPECT_FALSE(StillLoaded(ZEKT_BIN_DIR "/vonogenx86.so"));
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(), "");
}

// The plug-ins' own build of the core library: the entry point alone exported, and neither threads
// nor wake-up signals carried (the plug-ins start none).
TEST_F(ToolHostTest, APluginExportsItsEntryAloneAndCarriesNoThreads) {
  for (const char* plugin : {"vonogenx86", "testtoolx86"}) {
    const std::string path = std::string(ZEKT_BIN_DIR) + "/" + plugin + ".so";
    const std::string exported = RunCommand("nm -D --defined-only " + path + " | awk '{print $3}'");
    EXPECT_EQ(exported, "GetToolAPI\n") << plugin;
    const std::string threads =
        RunCommand("nm -C " + path + " | grep -E 'zuSysThread|zuThread|Sys_Signal|pthread_create'");
    EXPECT_EQ(threads, "") << plugin;
  }
}

// What a plug-in's heap records: each block with the system allocator's usable size, and the
// machine's memory report printed before an out-of-memory fatal error.
TEST_F(ToolHostTest, APluginsHeapRecordsRealSizesAndReportsMemoryBeforeRunningOut) {
  ASSERT_TRUE(host->LoadTool("testtoolx86"));
  Printed();
  Run("testTool mem\n");
  int added = 0, bytes = 0, leftBlocks = -1, leftBytes = -1;
  ASSERT_EQ(std::sscanf(Printed().c_str(),
                        "testTool: a block of 100 adds %d block and %d bytes; its release leaves %d blocks and %d bytes",
                        &added, &bytes, &leftBlocks, &leftBytes),
            4);
  EXPECT_EQ(added, 1);
  EXPECT_GE(bytes, 100);
  EXPECT_LT(bytes, 100 + 64) << "the usable size of a block of 100";
  EXPECT_EQ(leftBlocks, 0);
  EXPECT_EQ(leftBytes, 0) << "a release takes off what its allocation added";
  Run("testTool quit\n");

  kyCmdArgs oom("testTool oom", false);
  try {
    host->RunToolCommand(oom);
    ADD_FAILURE() << "the page request did not fail";
  } catch (const kyTestFatalError& e) {
    EXPECT_EQ(e.text, "kyHeap::AllocatePage request for -1 bytes failed");
  }
  const std::string report = Printed();
  long long total = 0, available = 0;
  int load = -1;
  ASSERT_EQ(std::sscanf(report.c_str(), "\nTotal Physical Memory: %lld bytes\nAvailable Physical Memory: %lld bytes\n"
                                        "Memory Utilization: %d %%",
                        &total, &available, &load),
            3)
      << report;
  EXPECT_GT(total, 0);
  EXPECT_GT(available, 0);
  EXPECT_LE(available, total);
  EXPECT_GE(load, 0);
  EXPECT_LE(load, 100);
}

// A plug-in's wide text is of 16-bit characters from the allocator the host hands it, formatted by
// the library's own formatter and read by its wide lexer.
TEST_F(ToolHostTest, APluginsWideTextIsSixteenBitsFromTheHostsAllocator) {
  ASSERT_TRUE(host->LoadTool("testtoolx86"));
  const int before = host->GetToolWideTextAllocator().GetUsedBlockMemory();
  Printed();
  Run("testTool wide\n");
  EXPECT_EQ(Printed(),
            "testTool: wide '\u00e9 5 \u20ac' of 2-byte characters, 256 bytes from the host's allocator for 128 "
            "characters\n"
            "^3WARNING: ^1file wide, line 1: unknown punctuation \u00e9\n"
            "testTool: tokens name \u00e9 1.5e31500 \n");
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(), "file wide, line 1: unknown punctuation \u00e9\n");
  EXPECT_EQ(host->GetToolWideTextAllocator().GetUsedBlockMemory(), before) << "the plug-in gave its text back";
  Run("testTool quit\n");
  // Its heap text took no per-thread clean-up that would keep it mapped.
  host->UnloadAll();
  EXPECT_FALSE(StillLoaded(ZEKT_BIN_DIR "/testtoolx86.so"));
}

TEST_F(ToolHostTest, TheEntryNumbersThePluginsClassTree) {
  ASSERT_TRUE(host->LoadTool("vonogenx86"));
  EXPECT_EQ(Printed(), "Initializing 32 classes...\n") << "type tests mean something inside the plug-in";
  // Asked inside the plug-in: an unnumbered tree would answer 1 to every known pair.
  struct Case {
    const char* type;
    const char* base;
    int answer;
  };
  for (const Case& c : {Case{"zuRootNode", "zuNode", 1}, Case{"zuRootNode", "zuEditable", 1},
                        Case{"zuWindingProjector", "zuClass", 1}, Case{"zuNode", "zuNode", 1},
                        Case{"zuNode", "zuRootNode", 0}, Case{"zuRoad", "zuImageRenderer", 0},
                        Case{"zuControlPoint", "zuEditable", 0}, Case{"zuControlPoint", "zuSerializable", 1},
                        Case{"zuTextureTGA", "zuImageSource", 1}, Case{"zuTextureTGA", "zuImageProperties", 0},
                        Case{"zuNoSuchClass", "zuNode", -1}}) {
    const char* names[2] = {c.type, c.base};
    EXPECT_EQ(host->SendToolMessage("vonogenx86", TOOL_MESSAGE_IS_TYPE, 0, names), c.answer)
        << c.type << " of " << c.base;
  }
  EXPECT_EQ(host->SendToolMessage("vonogenx86", 1, 0, nullptr), 0) << "other messages go unanswered";
}

namespace {

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// One line "<what> <n>: <words>" of a registry text, as the count and its words.
std::vector<std::string> RegistryLine(const std::string& text, const std::string& what, int& count) {
  const size_t at = text.find(what + " ");
  count = -1;
  if (at == std::string::npos) return {};
  const size_t end = text.find('\n', at);
  const std::string line = text.substr(at + what.size() + 1, end - at - what.size() - 1);
  count = std::atoi(line.c_str());
  const size_t colon = line.find(':');
  return colon == std::string::npos ? std::vector<std::string>{} : Words(line.substr(colon + 1));
}

}  // namespace

// What the compiler plug-in's own registry holds after its load, asked inside the plug-in: the
// type list, the creation functions, the descriptor list and what each class publishes.
TEST_F(ToolHostTest, ThePluginsRegistryHoldsItsClassesAndDescriptorsInLoadOrder) {
  ASSERT_TRUE(host->LoadTool("vonogenx86"));
  char text[4096];
  toolTextRequest_s request = {nullptr, text, sizeof(text)};
  EXPECT_EQ(host->SendToolMessage("vonogenx86", TOOL_MESSAGE_DESCRIBE_REGISTRY, 0, &request), 32);
  int classes = 0, creations = 0, descriptors = 0;
  EXPECT_EQ(RegistryLine(text, "classes", classes), SurfaceTreeClassesInLoadOrder());
  EXPECT_EQ(classes, 32);
  RegistryLine(text, "creation functions", creations);
  EXPECT_EQ(creations, 23);
  // The four keyless widgets of the geometry-based source leave no word of their own.
  std::vector<std::string> keyed;
  for (const std::string& key : SurfaceTreeDescriptorsInLoadOrder()) {
    if (!key.empty()) keyed.push_back(key);
  }
  EXPECT_EQ(RegistryLine(text, "descriptors", descriptors), keyed);
  EXPECT_EQ(descriptors, 57) << "the plug-in holds its own descriptors and no other";

  struct Case {
    const char* className;
    int published;
    const char* first;  // the first published key
    const char* last;
  };
  for (const Case& c : {Case{"zuWindingProjector", 20, "color", "tcFromMesh"},
                        Case{"zuImageRenderer", 18, "color", "projectionAngle"},
                        Case{"zuRoad", 1, "roadTemplateName", "roadTemplateName"},
                        Case{"zuStampNode", 1, "stampFileName", "stampFileName"},
                        Case{"zuRootNode", 9, "modelName", "name"}, Case{"zuNode", 1, "name", "name"},
                        Case{"zuImage", 1, "imageSourceType", "imageSourceType"},
                        Case{"zuImage_Generator_Rocky_Properties", 9, "clampDistributionToEdge", "scaleFactor"},
                        Case{"zuImage_Generator_RawNoise_Properties", 9, "clampDistributionToEdge", "scaleFactor"},
                        Case{"zuImage_Generator_Marble_Properties", 9, "clampDistributionToEdge", "scaleFactor"},
                        Case{"zuTextureTGA_Properties", 2, "clampDistributionToEdge", "fileName"},
                        Case{"zuGeometryBased_Properties", 6, "clampDistributionToEdge", "resolution"},
                        Case{"zuDynamicTexture_Properties", 1, "clampDistributionToEdge", "clampDistributionToEdge"}}) {
    request.className = c.className;
    EXPECT_EQ(host->SendToolMessage("vonogenx86", TOOL_MESSAGE_PUBLISHED_PROPERTIES, 0, &request), c.published)
        << c.className;
    const std::vector<std::string> keys = Words(text);
    ASSERT_FALSE(keys.empty()) << c.className;
    EXPECT_EQ(keys.front(), c.first) << c.className;
    EXPECT_EQ(keys.back(), c.last) << c.className;
  }
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(), "");

  for (const char* abstract : {"zuNode_Visual", "zuImageSource"}) {
    request.className = abstract;
    EXPECT_EQ(host->SendToolMessage("vonogenx86", TOOL_MESSAGE_PUBLISHED_PROPERTIES, 0, &request), -1);
  }
  request.className = "zuVonoStamp";
  EXPECT_EQ(host->SendToolMessage("vonogenx86", TOOL_MESSAGE_PUBLISHED_PROPERTIES, 0, &request), -2)
      << "a stamp is no editable";
  EXPECT_EQ(kyTestEnv::common.TakeWarnings(),
            "Type 'zuNode_Visual' doesn't have a creation function defined\n"
            "Type 'zuImageSource' doesn't have a creation function defined\n");

  // A text too short for the registry is cut, never overrun.
  char small[8];
  toolTextRequest_s cut = {nullptr, small, sizeof(small)};
  EXPECT_EQ(host->SendToolMessage("vonogenx86", TOOL_MESSAGE_DESCRIBE_REGISTRY, 0, &cut), 32);
  EXPECT_STREQ(small, "classes");
}

TEST_F(ToolHostTest, RefusesWhatItCannotOrMustNotLoad) {
  EXPECT_FALSE(host->LoadTool("duptypex86"));
  EXPECT_FALSE(host->LoadTool("../bin/vonogenx86"));
  EXPECT_FALSE(host->LoadTool("missingx86"));
  const std::string warnings = kyTestEnv::common.TakeWarnings();
  EXPECT_NE(warnings.find("Type 'zuTestTwin' is already defined\n"
                          "zuToolHost::LoadTool: 'duptypex86' refused to load\n"),
            std::string::npos)
      << warnings;
  EXPECT_NE(warnings.find("zuToolHost::LoadTool: '../bin/vonogenx86' is not a tool name\n"), std::string::npos);
  EXPECT_NE(warnings.find("zuToolHost::LoadTool: could not load '" ZEKT_BIN_DIR "/missingx86.so'"), std::string::npos);
  EXPECT_FALSE(host->IsLoaded("duptypex86"));
  EXPECT_TRUE(host->LoadTool("vonogenx86")) << "the host goes on";
}

// A plug-in whose library was started and never shut down leaves nothing of its declaration types
// in the host's manager when it is unloaded.
TEST_F(ToolHostTest, UnloadingAPluginWhoseLibraryStillRunsTakesItsDeclarationTypesAlong) {
  ASSERT_TRUE(host->LoadTool("stleftx86"));
  Run("startAndFail\n");
  EXPECT_EQ(host->NumActiveTools(), 0);
  kyDeclManager* decls = declManager;
  ASSERT_NE(decls, nullptr);
  for (const char* name : {"blend", "stampMaterial", "roadTemplate"}) {
    EXPECT_NE(decls->GetDeclTypeByName(name), nullptr) << name << " registered by the library's start-up";
  }
  host->UnloadTool("stleftx86");
  EXPECT_FALSE(StillLoaded(ZEKT_BIN_DIR "/stleftx86.so"));
  for (const char* name : {"blend", "stampMaterial", "roadTemplate"}) {
    EXPECT_EQ(decls->GetDeclTypeByName(name), nullptr) << name;
    EXPECT_EQ(decls->GetDeclTypeHandle(name), -1) << name;
  }
  // The manager walks its types without meeting one of the module's.
  Run("reloadDecls\n");
  EXPECT_TRUE(host->LoadTool("stleftx86")) << "loaded again, it registers again";
  Run("startAndFail\n");
  EXPECT_NE(decls->GetDeclTypeByName("blend"), nullptr);
}

TEST_F(ToolHostTest, TheCompilerOffersItsCommandAndRefusesToRunWithoutItsArguments) {
  ASSERT_TRUE(host->LoadTool("vonogenx86"));
  Printed();
  Run("vonoGen maps/only.sft");
  EXPECT_NE(kyTestEnv::common.TakeWarnings().find("usage: vonoGen <document> <output>"), std::string::npos);
  EXPECT_EQ(host->NumActiveTools(), 0) << "a failed Init leaves no tool running";
}

TEST_F(ToolHostTest, VariablesAreHandedOverAndOutliveThePlugin) {
  ASSERT_TRUE(host->LoadTool("vonogenx86"));
  struct Case {
    const char* name;
    int value;
  };
  for (const Case& c : {Case{"st_imageCacheSize", 512}, Case{"st_imageCacheVidMemSize", 256},
                        Case{"st_maxImageSize", 2048}}) {
    kyCVar* cvar = cvarSystem->Find(c.name);
    ASSERT_NE(cvar, nullptr) << c.name;
    EXPECT_EQ(cvar->GetInteger(), c.value);
    EXPECT_EQ(cvar->GetFlags() & ~CVF_MODIFIED, 0x21102);
  }
  ASSERT_TRUE(host->LoadTool("testtoolx86"));
  ASSERT_NE(cvarSystem->Find("tt_flag"), nullptr);
  EXPECT_NE(cvarSystem->Find("tt_flag")->GetValueCompleter(), nullptr);
  EXPECT_EQ(cvarSystem->Find("tt_late"), nullptr);
  Run("testTool\n");
  ASSERT_NE(cvarSystem->Find("tt_late"), nullptr) << "a record made after the hand-over registers at once";
  EXPECT_EQ(cvarSystem->Find("tt_late")->GetInteger(), 7);
  host->UnloadAll();
  ASSERT_NE(cvarSystem->Find("st_maxImageSize"), nullptr);
  EXPECT_STREQ(cvarSystem->Find("st_maxImageSize")->GetDescription(), "Max size of a texture in video memory");
  EXPECT_EQ(cvarSystem->Find("tt_flag")->GetValueCompleter(), nullptr) << "nothing of the plug-in stays reachable";
  Run("listCvars st_*\n");
  EXPECT_NE(env.Take().find("st_maxImageSize"), std::string::npos);
}

TEST_F(ToolHostTest, ToolCommandsInitFrameAndQuit) {
  ASSERT_TRUE(host->LoadTool("testtoolx86"));
  host->gameView = {true, "test", kyVec3(1, 2, 3), kyAngles(10, 20, 30), kyVec3(4, 5, 6), nullptr};
  Printed();
  Run("testTool view\n");
  EXPECT_EQ(host->NumActiveTools(), 1);
  EXPECT_EQ(Printed(), "testTool: active 1 map 'test' origin 1 2 3 angles 10 20 30 position 4 5 6 world same\n");
  host->Frame();
  host->Frame();
  EXPECT_EQ(Printed(), "testTool: frame 1\ntestTool: frame 2\n");
  Run("testTool quit\n");
  EXPECT_EQ(host->NumActiveTools(), 0);
  host->Frame();
  EXPECT_EQ(Printed(), "");
  EXPECT_EQ(host->events, (std::vector<std::string>{"RequestUpdate 0 1 0", "EndDrawing", "NotifyToolStarted",
                                                    "NotifyToolShutdown"}));
  host->UnloadTool("testtoolx86");
  Run("testTool\n");
  EXPECT_NE(env.Take().find("Unknown command 'testTool'"), std::string::npos) << "its commands left with it";
}

TEST_F(ToolHostTest, RenderTargetBuffersAreDrawnSwitchedAndReadBack) {
  ASSERT_TRUE(host->LoadTool("testtoolx86"));
  Run("testTool draw\n");
  ASSERT_EQ(host->NumActiveTools(), 1);
  ASSERT_EQ(host->RenderTargets().size(), 1u);
  zuRenderTarget* target = host->RenderTargets()[0];
  EXPECT_EQ(host->BoundFrameBuffer(), 0) << "EndRenderTargets binds the host's own again";
  const uint8_t expected[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
  for (int i = 0; i < 3; i++) {
    // Each colour buffer is an image of the engine's, found by its name, read back through it.
    kyImage* image = target->GetImage(i);
    ASSERT_NE(image, nullptr) << i;
    EXPECT_EQ(imageManager->GetImage(image->GetName()), image);
    EXPECT_NE(image->texnum, 0u);
    const std::vector<uint8_t> pixels = host->ReadRenderTarget(target, i);
    ASSERT_EQ(pixels.size(), 4u * 4u * 4u);
    for (size_t p = 0; p < pixels.size(); p += 4) {
      ASSERT_EQ(std::vector<uint8_t>(pixels.begin() + p, pixels.begin() + p + 4),
                std::vector<uint8_t>(expected[i], expected[i] + 4))
          << "buffer " << i << " pixel " << p / 4;
    }
  }
  EXPECT_EQ(target->GetImage(3), nullptr);
  EXPECT_EQ(target->GetImage(-1), nullptr);
  EXPECT_NE(target->GetImage(0), target->GetImage(1));
  // A second target of the same name is a target of its own.
  const renderTargetParms_t parms = {4, 4, 3, 0, 0, 0, 0, 0, 0};
  zuRenderTarget* second = host->AcquireRenderTarget("testTool", parms);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->GetImage(0), target->GetImage(0));
  host->ReleaseRenderTarget(second);
  const renderTargetParms_t tooMany = {4, 4, 5, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(host->AcquireRenderTarget("bad", tooMany), nullptr);
}

TEST_F(ToolHostTest, AWindowHandleIsPreparedPaintedAndReadBack) {
  ASSERT_TRUE(host->LoadTool("testtoolx86"));
  Run("testTool window\n");
  ASSERT_EQ(host->NumActiveTools(), 1);
  EXPECT_EQ(host->BoundFrameBuffer(), 0) << "the host's context is current again after the paint";
  EXPECT_EQ(host->events, (std::vector<std::string>{"FinishGL", "NotifyToolStarted"}));
  // The tool's handle is the only window prepared: find it through the host.
  ASSERT_EQ(host->Windows().size(), 1u);
  int width = 0, height = 0;
  const std::vector<uint8_t> pixels = host->ReadWindow(host->Windows()[0], width, height);
  ASSERT_EQ(width * height * 4, static_cast<int>(pixels.size()));
  ASSERT_GT(width, 0);
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), (std::vector<uint8_t>{255, 255, 0, 255}));
  EXPECT_EQ(std::vector<uint8_t>(pixels.end() - 4, pixels.end()), (std::vector<uint8_t>{255, 255, 0, 255}));
}

namespace {

// The sample game's data, packed as the scripts pack it, with its map "test".
class ToolHostSampleMap : public ToolHostTest {
protected:
  std::string BasePath() override {
    base = SamplePackBase();
    return base;
  }
  void TearDown() override {
    ToolHostTest::TearDown();
    kyRemoveTree(base);
  }
  std::string base;
};

// The number of pixels whose colour is not the given one.
int PixelsUnlike(const std::vector<uint8_t>& pixels, const uint8_t* colour) {
  int n = 0;
  for (size_t p = 0; p + 4 <= pixels.size(); p += 4) {
    n += pixels[p] != colour[0] || pixels[p + 1] != colour[1] || pixels[p + 2] != colour[2];
  }
  return n;
}

}  // namespace

TEST_F(ToolHostSampleMap, AMapLoadsIntoTheGameViewThatToolsReadAndTheHostDraws) {
  // Without a map a host frame draws nothing over the surface.
  const uint8_t magenta[4] = {255, 0, 255, 255};
  glActiveTable.glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  glActiveTable.glClear(GL_COLOR_BUFFER_BIT);
  int width = 0, height = 0;
  host->Frame();
  const std::vector<uint8_t> before = host->ReadGameView(width, height);
  ASSERT_EQ(width, 640);
  ASSERT_EQ(height, 480);
  EXPECT_EQ(PixelsUnlike(before, magenta), 0);
  Run("map test\nsetViewPos -256 -256 64 45\n");
  ASSERT_TRUE(host->gameView.active) << kyTestEnv::common.TakeWarnings();
  EXPECT_EQ(host->gameView.mapName, "maps/test");
  ASSERT_NE(host->Import().renderSystem, nullptr);
  ASSERT_NE(host->Import().declManager, nullptr);

  ASSERT_TRUE(host->LoadTool("testtoolx86"));
  Printed();
  Run("testTool view\n");
  EXPECT_EQ(Printed(), "testTool: active 1 map 'maps/test' origin -256 -256 64 angles 0 45 0 position -256 -256 64 "
                       "world same\n");
  host->Frame();
  const std::vector<uint8_t> drawn = host->ReadGameView(width, height);
  kyWriteTestPng("toolhost_gameview.png", drawn, width, height);
  // The map's floor, walls and crate cover all but the sky above the walls; the floor is grey.
  EXPECT_GT(PixelsUnlike(drawn, magenta), width * height * 6 / 10);
  const uint8_t* floor = &drawn[(static_cast<size_t>(height / 8) * width + width / 2) * 4];
  EXPECT_GT(floor[0], 40);
  EXPECT_LT(floor[0], 140) << "a grey checker of the floor";

  Run("map missing\n");
  EXPECT_NE(kyTestEnv::common.TakeWarnings().find("zuToolHost::LoadMap: could not load 'maps/missing'"),
            std::string::npos);
  EXPECT_FALSE(host->gameView.active) << "the last map was freed before the new one was tried";
}

TEST(ToolHostProgram, ListsThePluginsVariables) {
  const std::string out = RunProgram("-tool vonogenx86 +listCvars \"st_*\" +quit");
  for (const char* name : {"st_imageCacheSize", "st_imageCacheVidMemSize", "st_maxImageSize"}) {
    EXPECT_NE(out.find(name), std::string::npos) << name << " in:\n" << out;
  }
  // A base of nothing but "fs.chk" has the engine warn of its implicit materials; the tool loads
  // without a word.
  EXPECT_EQ(out.find("LoadTool"), std::string::npos) << out;
}
