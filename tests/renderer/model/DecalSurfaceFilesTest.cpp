// Decals, cheap decals and overlays over small ".surface" models read from files, driven by a table
// of seeds of random windings, origins, normals, joints and texture axes: every record stays within
// its limits, every index names a vertex and every position is finite.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "corelib/geometry/Winding.h"
#include "corelib/math/JointTransform.h"
#include "corelib/math/Random.h"
#include "corelib/simd/SIMD.h"
#include "framework/decls/types/DeclDecal.h"
#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/model/RenderModelCheapDecal.h"
#include "renderer/model/RenderModelDecal.h"
#include "renderer/model/RenderModelOverlay.h"
#include "renderer/trisurf/TriSurfCleanup.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/model/ModelFileTestEnv.h"
#include "tests/support/RecordingVertexCache.h"

namespace {

// Loads a random model for each seed and runs decals, cheap decals and overlays against it for a
// number of rounds, checking the records as they change. The fixture sets up what drawing needs: a
// vertex cache, frame memory and a current view, whose time the test moves forward. A single
// random stream per seed feeds the file and then the rounds, so an added or removed draw changes
// everything after it for that seed.
class DecalSurfaceFiles : public kyModelFileTest {
protected:
  void SetUp() override {
    StartWith({}, "materials/decal.mtr",
              "material decal {\nforceOverlays\ndecalInfo 1 0.5 ( 1 1 1 1 ) ( 0 0 0 0 )\n}\n"
              "material wall {\nforceOverlays\n}\n"
              "material glass {\nnoOverlays\n}\n");
    if (!kySIMD::activeProcessor) kySIMD::Init();
    cache = std::make_unique<kyRecordingVertexCache>();
    R_InitFrameData();
    R_SetCurrentView(&view);
  }
  void TearDown() override {
    // The view is a member of the fixture, so the global pointer to it is cleared first. The frame
    // data and cache then go before the base class is torn down.
    R_SetCurrentView(nullptr);
    R_ShutdownFrameData();
    cache.reset();
    kyModelFileTest::TearDown();
  }

  // A ".surface" text of a few surfaces of random triangles in a 64-unit box, some degenerate.
  static std::string RandomSurfaceFile(kyRandom& r) {
    static const char* const materials[] = {"decal", "wall", "glass"};
    const int numSurfaces = 1 + r.NextInt() % 3;
    std::ostringstream out;
    out << numSurfaces << "\n";
    for (int s = 0; s < numSurfaces; s++) {
      const int numVerts = 3 + r.NextInt() % 60;
      const int numTris = 1 + r.NextInt() % 80;
      out << "\"" << materials[r.NextInt() % 3] << "\" " << numVerts << " " << 3 * numTris << "\n";
      for (int v = 0; v < numVerts; v++) {
        const bool collapse = r.NextInt() % 8 == 0;  // a vertex on top of the previous one
        const float x = collapse ? 0.0f : r.NextSignedFloat() * 32.0f;
        out << "( " << x << " " << r.NextSignedFloat() * 32.0f << " " << r.NextSignedFloat() * 32.0f
            << " ) ( 0 0 1 ) ( 1 0 0 1 ) ( " << r.NextFloat() << " " << r.NextFloat() << " ) ( 1 1 1 1 )\n";
      }
      // Indexes are drawn independently, so a triangle may name the same vertex twice, such as 4 4
      // 9, and have no area.
      for (int i = 0; i < 3 * numTris; i++) out << r.NextInt() % numVerts << " ";
      out << "\n";
    }
    return out.str();
  }
  static kyVec3 RandomVector(kyRandom& r, float scale) {
    return kyVec3(r.NextSignedFloat(), r.NextSignedFloat(), r.NextSignedFloat()) * scale;
  }
  // An ASSERT here returns from this function only, so a bad surface is reported and the caller
  // carries on.
  static void ExpectSound(const triSurface_t* tri, const char* what) {
    for (int i = 0; i < tri->numIndexes; i++) ASSERT_LT(tri->indexes[i], tri->numVerts) << what;
    for (int v = 0; v < tri->numVerts; v++) {
      for (int k = 0; k < 3; k++) ASSERT_TRUE(std::isfinite(tri->verts[v].position[k])) << what;
    }
  }

  std::unique_ptr<kyRecordingVertexCache> cache;
  viewDef_t view;
};

TEST_F(DecalSurfaceFiles, RandomDecalsCheapDecalsAndOverlaysStayWithinTheirRecords) {
  const kyMaterial* decalMaterial = R_FindMaterial("decal", false);
  ASSERT_NE(decalMaterial, nullptr);
  std::vector<kyJointMat> joints(8);
  for (kyJointMat& j : joints) {
    // Elements 0, 5 and 10 are set to 1, the diagonal of a 3 x 4 matrix: no turn and no offset.
    for (int k = 0; k < 12; k++) j.mat[k] = (k % 5 == 0) ? 1.0f : 0.0f;
  }
  kyRenderEntityLocal entity;
  entity.record.numJoints = static_cast<int32_t>(joints.size());
  // The entity borrows the vector's storage, so the vector must not grow while the test runs.
  entity.record.joints = joints.data();
  zuDeclDecal decl;
  decl.material = decalMaterial;
  decl.lifeTime = 2.0f;

  // Totals over all seeds. Records that live through several rounds are counted again in each, so
  // the sums only show that something was produced.
  int decalTriangles = 0, modelTriangles = 0, cheapQuads = 0, overlaySurfaces = 0;
  for (uint32_t seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, 89u, 144u, 233u}) {
    kyRandom r(static_cast<int32_t>(seed));
    files->Write("models/random.surface", RandomSurfaceFile(r));
    model.PurgeModel();
    model.InitFromFile("models/random.surface");
    ASSERT_FALSE(model.IsDefaultModel()) << seed;
    for (int s = 0; s < model.NumSurfaces(); s++) {
      triSurface_t* tri = model.Surface(s)->geometry;
      // About half of the smaller surfaces get a tree, so the run covers surfaces with and without
      // one.
      if (tri->numIndexes > 900 || r.NextInt() % 2) R_BuildBoundsTree(tri);
    }

    kyRenderModelDecal* decals = kyRenderModelDecal::Alloc();
    zuRenderModelDecal decalModel;
    zuRenderModelCheapDecal cheap(8, true);
    kyRenderModelOverlay* overlay = kyRenderModelOverlay::Alloc();
    const float color[4] = {1, 1, 1, 1};
    for (int round = 0; round < 40; round++) {
      kyFixedWinding w;
      const kyVec3 centre = RandomVector(r, 32.0f);
      // The four corners move independently about the centre, so the winding is rarely flat and
      // may be folded.
      for (int p = 0; p < 4; p++) {
        const kyVec3 corner = centre + RandomVector(r, 8.0f);
        w.AddPoint(kyVec5(corner.x, corner.y, corner.z, r.NextFloat() * 2.0f, r.NextFloat() * 2.0f));
      }
      decalProjection_t info{};
      const bool parallel = r.NextInt() % 2 == 0;
      const float fadeDepth = r.NextInt() % 4 == 0 ? 0.0f : r.NextFloat() * 4.0f;
      // A winding that gives no usable projection skips the projected decals of this round; the
      // cheap decal and the overlay still run.
      if (kyRenderModelDecal::CreateProjectionInfo(info, w, centre + RandomVector(r, 40.0f), parallel, fadeDepth,
                                                   decalMaterial, round * 100, round * 50)) {
        info.force = r.NextInt() % 3 == 0;
        kyRenderModelDecal::CreateDecal(decals, &model, info);
        kyRenderModelDecal::FreeEmptyDecals(&decals);
        // Freeing empty records can leave no list at all. A new head is made because the next
        // round needs one to add to.
        if (!decals) decals = kyRenderModelDecal::Alloc();
        const int count = static_cast<int>(r.NextInt() % 3) - 1;
        decalModel.AddProjectedDecal(&model, info, color, &decalMaterial, count);
      }

      // Random components would hardly ever give an exact vertical normal, so about one in five is
      // set to straight up or down.
      const kyVec3 normal = r.NextInt() % 5 == 0 ? kyVec3(0, 0, r.NextInt() % 2 ? 1.0f : -1.0f) : RandomVector(r, 1.0f);
      const int joint = static_cast<int>(r.NextInt() % 12) - 2;  // some outside the entity's eight
      cheap.AddDecal(&entity, cheapDecalParms_t{centre, normal, joint, &decl}, round * 250);

      const kyPlane axes[2] = {kyPlane(RandomVector(r, 0.1f), r.NextSignedFloat()),
                               kyPlane(RandomVector(r, 0.1f), r.NextSignedFloat())};
      overlay->CreateOverlay(&entity, &model, axes, decalMaterial);
      // Happens after rounds 6, 13, 20, 27 and 34, so later overlays are created on a model that
      // already carries overlay surfaces.
      if (round % 7 == 6) overlay->AddOverlaySurfacesToModel(&entity, &model);

      view.renderView.time = round * 100;
      decals = kyRenderModelDecal::RemoveFadedDecals(decals, round * 100);
      if (!decals) decals = kyRenderModelDecal::Alloc();
      viewEntity_t space{};
      space.entityDef = &entity;
      for (kyRenderModelDecal* d = decals; d; d = d->next) {
        kyRenderModelDecal::AddDecalDrawSurf(d, &space);
        // The limits hold for each record in the chain, not for the chain as a whole.
        ASSERT_LE(d->tri.numVerts, 39) << seed;
        ASSERT_LE(d->tri.numIndexes, 60) << seed;
        ExpectSound(&d->tri, "decal record");
        decalTriangles += d->tri.numIndexes / 3;
      }
      cheap.AddEntityDrawSurfs(&space);
      ASSERT_LE(cheap.JointSlotCount(), 16);
      for (int s = 0; s < cheap.NumSurfaces(); s++) {
        ExpectSound(cheap.Surface(s)->geometry, "cheap decals");
        // Each cheap decal is a quad of its own four vertices.
        cheapQuads += cheap.Surface(s)->geometry->numVerts / 4;
      }
    }
    ExpectSound(decalModel.Surface(0)->geometry, "decal model");
    modelTriangles += decalModel.Surface(0)->geometry->numIndexes / 3;
    // Brings in overlays created since the last periodic call, so the checks below see the final
    // state.
    overlay->AddOverlaySurfacesToModel(&entity, &model);
    int instanceOverlays = 0;
    for (int s = 0; s < model.NumSurfaces(); s++) {
      const modelSurface_t* surface = model.Surface(s);
      // A negative id marks an overlay surface. Base surfaces must all come before them in the
      // list.
      if (surface->surfaceId >= 0) {
        EXPECT_LT(s, model.NumBaseSurfaces()) << "overlay surfaces follow the base surfaces";
        continue;
      }
      instanceOverlays++;
      // With two overlay materials the ids allowed are -1 and -2.
      EXPECT_GE(surface->surfaceId, -overlay->Materials().Num());
      ExpectSound(surface->geometry, "overlay surface");
    }
    EXPECT_EQ(instanceOverlays, model.NumSurfaces() - model.NumBaseSurfaces()) << seed;
    overlaySurfaces += instanceOverlays;
    while (decals) {
      // The link is read before the record is freed, as it cannot be used afterwards.
      kyRenderModelDecal* next = decals->next;
      kyRenderModelDecal::Free(decals);
      decals = next;
    }
    kyRenderModelOverlay::Free(overlay);
    model.RemoveOverlaySurfaces();
  }
  // The run reached every path it is meant to shake.
  EXPECT_GT(decalTriangles, 0);
  EXPECT_GT(modelTriangles, 0);
  EXPECT_GT(cheapQuads, 0);
  EXPECT_GT(overlaySurfaces, 0);
  // The joints belong to the vector, so the entity lets go of them before it is destroyed.
  entity.record.joints = nullptr;
  entity.record.numJoints = 0;
}

}  // namespace
