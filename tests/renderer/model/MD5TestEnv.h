#pragma once

// The model-file environment with the skinned-model variables and the materials the skinned-model
// tests use, and a model whose internals the tests may read.

#include <string>

#include "corelib/Lib.h"
#include "renderer/model/RenderModelMD5.h"
#include "renderer/system/RenderCVars.h"
#include "tests/renderer/model/MD5Samples.h"
#include "tests/renderer/model/ModelFileTestEnv.h"

extern kyCVar r_useRewriteVbo;

class MD5Test : public kyModelFileTest {
protected:
  void SetUp() override {
    StartWith({&r_MD5UseHardwareSkinning, &r_MD5UseDrawVertFast, &r_MD5FreeScaledAndBase, &r_MD5LoadBinary,
               &r_MD5WriteBinary, &r_MD5MaxLodStages, &r_MD5LodScale, &r_MD5LodBias, &r_MD5LodPrint,
               &r_MD5LodAltLodNaming, &r_showSkel, &r_shadows, &r_skipSuppress, &r_useCachedDynamicModels,
               &r_useRewriteVbo},
              "materials/skin.mtr",
              "material _default {\n}\n"
              "material skin {\nforceShadows\n}\n"
              "material quiet {\nnoShadows\n}\n"
              "material lit {\nnoShadows\n{ map _white }\n}\n"
              "material own {\nnoSurfaceMerge\nforceShadows\n}\n"
              "material soft {\nnoHardwareSkinning\nforceShadows\n}\n"
              "material screen {\nnoShadows\nguisurf entity\n}\n");
    r_MD5LoadBinary.SetBool(false);
    savedLibraryFiles = kyLib::fileSystem;
    kyLib::fileSystem = fileSystem;
    savedLibraryCommon = kyLib::common;
    kyLib::common = common;
  }
  void TearDown() override {
    md5.PurgeModel();
    kyLib::fileSystem = savedLibraryFiles;
    kyLib::common = savedLibraryCommon;
    kyModelFileTest::TearDown();
  }
  // Writes the file and loads it as the model; the messages of the load are taken.
  void Load(const std::string& fileName, const std::string& text) {
    files->Write(fileName, text);
    md5.InitFromFile(fileName.c_str());
  }
  // The message of the engine error the load raised, or "" when it loaded.
  std::string LoadError(const std::string& fileName, const std::string& text) {
    try {
      Load(fileName, text);
    } catch (const kyException& e) {
      return e.GetError();
    }
    return "";
  }
  kyRenderModelMD5 md5;
  kyFileSystem* savedLibraryFiles = nullptr;
  kyCommon* savedLibraryCommon = nullptr;
};
