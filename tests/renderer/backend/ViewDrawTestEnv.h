// A world view of 64 x 64 pixels with identity projection and world space, and squares of the
// test's materials drawn in it, for tests that draw views through the passes.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstring>
#include <vector>

#include "renderer/backend/DrawView.h"
#include "renderer/backend/RenderSystemBackend.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/system/FrameSettings.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/backend/DrawTestEnv.h"

extern kyCVar r_depthFill;

// A square over the middle half of the view in eye space (identity model-view and projection),
// wound so that front-sided culling keeps it.
struct Square {
  Square(float depth, const kyMaterial* m, const viewEntity_t* space)
      : Square({kyVec3(-0.5f, -0.5f, depth), kyVec3(-0.5f, 0.5f, depth), kyVec3(0.5f, 0.5f, depth),
                kyVec3(0.5f, -0.5f, depth)},
               m, space) {}
  // Any quad, corners in the space's coordinates.
  Square(const std::array<kyVec3, 4>& corners, const kyMaterial* m, const viewEntity_t* space) {
    for (int i = 0; i < 4; i++) {
      memset(&verts[i], 0, sizeof(verts[i]));
      verts[i].position = corners[i];
      memset(verts[i].color, 255, 4);
    }
    const uint16_t order[6] = {0, 1, 2, 0, 2, 3};
    memcpy(indexes, order, sizeof(indexes));
    tri.numVerts = 4;
    tri.numIndexes = 6;
    tri.verts = verts;
    tri.indexes = indexes;
    tri.auxScale = 1.0f;
    tri.bounds.Clear();
    for (const kyVec3& c : corners) tri.bounds.AddPoint(c);
    tri.ambientCache = vertexCache->AllocFrameTemp(verts, sizeof(verts), false);
    registers.resize(static_cast<size_t>(m->GetNumRegisters()));
    R_EvaluateExpression(m, registers.data(), nullptr, 0.0f, nullptr, nullptr, 0);
    surf.geo = &tri;
    surf.space = space;
    surf.material = m;
    surf.sort = m->GetSort();
    surf.registers = registers.data();
    surf.scissor = kyScreenRect{0, 0, 63, 63, 0.0f, 1.0f};
  }
  kyDrawVert verts[4];
  uint16_t indexes[6];
  triSurface_t tri{};
  std::vector<float> registers;
  drawSurf_t surf;
};

class ViewDrawTest : public DrawTest {
protected:
  void SetUp() override {
    DrawTest::SetUp();
    for (kyCVar* c : {&r_depthFill, &r_clear}) env.Use(*c);
    renderSystemBackend.ResetRenderCrop(64, 64);
    world = renderSystem->AllocRenderWorld();
    LoadMaterials(
        "material red { { map _white color 1, 0, 0, 1 } }\n"
        "material green { { map _white color 0, 1, 0, 1 } }\n"
        "material twoStages { { map _white color 0, 0, 1, 1 } { blend add map _white color 1, 0, 0, 1 } }\n");
    view.viewport = kyScreenRect{0, 0, 63, 63, 0.0f, 1.0f};
    view.scissor = kyScreenRect{0, 0, 63, 63, 0.0f, 1.0f};
    for (int i = 0; i < 16; i += 5) {
      view.projectionMatrix[i] = 1.0f;
      view.worldEntity.modelMatrix[i] = 1.0f;
      view.worldEntity.modelViewMatrix[i] = 1.0f;
    }
    view.renderWorld = static_cast<kyRenderWorldLocal*>(world);
  }
  void TearDown() override {
    renderSystem->FreeRenderWorld(world);
    DrawTest::TearDown();
  }
  // Clears the frame to grey and draws the view of the squares with the settings a frame's
  // hand-over takes.
  void Draw(std::vector<Square*> squares) {
    R_TakeFrameSettings();
    glActiveTable.glDisable(GL_SCISSOR_TEST);
    glActiveTable.glClearColor(0.5f, 0.5f, 0.5f, 1);
    glActiveTable.glClear(GL_COLOR_BUFFER_BIT);
    list.clear();
    for (Square* s : squares) list.push_back(&s->surf);
    view.surfList = list.data();
    view.surfCount = static_cast<int>(list.size());
    RB_DrawView(&view);
  }

  kyRenderWorld* world = nullptr;
  viewDef_t view;
  std::vector<drawSurf_t*> list;
};
