// Imposter geometry: instances queued once per view, the quads built for them (corners, sub-image
// by angle, opacity), the queue after a stopped walk and after the frame reset, and the limits.
#include <gtest/gtest.h>

#include <cmath>

#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/FrontEndCVars.h"
#include "renderer/model/ImposterGeometry.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/support/RecordingVertexCache.h"
#include "tests/support/TestMaterial.h"

namespace {

struct TestImposterDecl : zuDeclImposter {
  explicit TestImposterDecl(const char* name, int angles = 1) {
    record.name = name;
    base = &record;
    numAngles = angles;
    for (int i = 0; i < angles; i++) {
      zuImposterSubImage sub;
      for (int c = 0; c < 4; c++) sub.texCoords[c] = kyVec2(static_cast<float>(i) / 8.0f, c * 0.25f);
      subImages.Append(sub);
    }
  }
  kyDeclLocal record;
};

class ImposterGeometry : public ::testing::Test {
protected:
  kyFrontEndTestEnv env{&r_skipImposters, &r_debugImposters, &r_lockSurfaces, &r_useIndexBuffers};
  kyRecordingVertexCache cache;
  viewDef_t view;
  kyTestMaterial material{"imposters/tree"};
  const kyMat3 identity = kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1);

  void SetUp() override {
    R_InitFrameData();
    R_SetCurrentView(&view);
  }
  void TearDown() override {
    R_ClearImposterQueue();
    R_SetCurrentView(nullptr);
    R_ShutdownFrameData();
  }
  static void NextView() { renderSystemLocal.viewCount++; }
  static int QueueLength() {
    int n = 0;
    for (zuImposterGeometry* g = imposterQueue; g && n < 100; g = g->nextQueued) n++;
    return n;
  }
};

}  // namespace

TEST_F(ImposterGeometry, InstancesQueueTheGeometryOnceAndAreDroppedWithTheSurface) {
  TestImposterDecl decl("imposters/tree");
  decl.material = &material;
  zuImposterGeometry g(&decl);
  NextView();
  g.AddInstance(kyVec3(100, 0, 0), identity, 1.0f);
  g.AddInstance(kyVec3(200, 0, 0), identity, 1.0f);
  EXPECT_EQ(QueueLength(), 1);
  EXPECT_EQ(g.NumInstances(), 2);
  const modelSurface_t* s = g.SurfaceForView(kyVec3(0, 0, 0));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->material, &material);
  EXPECT_EQ(s->geometry->numVerts, 8);
  EXPECT_EQ(s->geometry->numIndexes, 12);
  EXPECT_EQ(g.NumInstances(), 0);
  // A second call in the same view gives the same surface and only empties the list.
  g.AddInstance(kyVec3(300, 0, 0), identity, 1.0f);
  EXPECT_EQ(g.SurfaceForView(kyVec3(0, 0, 0)), s);
  EXPECT_EQ(s->geometry->numVerts, 8);
  EXPECT_EQ(g.NumInstances(), 0);

  r_skipImposters.SetBool(true);
  R_ClearImposterQueue();
  g.AddInstance(kyVec3(100, 0, 0), identity, 1.0f);
  EXPECT_EQ(QueueLength(), 0);
  EXPECT_EQ(g.NumInstances(), 0);
}

TEST_F(ImposterGeometry, QuadCornersSubImagesByAngleAndOpacityToAlpha) {
  TestImposterDecl decl("imposters/rock", 8);
  decl.scaleX = 2.0f;
  decl.scaleY = 3.0f;
  zuImposterGeometry g(&decl);
  // The viewer on the -y side of the first, on the +y side of the second (the instance axis is the
  // identity, so L is the direction to the viewer): sub-images 2 and 6.
  struct Case {
    kyVec3 viewer;
    float opacity;
    int subImage;
    uint8_t alpha;
  };
  const Case cases[] = {{kyVec3(0, -100, 0), 0.5f, 2, 127}, {kyVec3(0, 100, 0), 1.2f, 6, 255}, {kyVec3(0, 100, 0), -1.0f, 6, 0}};
  for (const Case& c : cases) {
    NextView();
    g.AddInstance(kyVec3(0, 0, 0), identity, c.opacity);
    const triSurface_t* tri = g.SurfaceForView(c.viewer)->geometry;
    ASSERT_EQ(tri->numVerts, 4);
    const kyDrawVert* v = tri->verts;
    EXPECT_EQ(v[0].texCoord[0], static_cast<int16_t>(c.subImage / 8.0f * 4096.0f)) << c.subImage;
    EXPECT_EQ(v[3].texCoord[1], static_cast<int16_t>(0.75f * 4096.0f));
    for (int i = 0; i < 4; i++) EXPECT_EQ(v[i].color[3], c.alpha);
    // Vertex 0 is the base corner (+R, +U), vertex 2 the opposite one; R = U x (-D).
    const kyVec3 d = c.viewer * (1.0f / c.viewer.Length());
    const kyVec3 right = kyVec3(0, 0, 1).Cross(-d);
    const kyVec3 base = kyVec3(0, 0, 3) + right * 2.0f;
    EXPECT_NEAR((v[0].position - base).Length(), 0.0f, 1e-2f);
    EXPECT_NEAR((v[2].position - (base - right * 4.0f - kyVec3(0, 0, 6))).Length(), 0.0f, 1e-2f);
    EXPECT_EQ(tri->indexes[4], 2);
    EXPECT_EQ(tri->indexes[5], 3);
  }
}

TEST_F(ImposterGeometry, WithoutSubImagesNothingIsBuiltAndTheInstancesGo) {
  TestImposterDecl decl("imposters/empty", 0);
  zuImposterGeometry g(&decl);
  NextView();
  g.AddInstance(kyVec3(0, 0, 0), identity, 1.0f);
  EXPECT_EQ(g.SurfaceForView(kyVec3(100, 0, 0)), nullptr);
  EXPECT_EQ(g.NumInstances(), 0);
}

TEST_F(ImposterGeometry, PastTheIndexLimitTheRestAreDroppedWithOneWarningAView) {
  TestImposterDecl decl("imposters/grass");
  zuImposterGeometry g(&decl);
  NextView();
  for (int i = 0; i < MAX_IMPOSTER_INSTANCES + 10; i++) g.AddInstance(kyVec3(static_cast<float>(i), 0, 0), identity, 1.0f);
  const triSurface_t* tri = g.SurfaceForView(kyVec3(0, -100, 0))->geometry;
  EXPECT_EQ(tri->numVerts, MAX_IMPOSTER_INSTANCES * 4);
  uint16_t highest = 0;
  for (int i = 0; i < tri->numIndexes; i++) highest = std::max(highest, tri->indexes[i]);
  EXPECT_EQ(highest, MAX_IMPOSTER_INSTANCES * 4 - 1);  // no index wrapped
  ASSERT_EQ(env.recorded.warnings.size(), 1u);
  EXPECT_NE(env.recorded.warnings[0].find("16394 instances"), std::string::npos) << env.recorded.warnings[0];
}

TEST_F(ImposterGeometry, AFailedCacheDrawsTheFirstQueuedAndKeepsTheQueueWithoutARingAcrossTheReset) {
  TestImposterDecl decls[3] = {TestImposterDecl("a"), TestImposterDecl("b"), TestImposterDecl("c")};
  kyTestMaterial materials[3] = {kyTestMaterial("a"), kyTestMaterial("b"), kyTestMaterial("c")};
  std::vector<std::unique_ptr<zuImposterGeometry>> geometries;
  for (int i = 0; i < 3; i++) {
    decls[i].material = &materials[i];
    geometries.emplace_back(new zuImposterGeometry(&decls[i]));
  }
  NextView();
  // Queued newest first: a, pushed last, is walked first.
  r_useIndexBuffers.SetBool(false);
  for (int i = 0; i < 3; i++) geometries[static_cast<size_t>(2 - i)]->AddInstance(kyVec3(10, 0, 0), identity, 1.0f);
  cache.allowed = 2;  // the third surface's ambient cache fails
  R_AddImposterSurfaces();
  ASSERT_EQ(view.surfCount, 2);
  EXPECT_EQ(view.surfList[0]->material, &materials[0]);
  EXPECT_EQ(view.surfList[1]->material, &materials[1]);
  EXPECT_EQ(QueueLength(), 3);

  // The next view queues the same geometries again: none is pushed twice.
  NextView();
  for (auto& g : geometries) g->AddInstance(kyVec3(20, 0, 0), identity, 1.0f);
  EXPECT_EQ(QueueLength(), 3);

  // The reset rewinds the instances' memory: nothing stays queued.
  R_ResetFrameData();
  EXPECT_EQ(imposterQueue, nullptr);
  for (auto& g : geometries) EXPECT_EQ(g->NumInstances(), 0);
  cache.allowed = -1;
  NextView();
  view.surfCount = view.surfCapacity = 0;
  geometries[0]->AddInstance(kyVec3(30, 0, 0), identity, 1.0f);
  R_AddImposterSurfaces();
  EXPECT_EQ(view.surfCount, 1);
  EXPECT_EQ(imposterQueue, nullptr);
}
