// Cheap decals: the quads and their encoding, the per-surface limit, expiry in whole seconds, joint
// slots and their palette, surfaces per material, and the draw surfaces of world and entity models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "corelib/math/JointTransform.h"
#include "corelib/math/Random.h"
#include "framework/decls/types/DeclDecal.h"
#include "renderer/model/RenderModelCheapDecal.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/model/DecalTestEnv.h"

namespace {

// Drives zuRenderModelCheapDecal by adding decals at chosen times and reading back the quads,
// joint slots and draw surfaces that result. AddDecal takes its time in milliseconds, while
// UpdateSurface takes seconds and drops the quads whose expiry has passed. Both shared
// declarations use one material, so their decals land on one surface, and a lifetime of 10 s with
// a fixed size keeps the expected values plain. Tests that follow joints pass the fixture's
// entity, whose 20 joint matrices carry recognisable numbers.
class CheapDecalTest : public DecalTestBase {
protected:
  zuDeclDecal decl, other;
  kyRenderEntityLocal entity;
  std::vector<kyJointMat> joints;

  // Element k of joint j holds 100 * j + k, so one float read from a palette names both: 507 is
  // element 7 of joint 5.
  CheapDecalTest() {
    for (zuDeclDecal* d : {&decl, &other}) {
      d->material = &material;
      d->lifeTime = 10.0f;
      d->minSize = 2.0f;
      d->sizeRange = 0.0f;
      d->images.Append(zuDeclDecal::rect_t{0.25f, 0.5f, 0.75f, 1.0f});
    }
    joints.resize(20);
    for (size_t j = 0; j < joints.size(); j++) {
      for (int k = 0; k < 12; k++) joints[j].mat[k] = static_cast<float>(100 * j + k);
    }
    entity.record.numJoints = static_cast<int32_t>(joints.size());
    entity.record.joints = joints.data();
  }
  // The record points into the joints vector, which is declared after the entity and therefore
  // destroyed before it. Clearing the pointer here keeps the entity's own destruction from meeting
  // freed storage.
  ~CheapDecalTest() override {
    entity.record.numJoints = 0;
    entity.record.joints = nullptr;
  }
  cheapDecalParms_t Parms(int joint = -1, const zuDeclDecal* d = nullptr) const {
    return cheapDecalParms_t{kyVec3(10, 20, 30), kyVec3(0, 0, 1), joint, d ? d : &decl};
  }
  // Counts four vertexes to a quad and gives 0 for a surface that does not exist yet, so a
  // rejected first decal can be checked too.
  static int Quads(const zuRenderModelCheapDecal& model, int surface = 0) {
    return model.NumSurfaces() > surface ? model.Surface(surface)->geometry->numVerts / 4 : 0;
  }
};

TEST_F(CheapDecalTest, AQuadIsWrittenIntoIndexesMadeAtCreation) {
  kyRandom::shared.SetSeed(1234);
  kyRandom copy(1234);
  decl.sizeRange = 4.0f;
  // A second generator with the same seed predicts the one draw AddDecal makes. The masked value
  // over 32768 lies in [0, 1), so the size runs from 2 up to just below 6. Another draw from the
  // shared generator before the size would break the match.
  const float size = 2.0f + static_cast<float>(copy.NextInt() & 0x7fff) / 32768.0f * 4.0f;
  zuRenderModelCheapDecal model(8, false);
  const cheapDecalParms_t parms{kyVec3(10, 20, 30), kyVec3(0.6f, 0.0f, 0.8f), -1, &decl};
  model.AddDecal(nullptr, parms, 2500);
  ASSERT_EQ(model.NumSurfaces(), 1);
  const modelSurface_t* surface = model.Surface(0);
  EXPECT_EQ(surface->surfaceId, 0);
  EXPECT_EQ(surface->material, &material);
  const triSurface_t* tri = surface->geometry;
  EXPECT_EQ(tri->numVerts, 4);
  EXPECT_EQ(tri->numIndexes, 6);
  EXPECT_TRUE(tri->tangentsValid);
  EXPECT_EQ(tri->auxArray, nullptr) << "no palette without joints";
  EXPECT_EQ(tri->surfaceFlags & zuRenderModelCheapDecal::SURFACE_FOLLOWS_JOINTS, 0);
  // One decal was added, yet the indexes of all eight quads are checked: adding a quad raises
  // numIndexes and writes vertexes, but relies on this list being there.
  for (int q = 0; q < 8; q++) {
    const int expected[6] = {4 * q, 4 * q + 1, 4 * q + 2, 4 * q, 4 * q + 2, 4 * q + 3};
    for (int k = 0; k < 6; k++) EXPECT_EQ(tri->indexes[6 * q + k], expected[k]) << "quad " << q;
  }

  kyMat3 basis;
  parms.normal.OrthogonalBasis(basis);
  // The corners lie on the tangent axes at the distance size from the centre, so size is half the
  // quad's diagonal, not half its side.
  const kyVec3 corners[4] = {parms.origin + basis[1] * size, parms.origin - basis[2] * size,
                             parms.origin - basis[1] * size, parms.origin + basis[2] * size};
  // Texture coordinates are stored with 4096 for 1.0: the image's 0.25 becomes 1024 and its 0.75
  // becomes 3072.
  const int16_t st[4][2] = {{1024, 2048}, {3072, 2048}, {3072, 4096}, {1024, 4096}};
  for (int k = 0; k < 4; k++) {
    const kyDrawVert& v = tri->verts[k];
    EXPECT_NEAR((v.position - corners[k]).Length(), 0.0f, 1e-4f) << k;
    EXPECT_EQ(v.texCoord[0], st[k][0]) << k;
    EXPECT_EQ(v.texCoord[1], st[k][1]) << k;
    for (int c = 0; c < 4; c++) EXPECT_EQ(v.color[c], 255);
    EXPECT_EQ(v.packedNormal[0], static_cast<int16_t>(0.6f * 32767.0f));
    EXPECT_EQ(v.packedNormal[1], 0);
    EXPECT_EQ(v.normalSign, 2);
    EXPECT_EQ(zuRenderModelCheapDecal::QuadExpiry(v), 12);  // 2.5 s + 10 s, truncated
    EXPECT_EQ(v.bitangentSign, 2);
    EXPECT_EQ(v.pad, 0);
  }
}

TEST_F(CheapDecalTest, AFullSurfaceRejectsDecalsUntilOneExpires) {
  zuRenderModelCheapDecal model(64, false);
  // The first quad expires at 1 s and the 63 after it at 10 s, so the gap opens at the front of
  // the array, where removal has to move a quad.
  other.lifeTime = 1.0f;
  model.AddDecal(nullptr, Parms(-1, &other), 0);
  for (int i = 0; i < 63; i++) model.AddDecal(nullptr, Parms(), 0);
  ASSERT_EQ(Quads(model), 64);
  model.AddDecal(nullptr, Parms(), 0);
  EXPECT_EQ(Quads(model), 64) << "the 65th is rejected";
  EXPECT_EQ(model.NumSurfaces(), 1) << "both declarations share the material's surface";

  EXPECT_TRUE(model.UpdateSurface(nullptr, model.Surface(0), 2.0f));
  EXPECT_EQ(Quads(model), 63);
  // The last quad moved into the expired one's place: every live quad is whole and long-lived.
  for (int q = 0; q < 63; q++) EXPECT_EQ(zuRenderModelCheapDecal::QuadExpiry(model.Surface(0)->geometry->verts[4 * q]), 10);
  // 2000 ms is the same moment as the 2.0 s above; the freed place is usable at once.
  model.AddDecal(nullptr, Parms(), 2000);
  EXPECT_EQ(Quads(model), 64);
}

TEST_F(CheapDecalTest, ExpiryIsKeptInWholeSeconds) {
  zuRenderModelCheapDecal model(4, false);
  decl.lifeTime = 2.0f;
  // 5.5 s + 2 s is 7.5 s, stored as 7. The quad survives an update at exactly 7.0 and goes at
  // 7.001, up to a second earlier than its lifetime asks.
  model.AddDecal(nullptr, Parms(), 5500);
  const triSurface_t* tri = model.Surface(0)->geometry;
  EXPECT_EQ(zuRenderModelCheapDecal::QuadExpiry(tri->verts[0]), 7);
  EXPECT_TRUE(model.UpdateSurface(nullptr, model.Surface(0), 7.0f));
  EXPECT_EQ(tri->numVerts, 4);
  EXPECT_FALSE(model.UpdateSurface(nullptr, model.Surface(0), 7.001f));
  EXPECT_EQ(tri->numVerts, 0);
  EXPECT_EQ(tri->numIndexes, 0);
  EXPECT_FALSE(model.UpdateSurface(nullptr, model.Surface(0), 8.0f));

  // Past what the two 16-bit slots hold the expiry stays at their largest value.
  decl.lifeTime = 1e30f;
  // 1e30 does not fit an int, so the limit has to be applied before the conversion. The largest
  // expiry, 1,073,709,055, still fits 32 bits.
  model.AddDecal(nullptr, Parms(), 0);
  EXPECT_EQ(zuRenderModelCheapDecal::QuadExpiry(tri->verts[0]), 32767 * 32767 + 32766);
}

TEST_F(CheapDecalTest, SixteenJointSlotsAreTakenRecycledAndReleased) {
  zuRenderModelCheapDecal model(64, true);
  decl.lifeTime = 1.0f;
  // Joint 5's quad starts at 0 and expires at 1 s; the others start at 10 s and expire at 11 s.
  // Joints are added in order, so joint j sits in slot j.
  for (int j = 0; j < 16; j++) model.AddDecal(&entity, Parms(j), j == 5 ? 0 : 10000);
  EXPECT_EQ(model.JointSlotCount(), 16);
  model.AddDecal(&entity, Parms(3), 10000);
  EXPECT_EQ(model.JointRefCount(3), 2) << "a joint in use adds to its slot";
  EXPECT_EQ(model.JointSlotCount(), 16);
  model.AddDecal(&entity, Parms(16), 10000);
  EXPECT_EQ(Quads(model), 17) << "a 17th joint is rejected";

  const modelSurface_t* surface = model.Surface(0);
  const triSurface_t* tri = surface->geometry;
  EXPECT_NE(tri->surfaceFlags & zuRenderModelCheapDecal::SURFACE_FOLLOWS_JOINTS, 0);
  ASSERT_NE(tri->auxArray, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(tri->auxArray) % 16, 0u);
  // Sixteen slots of 12 floats at 4 bytes each.
  EXPECT_EQ(zuRenderModelCheapDecal::JOINT_PALETTE_BYTES, 768);

  // Joint 5's only quad expires: its slot is free for the next new joint.
  EXPECT_TRUE(model.UpdateSurface(&entity, surface, 2.0f));
  EXPECT_EQ(model.JointRefCount(5), 0);
  EXPECT_EQ(tri->numJoints, 16);
  for (int slot = 0; slot < 16; slot++) {
    EXPECT_EQ(tri->auxArray[12 * slot + 7], joints[model.JointIndex(slot)].mat[7]) << slot;
  }
  model.AddDecal(&entity, Parms(16), 2000);
  EXPECT_EQ(model.JointSlotCount(), 16);
  EXPECT_EQ(model.JointIndex(5), 16);
  EXPECT_EQ(model.JointRefCount(5), 1);
  EXPECT_EQ(tri->verts[tri->numVerts - 1].pad, 15) << "the slot times 3";

  // A frame with no live quad releases every slot.
  viewEntity_t space{};
  space.entityDef = &entity;
  // 100 s is past every expiry, so the draw call empties the surface, adds nothing to the view and
  // starts the slot table over: joint 9 then gets slot 0.
  view.renderView.time = 100000;
  model.AddEntityDrawSurfs(&space);
  EXPECT_EQ(view.surfCount, 0);
  EXPECT_EQ(model.JointSlotCount(), 0);
  model.AddDecal(&entity, Parms(9), 100000);
  EXPECT_EQ(model.JointSlotCount(), 1);
  EXPECT_EQ(model.JointIndex(0), 9);
}

TEST_F(CheapDecalTest, OnlyAnAddedDecalHoldsAJointSlot) {
  zuRenderModelCheapDecal model(1, true);
  decl.lifeTime = 1.0f;
  model.AddDecal(&entity, Parms(0), 0);
  ASSERT_EQ(Quads(model), 1);
  // The surface is full: none of these may take a slot.
  for (int j = 1; j <= 16; j++) model.AddDecal(&entity, Parms(j), 0);
  EXPECT_EQ(Quads(model), 1);
  EXPECT_EQ(model.JointSlotCount(), 1);
  EXPECT_EQ(model.JointRefCount(0), 1);
  EXPECT_FALSE(model.UpdateSurface(&entity, model.Surface(0), 2.0f));
  EXPECT_EQ(model.JointRefCount(0), 0);
  model.AddDecal(&entity, Parms(7), 2000);
  EXPECT_EQ(Quads(model), 1) << "a new joint still finds a slot";
  EXPECT_EQ(model.JointIndex(0), 7);
}

TEST_F(CheapDecalTest, AJointTheEntityDoesNotHaveIsRejected) {
  zuRenderModelCheapDecal model(8, true);
  // Joint 4 has a matrix in the fixture's array of 20, so it is the entity's joint count that must
  // turn it away.
  entity.record.numJoints = 4;
  for (int joint : {-1, 4, 100}) model.AddDecal(&entity, Parms(joint), 0);
  model.AddDecal(nullptr, Parms(0), 0);
  EXPECT_EQ(Quads(model), 0);
  EXPECT_EQ(model.JointSlotCount(), 0);
  model.AddDecal(&entity, Parms(3), 0);
  EXPECT_EQ(Quads(model), 1);
}

TEST_F(CheapDecalTest, ADeclarationWithoutImagesDrawsItsWholeTexture) {
  zuRenderModelCheapDecal model(4, false);
  decl.images.Clear();
  model.AddDecal(nullptr, Parms(), 0);
  const kyDrawVert* v = model.Surface(0)->geometry->verts;
  const int16_t st[4][2] = {{0, 0}, {4096, 0}, {4096, 4096}, {0, 4096}};
  for (int k = 0; k < 4; k++) {
    EXPECT_EQ(v[k].texCoord[0], st[k][0]);
    EXPECT_EQ(v[k].texCoord[1], st[k][1]);
  }
}

TEST_F(CheapDecalTest, EachMaterialHasItsOwnSurface) {
  // The material and declaration come before the model, so they outlive the surface that points to
  // them.
  kyDecalTestMaterial second("second");
  zuDeclDecal third;
  third.material = &second;
  zuRenderModelCheapDecal model(4, false);
  model.AddDecal(nullptr, Parms(-1, &decl), 0);
  model.AddDecal(nullptr, Parms(-1, &third), 0);
  model.AddDecal(nullptr, Parms(-1, &other), 0);
  ASSERT_EQ(model.NumSurfaces(), 2);
  EXPECT_EQ(Quads(model, 0), 2);
  EXPECT_EQ(Quads(model, 1), 1);
  EXPECT_EQ(model.Surface(1)->surfaceId, 1);
  EXPECT_EQ(model.Surface(1)->material, &second);
}

TEST_F(CheapDecalTest, LiveSurfacesAreDrawnInWorldOrEntitySpace) {
  zuRenderModelCheapDecal world(1024, false);
  world.AddDecal(nullptr, Parms(), 0);
  // At 5 s the quad, which expires at 10 s, is still live. The view's list is not emptied between
  // calls, so surfCount accumulates through the test.
  view.renderView.time = 5000;
  world.AddWorldDrawSurfs();
  ASSERT_EQ(view.surfCount, 1);
  EXPECT_EQ(view.surfList[0]->geo, world.Surface(0)->geometry);
  EXPECT_EQ(view.surfList[0]->space->entityDef, nullptr);
  EXPECT_EQ(view.surfList[0]->material, &material);
  ASSERT_NE(world.Surface(0)->geometry->ambientCache, nullptr);
  EXPECT_EQ(cache.Read<kyDrawVert>(world.Surface(0)->geometry->ambientCache)[0].position,
            world.Surface(0)->geometry->verts[0].position);

  zuRenderModelCheapDecal onEntity(64, true);
  onEntity.AddDecal(&entity, Parms(2), 0);
  viewEntity_t space{};
  space.entityDef = &entity;
  onEntity.AddEntityDrawSurfs(&space);
  ASSERT_EQ(view.surfCount, 2);
  EXPECT_EQ(view.surfList[1]->space, &space);
  EXPECT_EQ(view.surfList[1]->geo, onEntity.Surface(0)->geometry);

  view.renderView.time = 20000;  // both expired
  world.AddWorldDrawSurfs();
  onEntity.AddEntityDrawSurfs(&space);
  EXPECT_EQ(view.surfCount, 2);
  EXPECT_TRUE(world.FreeEmptySurfaces());
  EXPECT_EQ(world.NumSurfaces(), 0);
}

TEST_F(CheapDecalTest, ReleaseFreesTheModel) {
  // Made with new because Release disposes of the object itself; the update beforehand makes sure
  // a joint palette and a vertex cache block exist to be freed with it.
  auto* model = new zuRenderModelCheapDecal(64, true);
  model->AddDecal(&entity, Parms(1), 0);
  ASSERT_TRUE(model->UpdateSurface(&entity, model->Surface(0), 0.0f));
  ASSERT_NE(model->Surface(0)->geometry->ambientCache, nullptr);
  model->Release();  // the sanitizer reports what it leaves
}

}  // namespace
