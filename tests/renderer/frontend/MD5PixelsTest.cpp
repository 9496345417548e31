// A skinned model drawn through the back end's passes on the EGL test context: the pixels its pose
// puts it on, and the bind pose drawn from the GPU path's bind vertexes and from the CPU path.
#include <GL/gl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "renderer/backend/DrawView.h"
#include "renderer/backend/RenderSystemBackend.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/DrawSurfaces.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/model/RenderModelMD5.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/support/TestPng.h"
#include "tests/renderer/backend/DrawTestEnv.h"
#include "tests/renderer/model/MD5Samples.h"

namespace {

constexpr int SIZE = 64;

// Lit pixels of a frame, row by row from the bottom.
struct mask_t {
  std::vector<uint8_t> lit = std::vector<uint8_t>(SIZE * SIZE);
  int count = 0;
  bool At(int x, int y) const { return x >= 0 && y >= 0 && x < SIZE && y < SIZE && lit[y * SIZE + x]; }
};

class MD5Pixels : public DrawTest {
protected:
  void SetUp() override {
    DrawTest::SetUp();
    for (kyCVar* c : {&r_MD5UseHardwareSkinning, &r_MD5LoadBinary, &r_MD5WriteBinary, &r_shadows}) env.Use(*c);
    r_MD5LoadBinary.SetBool(false);
    r_shadows.SetBool(false);
    renderSystemBackend.ResetRenderCrop(SIZE, SIZE);
    world = renderSystem->AllocRenderWorld();
    LoadMaterials("material barskin { noShadows { map _white } }\n");
    for (kyJointMat& j : pose) j.Identity();
    pose[1].SetTranslation(kyVec3(16, 0, 0));
  }
  void TearDown() override {
    delete def.dynamicModelCache[0].model;
    def.dynamicModelCache[0].model = nullptr;
    model.PurgeModel();
    R_SetCurrentView(nullptr);
    renderSystem->FreeRenderWorld(world);
    DrawTest::TearDown();
  }
  // The bar of the skinned-model tests, 8 units thick, read from the test's memory files.
  void LoadBar() {
    md5SampleMesh bar = BarMesh("barskin");
    for (md5SampleWeight& w : bar.weights) {
      w.pos[1] *= 2.0f;
      w.pos[2] *= 2.0f;
    }
    const std::string text = MD5MeshText(BarJoints(), {bar});
    kyFileSystem* savedLib = kyLib::fileSystem;
    kyFileSystem* saved = fileSystem;
    programs.decls->AddFile("models/bar.md5mesh", text);
    kyLib::fileSystem = programs.decls;
    fileSystem = programs.decls;
    model.InitFromFile("models/bar.md5mesh");
    kyLib::fileSystem = savedLib;
    fileSystem = saved;
    vertexCache->UploadPending();
  }
  // The bar lies along x from 0 to 32; the view looks down on it from 30 units above x = 16, with
  // world +x up the picture and +y to its left. A fresh view holds no surface of an earlier draw.
  void MakeView() {
    view = viewDef_t{};
    view.renderWorld = static_cast<kyRenderWorldLocal*>(world);
    view.viewport = kyScreenRect{0, 0, SIZE - 1, SIZE - 1, 0.0f, 1.0f};
    view.scissor = view.viewport;
    const kyVec3 origin(16, 0, 30);
    const kyMat3 axis(kyVec3(0, 0, -1), kyVec3(0, 1, 0), kyVec3(1, 0, 0));
    for (int i = 0; i < 3; i++) {
      view.renderView.origin[i] = origin[i];
      for (int j = 0; j < 3; j++) view.renderView.axis[i][j] = axis[i][j];
    }
    const kyMat3 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
    R_AxisToModelMatrix(identity, kyVec3(0, 0, 0), view.worldEntity.modelMatrix);
    R_BuildViewMatrix(axis, origin, view.worldEntity.modelViewMatrix);
    R_MakePerspectiveMatrix(-1, 1, -1, 1, 1, 100, view.projectionMatrix);
  }
  void TurnTip() {
    pose[1].SetRotation(kyMat3(0, 1, 0, -1, 0, 0, 0, 0, 1));
    def.dynamicModelCache[0].poseChanged = true;
  }
  // Instantiates the model for the entity and draws its surfaces on black.
  mask_t Draw(const char* png) {
    def.record.model = &model;
    def.record.numJoints = 2;
    def.record.joints = pose;
    for (int k = 0; k < 3; k++) {
      def.record.axis[k][k] = 1.0f;
      def.record.bounds[0][k] = -64.0f;
      def.record.bounds[1][k] = 64.0f;
    }
    delete def.dynamicModelCache[0].model;
    def.dynamicModelCache[0].model = nullptr;
    def.dynamicModelCache[0].poseChanged = true;
    MakeView();
    R_SetCurrentView(&view);
    model.InstantiateDynamicModel(&def, &view, 0);
    kyRenderModel* instance = def.dynamicModelCache[0].model;
    EXPECT_NE(instance, nullptr);
    for (int s = 0; instance && s < instance->NumSurfaces(); s++) {
      triSurface_t* tri = instance->Surface(s)->geometry;
      if (!tri->ambientCache) {
        tri->ambientCache = vertexCache->AllocFrameTemp(tri->verts, tri->numVerts * static_cast<int>(sizeof(kyDrawVert)), false);
      }
      R_AddDrawSurf(tri, &view.worldEntity, &def.record, instance->Surface(s)->material, nullptr, -1);
    }
    glActiveTable.glDisable(GL_SCISSOR_TEST);
    glActiveTable.glClearColor(0, 0, 0, 1);
    glActiveTable.glClear(GL_COLOR_BUFFER_BIT);
    RB_DrawView(&view);
    std::vector<unsigned char> pixels(SIZE * SIZE * 4);
    glActiveTable.glReadPixels(0, 0, SIZE, SIZE, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    kyWriteTestPng(png, pixels, SIZE, SIZE);
    mask_t m;
    for (int i = 0; i < SIZE * SIZE; i++) {
      m.lit[i] = pixels[static_cast<size_t>(i) * 4] > 128;
      m.count += m.lit[i];
    }
    return m;
  }


  kyRenderWorld* world = nullptr;
  viewDef_t view;
  kyRenderModelMD5 model;
  kyJointMat pose[2];
  kyRenderEntityLocal def;
};

// Every lit pixel of a has a lit pixel of b within one pixel.
int Unmatched(const mask_t& a, const mask_t& b) {
  int unmatched = 0;
  for (int y = 0; y < SIZE; y++) {
    for (int x = 0; x < SIZE; x++) {
      if (!a.At(x, y)) continue;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; dy++) {
        for (int dx = -1; dx <= 1 && !near; dx++) near = b.At(x + dx, y + dy);
      }
      unmatched += !near;
    }
  }
  return unmatched;
}

TEST_F(MD5Pixels, TheBarCoversWhereItsPosePutsIt) {
  LoadBar();
  ASSERT_FALSE(model.IsDefaultModel());
  ASSERT_NE(model.LodMesh(0, 0)->bindVertsCache, nullptr);
  const mask_t bindGpu = Draw("md5-bar-bind-gpu.png");
  def.record.flags = RENDERENTITY_FLAG_NO_GPU_SKINNING;
  const mask_t bindCpu = Draw("md5-bar-bind-cpu.png");
  TurnTip();
  const mask_t turnedCpu = Draw("md5-bar-turned-cpu.png");
  def.record.flags = 0;
  const mask_t turnedGpu = Draw("md5-bar-turned-gpu.png");

  // Lit pixels of column x from row y0 to y1, and of row y from column x0 to x1.
  auto column = [](const mask_t& m, int x, int y0, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; y++) n += m.At(x, y);
    return n;
  };
  auto row = [](const mask_t& m, int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x <= x1; x++) n += m.At(x, y);
    return n;
  };
  // Its top face 26 units from the eye, the bar spans rows 12 to 51 of the middle column (world
  // x from 0 to 32) and about ten columns across.
  EXPECT_EQ(column(bindCpu, 32, 14, 49), 36) << "the bar lies along the middle column";
  EXPECT_EQ(row(bindCpu, 31, 0, 20), 0);
  EXPECT_EQ(column(bindCpu, 32, 56, 63) + column(bindCpu, 32, 0, 7), 0);
  // Turned, the tip's half points along +y from x = 16: it leaves the column's upper part and
  // covers the middle row to the left.
  EXPECT_EQ(column(turnedCpu, 32, 14, 28), 15);
  EXPECT_EQ(column(turnedCpu, 32, 40, 49), 0);
  EXPECT_GE(row(turnedCpu, 31, 14, 30), 15);
  // In both poses the skinning paths put the bar on the same pixels: the GPU path blends the
  // joint matrices the instance hands the back end with the vertex's weight bytes.
  EXPECT_GT(bindGpu.count, 300);
  EXPECT_EQ(Unmatched(bindGpu, bindCpu), 0);
  EXPECT_EQ(Unmatched(bindCpu, bindGpu), 0);
  EXPECT_GT(turnedGpu.count, 250);
  EXPECT_EQ(Unmatched(turnedGpu, turnedCpu), 0);
  EXPECT_EQ(Unmatched(turnedCpu, turnedGpu), 0);
}

}  // namespace
