// Storage, construction, editing, measures and plane clipping of windings.
#include "corelib/geometry/Winding.h"

#include <cmath>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/geometry/StackScratch.h"
#include "corelib/host/Common.h"

namespace {

// Clipping and splitting work on the stack for windings of this many points and on the heap beyond.
constexpr int SCRATCH_POINTS = MAX_POINTS_ON_WINDING + 8;

bool SignBit(float f) { return std::signbit(f); }

kyVec3 Pos(const kyVec5& v) { return kyVec3(v.x, v.y, v.z); }

}  // namespace

kyWinding::~kyWinding() {
  delete[] p;
}

void kyWinding::Clear() {
  delete[] p;
  p = nullptr;
  numPoints = 0;
  allocedSize = 0;
}

bool kyWinding::ReAllocate(int n, bool keep) {
  if (n < 0) n = 0;
  int size = (n + 3) & ~3;
  kyVec5* fresh = new kyVec5[size > 0 ? size : 4];
  if (size == 0) size = 4;
  if (keep && p && numPoints > 0) {
    int count = numPoints < size ? numPoints : size;
    std::memcpy(fresh, p, sizeof(kyVec5) * count);
  }
  delete[] p;
  p = fresh;
  allocedSize = size;
  return true;
}

bool kyFixedWinding::ReAllocate(int n, bool) {
  if (n > MAX_POINTS_ON_WINDING) {
    kyLib::common->Printf("WARNING: kyFixedWinding -> MAX_POINTS_ON_WINDING overflowed\n");
    return false;
  }
  return true;
}

void kyGrowingWinding::Clear() {
  if (p != data) {
    delete[] p;
  }
  p = data;
  allocedSize = MAX_POINTS_ON_WINDING;
  numPoints = 0;
}

bool kyGrowingWinding::ReAllocate(int n, bool keep) {
  if (n < 0) n = 0;
  int size = (n + 3) & ~3;
  if (size == 0) size = 4;
  kyVec5* fresh = new kyVec5[size];
  if (keep && numPoints > 0) {
    int count = numPoints < size ? numPoints : size;
    std::memcpy(fresh, p, sizeof(kyVec5) * count);
  }
  if (p != data) {
    delete[] p;
  }
  p = fresh;
  allocedSize = size;
  return true;
}

bool kyWinding::AddPoint(const kyVec5& v) {
  if (!EnsureAlloced(numPoints + 1, true)) return false;
  p[numPoints++] = v;
  return true;
}

void kyWinding::BaseForPlane(const kyVec3& normal, float dist, float size) {
  if (!EnsureAlloced(4, false)) return;
  numPoints = 4;
  kyVec3 right;
  float l = normal.x * normal.x + normal.y * normal.y;
  if (l != 0.0f) {
    float inv = 1.0f / kyMath::Sqrt(l);
    right = kyVec3(-normal.y * inv, normal.x * inv, 0.0f);
  } else {
    right = kyVec3(1.0f, 0.0f, 0.0f);
  }
  kyVec3 up = right.Cross(normal);
  right = right * size;
  up = up * size;
  kyVec3 o = normal * dist;
  const kyVec3 pts[4] = {o + right - up, o + right + up, o - right + up, o - right - up};
  for (int i = 0; i < 4; i++) {
    p[i] = kyVec5(pts[i].x, pts[i].y, pts[i].z, 0.0f, 0.0f);
  }
}

kyWinding* kyWinding::Copy() const {
  kyWinding* w = new kyWinding;
  if (numPoints > 0) {
    w->ReAllocate(numPoints, false);
    std::memcpy(w->p, p, sizeof(kyVec5) * numPoints);
  }
  w->numPoints = numPoints;
  return w;
}

kyWinding* kyWinding::Reverse() const {
  kyWinding* w = new kyWinding;
  if (numPoints > 0) {
    w->ReAllocate(numPoints, false);
  }
  for (int i = 0; i < numPoints; i++) {
    w->p[i] = p[numPoints - 1 - i];
  }
  w->numPoints = numPoints;
  return w;
}

void kyWinding::ReverseSelf() {
  for (int i = 0; i < numPoints / 2; i++) {
    kyVec5 v = p[i];
    p[i] = p[numPoints - 1 - i];
    p[numPoints - 1 - i] = v;
  }
}

void kyWinding::insertPoint(const kyVec3& point, int spot) {
  if (spot > numPoints) {
    kyLib::common->FatalError("kyWinding::insertPoint: spot > numPoints");
  }
  if (spot < 0) {
    kyLib::common->FatalError("kyWinding::insertPoint: spot < 0");
  }
  // A fixed winding that is full cannot take the point; it is left as it was.
  if (!EnsureAlloced(numPoints + 1, true)) return;
  for (int i = numPoints; i > spot; i--) {
    p[i] = p[i - 1];
  }
  p[spot] = kyVec5(point.x, point.y, point.z, 0.0f, 0.0f);
  numPoints++;
}

void kyWinding::removePoint(int point) {
  if (point < 0 || point >= numPoints) {
    kyLib::common->FatalError("kyWinding::removePoint: point out of range");
  }
  if (point < numPoints - 1) {
    std::memmove(&p[point], &p[point + 1], sizeof(kyVec5) * (numPoints - point - 1));
  }
  numPoints--;
}

void kyWinding::RemoveCoincidentPoints(float epsilon) {
  const float eps2 = epsilon * epsilon;
  for (int i = 0; i < numPoints; i++) {
    const kyVec5& prev = p[(i + numPoints - 1) % numPoints];
    if ((Pos(p[i]) - Pos(prev)).LengthSqr() < eps2) {
      removePoint(i);
      i--;
    }
  }
}

void kyWinding::RemoveCollinearPoints(const kyVec3& normal, float epsilon) {
  if (numPoints <= 3) return;
  for (int i = 0; i < numPoints; i++) {
    int prev = (i + numPoints - 1) % numPoints;
    int next = (i + 1) % numPoints;
    kyVec3 e = (Pos(p[i]) - Pos(p[prev])).Cross(normal);
    e.Normalize();
    if (kyMath::Fabs(e * Pos(p[next]) - e * Pos(p[i])) <= epsilon) {
      removePoint(i);
      i--;
    }
  }
}

float kyWinding::GetArea() const {
  if (numPoints < 3) return 0.0f;
  float total = 0.0f;
  for (int i = 2; i < numPoints; i++) {
    kyVec3 d1 = Pos(p[i - 1]) - Pos(p[0]);
    kyVec3 d2 = Pos(p[i]) - Pos(p[0]);
    total += d1.Cross(d2).Length();
  }
  return total * 0.5f;
}

kyVec3 kyWinding::GetCenter() const {
  kyVec3 c(0.0f, 0.0f, 0.0f);
  if (numPoints == 0) return c;
  for (int i = 0; i < numPoints; i++) {
    c += Pos(p[i]);
  }
  return c * (1.0f / static_cast<float>(numPoints));
}

float kyWinding::GetRadius(const kyVec3& center) const {
  float best = 0.0f;
  for (int i = 0; i < numPoints; i++) {
    float d = (Pos(p[i]) - center).LengthSqr();
    if (d > best) best = d;
  }
  return kyMath::Sqrt(best);
}

void kyWinding::GetBounds(kyBounds& bounds) const {
  if (numPoints == 0) {
    bounds.Clear();
    return;
  }
  bounds[0] = bounds[1] = Pos(p[0]);
  for (int i = 1; i < numPoints; i++) {
    for (int j = 0; j < 3; j++) {
      float v = p[i][j];
      if (v < bounds[0][j]) {
        bounds[0][j] = v;
      } else if (v > bounds[1][j]) {
        bounds[1][j] = v;
      }
    }
  }
}

kyVec3 kyWinding::GetNormal() const {
  if (numPoints < 3) return kyVec3(0.0f, 0.0f, 0.0f);
  kyVec3 c = GetCenter();
  kyVec3 n = (Pos(p[1]) - c).Cross(Pos(p[0]) - c);
  n.Normalize();
  return n;
}

void kyWinding::GetPlane(kyVec3& normal, float& dist) const {
  if (numPoints < 3) {
    normal = kyVec3(0.0f, 0.0f, 0.0f);
    dist = 0.0f;
    return;
  }
  normal = GetNormal();
  dist = normal * Pos(p[0]);
}

void kyWinding::GetPlane(kyPlane& plane) const {
  if (numPoints < 3) {
    plane.Zero();
    return;
  }
  kyVec3 n = GetNormal();
  int zeros = (n.x == 0.0f) + (n.y == 0.0f) + (n.z == 0.0f);
  if (zeros >= 2) {
    // Find the component that is not part of the two zeros: for a zero normal that is z.
    int axis = (n.x != 0.0f) ? 0 : (n.y != 0.0f) ? 1 : 2;
    float v = n[axis];
    n = kyVec3(0.0f, 0.0f, 0.0f);
    n[axis] = v > 0.0f ? 1.0f : -1.0f;
  } else if (kyMath::Fabs(n.x) == 1.0f) {
    n.y = n.z = 0.0f;
  } else if (kyMath::Fabs(n.y) == 1.0f) {
    n.x = n.z = 0.0f;
  } else if (kyMath::Fabs(n.z) == 1.0f) {
    n.x = n.y = 0.0f;
  }
  plane.SetNormal(n);
  plane.d = -(n * Pos(p[0]));
}

float kyWinding::PlaneDistance(const kyPlane& plane) const {
  float min = 1e30f, max = -1e30f;
  for (int i = 0; i < numPoints; i++) {
    float d = plane.Distance(Pos(p[i]));
    if (d < min) {
      min = d;
      if (SignBit(min) && !SignBit(max)) return 0.0f;
    }
    if (d > max) {
      max = d;
      if (!SignBit(max) && SignBit(min)) return 0.0f;
    }
  }
  if (!SignBit(min)) return min;
  if (SignBit(max)) return max;
  return 0.0f;
}

int kyWinding::PlaneSide(const kyPlane& plane, float epsilon) const {
  bool front = false, back = false;
  for (int i = 0; i < numPoints; i++) {
    float d = plane.Distance(Pos(p[i]));
    if (d < -epsilon) {
      if (front) return WINDING_SIDE_CROSS;
      back = true;
    } else if (d > epsilon) {
      if (back) return WINDING_SIDE_CROSS;
      front = true;
    }
  }
  if (back) return WINDING_SIDE_BACK;
  if (front) return WINDING_SIDE_FRONT;
  return WINDING_SIDE_ON;
}

bool kyWinding::IsTiny(float epsilon) const {
  int edges = 0;
  for (int i = 0; i < numPoints; i++) {
    kyVec3 d = Pos(p[(i + 1) % numPoints]) - Pos(p[i]);
    if (d.Length() > epsilon) {
      if (++edges == 3) return false;
    }
  }
  return true;
}

bool kyWinding::IsHuge(float limit) const {
  for (int i = 0; i < numPoints; i++) {
    for (int j = 0; j < 3; j++) {
      if (p[i][j] <= -limit || p[i][j] >= limit) return true;
    }
  }
  return false;
}

void kyWinding::Print() const {
  for (int i = 0; i < numPoints; i++) {
    kyLib::common->Printf("(%5.1f, %5.1f, %5.1f)\n", p[i].x, p[i].y, p[i].z);
  }
}

bool kyWinding::Check(bool print) const {
  if (numPoints < 3) {
    if (print) kyLib::common->Printf("kyWinding::Check: only %i points.", numPoints);
    return false;
  }
  float area = GetArea();
  if (area < 1.0f) {
    if (print) kyLib::common->Printf("kyWinding::Check: tiny area: %f", area);
    return false;
  }
  kyPlane plane;
  GetPlane(plane);
  for (int j = 0; j < numPoints; j++) {
    const kyVec3 p1 = Pos(p[j]);
    for (int k = 0; k < 3; k++) {
      float v = p1[k];
      if (v >= MAX_WORLD_COORD_WINDING || v <= -MAX_WORLD_COORD_WINDING) {
        if (print) kyLib::common->Printf("kyWinding::Check: point %d outside world %c-axis: %f", j, 'X' + k, v);
        return false;
      }
    }
    float d = plane.Distance(p1);
    if (d < -0.1f || d > 0.1f) {
      if (print) kyLib::common->Printf("kyWinding::Check: point %d off plane.", j);
      return false;
    }
    const kyVec3 p2 = Pos(p[(j + 1) % numPoints]);
    kyVec3 dir = p2 - p1;
    if (dir.Length() < 0.1f) {
      if (print) kyLib::common->Printf("kyWinding::Check: edge %d is degenerate.", j);
      return false;
    }
    kyVec3 edge = plane.Normal().Cross(dir);
    edge.Normalize();
    float edgeDist = edge * p1 + 0.1f;
    for (int k = 0; k < numPoints; k++) {
      if (k == j) continue;
      if (edge * Pos(p[k]) > edgeDist) {
        if (print) kyLib::common->Printf("kyWinding::Check: non-convex.");
        return false;
      }
    }
  }
  return true;
}

//===================== clipping and splitting =====================

namespace {

// The side code of a distance: front 0, back 1, on 2, computed without a select, which would
// compile to a branch that mispredicts.
inline uint8_t SideOf(double dist, double eps) {
  static_assert(WINDING_SIDE_FRONT == 0 && WINDING_SIDE_BACK == 1 && WINDING_SIDE_ON == 2, "side codes");
  return static_cast<uint8_t>(2 - 2 * (dist > eps) - (dist < -eps));
}

// The plane in double precision, in which every distance of a clip or split is taken.
struct kyPlaneD {
  explicit kyPlaneD(const kyPlane& plane) : a(plane.a), b(plane.b), c(plane.c), d(plane.d) {}
  double Distance(const kyVec5& v) const { return a * v.x + b * v.y + c * v.z + d; }
  double a, b, c, d;
};

// Counted in registers and classified without branches.
inline void ClassifyPoints(const kyVec5* p, int numPoints, const kyPlane& plane, float epsilon, double* dists,
                           uint8_t* sides, int counts[3]) {
  const kyPlaneD pd(plane);
  const double eps = epsilon;
  int front = 0, back = 0;
  for (int i = 0; i < numPoints; i++) {
    const double dist = pd.Distance(p[i]);
    dists[i] = dist;
    sides[i] = SideOf(dist, eps);
    front += dist > eps;
    back += dist < -eps;
  }
  counts[WINDING_SIDE_FRONT] = front;
  counts[WINDING_SIDE_BACK] = back;
  counts[WINDING_SIDE_ON] = numPoints - front - back;
  dists[numPoints] = dists[0];
  sides[numPoints] = sides[0];
}

}  // namespace

void kyWinding::Classify(const kyPlane& plane, float epsilon, double* dists, uint8_t* sides, int counts[3]) const {
  ClassifyPoints(p, numPoints, plane, epsilon, dists, sides, counts);
}

namespace {

// True when a crossing point on the plane gets a coordinate snapped (a normal component of exactly 1 or -1).
inline bool SnapsAxis(const kyPlane& plane) {
  return kyMath::Fabs(plane.a) == 1.0f || kyMath::Fabs(plane.b) == 1.0f || kyMath::Fabs(plane.c) == 1.0f;
}

// Puts a crossing point of an axial plane exactly on it.
inline void SnapToPlane(const kyPlane& plane, kyVec5& mid) {
  for (int j = 0; j < 3; j++) {
    if (plane[j] == 1.0f) {
      mid[j] = -plane.d;
    } else if (plane[j] == -1.0f) {
      mid[j] = plane.d;
    }
  }
}

// The crossing point of the edge from a (side sa, distance da) to b, interpolated from the edge's
// front end so that neighbours sharing the edge get the identical point; not yet snapped.
inline kyVec5 Interpolate(const kyVec5& a, const kyVec5& b, uint8_t sa, double da, double db) {
  const bool fromA = sa == WINDING_SIDE_FRONT;
  const kyVec5& from = fromA ? a : b;
  const kyVec5& to = fromA ? b : a;
  const double dFrom = fromA ? da : db;
  const double dTo = fromA ? db : da;
  const float t = static_cast<float>(dFrom / (dFrom - dTo));
  return kyVec5(from.x + t * (to.x - from.x), from.y + t * (to.y - from.y), from.z + t * (to.z - from.z),
                from.s + t * (to.s - from.s), from.t + t * (to.t - from.t));
}

// The crossing point, snapped onto an axial plane.
inline kyVec5 Crossing(const kyPlane& plane, const kyVec5& a, const kyVec5& b, uint8_t sa, double da, double db) {
  kyVec5 mid = Interpolate(a, b, sa, da, db);
  SnapToPlane(plane, mid);
  return mid;
}

}  // namespace

kyVec5 kyWinding::CrossingPoint(const kyPlane& plane, int i, const double* dists, const uint8_t* sides) const {
  return Crossing(plane, p[i], p[i + 1 == numPoints ? 0 : i + 1], sides[i], dists[i], dists[i + 1]);
}

bool kyWinding::FacesPlane(const kyPlane& plane) const {
  kyPlane own;
  GetPlane(own);
  return own.Normal() * plane.Normal() > 0.0f;
}

namespace {

// Working space of one part of a split: room for numPoints + 4 points.
// The points go straight into a target's storage when it has room for the budget, else into scratch.
struct kyWindingPart {
  kyStackScratch<kyVec5, SCRATCH_POINTS> own;
  kyVec5* pts;
  int count = 0;
  int budget;
  explicit kyWindingPart(int n, kyVec5* target = nullptr)
      : own(target ? 0 : n + 4), pts(target ? target : own.data()), budget(n + 4) {}
  void Add(const kyVec5& v) {
    if (count >= budget) {
      kyLib::common->FatalError("kyWinding::Split: points exceeded estimate.");
    }
    pts[count++] = v;
  }
  int Num() const { return count; }
};


// Walks the edges of a winding against a plane in one pass with the classification, each point's
// distance and side taken once and held in registers. Edge i runs from point i to the next point
// (point 0 after the last).
class kyEdgeWalk {
public:
  kyEdgeWalk(const kyPlane& plane, float epsilon, const kyVec5* points, int n)
      : plane(plane), pd(plane), eps(epsilon), snaps(SnapsAxis(plane)), p(points), num(n) {
    d0 = dNext = pd.Distance(p[0]);
    s0 = sNext = SideOf(d0, eps);
    seen = 1 << s0;
  }
  // Moves onto edge i (edges are taken in order from 0), classifying its far end.
  void Step(int i) {
    dCur = dNext;
    sCur = sNext;
    cur = i;
    next = i + 1 == num ? 0 : i + 1;
    if (next == 0) {
      dNext = d0;
      sNext = s0;
      return;
    }
    dNext = pd.Distance(p[next]);
    sNext = SideOf(dNext, eps);
    seen |= 1 << sNext;
  }
  uint8_t Side() const { return sCur; }
  // Only a front point followed by a back one, or the other way round, makes a crossing.
  bool Crosses() const { return (sCur ^ sNext) == (WINDING_SIDE_FRONT ^ WINDING_SIDE_BACK); }
  // The crossing point of the edge, written where it is to be stored: snapped apart from the
  // interpolation, which then compiles to vector arithmetic.
  void CrossingInto(kyVec5& mid) const {
    mid = Interpolate(p[cur], p[next], sCur, dCur, dNext);
    if (snaps) SnapToPlane(plane, mid);
  }
  // Bit s set for every side code s met so far.
  int Seen() const { return seen; }

private:
  const kyPlane& plane;
  const kyPlaneD pd;
  const double eps;
  const bool snaps;
  const kyVec5* const p;
  const int num;
  double d0, dCur = 0.0, dNext;
  uint8_t s0, sCur = WINDING_SIDE_ON, sNext;
  int cur = 0, next = 0;
  int seen;
};

// The kept part of a clip (the points not behind the plane and the crossing points, in walk order,
// cut off after budget points, which only a winding that is not convex reaches) into out, which
// needs room for budget + 1 points. Each point is stored unconditionally and counted only when
// kept, so that the walk branches only where an edge crosses the plane. Returns the kept count;
// seen gets the walk's side bits, same the index of the first point behind the plane (the kept part
// repeats the points before it). The kept part is meaningful only when both front and back points
// exist.
inline int ClipPass(const kyPlane& plane, float epsilon, const kyVec5* p, int n, kyVec5* out, int budget,
                    int& seen, int& same) {
  kyEdgeWalk walk(plane, epsilon, p, n);
  int count = 0;
  int firstBack = n;
  for (int i = 0; i < n; i++) {
    walk.Step(i);
    const bool back = walk.Side() == WINDING_SIDE_BACK;
    firstBack = (back && firstBack == n) ? i : firstBack;
    out[count < budget ? count : budget] = p[i];
    count += !back;
    if (walk.Crosses()) {
      walk.CrossingInto(out[count < budget ? count : budget]);
      count++;
    }
  }
  seen = walk.Seen();
  same = firstBack;
  return count < budget ? count : budget;
}

// Both parts of a split in one pass, as ClipPass does for the front part; front and back need
// room for budget + 1 points. The counts may pass budget, which only a winding that is not convex
// does: nothing is stored beyond it.
inline void SplitPass(const kyPlane& plane, float epsilon, const kyVec5* p, int n, kyVec5* front, kyVec5* back,
                      int budget, int& numFront, int& numBack, int& seen) {
  kyEdgeWalk walk(plane, epsilon, p, n);
  int nf = 0, nb = 0;
  for (int i = 0; i < n; i++) {
    walk.Step(i);
    front[nf < budget ? nf : budget] = p[i];
    back[nb < budget ? nb : budget] = p[i];
    nf += walk.Side() != WINDING_SIDE_BACK;
    nb += walk.Side() != WINDING_SIDE_FRONT;
    if (walk.Crosses()) {
      kyVec5 mid;
      walk.CrossingInto(mid);
      front[nf < budget ? nf : budget] = mid;
      back[nb < budget ? nb : budget] = mid;
      nf++;
      nb++;
    }
  }
  numFront = nf;
  numBack = nb;
  seen = walk.Seen();
}

}  // namespace

bool kyWinding::ClipInPlace(const kyPlane& plane, float epsilon, bool keepOn) {
  if (numPoints == 0) {
    return keepOn;
  }
  const int n = numPoints;
  const int budget = n + 4;
  // The usual sizes work in a plain array: nothing to set up or tear down.
  kyVec5 local[SCRATCH_POINTS];
  kyStackScratch<kyVec5, 1> heap(budget + 1 <= SCRATCH_POINTS ? 0 : budget + 1);
  kyVec5* out = budget + 1 <= SCRATCH_POINTS ? local : heap.data();
  int seen, same;
  const int kept = ClipPass(plane, epsilon, p, n, out, budget, seen, same);
  if (!(seen & (1 << WINDING_SIDE_FRONT))) {
    if (!(seen & (1 << WINDING_SIDE_BACK)) && keepOn) return true;
    numPoints = 0;
    return false;
  }
  if (!(seen & (1 << WINDING_SIDE_BACK))) return true;
  // The kept part begins with the points before the first one behind the plane, already in place
  // unless the storage has to grow.
  const int from = kept <= allocedSize ? same : 0;
  if (!EnsureAlloced(kept, false)) return true;
  if (out == local) {
    // Point by point, as they were stored, so that each load is served from its store.
    for (int i = from; i < kept; i++) std::memcpy(p + i, out + i, sizeof(kyVec5));
  } else {
    std::memcpy(p, out, sizeof(kyVec5) * kept);
  }
  numPoints = kept;
  return kept > 0;
}

// Builds both parts of a winding that the plane cuts; false when a part would exceed its budget.
static void BuildParts(const kyWinding& w, const kyPlane& plane, const double* dists, const uint8_t* sides,
                       kyWindingPart& front, kyWindingPart& back) {
  const int n = w.GetNumPoints();
  for (int i = 0; i < n; i++) {
    if (sides[i] == WINDING_SIDE_ON) {
      front.Add(w[i]);
      back.Add(w[i]);
      continue;
    }
    if (sides[i] == WINDING_SIDE_FRONT) {
      front.Add(w[i]);
    } else {
      back.Add(w[i]);
    }
    if (sides[i + 1] == WINDING_SIDE_ON || sides[i + 1] == sides[i]) continue;
    const kyVec5 mid = Crossing(plane, w[i], w[i + 1 == n ? 0 : i + 1], sides[i], dists[i], dists[i + 1]);
    front.Add(mid);
    back.Add(mid);
  }
}

int kyWinding::Split(const kyPlane& plane, float epsilon, kyWinding** back) {
  *back = nullptr;
  if (numPoints == 0) return WINDING_SIDE_FRONT;
  kyStackScratch<double, SCRATCH_POINTS> dists(numPoints + 1, numPoints + 1);
  kyStackScratch<uint8_t, SCRATCH_POINTS> sides(numPoints + 1, numPoints + 1);
  int counts[3];
  Classify(plane, epsilon, dists.data(), sides.data(), counts);
  if (counts[WINDING_SIDE_FRONT] == 0) {
    if (counts[WINDING_SIDE_BACK] != 0) return WINDING_SIDE_BACK;
    return FacesPlane(plane) ? WINDING_SIDE_FRONT : WINDING_SIDE_BACK;
  }
  if (counts[WINDING_SIDE_BACK] == 0) return WINDING_SIDE_FRONT;
  kyWindingPart f(numPoints), b(numPoints);
  BuildParts(*this, plane, dists.data(), sides.data(), f, b);
  const int fn = f.Num();
  // The front part replaces this winding only when the storage can hold it.
  if (!EnsureAlloced(fn, false)) return WINDING_SIDE_FRONT;
  kyWinding* bw = new kyWinding;
  bw->ReAllocate(numPoints + 4, false);
  std::memcpy(bw->p, b.pts, sizeof(kyVec5) * b.Num());
  bw->numPoints = b.Num();
  std::memcpy(p, f.pts, sizeof(kyVec5) * fn);
  numPoints = fn;
  *back = bw;
  return WINDING_SIDE_CROSS;
}

// Copies src into dst after making room; a target that cannot grow is left empty.
static void CopyInto(kyWinding& dst, const kyWinding& src) {
  dst.SetPointCount(src.GetNumPoints());
  if (dst.GetNumPoints() != src.GetNumPoints()) {
    dst.SetPointCount(0);
    return;
  }
  for (int i = 0; i < src.GetNumPoints(); i++) dst[i] = src[i];
}

int kyWinding::Split(const kyPlane& plane, float epsilon, kyWinding& front, kyWinding& back) const {
  front.SetPointCount(0);
  back.SetPointCount(0);
  if (numPoints == 0) return WINDING_SIDE_FRONT;
  const int budget = numPoints + 4;
  if (front.allocedSize > budget && back.allocedSize > budget && &front != &back) {
    // Targets with room to spare (fixed windings, mostly) take the parts in place in one pass. A
    // part that is all of this winding is already its copy.
    int fn, bn, seen;
    SplitPass(plane, epsilon, p, numPoints, front.p, back.p, budget, fn, bn, seen);
    if (!(seen & (1 << WINDING_SIDE_FRONT))) {
      if (!(seen & (1 << WINDING_SIDE_BACK)) && FacesPlane(plane)) {
        front.numPoints = numPoints;
        return WINDING_SIDE_FRONT;
      }
      back.numPoints = numPoints;
      return WINDING_SIDE_BACK;
    }
    if (!(seen & (1 << WINDING_SIDE_BACK))) {
      front.numPoints = numPoints;
      return WINDING_SIDE_FRONT;
    }
    if (fn > budget || bn > budget) {
      kyLib::common->FatalError("kyWinding::Split: points exceeded estimate.");
    }
    front.numPoints = fn;
    back.numPoints = bn;
    return WINDING_SIDE_CROSS;
  }
  kyStackScratch<double, SCRATCH_POINTS> dists(numPoints + 1, numPoints + 1);
  kyStackScratch<uint8_t, SCRATCH_POINTS> sides(numPoints + 1, numPoints + 1);
  int counts[3];
  Classify(plane, epsilon, dists.data(), sides.data(), counts);
  if (counts[WINDING_SIDE_FRONT] == 0) {
    if (counts[WINDING_SIDE_BACK] == 0 && FacesPlane(plane)) {
      CopyInto(front, *this);
      return WINDING_SIDE_FRONT;
    }
    CopyInto(back, *this);
    return WINDING_SIDE_BACK;
  }
  if (counts[WINDING_SIDE_BACK] == 0) {
    CopyInto(front, *this);
    return WINDING_SIDE_FRONT;
  }
  // Targets with room for the whole budget are written in place.
  const bool direct = front.allocedSize >= budget && back.allocedSize >= budget && &front != &back;
  kyWindingPart f(numPoints, direct ? front.p : nullptr), b(numPoints, direct ? back.p : nullptr);
  BuildParts(*this, plane, dists.data(), sides.data(), f, b);
  const int fn = f.Num(), bn = b.Num();
  if (direct) {
    front.numPoints = fn;
    back.numPoints = bn;
    return WINDING_SIDE_CROSS;
  }
  front.SetPointCount(fn);
  back.SetPointCount(bn);
  // A fixed target that cannot hold its part is left empty rather than overrun.
  if (front.GetNumPoints() != fn || back.GetNumPoints() != bn) {
    front.SetPointCount(0);
    back.SetPointCount(0);
    return WINDING_SIDE_CROSS;
  }
  std::memcpy(front.p, f.pts, sizeof(kyVec5) * fn);
  std::memcpy(back.p, b.pts, sizeof(kyVec5) * bn);
  return WINDING_SIDE_CROSS;
}

int kyWinding::Split(const kyPlane& plane, float epsilon, kyWinding** front, kyWinding** back) const {
  *front = *back = nullptr;
  if (numPoints == 0) return WINDING_SIDE_FRONT;
  kyStackScratch<double, SCRATCH_POINTS> dists(numPoints + 1, numPoints + 1);
  kyStackScratch<uint8_t, SCRATCH_POINTS> sides(numPoints + 1, numPoints + 1);
  int counts[3];
  Classify(plane, epsilon, dists.data(), sides.data(), counts);
  if (counts[WINDING_SIDE_FRONT] == 0) {
    if (counts[WINDING_SIDE_BACK] == 0 && FacesPlane(plane)) {
      *front = Copy();
      return WINDING_SIDE_FRONT;
    }
    *back = Copy();
    return WINDING_SIDE_BACK;
  }
  if (counts[WINDING_SIDE_BACK] == 0) {
    *front = Copy();
    return WINDING_SIDE_FRONT;
  }
  kyWindingPart f(numPoints), b(numPoints);
  BuildParts(*this, plane, dists.data(), sides.data(), f, b);
  kyWinding* fw = new kyWinding;
  kyWinding* bw = new kyWinding;
  fw->ReAllocate(numPoints + 4, false);
  bw->ReAllocate(numPoints + 4, false);
  fw->SetPointCount(f.Num());
  bw->SetPointCount(b.Num());
  std::memcpy(fw->p, f.pts, sizeof(kyVec5) * f.Num());
  std::memcpy(bw->p, b.pts, sizeof(kyVec5) * b.Num());
  *front = fw;
  *back = bw;
  return WINDING_SIDE_CROSS;
}

int kyFixedWinding::Split(kyFixedWinding* back, const kyPlane& plane, float epsilon) {
  if (numPoints == 0) return WINDING_SIDE_ON;
  double dists[MAX_POINTS_ON_WINDING + 4];
  uint8_t sides[MAX_POINTS_ON_WINDING + 4];
  int counts[3];
  Classify(plane, epsilon, dists, sides, counts);
  if (counts[WINDING_SIDE_FRONT] == 0) {
    return counts[WINDING_SIDE_BACK] != 0 ? WINDING_SIDE_BACK : WINDING_SIDE_ON;
  }
  if (counts[WINDING_SIDE_BACK] == 0) return WINDING_SIDE_FRONT;
  back->numPoints = 0;
  kyFixedWinding out;
  for (int i = 0; i < numPoints; i++) {
    const kyVec5& p1 = p[i];
    if (sides[i] == WINDING_SIDE_ON) {
      if (!out.AddPoint(p1) || !back->AddPoint(p1)) return WINDING_SIDE_FRONT;
      continue;
    }
    if (sides[i] == WINDING_SIDE_FRONT) {
      if (!out.AddPoint(p1)) return WINDING_SIDE_FRONT;
    } else {
      if (!back->AddPoint(p1)) return WINDING_SIDE_FRONT;
    }
    if (sides[i + 1] == WINDING_SIDE_ON || sides[i + 1] == sides[i]) continue;
    // This form always interpolates forward along the walk.
    const kyVec5& p2 = p[(i + 1) % numPoints];
    float t = static_cast<float>(dists[i] / (dists[i] - dists[i + 1]));
    kyVec5 mid;
    for (int j = 0; j < 5; j++) mid[j] = p1[j] + t * (p2[j] - p1[j]);
    for (int j = 0; j < 3; j++) {
      if (plane[j] == 1.0f) {
        mid[j] = -plane.d;
      } else if (plane[j] == -1.0f) {
        mid[j] = plane.d;
      }
    }
    if (!out.AddPoint(mid) || !back->AddPoint(mid)) return WINDING_SIDE_FRONT;
  }
  std::memcpy(p, out.p, sizeof(kyVec5) * out.numPoints);
  numPoints = out.numPoints;
  return WINDING_SIDE_CROSS;
}

int kyWinding::ClipInPlace(kyList<int>& edgeNums, const kyPlane& plane, int newEdgeNum, float epsilon,
                           bool keepOn) {
  if (numPoints == 0) return keepOn ? 2 : 1;
  kyStackScratch<double, SCRATCH_POINTS> dists(numPoints + 1, numPoints + 1);
  kyStackScratch<uint8_t, SCRATCH_POINTS> sides(numPoints + 1, numPoints + 1);
  int counts[3];
  Classify(plane, epsilon, dists.data(), sides.data(), counts);
  if (counts[WINDING_SIDE_FRONT] == 0) {
    if (counts[WINDING_SIDE_BACK] == 0 && keepOn) return 2;
    numPoints = 0;
    return 1;
  }
  if (counts[WINDING_SIDE_BACK] == 0) return 0;
  const int budget = numPoints + 4;
  kyStackScratch<kyVec5, SCRATCH_POINTS> out(budget);
  kyStackScratch<int, SCRATCH_POINTS> nums(budget);
  auto edgeNum = [&](int i) { return i < edgeNums.Num() ? edgeNums[i] : newEdgeNum; };
  for (int i = 0; i < numPoints && static_cast<int>(out.size()) < budget; i++) {
    if (sides[i] == WINDING_SIDE_ON) {
      out.push_back(p[i]);
      nums.push_back(sides[i + 1] == WINDING_SIDE_BACK ? newEdgeNum : edgeNum(i));
      continue;
    }
    if (sides[i] == WINDING_SIDE_FRONT) {
      out.push_back(p[i]);
      nums.push_back(edgeNum(i));
    }
    if (sides[i + 1] == WINDING_SIDE_ON || sides[i + 1] == sides[i]) continue;
    if (static_cast<int>(out.size()) >= budget) break;
    out.push_back(CrossingPoint(plane, i, dists.data(), sides.data()));
    nums.push_back(sides[i] == WINDING_SIDE_FRONT ? newEdgeNum : edgeNum(i));
  }
  const int n = static_cast<int>(out.size());
  // A winding that cannot hold the result is left as it was, edge list included.
  if (!EnsureAlloced(n, false)) return 0;
  std::memcpy(p, out.data(), sizeof(kyVec5) * n);
  numPoints = n;
  edgeNums.SetNum(n);
  for (int i = 0; i < n; i++) edgeNums[i] = nums[static_cast<size_t>(i)];
  return 3;
}

int kyWinding::Split(const int* edgeNums, const kyPlane& plane, int newEdgeNum, float epsilon, kyWinding** front,
                     kyWinding** back, int** frontEdgeNums, int** backEdgeNums) const {
  *front = *back = nullptr;
  *frontEdgeNums = *backEdgeNums = nullptr;
  auto copyNums = [&]() {
    int* a = new int[numPoints > 0 ? numPoints : 1];
    for (int i = 0; i < numPoints; i++) a[i] = edgeNums[i];
    return a;
  };
  if (numPoints == 0) {
    *front = Copy();
    *frontEdgeNums = copyNums();
    return WINDING_SIDE_FRONT;
  }
  kyStackScratch<double, SCRATCH_POINTS> dists(numPoints + 1, numPoints + 1);
  kyStackScratch<uint8_t, SCRATCH_POINTS> sides(numPoints + 1, numPoints + 1);
  int counts[3];
  Classify(plane, epsilon, dists.data(), sides.data(), counts);
  if (counts[WINDING_SIDE_FRONT] == 0) {
    if (counts[WINDING_SIDE_BACK] == 0 && FacesPlane(plane)) {
      *front = Copy();
      *frontEdgeNums = copyNums();
      return WINDING_SIDE_FRONT;
    }
    *back = Copy();
    *backEdgeNums = copyNums();
    return WINDING_SIDE_BACK;
  }
  if (counts[WINDING_SIDE_BACK] == 0) {
    *front = Copy();
    *frontEdgeNums = copyNums();
    return WINDING_SIDE_FRONT;
  }
  kyWindingPart f(numPoints), b(numPoints);
  kyStackScratch<int, SCRATCH_POINTS> fn(numPoints + 4), bn(numPoints + 4);
  for (int i = 0; i < numPoints; i++) {
    if (sides[i] == WINDING_SIDE_ON) {
      f.Add(p[i]);
      b.Add(p[i]);
      if (sides[i + 1] == WINDING_SIDE_FRONT) {
        fn.push_back(edgeNums[i]);
        bn.push_back(newEdgeNum);
      } else if (sides[i + 1] == WINDING_SIDE_BACK) {
        fn.push_back(newEdgeNum);
        bn.push_back(edgeNums[i]);
      } else {
        fn.push_back(edgeNums[i]);
        bn.push_back(edgeNums[i]);
      }
      continue;
    }
    if (sides[i] == WINDING_SIDE_FRONT) {
      f.Add(p[i]);
      fn.push_back(edgeNums[i]);
    } else {
      b.Add(p[i]);
      bn.push_back(edgeNums[i]);
    }
    if (sides[i + 1] == WINDING_SIDE_ON || sides[i + 1] == sides[i]) continue;
    kyVec5 mid = CrossingPoint(plane, i, dists.data(), sides.data());
    f.Add(mid);
    b.Add(mid);
    if (sides[i] == WINDING_SIDE_FRONT) {
      fn.push_back(newEdgeNum);
      bn.push_back(edgeNums[i]);
    } else {
      fn.push_back(edgeNums[i]);
      bn.push_back(newEdgeNum);
    }
  }
  kyWinding* fw = new kyWinding;
  kyWinding* bw = new kyWinding;
  fw->ReAllocate(numPoints + 4, false);
  bw->ReAllocate(numPoints + 4, false);
  fw->SetPointCount(f.Num());
  bw->SetPointCount(b.Num());
  std::memcpy(fw->p, f.pts, sizeof(kyVec5) * f.Num());
  std::memcpy(bw->p, b.pts, sizeof(kyVec5) * b.Num());
  int* fa = new int[numPoints + 4];
  int* ba = new int[numPoints + 4];
  for (size_t i = 0; i < fn.size(); i++) fa[i] = fn[i];
  for (size_t i = 0; i < bn.size(); i++) ba[i] = bn[i];
  *front = fw;
  *back = bw;
  *frontEdgeNums = fa;
  *backEdgeNums = ba;
  return WINDING_SIDE_CROSS;
}
