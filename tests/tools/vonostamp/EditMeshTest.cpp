// The stamp editor's meshes: the terrain triangles an edit area touches with their coordinates
// relative to it, and the overlay's surfaces cut from a 32-bit mesh into pieces that 16-bit
// surface indexes can name, every triangle kept.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

#include "corelib/geometry/PackedUnit.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tools/vonostamp/EditMesh.h"

using namespace zuStampEditMesh;
using zuSurfaceTree::zuTerrainMesh;

namespace {

// An n x n grid over 0 .. n - 1 with (s, t) = (x, y) / (n - 1), heights z = x, normals up; 32-bit
// indexes, two triangles a cell.
zuTerrainMesh Grid(int n) {
  zuTerrainMesh mesh;
  mesh.verts.SetGranularity(4096);
  mesh.indexes.SetGranularity(4096);
  for (int y = 0; y < n; y++) {
    for (int x = 0; x < n; x++) {
      kyDrawVert v{};
      v.position = kyVec3(float(x), float(y), float(x));
      kyPackedUnit::Pack(kyVec3(0, 0, 1), v.packedNormal, v.normalSign);
      SetTexCoords(v, float(x) / float(n - 1), float(y) / float(n - 1));
      mesh.verts.Append(v);
    }
  }
  for (int y = 0; y + 1 < n; y++) {
    for (int x = 0; x + 1 < n; x++) {
      const uint32_t a = uint32_t(y * n + x), b = a + 1, c = a + uint32_t(n), d = c + 1;
      for (uint32_t i : {a, d, b, a, c, d}) mesh.indexes.Append(i);
    }
  }
  return mesh;
}

typedef std::tuple<float, float, float> point_t;
point_t Point(const kyVec3& p) { return point_t(p.x, p.y, p.z); }

}  // namespace

TEST(EditMesh, TheAreaTakesEveryTriangleItTouchesWithCoordinatesRelativeToIt) {
  const zuTerrainMesh terrain = Grid(5);  // (s, t) in steps of 0.25
  zuTerrainMesh edit, flat;
  // The area's lower edges lie on a grid line: the cells below and left touch it and come along.
  const zuSurfaceTree::stampArea_t area = {0.5f, 0.5f, 0.625f, 0.625f};
  ASSERT_TRUE(CollectEditMeshes(terrain, area, edit, flat));
  // Cells (1..2, 1..2): four cells, eight triangles, nine vertexes, each once.
  EXPECT_EQ(edit.indexes.Num(), 8 * 3);
  EXPECT_EQ(edit.verts.Num(), 9);
  EXPECT_EQ(flat.verts.Num(), 9);
  EXPECT_EQ(flat.indexes.Num(), edit.indexes.Num());
  for (int i = 0; i < edit.indexes.Num(); i++) EXPECT_EQ(edit.indexes[i], flat.indexes[i]);
  // The first triangle met is cell (1, 1)'s first: its corners in order, numbered as met.
  EXPECT_EQ(edit.indexes[0], 0u);
  EXPECT_EQ(edit.indexes[1], 1u);
  EXPECT_EQ(edit.indexes[2], 2u);
  EXPECT_TRUE(edit.verts[0].position.Compare(kyVec3(1, 1, 1)));
  // (s, t) = 0.25 lies 2 area widths (0.125) before the area's start.
  EXPECT_FLOAT_EQ(edit.verts[0].GetTexCoordS(), -2.0f);
  EXPECT_FLOAT_EQ(edit.verts[1].GetTexCoordS(), 0.0f);  // vertex (2, 2): on the area's corner
  EXPECT_FLOAT_EQ(edit.verts[1].GetTexCoordT(), 0.0f);
  EXPECT_TRUE(flat.verts[1].position.Compare(kyVec3(0.5f, 0.5f, 0)));
  EXPECT_FLOAT_EQ(flat.verts[1].GetTexCoordS(), 0.5f);

  zuTerrainMesh none, noneFlat;
  EXPECT_FALSE(CollectEditMeshes(terrain, {2.0f, 2.0f, 3.0f, 3.0f}, none, noneFlat));
  EXPECT_EQ(none.verts.Num(), 0);
  EXPECT_EQ(noneFlat.indexes.Num(), 0);
}

TEST(EditMesh, CoordinatesFarOutsideTheAreaSaturateOnTheirSide) {
  kyDrawVert v{};
  SetTexCoords(v, 20.0f, -20.0f);
  EXPECT_EQ(v.texCoord[0], 32767);
  EXPECT_EQ(v.texCoord[1], -32768);
  SetTexCoords(v, 0.5f, -0.25f);
  EXPECT_FLOAT_EQ(v.GetTexCoordS(), 0.5f);
  EXPECT_FLOAT_EQ(v.GetTexCoordT(), -0.25f);
}

TEST(EditMesh, OverlaySurfacesOfABigTerrainFitSixteenBitsAndKeepEveryTriangle) {
  kyFrameworkTestEnv env;
  const zuTerrainMesh terrain = Grid(300);  // 90,000 vertexes
  kyRenderModelStatic model;
  model.InitEmpty("overlay");
  const int pieces = AddOverlaySurfaces(&model, 2, nullptr, terrain, 3.0f, [](const kyDrawVert& v, float st[2]) {
    st[0] = v.position.x * 0.001f;
    st[1] = 0.5f;
  });
  EXPECT_EQ(pieces, 2);
  ASSERT_EQ(model.NumSurfaces(), pieces);
  // Every triangle of the terrain, raised 3 along its normal (+z), and nothing else.
  std::multiset<std::tuple<point_t, point_t, point_t>> expected, got;
  for (int i = 0; i < terrain.indexes.Num(); i += 3) {
    kyVec3 p[3];
    for (int k = 0; k < 3; k++) p[k] = terrain.verts[int(terrain.indexes[i + k])].position + kyVec3(0, 0, 3);
    expected.insert({Point(p[0]), Point(p[1]), Point(p[2])});
  }
  for (int s = 0; s < model.NumSurfaces(); s++) {
    const modelSurface_t* surface = model.Surface(s);
    EXPECT_EQ(surface->surfaceId, 2);
    const triSurface_t* tri = surface->geometry;
    EXPECT_LE(tri->numVerts, 65535);
    for (int i = 0; i < tri->numIndexes; i += 3) {
      for (int k = 0; k < 3; k++) ASSERT_LT(tri->indexes[i + k], tri->numVerts);
      got.insert({Point(tri->verts[tri->indexes[i]].position), Point(tri->verts[tri->indexes[i + 1]].position),
                  Point(tri->verts[tri->indexes[i + 2]].position)});
    }
    for (int v = 0; v < tri->numVerts; v++) {
      EXPECT_NEAR(tri->verts[v].GetTexCoordS(), (tri->verts[v].position.x) * 0.001f, 1.0f / 4096.0f);
      EXPECT_TRUE(tri->bounds.ContainsPoint(tri->verts[v].position));
    }
  }
  EXPECT_TRUE(got == expected);
}
