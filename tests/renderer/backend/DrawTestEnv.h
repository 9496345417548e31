// The render system on the EGL test context with the sample game's render bindings and programs
// declared and materials of the test's own text, for tests that draw through the passes.
#pragma once

#include <array>
#include <string>

#include "renderer/Material.h"
#include "tests/renderer/RenderProgramDecls.h"
#include "tests/renderer/RenderTestEnv.h"

class DrawTest : public RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    window.parms.width = 64;
    window.parms.height = 64;
    programs.Start(env);
    renderSystemLocal.Init();
    programs.LoadPrograms();
  }
  void TearDown() override {
    programs.Stop();
    RenderTest::TearDown();
  }
  void LoadMaterials(const std::string& text, const char* file = "test.mtr") { programs.LoadMaterials(text, file); }
  kyMaterial* Material(const char* name) { return R_FindMaterial(name, false); }
  // RGB of the pixel (x, y) from the lower-left corner.
  std::array<int, 3> Pixel(int x, int y) {
    unsigned char p[4] = {};
    glActiveTable.glReadPixels(x, y, 1, 1, 0x1908, 0x1401, p);
    return {p[0], p[1], p[2]};
  }

  kyRenderProgramDecls programs;
};
