// Tests of triangle surfaces: edge structure, connectivity, plane and ray queries.
#include "corelib/geometry/Surface.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

// Fills the protected lists from literals and gives read access to the edge structure, so that
// tests can check its raw numbers.
class TestSurface : public kySurface {
public:
  TestSurface(std::initializer_list<kyVec3> points, std::initializer_list<int> tris) {
    for (const kyVec3& p : points) {
      kyDrawVert v{};
      v.position = p;
      verts.Append(v);
    }
    for (int i : tris) indexes.Append(static_cast<uint16_t>(i));
    // Has to run last, since the edges are worked out from the finished index list.
    GenerateEdgeIndexes();
  }
  const kyList<surfaceEdge_t>& Edges() const { return edges; }
  const kyList<int>& EdgeIndexes() const { return edgeIndexes; }
};

// Tetrahedron with outward normals under n = (p0 - p1) x (p2 - p1).
TestSurface Tetrahedron(bool closed = true) {
  if (closed) {
    return TestSurface({kyVec3(0, 0, 0), kyVec3(1, 0, 0), kyVec3(0, 1, 0), kyVec3(0, 0, 1)},
                       {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2});
  }
  // Leaving out the slanted face opens the surface: its three edges then have a triangle on one
  // side only.
  return TestSurface({kyVec3(0, 0, 0), kyVec3(1, 0, 0), kyVec3(0, 1, 0), kyVec3(0, 0, 1)}, {0, 1, 2, 0, 3, 1, 0, 2, 3});
}

TEST(Surface, OneTriangleEdges) {
  const TestSurface s({kyVec3(0, 0, 0), kyVec3(1, 0, 0), kyVec3(0, 1, 0)}, {0, 1, 2});
  ASSERT_EQ(s.Edges().Num(), 4);
  // Each row is two vertices, then two triangles, with -1 for no triangle. Edge 0 is a
  // placeholder, because references carry a direction in their sign and 0 has none.
  const int expected[4][4] = {{0, 0, 0, 0}, {0, 1, 0, -1}, {1, 2, 0, -1}, {0, 2, -1, 0}};
  for (int e = 0; e < 4; e++) {
    EXPECT_EQ(s.Edges()[e].verts[0], expected[e][0]) << e;
    EXPECT_EQ(s.Edges()[e].verts[1], expected[e][1]) << e;
    EXPECT_EQ(s.Edges()[e].tris[0], expected[e][2]) << e;
    EXPECT_EQ(s.Edges()[e].tris[1], expected[e][3]) << e;
  }
  EXPECT_EQ(s.EdgeIndexes()[0], 1);
  EXPECT_EQ(s.EdgeIndexes()[1], 2);
  // The triangle walks its last edge from 2 to 0, but the edge is stored as 0-2. The reference is
  // therefore negative and the triangle sits in the second slot.
  EXPECT_EQ(s.EdgeIndexes()[2], -3);
}

TEST(Surface, SharedEdgeFindEdgeAndConnectivity) {
  const TestSurface s({kyVec3(0, 0, 0), kyVec3(1, 0, 0), kyVec3(0, 1, 0), kyVec3(1, 1, 0)}, {0, 1, 2, 2, 1, 3});
  EXPECT_EQ(s.Edges()[2].tris[0], 0);
  // Triangles are named by the position of their first index, so the second triangle is 3, not 1.
  EXPECT_EQ(s.Edges()[2].tris[1], 3);
  EXPECT_EQ(s.EdgeIndexes()[3], -2);
  EXPECT_EQ(s.FindEdge(1, 2), 2);
  EXPECT_EQ(s.FindEdge(2, 1), -2);
  // Zero, the placeholder's number, means that no edge joins the two vertices.
  EXPECT_EQ(s.FindEdge(0, 3), 0);
  EXPECT_TRUE(s.IsConnected());

  const TestSurface apart({kyVec3(0, 0, 0), kyVec3(1, 0, 0), kyVec3(0, 1, 0), kyVec3(5, 0, 0), kyVec3(6, 0, 0),
                           kyVec3(5, 1, 0)},
                          {0, 1, 2, 3, 4, 5});
  EXPECT_FALSE(apart.IsConnected());
  // A surface without triangles counts as not connected.
  const TestSurface empty({}, {});
  EXPECT_FALSE(empty.IsConnected());
}

TEST(Surface, PolytopeNeedsClosedOutwardSurface) {
  EXPECT_TRUE(Tetrahedron().IsPolytope());
  EXPECT_FALSE(Tetrahedron(false).IsPolytope());
  EXPECT_TRUE(Tetrahedron().IsConnected());
}

TEST(Surface, PlaneSideAndDistance) {
  const TestSurface t = Tetrahedron();
  EXPECT_EQ(t.PlaneSide(kyPlane(1, 0, 0, -0.5f)), kyPlane::SIDE_CROSS);
  EXPECT_EQ(t.PlaneSide(kyPlane(1, 0, 0, 2)), kyPlane::SIDE_FRONT);
  EXPECT_EQ(t.PlaneSide(kyPlane(1, 0, 0, -2)), kyPlane::SIDE_BACK);
  // The corners are up to 0.05 off the plane on both sides, yet within the default epsilon, so
  // this is on the plane and not a crossing.
  const TestSurface flat({kyVec3(0, 0, 0.05f), kyVec3(1, 0, 0), kyVec3(0, 1, -0.05f)}, {0, 1, 2});
  EXPECT_EQ(flat.PlaneSide(kyPlane(0, 0, 1, 0)), kyPlane::SIDE_ON);
  const TestSurface empty({}, {});
  EXPECT_EQ(empty.PlaneSide(kyPlane(0, 0, 1, 0)), kyPlane::SIDE_ON);
  // With no vertex to measure, the distance keeps the huge value 1e30.
  EXPECT_EQ(empty.PlaneDistance(kyPlane(0, 0, 1, 0)), 1e30f);
  EXPECT_EQ(t.PlaneDistance(kyPlane(1, 0, 0, 0)), 0.0f);  // a vertex on the plane
  EXPECT_FLOAT_EQ(t.PlaneDistance(kyPlane(1, 0, 0, 2)), 2.0f);
  // The vertices lie between -3 and -2, and the result is the one nearest the plane, with its
  // sign.
  EXPECT_FLOAT_EQ(t.PlaneDistance(kyPlane(1, 0, 0, -3)), -2.0f);
}

TEST(Surface, RayIntersection) {
  const TestSurface t = Tetrahedron();
  float scale;
  // From outside below the z = 0 face going up: enters through it, leaves through the slanted face.
  EXPECT_TRUE(t.RayIntersection(kyVec3(0.2f, 0.2f, -1), kyVec3(0, 0, 1), scale));
  // The base is met at 1 and the slanted face, at z = 1 - 0.2 - 0.2 = 0.6, at 1.6; the smaller
  // scale wins.
  EXPECT_FLOAT_EQ(scale, 1.0f);
  // Culling keeps the face the ray meets from the front (the entry) and passes by the exit.
  EXPECT_TRUE(t.RayIntersection(kyVec3(0.2f, 0.2f, -1), kyVec3(0, 0, 1), scale, true));
  EXPECT_FLOAT_EQ(scale, 1.0f);
  EXPECT_TRUE(t.RayIntersection(kyVec3(0.2f, 0.2f, 2), kyVec3(0, 0, -1), scale, true));
  // Coming down from z = 2, the slanted face at 0.6 is the entry: 2 - 0.6 = 1.4.
  EXPECT_FLOAT_EQ(scale, 1.4f);
  // Nearest in absolute terms: a start just above the base prefers the face just behind it.
  EXPECT_TRUE(t.RayIntersection(kyVec3(0.2f, 0.2f, 0.1f), kyVec3(0, 0, 1), scale));
  // The base is 0.1 behind the start and the slanted face 0.5 ahead, so the negative scale wins.
  // Callers that want only hits ahead must check the sign.
  EXPECT_FLOAT_EQ(scale, -0.1f);
  EXPECT_FALSE(t.RayIntersection(kyVec3(2, 2, -1), kyVec3(0, 0, 1), scale));
  // A miss still writes the scale, so a value from an earlier call does not survive.
  EXPECT_EQ(scale, 1e30f);

  // The base is reached after 1 of the 1.5 units, inside the segment.
  EXPECT_TRUE(t.LineIntersection(kyVec3(0.2f, 0.2f, -1), kyVec3(0.2f, 0.2f, 0.5f)));
  EXPECT_FALSE(t.LineIntersection(kyVec3(0.2f, 0.2f, -1), kyVec3(0.2f, 0.2f, -0.5f)));  // hit beyond the end
  EXPECT_FALSE(t.LineIntersection(kyVec3(0.2f, 0.2f, 5), kyVec3(0.2f, 0.2f, 6)));       // hits behind the start
}

TEST(Surface, OutOfRangeVertexNumbersAreSkipped) {
  // Index 7 has no vertex in a list of three. The ray goes through the area that corners 0, 1 and
  // 2 would cover, so the miss comes from skipping the triangle, not from aiming past it.
  const TestSurface bad({kyVec3(0, 0, 0), kyVec3(1, 0, 0), kyVec3(0, 1, 0)}, {0, 1, 7});
  float scale;
  EXPECT_FALSE(bad.RayIntersection(kyVec3(0.2f, 0.2f, -1), kyVec3(0, 0, 1), scale));
  EXPECT_FALSE(bad.IsPolytope());
}

}  // namespace
