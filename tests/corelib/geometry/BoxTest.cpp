// Tests of oriented boxes: corners, silhouettes, tests against other volumes, growth and fitting.
#include "corelib/geometry/Box.h"

#include <gtest/gtest.h>

#include <vector>

#include "corelib/math/Rotation.h"

namespace {

const kyBox unitBox(kyVec3(0, 0, 0), kyVec3(1, 1, 1), mat3_identity);

// Turns silhouette vertices into the corner numbers of ToPoints, so the tests can check which
// corners come out and in which order. A vertex that matches no corner adds nothing, which
// shortens the list and fails the comparison.
std::vector<int> CornerNumbers(const kyBox& box, const kyVec3* verts, int count) {
  kyVec3 p[8];
  box.ToPoints(p);
  std::vector<int> out;
  for (int i = 0; i < count; i++) {
    for (int c = 0; c < 8; c++) {
      if (p[c].Compare(verts[i], 1e-5f)) {
        out.push_back(c);
        break;
      }
    }
  }
  return out;
}

TEST(Box, CornersMatchBoundsCorners) {
  // Centre 1, 2, 3 with extents of 1 spans (0, 1, 2) to (2, 3, 4), the bounds compared below.
  kyBox box(kyVec3(1, 2, 3), kyVec3(1, 1, 1), mat3_identity);
  kyVec3 p[8], q[8];
  box.ToPoints(p);
  kyBounds(kyVec3(0, 1, 2), kyVec3(2, 3, 4)).ToPoints(q);
  for (int i = 0; i < 8; i++) EXPECT_EQ(p[i], q[i]) << i;
}

TEST(Box, SilhouetteFromEyePoint) {
  struct Case {
    kyVec3 eye;
    std::vector<int> corners;
  };
  // An eye inside sees no face and gets no outline, one visible face gives 4 vertices, and three
  // give 6. For the diagonal eyes the nearest and the farthest corner, 0 and 6, are not on the
  // outline. The starting corner and the winding are checked as well.
  const Case cases[] = {
      {kyVec3(0, 0, 0), {}},
      {kyVec3(-5, 0, 0), {7, 4, 0, 3}},
      {kyVec3(-1, 0, 0), {7, 4, 0, 3}},  // on the min face's plane sees that face
      {kyVec3(-5, -5, -5), {1, 2, 3, 7, 4, 5}},
      {kyVec3(5, 5, 5), {5, 4, 7, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    kyVec3 sil[6];
    int n = unitBox.GetProjectionSilhouetteVerts(c.eye, sil);
    EXPECT_EQ(CornerNumbers(unitBox, sil, n), c.corners) << c.eye.x << " " << c.eye.y << " " << c.eye.z;
  }
}

TEST(Box, SilhouetteAlongDirection) {
  struct Case {
    kyVec3 dir;
    std::vector<int> corners;
  };
  // Looking along +x shows the face at the smaller x, so the result equals that of an eye at x =
  // -5. A zero direction shows no face. Along (1, 1, 0) two faces are visible, and both ends of
  // their shared edge, 0 and 4, belong to the outline.
  const Case cases[] = {
      {kyVec3(1, 0, 0), {7, 4, 0, 3}},
      {kyVec3(-1, 0, 0), {5, 6, 2, 1}},
      {kyVec3(0, 0, 0), {}},
      {kyVec3(1, 1, 0), {3, 7, 4, 5, 1, 0}},
  };
  for (const Case& c : cases) {
    kyVec3 sil[6];
    int n = unitBox.GetParallelProjectionSilhouetteVerts(c.dir, sil);
    EXPECT_EQ(CornerNumbers(unitBox, sil, n), c.corners) << c.dir.x << " " << c.dir.y;
  }
}

TEST(Box, PlaneSideAndDistanceUseProjectedExtents) {
  // Box rotated 45 degrees about z: its projected half-size on x is sqrt(2).
  const float h = 0.70710678f;
  const kyBox box(kyVec3(0, 0, 0), kyVec3(1, 1, 1), kyMat3(h, h, 0, -h, h, 0, 0, 0, 1));
  EXPECT_NEAR(box.PlaneDistance(kyPlane(1, 0, 0, 3)), 3 - 1.4142135f, 1e-5f);
  // The plane is 1.3 from the centre, less than the projected half-size of 1.414, so it cuts the
  // box and the distance is 0, although it would miss the unrotated one.
  EXPECT_EQ(box.PlaneDistance(kyPlane(1, 0, 0, 1.3f)), 0.0f);
  EXPECT_EQ(box.PlaneSide(kyPlane(1, 0, 0, -3)), SIDE_BACK);
  EXPECT_EQ(unitBox.PlaneSide(kyPlane(1, 0, 0, 1.5f), 0.5f), SIDE_CROSS);
  EXPECT_EQ(unitBox.PlaneSide(kyPlane(1, 0, 0, 1.5f), 0.25f), SIDE_FRONT);
}

TEST(Box, LineIntersection) {
  const float h = 0.70710678f;
  const kyBox diamond(kyVec3(0, 0, 0), kyVec3(1, 1, 1), kyMat3(h, h, 0, -h, h, 0, 0, 0, 1));
  // A segment lying in the face y = 1 touches the box and counts as a hit; 0.01 further out it
  // doesn't.
  EXPECT_TRUE(unitBox.LineIntersection(kyVec3(-3, 1, 0), kyVec3(3, 1, 0)));
  EXPECT_FALSE(unitBox.LineIntersection(kyVec3(-3, 1.01f, 0), kyVec3(3, 1.01f, 0)));
  // Passes outside the rotated box although inside its axis-aligned bounds.
  EXPECT_FALSE(diamond.LineIntersection(kyVec3(1.3f, 1.3f, -5), kyVec3(1.3f, 1.3f, 5)));
  // Along the box's own axis the point (0.6, 0.6) is 0.85 from the centre, within the extent of 1.
  // For (1.3, 1.3) it is 1.84, although 1.3 is less than the 1.414 the box reaches on x.
  EXPECT_TRUE(diamond.LineIntersection(kyVec3(0.6f, 0.6f, -5), kyVec3(0.6f, 0.6f, 5)));
  // Diagonal segment separated only by an edge cross axis.
  EXPECT_FALSE(unitBox.LineIntersection(kyVec3(-3, 5.5f, 0), kyVec3(5.5f, -3, 0)));
}

TEST(Box, RayIntersection) {
  float s1, s2;
  // The two scales are where the line enters and leaves: x = -1 is 2 away from the start and x = 1
  // is 4 away.
  EXPECT_TRUE(unitBox.RayIntersection(kyVec3(-3, 0, 0), kyVec3(1, 0, 0), s1, s2));
  EXPECT_FLOAT_EQ(s1, 2.0f);
  EXPECT_FLOAT_EQ(s2, 4.0f);
  // The scales count lengths of the direction, which is 2 long, so faces 1 away give 0.5. Starting
  // inside makes the entry scale negative.
  EXPECT_TRUE(unitBox.RayIntersection(kyVec3(0, 0, 0), kyVec3(0, 0, 2), s1, s2));
  EXPECT_FLOAT_EQ(s1, -0.5f);
  EXPECT_FLOAT_EQ(s2, 0.5f);
  // Parallel to the y slab and outside it.
  EXPECT_FALSE(unitBox.RayIntersection(kyVec3(-3, 2, 0), kyVec3(1, 0, 0), s1, s2));
  // The line is within the x slab for scales 2 to 4 and within the y slab for 5 to 7, which don't
  // overlap. Started at y = -5, the y slab covers 4 to 6 and the two share just the 4.
  EXPECT_FALSE(unitBox.RayIntersection(kyVec3(-3, -6, 0), kyVec3(1, 1, 0), s1, s2));
  EXPECT_TRUE(unitBox.RayIntersection(kyVec3(-3, -5, 0), kyVec3(1, 1, 0), s1, s2));  // grazes a corner
}

TEST(Box, IntersectsBox) {
  const float h = 0.70710678f;
  const kyMat3 rotZ(h, h, 0, -h, h, 0, 0, 0, 1);
  EXPECT_TRUE(unitBox.IntersectsBox(unitBox));
  // Faces that touch, at a distance of 1 + 1 = 2, count as an intersection.
  EXPECT_TRUE(unitBox.IntersectsBox(kyBox(kyVec3(2, 0, 0), kyVec3(1, 1, 1), mat3_identity)));
  EXPECT_FALSE(unitBox.IntersectsBox(kyBox(kyVec3(2.01f, 0, 0), kyVec3(1, 1, 1), mat3_identity)));
  // Turned by 45 degrees the second box reaches 1.414 along x, so the pair still meets at 2.3,
  // where unturned boxes would be apart.
  EXPECT_TRUE(unitBox.IntersectsBox(kyBox(kyVec3(2.3f, 0, 0), kyVec3(1, 1, 1), rotZ)));
  // Two long thin boxes crossing at a right angle, apart along z, skewed so that only the
  // cross product of their long edges separates them.
  const kyMat3 rotX(1, 0, 0, 0, h, h, 0, -h, h);
  const kyBox a(kyVec3(0, 0, 0), kyVec3(0.1f, 5, 0.1f), rotZ);
  const kyBox b(kyVec3(0, 0, 0.5f), kyVec3(5, 0.1f, 0.1f), rotX);
  // The copy takes away just the offset along z. Both long boxes then cross at the origin, which
  // shows that the offset of 0.5 is what keeps the original pair apart.
  kyBox bs = b;
  bs.center.z = 0.0f;
  EXPECT_TRUE(a.IntersectsBox(bs));
  EXPECT_FALSE(a.IntersectsBox(b));
}

TEST(Box, AddPointGrowsIntoTheSmallestCandidate) {
  kyBox box;
  box.Clear();
  // The first point gives a box without size at that point, as a cleared box has no earlier extent
  // to keep.
  EXPECT_TRUE(box.AddPoint(kyVec3(1, 2, 3)));
  EXPECT_EQ(box.center, kyVec3(1, 2, 3));
  EXPECT_EQ(box.extents, kyVec3(0, 0, 0));

  box = unitBox;
  // A point on the surface is already held, so the box must stay unchanged and answer false.
  EXPECT_FALSE(box.AddPoint(kyVec3(1, 0.5f, -1)));
  EXPECT_EQ(box.extents, kyVec3(1, 1, 1));
  // Equal volumes: the candidate frame wins the tie.
  EXPECT_TRUE(box.AddPoint(kyVec3(3, 0, 0)));
  // Either frame has to stretch x from -1 to 3 and gives 4 * 2 * 2 = 16, so only the new axes show
  // which was taken: here y and z have changed places, one with its sign turned.
  EXPECT_TRUE(box.axis.Compare(kyMat3(1, 0, 0, 0, 0, 1, 0, -1, 0), 1e-6f));
  EXPECT_TRUE(box.center.Compare(kyVec3(1, 0, 0), 1e-6f));
  EXPECT_TRUE(box.extents.Compare(kyVec3(2, 1, 1), 1e-6f));
}

TEST(Box, AddBox) {
  kyBox box = unitBox;
  kyBox cleared;
  cleared.Clear();
  // A cleared box holds nothing, so adding it changes nothing, while a cleared box that gets
  // another one added takes it over.
  EXPECT_FALSE(box.AddBox(cleared));
  EXPECT_TRUE(cleared.AddBox(unitBox));
  EXPECT_EQ(cleared.extents, unitBox.extents);
  EXPECT_FALSE(box.AddBox(kyBox(kyVec3(0.5f, 0, 0), kyVec3(0.5f, 0.5f, 0.5f), mat3_identity)));
  const kyBox big(kyVec3(0, 0, 0), kyVec3(3, 3, 3), mat3_identity);
  // When the added box holds the old one, it is taken as it is, without a search for a common
  // frame.
  EXPECT_TRUE(box.AddBox(big));
  EXPECT_EQ(box.extents, big.extents);
  box = unitBox;
  EXPECT_TRUE(box.AddBox(kyBox(kyVec3(4, 0, 0), kyVec3(1, 1, 1), mat3_identity)));
  EXPECT_TRUE(box.center.Compare(kyVec3(2, 0, 0), 1e-5f));
  // The joint box runs from -1 to 5 along x, so its edges are 6, 2 and 2.
  EXPECT_NEAR(box.GetVolume(), 6 * 2 * 2, 1e-3f);
}

TEST(Box, FromPointsRecoversARotatedBox) {
  // The axis is already of unit length: 0.2304 + 0.36 + 0.4096 = 1.
  kyRotation rot(kyVec3(0, 0, 0), kyVec3(0.48f, 0.6f, 0.64f), 37.0f);
  const kyMat3 frame = rot.ToMat3();
  const kyBox src(kyVec3(5, -2, 1), kyVec3(3, 2, 1), frame);
  kyVec3 corners[8];
  src.ToPoints(corners);
  kyBox fit;
  fit.FromPoints(corners, 8);
  EXPECT_TRUE(fit.center.Compare(src.center, 1e-4f));
  // The fitted axes come in order of growing extent, so the source's 3, 2, 1 return as 1, 2, 3,
  // and its first axis is compared with the last fitted one. An axis may point either way, hence
  // the absolute value of the dot products.
  EXPECT_TRUE(fit.extents.Compare(kyVec3(1, 2, 3), 1e-4f));
  EXPECT_NEAR(kyMath::Fabs(fit.axis[2] * frame[0]), 1.0f, 1e-4f);
  EXPECT_NEAR(kyMath::Fabs(fit.axis[1] * frame[1]), 1.0f, 1e-4f);
  EXPECT_NEAR(kyMath::Fabs(fit.axis[0] * frame[2]), 1.0f, 1e-4f);
}

TEST(Box, FromPointsDegenerateSets) {
  const kyVec3 one(4, 5, 6);
  kyBox fit;
  fit.FromPoints(&one, 1);
  EXPECT_EQ(fit.center, one);
  EXPECT_EQ(fit.extents, kyVec3(0, 0, 0));
  // A square in the z = 0 plane: equal in-plane spread triggers the rotation search, which
  // finds the square's own frame.
  const kyVec3 square[4] = {kyVec3(-1, -1, 0), kyVec3(1, -1, 0), kyVec3(1, 1, 0), kyVec3(-1, 1, 0)};
  fit.FromPoints(square, 4);
  // The bounds of the fitted corners are compared instead of the axes, since a square's frame may
  // come out with its axes swapped or reversed.
  kyVec3 corners[8];
  fit.ToPoints(corners);
  kyBounds b;
  b.FromPoints(corners, 8);
  EXPECT_TRUE(b.Compare(kyBounds(kyVec3(-1, -1, 0), kyVec3(1, 1, 0)), 1e-3f));
  // No points must clear the box, even though it still holds the fit of the square.
  fit.FromPoints(square, 0);
  EXPECT_TRUE(fit.IsCleared());
}

}  // namespace
