// Tests of winding storage, measures, checks, clipping and splitting.
#include "corelib/geometry/Winding.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/TestDoubles.h"

namespace {

void SetPoints(kyWinding& w, std::initializer_list<kyVec3> pts) {
  w.SetPointCount(0);
  for (const kyVec3& v : pts) w.AddPoint(v);
}

void ExpectPoint(const kyVec5& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

// Unit square in z = 0 with texture coordinates equal to its x and y.
void UnitSquare(kyWinding& w) {
  w.SetPointCount(0);
  w.AddPoint(kyVec5(0, 0, 0, 0, 0));
  w.AddPoint(kyVec5(1, 0, 0, 1, 0));
  w.AddPoint(kyVec5(1, 1, 0, 1, 1));
  w.AddPoint(kyVec5(0, 1, 0, 0, 1));
}

}  // namespace

TEST(Winding, HeapStorageGrowsInStepsOfFourAndKeepsPoints) {
  kyWinding w;
  EXPECT_EQ(w.GetAllocedSize(), 0);
  SetPoints(w, {{1, 2, 3}, {4, 5, 6}});
  EXPECT_EQ(w.GetAllocedSize(), 4);
  // Sizes round up to a multiple of four: 2 points took 4, 5 take 8, and asking for 8 adds
  // nothing. The true argument carries the old points over.
  w.ReAllocate(5, true);
  EXPECT_EQ(w.GetAllocedSize(), 8);
  ExpectPoint(w[1], 4, 5, 6);
  w.ReAllocate(8, true);
  EXPECT_EQ(w.GetAllocedSize(), 8);
  w.Clear();
  EXPECT_EQ(w.GetNumPoints(), 0);
  EXPECT_EQ(w.GetAllocedSize(), 0);
}

TEST(FixedWinding, RefusesMoreThanSixtyFourPointsWithWarning) {
  // The recorded output is shared by the tests, so it is emptied before its exact text is
  // compared.
  kyTestEnv::common.Clear();
  kyFixedWinding w;
  w.SetPointCount(64);
  EXPECT_EQ(kyTestEnv::common.printed, "");
  EXPECT_FALSE(w.ReAllocate(65, true));
  EXPECT_EQ(kyTestEnv::common.printed, "WARNING: kyFixedWinding -> MAX_POINTS_ON_WINDING overflowed\n");
  w.SetPointCount(65);
  EXPECT_EQ(w.GetNumPoints(), 64);
  // A full fixed winding leaves an insertion alone instead of writing past its array.
  w.insertPoint(kyVec3(1, 1, 1), 0);
  EXPECT_EQ(w.GetNumPoints(), 64);
}

TEST(GrowingWinding, MovesToHeapAndReturnsToBuiltInArrayOnClear) {
  kyGrowingWinding w;
  for (int i = 0; i < 70; i++) w.AddPoint(kyVec3(float(i), 0, 0));
  EXPECT_EQ(w.GetNumPoints(), 70);
  // Point 65 no longer fits the built-in 64, so the points move to the heap, where 70 rounds up to
  // 72. Points 0 and 69 check both sides of the move.
  EXPECT_EQ(w.GetAllocedSize(), 72);
  ExpectPoint(w[69], 69, 0, 0);
  ExpectPoint(w[0], 0, 0, 0);
  w.Clear();
  EXPECT_EQ(w.GetAllocedSize(), 64);
  EXPECT_EQ(w.GetNumPoints(), 0);
}

TEST(Winding, BaseForPlaneSquareGivesBackItsPlane) {
  kyWinding w;
  w.BaseForPlane(kyVec3(0, 0, 1), 0, 1);
  ASSERT_EQ(w.GetNumPoints(), 4);
  // Seen from the side the normal faces, the corners run clockwise, and GetPlane reads the normal
  // from that order. Turning the normal round must therefore turn the order round, as the second
  // square shows.
  ExpectPoint(w[0], 1, 1, 0);
  ExpectPoint(w[1], 1, -1, 0);
  ExpectPoint(w[2], -1, -1, 0);
  ExpectPoint(w[3], -1, 1, 0);
  EXPECT_TRUE(w.GetPlane().Compare(kyPlane(0, 0, 1, 0)));
  w.BaseForPlane(kyVec3(0, 0, -1), 0, 1);
  ExpectPoint(w[0], 1, -1, 0);
  ExpectPoint(w[1], 1, 1, 0);
  EXPECT_TRUE(w.GetPlane().Compare(kyPlane(0, 0, -1, 0)));
  // A slanted plane comes back with its distance.
  kyVec3 n(1, 2, 3);
  n.Normalize();
  w.BaseForPlane(n, 5, 100);
  EXPECT_TRUE(w.GetPlane().Compare(kyPlane(n, 5), 1e-4f));
}

TEST(Winding, DegenerateWindingsMeasureSafely) {
  kyWinding empty;
  EXPECT_EQ(empty.GetArea(), 0.0f);
  EXPECT_TRUE(empty.GetBoundsByValue().IsCleared());
  EXPECT_EQ(empty.PlaneDistance(kyPlane(0, 0, 1, 0)), 1e30f);
  EXPECT_EQ(empty.PlaneSide(kyPlane(0, 0, 1, 0)), WINDING_SIDE_ON);
  EXPECT_TRUE(empty.IsTiny());
  EXPECT_FALSE(empty.IsHuge());
  EXPECT_EQ(empty.GetRadius(kyVec3(0, 0, 0)), 0.0f);
  kyTestEnv::common.Clear();
  EXPECT_FALSE(empty.Check(true));
  EXPECT_EQ(kyTestEnv::common.printed, "kyWinding::Check: only 0 points.");

  kyWinding line;
  SetPoints(line, {{0, 0, 3}, {1, 0, 3}, {2, 0, 3}});
  // The points span no area, so there is no normal to compute. GetPlane still answers with a plane
  // through them, -z + 3 = 0 at z = 3, while GetNormal gives the zero vector.
  EXPECT_TRUE(line.GetPlane().Compare(kyPlane(0, 0, -1, 3)));
  EXPECT_TRUE(line.GetNormal().Compare(kyVec3(0, 0, 0)));
}

TEST(Winding, PlaneDistanceAndSide) {
  const kyPlane plane(0, 0, 1, 0);
  struct Case {
    // The distance is that of the nearest point with its sign, or 0 as soon as the points lie on
    // both sides: z of -2 and 5 gives 0, not -2.
    float z0, z1, distance;
  } cases[] = {{2, 5, 2}, {-2, -5, -2}, {-2, 5, 0}, {5, -2, 0}};
  for (const Case& c : cases) {
    kyWinding w;
    SetPoints(w, {{0, 0, c.z0}, {1, 0, c.z1}});
    EXPECT_EQ(w.PlaneDistance(plane), c.distance) << c.z0 << " " << c.z1;
  }
  kyWinding w;
  SetPoints(w, {{0, 0, -0.05f}, {1, 0, 0.05f}});
  EXPECT_EQ(w.PlaneSide(plane, 0.1f), WINDING_SIDE_ON);
  SetPoints(w, {{0, 0, -0.2f}, {1, 0, 0.2f}});
  EXPECT_EQ(w.PlaneSide(plane, 0.1f), WINDING_SIDE_CROSS);
  SetPoints(w, {{0, 0, -0.2f}, {1, 0, 0.0f}});
  EXPECT_EQ(w.PlaneSide(plane, 0.1f), WINDING_SIDE_BACK);
}

TEST(Winding, CheckReportsFirstDefect) {
  // A row holds the points and the one message expected, null for a sound winding. An area of 1
  // passes where 0.99 fails. The dented last shape still has an area of 20, so only the dent is
  // reported.
  struct Case {
    std::vector<kyVec3> pts;
    const char* message;
  } cases[] = {
      {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, nullptr},
      {{{0, 0, 0}, {0, 0.99f, 0}, {1, 0.99f, 0}, {1, 0, 0}}, "kyWinding::Check: tiny area: 0.990000"},
      {{{0, 0, 0}, {0, 10, 0}, {131072, 10, 0}, {131072, 0, 0}}, "kyWinding::Check: point 2 outside world X-axis: 131072.000000"},
      {{{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}, {10, 0, 0.05f}}, "kyWinding::Check: edge 3 is degenerate."},
      {{{0, 0, 0}, {0, 10, 0}, {10, 10, 5}, {10, 0, 0}}, "kyWinding::Check: point 2 off plane."},
      {{{0, 0, 0}, {0, 10, 0}, {2, 2, 0}, {10, 0, 0}}, "kyWinding::Check: non-convex."},
  };
  for (const Case& c : cases) {
    kyWinding w;
    for (const kyVec3& v : c.pts) w.AddPoint(v);
    kyTestEnv::common.Clear();
    EXPECT_EQ(w.Check(true), c.message == nullptr);
    EXPECT_EQ(kyTestEnv::common.printed, c.message ? c.message : "");
    kyTestEnv::common.Clear();
    w.Check(false);
    EXPECT_EQ(kyTestEnv::common.printed, "");
  }
  kyWinding huge;
  // Near 131072 floats are 1/128 apart, so 131071.9 stays below the limit instead of rounding up
  // to it. The limit itself already counts as huge.
  SetPoints(huge, {{131071.9f, 0, 0}});
  EXPECT_FALSE(huge.IsHuge());
  SetPoints(huge, {{0, 131072, 0}});
  EXPECT_TRUE(huge.IsHuge());
}

TEST(Winding, EditingPoints) {
  kyWinding w;
  SetPoints(w, {{0, 0, 0}, {0.05f, 0, 0}, {1, 0, 0}, {1, 1, 0}});
  w.RemoveCoincidentPoints(0.1f);
  ASSERT_EQ(w.GetNumPoints(), 3);
  ExpectPoint(w[1], 1, 0, 0);
  SetPoints(w, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0.01f, 0, 0}});
  // The last point is also compared with the first. Here point 0 goes and the last one, 0.01 away,
  // stays, so the old point 1 becomes the start.
  w.RemoveCoincidentPoints(0.1f);
  ASSERT_EQ(w.GetNumPoints(), 3);
  ExpectPoint(w[0], 1, 0, 0);
  ExpectPoint(w[2], 0.01f, 0, 0);

  SetPoints(w, {{0, 0, 0}, {0, 1, 0}, {0, 2, 0}, {2, 2, 0}, {2, 0, 0}});
  w.RemoveCollinearPoints(kyVec3(0, 0, 1), 0.1f);
  ASSERT_EQ(w.GetNumPoints(), 4);
  ExpectPoint(w[1], 0, 2, 0);

  w.insertPoint(kyVec3(7, 7, 7), w.GetNumPoints());
  ExpectPoint(w[4], 7, 7, 7);
  w.removePoint(0);
  ExpectPoint(w[3], 7, 7, 7);
  EXPECT_THROW(w.insertPoint(kyVec3(0, 0, 0), -1), kyTestFatalError);
  EXPECT_THROW(w.insertPoint(kyVec3(0, 0, 0), w.GetNumPoints() + 1), kyTestFatalError);
  EXPECT_THROW(w.removePoint(w.GetNumPoints()), kyTestFatalError);
  ASSERT_FALSE(kyTestEnv::common.fatalErrors.empty());
  EXPECT_EQ(kyTestEnv::common.fatalErrors.back(), "kyWinding::removePoint: point out of range");

  // Reverse returns a new winding the caller must delete and leaves w as it was, so it can be
  // compared with ReverseSelf, which works in place.
  std::unique_ptr<kyWinding> r(w.Reverse());
  ASSERT_EQ(r->GetNumPoints(), 4);
  ExpectPoint((*r)[0], 7, 7, 7);
  w.ReverseSelf();
  EXPECT_EQ(w[0], (*r)[0]);
  EXPECT_EQ(w[3], (*r)[3]);
}

TEST(WindingClip, ClipKeepsFrontWithSnappedInterpolatedCrossings) {
  kyWinding w;
  UnitSquare(w);
  // Keeps x >= 0.5. The corners at x = 0 are behind; the edges (0,0)-(1,0) and (1,1)-(0,1) each
  // give a crossing, so two points go and two come. Coordinate s is interpolated along with the
  // position.
  EXPECT_TRUE(w.ClipInPlace(kyPlane(1, 0, 0, -0.5f), 0.1f));
  ASSERT_EQ(w.GetNumPoints(), 4);
  ExpectPoint(w[0], 0.5f, 0, 0);
  EXPECT_FLOAT_EQ(w[0].s, 0.5f);
  ExpectPoint(w[1], 1, 0, 0);
  ExpectPoint(w[2], 1, 1, 0);
  ExpectPoint(w[3], 0.5f, 1, 0);
  // Compared exactly, because on a plane along an axis a crossing takes the distance of the plane
  // itself and not a rounded interpolated value.
  EXPECT_EQ(w[3].x, 0.5f);
  EXPECT_FLOAT_EQ(w[3].t, 1.0f);

  // Points within epsilon count as on: nothing is behind, nothing changes.
  UnitSquare(w);
  EXPECT_TRUE(w.ClipInPlace(kyPlane(1, 0, 0, -0.05f), 0.1f));
  EXPECT_EQ(w.GetNumPoints(), 4);

  // Behind the plane: emptied.
  UnitSquare(w);
  EXPECT_FALSE(w.ClipInPlace(kyPlane(1, 0, 0, -5), 0.1f));
  EXPECT_EQ(w.GetNumPoints(), 0);

  // In the plane: kept or emptied by keepOn.
  UnitSquare(w);
  EXPECT_TRUE(w.ClipInPlace(kyPlane(0, 0, 1, 0), 0.1f, true));
  EXPECT_EQ(w.GetNumPoints(), 4);
  EXPECT_FALSE(w.ClipInPlace(kyPlane(0, 0, 1, 0), 0.1f, false));
  EXPECT_EQ(w.GetNumPoints(), 0);
}

TEST(WindingClip, NegativeAxialPlaneSnapsCrossingsToItsDistance) {
  kyWinding w;
  SetPoints(w, {{0, 0, 0}, {0, 0, 5}, {1, 0, 5}, {1, 0, 0}});
  // The plane -z + 2 = 0 lies at distance -2 along its own normal, yet its points have z = +2.
  // Both crossings must land exactly there, so the sign has to be turned for a negative axis.
  EXPECT_TRUE(w.ClipInPlace(kyPlane(0, 0, -1, 2), 0.1f));
  ASSERT_EQ(w.GetNumPoints(), 4);
  int atTwo = 0;
  for (int i = 0; i < w.GetNumPoints(); i++) atTwo += w[i].z == 2.0f;
  EXPECT_EQ(atTwo, 2);
}

TEST(WindingClip, SharedEdgeGetsIdenticalCrossingPoints) {
  // Two triangles sharing the edge (0,0,0)-(1,3,0), walked in opposite directions.
  kyWinding a, b;
  SetPoints(a, {{0, 0, 0}, {1, 3, 0}, {-2, 1, 0}});
  SetPoints(b, {{1, 3, 0}, {0, 0, 0}, {3, 1, 0}});
  // A slanted plane gives no coordinate to snap to. The ends of the shared edge are at -1.234 and
  // 1.166, crossed back to front in a and front to back in b. The two crossings are equal to the
  // last bit only if both directions compute them alike; otherwise a crack could open between the
  // pieces.
  const kyPlane plane(0.3f, 0.7f, 0.0f, -1.234f);
  kyWinding* fa = nullptr;
  kyWinding* ba = nullptr;
  kyWinding* fb = nullptr;
  kyWinding* bb = nullptr;
  EXPECT_EQ(a.Split(plane, 0.01f, &fa, &ba), WINDING_SIDE_CROSS);
  EXPECT_EQ(b.Split(plane, 0.01f, &fb, &bb), WINDING_SIDE_CROSS);
  std::unique_ptr<kyWinding> h1(fa), h2(ba), h3(fb), h4(bb);
  // The crossing on the shared edge: in a after point 0, in b after point 0.
  bool found = false;
  for (int i = 0; i < fa->GetNumPoints(); i++) {
    for (int j = 0; j < fb->GetNumPoints(); j++) {
      const kyVec5& u = (*fa)[i];
      const kyVec5& v = (*fb)[j];
      if (u.x == v.x && u.y == v.y && u.z == v.z && u.x > 0.0f && u.x < 1.0f) found = true;
    }
  }
  EXPECT_TRUE(found);
}

TEST(WindingSplit, EarlyOutcomesOfEachForm) {
  kyWinding w;
  UnitSquare(w);
  // Wholly in the plane: faces along +z.
  kyWinding* back = reinterpret_cast<kyWinding*>(1);
  // A winding in the plane is sorted by its facing: FRONT if its own normal agrees with that of
  // the plane. Using 1 - facing for the other side works only because FRONT and BACK are 0 and 1
  // in some order.
  int facing = w.GetPlane().c > 0 ? WINDING_SIDE_FRONT : WINDING_SIDE_BACK;
  EXPECT_EQ(w.Split(kyPlane(0, 0, 1, 0), 0.1f, &back), facing);
  // The pointer held a dummy address, so null here shows that Split writes it even when nothing is
  // cut off.
  EXPECT_EQ(back, nullptr);
  EXPECT_EQ(w.Split(kyPlane(0, 0, -1, 0), 0.1f, &back), 1 - facing);

  kyFixedWinding fw, fb;
  UnitSquare(fw);
  EXPECT_EQ(fw.Split(&fb, kyPlane(0, 0, 1, 0), 0.1f), WINDING_SIDE_ON);
  EXPECT_EQ(fw.Split(&fb, kyPlane(1, 0, 0, 5), 0.1f), WINDING_SIDE_FRONT);
  EXPECT_EQ(fw.Split(&fb, kyPlane(1, 0, 0, -5), 0.1f), WINDING_SIDE_BACK);
  EXPECT_EQ(fw.GetNumPoints(), 4);

  // Entirely behind: the allocating form hands out a copy as back.
  kyWinding* f = nullptr;
  kyWinding* b = nullptr;
  EXPECT_EQ(w.Split(kyPlane(1, 0, 0, -5), 0.1f, &f, &b), WINDING_SIDE_BACK);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(b->GetNumPoints(), 4);
  delete b;

  kyWinding cf, cb;
  EXPECT_EQ(w.Split(kyPlane(1, 0, 0, 5), 0.1f, cf, cb), WINDING_SIDE_FRONT);
  EXPECT_EQ(cf.GetNumPoints(), 4);
  EXPECT_EQ(cb.GetNumPoints(), 0);
}

TEST(WindingSplit, CrossingSplitGivesBothParts) {
  const kyPlane plane(1, 0, 0, -0.5f);
  kyWinding w;
  UnitSquare(w);
  kyWinding* back = nullptr;
  EXPECT_EQ(w.Split(plane, 0.1f, &back), WINDING_SIDE_CROSS);
  std::unique_ptr<kyWinding> hold(back);
  ASSERT_NE(back, nullptr);
  // This form keeps the front part in w and hands out only the back, which is why w is built again
  // before the last form is tried.
  EXPECT_EQ(w.GetNumPoints(), 4);
  EXPECT_EQ(back->GetNumPoints(), 4);
  EXPECT_FLOAT_EQ(w.GetArea() + back->GetArea(), 1.0f);
  for (int i = 0; i < back->GetNumPoints(); i++) EXPECT_LE((*back)[i].x, 0.5f);

  kyFixedWinding fw, fb;
  UnitSquare(fw);
  EXPECT_EQ(fw.Split(&fb, plane, 0.1f), WINDING_SIDE_CROSS);
  EXPECT_EQ(fw.GetNumPoints(), 4);
  EXPECT_EQ(fb.GetNumPoints(), 4);
  for (int i = 0; i < fw.GetNumPoints(); i++) EXPECT_GE(fw[i].x, 0.5f);

  kyWinding cf, cb;
  UnitSquare(w);
  EXPECT_EQ(w.Split(plane, 0.1f, cf, cb), WINDING_SIDE_CROSS);
  EXPECT_FLOAT_EQ(cf.GetArea(), 0.5f);
  EXPECT_FLOAT_EQ(cb.GetArea(), 0.5f);
}

TEST(WindingClip, FullFixedWindingThatWouldGrowStaysUnchanged) {
  // A 64-gon whose clip removes one point and adds two crossings: 65 points.
  kyFixedWinding w;
  for (int i = 0; i < 64; i++) {
    float a = float(i) * 6.2831853f / 64.0f;
    w.AddPoint(kyVec3(100.0f * kyMath::Cos(a), 100.0f * kyMath::Sin(a), 0));
  }
  kyTestEnv::common.Clear();
  // Keeps x <= 99.9. Only point 0, at x = 100, is beyond it, as its neighbours are at about 99.5.
  // The result would need 64 - 1 + 2 = 65 points, one too many, so the winding stays whole and the
  // call still returns true.
  EXPECT_TRUE(w.ClipInPlace(kyPlane(-1, 0, 0, 99.9f), 0.001f));
  EXPECT_EQ(w.GetNumPoints(), 64);
  EXPECT_EQ(kyTestEnv::common.printed, "WARNING: kyFixedWinding -> MAX_POINTS_ON_WINDING overflowed\n");
}

TEST(WindingClip, NonConvexInputNeverOverrunsOrLoops) {
  // A zig-zag that crosses the plane many times.
  kyWinding w;
  for (int i = 0; i < 12; i++) w.AddPoint(kyVec3(float(i), (i & 1) ? 1.0f : -1.0f, 0));
  // All 12 edges cross the plane, the closing one too, so a full cut would need 6 front points and
  // 12 crossings, 18 in all. The bound tested is the input count plus 4.
  w.ClipInPlace(kyPlane(0, 1, 0, 0), 0.01f);
  EXPECT_LE(w.GetNumPoints(), 16);
  kyWinding nan;
  SetPoints(nan, {{NAN, 0, 0}, {1, NAN, 0}, {0, 1, NAN}});
  // The distances are all NaN, even where x is a number, since 0 * NaN is NaN. Ordered comparisons
  // with NaN are false, so a point may be neither in front nor behind.
  nan.ClipInPlace(kyPlane(1, 0, 0, 0), 0.1f);
  EXPECT_LE(nan.GetNumPoints(), 7);
}

TEST(WindingClip, EdgeNumbersFollowThePoints) {
  // Triangle (0,0), (2,0), (0,2) with edges 10, 11, 12; cut by x = 1 keeping x > 1.
  kyWinding w;
  SetPoints(w, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}});
  kyList<int> nums;
  nums.Append(10);
  nums.Append(11);
  nums.Append(12);
  const kyPlane plane(1, 0, 0, -1);
  kyWinding* f = nullptr;
  kyWinding* b = nullptr;
  int* fe = nullptr;
  int* be = nullptr;
  const int input[3] = {10, 11, 12};
  // Number i belongs to the edge that leaves point i, and 99 names the new edge along the cut. The
  // distances to x = 1 are -1, 1 and -1, so edges 10 and 11 are split and keep their number on
  // both sides. The caller owns both number arrays and frees them with delete[].
  ASSERT_EQ(w.Split(input, plane, 99, 0.01f, &f, &b, &fe, &be), WINDING_SIDE_CROSS);
  std::unique_ptr<kyWinding> h1(f), h2(b);
  std::unique_ptr<int[]> h3(fe), h4(be);
  // Front: (1,0) [crossing from back: 10], (2,0) [11], (1,1) [crossing from front: 99].
  ASSERT_EQ(f->GetNumPoints(), 3);
  ExpectPoint((*f)[0], 1, 0, 0);
  EXPECT_EQ(fe[0], 10);
  EXPECT_EQ(fe[1], 11);
  EXPECT_EQ(fe[2], 99);
  // Back: (0,0) [10], (1,0) [99], (1,1) [11], (0,2) [12].
  ASSERT_EQ(b->GetNumPoints(), 4);
  EXPECT_EQ(be[0], 10);
  EXPECT_EQ(be[1], 99);
  EXPECT_EQ(be[2], 11);
  EXPECT_EQ(be[3], 12);

  // The in-place form answers with a code: 0 untouched in front, 1 all behind, 2 in the plane and
  // 3 cut.
  EXPECT_EQ(w.ClipInPlace(nums, plane, 99, 0.01f), 3);
  ASSERT_EQ(nums.Num(), 3);
  EXPECT_EQ(nums[0], 10);
  EXPECT_EQ(nums[1], 11);
  EXPECT_EQ(nums[2], 99);
  EXPECT_EQ(w.ClipInPlace(nums, kyPlane(1, 0, 0, 5), 99, 0.01f), 0);
  EXPECT_EQ(w.ClipInPlace(nums, kyPlane(0, 0, 1, 0), 99, 0.01f, true), 2);
  EXPECT_EQ(w.ClipInPlace(nums, kyPlane(1, 0, 0, -5), 99, 0.01f), 1);
  EXPECT_EQ(w.GetNumPoints(), 0);
  // The emptied winding leaves the list at three numbers, so after a result of 1 the list length
  // does not tell the number of points.
  EXPECT_EQ(nums.Num(), 3);
}
