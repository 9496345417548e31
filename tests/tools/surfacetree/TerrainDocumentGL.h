// Surface-tree tests that draw the terrain: the off-screen context with the render-program entry
// points, the sample game's surface-tree programs, the headless host's render targets and a
// current document over a terrain model of the test's choosing.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "renderer/ModelManager.h"
#include "tests/renderer/EGLWindow.h"
#include "tests/support/TestMaterial.h"
#include "tests/tools/surfacetree/SurfaceTreeGL.h"
#include "tests/tools/surfacetree/TerrainGrid.h"
#include "tools/host/ToolHost.h"
#include "tools/surfacetree/Nodes.h"

inline std::string kySampleGameFile(const char* path) {
  std::ifstream in(std::string(ZEKT_SOURCE_DIR "/samplegame/data/") + path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class TerrainDocumentGLTest : public SurfaceTreeGLTest {
protected:
  // GL and the library over the files and the surface-tree programs.
  void StartTerrainGL(std::vector<kyTestPackEntry> files) {
    files.push_back({"renderprogs/distribution.rprog", kySampleGameFile("renderprogs/distribution.rprog")});
    StartGL(files);
#define GL_EXT_ENTRY(ret, name, params) \
  glExtTable.name = reinterpret_cast<decltype(glExtTable.name)>(kyGLTestContext::GetProcAddress(#name));
#include "corelib/host/GLExtEntryList.inc"
#undef GL_EXT_ENTRY
    glConfig.hasVertexPrograms = glConfig.hasFragmentPrograms = true;
    host = std::make_unique<zuToolHost>("", kyGLTestContext::GetProcAddress);
    zuToolLib::import.renderTargets = host.get();
    zuToolLib::import.gameView = host.get();
    zuToolLib::import.renderSystem = renderSystem;
    zuToolLib::import.renderModelManager = renderModelManager;
  }
  // For tests that bind, mipmap, exchange and read the targets' buffers: the host's targets hold
  // engine images, the engine's state keeps eight texture units, and its default state finds a
  // render context.
  void UseTargetImages() {
    savedContext = context3D;
    usingWindow = true;
    context3D = &window;
    window.gl = &gl;
    glConfig.maxTextureUnits = glConfig.maxTextureCoords = glConfig.maxTextureImageUnits = 8;
    glConfig.hasFrameBufferObjects = true;
    host->Import().imageManager = &manager;
  }
  // A grid terrain named "models/terrain/grid.obj" made the current document's.
  void UseTerrain(int n, float x0, float y0, float x1, float y1, kyTerrainGrid::height_t height) {
    DropTerrain();
    terrain = new kyTerrainGrid("models/terrain/grid.obj", &material, n, x0, y0, x1, y1, height);
    renderModelManager->AddModel(terrain);
    document.modelName.Set("models/terrain/grid.obj");
    document.BuildTerrain();
    library.currentDocument = &document;
  }
  void TearDown() override {
    // The scratch target goes back to the host before the host and the context go.
    if (library.IsInitialized()) {
      library.Shutdown();
    }
    host.reset();
    DropTerrain();
    zuToolLib::import = savedImport;
    SurfaceTreeGLTest::TearDown();
    if (usingWindow) {
      context3D = savedContext;
    }
  }

  std::unique_ptr<zuToolHost> host;
  kyTestMaterial material{"textures/terrain/ground"};
  kyTerrainGrid* terrain = nullptr;
  zuSurfaceTree::zuRootNode document;

private:
  kyEGL3DContext window;
  ky3DContext* savedContext = nullptr;
  bool usingWindow = false;
  void DropTerrain() {
    if (terrain) {
      renderModelManager->RemoveModel(terrain);
      delete terrain;
      terrain = nullptr;
    }
  }
};
