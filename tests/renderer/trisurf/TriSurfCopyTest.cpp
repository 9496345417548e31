// Copies, merges, unused-vertex removal and the validations of triangle surfaces.
#include <gtest/gtest.h>

#include "renderer/trisurf/TriSurfCopy.h"
#include "renderer/trisurf/TriSurfSilhouette.h"
#include "tests/renderer/trisurf/TriSurfTestSupport.h"

namespace {

// Texture coordinates equal x and y, which gives the density test its value of 1 and makes the
// texture's first axis run along +x.
triSurface_t* Triangle(float z = 0) {
  return MakeSurface({{0, 0, z, 0, 0}, {1, 0, z, 1, 0}, {0, 1, z, 0, 1}}, {0, 1, 2});
}

// A closed tetrahedron, every face wound the same way round.
triSurface_t* Tetrahedron() {
  // Each of the six edges is walked once in each direction: 0-1, for example, runs from 1 to 0 in
  // the first face and from 0 to 1 in the second.
  return MakeSurface({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}},
                     {0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2});
}

}  // namespace

TEST_F(TriSurfTest, ACopyHoldsOnlyTheVertexesAndIndexes) {
  triSurface_t* tri = Triangle();
  // The flag, the surface flags and the silhouette indexes are set only so that the checks below
  // can show the copy leaves them behind.
  tri->tangentsValid = true;
  tri->surfaceFlags = 0x20;
  R_CreateSilIndexes(tri);
  triSurface_t* copy = R_CopyStaticTriSurf(tri);
  EXPECT_NE(copy->verts, tri->verts);
  EXPECT_EQ(copy->numVerts, 3);
  // The capacities match the counts exactly, so the copy has no spare room.
  EXPECT_EQ(copy->vertsCapacity, 3);
  EXPECT_EQ(copy->indexesCapacity, 3);
  EXPECT_EQ(Indexes(copy), Indexes(tri));
  EXPECT_EQ(copy->verts[1].position, kyVec3(1, 0, 0));
  EXPECT_FALSE(copy->tangentsValid);
  EXPECT_EQ(copy->surfaceFlags, 0);
  EXPECT_EQ(copy->silIndexes, nullptr);
  R_FreeStaticTriSurfImmediate(copy);
  R_FreeStaticTriSurfImmediate(tri);
}

TEST_F(TriSurfTest, MergingRebasesTheSecondSurface) {
  triSurface_t* a = Triangle();
  triSurface_t* b = Triangle(5);
  a->surfaceFlags = 0x40;
  a->surfaceWord = 7;
  triSurface_t* m = R_MergeTriangles(a, b);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->numVerts, 6);
  // The second surface's indexes move up by the first's vertex count: 0, 1, 2 become 3, 4, 5.
  EXPECT_EQ(Indexes(m), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(m->verts[3].position, kyVec3(0, 0, 5));
  // Flags and surface word are expected from the first surface.
  EXPECT_EQ(m->surfaceFlags, 0x40);
  EXPECT_EQ(m->surfaceWord, 7);
  R_FreeStaticTriSurfImmediate(m);

  // Silhouette edges behind a first surface of 2 triangles and 6 vertexes.
  triSurface_t* first = MakeSurface({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0},
                                     {1, 0, 1, 0, 0}, {0, 1, 1, 0, 0}},
                                    {0, 1, 2, 3, 4, 5});
  triSurface_t* second = MakeSurface({{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {1, 1, 0, 0, 0},
                                      {2, 0, 0, 0, 0}, {2, 1, 0, 0, 0}},
                                     {0, 1, 2, 2, 1, 3});
  R_AllocStaticTriSurfSilEdges(second, 1);
  second->numSilEdges = 1;
  // The fields are tri1, tri2, vert1 and vert2. Merged behind 2 triangles and 6 vertexes, {0, 1,
  // 4, 5} must become {2, 3, 10, 11}.
  second->silEdges[0] = silEdge_t{0, 1, 4, 5};
  // The size is given in indexes: 6 make room for two planes, one per triangle.
  R_AllocStaticTriSurfFacePlanes(second, 6);
  second->facePlanes[1] = kyPlane(0, 0, 1, 9);
  m = R_MergeTriangles(first, second);
  ASSERT_EQ(m->numSilEdges, 1);
  EXPECT_EQ(m->silEdges[0].tri1, 2);
  EXPECT_EQ(m->silEdges[0].tri2, 3);
  EXPECT_EQ(m->silEdges[0].vert1, 10);
  EXPECT_EQ(m->silEdges[0].vert2, 11);
  // Only the second has planes: they land after the first's (none).
  ASSERT_EQ(m->numFacePlanes, 4);
  EXPECT_EQ(m->facePlanes[1].d, 9);
  R_FreeStaticTriSurfImmediate(m);

  // A bounds tree or dominant triangles on either side: no merge.
  R_AllocStaticTriSurfBoundsTree(first, 1);
  EXPECT_EQ(R_MergeTriangles(first, second), nullptr);
  EXPECT_EQ(R_MergeTriangles(second, first), nullptr);
  // The tree has to go before the next check, so that the dominant triangles alone are what blocks
  // the merge.
  R_FreeStaticTriSurfBoundsTree(first);
  R_AllocStaticTriSurfDominantTris(second, 6);
  EXPECT_EQ(R_MergeTriangles(first, second), nullptr);
  R_FreeStaticTriSurfImmediate(first);
  R_FreeStaticTriSurfImmediate(second);
  R_FreeStaticTriSurfImmediate(a);
  R_FreeStaticTriSurfImmediate(b);
}

TEST_F(TriSurfTest, AListMergeDerivesTheNormalsItIsAskedTo) {
  triSurface_t* a = Triangle();
  triSurface_t* b = Triangle(2);
  // Only b asks for derived normals, so in the merged surface vertexes 0 to 2 must stay as they
  // were and 3 to 5 must get tangents.
  b->deriveNormals = true;
  triSurface_t* m = R_MergeTwoTriSurfs(a, b);
  EXPECT_EQ(Indexes(m), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(m->verts[0].normalSign, 0);
  EXPECT_EQ(m->verts[0].packedTangent[0], 0);
  // b's copy got tangents; b itself is untouched.
  EXPECT_EQ(m->verts[3].packedTangent[0], 32767);
  EXPECT_EQ(b->verts[0].packedTangent[0], 0);
  // The three records are a, b and the result, so any working copy made during the merge has been
  // freed.
  EXPECT_EQ(R_TriSurfRecordCount(), 3);
  R_FreeStaticTriSurfImmediate(m);
  R_FreeStaticTriSurfImmediate(a);
  R_FreeStaticTriSurfImmediate(b);
}

TEST_F(TriSurfTest, UnusedVertexesAreDroppedAndIndexesFollow) {
  // No index names vertex 0. Dropping it shifts the others down by one, so {1, 2, 3} becomes {0,
  // 1, 2}.
  triSurface_t* tri = MakeSurface({{9, 9, 9, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}, {0, 0, 1, 0, 0}}, {1, 2, 3});
  R_RemoveUnusedVerts(tri);
  EXPECT_EQ(tri->numVerts, 3);
  EXPECT_EQ(Indexes(tri), (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(tri->verts[0].position, kyVec3(1, 0, 0));
  // Every vertex used: nothing changes.
  R_RemoveUnusedVerts(tri);
  EXPECT_EQ(tri->numVerts, 3);
  // Three vertexes are left, numbered 0 to 2, so 3 is the first number out of range and must raise
  // the error.
  tri->indexes[2] = 3;
  EXPECT_EQ(ErrorOf([&] { R_RemoveUnusedVerts(tri); }), "R_RemoveUnusedVerts: bad index");
  R_FreeStaticTriSurfImmediate(tri);
}

TEST_F(TriSurfTest, EdgeValidationFindsFlippedFaces) {
  triSurface_t* tet = Tetrahedron();
  EXPECT_TRUE(R_ValidateSurfaceEdges(tet));
  EXPECT_TRUE(Warnings().empty());
  // Turns the first face from 0, 2, 1 into 2, 0, 1, which reverses its winding. Its edge 0-1 now
  // runs the same way as in the second face, so the two no longer pair up.
  std::swap(tet->indexes[0], tet->indexes[1]);
  EXPECT_FALSE(R_ValidateSurfaceEdges(tet));
  ASSERT_FALSE(Warnings().empty());
  // rfind with position 0 is a test for the beginning of the text; the coordinates that follow are
  // left unchecked.
  EXPECT_EQ(Warnings()[0].rfind("Surface has an edge shared by more than two triangles at xyz ( ", 0), 0u);
  tet->numIndexes = 0;
  EXPECT_FALSE(R_ValidateSurfaceEdges(tet));
  EXPECT_EQ(Warnings().back(), "Empty surface");
  R_FreeStaticTriSurfImmediate(tet);
}

TEST_F(TriSurfTest, TextureExtentsAndDensity) {
  // The widest span 4.12 fixed point holds passes (no wider one can be stored).
  triSurface_t* wide = Triangle();
  // In 4.12 fixed point 4096 stands for 1, so these two values are -8 and just under 8, a span of
  // almost 16.
  wide->verts[0].texCoord[0] = -32768;
  wide->verts[1].texCoord[0] = 32767;
  EXPECT_TRUE(R_ValidateTexCoordExtents(nullptr, wide));
  EXPECT_TRUE(Warnings().empty());
  R_FreeStaticTriSurfImmediate(wide);

  float lo, avg, hi;
  triSurface_t* tri = Triangle();
  R_TriSurfTexelDensity(tri, lo, avg, hi);
  // Positions and texture coordinates have the same scale, and with a single triangle the lowest,
  // average and highest density coincide.
  EXPECT_FLOAT_EQ(lo, 1.0f);
  EXPECT_FLOAT_EQ(avg, 1.0f);
  EXPECT_FLOAT_EQ(hi, 1.0f);
  // Two corners now coincide and the triangle has no area. The density must come out as 0 rather
  // than from a division by zero.
  tri->verts[2].position = tri->verts[1].position;
  R_TriSurfTexelDensity(tri, lo, avg, hi);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_EQ(avg, 0.0f);
  EXPECT_EQ(hi, 0.0f);
  R_FreeStaticTriSurfImmediate(tri);
}
