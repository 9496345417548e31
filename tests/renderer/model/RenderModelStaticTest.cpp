// The static model's own slots and the particle effects' model.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"

namespace {

// A two-vertex surface spanning the box from lo to hi.
triSurface_t* Span(const kyRenderModel& model, const kyVec3& lo, const kyVec3& hi) {
  // Two vertices and no indexes are enough, as the tests that use this read the bounds and cache
  // handles and draw nothing. Each caller passes the result to AddSurface of the same model that
  // allocated it.
  triSurface_t* tri = model.AllocSurfaceTriangles(2, 0);
  tri->numVerts = 2;
  tri->verts[0] = kyDrawVert{};
  tri->verts[1] = kyDrawVert{};
  tri->verts[0].position = lo;
  tri->verts[1].position = hi;
  // The box is computed from the vertex positions, so this has to follow the two assignments; run
  // earlier it would miss lo and hi.
  R_BoundTriSurf(tri);
  return tri;
}

}  // namespace

TEST(RenderModelStatic, AnEffectModelIsNamedOnlyAndBoundsFromTheOrigin) {
  kyFrontEndTestEnv env;
  std::unique_ptr<kyRenderModel> model = std::make_unique<woRenderModelBSE>();
  EXPECT_STREQ(model->Name(), "<undefined>");
  EXPECT_EQ(model->NumSurfaces(), 0);
  // Before any surface is added the bounds are inverted, minimum above maximum, so that the first
  // point merged in replaces both corners.
  EXPECT_EQ(model->Bounds()[0], kyVec3(1e30f, 1e30f, 1e30f));
  EXPECT_EQ(model->Bounds()[1], kyVec3(-1e30f, -1e30f, -1e30f));
  EXPECT_EQ(model->IsDynamicModel(), 1);
  EXPECT_TRUE(model->IsReloadable());

  model->InitFromFile("effects/sparks");
  EXPECT_STREQ(model->Name(), "effects/sparks");
  EXPECT_EQ(model->NumSurfaces(), 0);  // nothing read
  // The box starts at 10 on each axis, so a plain union would leave (10, 10, 10) as the lower
  // corner. The zero corner expected below shows that the origin is merged in too.
  model->AddSurface(modelSurface_t{0, nullptr, Span(*model, kyVec3(10, 10, 10), kyVec3(20, 30, 40))});
  // A surface may carry no geometry; FinishSurfaces and Memory both run over it and must not
  // dereference the null.
  model->AddSurface(modelSurface_t{1, nullptr, nullptr});
  model->FinishSurfaces(false, false, false);
  EXPECT_EQ(model->Bounds()[0], kyVec3(0, 0, 0));
  EXPECT_EQ(model->Bounds()[1], kyVec3(20, 30, 40));
  EXPECT_GT(model->Memory(), 0);
}

TEST(RenderModelStatic, EmptyAndDefaultModels) {
  kyFrontEndTestEnv env;
  kyRenderModelStatic model;
  model.AddSurface(modelSurface_t{0, nullptr, Span(model, kyVec3(-1, -1, -1), kyVec3(1, 1, 1))});
  model.AddSurface(modelSurface_t{-1, nullptr, Span(model, kyVec3(0, 0, 0), kyVec3(2, 2, 2))});
  // FinishSurfaces has not been called, so AddSurface alone must have grown the box to the second
  // surface.
  EXPECT_EQ(model.Bounds()[1], kyVec3(2, 2, 2));
  EXPECT_FALSE(model.DeleteSurfaceWithId(7));
  // Of the ids 0 and -1 only the second goes, which leaves one surface.
  model.DeleteSurfacesWithNegativeId();
  EXPECT_EQ(model.NumSurfaces(), 1);

  struct Case {
    const char* name;
    bool area;
  };
  // The area test is a case-sensitive match of "_area" at the start of the name. One model is
  // reused for every case, so InitEmpty must also drop the surface left from above and set zero
  // bounds, not inverted ones.
  for (const Case& c : {Case{"_area12", true}, Case{"_AREA12", false}, Case{"_are", false}, Case{"x_area", false}}) {
    model.InitEmpty(c.name);
    EXPECT_EQ(model.IsAreaModel(), c.area) << c.name;
    EXPECT_EQ(model.NumSurfaces(), 0) << c.name;
    EXPECT_TRUE(model.IsLoaded()) << c.name;
    EXPECT_FALSE(model.IsReloadable()) << c.name;
    EXPECT_EQ(model.Bounds()[0], kyVec3(0, 0, 0)) << c.name;
    EXPECT_EQ(model.Bounds()[1], kyVec3(0, 0, 0)) << c.name;
  }

  model.MakeDefaultModel();
  EXPECT_TRUE(model.IsDefaultModel());
  ASSERT_EQ(model.NumSurfaces(), 1);
  const triSurface_t* box = model.Surface(0)->geometry;
  // Six faces with four vertices of their own make 24, and two triangles per face make 6 * 2 * 3 =
  // 36 indexes.
  EXPECT_EQ(box->numVerts, 24);
  EXPECT_EQ(box->numIndexes, 36);
  EXPECT_TRUE(box->deriveNormals);
  EXPECT_EQ(model.Bounds()[0], kyVec3(-8, -8, -8));
  EXPECT_EQ(model.Bounds()[1], kyVec3(8, 8, 8));
  model.PurgeModel();
  EXPECT_FALSE(model.IsLoaded());
  EXPECT_EQ(model.NumSurfaces(), 0);
}

TEST(RenderModelStatic, InstantiatingAStaticModelDropsTheStaleInstanceAndErrors) {
  kyFrontEndTestEnv env;
  kyRenderModelStatic model;
  model.InitEmpty("models/crate");
  kyRenderEntityLocal def;
  // The cache slot holds the sole pointer to this instance, so getting rid of it is up to the call
  // below.
  def.dynamicModelCache[0].model = new kyRenderModelStatic;
  // The error surfaces as an exception here. The slot is null afterwards, so it must be cleared
  // before the error is raised.
  EXPECT_THROW(model.InstantiateDynamicModel(&def, nullptr, 0), kyException);
  EXPECT_EQ(def.dynamicModelCache[0].model, nullptr);
  ASSERT_EQ(env.recorded.errors.size(), 1u);
  EXPECT_EQ(env.recorded.errors[0], "InstantiateDynamicModel called on static model 'models/crate'");
}

namespace {
// The release hook is a plain function pointer and cannot carry state, hence a list at file scope.
std::vector<vertCache_t*> released;
void RecordRelease(vertCache_t* handle) { released.push_back(handle); }
}  // namespace

TEST(RenderModelStatic, FreeingTheVertexCacheReleasesEachHandleInOrder) {
  kyFrontEndTestEnv env;
  kyRenderModelStatic model;
  triSurface_t* tri = Span(model, kyVec3(0, 0, 0), kyVec3(1, 1, 1));
  vertCache_t* handles[3];
  // Each handle is the address of its own array element, which gives three distinct non-null
  // values without a real cache.
  for (int i = 0; i < 3; i++) handles[i] = reinterpret_cast<vertCache_t*>(&handles[i]);  // only compared
  tri->ambientCache = handles[0];
  tri->indexCache = handles[1];
  tri->shadowCache = handles[2];
  model.AddSurface(modelSurface_t{0, nullptr, tri});
  // The hook is global, so it is put back right after the call and before the checks. The model's
  // destructor then runs with the real one.
  void (*saved)(vertCache_t*) = R_TriSurfVertexCacheFree;
  R_TriSurfVertexCacheFree = RecordRelease;
  released.clear();
  model.FreeVertexCache();  // no render thread: at once
  R_TriSurfVertexCacheFree = saved;
  EXPECT_EQ(released, (std::vector<vertCache_t*>{handles[0], handles[1], handles[2]}));
  EXPECT_EQ(tri->ambientCache, nullptr);
  EXPECT_EQ(tri->indexCache, nullptr);
  EXPECT_EQ(tri->shadowCache, nullptr);
}
