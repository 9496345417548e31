// Effect declarations parsed from files in memory, with the tables they look up and static models
// built by the test standing in for model files.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "corelib/parse/Parser.h"
#include "effects/BSEManagerLocal.h"
#include "effects/DeclEffect.h"
#include "effects/EnvParms.h"
#include "effects/ParticleParms.h"
#include "framework/commands/CVarSystemLocal.h"
#include "framework/decls/types/DeclTable.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/DeclMemoryFiles.h"
#include "tests/support/TestModels.h"

class EffectsTest : public ::testing::Test {
protected:
  EffectsTest() {
    for (kyCVar* cvar : {&bse_simple, &bse_debug}) {
      env.Use(*cvar);
    }
    savedLibFiles = kyLib::fileSystem;
    savedFiles = fileSystem;
    savedModels = renderModelManager;
    kyDeclMemoryFiles::Restart(decls, false);
    kyLib::fileSystem = &decls;
    renderModelManager = &models;
    decls.AddFile("tables/effects.tbl",
                  "table linear { clamp { 0, 1 } }\ntable halfsintable { { 0, 1, 0 } }\n"
                  "table ramp { { 0, 0.5, 1, 0.25 } }\ntable wide { { -2, 4 } }\n");
    decls.LoadAndParse("tables/effects.tbl");
    bseManagerLocal.Init();
  }
  ~EffectsTest() override {
    decls.Stop();
    bseManagerLocal.Shutdown();
    renderModelManager = savedModels;
    kyLib::fileSystem = savedLibFiles;
    fileSystem = savedFiles;
    cvarSystem = &cvarSystemLocal;
  }
  // Parses "effect <name> { body }" from its own file and returns it.
  woDeclEffect* Effect(const std::string& name, const std::string& body) {
    const std::string path = "effects/" + name + ".effect";
    decls.AddFile(path, "effect " + name + "\n{\n" + body + "\n}\n");
    decls.LoadAndParse(path.c_str());
    return static_cast<woDeclEffect*>(declManager->FindType(declManager->GetDeclTypeHandles().effect, name.c_str(), false));
  }
  const kyDeclTable* Table(const char* name) {
    return static_cast<const kyDeclTable*>(declManager->FindType(declManager->GetDeclTypeHandles().table, name, false));
  }
  // What the test's warnings say, one a line, and forgets them; the notes of materials made from
  // their implicit text are left out.
  std::string Warnings() {
    std::string kept;
    for (const std::string& w : kyTestEnv::common.warnings) {
      if (w.rfind("Generating implicit material for ", 0) != 0) kept += w + "\n";
    }
    kyTestEnv::common.warnings.clear();
    return kept;
  }

  kyFrameworkTestEnv env;
  kyDeclMemoryFiles decls;
  kyTestModels models;
  kyFileSystem* savedLibFiles;
  kyFileSystem* savedFiles;
  kyRenderModelManager* savedModels;
};
