// The sheet library in a test: the real file system over one pack of pictures and a save folder,
// the declaration manager, an image manager on the off-screen GL context, the plug-in's GL binding,
// a windowed tool's module for the windows, and the headless host whose window surfaces they draw
// into.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corelib/host/GLExtTable.h"
#include "corelib/host/GLTable.h"
#include "corelib/text/WStr.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/backend/GLState.h"
#include "tests/framework/decls/types/DeclTypesTestEnv.h"
#include "tests/support/GLTestContext.h"
#include "tests/tools/common/ToolLibraryEnv.h"
#include "tests/tools/edkit/EdKitFixture.h"
#include "tests/tools/surfacetree/TGAFiles.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolLib.h"
#include "tools/edkit/Module.h"
#include "tools/host/ToolHost.h"
#include "tools/sheets/ImageWinding.h"
#include "tools/sheets/SheetDocumentProperties.h"
#include "tools/sheets/SheetWnd.h"

namespace kySheets {

// A square picture of one colour (alpha a) as a 32-bit top-left TGA.
inline std::string Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  return kyTGAFiles::Picture(w, h, 32, true, [=](int, int, int c) { return c == 0 ? r : c == 1 ? g : c == 2 ? b : a; });
}

// A picture whose red is its column and green its row from the top.
inline std::string Ramp(int w, int h) {
  return kyTGAFiles::Picture(w, h, 32, true, [](int x, int y, int c) {
    return static_cast<uint8_t>(c == 0 ? x : c == 1 ? y : c == 2 ? 7 : 255);
  });
}

class SheetsTest : public DeclTypesTest {
protected:
  SheetsTest() { EndToolRegistration(); }

  void StartSheets(std::vector<kyTestPackEntry> files) {
    ASSERT_TRUE(gl.Create(64, 64)) << gl.Error();
    ASSERT_TRUE(GLimp_LoadEntryPointsWith(kyGLTestContext::GetProcAddress, nullptr));
    glExtTable = glExtTable_t{};
    glExtTable.glActiveTextureARB =
        reinterpret_cast<decltype(glExtTable.glActiveTextureARB)>(kyGLTestContext::GetProcAddress("glActiveTextureARB"));
    glConfig = glDriverConfig_t{};
    glActiveTable.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &glConfig.maxTextureSize);
    glConfig.maxTextureUnits = 1;
    glConfig.initialized = true;
    rbState = rbState_t{};
    GL_ForgetTextureState();
    savedManager = imageManager;
    imageManager = &manager;
    files.push_back({"pics/white4.tga", Solid(4, 4, 255, 255, 255)});
    Start(files);
    manager.Init();
    windowHost = std::make_unique<zuToolHost>(ZEKT_BIN_DIR, kyGLTestContext::GetProcAddress);
    ASSERT_TRUE(QGL_Init(windowHost.get()));
    savedImport = zuToolLib::import;
    zuToolLib::import.declManager = declManager;
    zuToolLib::import.fileSystem = &fileSystemLocal;
    zuToolLib::import.common = recording;
    zuToolLib::import.imageManager = &manager;
    zuToolLib::import.hostServices = windowHost.get();
    zuToolLib::import.renderState = windowHost.get();
    import = zuToolLib::import;
    import.version = TOOL_API_VERSION;
    import.sys = &kyTestEnv::sys;
    import.strAllocator = kyStr::GetStringAllocator();
    import.wstrAllocator = TestToolWideTextAllocator();
    kyDict::GetStringPools(import.dictKeyPool, import.dictValuePool);
    ASSERT_EQ(tool.zuWindowedGameTool::Init(kyCmdArgs(), import), zuGameTool::TOOL_INIT_ACTIVE);
    module = tool.GetModuleState();
    guard = std::make_unique<zuEdKitModuleGuard>(module);
    CSheetWnd::editor = zuSheetEditorContext();
    CSheetWnd::editor.tool = &tool;
    CSheetWnd::editor.surfaceTypeMapType = declManager->GetDeclTypeHandle("surfaceTypeMap");
    zuSheetWinding_Image::skipTextures = false;
    recording->Clear();
    Take();
  }
  void TearDown() override {
    CSheetWnd::editor = zuSheetEditorContext();
    if (guard) {
      guard.reset();
      tool.Shutdown();
    }
    windowHost.reset();
    if (started) zuToolLib::import = savedImport;
    QGL_Shutdown();
    manager.PurgeAllImages();
    manager.Shutdown();
    imageManager = savedManager;
    DeclTypesTest::TearDown();
    GLimp_ClearEntryPoints();
    glExtTable = glExtTable_t{};
    glConfig = glDriverConfig_t{};
    gl.Destroy();
  }

  // The warnings printed since the last call, one a line.
  std::string Warnings() {
    std::string out;
    for (const std::string& w : recording->warnings) out += w + "\n";
    recording->warnings.clear();
    return out;
  }
  // A file under the save folder, the bytes; "" when missing.
  std::string Saved(const std::string& relative) const { return SavedFile(relative); }

  kyGLTestContext gl;
  kyImageManagerLocal manager;
  kyImageManager* savedManager = nullptr;
  std::unique_ptr<zuToolHost> windowHost;
  toolImport_s savedImport{};
  toolImport_s import{};
  zuTestWindowedTool tool;
  zuEdKitModule* module = nullptr;
  std::unique_ptr<zuEdKitModuleGuard> guard;
};

}  // namespace kySheets
