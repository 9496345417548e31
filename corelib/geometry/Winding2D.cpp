// Measures, transforms, line clipping, box expansion and intersection tests of 2D windings.
#include "corelib/geometry/Winding2D.h"

#include <cmath>
#include <utility>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"

namespace {

// The first three values index the counts[3] tallies made while clipping and splitting, so they
// must stay 0, 1 and 2. SIDE_CROSS describes a whole winding and is not stored for a single point.
enum { SIDE_FRONT = 0, SIDE_BACK = 1, SIDE_ON = 2, SIDE_CROSS = 3 };

// Normalised only when at least FLT_EPS long, as everywhere in the geometry code.
void Normalize2(kyVec2& n) {
  // A shorter vector is left as it is, so an edge between two equal points does not divide by
  // zero. Its normal stays (0, 0), and distances measured along it come out as 0.
  const float len = kyMath::Sqrt(n.x * n.x + n.y * n.y);
  if (len >= kyMath::FLT_EPS) {
    n.x /= len;
    n.y /= len;
  }
}

// The edge (0,0) to (10,0) gives (0,1), the left of the direction of travel. PointInside rejects
// points on that side, so the normals face outwards when the interior lies to the right of the
// edges.
kyVec2 EdgeNormal(const kyVec2& a, const kyVec2& b) {
  kyVec2 n(a.y - b.y, b.x - a.x);
  Normalize2(n);
  return n;
}

float Clamp(float lo, float hi, float v) { return v < lo ? lo : v > hi ? hi : v; }

// A true distance needs (x, y) of unit length. With a longer normal the sign still holds but the
// size is scaled, as with the edge lines that CrossedEdges hands out.
float LineDist(const kyVec3& line, const kyVec2& v) { return line.x * v.x + line.y * v.y + line.z; }

kyVec2 Lerp(const kyVec2& a, const kyVec2& b, float t) { return kyVec2(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)); }

// Interpolated points carry rounding error, so for a line with an exactly axial unit normal the
// coordinate is taken from the line itself. The line (1, 0, -5) sets x to 5, and so does (-1, 0,
// 5). Slanted lines leave the point unchanged.
void SnapToLine(const kyVec3& line, kyVec2& v) {
  if (line.x == 1.0f) {
    v.x = -line.z;
  } else if (line.x == -1.0f) {
    v.x = line.z;
  }
  if (line.y == 1.0f) {
    v.y = -line.z;
  } else if (line.y == -1.0f) {
    v.y = line.z;
  }
}

}  // namespace

bool kyWinding2D::AddPoint(const kyVec2& point, const kyVec2& texCoord) {
  if (numPoints < 0 || numPoints >= MAX_POINTS_ON_WINDING_2D) return false;
  p[numPoints] = point;
  st[numPoints] = texCoord;
  numPoints++;
  return true;
}

// Positions are copied, but the texture coordinates of the result are zeroed. The caller owns the
// returned winding. Split uses this for a winding that lies on one side, so those results have
// zero texture coordinates too.
kyWinding2D* kyWinding2D::Copy() const {
  kyWinding2D* w = new kyWinding2D;
  w->numPoints = numPoints;
  for (int i = 0; i < numPoints; i++) {
    w->p[i] = p[i];
    w->st[i] = kyVec2(0.0f, 0.0f);
  }
  return w;
}

kyWinding2D* kyWinding2D::Reverse() const {
  kyWinding2D* w = new kyWinding2D;
  w->numPoints = numPoints;
  for (int i = 0; i < numPoints; i++) {
    w->p[numPoints - 1 - i] = p[i];
    w->st[i] = kyVec2(0.0f, 0.0f);
  }
  return w;
}

// Unlike Reverse, this keeps each texture coordinate with its point. With an odd count the middle
// point stays where it is.
void kyWinding2D::ReverseSelf() {
  for (int i = 0; i < numPoints / 2; i++) {
    std::swap(p[i], p[numPoints - 1 - i]);
    std::swap(st[i], st[numPoints - 1 - i]);
  }
}

// An empty winding gives inverted bounds, minimum above maximum. ClipToBounds relies on this: its
// first test then sees the winding as outside the rectangle.
void kyWinding2D::GetBounds(kyVec2 bounds[2]) const {
  if (numPoints == 0) {
    bounds[0] = kyVec2(1e30f, 1e30f);
    bounds[1] = kyVec2(-1e30f, -1e30f);
    return;
  }
  bounds[0] = bounds[1] = p[0];
  for (int i = 1; i < numPoints; i++) {
    for (int j = 0; j < 2; j++) {
      if (p[i][j] < bounds[0][j]) {
        bounds[0][j] = p[i][j];
      } else if (p[i][j] > bounds[1][j]) {
        bounds[1][j] = p[i][j];
      }
    }
  }
}

// This is the average of the corners, not the centre of area, so closely spaced points pull it
// towards them. An empty winding gives (0, 0).
kyVec2 kyWinding2D::GetCenter() const {
  kyVec2 c(0.0f, 0.0f);
  if (numPoints == 0) return c;
  for (int i = 0; i < numPoints; i++) c += p[i];
  return c * (1.0f / static_cast<float>(numPoints));
}

// Sums a fan of triangles around point 0, and the result is signed by the point order: (0,0),
// (10,0), (10,10) gives 50 and the reversed order gives -50. Callers that need a size must take
// the absolute value.
float kyWinding2D::GetArea() const {
  if (numPoints < 3) return 0.0f;
  float total = 0.0f;
  for (int i = 1; i < numPoints - 1; i++) {
    total += (p[i].x - p[0].x) * (p[i + 1].y - p[0].y) - (p[i].y - p[0].y) * (p[i + 1].x - p[0].x);
  }
  return total * 0.5f;
}

float kyWinding2D::GetRadius(const kyVec2& center) const {
  float best = 0.0f;
  for (int i = 0; i < numPoints; i++) {
    float d = (p[i] - center).LengthSqr();
    if (d > best) best = d;
  }
  return kyMath::Sqrt(best);
}

// Three edges longer than 0.2 are enough to count as a real polygon, so the search stops at the
// third. Windings with fewer than three points are therefore tiny whatever their extent.
bool kyWinding2D::IsTiny() const {
  int edges = 0;
  for (int i = 0; i < numPoints; i++) {
    if ((p[(i + 1) % numPoints] - p[i]).Length() > 0.2f && ++edges == 3) return false;
  }
  return true;
}

bool kyWinding2D::IsHuge() const {
  for (int i = 0; i < numPoints; i++) {
    for (int j = 0; j < 2; j++) {
      if (p[i][j] <= -131072.0f || p[i][j] >= 131072.0f) return true;
    }
  }
  return false;
}

void kyWinding2D::Print() const {
  for (int i = 0; i < numPoints; i++) {
    kyLib::common->Printf("(%5.1f, %5.1f)\n", p[i].x, p[i].y);
  }
}

// Scales about the origin, not the centre. A negative factor on one axis mirrors the winding and
// so reverses its point order, which swaps the inner and outer sides of its edges.
void kyWinding2D::Scale(const kyVec2& v) {
  for (int i = 0; i < numPoints; i++) {
    p[i].x *= v.x;
    p[i].y *= v.y;
  }
}

// With sine 1 and cosine 0 the offset (1, 0) becomes (0, -1), so a positive angle turns from +x
// towards -y. Both offsets are read before either coordinate is written, because each result needs
// the old x and y.
static void RotatePoints(kyVec2* pts, int n, const kyVec2& origin, float angle) {
  const float s = kyMath::Sin(angle), c = kyMath::Cos(angle);
  for (int i = 0; i < n; i++) {
    const float x = pts[i].x - origin.x, y = pts[i].y - origin.y;
    pts[i].x = origin.x + c * x + s * y;
    pts[i].y = origin.y - s * x + c * y;
  }
}

void kyWinding2D::Rotate(const kyVec2& origin, float angle) { RotatePoints(p, numPoints, origin, angle); }

void kyWinding2D::RotateTexCoords(const kyVec2& origin, float angle) { RotatePoints(st, numPoints, origin, angle); }

// All edge offsets are computed before a point moves, since a moved point would change the normal
// of the next edge. Each point then shifts by the offsets of its two edges: with normals (0,1) and
// (1,0) and d = 2 it moves by (2, 2).
void kyWinding2D::ExpandEdges(float d) {
  kyVec2 m[MAX_POINTS_ON_WINDING_2D];
  for (int i = 0; i < numPoints; i++) {
    m[i] = EdgeNormal(p[i], p[(i + 1) % numPoints]) * d;
  }
  for (int j = 0; j < numPoints; j++) {
    p[j] += m[j] + m[(j + numPoints - 1) % numPoints];
  }
}

// Gives the signed distance of the nearest point, or 0 when the points lie on both sides.
// Distances 3 and 7 give 3, -3 and -7 give -3, and -3 and 7 give 0. An empty winding returns the
// starting value 1e30.
float kyWinding2D::PlaneDistance(const kyVec3& line) const {
  float min = 1e30f, max = -1e30f;
  for (int i = 0; i < numPoints; i++) {
    float d = LineDist(line, p[i]);
    if (d < min) {
      min = d;
      // max starts out negative, so the first point cannot trigger this return; it takes a second
      // point on the other side.
      if (std::signbit(min) && !std::signbit(max)) return 0.0f;
    }
    if (d > max) {
      max = d;
      if (!std::signbit(max) && std::signbit(min)) return 0.0f;
    }
  }
  if (!std::signbit(min)) return min;
  if (std::signbit(max)) return max;
  return 0.0f;
}

// Points within epsilon of the line have no vote, so distances 0.05 and 3 with epsilon 0.1 give
// front. A winding without points, or with all of them near the line, is reported as on.
int kyWinding2D::PlaneSide(const kyVec3& line, float epsilon) const {
  bool front = false, back = false;
  for (int i = 0; i < numPoints; i++) {
    float d = LineDist(line, p[i]);
    if (d < -epsilon) {
      if (front) return SIDE_CROSS;
      back = true;
    } else if (d > epsilon) {
      if (back) return SIDE_CROSS;
      front = true;
    }
  }
  if (back) return SIDE_BACK;
  if (front) return SIDE_FRONT;
  return SIDE_ON;
}

// The leading :: selects the file-local helper; without it the name would resolve to this member
// and the call would recurse without end.
kyVec2 kyWinding2D::EdgeNormal(const kyVec2& a, const kyVec2& b) { return ::EdgeNormal(a, b); }

// A positive epsilon lets points slightly outside pass and a negative one demands a margin inside.
// The test holds for convex windings, and an empty winding accepts every point because there is no
// edge to fail.
bool kyWinding2D::PointInside(const kyVec2& point, float epsilon) const {
  for (int i = 0; i < numPoints; i++) {
    kyVec2 n = EdgeNormal(p[i], p[(i + 1) % numPoints]);
    if (n * point - n * p[i] > epsilon) return false;
  }
  return true;
}

// Keeps the part in front of the line and carries texture coordinates along. It returns false when
// the winding ends up empty; keepOn lets a winding lying entirely within epsilon of the line
// survive.
bool kyWinding2D::ClipInPlace(const kyVec3& line, float epsilon, bool keepOn) {
  float dists[MAX_POINTS_ON_WINDING_2D + 1];
  int sides[MAX_POINTS_ON_WINDING_2D + 1];
  int counts[3] = {0, 0, 0};
  if (numPoints <= 0) return keepOn;
  for (int i = 0; i < numPoints; i++) {
    dists[i] = LineDist(line, p[i]);
    sides[i] = dists[i] > epsilon ? SIDE_FRONT : dists[i] < -epsilon ? SIDE_BACK : SIDE_ON;
    counts[sides[i]]++;
  }
  // The repeated first entry lets the loop look at sides[i + 1] and dists[i + 1] for the closing
  // edge without wrapping the index.
  dists[numPoints] = dists[0];
  sides[numPoints] = sides[0];
  if (counts[SIDE_FRONT] == 0) {
    if (keepOn && counts[SIDE_BACK] == 0) return true;
    numPoints = 0;
    return false;
  }
  if (counts[SIDE_BACK] == 0) return true;
  const int budget = numPoints + 4;
  kyVec2 np[MAX_POINTS_ON_WINDING_2D + 4], nst[MAX_POINTS_ON_WINDING_2D + 4];
  int n = 0;
  // The result must stay below the record's size; otherwise the clip gives up unchanged.
  auto add = [&](const kyVec2& a, const kyVec2& b) {
    if (n >= budget || n >= MAX_POINTS_ON_WINDING_2D - 1) return false;
    np[n] = a;
    nst[n] = b;
    n++;
    return true;
  };
  for (int i = 0; i < numPoints; i++) {
    const int k = (i + 1) % numPoints;
    // A point on the line is kept as it is and ends the step: the edge leaving it needs no
    // crossing point, as this point already is one.
    if (sides[i] == SIDE_ON) {
      if (!add(p[i], st[i])) return true;
      continue;
    }
    if (sides[i] == SIDE_FRONT && !add(p[i], st[i])) return true;
    if (sides[i + 1] == SIDE_ON || sides[i + 1] == sides[i]) continue;
    // The two ends are on opposite sides here, so the divisor is not zero. Distances 3 and -1 give
    // t = 0.75, three quarters of the way to the next point.
    const float t = dists[i] / (dists[i] - dists[i + 1]);
    kyVec2 mid = Lerp(p[i], p[k], t);
    SnapToLine(line, mid);
    if (!add(mid, Lerp(st[i], st[k], t))) return true;
  }
  // The result is copied back after the whole walk has succeeded, so the early returns above leave
  // the points and the count untouched.
  for (int i = 0; i < n; i++) {
    p[i] = np[i];
    st[i] = nst[i];
  }
  numPoints = n;
  return true;
}

// Allocates the parts, which the caller must delete. When the winding is not cut, one pointer
// receives a copy and the other stays null; the return value tells which side was filled.
int kyWinding2D::Split(const kyVec3& line, float epsilon, kyWinding2D** front, kyWinding2D** back) const {
  *front = *back = nullptr;
  float dists[MAX_POINTS_ON_WINDING_2D + 1];
  int sides[MAX_POINTS_ON_WINDING_2D + 1];
  int counts[3] = {0, 0, 0};
  const int n = numPoints < 0 ? 0 : numPoints;
  for (int i = 0; i < n; i++) {
    dists[i] = LineDist(line, p[i]);
    sides[i] = dists[i] > epsilon ? SIDE_FRONT : dists[i] < -epsilon ? SIDE_BACK : SIDE_ON;
    counts[sides[i]]++;
  }
  // Without a front point the whole winding goes to the back, including one that lies on the line
  // or has no points. The empty case thus leaves before dists[0] is read below.
  if (counts[SIDE_FRONT] == 0) {
    *back = Copy();
    return SIDE_BACK;
  }
  if (counts[SIDE_BACK] == 0) {
    *front = Copy();
    return SIDE_FRONT;
  }
  dists[n] = dists[0];
  sides[n] = sides[0];
  kyWinding2D* f = new kyWinding2D;
  kyWinding2D* b = new kyWinding2D;
  // Parts beyond the record's size are cut short rather than overrun.
  for (int i = 0; i < n; i++) {
    const int k = (i + 1) % n;
    if (sides[i] == SIDE_ON) {
      f->AddPoint(p[i]);
      b->AddPoint(p[i]);
      continue;
    }
    if (sides[i] == SIDE_FRONT) {
      f->AddPoint(p[i]);
    } else {
      b->AddPoint(p[i]);
    }
    if (sides[i + 1] == SIDE_ON || sides[i + 1] == sides[i]) continue;
    kyVec2 mid;
    // The interpolation starts from the front end whichever way the edge runs, so two windings
    // sharing an edge in opposite directions get the same crossing point instead of two that
    // differ by rounding.
    if (sides[i] == SIDE_FRONT) {
      mid = Lerp(p[i], p[k], dists[i] / (dists[i] - dists[i + 1]));
    } else {
      mid = Lerp(p[k], p[i], dists[i + 1] / (dists[i + 1] - dists[i]));
    }
    SnapToLine(line, mid);
    f->AddPoint(mid);
    b->AddPoint(mid);
  }
  *front = f;
  *back = b;
  return SIDE_CROSS;
}

bool kyWinding2D::ClipToBounds(const float rect[4], float) {
  kyVec2 b[2];
  GetBounds(b);
  const float x0 = rect[0], y0 = rect[1], x1 = rect[2], y1 = rect[3];
  // Strict comparisons let a winding that merely touches the rectangle go on to the clipping
  // below, while one entirely beyond a side is emptied at once.
  if (b[0].x > x1 || b[0].y > y1 || b[1].x < x0 || b[1].y < y0) {
    numPoints = 0;
    return true;
  }
  if (b[0].x >= x0 && b[0].y >= y0 && b[1].x <= x1 && b[1].y <= y1) return false;
  // Scratch copies live in the call, so clipping is safe from any thread.
  kyVec2 op[MAX_POINTS_ON_WINDING_2D], ost[MAX_POINTS_ON_WINDING_2D];
  const int n = numPoints;
  for (int i = 0; i < n; i++) {
    op[i] = p[i];
    ost[i] = st[i];
  }
  const float right = x0 + (x1 - x0), bottom = y0 + (y1 - y0);
  numPoints = 0;
  for (int j = 0; j < n; j++) {
    const int k = (j + 1) % n;
    const kyVec2& a = op[j];
    const kyVec2& c = op[k];
    if (a.x > x0 && a.x < right && a.y > y0 && a.y < bottom) {
      AddPoint(a, ost[j]);
    }
    if (numPoints >= MAX_POINTS_ON_WINDING_2D) continue;
    float t;
    kyVec2 mid;
    if ((x0 < a.x) != (x0 < c.x)) {
      t = (x0 - a.x) / (c.x - a.x);
      mid = kyVec2(x0, Clamp(y0, bottom, a.y + t * (c.y - a.y)));
    } else if ((a.x < right) != (c.x < right)) {
      t = (right - a.x) / (c.x - a.x);
      mid = kyVec2(right, Clamp(y0, bottom, a.y + t * (c.y - a.y)));
    } else if ((y0 < a.y) != (y0 < c.y)) {
      t = (y0 - a.y) / (c.y - a.y);
      mid = kyVec2(Clamp(x0, right, a.x + t * (c.x - a.x)), y0);
    } else if ((a.y < bottom) != (c.y < bottom)) {
      t = (bottom - a.y) / (c.y - a.y);
      mid = kyVec2(Clamp(x0, right, a.x + t * (c.x - a.x)), bottom);
    } else {
      continue;
    }
    AddPoint(mid, Lerp(ost[j], ost[k], t));
  }
  return numPoints == 0;
}

// When the x parts of two neighbouring normals have opposite signs, the corner is an extreme point
// in y, and the bevel is a horizontal line through it; the second case swaps the axes. Normals
// (0.6, 0.8) and (-0.6, 0.8) at (0, 5) give (0, 1, -5). Parts of 0.1 or less do not count, and
// bevel is left unwritten on false.
bool kyWinding2D::MakeAxialBevel(const kyVec3& first, const kyVec3& second, const kyVec2& point, kyVec3& bevel) {
  // When the first line's other component is zero its sign says nothing; the second line's
  // keeps the bevel facing out of the polygon.
  if (std::signbit(first.x) != std::signbit(second.x) && kyMath::Fabs(first.x) > 0.1f &&
      kyMath::Fabs(second.x) > 0.1f) {
    const float ref = first.y != 0.0f ? first.y : second.y;
    bevel.x = 0.0f;
    bevel.y = std::signbit(ref) ? -1.0f : 1.0f;
  } else if (std::signbit(first.y) != std::signbit(second.y) && kyMath::Fabs(first.y) > 0.1f &&
             kyMath::Fabs(second.y) > 0.1f) {
    const float ref = first.x != 0.0f ? first.x : second.x;
    bevel.y = 0.0f;
    bevel.x = std::signbit(ref) ? -1.0f : 1.0f;
  } else {
    return false;
  }
  bevel.z = -(point.x * bevel.x + point.y * bevel.y);
  return true;
}

// Grows the winding so that testing the box's reference point against it stands for testing the
// whole box. Bevels stop sharp corners from growing too far: in the example of MakeAxialBevel with
// a box of -1 to 1, the two slanted lines would meet at y = 6.75, while the bevel holds the top at
// 6.
void kyWinding2D::ExpandForBox(const kyVec2 bounds[2]) {
  kyVec3 lines[MAX_POINTS_ON_WINDING_2D];
  int numLines = 0;
  // Lines beyond the working space are dropped rather than overrun.
  auto collect = [&](const kyVec3& l) {
    if (numLines < MAX_POINTS_ON_WINDING_2D) lines[numLines++] = l;
  };
  for (int i = 0; i < numPoints; i++) {
    const kyVec2& a = p[i];
    const kyVec2& b = p[(i + 1) % numPoints];
    if ((b - a).LengthSqr() < 0.01f) continue;
    const kyVec2 n = EdgeNormal(a, b);
    const kyVec3 line(n.x, n.y, -(n * a));
    kyVec3 bevel;
    // The bevel goes between the lines it joins, because the points are later rebuilt by
    // intersecting each line with its predecessor in the list.
    if (numLines > 0 && MakeAxialBevel(lines[numLines - 1], line, a, bevel)) collect(bevel);
    collect(line);
  }
  if (numLines > 0) {
    kyVec3 bevel;
    if (MakeAxialBevel(lines[numLines - 1], lines[0], p[0], bevel)) collect(bevel);
  }
  numPoints = 0;
  for (int i = 0; i < numLines; i++) {
    kyVec3& l = lines[i];
    // Each line moves out by the box corner reaching deepest against its normal. For a box of -1
    // to 1, the line (1, 0, -10) becomes (1, 0, -11), so the edge at x = 10 moves to x = 11.
    l.z += l.x * (std::signbit(l.x) ? bounds[1].x : bounds[0].x) + l.y * (std::signbit(l.y) ? bounds[1].y : bounds[0].y);
  }
  for (int i = 0; i < numLines; i++) {
    const kyVec3& e = lines[(i + numLines - 1) % numLines];
    const kyVec3& l = lines[i];
    const kyVec2 g(e.x, e.y), h(l.x, l.y);
    const float A = g * g, B = h * h, D = g * h;
    const float det = A * B - D * D;
    // The corner is solved as a combination of both normals, and det nears zero when they are
    // parallel. Such a pair has no usable intersection and adds no point. Lines (0, 1, -5) and (1,
    // 0, -10) give alpha 5 and beta 10, the point (10, 5).
    if (kyMath::Fabs(det) < 1e-6f) continue;
    const float alpha = (D * l.z - B * e.z) / det;
    const float beta = (D * e.z - A * l.z) / det;
    AddPoint(g * alpha + h * beta);
  }
}

// Inserts a point wherever the segment crosses an edge, keeping the outline's shape and point
// order, with texture coordinates interpolated along the edge. True means at least one point was
// added.
bool kyWinding2D::AddSegmentCrossings(const kyVec2& start, const kyVec2& end) {
  kyVec2 np[MAX_POINTS_ON_WINDING_2D], nst[MAX_POINTS_ON_WINDING_2D];
  int n = 0;
  bool added = false;
  const kyVec2 s = end - start;
  for (int i = 0; i < numPoints; i++) {
    const int k = (i + 1) % numPoints;
    if (n < MAX_POINTS_ON_WINDING_2D) {
      np[n] = p[i];
      nst[n] = st[i];
      n++;
    }
    if (n >= MAX_POINTS_ON_WINDING_2D) continue;
    const kyVec2 d = p[k] - p[i];
    const float denom = d.y * s.x - d.x * s.y;
    if (kyMath::Fabs(denom) < 0.001f) continue;
    // v is the position along the segment and u the position along the edge; both must lie in 0 to
    // 1. The edge (0,0) to (10,0) and the segment (5,-5) to (5,5) give 0.5 for both, so (5, 0) is
    // inserted.
    const float v = ((start.y - p[i].y) * d.x - (start.x - p[i].x) * d.y) / denom;
    if (!(v >= 0.0f && v <= 1.0f)) continue;
    const float u = (s.x * (start.y - p[i].y) - s.y * (start.x - p[i].x)) / denom;
    if (!(u >= 0.0f && u <= 1.0f)) continue;
    np[n] = p[i] + d * u;
    nst[n] = Lerp(st[i], st[k], u);
    n++;
    added = true;
  }
  for (int i = 0; i < n; i++) {
    p[i] = np[i];
    st[i] = nst[i];
  }
  numPoints = n;
  return added;
}

namespace {

// Finds the first two edges whose ends lie on opposite sides of the line; false without two.
bool CrossedEdges(const kyWinding2D& w, const kyVec3& line, kyVec3 edges[2], int nums[2]) {
  int sides[MAX_POINTS_ON_WINDING_2D + 1];
  bool front = false, back = false;
  const int n = w.GetNumPoints();
  for (int i = 0; i < n; i++) {
    const float d = LineDist(line, w.p[i]);
    sides[i] = d > 0.1f ? SIDE_FRONT : d < -0.1f ? SIDE_BACK : SIDE_ON;
    front |= sides[i] == SIDE_FRONT;
    back |= sides[i] == SIDE_BACK;
  }
  if (!front || !back) return false;
  sides[n] = sides[0];
  int found = 0;
  for (int i = 0; i < n && found < 2; i++) {
    // An edge that starts on the line and leaves it also counts, while one that ends on the line
    // does not. A line passing through a corner is therefore counted once there, not twice.
    if (sides[i + 1] != SIDE_ON && sides[i + 1] != sides[i]) {
      const kyVec2& a = w.p[i];
      const kyVec2& b = w.p[(i + 1) % n];
      // The normal is not brought to unit length. The callers use just the sign of its distances
      // or a quotient in which the length cancels out.
      const float ea = a.y - b.y, eb = b.x - a.x;
      edges[found] = kyVec3(ea, eb, -(ea * a.x + eb * a.y));
      nums[found] = i;
      found++;
    }
  }
  return found == 2;
}

}  // namespace

// The scales are multiples of dir from start, nearest first by absolute value, and a negative one
// lies behind start. For a square from x = 10 to 20 with start (0, 5) and dir (2, 0) they are 5
// and 10. On failure both are 0 and edgeNums is not written.
bool kyWinding2D::RayIntersection(const kyVec2& start, const kyVec2& dir, float& scale1, float& scale2,
                                  int* edgeNums) const {
  scale1 = scale2 = 0.0f;
  kyVec2 n(-dir.y, dir.x);
  Normalize2(n);
  const kyVec3 line(n.x, n.y, -(n * start));
  kyVec3 edges[2];
  int nums[2];
  if (!CrossedEdges(*this, line, edges, nums)) return false;
  float scales[2];
  for (int i = 0; i < 2; i++) {
    const float denom = -(edges[i].x * dir.x + edges[i].y * dir.y);
    if (denom == 0.0f) return false;
    scales[i] = (edges[i].x * start.x + edges[i].y * start.y + edges[i].z) / denom;
  }
  if (kyMath::Fabs(scales[0]) > kyMath::Fabs(scales[1])) {
    std::swap(scales[0], scales[1]);
    std::swap(nums[0], nums[1]);
  }
  scale1 = scales[0];
  scale2 = scales[1];
  if (edgeNums) {
    edgeNums[0] = nums[0];
    edgeNums[1] = nums[1];
  }
  return true;
}

// First the infinite line must cross two edges; then the segment is rejected if both its ends lie
// outside the same crossed edge. A segment wholly inside the winding can therefore count as
// intersecting.
bool kyWinding2D::LineIntersection(const kyVec2& start, const kyVec2& end) const {
  kyVec2 n(start.y - end.y, end.x - start.x);
  Normalize2(n);
  const kyVec3 line(n.x, n.y, -(n * start));
  kyVec3 edges[2];
  int nums[2];
  if (!CrossedEdges(*this, line, edges, nums)) return false;
  if (!std::signbit(LineDist(edges[0], start)) && !std::signbit(LineDist(edges[0], end))) return false;
  return std::signbit(LineDist(edges[1], start)) || std::signbit(LineDist(edges[1], end));
}
