// The render system on the EGL test context with the sample game's render bindings and programs
// declared and materials of the test's own text, for tests that draw through the passes.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/system/RenderBindings.h"
#include "tests/renderer/RenderTestEnv.h"
#include "tests/support/DeclMemoryFiles.h"

class DrawTest : public RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    window.parms.width = 64;
    window.parms.height = 64;
    static kyDeclMemoryFiles memoryFiles;
    memoryFiles.Clear();
    memoryFiles.Stop();
    savedLibFiles = kyLib::fileSystem;
    kyCVarSystem* cvars = cvarSystem;
    engineFiles = fileSystem;
    decls = &kyDeclMemoryFiles::Restart(memoryFiles, false);
    // The cvars stay the render test's; the render system starts with its files (the shader
    // runtime is found there), the declarations are read from memory.
    cvarSystem = cvars;
    fileSystem = engineFiles;
    renderSystemLocal.Init();
    fileSystem = decls;
    // As at the engine's start-up, "infrequent" bindings take environment slots as they parse.
    R_InitEnvRenderBindings();
    for (const char* name : {"bindings.rprog", "programs.rprog"}) {
      std::ifstream in(std::string(ZEKT_SOURCE_DIR "/samplegame/data/renderprogs/") + name);
      std::stringstream text;
      text << in.rdbuf();
      const std::string path = std::string("renderprogs/") + name;
      decls->AddFile(path, text.str());
      decls->LoadAndParse(path.c_str());
    }
    R_InitBuiltinRenderBindings(builtinRenderBindings);
  }
  void TearDown() override {
    R_ShutdownEnvRenderBindings();
    decls->Stop();
    builtinRenderBindings = builtinRenderBindings_t{};
    kyLib::fileSystem = savedLibFiles;
    fileSystem = engineFiles;
    RenderTest::TearDown();
  }
  // Declares the materials of text (as "materials/<file>") and parses them.
  void LoadMaterials(const std::string& text, const char* file = "test.mtr") {
    const std::string path = std::string("materials/") + file;
    decls->AddFile(path, text);
    decls->LoadAndParse(path.c_str());
  }
  kyMaterial* Material(const char* name) { return R_FindMaterial(name, false); }
  // RGB of the pixel (x, y) from the lower-left corner.
  std::array<int, 3> Pixel(int x, int y) {
    unsigned char p[4] = {};
    glActiveTable.glReadPixels(x, y, 1, 1, 0x1908, 0x1401, p);
    return {p[0], p[1], p[2]};
  }

  kyDeclMemoryFiles* decls = nullptr;
  kyFileSystem* savedLibFiles = nullptr;
  kyFileSystem* engineFiles = nullptr;
};
