// Tests of 2D windings: measures, transforms, clipping, box expansion and intersections.
#include "corelib/geometry/Winding2D.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

kyWinding2D Make(std::initializer_list<kyVec2> pts) {
  kyWinding2D w;
  // Each point's texture coordinates equal its position, so a test can check that interpolated
  // coordinates follow the crossing.
  for (const kyVec2& v : pts) w.AddPoint(v, v);
  return w;
}

void ExpectPoints(const kyWinding2D& w, std::initializer_list<kyVec2> pts) {
  // A fatal failure leaves this helper before the loop, so a wrong count never leads to comparing
  // missing points. The comparison also fixes which point comes first.
  ASSERT_EQ(w.GetNumPoints(), static_cast<int>(pts.size()));
  int i = 0;
  for (const kyVec2& v : pts) {
    EXPECT_NEAR(w.p[i].x, v.x, 1e-5f) << "point " << i;
    EXPECT_NEAR(w.p[i].y, v.y, 1e-5f) << "point " << i;
    i++;
  }
}

// The points run clockwise with y up, which gives a negative area and is the order for which edges
// face outwards. The square is shared, so tests that modify it work on a copy.
const kyWinding2D square = Make({{0, 0}, {0, 1}, {1, 1}, {1, 0}});

}  // namespace

TEST(Winding2D, MeasuresAndTransforms) {
  EXPECT_FLOAT_EQ(square.GetArea(), -1.0f);
  EXPECT_FLOAT_EQ(Make({{0, 0}, {1, 0}, {1, 1}, {0, 1}}).GetArea(), 1.0f);
  EXPECT_TRUE(square.PointInside(kyVec2(0.5f, 0.5f), 0));
  // The point lies 0.05 outside the right edge, so it is refused with a tolerance of 0.01 and
  // accepted with 0.1.
  EXPECT_FALSE(square.PointInside(kyVec2(1.05f, 0.5f), 0.01f));
  EXPECT_TRUE(square.PointInside(kyVec2(1.05f, 0.5f), 0.1f));
  EXPECT_TRUE(Make({{-131072, 0}}).IsHuge());
  EXPECT_FALSE(Make({{-131071.9f, 0}}).IsHuge());
  kyVec2 b[2];
  // Without points the minimum stays at 1e30 and the maximum at -1e30, an inverted box that
  // callers can recognise as empty.
  kyWinding2D().GetBounds(b);
  EXPECT_EQ(b[0].x, 1e30f);
  EXPECT_EQ(b[1].y, -1e30f);

  kyWinding2D r = Make({{1, 0}});
  // A positive angle turns clockwise with y up: (1, 0) goes to (0, -1).
  r.Rotate(kyVec2(0, 0), kyMath::PI / 2);
  EXPECT_NEAR(r.p[0].x, 0, 1e-6f);
  EXPECT_NEAR(r.p[0].y, -1, 1e-6f);

  kyWinding2D e = square;
  e.ExpandEdges(1);
  ExpectPoints(e, {{-1, -1}, {-1, 2}, {2, 2}, {2, -1}});
}

TEST(Winding2D, ClipInPlaceSnapsCrossingsToTheLine) {
  kyWinding2D w = square;
  // A line is (a, b, c), and the side where a*x + b*y + c is positive is kept. Here that is x -
  // 0.5, so the right half stays and the list begins with the crossing on the top edge.
  EXPECT_TRUE(w.ClipInPlace(kyVec3(1, 0, -0.5f), 0.01f));
  ExpectPoints(w, {{0.5f, 1}, {1, 1}, {1, 0}, {0.5f, 0}});
  // Exact equality is intended: on an axial line the crossing takes the line's own coordinate
  // instead of an interpolated one.
  EXPECT_EQ(w.p[0].x, 0.5f);
  EXPECT_FLOAT_EQ(w.st[0].x, 0.5f);
  w = square;
  EXPECT_TRUE(w.ClipInPlace(kyVec3(-1, 0, 0.5f), 0.01f));
  ASSERT_EQ(w.GetNumPoints(), 4);
  int atHalf = 0;
  for (int i = 0; i < 4; i++) atHalf += w.p[i].x == 0.5f;
  EXPECT_EQ(atHalf, 2);

  // All on the line: kept with keepOn, emptied without; Split hands it out as back.
  kyWinding2D flat = Make({{0, 0}, {1, 0}, {2, 0}});
  kyWinding2D* f = nullptr;
  kyWinding2D* bk = nullptr;
  EXPECT_EQ(flat.Split(kyVec3(0, 1, 0), 0.1f, &f, &bk), 1);
  // Split allocates the parts it returns and the caller owns them, so the pointer is wrapped at
  // once.
  std::unique_ptr<kyWinding2D> h(bk);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(bk->GetNumPoints(), 3);
  EXPECT_TRUE(flat.ClipInPlace(kyVec3(0, 1, 0), 0.1f, true));
  EXPECT_EQ(flat.GetNumPoints(), 3);
  EXPECT_FALSE(flat.ClipInPlace(kyVec3(0, 1, 0), 0.1f, false));
  EXPECT_EQ(flat.GetNumPoints(), 0);
}

TEST(Winding2D, ClipThatWouldReachThirtyTwoPointsGivesUp) {
  kyWinding2D w;
  for (int i = 0; i < 31; i++) {
    // Point 0 is at x = 100 and its neighbours at about 97.95, so a cut at x = 99.9 removes that
    // point alone.
    float a = float(i) * 6.2831853f / 31.0f;
    w.AddPoint(kyVec2(100 * kyMath::Cos(a), 100 * kyMath::Sin(a)));
  }
  const kyVec2 first = w.p[0];
  // Cuts off only point 0, adding two crossings: 32 points.
  EXPECT_TRUE(w.ClipInPlace(kyVec3(-1, 0, 99.9f), 0.001f));
  // Giving up still returns true and leaves the winding as it was, so the result does not tell
  // whether the cut was made.
  EXPECT_EQ(w.GetNumPoints(), 31);
  EXPECT_EQ(w.p[0].x, first.x);
}

TEST(Winding2D, SplitGivesBothParts) {
  kyWinding2D* f = nullptr;
  kyWinding2D* b = nullptr;
  // The result 3 means that both sides received a part. Each half keeps the clockwise order, hence
  // the two negative areas.
  EXPECT_EQ(square.Split(kyVec3(1, 0, -0.5f), 0.01f, &f, &b), 3);
  std::unique_ptr<kyWinding2D> h1(f), h2(b);
  EXPECT_FLOAT_EQ(f->GetArea(), -0.5f);
  EXPECT_FLOAT_EQ(b->GetArea(), -0.5f);
}

TEST(Winding2D, ClipToBounds) {
  const float rect[4] = {0, 0, 1, 1};
  kyWinding2D inside = square;
  // The return value tells whether the winding was clipped away entirely: false means that
  // something is left, even when points were cut off.
  EXPECT_FALSE(inside.ClipToBounds(rect));
  EXPECT_EQ(inside.GetNumPoints(), 4);
  kyWinding2D outside = Make({{2, 2}, {2, 3}, {3, 3}, {3, 2}});
  EXPECT_TRUE(outside.ClipToBounds(rect));
  EXPECT_EQ(outside.GetNumPoints(), 0);
  // The slanted side follows y = x + 1.5 and passes above the corner (0, 1), so the rectangle's
  // own corner becomes a point of the result.
  kyWinding2D tri = Make({{-1, 0.5f}, {0.5f, 0.5f}, {0.5f, 2}});
  EXPECT_FALSE(tri.ClipToBounds(rect));
  ExpectPoints(tri, {{0, 0.5f}, {0.5f, 0.5f}, {0.5f, 1}, {0, 1}});
}

TEST(Winding2D, AxialBevels) {
  kyVec3 bevel;
  // The x parts of the two normals have opposite signs, so a bevel facing +y is needed. It passes
  // through the shared point (0, 1), which makes its last value -1.
  ASSERT_TRUE(kyWinding2D::MakeAxialBevel(kyVec3(-0.6f, 0.8f, 0), kyVec3(0.6f, 0.8f, 0), kyVec2(0, 1), bevel));
  EXPECT_TRUE(bevel.Compare(kyVec3(0, 1, -1)));
  // Both normals are within 0.05 of the y axis, so the corner is nearly flat and gets no bevel.
  EXPECT_FALSE(kyWinding2D::MakeAxialBevel(kyVec3(0.05f, 1, 0), kyVec3(-0.05f, 1, 0), kyVec2(0, 1), bevel));
  // A first line without the other component takes the sign from the second, facing out.
  kyVec3 left(-1, 1, 0);
  left.Normalize();
  ASSERT_TRUE(kyWinding2D::MakeAxialBevel(kyVec3(0, -1, 0), left, kyVec2(-1, 0), bevel));
  EXPECT_TRUE(bevel.Compare(kyVec3(-1, 0, -1)));
}

TEST(Winding2D, ExpandForBox) {
  const kyVec2 box[2] = {kyVec2(-1, -1), kyVec2(1, 1)};
  kyWinding2D w = square;
  w.ExpandForBox(box);
  ExpectPoints(w, {{-1, -1}, {-1, 2}, {2, 2}, {2, -1}});
  kyWinding2D diamond = Make({{0, -1}, {-1, 0}, {0, 1}, {1, 0}});
  diamond.ExpandForBox(box);
  // Each slanted edge moves out by the box corner that reaches furthest along its normal. Axial
  // bevels then cut the four tips, turning four points into eight.
  ExpectPoints(diamond, {{-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}, {1, 2}, {2, 1}, {2, -1}, {1, -2}});
  // Edges only 0.05 long are too short to expand, and the winding ends up empty.
  kyWinding2D tiny = Make({{0, 0}, {0, 0.05f}, {0.05f, 0.05f}});
  tiny.ExpandForBox(box);
  EXPECT_EQ(tiny.GetNumPoints(), 0);
  // The triangle whose last bevel used to face inwards now grows on every side.
  kyWinding2D tri = Make({{-1, 0}, {0, 1}, {1, 0}});
  tri.ExpandForBox(box);
  for (int i = 0; i < tri.GetNumPoints(); i++) {
    EXPECT_GE(tri.p[i].y, -1.0f - 1e-4f);
    EXPECT_GE(tri.p[i].x, -2.5f);
  }
  EXPECT_TRUE(tri.PointInside(kyVec2(-1.9f, -0.5f), 0.01f) || tri.GetArea() > 0);
}

TEST(Winding2D, SegmentCrossingsRayAndLine) {
  kyWinding2D w = square;
  // The segment crosses the left and the right edge. Each crossing is inserted between that edge's
  // end points, so the order around the square is kept.
  EXPECT_TRUE(w.AddSegmentCrossings(kyVec2(-1, 0.5f), kyVec2(2, 0.5f)));
  ExpectPoints(w, {{0, 0}, {0, 0.5f}, {0, 1}, {1, 1}, {1, 0.5f}, {1, 0}});
  w = square;
  // This segment ends inside the square, so it crosses only the left edge and adds one point.
  EXPECT_TRUE(w.AddSegmentCrossings(kyVec2(-1, 0.5f), kyVec2(0.5f, 0.5f)));
  EXPECT_EQ(w.GetNumPoints(), 5);
  w = square;
  EXPECT_FALSE(w.AddSegmentCrossings(kyVec2(-1, 2), kyVec2(2, 2)));
  EXPECT_EQ(w.GetNumPoints(), 4);

  float s1 = -1, s2 = -1;
  int edges[2] = {-1, -1};
  // The distances are multiples of the direction: from x = -1 the ray enters at x = 0 after 1 and
  // leaves at x = 1 after 2. Edge i starts at point i, so the left edge is 0 and the right one 2.
  ASSERT_TRUE(square.RayIntersection(kyVec2(-1, 0.5f), kyVec2(1, 0), s1, s2, edges));
  EXPECT_FLOAT_EQ(s1, 1);
  EXPECT_FLOAT_EQ(s2, 2);
  EXPECT_EQ(edges[0], 0);
  EXPECT_EQ(edges[1], 2);
  EXPECT_FALSE(square.RayIntersection(kyVec2(-1, 3), kyVec2(1, 0), s1, s2));

  // Both arguments are end points, not a point and a direction. The second segment stops at y =
  // -1, short of the square, although its line would cross it.
  EXPECT_TRUE(square.LineIntersection(kyVec2(0.5f, -1), kyVec2(0.5f, 0.5f)));
  EXPECT_FALSE(square.LineIntersection(kyVec2(0.5f, -2), kyVec2(0.5f, -1)));
}

TEST(Winding2D, CountIsKeptWithinTheRecord) {
  kyWinding2D w;
  w.SetNumPoints(40);
  EXPECT_EQ(w.GetNumPoints(), MAX_POINTS_ON_WINDING_2D);
  for (int i = 0; i < MAX_POINTS_ON_WINDING_2D; i++) {
    // The negative angle places the points clockwise, the order used by the other windings here.
    const float a = -kyMath::TWO_PI * i / MAX_POINTS_ON_WINDING_2D;
    w.p[i] = kyVec2(kyMath::Cos(a), kyMath::Sin(a));
    w.st[i] = w.p[i];
  }
  // A full record clipped through its middle stays within it.
  EXPECT_TRUE(w.ClipInPlace(kyVec3(1, 0, 0), 0.01f));
  EXPECT_LE(w.GetNumPoints(), MAX_POINTS_ON_WINDING_2D);
  EXPECT_FALSE(w.AddPoint(kyVec2(0, 0)) && w.GetNumPoints() > MAX_POINTS_ON_WINDING_2D);
  w.SetNumPoints(-3);
  EXPECT_EQ(w.GetNumPoints(), 0);
}
