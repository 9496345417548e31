// The surface-tree library started over the real file system and declaration manager: one pack of
// files (declarations, pictures) under a scratch base folder, the library's declaration types
// registered, the tool import record pointing at the engine's systems.
#pragma once

#include "tests/framework/decls/types/DeclTypesTestEnv.h"
#include "tests/tools/common/ToolLibraryEnv.h"
#include "tools/common/ToolLib.h"
#include "tools/surfacetree/SurfaceTreeManager.h"

extern kyCVar st_imageCacheSize;
extern kyCVar st_imageCacheVidMemSize;
extern kyCVar st_maxImageSize;

class SurfaceTreeTest : public DeclTypesTest {
protected:
  SurfaceTreeTest() {
    EndToolRegistration();
    for (kyCVar* c : {&st_imageCacheSize, &st_imageCacheVidMemSize, &st_maxImageSize}) {
      env.Use(*c);
    }
  }
  void StartLibrary(const std::vector<kyTestPackEntry>& files) {
    Start(files);
    savedImport = zuToolLib::import;
    zuToolLib::import.declManager = declManager;
    zuToolLib::import.fileSystem = &fileSystemLocal;
    zuToolLib::import.common = recording;
    library.Init(false);
    recording->Clear();
  }
  void TearDown() override {
    if (library.IsInitialized()) {
      library.Shutdown();
      zuToolLib::import = savedImport;
    }
    DeclTypesTest::TearDown();
  }
  zuSurfaceTree::zuSurfaceTreeManager& library = zuSurfaceTree::zuSurfaceTreeManager::GetInstance();
  toolImport_s savedImport = {};
};
