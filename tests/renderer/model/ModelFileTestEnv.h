#pragma once

// A declaration environment holding one materials file, with the triangle pools up, for tests that
// load a static model from files.

#include <initializer_list>
#include <string>

#include "corelib/host/CVar.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/framework/decls/DeclTestEnv.h"

class kyModelFileTest : public DeclTest {
protected:
  // Registers the variables the readers use, writes the materials file and starts the manager.
  void StartWith(std::initializer_list<kyCVar*> cvars, const char* materialsFile, const std::string& materials) {
    DeclTest::SetUp();
    for (kyCVar* c : cvars) env.Use(*c);
    env.Use(r_useSilRemap);
    env.Use(r_orderIndexes);
    files->Write(materialsFile, materials);
    Start();
    R_InitTriSurfData();
  }
  void TearDown() override {
    model.PurgeModel();
    R_ShutdownTriSurfData();
    DeclTest::TearDown();
  }
  kyRenderModelStatic model;
};
