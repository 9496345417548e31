// Model overlays: picking triangles in texture space, the limits per material, and rebuilding the
// overlay surfaces on instances whose surfaces vanished or shrank.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/host/Common.h"
#include "renderer/model/RenderModelOverlay.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/model/DecalTestEnv.h"

namespace {

// The texture axes s = (x - offset) / 4 and t = y / 4: the unit square covers x and y from 0 to 4.
struct overlayAxes_t {
  // A plane evaluated at a position gives one texture coordinate. With sOffset 2 the first plane
  // yields 6 x 0.25 - 0.5 = 1 at x = 6, so the offsets slide the unit square along x and y in
  // model units.
  kyPlane planes[2];
  explicit overlayAxes_t(float sOffset = 0.0f, float tOffset = 0.0f)
      : planes{kyPlane(0.25f, 0, 0, -sOffset * 0.25f), kyPlane(0, 0.25f, 0, -tOffset * 0.25f)} {}
};

// A static instance model whose skinned positions are its vertexes moved by (-50, 0, 100), filled on
// request.
class kySkinningModel : public kyRenderModelStatic {
public:
  // The result goes into the surface's shadow vertexes and leaves the ordinary vertexes alone. The
  // caller must have allocated at least numVerts shadow vertexes beforehand.
  void PrepareSurfaceSkinning(kyRenderEntityLocal*, const modelSurface_t* surface) override {
    calls++;
    triSurface_t* tri = surface->geometry;
    for (int v = 0; v < tri->numVerts; v++) {
      tri->shadowVerts[v].position = tri->verts[v].position + kyVec3(-50, 0, 100);
      tri->shadowVerts[v].w = 1.0f;
    }
  }
  // Lets a test check how often the overlay code asks for skinned positions.
  int calls = 0;
};

// The overlay keeps one record per material, in the order of first use, and every record holds the
// surfaces picked by CreateOverlay. AddOverlaySurfacesToModel later turns each record into one
// surface of an instance. The two materials let tests fill two records side by side.
class OverlayTest : public DecalTestBase {
protected:
  kyRenderModelOverlay* overlay = kyRenderModelOverlay::Alloc();
  kyRenderModelStatic instance;
  kyRenderEntityLocal entity;
  kyDecalTestMaterial paint{"paint"}, ink{"ink"};

  OverlayTest() { instance.InitEmpty("instance"); }
  ~OverlayTest() override { kyRenderModelOverlay::Free(overlay); }

  // A record that does not exist counts as having no surfaces, so a failed pick shows up as 0
  // instead of an access past the list.
  int SurfacesOf(int record) const {
    return overlay->Materials().Num() > record ? overlay->Materials()[record]->surfaces.Num() : 0;
  }
  // Surfaces built from an overlay carry negative ids: record 0 gives -1 and record 1 gives -2.
  // The result is null if the model has no surface with that id.
  const modelSurface_t* Find(const kyRenderModelStatic& model, int id) const {
    int index;
    return model.FindSurfaceWithId(id, index) ? model.Surface(index) : nullptr;
  }
};

TEST_F(OverlayTest, SurfacesWhoseBoundsMissTheUnitSquareAreSkipped) {
  AddGrid(instance, 0, &material, 8, 0.0f);  // x and y from 0 to 8: s and t from 0 to 2
  // An offset moves the surface's s range to (0 - offset) / 4 up to (8 - offset) / 4. At -3.9 it
  // starts at 0.975 and just meets the square; at -5 it starts at 1.25 and misses. At 7.9 it ends
  // at 0.025, and at 9 it ends at -0.25.
  const struct {
    float sOffset, tOffset;
    bool hit;
  } cases[] = {
      {0, 0, true},   {-3.9f, 0, true},  {7.9f, 7.9f, true},
      {9, 0, false},  {0, 9, false},     // the surface lies below 0
      {-5, 0, false}, {0, -5, false},    // above 1
  };
  for (const auto& c : cases) {
    kyRenderModelOverlay* o = kyRenderModelOverlay::Alloc();
    o->CreateOverlay(&entity, &instance, overlayAxes_t(c.sOffset, c.tOffset).planes, &paint);
    // A miss leaves no record behind, not even an empty one for the material.
    EXPECT_EQ(o->Materials().Num(), c.hit ? 1 : 0) << c.sOffset << " " << c.tOffset;
    kyRenderModelOverlay::Free(o);
  }
}

TEST_F(OverlayTest, ATriangleWithOneVertexInsideGoesInWhole) {
  AddTriangles(instance, 0, &material,
               {{3.5f, 3.5f, 0}, {3.5f, 10, 0}, {10, 10, 0},    // one vertex inside the square
                {6, 0.5f, 0}, {6, 3, 0}, {9, 3, 0}});          // all three past s = 1
  overlay->CreateOverlay(&entity, &instance, overlayAxes_t().planes, &paint);
  ASSERT_EQ(SurfacesOf(0), 1);
  const overlaySurface_t* s = overlay->Materials()[0]->surfaces[0];
  EXPECT_EQ(s->surfaceNum, 0);
  EXPECT_EQ(s->surfaceId, 0);
  // Three indexes are left because the second triangle is dropped, although its t values lie
  // within the square: its s values are 1.5, 1.5 and 2.25.
  ASSERT_EQ(s->numIndexes, 3);
  ASSERT_EQ(s->numVerts, 3);
  // Triangles are not clipped, so coordinates beyond 1 are kept: x = 3.5 gives 0.875 and x = 10
  // gives 2.5.
  const float st[3][2] = {{0.875f, 0.875f}, {0.875f, 2.5f}, {2.5f, 2.5f}};
  for (int v = 0; v < 3; v++) {
    EXPECT_EQ(s->indexes[v], v);
    // An overlay vertex refers to the source vertex by number and stores no position, while the
    // indexes count within the overlay surface itself.
    EXPECT_EQ(s->verts[v].vertexNum, v);
    EXPECT_FLOAT_EQ(s->verts[v].st[0], st[v][0]);
    EXPECT_FLOAT_EQ(s->verts[v].st[1], st[v][1]);
  }
}

TEST_F(OverlayTest, EachMaterialKeepsItsSixteenNewestSurfaces) {
  AddGrid(instance, 0, &material, 8, 0.0f);
  // The offsets run from 0 to 4 and the grid is 8 wide, so all 17 calls pick something and one
  // surface too many is made.
  for (int call = 0; call < 17; call++) {
    overlay->CreateOverlay(&entity, &instance, overlayAxes_t(0.25f * call).planes, &paint);
  }
  // The limit counts per material, so a surface for ink takes no place from paint.
  overlay->CreateOverlay(&entity, &instance, overlayAxes_t().planes, &ink);
  ASSERT_EQ(overlay->Materials().Num(), 2);
  EXPECT_EQ(overlay->Materials()[0]->material, &paint);
  ASSERT_EQ(SurfacesOf(0), 16);
  EXPECT_EQ(SurfacesOf(1), 1);
  // The first call's surface went: the oldest left is the second call's, s shifted by 1/16.
  const overlaySurface_t* oldest = overlay->Materials()[0]->surfaces[0];
  // The vertex is looked up through vertexNum because a picked surface need not start with the
  // grid's first vertex.
  EXPECT_FLOAT_EQ(oldest->verts[0].st[0], (instance.Surface(0)->geometry->verts[oldest->verts[0].vertexNum].position.x - 0.25f) * 0.25f);
}

TEST_F(OverlayTest, InstancesGetOneSurfacePerMaterialFromTheirCurrentPositions) {
  triSurface_t* grid = AddGrid(instance, 7, &material, 8, 0.0f);
  overlay->CreateOverlay(&entity, &instance, overlayAxes_t().planes, &paint);
  overlay->CreateOverlay(&entity, &instance, overlayAxes_t(2.0f).planes, &ink);
  // The model moved on: the instance's positions are lifted.
  for (int v = 0; v < grid->numVerts; v++) grid->verts[v].position.z = 3.0f;
  overlay->AddOverlaySurfacesToModel(&entity, &instance);
  ASSERT_EQ(instance.NumSurfaces(), 3);
  // The count of base surfaces leaves out the two that the overlay added, which is how later calls
  // tell them apart.
  EXPECT_EQ(instance.NumBaseSurfaces(), 1);
  const modelSurface_t* painted = Find(instance, -1);
  const modelSurface_t* inked = Find(instance, -2);
  ASSERT_NE(painted, nullptr);
  ASSERT_NE(inked, nullptr);
  EXPECT_EQ(painted->material, &paint);
  EXPECT_EQ(inked->material, &ink);
  const overlaySurface_t* source = overlay->Materials()[0]->surfaces[0];
  const triSurface_t* tri = painted->geometry;
  ASSERT_EQ(tri->numVerts, source->numVerts);
  ASSERT_EQ(tri->numIndexes, source->numIndexes);
  for (int v = 0; v < tri->numVerts; v++) {
    // Positions are fetched from the instance at the time of adding, through the stored vertex
    // numbers. That is why the lift made after CreateOverlay shows up here.
    EXPECT_EQ(tri->verts[v].position, grid->verts[source->verts[v].vertexNum].position);
    // The stored coordinate becomes fixed point in units of 1/4096, with the fraction cut off.
    EXPECT_EQ(tri->verts[v].texCoord[0], static_cast<int16_t>(source->verts[v].st[0] * 4096.0f));
  }
  // The bounds are computed from the lifted positions too; bounds from the time of picking would
  // end at z = 0.
  EXPECT_FLOAT_EQ(tri->bounds[1].z, 3.0f);

  // Once large enough the instance's geometry is kept.
  overlay->AddOverlaySurfacesToModel(&entity, &instance);
  // Adding again finds the surface by its id and refills it, so the geometry pointer stays the
  // same and the surface count does not grow.
  EXPECT_EQ(Find(instance, -1)->geometry, tri);
  EXPECT_EQ(instance.NumSurfaces(), 3);
  EXPECT_EQ(instance.NumBaseSurfaces(), 1);
}

TEST_F(OverlayTest, AnOverlayOfAVanishedSurfaceIsDroppedSilently) {
  AddGrid(instance, 0, &material, 8, 0.0f);
  AddGrid(instance, 1, &material, 8, 0.0f);
  overlay->CreateOverlay(&entity, &instance, overlayAxes_t().planes, &paint);
  ASSERT_EQ(SurfacesOf(0), 2);

  // A second instance stands for the same entity after surface 0 has gone. Surface 1 is then the
  // first in the list, so its number no longer equals its id.
  kyRenderModelStatic next;
  next.InitEmpty("next");
  AddGrid(next, 1, &material, 8, 5.0f);  // surface 1 alone, now at position 0
  env.recorded.Clear();
  overlay->AddOverlaySurfacesToModel(&entity, &next);
  EXPECT_EQ(env.recorded.TakeWarnings(), "");
  ASSERT_EQ(SurfacesOf(0), 1);
  EXPECT_EQ(overlay->Materials()[0]->surfaces[0]->surfaceId, 1);
  // The surface is found by its id, and the remembered number is corrected from 1 to 0 for the
  // next lookup.
  EXPECT_EQ(overlay->Materials()[0]->surfaces[0]->surfaceNum, 0);
  const modelSurface_t* painted = Find(next, -1);
  ASSERT_NE(painted, nullptr);
  EXPECT_FLOAT_EQ(painted->geometry->verts[0].position.z, 5.0f);
}

TEST_F(OverlayTest, AShrunkenSurfaceWarnsOnceAndTheOtherRecordsAreStillBuilt) {
  triSurface_t* first = AddGrid(instance, 0, &material, 8, 0.0f);
  AddGrid(instance, 1, &material, 8, 1.0f);
  overlay->CreateOverlay(&entity, &instance, overlayAxes_t().planes, &paint);  // both surfaces
  ASSERT_EQ(SurfacesOf(0), 2);
  // t = y / 4 - 10 (1 - z): only the second surface, at z = 1, meets the square.
  const kyPlane upper[2] = {kyPlane(0.25f, 0, 0, 0), kyPlane(0, 0.25f, 10.0f, -10.0f)};
  // On the first surface, at z = 0, t runs from -10 to -8, so only one surface enters the second
  // record.
  overlay->CreateOverlay(&entity, &instance, upper, &ink);
  ASSERT_EQ(SurfacesOf(1), 1);
  overlay->AddOverlaySurfacesToModel(&entity, &instance);
  ASSERT_EQ(instance.NumSurfaces(), 4);

  // The first surface loses most of its vertexes.
  first->numVerts = 4;
  // Overlay vertexes that name vertex 4 or a later one now point past the end of the first
  // surface.
  env.recorded.Clear();
  overlay->AddOverlaySurfacesToModel(&entity, &instance);
  const std::string warning =
      "kyRenderModelOverlay::AddOverlaySurfacesToModel: overlay vertex out of range.  Model has probably changed "
      "since generating the overlay.";
  EXPECT_EQ(env.recorded.warnings, std::vector<std::string>({warning}));
  // The surface made by the earlier add is taken away, so the instance does not go on showing
  // outdated geometry.
  EXPECT_EQ(Find(instance, -1), nullptr) << "this instance goes without the first material";
  ASSERT_NE(Find(instance, -2), nullptr) << "the second record is still rebuilt";
  EXPECT_EQ(instance.NumBaseSurfaces(), 2);
  // Two base surfaces and the one for ink remain.
  EXPECT_EQ(instance.NumSurfaces(), 3);
  EXPECT_EQ(SurfacesOf(0), 1) << "the overlay surface that failed is dropped";

  // The next add goes on without it: the second surface's part of the first record still fits.
  env.recorded.Clear();
  overlay->AddOverlaySurfacesToModel(&entity, &instance);
  EXPECT_TRUE(env.recorded.warnings.empty());
  ASSERT_NE(Find(instance, -1), nullptr);
  EXPECT_EQ(instance.NumBaseSurfaces(), 2);
  EXPECT_EQ(instance.NumSurfaces(), 4);
}

TEST_F(OverlayTest, AnOverlayWithoutRecordsClearsTheInstance) {
  AddGrid(instance, 0, &material, 4, 0.0f);
  kyRenderModelOverlay* filled = kyRenderModelOverlay::Alloc();
  filled->CreateOverlay(&entity, &instance, overlayAxes_t().planes, &paint);
  filled->AddOverlaySurfacesToModel(&entity, &instance);
  kyRenderModelOverlay::Free(filled);
  // Freeing the overlay does not touch the instance, which still carries the surface built from
  // it.
  ASSERT_EQ(instance.NumSurfaces(), 2);
  // An overlay with no records still removes what earlier overlays left on the instance.
  overlay->AddOverlaySurfacesToModel(&entity, &instance);
  EXPECT_EQ(instance.NumSurfaces(), 1);
  EXPECT_EQ(instance.NumBaseSurfaces(), 1);

  // Overlay surfaces are never overlaid: only base surfaces are looked at.
  filled = kyRenderModelOverlay::Alloc();
  filled->CreateOverlay(&entity, &instance, overlayAxes_t().planes, &paint);
  filled->AddOverlaySurfacesToModel(&entity, &instance);
  filled->CreateOverlay(&entity, &instance, overlayAxes_t().planes, &paint);
  // One surface comes from each of the two CreateOverlay calls. Had the second call looked at the
  // painted surface as well, there would be three.
  EXPECT_EQ(filled->Materials()[0]->surfaces.Num(), 2);
  for (const overlaySurface_t* s : filled->Materials()[0]->surfaces) EXPECT_EQ(s->surfaceId, 0);
  kyRenderModelOverlay::Free(filled);
  instance.RemoveOverlaySurfaces();
  EXPECT_EQ(instance.NumSurfaces(), 1);
  EXPECT_EQ(instance.NumBaseSurfaces(), 1);
}

TEST_F(OverlayTest, ADynamicModelIsAnError) {
  woRenderModelBSE dynamic;
  dynamic.InitEmpty("effect");
  AddGrid(dynamic, 0, &material, 2, 0.0f);
  // This instance has no surfaces, so no record is made. The error below therefore comes from the
  // kind of model alone, even when there is nothing to add.
  overlay->CreateOverlay(&entity, &instance, overlayAxes_t().planes, &paint);
  EXPECT_THROW(overlay->AddOverlaySurfacesToModel(&entity, &dynamic), kyException);
  EXPECT_EQ(env.recorded.errors,
            std::vector<std::string>({"kyRenderModelOverlay::AddOverlaySurfacesToModel: baseModel is not a static model"}));
  // Nothing, and no error, for no model, a default model or one without surfaces.
  kyRenderModelStatic empty, box;
  empty.InitEmpty("empty");
  box.MakeDefaultModel();
  overlay->AddOverlaySurfacesToModel(&entity, nullptr);
  overlay->AddOverlaySurfacesToModel(&entity, &empty);
  overlay->AddOverlaySurfacesToModel(&entity, &box);
  // The default model keeps its single surface and gets no overlay.
  EXPECT_EQ(box.NumSurfaces(), 1);
}

TEST_F(OverlayTest, SkinnedPositionsComeFromTheEntitysModel) {
  kySkinningModel skinned;
  skinned.InitEmpty("skinned");
  triSurface_t* tri = AddGrid(skinned, 0, &material, 4, 0.0f);
  // PrepareSurfaceSkinning writes into these vertexes, so they must exist before the first
  // CreateOverlay.
  R_AllocStaticTriSurfShadowVerts(tri, tri->numVerts);
  // The bind pose lies outside the square; the skinned pose, 50 units back and 100 up, inside.
  for (int v = 0; v < tri->numVerts; v++) tri->verts[v].position.x += 50.0f;
  // The bounds are set by hand to the skinned pose, because a surface whose bounds miss the square
  // is skipped. Bounds around x from 50 to 54 would rule it out.
  tri->bounds = kyBounds(kyVec3(0, 0, 100), kyVec3(4, 4, 100));
  // The skinning is asked of the model in the entity's record, so that must be set before the
  // overlay is made.
  entity.record.model = &skinned;
  overlay->CreateOverlay(&entity, &skinned, overlayAxes_t().planes, &paint);
  EXPECT_EQ(skinned.calls, 1);
  ASSERT_EQ(SurfacesOf(0), 1);
  EXPECT_EQ(overlay->Materials()[0]->surfaces[0]->numVerts, tri->numVerts);
  overlay->AddOverlaySurfacesToModel(&entity, &skinned);
  // The second call comes from adding: positions are skinned again each time the overlay is put on
  // an instance.
  EXPECT_EQ(skinned.calls, 2);
  const modelSurface_t* painted = Find(skinned, -1);
  ASSERT_NE(painted, nullptr);
  const overlaySurface_t* source = overlay->Materials()[0]->surfaces[0];
  for (int v = 0; v < painted->geometry->numVerts; v++) {
    EXPECT_EQ(painted->geometry->verts[v].position, tri->shadowVerts[source->verts[v].vertexNum].position);
  }
  EXPECT_FLOAT_EQ(painted->geometry->verts[0].position.z, 100.0f);
  // The entity outlives the local model, so the pointer is cleared before that model goes out of
  // scope.
  entity.record.model = nullptr;
}

TEST_F(OverlayTest, ARecordDropsItsOldestSurfacesToFitSixteenBitIndexes) {
  const triSurface_t* grid = AddGrid(instance, 0, &material, 100, 0.0f, 0.04f);  // 10 201 vertexes in the square
  // Seven calls stay below the limit of sixteen surfaces, so only the vertex total can force one
  // out.
  for (int call = 0; call < 7; call++) overlay->CreateOverlay(&entity, &instance, overlayAxes_t().planes, &paint);
  ASSERT_EQ(SurfacesOf(0), 7);
  ASSERT_EQ(overlay->Materials()[0]->surfaces[0]->numVerts, grid->numVerts);
  overlay->AddOverlaySurfacesToModel(&entity, &instance);
  // Seven surfaces would need 71 407 vertexes. Without the oldest there are 61 206, which 16-bit
  // indexes can still name. The overlay itself shrinks, not just the surface built from it.
  EXPECT_EQ(SurfacesOf(0), 6) << "7 x 10 201 vertexes pass 65 535";
  const triSurface_t* tri = Find(instance, -1)->geometry;
  ASSERT_EQ(tri->numVerts, 6 * grid->numVerts);
  int highest = 0;
  for (int i = 0; i < tri->numIndexes; i++) highest = std::max<int>(highest, tri->indexes[i]);
  // The indexes of each part must be moved up by the vertexes of the parts before it. The highest
  // index reaches the last vertex only if that was done for the sixth part too.
  EXPECT_EQ(highest, tri->numVerts - 1);
}

}  // namespace
