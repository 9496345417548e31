// The renderer's helpers for other modules.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "renderer/RenderSystem.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/image/filters/ImageFilters.h"
#include "renderer/system/RenderSystemUtilities.h"
#include "renderer/trisurf/TriSurface.h"
#include "corelib/geometry/Winding.h"
#include "corelib/math/Plane.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/frontend/LocalTrace.h"
#include "renderer/model/RenderModel.h"
#include "renderer/world/InteractionCull.h"
#include "renderer/world/RenderEffectLocal.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// Drives the renderer's helpers through renderSystemUtilities and checks them against values
// worked out by hand or against the renderer's own functions. A test that needs surface, frame or
// interaction memory brings it up with the R_Init calls, frees its surfaces, then shuts the memory
// down in reverse order. Ownership is checked by counting: Counted raises a caller's counter in
// its destructor, and R_TriSurfRecordCount tells how many surfaces are still held.
struct Counted : woOwnedObject {
  explicit Counted(int& deaths) : deaths(deaths) {}
  ~Counted() override { deaths++; }
  int& deaths;
};

}  // namespace

TEST(RenderUtilities, ClearedAlignedBlocksFrameMemoryAndDeletion) {
  for (int bytes : {1, 17, 4096}) {
    uint8_t* block = static_cast<uint8_t*>(renderSystemUtilities->AllocClearedAligned(bytes));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    for (int i = 0; i < bytes; i++) {
      ASSERT_EQ(block[i], 0) << i;
    }
    renderSystemUtilities->FreeAligned(block);
  }
  R_InitFrameData();
  void* a = renderSystemUtilities->FrameAlloc(3);
  void* b = renderSystemUtilities->FrameAlloc(3);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  // Three bytes take a full 16-byte step, which keeps the second block aligned as well.
  EXPECT_EQ(static_cast<uint8_t*>(b) - static_cast<uint8_t*>(a), 16);
  renderSystemUtilities->ResetFrameData();
  // The reset rewinds the frame memory: the first address is handed out again, so earlier frame
  // pointers must not be used past it.
  EXPECT_EQ(renderSystemUtilities->FrameAlloc(3), a);
  R_ShutdownFrameData();

  int deaths = 0;
  renderSystemUtilities->DeleteObject(new Counted(deaths));
  EXPECT_EQ(deaths, 1);
  // Null is accepted and deletes nothing: the count stays at 1, which the 2 expected below relies
  // on.
  renderSystemUtilities->DeleteObject(nullptr);
  // An effect def destroys the object it owns.
  woRenderEffectLocal* def = new woRenderEffectLocal;
  def->ownedObject = new Counted(deaths);
  delete def;
  EXPECT_EQ(deaths, 2);
}

TEST(RenderUtilities, TheFirstResamplesOfManyThreadsShareOneResampler) {
  // Dropping the filters first makes the threads race to create the resampler, instead of finding
  // one left by an earlier use.
  R_FreeImageFilters();
  std::vector<zuImageResampler*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); i++) {
    threads.emplace_back([&seen, i] {
      // Four identical RGB pixels: a box average of the 2 x 2 block is again 200, 100, 50, so the
      // third byte must be 50.
      const uint8_t source[12] = {200, 100, 50, 200, 100, 50, 200, 100, 50, 200, 100, 50};
      uint8_t destination[3] = {};
      uint8_t* out = destination;
      EXPECT_TRUE(renderSystemUtilities->ResampleImage("box", source, 2, 2, &out, 1, 1, 3));
      EXPECT_EQ(destination[2], 50);
      seen[i] = &R_ImageResampler();
    });
  }
  for (std::thread& t : threads) t.join();
  for (zuImageResampler* r : seen) EXPECT_EQ(r, seen[0]);
}

TEST(RenderUtilities, SurfaceOperationsReachTheTriangleSurfaceCode) {
  R_InitTriSurfData();
  R_InitFrameData();
  triSurface_t* tri = renderSystemUtilities->AllocStaticTriSurf();
  EXPECT_EQ(tri->auxScale, 1.0f);
  renderSystemUtilities->AllocStaticTriSurfVerts(tri, 4);
  renderSystemUtilities->AllocStaticTriSurfIndexes(tri, 6);
  const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (int i = 0; i < 4; i++) {
    tri->verts[i] = kyDrawVert{};
    tri->verts[i].position.Set(corners[i][0], corners[i][1], 0);
    tri->verts[i].texCoord[0] = static_cast<int16_t>(corners[i][0] * 4096);
    tri->verts[i].texCoord[1] = static_cast<int16_t>(corners[i][1] * 4096);
  }
  const uint16_t indexes[6] = {0, 1, 2, 2, 1, 3};
  memcpy(tri->indexes, indexes, sizeof(indexes));
  tri->numVerts = 4;
  tri->numIndexes = 6;
  renderSystemUtilities->RangeCheckIndexes(tri);
  // The finishing leaves the silhouette indexes for the caller.
  renderSystemUtilities->CleanupTriangles(tri, true, 1, false);
  EXPECT_NE(tri->silIndexes, nullptr);
  EXPECT_TRUE(tri->tangentsValid);
  // Two triangles have six sides and share the one between vertices 1 and 2, which counts once: 3
  // + 3 - 1 = 5.
  EXPECT_EQ(tri->numSilEdges, 5);
  EXPECT_EQ(tri->bounds[1], kyVec3(1, 1, 0));
  renderSystemUtilities->FreeStaticTriSurfSilIndexes(tri);
  EXPECT_EQ(tri->silIndexes, nullptr);

  triSurface_t* copy = renderSystemUtilities->CopyStaticTriSurf(tri);
  EXPECT_EQ(copy->numIndexes, 6);
  // Freed while frame data exists: kept until the frame ends.
  renderSystemUtilities->FreeStaticTriSurf(copy);
  // Still 2, the original and the freed copy; only the frame reset below brings it to 1.
  EXPECT_EQ(R_TriSurfRecordCount(), 2);
  renderSystemUtilities->ResetFrameData();
  EXPECT_EQ(R_TriSurfRecordCount(), 1);
  renderSystemUtilities->FreeStaticTriSurfImmediate(tri);
  EXPECT_EQ(R_TriSurfRecordCount(), 0);
  R_ShutdownFrameData();
  R_ShutdownTriSurfData();

  float m[16];
  // The axis is a quarter turn about z whose first row sends local x to global y. The point (1, 0,
  // 0) becomes (0, 1, 0), and adding the origin (5, 0, 0) gives (5, 1, 0).
  renderSystemUtilities->AxisToModelMatrix(kyMat3(0, 1, 0, -1, 0, 0, 0, 0, 1), kyVec3(5, 0, 0), m);
  kyVec3 p, v;
  renderSystemUtilities->LocalPointToGlobal(m, kyVec3(1, 0, 0), p);
  EXPECT_EQ(p, kyVec3(5, 1, 0));
  // A vector has no position, so the origin plays no part; the inverse rotation turns global y
  // back into local x.
  renderSystemUtilities->GlobalVectorToLocal(m, kyVec3(0, 1, 0), v);
  EXPECT_EQ(v, kyVec3(1, 0, 0));
}

TEST(RenderUtilities, ThePolytopeOfABoxHasAFourCornerFaceAPlane) {
  R_InitTriSurfData();
  // The unit cube's six outward planes.
  const kyPlane planes[6] = {kyPlane(1, 0, 0, -1), kyPlane(-1, 0, 0, 0), kyPlane(0, 1, 0, -1),
                             kyPlane(0, -1, 0, 0), kyPlane(0, 0, 1, -1), kyPlane(0, 0, -1, 0)};
  kyWinding* windings[6] = {};
  // A point is inside where a*x + b*y + c*z + d is at most 0, so (1, 0, 0, -1) keeps x <= 1. That
  // face is cut to a square by the four y and z planes, and the parallel plane x = 0 takes nothing
  // off it.
  triSurface_t* tri = renderSystemUtilities->PolytopeSurface(6, planes, windings);
  for (kyWinding* w : windings) {
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetNumPoints(), 4);
    delete w;
  }
  renderSystemUtilities->FreeStaticTriSurfImmediate(tri);
  R_ShutdownTriSurfData();
}

TEST(RenderUtilities, EffectModelsTracesAndFacingReachTheirRendererFunctions) {
  kyRenderModel* model = renderSystemUtilities->CreateEffectModel();
  EXPECT_STREQ(model->Name(), "<undefined>");
  EXPECT_EQ(model->NumSurfaces(), 0);
  EXPECT_TRUE(model->Bounds().IsCleared());
  EXPECT_EQ(model->IsDynamicModel(), 1);
  delete model;

  // One triangle in the plane x = 10 facing the origin.
  R_InitTriSurfData();
  R_InitInteractionMemory();
  triSurface_t* tri = renderSystemUtilities->AllocStaticTriSurf();
  renderSystemUtilities->AllocStaticTriSurfVerts(tri, 3);
  renderSystemUtilities->AllocStaticTriSurfIndexes(tri, 3);
  const kyVec3 corners[3] = {{10, -5, -5}, {10, 5, -5}, {10, 0, 5}};
  for (int i = 0; i < 3; i++) {
    tri->verts[i] = kyDrawVert{};
    tri->verts[i].position = corners[i];
    tri->indexes[i] = static_cast<uint16_t>(i);
  }
  tri->numVerts = tri->numIndexes = 3;
  // The segment runs from x = 0 to x = 20 and meets the plane x = 10 at (10, 0, 0), inside the
  // triangle: 10 / 20 = 0.5.
  EXPECT_FLOAT_EQ(renderSystemUtilities->LocalTrace(kyVec3(0, 0, 0), kyVec3(20, 0, 0), 0.0f, tri).hitFraction, 0.5f);

  kyRenderEntityLocal entity;
  R_AxisToModelMatrix(kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1), kyVec3(0, 0, 0), entity.localToWorld);
  kyRenderLightLocal light;  // casting from the origin, in front of the triangle
  surfaceCullInfo_t cull = {};
  renderSystemUtilities->CalcInteractionFacing(&entity, tri, &light, cull);
  ASSERT_NE(cull.facing, nullptr);
  EXPECT_EQ(cull.facing[0], 1);
  renderSystemUtilities->FreeInteractionCullInfo(cull);
  EXPECT_EQ(cull.facing, nullptr);
  renderSystemUtilities->FreeStaticTriSurfImmediate(tri);
  R_ShutdownInteractionMemory();
  R_ShutdownTriSurfData();
}
