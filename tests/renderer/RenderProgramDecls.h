// The sample game's render bindings and programs, and materials of a test's own text, declared from
// memory files for tests that draw through render programs; the test's own file systems are used
// everywhere else.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "corelib/Lib.h"
#include "renderer/Material.h"
#include "renderer/RenderSystem.h"
#include "renderer/system/RenderBindings.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/DeclMemoryFiles.h"

extern kyCVar r_32ByteVtx;

// The materials the 2D drawing's tests draw with: vertex colours blended over the frame.
inline const char* const GUI_TEST_MATERIALS =
    "material _white { { blend blend map _white vertexColor } }\n"
    "material _glyphCache { translucent { blend blend map _glyphCache vertexColor } }\n";

class kyRenderProgramDecls {
public:
  // Before the render system starts: the declaration manager afresh, the cvars kept, the programs
  // made for the 32-byte vertex as the engine's are.
  void Start(kyFrameworkTestEnv& env) {
    env.Use(r_32ByteVtx);
    static kyDeclMemoryFiles memoryFiles;
    memoryFiles.Clear();
    memoryFiles.Stop();
    savedLibFiles = kyLib::fileSystem;
    savedFiles = fileSystem;
    kyCVarSystem* cvars = cvarSystem;
    decls = &kyDeclMemoryFiles::Restart(memoryFiles, false);
    cvarSystem = cvars;
    UseTestFiles();
  }
  // Once the render system runs: the bindings and programs of the sample game.
  void LoadPrograms() {
    // As at the engine's start-up, "infrequent" bindings take environment slots as they parse.
    R_InitEnvRenderBindings();
    for (const char* name : {"bindings.rprog", "programs.rprog"}) {
      std::ifstream in(std::string(ZEKT_SOURCE_DIR "/samplegame/data/renderprogs/") + name);
      std::stringstream text;
      text << in.rdbuf();
      Declare(std::string("renderprogs/") + name, text.str());
    }
    R_InitBuiltinRenderBindings(builtinRenderBindings);
  }
  // Declares the materials of text (as "materials/<file>") and parses them.
  void LoadMaterials(const std::string& text, const char* file = "test.mtr") {
    Declare(std::string("materials/") + file, text);
  }
  // Declares the file of text at path and parses what it holds.
  void Declare(const std::string& path, const std::string& text) {
    kyLib::fileSystem = decls;
    fileSystem = decls;
    decls->AddFile(path, text);
    decls->LoadAndParse(path.c_str());
    UseTestFiles();
  }
  void Stop() {
    R_ShutdownEnvRenderBindings();
    decls->Stop();
    builtinRenderBindings = builtinRenderBindings_t{};
    UseTestFiles();
  }

  kyDeclMemoryFiles* decls = nullptr;

private:
  void UseTestFiles() {
    kyLib::fileSystem = savedLibFiles;
    fileSystem = savedFiles;
  }
  kyFileSystem* savedLibFiles = nullptr;
  kyFileSystem* savedFiles = nullptr;
};
