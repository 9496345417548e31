// Beam and sprite quads: positions, colours and bounds from shader parameters, and the snapshot
// kept in the entity's cache.
#include <gtest/gtest.h>

#include "renderer/backend/DrawView.h"
#include "renderer/model/RenderModelBeam.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"

namespace {

class BeamSprite : public ::testing::Test {
protected:
  BeamSprite() : env({&r_useCachedDynamicModels}) {
    R_InitTriSurfData();
    for (int i = 0; i < 3; i++) def.record.axis[i][i] = 1.0f;
    view.renderView.origin[0] = 100.0f;
    view.renderView.origin[2] = 50.0f;
  }
  ~BeamSprite() override {
    delete def.dynamicModelCache[0].model;
    def.dynamicModelCache[0].model = nullptr;
    R_ShutdownTriSurfData();
  }
  void SetParms(std::initializer_list<float> parms) {
    int i = 0;
    for (float p : parms) def.record.shaderParms[i++] = p;
  }
  const triSurface_t* Quad(kyRenderModel& model, const viewDef_t* v) {
    model.InstantiateDynamicModel(&def, v, 0);
    const kyRenderModel* snapshot = def.dynamicModelCache[0].model;
    if (!snapshot || snapshot->NumSurfaces() != 1) return nullptr;
    return snapshot->Surface(0)->geometry;
  }
  kyFrontEndTestEnv env;
  kyRenderEntityLocal def;
  viewDef_t view;
  kyRenderModelBeam beam;
  kyRenderModelSprite sprite;
};

void ExpectPositions(const triSurface_t* tri, const kyVec3 (&expected)[4]) {
  ASSERT_NE(tri, nullptr);
  ASSERT_EQ(tri->numVerts, 4);
  for (int i = 0; i < 4; i++) {
    for (int k = 0; k < 3; k++) EXPECT_NEAR(tri->verts[i].position[k], expected[i][k], 1e-4f) << i << " " << k;
  }
}

TEST_F(BeamSprite, ABeamSeenFromTheSideTurnsItsWidthAcrossTheLineOfSight) {
  SetParms({1, 0.5f, 0, 1, 0, 0, 0, 0, 0, 0, 100, 8});
  const triSurface_t* tri = Quad(beam, &view);
  ExpectPositions(tri, {{0, -4, 0}, {0, 4, 0}, {0, -4, 100}, {0, 4, 100}});
  EXPECT_STREQ(def.dynamicModelCache[0].model->Name(), "_beam_Snapshot_");
  const uint16_t indexes[6] = {0, 2, 1, 2, 3, 1};
  for (int i = 0; i < 6; i++) EXPECT_EQ(tri->indexes[i], indexes[i]);
  EXPECT_EQ(tri->verts[3].texCoord[0], 4096);
  EXPECT_EQ(tri->verts[3].texCoord[1], 4096);
  EXPECT_EQ(tri->verts[1].texCoord[0], 0);
  EXPECT_EQ(tri->verts[1].texCoord[1], 4096);
  const uint8_t color[4] = {255, 127, 0, 255};
  for (int c = 0; c < 4; c++) EXPECT_EQ(tri->verts[2].color[c], color[c]);
  EXPECT_EQ(def.dynamicModelCache[0].model->Bounds(), kyBounds(kyVec3(0, -4, 0), kyVec3(0, 4, 100)));
  EXPECT_EQ(beam.Bounds(&def.record), kyBounds(kyVec3(-4, -4, -4), kyVec3(4, 4, 104)));
  EXPECT_EQ(beam.Bounds(nullptr), kyBounds(kyVec3(-8, -8, -8), kyVec3(8, 8, 8)));
  // The end point is in world space: a moved entity sees it in its own.
  def.record.origin[2] = 50.0f;
  EXPECT_EQ(beam.Bounds(&def.record), kyBounds(kyVec3(-4, -4, -4), kyVec3(4, 4, 54)));
}

TEST_F(BeamSprite, DegenerateAndUnwidenedBeams) {
  SetParms({1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 8});
  ExpectPositions(Quad(beam, &view), {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
  // Width 0: a unit side vector, two units across, and bounds that are not grown.
  SetParms({1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 100, 0});
  ExpectPositions(Quad(beam, &view), {{0, -1, 0}, {0, 1, 0}, {0, -1, 100}, {0, 1, 100}});
  EXPECT_EQ(beam.Bounds(&def.record), kyBounds(kyVec3(0, 0, 0), kyVec3(0, 0, 100)));
}

TEST_F(BeamSprite, ColourBytesWrapRatherThanSaturate) {
  struct Case {
    float parm;
    uint8_t byte;
  } cases[] = {{1.0f, 255}, {0.5f, 127}, {0.0f, 0}, {1.5f, 126}, {-0.5f, 129}, {2.0f, 254}, {1e20f, 0}};
  for (const Case& c : cases) EXPECT_EQ(R_ShaderParmColorByte(c.parm), c.byte) << c.parm;
}

TEST_F(BeamSprite, ASpriteIsARectangleAlongTheEntitysX) {
  SetParms({0.25f, 1, 1, 1, 0, 0, 0, 0, 32, 16, 4});
  const triSurface_t* tri = Quad(sprite, &view);
  ExpectPositions(tri, {{4, 16, 8}, {4, -16, 8}, {4, -16, -8}, {4, 16, -8}});
  EXPECT_STREQ(def.dynamicModelCache[0].model->Name(), "_sprite_Snapshot_");
  EXPECT_EQ(sprite.Bounds(&def.record), kyBounds(kyVec3(-12, -16, -16), kyVec3(20, 16, 16)));
  EXPECT_EQ(sprite.Bounds(nullptr), kyBounds(kyVec3(-8, -8, -8), kyVec3(8, 8, 8)));
  const uint16_t indexes[6] = {0, 1, 3, 1, 2, 3};
  for (int i = 0; i < 6; i++) EXPECT_EQ(tri->indexes[i], indexes[i]);
  EXPECT_EQ(tri->verts[2].texCoord[0], 4096);
  EXPECT_EQ(tri->verts[2].texCoord[1], 4096);
  EXPECT_EQ(tri->verts[3].texCoord[0], 0);
  EXPECT_EQ(tri->verts[0].packedNormal[0], 32767);
  EXPECT_EQ(tri->verts[0].packedTangent[1], 32767);
  EXPECT_EQ(tri->verts[0].bitangentSign, 2);
  EXPECT_EQ(tri->verts[1].color[0], 63);
  EXPECT_EQ(sprite.IsDynamicModel(), 2);
  EXPECT_TRUE(sprite.IsLoaded());
}

TEST_F(BeamSprite, TheSnapshotIsReusedDroppedWithoutAViewAndRebuiltWhenForeign) {
  // The fixed index list is written only when a snapshot is made: a mark in it tells a reused
  // snapshot from a new one (a new one may sit at the old one's address).
  SetParms({1, 1, 1, 1, 0, 0, 0, 0, 32, 16, 4});
  triSurface_t* first = const_cast<triSurface_t*>(Quad(sprite, &view));
  first->indexes[0] = 3;
  EXPECT_EQ(Quad(sprite, &view)->indexes[0], 3) << "reused while the cache variable is set";

  EXPECT_EQ(Quad(sprite, nullptr), nullptr);
  EXPECT_EQ(def.dynamicModelCache[0].model, nullptr) << "no view: the snapshot goes";

  // With the cache variable cleared every call builds a new snapshot and deletes the old one (the
  // leak checker sees any left behind).
  r_useCachedDynamicModels.SetBool(false);
  for (int i = 0; i < 3; i++) {
    triSurface_t* tri = const_cast<triSurface_t*>(Quad(sprite, &view));
    EXPECT_EQ(tri->indexes[0], 0) << "call " << i << " built a new snapshot";
    ExpectPositions(tri, {{4, 16, 8}, {4, -16, 8}, {4, -16, -8}, {4, 16, -8}});
    tri->indexes[0] = 3;
  }
  r_useCachedDynamicModels.SetBool(true);

  // Another model's instance in the entry (here the sprite's snapshot, then a model of three
  // surfaces) is not overwritten as if it were the beam's.
  SetParms({1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 100, 8});
  const triSurface_t* tri = Quad(beam, &view);
  EXPECT_STREQ(def.dynamicModelCache[0].model->Name(), "_beam_Snapshot_");
  ExpectPositions(tri, {{0, -4, 0}, {0, 4, 0}, {0, -4, 100}, {0, 4, 100}});
  EXPECT_EQ(tri->indexes[1], 2);
  delete def.dynamicModelCache[0].model;
  kyRenderModelStatic* foreign = new kyRenderModelStatic;
  foreign->InitEmpty("_beam_Snapshot_");
  for (int i = 0; i < 3; i++) {
    triSurface_t* small = foreign->AllocSurfaceTriangles(3, 3);
    small->numVerts = 3;
    foreign->AddSurface(modelSurface_t{i, nullptr, small});
  }
  def.dynamicModelCache[0].model = foreign;
  tri = Quad(beam, &view);
  ASSERT_NE(tri, nullptr);
  EXPECT_EQ(def.dynamicModelCache[0].model->NumSurfaces(), 1);
  ExpectPositions(tri, {{0, -4, 0}, {0, 4, 0}, {0, -4, 100}, {0, 4, 100}});
}

}  // namespace
