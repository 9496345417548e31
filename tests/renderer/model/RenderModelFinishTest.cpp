// Finishing a static model's surfaces: the checks, back-side copies and their merge, shadow data,
// deform bounds and GUI surfaces, on small surfaces with materials read from text.
#include <cmath>
#include <string>
#include <vector>

#include "renderer/Material.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurfTangents.h"
#include "renderer/trisurf/TriSurfTexAxes.h"
#include "tests/framework/decls/DeclTestEnv.h"
#include "tests/renderer/trisurf/TriSurfTestSupport.h"
#include "tests/support/TestMaterial.h"

// Drives FinishSurfaces on small hand-built surfaces and checks what it leaves in the model and
// its geometry. The fixture writes a set of one-purpose materials, starts the declaration
// environment and gives each test an empty model named models/x. A test then adds surfaces with
// Add, calls FinishSurfaces and reads back indexes, normals, bounds, shadow data, GUI records and
// logged messages. As the tests use them, the three flags ask in turn for back-side copies, full
// cleanup and merging the copies back. Errors and warnings are compared as exact text, so
// rewording a message breaks tests here.
int kyTestValueDecl::parses = 0;
zuDeclInfo declTestValueInfo("value", 0x41);

namespace {

// Derives from the static model only to reach its fastLoad flag, so a test can take the fast path
// without loading a model file. The flag can't leak into other tests, because the framework builds
// a new fixture, and so a new model, for each one.
class FinishModel : public kyRenderModelStatic {
public:
  void SetFastLoad() { fastLoad = true; }
};

class FinishSurfacesTest : public DeclTest {
protected:
  void SetUp() override {
    DeclTest::SetUp();
    env.Use(r_useSilRemap);
    env.Use(r_orderIndexes);
    // Keywords that read the rest of their line stand on lines of their own.
    files->Write("materials/finish.mtr",
                 "material shadows {\nnoShadows\nforceShadows\n}\n"
                 "material noshadows {\nnoShadows\n}\n"
                 "material back {\n}\n"
                 "material withback {\nbackSide back\n}\n"
                 "material flipped {\nflipBacksidedNormals\nbackSide back\n}\n"
                 "material sprite {\ndeform sprite\n}\n"
                 "material screen {\nguisurf entity2\n}\n"
                 "material unsmoothed {\nunsmoothedTangents\n}\n");
    Start();
    R_InitTriSurfData();
    model.InitEmpty("models/x");
  }
  void TearDown() override {
    // The model goes first, while the triangle surface data it was built with still exists; the
    // order is the reverse of SetUp.
    model.PurgeModel();
    R_ShutdownTriSurfData();
    DeclTest::TearDown();
  }
  const kyMaterial* M(const char* name) {
    const kyMaterial* m = R_FindMaterial(name, false);
    // A fatal assertion can't be used in a function that returns a value, so a missing material is
    // reported here and the test carries on with null.
    EXPECT_NE(m, nullptr) << name;
    return m;
  }
  // A w x h grid of vertexes in the z = 0 plane, two triangles a cell, normals up.
  static triSurface_t* Grid(int w, int h) {
    std::vector<testVert_t> verts;
    std::vector<uint16_t> indexes;
    for (int y = 0; y < h; y++) {
      // Vertexes run row by row, so vertex (x, y) has number y * w + x. Texture coordinates are
      // half the position, which gives every triangle a texture area above zero.
      for (int x = 0; x < w; x++) {
        verts.push_back({float(x), float(y), 0, x * 0.5f, y * 0.5f});
      }
    }
    for (int y = 0; y + 1 < h; y++) {
      for (int x = 0; x + 1 < w; x++) {
        // Corners go round the cell from a to b, c and d, counterclockwise seen from +z. Grid(2,
        // 2) gives a=0, b=1, c=3, d=2 and so the indexes 0 1 3 0 3 2, which the back-side tests
        // compare against.
        const uint16_t a = uint16_t(y * w + x), b = uint16_t(a + 1), c = uint16_t(a + w + 1), d = uint16_t(a + w);
        indexes.insert(indexes.end(), {a, b, c, a, c, d});
      }
    }
    triSurface_t* tri = MakeSurface(verts, indexes);
    for (int i = 0; i < tri->numVerts; i++) {
      R_PackNormal(tri->verts[i], kyVec3(0, 0, 1));
    }
    R_BoundTriSurf(tri);
    return tri;
  }
  // Null material or geometry is passed on unchecked, which the error test relies on.
  void Add(const kyMaterial* material, triSurface_t* tri) { model.AddSurface(modelSurface_t{0, material, tri}); }

  FinishModel model;
};

// With no points to bound, both corners must still be the origin, whether the flags are all off or
// all on.
TEST_F(FinishSurfacesTest, AModelWithoutSurfacesEndsLoadedWithTheZeroBox) {
  for (bool flag : {false, true}) {
    model.PurgeModel();
    model.FinishSurfaces(flag, flag, flag);
    EXPECT_TRUE(model.IsLoaded());
    EXPECT_EQ(model.Bounds()[0], kyVec3(0, 0, 0));
    EXPECT_EQ(model.Bounds()[1], kyVec3(0, 0, 0));
  }
}

// All flags are on and the material casts shadows, yet no edges, planes or tangents may appear.
// The model box is grown from the origin, so it spans 0 to 20 although the surface's own box
// starts at 10.
TEST_F(FinishSurfacesTest, AFastLoadOnlyBoundsFromTheOrigin) {
  triSurface_t* tri = MakeSurface({{10, 10, 10, 0, 0}, {20, 10, 10, 1, 0}, {20, 20, 20, 1, 1}}, {0, 1, 2});
  Add(M("shadows"), tri);
  model.SetFastLoad();
  model.FinishSurfaces(true, true, true);
  EXPECT_EQ(model.Bounds()[0], kyVec3(0, 0, 0));
  EXPECT_EQ(model.Bounds()[1], kyVec3(20, 20, 20));
  EXPECT_EQ(tri->bounds[0], kyVec3(10, 10, 10));
  EXPECT_EQ(tri->silEdges, nullptr);
  EXPECT_EQ(tri->facePlanes, nullptr);
  EXPECT_FALSE(tri->tangentsValid);
}

// A sound surface comes first, so the message must name surface 1, and both surfaces must give way
// to the single one of the default model, 24 vertexes reaching 8 on each axis.
TEST_F(FinishSurfacesTest, ASurfaceWithoutGeometryOrMaterialMakesTheDefaultBoxAndErrors) {
  struct Case {
    bool geometry, material;
    const char* error;
  } cases[] = {{false, true, "Model models/x, surface 1 had NULL geometry"},
               {true, false, "Model models/x, surface 1 had NULL shader"}};
  for (const Case& c : cases) {
    model.InitEmpty("models/x");
    // The error list is shared by all cases; without clearing it the second case would find two
    // entries.
    kyTestEnv::common.errors.clear();
    Add(M("shadows"), Grid(2, 2));
    Add(c.material ? M("shadows") : nullptr, c.geometry ? Grid(2, 2) : nullptr);
    EXPECT_THROW(model.FinishSurfaces(true, true, true), kyException) << c.error;
    ASSERT_EQ(kyTestEnv::common.errors.size(), 1u) << c.error;
    EXPECT_EQ(kyTestEnv::common.errors[0], c.error);
    EXPECT_TRUE(model.IsDefaultModel());
    ASSERT_EQ(model.NumSurfaces(), 1);
    EXPECT_EQ(model.Surface(0)->geometry->numVerts, 24);
    EXPECT_EQ(model.Bounds()[1], kyVec3(8, 8, 8));
  }
}

TEST_F(FinishSurfacesTest, BackSidesAreReversedCopiesMergedBackOnRequest) {
  struct Case {
    // Rows in order: a plain back side gets negated normals; flipBacksidedNormals keeps them
    // facing up; merging without creating has nothing to merge; a material with no back side gets
    // no copy; and creating with merging ends as one surface again.
    const char* material;
    bool create, merge;
    int surfaces;
    float copyNormalZ;  // 0: no copy surface
  } cases[] = {
      {"withback", true, false, 2, -1.0f}, {"flipped", true, false, 2, 1.0f}, {"withback", false, true, 1, 0.0f},
      {"shadows", true, true, 1, 0.0f},    {"withback", true, true, 1, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.material) + (c.create ? " create" : "") + (c.merge ? " merge" : ""));
    model.InitEmpty("models/x");
    Add(M(c.material), Grid(2, 2));
    model.FinishSurfaces(c.create, false, c.merge);
    ASSERT_EQ(model.NumSurfaces(), c.surfaces);
    const triSurface_t* source = model.Surface(0)->geometry;
    const bool merged = c.merge && c.create && std::string(c.material) == "withback";
    EXPECT_EQ(source->numIndexes, merged ? 12 : 6);
    EXPECT_EQ(source->numVerts, merged ? 8 : 4);
    EXPECT_EQ(std::vector<uint16_t>(source->indexes, source->indexes + 6), (std::vector<uint16_t>{0, 1, 3, 0, 3, 2}));
    if (merged) {
      // The copy's indexes 1 0 3 3 0 2 are shifted by the source's 4 vertexes, giving 5 4 7 7 4 6.
      // Vertex 4 is therefore the copy of vertex 0 and carries the negated normal.
      EXPECT_EQ(std::vector<uint16_t>(source->indexes + 6, source->indexes + 12),
                (std::vector<uint16_t>{5, 4, 7, 7, 4, 6}));
      EXPECT_NEAR(R_UnpackNormal(source->verts[4]).z, -1.0f, 1e-3f);
    }
    if (c.copyNormalZ != 0.0f) {
      EXPECT_EQ(model.Surface(1)->material, M("back"));
      const triSurface_t* copy = model.Surface(1)->geometry;
      // Reversal swaps the first two corners of each triangle, so 0 1 3 becomes 1 0 3 and 0 3 2
      // becomes 3 0 2.
      EXPECT_EQ(Indexes(copy), (std::vector<uint16_t>{1, 0, 3, 3, 0, 2}));
      for (int i = 0; i < copy->numVerts; i++) {
        EXPECT_NEAR(R_UnpackNormal(copy->verts[i]).z, c.copyNormalZ, 1e-3f);
        // The source's normals must stay up, which fails if the copy shares its vertexes with the
        // source.
        EXPECT_NEAR(R_UnpackNormal(source->verts[i]).z, 1.0f, 1e-3f);
      }
    }
  }
}

TEST_F(FinishSurfacesTest, ATwoSidedLitMaterialGetsABackSideOfItsOwn) {
  kyTestMaterial lit("lit");
  lit.twoSidedLit = true;
  Add(&lit, Grid(2, 2));
  model.FinishSurfaces(true, false, false);
  ASSERT_EQ(model.NumSurfaces(), 2);
  EXPECT_EQ(model.Surface(1)->material, &lit);
  EXPECT_EQ(Indexes(model.Surface(1)->geometry), (std::vector<uint16_t>{1, 0, 3, 3, 0, 2}));
  // The model points at the local material, which is destroyed before TearDown runs, so the
  // surfaces have to be dropped here.
  model.PurgeModel();
}

// The copy of a surface whose normals come from its geometry derives its own from the reversed
// winding instead of keeping the source's stale ones.
TEST_F(FinishSurfacesTest, ABackSideOfDerivedNormalsDerivesItsOwn) {
  triSurface_t* tri = Grid(2, 2);
  tri->deriveNormals = true;
  for (int i = 0; i < tri->numVerts; i++) {
    // A sideways normal can't come from this flat grid, so any x left in the results shows that a
    // stale normal was kept or merely negated.
    R_PackNormal(tri->verts[i], kyVec3(1, 0, 0));  // not yet derived
  }
  Add(M("withback"), tri);
  model.FinishSurfaces(true, true, false);
  ASSERT_EQ(model.NumSurfaces(), 2);
  const triSurface_t* source = model.Surface(0)->geometry;
  const triSurface_t* copy = model.Surface(1)->geometry;
  EXPECT_TRUE(copy->deriveNormals);
  // Which way derived normals face is not fixed here; only that they are perpendicular to the grid
  // and that the copy's are opposite.
  const float facing = R_UnpackNormal(source->verts[0]).z;
  EXPECT_NEAR(std::fabs(facing), 1.0f, 1e-3f);
  for (int i = 0; i < copy->numVerts; i++) {
    EXPECT_NEAR(R_UnpackNormal(copy->verts[i]).x, 0.0f, 1e-3f) << i;
    EXPECT_NEAR(R_UnpackNormal(copy->verts[i]).z, -facing, 1e-3f) << i;
  }
}

TEST_F(FinishSurfacesTest, MaterialsWithoutShadowsLoseSilhouetteEdgesAndFacePlanes) {
  for (bool fullCleanup : {false, true}) {
    for (const char* name : {"noshadows", "shadows"}) {
      SCOPED_TRACE(std::string(name) + (fullCleanup ? " full" : ""));
      // The material named shadows has both noShadows and forceShadows and is expected to cast;
      // noshadows has only the first. The silhouette indexes must be gone in either case, with or
      // without full cleanup.
      const bool casts = std::string(name) == "shadows";
      model.InitEmpty("models/x");
      Add(M(name), Grid(3, 3));
      model.FinishSurfaces(false, fullCleanup, false);
      const triSurface_t* tri = model.Surface(0)->geometry;
      EXPECT_EQ(tri->silIndexes, nullptr);
      EXPECT_EQ(tri->silEdges != nullptr, casts);
      EXPECT_EQ(tri->numSilEdges > 0, casts);
      EXPECT_EQ(tri->facePlanes != nullptr, casts);
    }
  }
}

// Separate triangles of positive texture area, each also given reversed (a mirrored triangle of
// the same vertexes) when mirrored is set.
triSurface_t* Triangles(int numTris, bool mirrored) {
  std::vector<testVert_t> verts;
  std::vector<uint16_t> indexes;
  for (int k = 0; k < numTris; k++) {
    // Triangles are one unit wide and start three units apart, so no two share a position or an
    // edge.
    const float x = 3.0f * k;
    verts.insert(verts.end(), {{x, 0, 0, 0, 0}, {x + 1, 0, 0, 1, 0}, {x, 1, 0, 0, 1}});
    const uint16_t a = static_cast<uint16_t>(3 * k), b = static_cast<uint16_t>(a + 1), c = static_cast<uint16_t>(a + 2);
    indexes.insert(indexes.end(), {a, b, c});
    // The mirrored triangle reuses the same three vertexes in the opposite order, which turns its
    // texture area negative. Each vertex is then used with both signs and needs a second copy when
    // tangents are made.
    if (mirrored) indexes.insert(indexes.end(), {a, c, b});
  }
  triSurface_t* tri = MakeSurface(verts, indexes);
  R_BoundTriSurf(tri);
  return tri;
}

TEST_F(FinishSurfacesTest, SurfacesPastSixteenBitVertexNumbers) {
  // 33,000 vertexes: doubled silhouette numbers would wrap, so no edges and no shadow
  Add(M("shadows"), Triangles(11000, false));
  model.FinishSurfaces(false, true, false);
  EXPECT_FALSE(model.IsDefaultModel());
  EXPECT_EQ(model.Surface(0)->geometry->numSilEdges, 0);
  EXPECT_EQ(model.Surface(0)->geometry->silEdges, nullptr);
  EXPECT_NE(Warnings().find("R_IdentifySilEdges: 33000 vertexes"), std::string::npos);

  // 39,999 vertexes each used by a mirrored triangle: the copies would pass 65,536
  model.InitEmpty("models/x");
  // Here 39999 vertexes plus 39999 copies make 79998, too many for 16-bit indexes, so the whole
  // model is replaced by the default one. The material casts no shadows, so this limit applies
  // apart from the silhouette one.
  Add(M("noshadows"), Triangles(13333, true));
  model.FinishSurfaces(false, true, false);
  EXPECT_TRUE(model.IsDefaultModel());
  const std::string warned = Warnings();
  EXPECT_NE(warned.find("R_DuplicateMirroredVertexes: 39999 vertexes with 39999 mirrored copies pass 65536"),
            std::string::npos)
      << warned;
  EXPECT_NE(warned.find("Model models/x, surface 0 needs more vertexes than 16-bit indexes hold"), std::string::npos);
  EXPECT_EQ(model.Surface(0)->geometry->numVerts, 24);

  // below both limits the mirrored copies are made
  model.InitEmpty("models/x");
  Add(M("shadows"), Triangles(100, true));
  model.FinishSurfaces(false, true, false);
  // 100 triangles have 300 vertexes, and one mirrored copy of each makes 600.
  EXPECT_EQ(model.Surface(0)->geometry->numVerts, 600);
  EXPECT_GT(model.Surface(0)->geometry->numSilEdges, 0);
}

TEST_F(FinishSurfacesTest, DeformedSurfacesAreBoundedByTheCubeAroundTheirPaddedSphere) {
  Add(M("sprite"), MakeSurface({{0, 0, 0, 0, 0}, {2, 0, 0, 1, 0}, {2, 2, 2, 1, 1}}, {0, 1, 2}));
  Add(M("shadows"), MakeSurface({{30, 0, 0, 0, 0}, {31, 0, 0, 1, 0}, {31, 1, 0, 1, 1}}, {0, 1, 2}));
  model.FinishSurfaces(true, true, false);
  // The box from 0 to 2 has its centre at 1 on each axis and a half diagonal of sqrt(3). With 20
  // units of padding the radius is about 21.73, so the cube runs from about -20.73 to 22.73.
  const float r = std::sqrt(3.0f) + 20.0f;
  const kyBounds& deformed = model.Surface(0)->geometry->bounds;
  for (int axis = 0; axis < 3; axis++) {
    EXPECT_NEAR(deformed[0][axis], 1.0f - r, 1e-4f);
    EXPECT_NEAR(deformed[1][axis], 1.0f + r, 1e-4f);
  }
  EXPECT_EQ(model.Surface(1)->geometry->bounds[1], kyVec3(31, 1, 0));
  // The model box must join the padded cube with the plain box of the second surface: x ends at 31
  // from the latter, while the low x and the high z come from the cube.
  EXPECT_NEAR(model.Bounds()[0].x, 1.0f - r, 1e-4f);
  EXPECT_EQ(model.Bounds()[1].x, 31.0f);
  EXPECT_NEAR(model.Bounds()[1].z, 1.0f + r, 1e-4f);
}

TEST_F(FinishSurfacesTest, GuiSurfacesRecordTheirPlanesWithinTheLimits) {
  Add(M("screen"), Grid(2, 2));     // 4 vertexes, 6 indexes: a record
  // This grid also has 54 indexes, but only the point limit is reported for it.
  Add(M("screen"), Grid(4, 4));     // 16 vertexes
  Add(M("screen"), Grid(5, 3));     // 15 vertexes, 48 indexes
  Add(M("shadows"), Grid(2, 2));    // no GUI
  Add(M("unsmoothed"), Grid(2, 2));
  model.FinishSurfaces(false, false, false);
  // The unsmoothed surface was added last yet its warning comes first, so materials are checked
  // over the whole model before any GUI surface is handled.
  const std::vector<std::string> expected = {
      "model 'models/x', material 'unsmoothed' uses Unsmoothed Tangents",
      "Model models/x, surface 1 : MAX_GUISURFACE_POINTS exceeded",
      "Model models/x, surface 2 : MAX_GUISURFACE_INDICES exceeded",
  };
  EXPECT_EQ(kyTestEnv::common.warnings, expected);
  ASSERT_EQ(model.NumGuiSurfs(), 1);
  const guiSurface_t& gui = *model.GetGuiSurf(0);
  EXPECT_EQ(gui.guiNumber, 1);
  EXPECT_EQ(gui.numTris, 2);
  EXPECT_EQ(gui.link, -1);
  EXPECT_EQ(gui.bounds[1], kyVec3(1, 1, 0));
  // The corners run counterclockwise seen from above, whose cross product points up; the recorded
  // plane faces the opposite way to that and to the vertex normals. Its distance is 0 because the
  // grid lies in z = 0.
  EXPECT_EQ(gui.plane.Normal(), kyVec3(0, 0, -1));
  EXPECT_EQ(gui.plane.d, 0.0f);
  kyVec3 origin, axes[3];
  R_DeriveTexCoordAxes(model.Surface(0)->geometry, origin, axes);
  EXPECT_EQ(gui.texCenter, origin);
  EXPECT_EQ(gui.texAxes[0], axes[0]);
  EXPECT_EQ(gui.texAxes[2], axes[2]);
  // Each triangle's edge planes are its barycentric weights for the first and second corner.
  const triSurface_t* tri = model.Surface(0)->geometry;
  for (int k = 0; k < gui.numTris; k++) {
    const kyVec3 p[3] = {tri->verts[tri->indexes[3 * k]].position, tri->verts[tri->indexes[3 * k + 1]].position,
                         tri->verts[tri->indexes[3 * k + 2]].position};
    for (int corner = 0; corner < 3; corner++) {
      // A weight is 1 at its own corner and 0 at the other two. The third corner's weight needs no
      // plane, being 1 minus the other two.
      EXPECT_NEAR(gui.triPlanes[k][0].Distance(p[corner]), corner == 0 ? 1.0f : 0.0f, 1e-5f) << k << " " << corner;
      EXPECT_NEAR(gui.triPlanes[k][1].Distance(p[corner]), corner == 1 ? 1.0f : 0.0f, 1e-5f) << k << " " << corner;
    }
  }
  // The list grows with every finishing until the model is purged.
  model.FinishSurfaces(false, false, false);
  // Only surface 0 fits the limits, so each pass adds exactly one record.
  EXPECT_EQ(model.NumGuiSurfs(), 2);
}

TEST_F(FinishSurfacesTest, AnEmptyGuiSurfaceWarnsWithItsMaterial) {
  // One vertex and no indexes: the surface has geometry, so it gets a warning instead of the null
  // geometry error, and no record is made.
  triSurface_t* tri = MakeSurface({{0, 0, 0, 0, 0}}, {});
  Add(M("screen"), tri);
  model.FinishSurfaces(false, false, false);
  EXPECT_EQ(kyTestEnv::common.warnings,
            (std::vector<std::string>{"Model models/x, surface 0 : empty surface textured with 'screen'"}));
  EXPECT_EQ(model.NumGuiSurfs(), 0);
}

}  // namespace
