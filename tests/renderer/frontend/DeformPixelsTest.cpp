// Deformed surfaces drawn through the back end's passes on the EGL test context: what the
// view-facing quads and the flare halo put on the pixels from different view directions.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "renderer/backend/DrawView.h"
#include "renderer/backend/RenderSystemBackend.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/DrawSurfaces.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/backend/DrawTestEnv.h"

namespace {

// One quad of four corners and two triangles, white.
struct pixelQuad_t {
  explicit pixelQuad_t(const kyVec3 (&corners)[4]) {
    for (int i = 0; i < 4; i++) {
      memset(&verts[i], 0, sizeof(verts[i]));
      verts[i].position = corners[i];
      memset(verts[i].color, 255, 4);
    }
    tri.numVerts = 4;
    tri.numIndexes = 6;
    tri.verts = verts;
    tri.indexes = indexes;
    tri.auxScale = 1.0f;
    tri.bounds.Clear();
    for (const kyVec3& p : corners) tri.bounds.AddPoint(p);
  }
  kyDrawVert verts[4];
  uint16_t indexes[6] = {0, 1, 2, 0, 2, 3};
  triSurface_t tri{};
};

// What a drawn frame covers: lit pixels, their bounding box and the brightest red.
struct coverage_t {
  int count = 0, minX = 64, minY = 64, maxX = -1, maxY = -1, brightest = 0;
};

class DeformPixels : public DrawTest {
protected:
  void SetUp() override {
    DrawTest::SetUp();
    for (kyCVar* c : {&r_skipDeforms, &r_flareSize}) env.Use(*c);
    renderSystemBackend.ResetRenderCrop(64, 64);
    world = renderSystem->AllocRenderWorld();
    LoadMaterials(
        "material sprited { deform sprite { map _white } }\n"
        "material flared { deform flare 0.5 { blend add map _white vertexColor } }\n");
    view.renderWorld = static_cast<kyRenderWorldLocal*>(world);
  }
  void TearDown() override {
    R_SetCurrentView(nullptr);
    renderSystem->FreeRenderWorld(world);
    DrawTest::TearDown();
  }
  // A 90-degree view from origin looking at the world's origin, up +z.
  void LookAtOriginFrom(const kyVec3& origin) {
    view = viewDef_t{};
    view.renderWorld = static_cast<kyRenderWorldLocal*>(world);
    view.viewport = kyScreenRect{0, 0, 63, 63, 0.0f, 1.0f};
    view.scissor = kyScreenRect{0, 0, 63, 63, 0.0f, 1.0f};
    kyVec3 forward = -origin;
    forward.Normalize();
    const kyVec3 up(0, 0, 1);
    kyVec3 left = up.Cross(forward);
    left.Normalize();
    const kyMat3 axis(forward, left, up);
    for (int i = 0; i < 3; i++) {
      view.renderView.origin[i] = origin[i];
      for (int j = 0; j < 3; j++) view.renderView.axis[i][j] = axis[i][j];
    }
    const kyMat3 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
    R_AxisToModelMatrix(identity, kyVec3(0, 0, 0), view.worldEntity.modelMatrix);
    R_BuildViewMatrix(axis, origin, view.worldEntity.modelViewMatrix);
    R_MakePerspectiveMatrix(-1, 1, -1, 1, 1, 100, view.projectionMatrix);
  }
  // Runs the surface's deform as the front end adds it, draws the view on black and measures it.
  coverage_t Draw(pixelQuad_t& quad, const char* material) {
    R_SetCurrentView(&view);
    R_AddDrawSurf(&quad.tri, &view.worldEntity, &entity, Material(material), nullptr, -1);
    glActiveTable.glDisable(GL_SCISSOR_TEST);
    glActiveTable.glClearColor(0, 0, 0, 1);
    glActiveTable.glClear(GL_COLOR_BUFFER_BIT);
    RB_DrawView(&view);
    coverage_t c;
    std::vector<unsigned char> pixels(64 * 64 * 4);
    glActiveTable.glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    for (int y = 0; y < 64; y++) {
      for (int x = 0; x < 64; x++) {
        const int red = pixels[static_cast<size_t>((y * 64 + x) * 4)];
        if (red == 0) continue;
        c.count++;
        c.minX = std::min(c.minX, x), c.maxX = std::max(c.maxX, x);
        c.minY = std::min(c.minY, y), c.maxY = std::max(c.maxY, y);
        c.brightest = std::max(c.brightest, red);
      }
    }
    return c;
  }

  kyRenderWorld* world = nullptr;
  viewDef_t view;
  renderEntity_t entity{};
};

}  // namespace

TEST_F(DeformPixels, ASpriteCoversTheSameSquareFromTwoViewDirections) {
  // Corners 1 unit from the origin in the x = 0 plane: edge-on when seen along y.
  pixelQuad_t quad({kyVec3(0, 1, 0), kyVec3(0, 0, 1), kyVec3(0, -1, 0), kyVec3(0, 0, -1)});
  LookAtOriginFrom(kyVec3(-5, 0, 0));
  const coverage_t alongX = Draw(quad, "sprited");
  LookAtOriginFrom(kyVec3(0, -5, 0));
  const coverage_t alongY = Draw(quad, "sprited");

  // Half-extent 0.707 at distance 5 through a 90-degree view of 64 pixels: about 9 pixels across.
  EXPECT_GE(alongX.count, 64);
  EXPECT_LE(alongX.count, 121);
  EXPECT_EQ(alongY.count, alongX.count);
  for (const coverage_t& c : {alongX, alongY}) {
    EXPECT_EQ(c.maxX - c.minX, c.maxY - c.minY) << "a square";
    EXPECT_NEAR((c.minX + c.maxX) * 0.5, 31.5, 1.0);
    EXPECT_NEAR((c.minY + c.maxY) * 0.5, 31.5, 1.0);
    EXPECT_EQ(c.count, (c.maxX - c.minX + 1) * (c.maxY - c.minY + 1)) << "filled";
  }

  // Without the deform the quad, drawn from its own vertexes, is edge-on seen along y and covers
  // next to nothing.
  quad.tri.ambientCache = vertexCache->AllocFrameTemp(quad.verts, sizeof(quad.verts), false);
  r_skipDeforms.SetBool(true);
  LookAtOriginFrom(kyVec3(0, -5, 0));
  EXPECT_LT(Draw(quad, "sprited").count, alongY.count / 4);
  r_skipDeforms.SetBool(false);
}

TEST_F(DeformPixels, AFlareHaloIsBrighterHeadOnThanGrazingAndAbsentFromBehind) {
  // Half a unit square in the x = 0 plane; its first triangle's plane faces -x.
  pixelQuad_t quad({kyVec3(0, 0.5f, 0.5f), kyVec3(0, -0.5f, 0.5f), kyVec3(0, -0.5f, -0.5f), kyVec3(0, 0.5f, -0.5f)});
  const float grazing = 87.0f * 3.14159265f / 180.0f;
  LookAtOriginFrom(kyVec3(-5, 0, 0));
  const coverage_t headOn = Draw(quad, "flared");
  LookAtOriginFrom(kyVec3(-5 * std::cos(grazing), 5 * std::sin(grazing), 0));
  const coverage_t atGrazing = Draw(quad, "flared");
  LookAtOriginFrom(kyVec3(5, 0, 0));
  const coverage_t behind = Draw(quad, "flared");

  EXPECT_EQ(headOn.brightest, 255);
  EXPECT_NEAR(atGrazing.brightest, 107, 2);
  EXPECT_GT(atGrazing.count, 0) << "the halo stays visible when the quad is edge-on";
  EXPECT_EQ(behind.count, 0);
  // The halo reaches beyond the quad: its half-width of 0.5 at distance 5 covers 7 pixels.
  EXPECT_GT(headOn.maxX - headOn.minX + 1, 7);
}
