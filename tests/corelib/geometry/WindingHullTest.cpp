// Tests of winding hulls, merging, point, ray and segment tests and fan triangulation.
#include <gtest/gtest.h>

#include <memory>

#include "corelib/geometry/Winding.h"

namespace {

// Clears the count first, so a winding can be refilled for the next case without keeping old
// points.
void SetPoints(kyWinding& w, std::initializer_list<kyVec3> pts) {
  w.SetPointCount(0);
  for (const kyVec3& v : pts) w.AddPoint(v);
}

void ExpectPoints(const kyWinding& w, std::initializer_list<kyVec3> pts) {
  // ASSERT leaves only this helper, not the calling test; it keeps the loop from indexing past the
  // points of w.
  ASSERT_EQ(w.GetNumPoints(), static_cast<int>(pts.size()));
  int i = 0;
  for (const kyVec3& v : pts) {
    EXPECT_TRUE(w[i].ToVec3().Compare(v, 1e-5f)) << "point " << i << ": " << w[i].x << " " << w[i].y << " " << w[i].z;
    i++;
  }
}

const kyVec3 up(0, 0, 1);

}  // namespace

TEST(WindingHull, PointOutsideReplacesTheEdgesThatSeeIt) {
  kyWinding w;
  SetPoints(w, {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}});
  // Only the top edge, (0,1) to (1,1), sees a point at y = 2. It gives way to the new point, which
  // comes first in the result, followed by the old corners from (1,1) round to (0,1).
  w.AddToHull(kyVec3(0.5f, 2, 0), up, 0.01f);
  ExpectPoints(w, {{0.5f, 2, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}});
  // Inside, and within epsilon of the boundary: nothing changes.
  SetPoints(w, {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}});
  w.AddToHull(kyVec3(0.5f, 0.5f, 0), up, 0.01f);
  w.AddToHull(kyVec3(0.5f, 1.005f, 0), up, 0.01f);
  EXPECT_EQ(w.GetNumPoints(), 4);
}

TEST(WindingHull, SmallWindingsGrowFromNothing) {
  // A heap winding without storage gets room for its first points.
  kyWinding w;
  w.AddToHull(kyVec3(0, 0, 0), up, 0.01f);
  w.AddToHull(kyVec3(0.001f, 0, 0), up, 0.01f);
  EXPECT_EQ(w.GetNumPoints(), 1);
  w.AddToHull(kyVec3(1, 0, 0), up, 0.01f);
  EXPECT_EQ(w.GetNumPoints(), 2);
  w.AddToHull(kyVec3(2, 0, 0), up, 0.01f);  // on their line
  EXPECT_EQ(w.GetNumPoints(), 2);
  // (p - p0) x (p1 - p0) = (0,1,0) x (1,0,0) = (0,0,-1): inserted between the two.
  w.AddToHull(kyVec3(0, 1, 0), up, 0.01f);
  ExpectPoints(w, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
  kyWinding v;
  SetPoints(v, {{0, 0, 0}, {1, 0, 0}});
  // Here (0,-1,0) x (1,0,0) = (0,0,1), along the normal instead of against it, so the point goes
  // after the two and not between them.
  v.AddToHull(kyVec3(0, -1, 0), up, 0.01f);
  ExpectPoints(v, {{0, 0, 0}, {1, 0, 0}, {0, -1, 0}});
}

TEST(WindingHull, WindingFormAddsEveryPointWithTrueDistance) {
  kyWinding w, other;
  SetPoints(w, {{0, 10, 0}, {10, 10, 0}, {10, 0, 0}, {0, 0, 0}});
  SetPoints(other, {{5, 10.05f, 0}, {5, 20, 0}});
  // The first point is 0.05 above an edge 10 long. An edge normal left as long as the edge would
  // measure 0.5, above the 0.1 epsilon, and the point would be added; it stays out only with a
  // true distance.
  w.AddToHull(&other, up, 0.1f);
  // The first point is within 0.1 of the top edge; the second grows the hull.
  ExpectPoints(w, {{5, 20, 0}, {10, 10, 0}, {10, 0, 0}, {0, 0, 0}, {0, 10, 0}});
  w.AddToHull(nullptr, up, 0.1f);
  EXPECT_EQ(w.GetNumPoints(), 5);
  kyWinding empty;
  // Unlike the form for a single point, the winding form does not start a hull from nothing.
  empty.AddToHull(&other, up, 0.1f);
  EXPECT_EQ(empty.GetNumPoints(), 0);
}

TEST(WindingMerge, SquaresSharingAnEdgeMerge) {
  kyWinding a, b;
  SetPoints(a, {{0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {0, 0, 0}});
  SetPoints(b, {{1, 1, 0}, {2, 1, 0}, {2, 0, 0}, {1, 0, 0}});
  // The result is a new winding owned by the caller, or null. With false, the corners (1,1) and
  // (1,0) are dropped because they lie on straight lines after the join; with true they stay,
  // giving 4 + 4 - 2 = 6 points.
  std::unique_ptr<kyWinding> m(a.MergeWith(&b, up, false));
  ASSERT_NE(m, nullptr);
  ExpectPoints(*m, {{0, 0, 0}, {0, 1, 0}, {2, 1, 0}, {2, 0, 0}});
  std::unique_ptr<kyWinding> all(a.MergeWith(&b, up, true));
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->GetNumPoints(), 6);

  SetPoints(b, {{1.15f, 1, 0}, {2, 1, 0}, {2, 0, 0}, {1.15f, 0, 0}});
  EXPECT_EQ(a.MergeWith(&b, up, false), nullptr);
  SetPoints(b, {{1.05f, 1, 0}, {2, 1, 0}, {2, 0, 0}, {1.05f, 0, 0}});
  std::unique_ptr<kyWinding> near(a.MergeWith(&b, up, false));
  EXPECT_NE(near, nullptr);

  // A join that would be concave gives no winding.
  SetPoints(b, {{1, 1, 0}, {2, 3, 0}, {2, 0, 0}, {1, 0, 0}});
  EXPECT_EQ(a.MergeWith(&b, up, false), nullptr);
}

TEST(WindingTests, PointInsideRayAndSegment) {
  kyWinding sq;
  sq.BaseForPlane(up, 0, 1);
  const kyPlane plane = sq.GetPlane();
  EXPECT_TRUE(sq.PointInside(up, kyVec3(0, 0, 0), 0));
  // The point is 0.05 outside the edge x = 1, so the answer turns on whether epsilon is 0.1 or
  // 0.01.
  EXPECT_TRUE(sq.PointInside(up, kyVec3(1.05f, 0, 0), 0.1f));
  EXPECT_FALSE(sq.PointInside(up, kyVec3(1.05f, 0, 0), 0.01f));

  float scale = -1;
  EXPECT_TRUE(sq.RayIntersection(plane, kyVec3(0, 0, 5), kyVec3(0, 0, -1), scale, false));
  EXPECT_FLOAT_EQ(scale, 5);
  // Culling keeps rays that arrive at the front (the side the normal faces) and rejects those
  // from behind, as for segments.
  EXPECT_TRUE(sq.RayIntersection(plane, kyVec3(0, 0, 5), kyVec3(0, 0, -1), scale, true));
  EXPECT_FLOAT_EQ(scale, 5);
  EXPECT_FALSE(sq.RayIntersection(plane, kyVec3(0, 0, -5), kyVec3(0, 0, 1), scale, true));
  EXPECT_TRUE(sq.RayIntersection(plane, kyVec3(0, 0, -5), kyVec3(0, 0, 1), scale, false));
  EXPECT_FLOAT_EQ(scale, 5);
  EXPECT_FALSE(sq.RayIntersection(plane, kyVec3(3, 0, 5), kyVec3(0, 0, -1), scale, false));

  EXPECT_TRUE(sq.LineIntersection(plane, kyVec3(0, 0, 5), kyVec3(0, 0, -5), false));
  EXPECT_TRUE(sq.LineIntersection(plane, kyVec3(0, 0, 5), kyVec3(0, 0, -5), true));
  EXPECT_FALSE(sq.LineIntersection(plane, kyVec3(0, 0, -5), kyVec3(0, 0, 5), true));
  EXPECT_FALSE(sq.LineIntersection(plane, kyVec3(0, 0, 5), kyVec3(0, 0, 1), false));
  EXPECT_FALSE(sq.LineIntersection(plane, kyVec3(3, 0, 5), kyVec3(3, 0, -5), false));
}

TEST(WindingTests, InsertPointOnEdgeOnlyAwayFromCorners) {
  kyWinding w;
  SetPoints(w, {{0, 0, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}});
  const kyPlane plane(0, 0, 1, 0);
  int spot = -1;
  // The point is 0.05 off the edge x = 0 and enters the winding moved onto it, as (0,1,0). The
  // spot is its index, between points 0 and 1 of the old order.
  EXPECT_TRUE(w.InsertPointOnEdge(kyVec3(0.05f, 1, 0), plane, 0.1f, &spot));
  EXPECT_EQ(spot, 1);
  ExpectPoints(w, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}});
  // On the top edge, but 0.05 from the corner (2,2), within epsilon, so no point is added.
  EXPECT_FALSE(w.InsertPointOnEdge(kyVec3(1.95f, 2, 0), plane, 0.1f));
  EXPECT_FALSE(w.InsertPointOnEdge(kyVec3(1, 2, 0.5f), plane, 0.1f));
  EXPECT_EQ(w.GetNumPoints(), 5);
}

TEST(WindingTests, TriangulateFanCases) {
  int idx[3 * 8];
  kyWinding w;
  SetPoints(w, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
  ASSERT_EQ(w.TriangulateFan(idx, 0.1f), 6);
  EXPECT_EQ(std::vector<int>(idx, idx + 6), (std::vector<int>{0, 1, 2, 0, 2, 3}));
  SetPoints(w, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  ASSERT_EQ(w.TriangulateFan(idx, 0.1f), 3);
  EXPECT_EQ(std::vector<int>(idx, idx + 3), (std::vector<int>{0, 1, 2}));
  SetPoints(w, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  // All points lie on one line, so no corner can serve as the centre of the fan. Index 4, one past
  // the last point, stands for a centre the caller must supply, and each of the four edges makes a
  // triangle with it: 4 * 3 = 12.
  ASSERT_EQ(w.TriangulateFan(idx, 0.1f), 12);
  EXPECT_EQ(std::vector<int>(idx, idx + 12), (std::vector<int>{4, 0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0}));
  // Fewer than three points make no triangles rather than a negative count.
  SetPoints(w, {{0, 0, 0}, {1, 0, 0}});
  EXPECT_EQ(w.TriangulateFan(idx, 0.1f), 0);
}
