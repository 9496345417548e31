// Oriented boxes: corners, silhouettes and the closed-form tests against planes, segments, rays
// and other boxes, plus growth by points and boxes and fitting to point sets.
#include "corelib/geometry/Box.h"

#include <initializer_list>

#include "corelib/math/MatX.h"
#include "corelib/math/Rotation.h"

// Bits 2k / 2k+1: the face at -extents[k] / +extents[k] faces the viewer.
const int boxSilhouetteTable[64][7] = {
    {0, 0, 0, 0, 0, 0, 0},  // 0
    {4, 7, 4, 0, 3, 0, 0},  // 1
    {4, 5, 6, 2, 1, 0, 0},  // 2
    {0, 0, 0, 0, 0, 0, 0},  // 3
    {4, 4, 5, 1, 0, 0, 0},  // 4
    {6, 3, 7, 4, 5, 1, 0},  // 5
    {6, 4, 5, 6, 2, 1, 0},  // 6
    {0, 0, 0, 0, 0, 0, 0},  // 7
    {4, 6, 7, 3, 2, 0, 0},  // 8
    {6, 6, 7, 4, 0, 3, 2},  // 9
    {6, 5, 6, 7, 3, 2, 1},  // 10
    {0, 0, 0, 0, 0, 0, 0},  // 11
    {0, 0, 0, 0, 0, 0, 0},  // 12
    {0, 0, 0, 0, 0, 0, 0},  // 13
    {0, 0, 0, 0, 0, 0, 0},  // 14
    {0, 0, 0, 0, 0, 0, 0},  // 15
    {4, 0, 1, 2, 3, 0, 0},  // 16
    {6, 0, 1, 2, 3, 7, 4},  // 17
    {6, 3, 2, 6, 5, 1, 0},  // 18
    {0, 0, 0, 0, 0, 0, 0},  // 19
    {6, 1, 2, 3, 0, 4, 5},  // 20
    {6, 1, 2, 3, 7, 4, 5},  // 21
    {6, 2, 3, 0, 4, 5, 6},  // 22
    {0, 0, 0, 0, 0, 0, 0},  // 23
    {6, 0, 1, 2, 6, 7, 3},  // 24
    {6, 0, 1, 2, 6, 7, 4},  // 25
    {6, 0, 1, 5, 6, 7, 3},  // 26
    {0, 0, 0, 0, 0, 0, 0},  // 27
    {0, 0, 0, 0, 0, 0, 0},  // 28
    {0, 0, 0, 0, 0, 0, 0},  // 29
    {0, 0, 0, 0, 0, 0, 0},  // 30
    {0, 0, 0, 0, 0, 0, 0},  // 31
    {4, 7, 6, 5, 4, 0, 0},  // 32
    {6, 7, 6, 5, 4, 0, 3},  // 33
    {6, 5, 4, 7, 6, 2, 1},  // 34
    {0, 0, 0, 0, 0, 0, 0},  // 35
    {6, 4, 7, 6, 5, 1, 0},  // 36
    {6, 3, 7, 6, 5, 1, 0},  // 37
    {6, 4, 7, 6, 2, 1, 0},  // 38
    {0, 0, 0, 0, 0, 0, 0},  // 39
    {6, 6, 5, 4, 7, 3, 2},  // 40
    {6, 6, 5, 4, 0, 3, 2},  // 41
    {6, 5, 4, 7, 3, 2, 1},  // 42
    {0, 0, 0, 0, 0, 0, 0},  // 43
    {0, 0, 0, 0, 0, 0, 0},  // 44
    {0, 0, 0, 0, 0, 0, 0},  // 45
    {0, 0, 0, 0, 0, 0, 0},  // 46
    {0, 0, 0, 0, 0, 0, 0},  // 47
    {0, 0, 0, 0, 0, 0, 0},  // 48
    {0, 0, 0, 0, 0, 0, 0},  // 49
    {0, 0, 0, 0, 0, 0, 0},  // 50
    {0, 0, 0, 0, 0, 0, 0},  // 51
    {0, 0, 0, 0, 0, 0, 0},  // 52
    {0, 0, 0, 0, 0, 0, 0},  // 53
    {0, 0, 0, 0, 0, 0, 0},  // 54
    {0, 0, 0, 0, 0, 0, 0},  // 55
    {0, 0, 0, 0, 0, 0, 0},  // 56
    {0, 0, 0, 0, 0, 0, 0},  // 57
    {0, 0, 0, 0, 0, 0, 0},  // 58
    {0, 0, 0, 0, 0, 0, 0},  // 59
    {0, 0, 0, 0, 0, 0, 0},  // 60
    {0, 0, 0, 0, 0, 0, 0},  // 61
    {0, 0, 0, 0, 0, 0, 0},  // 62
    {0, 0, 0, 0, 0, 0, 0},  // 63
};

// Each corner is the centre plus or minus the three scaled axes, built from shared partial sums.
// Corners 0 to 3 lie on the -extents[2] face and 4 to 7 on the +extents[2] face. Corner 0 takes
// all three minus signs and corner 6 all three plus signs, so they are opposite;
// GetProjectionSilhouetteVerts and the corner numbers in boxSilhouetteTable both rely on this
// order.
void BoxToPoints(const kyVec3& center, const kyVec3& extents, const kyMat3& axis, kyVec3 points[8]) {
  const kyVec3 ax0 = extents[0] * axis[0];
  const kyVec3 ax1 = extents[1] * axis[1];
  const kyVec3 ax2 = extents[2] * axis[2];
  const kyVec3 temp0 = center - ax0;
  const kyVec3 temp1 = center + ax0;
  const kyVec3 temp2 = ax1 - ax2;
  const kyVec3 temp3 = ax1 + ax2;
  points[0] = temp0 - temp3;
  points[1] = temp1 - temp3;
  points[2] = temp1 + temp2;
  points[3] = temp0 + temp2;
  points[4] = temp0 - temp2;
  points[5] = temp1 - temp2;
  points[6] = temp1 + temp3;
  points[7] = temp0 + temp3;
}

void kyBox::ToPoints(kyVec3 points[8]) const { BoxToPoints(center, extents, axis, points); }

// Looks at the bit instead of comparing with zero, so -0.0 counts as negative and +0.0 does not.
static inline bool SignBitSet(float f) { return (kyMath::FloatToBits(f) & 0x80000000u) != 0; }

// index holds the face bits and must lie in 0 to 63. Rows with a count of 0 (no face visible, or
// both faces of one axis flagged) leave silVerts untouched.
static int CopySilhouette(const kyBox& box, int index, kyVec3 silVerts[6]) {
  kyVec3 points[8];
  box.ToPoints(points);
  const int count = boxSilhouetteTable[index][0];
  for (int i = 0; i < count; i++) silVerts[i] = points[boxSilhouetteTable[index][i + 1]];
  return count;
}

int kyBox::GetProjectionSilhouetteVerts(const kyVec3& projectionOrigin, kyVec3 silVerts[6]) const {
  kyVec3 points[8];
  ToPoints(points);
  // Corner 0 lies on all three negative faces and corner 6 on all three positive ones, so these
  // two vectors are enough to place the eye against all six face planes.
  const kyVec3 dir1 = points[0] - projectionOrigin;
  const kyVec3 dir2 = points[6] - projectionOrigin;
  int index = 0;
  for (int k = 0; k < 3; k++) {
    // A box of extents 1 at the origin, seen from (5, 0, 0), gives dir1 = (-6, -1, -1) and dir2 =
    // (-4, 1, 1). Only the +extents[0] bit is set, so index is 2 and the outline is corners 5, 6,
    // 2, 1. An eye inside the box sets no bit and gets a count of 0.
    if (!SignBitSet(dir1 * axis[k])) index |= 1 << (2 * k);
    if (SignBitSet(dir2 * axis[k])) index |= 2 << (2 * k);
  }
  return CopySilhouette(*this, index, silVerts);
}

int kyBox::GetParallelProjectionSilhouetteVerts(const kyVec3& projectionDir, kyVec3 silVerts[6]) const {
  int index = 0;
  for (int k = 0; k < 3; k++) {
    const float f = projectionDir * axis[k];
    // Looking along +axis[k] shows the face at -extents[k], hence the lower bit. A dot product of
    // exactly 0 sees both faces edge-on and sets neither bit.
    if (f > 0.0f) {
      index |= 1 << (2 * k);
    } else if (f < 0.0f) {
      index |= 2 << (2 * k);
    }
  }
  return CopySilhouette(*this, index, silVerts);
}

void kyBox::AxisProjection(const kyMat3& ax, kyBounds& bounds) const {
  for (int k = 0; k < 3; k++) {
    const float c = center * ax[k];
    // The reach of the box along ax[k] is the sum of what each half-edge contributes; the absolute
    // values pick the farthest corner without visiting all eight. The rows of ax need unit length
    // for the results to be distances.
    const float r = kyMath::Fabs((axis[0] * ax[k]) * extents[0]) + kyMath::Fabs((axis[1] * ax[k]) * extents[1]) +
                    kyMath::Fabs((axis[2] * ax[k]) * extents[2]);
    bounds[0][k] = c - r;
    bounds[1][k] = c + r;
  }
}

float kyBox::PlaneDistance(const kyPlane& plane) const {
  const kyVec3& n = plane.Normal();
  const float d1 = n * center + plane.d;
  // d1 is the signed distance of the centre, d2 half the thickness of the box along the normal.
  // With d2 = 2, a d1 of 5 returns 3, -5 returns -3, and 1 returns 0 because the plane cuts the
  // box.
  const float d2 = kyMath::Fabs((n * axis[0]) * extents[0]) + kyMath::Fabs((n * axis[1]) * extents[1]) +
                   kyMath::Fabs((n * axis[2]) * extents[2]);
  if (d1 - d2 > 0.0f) return d1 - d2;
  if (d1 + d2 < 0.0f) return d1 + d2;
  return 0.0f;
}

int kyBox::PlaneSide(const kyPlane& plane, float epsilon) const {
  const kyVec3& n = plane.Normal();
  const float d1 = n * center + plane.d;
  const float d2 = kyMath::Fabs((n * axis[0]) * extents[0]) + kyMath::Fabs((n * axis[1]) * extents[1]) +
                   kyMath::Fabs((n * axis[2]) * extents[2]);
  // Gaps up to epsilon still count as crossing: with the default 0.1, d1 = 2.05 and d2 = 2 leave
  // 0.05 and give SIDE_CROSS.
  if (d1 - d2 > epsilon) return SIDE_FRONT;
  if (d1 + d2 < -epsilon) return SIDE_BACK;
  return SIDE_CROSS;
}

bool kyBox::LineIntersection(const kyVec3& start, const kyVec3& end) const {
  // A separating-axis test on the segment's midpoint and half vector. Three box axes and three
  // cross products are tried, and one that shows a gap proves a miss. Comparisons are strict, so
  // touching counts as a hit.
  const kyVec3 lineDir = (end - start) * 0.5f;
  const kyVec3 lineCenter = start + lineDir;
  const kyVec3 dir = lineCenter - center;
  float ld[3];
  for (int i = 0; i < 3; i++) {
    ld[i] = kyMath::Fabs(lineDir * axis[i]);
    if (kyMath::Fabs(dir * axis[i]) > extents[i] + ld[i]) return false;
  }
  // Stands in for the axes axis[i] x lineDir: dir dotted with such an axis equals axis[i] dotted
  // with lineDir x dir, so one cross product serves all three tests. A segment of zero length
  // makes it zero and leaves the loop above as a plain containment test.
  const kyVec3 cross = lineDir.Cross(dir);
  if (kyMath::Fabs(cross * axis[0]) > extents[1] * ld[2] + extents[2] * ld[1]) return false;
  if (kyMath::Fabs(cross * axis[1]) > extents[0] * ld[2] + extents[2] * ld[0]) return false;
  if (kyMath::Fabs(cross * axis[2]) > extents[0] * ld[1] + extents[1] * ld[0]) return false;
  return true;
}

// Clips the parameter range [scale1, scale2] against one slab face; false when it empties.
static inline bool BoxPlaneClip(float denom, float numer, float& scale1, float& scale2) {
  // Each face demands numer <= denom * s. A positive denom bounds s from below, so it can only
  // raise scale1; a negative one bounds it from above and can only lower scale2. Comparing
  // products first puts off the division until a limit really moves.
  if (denom > 0.0f) {
    if (numer > denom * scale2) return false;
    if (numer > denom * scale1) scale1 = numer / denom;
    return true;
  }
  if (denom < 0.0f) {
    if (numer > denom * scale1) return false;
    if (numer > denom * scale2) scale2 = numer / denom;
    return true;
  }
  // The line runs parallel to the face, so no s can help: it passes only when the start is already
  // on the inner side.
  return numer <= 0.0f;
}

bool kyBox::RayIntersection(const kyVec3& start, const kyVec3& dir, float& scale1, float& scale2) const {
  // The line is moved into the box's own frame, where the faces are plain limits on each
  // coordinate. On x, a start of -5, direction 1 and extent 1 give 4 from the first clip and 6
  // from the second, so scale1 = 4 and scale2 = 6. A start inside gives a negative scale1. After a
  // miss the two scales hold only a partly clipped range.
  const kyVec3 rel = start - center;
  const kyVec3 ls(rel * axis[0], rel * axis[1], rel * axis[2]);
  const kyVec3 ld(dir * axis[0], dir * axis[1], dir * axis[2]);
  scale1 = -kyMath::INFINITY_F;
  scale2 = kyMath::INFINITY_F;
  return BoxPlaneClip(ld.x, -ls.x - extents[0], scale1, scale2) &&
         BoxPlaneClip(-ld.x, ls.x - extents[0], scale1, scale2) &&
         BoxPlaneClip(ld.y, -ls.y - extents[1], scale1, scale2) &&
         BoxPlaneClip(-ld.y, ls.y - extents[1], scale1, scale2) &&
         BoxPlaneClip(ld.z, -ls.z - extents[2], scale1, scale2) &&
         BoxPlaneClip(-ld.z, ls.z - extents[2], scale1, scale2);
}

// Separating-axis test over 15 directions: three face axes of each box and nine edge cross
// products. The boxes are apart as soon as the centre offset along one of them exceeds the summed
// reach of both; touching boxes intersect. Both axis matrices must be orthonormal.
bool kyBox::IntersectsBox(const kyBox& a) const {
  const kyVec3 dir = a.center - center;
  float c[3][3], ac[3][3], t[3];
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) {
      c[i][j] = axis[i] * a.axis[j];
      ac[i][j] = kyMath::Fabs(c[i][j]);
    }
    t[i] = dir * axis[i];
  }
  const kyVec3& e = extents;
  const kyVec3& f = a.extents;
  // Face axes of this box, then of the other.
  for (int i = 0; i < 3; i++) {
    if (kyMath::Fabs(t[i]) > e[i] + f[0] * ac[i][0] + f[1] * ac[i][1] + f[2] * ac[i][2]) return false;
  }
  for (int j = 0; j < 3; j++) {
    if (kyMath::Fabs(dir * a.axis[j]) > e[0] * ac[0][j] + e[1] * ac[1][j] + e[2] * ac[2][j] + f[j]) return false;
  }
  // Cross products of an edge of each; i1, i2 are the two axes of this box other than i, j1, j2
  // those of the other box other than j.
  for (int i = 0; i < 3; i++) {
    const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; j++) {
      const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      // This is dir dotted with axis[i] x a.axis[j], written with the dot products already in t
      // and c, so no cross product is formed. For parallel edges that axis vanishes and, in exact
      // arithmetic, both sides are 0, which the strict comparison lets pass.
      const float proj = t[i2] * c[i1][j] - t[i1] * c[i2][j];
      const float ra = e[i1] * ac[i2][j] + e[i2] * ac[i1][j];
      const float rb = f[j1] * ac[i][j2] + f[j2] * ac[i][j1];
      if (kyMath::Fabs(proj) > ra + rb) return false;
    }
  }
  return true;
}

// ---- growth and fitting

static inline int Min3Index(float x, float y, float z) { return x < y ? (x < z ? 0 : 2) : (y < z ? 1 : 2); }

static inline kyVec3 Normalized(kyVec3 v) {
  v.Normalize();
  return v;
}

// Inverse of projecting with dot products: b is measured along the rows of frame, and c * frame
// sums those rows scaled by c to bring the centre back to world space. The extents stay in frame
// units.
static kyBox BoxFromFrameBounds(const kyBounds& b, const kyMat3& frame) {
  const kyVec3 c = (b[0] + b[1]) * 0.5f;
  return kyBox(c * frame, b[1] - c, frame);
}

// Gives what AxisProjection would for the box's own axis, without the dot products, since a box
// reaches exactly extents[k] along its own axis k.
static kyBounds OwnFrameBounds(const kyBox& box) {
  kyBounds b;
  for (int k = 0; k < 3; k++) {
    const float ck = box.center * box.axis[k];
    b[0][k] = ck - box.extents[k];
    b[1][k] = ck + box.extents[k];
  }
  return b;
}

// A frame whose first row is dir and whose second is the base row least aligned with it.
static kyMat3 FrameAlong(const kyVec3& dir, const kyMat3& base) {
  kyMat3 f;
  f[0] = dir;
  const kyVec3& row = base[Min3Index(dir * base[0], dir * base[1], dir * base[2])];
  // Subtracting the row's part along dir leaves only the part perpendicular to f[0].
  f[1] = Normalized(row - (row * f[0]) * f[0]);
  f[2] = f[0].Cross(f[1]);
  return f;
}

bool kyBox::AddPoint(const kyVec3& v) {
  if (IsCleared()) {
    center = v;
    extents.Zero();
    axis = mat3_identity;
    return true;
  }
  kyBounds bounds1 = OwnFrameBounds(*this);
  // A point already inside moves no limit, so the box stays as it is.
  if (!bounds1.AddPoint(kyVec3(v * axis[0], v * axis[1], v * axis[2]))) return false;

  // Second candidate: a frame turned towards the new point, in which the old box is measured again
  // before the point is added. AxisProjection writes all six limits, so bounds2 needs no clearing.
  const kyMat3 g = FrameAlong(Normalized(v - center), axis);
  kyBounds bounds2;
  AxisProjection(g, bounds2);
  bounds2.AddPoint(kyVec3(v * g[0], v * g[1], v * g[2]));

  // A tie goes to the turned frame. This matters for flat boxes, whose volume is 0: a one-point
  // box at the origin given (2, 0, 0) ends with centre (1, 0, 0) and extents (1, 0, 0).
  if (bounds1.GetVolume() < bounds2.GetVolume()) {
    *this = BoxFromFrameBounds(bounds1, axis);
  } else {
    *this = BoxFromFrameBounds(bounds2, g);
  }
  return true;
}

bool kyBox::AddBox(const kyBox& a) {
  if (a.IsCleared()) return false;
  if (IsCleared()) {
    *this = a;
    return true;
  }
  kyMat3 frames[4];
  kyBounds bounds[4];
  kyBounds projected;

  frames[0] = axis;
  bounds[0] = OwnFrameBounds(*this);
  a.AxisProjection(frames[0], projected);
  // Nothing grew, so a already lies within this box.
  if (!bounds[0].AddBounds(projected)) return false;

  frames[1] = a.axis;
  bounds[1] = OwnFrameBounds(a);
  AxisProjection(frames[1], projected);
  // The reverse case: this box lies within a, so a itself is the answer.
  if (!bounds[1].AddBounds(projected)) {
    *this = a;
    return true;
  }

  const kyVec3 dir = Normalized(a.center - center);
  for (int i = 2; i < 4; i++) {
    // Candidates 2 and 3 point along the line between the centres and take their second row from
    // frames 0 and 1 in turn.
    frames[i] = FrameAlong(dir, frames[i - 2]);
    AxisProjection(frames[i], bounds[i]);
    a.AxisProjection(frames[i], projected);
    bounds[i].AddBounds(projected);
  }

  float best = kyMath::INFINITY_F;
  int besti = 0;
  for (int i = 0; i < 4; i++) {
    const float v = bounds[i].GetVolume();
    // The strict comparison keeps the earliest frame on a tie, so this box's own axes are
    // preferred.
    if (v < best) {
      best = v;
      besti = i;
    }
  }
  *this = BoxFromFrameBounds(bounds[besti], frames[besti]);
  return true;
}

static kyBounds PointsInFrame(const kyVec3* points, int numPoints, const kyMat3& frame) {
  kyBounds b;
  // Starting inverted lets the first point set both the minimum and the maximum.
  b.Clear();
  for (int i = 0; i < numPoints; i++) b.AddPoint(kyVec3(points[i] * frame[0], points[i] * frame[1], points[i] * frame[2]));
  return b;
}

// Turns a fixed starting frame by an absolute angle, so successive trials do not accumulate. The
// caller's rotation is left holding the last angle tried.
static kyMat3 RotatedFrame(const kyMat3& frame, kyRotation& rotation, float angle) {
  rotation.SetAngle(angle);
  const kyMat3& r = rotation.ToMat3();
  return kyMat3(frame[0] * r, frame[1] * r, frame[2] * r);
}

void kyBox::FromPoints(const kyVec3* points, int numPoints) {
  if (points == nullptr || numPoints <= 0) {
    Clear();
    return;
  }
  const float invNum = 1.0f / static_cast<float>(numPoints);
  center = points[0];
  for (int i = 1; i < numPoints; i++) center += points[i];
  // This mean only serves the covariance; the final assignment replaces it with the middle of the
  // fitted bounds.
  center *= invNum;

  float sumXX = 0, sumXY = 0, sumXZ = 0, sumYY = 0, sumYZ = 0, sumZZ = 0;
  for (int i = 0; i < numPoints; i++) {
    const kyVec3 d = points[i] - center;
    sumXX += d.x * d.x;
    sumXY += d.x * d.y;
    sumXZ += d.x * d.z;
    sumYY += d.y * d.y;
    sumYZ += d.y * d.z;
    sumZZ += d.z * d.z;
  }
  // The matrix pads its storage to a multiple of four floats.
  alignas(16) float matData[12] = {sumXX * invNum, sumXY * invNum, sumXZ * invNum, sumXY * invNum, sumYY * invNum,
                                  sumYZ * invNum, sumXZ * invNum, sumYZ * invNum, sumZZ * invNum, 0, 0, 0};
  alignas(16) float vecData[4] = {0, 0, 0, 0};
  kyMatX eigenVectors(3, 3, matData);
  kyVecX eigenValues(3, vecData);
  eigenVectors.Eigen_SolveSymmetric(eigenValues);
  eigenVectors.Eigen_SortIncreasing(eigenValues);

  // Eigenvectors are the columns, sorted by increasing variance, so axis[2] follows the widest
  // spread of the points. axis[0] comes from the cross product instead of column 0, which fixes
  // the handedness of the frame.
  axis[1].Set(eigenVectors[0][1], eigenVectors[1][1], eigenVectors[2][1]);
  axis[2].Set(eigenVectors[0][2], eigenVectors[1][2], eigenVectors[2][2]);
  axis[0] = axis[1].Cross(axis[2]);

  const float l0 = eigenValues[0], l1 = eigenValues[1], l2 = eigenValues[2];
  bool search = true;
  kyVec3 searchAxis;
  // Two nearly equal variances leave the directions in their plane arbitrary, so the frame is then
  // turned about the remaining axis to look for a smaller volume. The 0.1 is an absolute
  // difference of variances: a point set whose variances are all below it always takes this first
  // branch.
  if (l1 - l0 < 0.1f) {
    searchAxis = axis[2];
  } else if (l2 - l1 < 0.1f) {
    searchAxis = axis[0];
  } else {
    search = false;
  }
  if (search) {
    kyRotation rotation(kyVec3(0, 0, 0), searchAxis, 0.0f);
    float best = PointsInFrame(points, numPoints, axis).GetVolume();
    float bestAngle = 0.0f, current = 0.0f, step = 30.0f;
    // Tries one step to either side of the best angle so far, then halves the step: 30, 15, 7.5
    // and so on. If +30 wins the first pass, the second tries 15 and 45. current moves only after
    // both sides are measured.
    for (int pass = 0; pass < 8; pass++) {
      for (float angle : {current - step, current + step}) {
        const float v = PointsInFrame(points, numPoints, RotatedFrame(axis, rotation, angle)).GetVolume();
        if (best > v) {
          best = v;
          bestAngle = angle;
        }
      }
      current = bestAngle;
      step *= 0.5f;
    }
    axis = RotatedFrame(axis, rotation, bestAngle);
  }
  *this = BoxFromFrameBounds(PointsInFrame(points, numPoints, axis), axis);
}
