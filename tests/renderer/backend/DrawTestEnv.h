// The render system on the EGL test context with the sample game's render bindings and programs
// declared and materials of the test's own text, for tests that draw through the passes.
#pragma once

#include <array>
#include <string>

#include "renderer/Material.h"
#include "renderer/RenderWorld.h"
#include "renderer/model/RenderModelStatic.h"
#include "tests/renderer/RenderProgramDecls.h"
#include "tests/renderer/RenderTestEnv.h"

// The default box (16 units across) drawn in the material given.
struct kyDefaultBox : kyRenderModelStatic {
  explicit kyDefaultBox(const kyMaterial* material) {
    InitFromFile("models/missing.lwo");
    for (modelSurface_t& s : surfaces) s.material = material;
  }
  // An entity record of the box standing at the origin, unturned.
  renderEntity_t Entity(const kyVec3& origin) {
    renderEntity_t e = {};
    e.model = this;
    e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1.0f;
    for (int i = 0; i < 3; i++) e.origin[i] = origin[i];
    const kyBounds b = Bounds();
    for (int k = 0; k < 3; k++) e.bounds[0][k] = b[0][k], e.bounds[1][k] = b[1][k];
    return e;
  }
};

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
