// Convex hulls, merging, point and ray tests and fan triangulation of windings.
#include <vector>

#include "corelib/geometry/Winding.h"

namespace {

kyVec3 Pos(const kyVec5& v) { return kyVec3(v.x, v.y, v.z); }

// This compares each axis separately, so it is looser than a distance: an offset of 0.09 on all
// three axes passes an epsilon of 0.1 although it is about 0.156 long.
bool WithinOnEveryAxis(const kyVec3& a, const kyVec3& b, float epsilon) {
  return kyMath::Fabs(a.x - b.x) <= epsilon && kyMath::Fabs(a.y - b.y) <= epsilon &&
         kyMath::Fabs(a.z - b.z) <= epsilon;
}

// Builds the hull of the points plus position into out; false when the position adds nothing.
bool HullWithPoint(const kyVec5* p, int n, const kyVec5& position, const kyVec3& normal, float epsilon,
                   bool unitEdges, std::vector<kyVec5>& out) {
  if (n <= 0) return false;
  std::vector<uint8_t> sees(static_cast<size_t>(n));
  const kyVec3 pos = Pos(position);
  bool outside = false;
  for (int i = 0; i < n; i++) {
    kyVec3 dir = Pos(p[(i + 1) % n]) - Pos(p[i]);
    // With unit edges and a unit normal, d below is a distance. Without them it grows with the
    // edge length: a point 0.05 outside an edge of length 10 gives 0.5, so epsilon acts more
    // finely on long edges.
    if (unitEdges) dir.Normalize();
    kyVec3 h = normal.Cross(dir);
    float d = (pos - Pos(p[i])) * h;
    if (d >= epsilon) outside = true;
    // Edges the point lies on within epsilon count as seen too, so a corner between two nearly
    // aligned edges is dropped rather than kept. At least one edge must still be clearly exceeded
    // for the hull to change.
    sees[static_cast<size_t>(i)] = d >= -epsilon;
  }
  if (!outside) return false;
  int i = 0;
  // Looks for the place where the unseen edges end and the seen ones begin. If there is none, the
  // new point cannot be joined in and the polygon stays as it is.
  for (; i < n; i++) {
    if (!sees[static_cast<size_t>(i)] && sees[static_cast<size_t>((i + 1) % n)]) break;
  }
  if (i == n) return false;
  const int j = (i + 1) % n;
  out.clear();
  out.push_back(position);
  for (int k = 0; k < n; k++) {
    const int a = (j + k) % n, b = (j + k + 1) % n;
    // Corner b joins edges a and b; when the point sees both, the corner falls inside the new
    // hull. In a square where just edge 1 is seen, the result is the new point, p2, p3, p0, p1.
    // The hull thus grows by at most one point per call.
    if (sees[static_cast<size_t>(a)] && sees[static_cast<size_t>(b)]) continue;
    out.push_back(p[b]);
  }
  return true;
}

}  // namespace

void kyWinding::AddToHull(const kyVec3& point, const kyVec3& normal, float epsilon) {
  const kyVec5 position(point.x, point.y, point.z, 0.0f, 0.0f);
  if (numPoints < 3) {
    // A winding without storage yet gets room here instead of being written past.
    if (!EnsureAlloced(3, true)) return;
  }
  if (numPoints == 0) {
    p[0] = position;
    numPoints = 1;
    return;
  }
  if (numPoints == 1) {
    if (!WithinOnEveryAxis(point, Pos(p[0]), epsilon)) {
      p[1] = position;
      numPoints = 2;
    }
    return;
  }
  if (numPoints == 2) {
    if (WithinOnEveryAxis(point, Pos(p[0]), epsilon) || WithinOnEveryAxis(point, Pos(p[1]), epsilon)) return;
    // The sign against the normal decides the order of the first triangle, so that HullWithPoint
    // later finds its edge normals facing outwards. A point exactly in line with the first two is
    // ignored.
    kyVec3 c = (point - Pos(p[0])).Cross(Pos(p[1]) - Pos(p[0]));
    if (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f) return;
    if (c * normal > 0.0f) {
      p[2] = position;
    } else {
      // The old second point must move up before its slot is overwritten.
      p[2] = p[1];
      p[1] = position;
    }
    numPoints = 3;
    return;
  }
  std::vector<kyVec5> out;
  if (!HullWithPoint(p, numPoints, position, normal, epsilon, false, out)) return;
  const int n = static_cast<int>(out.size());
  // The current points need not be kept, because out already holds every point of the new hull.
  if (!EnsureAlloced(n, false)) return;
  for (int i = 0; i < n; i++) p[i] = out[static_cast<size_t>(i)];
  numPoints = n;
}

void kyWinding::AddToHull(const kyWinding* other, const kyVec3& normal, float epsilon) {
  if (!other) return;
  // Each added point lengthens the hull by one at most, so this single reservation covers the
  // whole loop. Each point is tested against the hull left by the ones before it, and keeps its
  // texture coordinates.
  if (!EnsureAlloced(numPoints + other->numPoints, true)) return;
  std::vector<kyVec5> out;
  for (int k = 0; k < other->numPoints; k++) {
    if (!HullWithPoint(p, numPoints, other->p[k], normal, epsilon, true, out)) continue;
    const int n = static_cast<int>(out.size());
    if (n > allocedSize) continue;  // cannot happen for a hull, kept as a guard
    for (int i = 0; i < n; i++) p[i] = out[static_cast<size_t>(i)];
    numPoints = n;
  }
}

// Joins two windings that share an edge, which they must run through in opposite directions, as
// neighbours with the same facing do. Returns null when no edge matches within 0.1 on each axis or
// the result would be concave; otherwise the caller owns the new winding.
kyWinding* kyWinding::MergeWith(const kyWinding* other, const kyVec3& planeNormal, bool keepAll) const {
  if (!other || numPoints < 3 || other->numPoints < 3) return nullptr;
  const int n = numPoints, m = other->numPoints;
  const kyVec5* q = other->p;
  int i = 0, j = 0;
  bool found = false;
  for (i = 0; i < n && !found; i++) {
    const kyVec3 p1 = Pos(p[i]), p2 = Pos(p[(i + 1) % n]);
    for (j = 0; j < m; j++) {
      const kyVec3 p3 = Pos(q[j]), p4 = Pos(q[(j + 1) % m]);
      if (WithinOnEveryAxis(p1, p4, 0.1f) && WithinOnEveryAxis(p2, p3, 0.1f)) {
        found = true;
        break;
      }
    }
  }
  if (!found) return nullptr;
  // The loop header advances i once more after a match, so this steps back to the matching edge; j
  // kept its value through the break.
  i--;
  const kyVec3 p1 = Pos(p[i]), p2 = Pos(p[(i + 1) % n]);
  kyVec3 u1 = planeNormal.Cross(p1 - Pos(p[(i + n - 1) % n]));
  u1.Normalize();
  const float d1 = u1 * (Pos(q[(j + 2) % m]) - p1);
  // A positive distance means the other winding's next point lies beyond the line of the edge
  // before the shared one, a concave corner. Within 0.005 of that line the corner is straight, and
  // it is dropped unless keepAll is set.
  if (d1 > 0.005f) return nullptr;
  const bool keep1 = d1 < -0.005f;
  kyVec3 u2 = planeNormal.Cross(Pos(p[(i + 2) % n]) - p2);
  u2.Normalize();
  const float d2 = u2 * (Pos(q[(j + m - 1) % m]) - p2);
  if (d2 > 0.005f) return nullptr;
  const bool keep2 = d2 < -0.005f;

  kyWinding* w = new kyWinding;
  w->ReAllocate(n + m, false);
  int count = 0;
  // Each walk leaves out its own edge start, so a shared corner is taken from one winding, not
  // both. Two equal squares side by side merge into 4 points, or 6 with keepAll.
  for (int k = (i + 1) % n; k != i; k = (k + 1) % n) {
    if (!keepAll && k == (i + 1) % n && !keep2) continue;
    w->p[count++] = p[k];
  }
  for (int k = (j + 1) % m; k != j; k = (k + 1) % m) {
    if (!keepAll && k == (j + 1) % m && !keep1) continue;
    w->p[count++] = q[k];
  }
  w->numPoints = count;
  return w;
}

// True when a point of either winding is more than 0.2 in front of the other's plane. The
// distances follow the form normal * point = dist, the opposite sign of a plane's d.
bool kyWinding::IsConcaveWith(const kyWinding& other, const kyVec3& normal, const kyVec3& otherNormal, float dist,
                              float otherDist) const {
  for (int i = 0; i < numPoints; i++) {
    if (otherNormal * Pos(p[i]) - otherDist > 0.2f) return true;
  }
  for (int i = 0; i < other.numPoints; i++) {
    if (normal * Pos(other.p[i]) - dist > 0.2f) return true;
  }
  return false;
}

bool kyWinding::InsertPointOnEdge(const kyVec3& point, const kyPlane& plane, float epsilon, int* spot) {
  if (kyMath::Fabs(plane.Distance(point)) > epsilon) return false;
  for (int i = 0; i < numPoints; i++) {
    const kyVec3 a = Pos(p[i]);
    kyVec3 u = Pos(p[(i + 1) % numPoints]) - a;
    float len = u.Normalize();
    if (len < kyMath::FLT_EPS) len = 0.0f;
    const float s = u * (point - a);
    // The point must lie more than epsilon from both ends, so no near-duplicate of a corner is
    // made. A degenerate edge has length 0 and cannot pass.
    if (s > epsilon && s < len - epsilon) {
      const kyVec3 r = a + u * s;
      if ((r - point).LengthSqr() < epsilon * epsilon) {
        // The projection onto the edge is inserted, not the given point, so the edge stays
        // straight. For the closing edge the spot is the old point count.
        insertPoint(r, i + 1);
        if (spot) *spot = i + 1;
        return true;
      }
    }
  }
  return false;
}

// Each edge is tested by its inward normal, so height above the winding's plane plays no part;
// callers must bring the point into the plane first.
bool kyWinding::PointInside(const kyVec3& normal, const kyVec3& point, float epsilon) const {
  for (int i = 0; i < numPoints; i++) {
    const kyVec3 a = Pos(p[i]);
    kyVec3 e = (Pos(p[(i + 1) % numPoints]) - a).Cross(normal);
    e.Normalize();
    if (e * (point - a) < -epsilon) return false;
  }
  return true;
}

bool kyWinding::RayIntersection(const kyPlane& plane, const kyVec3& start, const kyVec3& dir, float& scale,
                                bool backFaceCull) const {
  scale = 0.0f;
  const kyVec3& S = start;
  const kyVec3& D = dir;
  const float r[6] = {S.x * D.y - D.x * S.y, S.x * D.z - D.x * S.z, -D.x, S.y * D.z - D.y * S.z, -D.z, D.y};
  bool firstPositive = false;
  for (int i = 0; i < numPoints; i++) {
    const kyVec5& P = p[i];
    const kyVec5& Q = p[(i + 1) % numPoints];
    const float e[6] = {P.x * Q.y - Q.x * P.y, P.x * Q.z - Q.x * P.z, P.x - Q.x,
                        P.y * Q.z - Q.y * P.z, P.z - Q.z,             Q.y - P.y};
    // The product of the Plücker coordinates of ray and edge tells on which side they pass each
    // other. The line goes through the winding when all edges agree in sign. It extends both ways,
    // so a hit behind start is accepted with a negative scale.
    const float d = r[0] * e[4] + r[1] * e[5] + r[2] * e[3] + r[4] * e[0] + r[5] * e[1] + r[3] * e[2];
    const bool positive = d > 0.0f;
    if (i == 0) {
      firstPositive = positive;
    } else if (positive != firstPositive) {
      return false;
    }
  }
  // Positive products: the ray arrives from behind the winding (along its normal); culling
  // rejects it, as it does a segment that starts behind.
  if (backFaceCull && firstPositive) return false;
  const float denom = plane.Normal() * dir;
  // For a direction parallel to the plane scale stays 0. With the plane z = 0, start (0, 0, 10)
  // and dir (0, 0, -2), it is 5.
  if (denom != 0.0f) {
    scale = -(plane.Normal() * start + plane.d) / denom;
  }
  return true;
}

bool kyWinding::LineIntersection(const kyPlane& plane, const kyVec3& start, const kyVec3& end,
                                 bool backFaceCull) const {
  const float d1 = plane.Distance(start);
  const float d2 = plane.Distance(end);
  if (d1 < 0.0f && d2 < 0.0f) return false;
  if (d1 > 0.0f && d2 > 0.0f) return false;
  if (backFaceCull && d1 < 0.0f) return false;
  kyVec3 mid = end;
  // When both ends are almost equally far from the plane the division would be unstable, so the
  // end point itself is tested. Otherwise distances 3 and -1 put the crossing at 0.75 of the
  // segment.
  if (kyMath::Fabs(d1 - d2) >= 0.0001f) {
    mid = start + (end - start) * (d1 / (d1 - d2));
  }
  return PointInside(plane.Normal(), mid, 0.0f);
}

namespace {

// Squared distance of point b from the line through a and c.
float LineDistSqr(const kyVec3& a, const kyVec3& c, const kyVec3& b) {
  const kyVec3 ac = c - a;
  const kyVec3 ab = b - a;
  const float t = (ab * ac) / ac.LengthSqr();
  return (ab - ac * t).LengthSqr();
}

}  // namespace

// Picks the fan centre whose first and last triangles are thickest together, to avoid slivers.
// With 5 points and centre 3 the triangles are (3,4,0), (3,0,1) and (3,1,2).
int kyWinding::TriangulateFan(int* indexes, float epsilon) const {
  const int n = numPoints;
  if (n < 3) return 0;
  if (n == 3) {
    indexes[0] = 0;
    indexes[1] = 1;
    indexes[2] = 2;
    return 3;
  }
  const float eps2 = epsilon * epsilon;
  int best = -1;
  float bestScore = 0.0f;
  for (int i = 0; i < n; i++) {
    const kyVec3 a = Pos(p[i]);
    const kyVec3 c = Pos(p[(i + 2) % n]);
    if ((c - a).LengthSqr() < eps2) continue;
    const float d1 = LineDistSqr(a, c, Pos(p[(i + 1) % n]));
    // The negated comparison also rejects a NaN, which LineDistSqr yields if a and c coincide and
    // epsilon is 0.
    if (!(d1 >= eps2)) continue;
    const kyVec3 prev = Pos(p[(i + n - 1) % n]);
    if ((prev - a).LengthSqr() < eps2) continue;
    const float d2 = LineDistSqr(a, prev, Pos(p[(i + n - 2) % n]));
    if (!(d2 >= eps2)) continue;
    const float score = d1 + d2;
    if (score > bestScore) {
      bestScore = score;
      best = i;
    }
  }
  int count = 0;
  if (best >= 0) {
    for (int k = 1; k <= n - 2; k++) {
      indexes[count++] = best;
      indexes[count++] = (best + k) % n;
      indexes[count++] = (best + k + 1) % n;
    }
    return count;
  }
  // No corner qualified, so the fan turns around index n, one past the last point. The caller must
  // supply a vertex there. This makes n triangles instead of n - 2, which is why the array needs
  // room for 3 * n indexes.
  for (int i = 0; i < n; i++) {
    indexes[count++] = n;
    indexes[count++] = i;
    indexes[count++] = (i + 1) % n;
  }
  return count;
}
