// Frustum projection bounds: where a volume lies inside a frustum, as a distance range along the
// forward axis and a lateral range with the side planes at -1 and +1 (scissor rectangles).
#include "corelib/geometry/Frustum.h"

#include "corelib/geometry/Winding.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Turns a volume into projection bounds by walking its edges in the space of the viewing frustum.
// The box, frustum and winding paths first settle any special case, then pass edges through
// AddLineToProjectionBounds, which adds the ends and side plane crossings and gives each point's
// side bits. Those bits steer the rest: a bit shared by all points rejects these volumes, a mix
// sends the remaining edges to AddCulledLineToProjectionBounds, and bits on two or more planes
// bring in the frustum's own corner edges, which the volume may cover without any of its edges
// showing it. The sphere path is a plain reject test, and the clipped box path combines the walks
// of a clip frustum and a box. The bounds build up point by point, so they must be cleared before
// the first edge is added.
static inline int SignBit(float f) { return static_cast<int>(kyMath::FloatToBits(f) >> 31); }

// The order matters: 1 << plane gives the side bits 1, 2, 4 and 8, and ClipLine tells lateral
// planes from vertical ones with plane < SIDE_PLANE_UP.
enum { SIDE_PLANE_LEFT, SIDE_PLANE_RIGHT, SIDE_PLANE_UP, SIDE_PLANE_DOWN };

// Inward value of a side plane in frustum space: negative beyond the plane.
static inline float InwardValue(const kyFrustum& f, int plane, const kyVec3& p) {
  // Values are scaled, not true distances, so use their signs and their ratios along one segment.
  // With dFar 100 and dLeft 50, the point (10, 6, 0) gives 500 - 600 = -100 for the left plane, so
  // it lies beyond it.
  switch (plane) {
    case SIDE_PLANE_LEFT: return f.dLeft * p.x - f.dFar * p.y;
    case SIDE_PLANE_RIGHT: return f.dLeft * p.x + f.dFar * p.y;
    case SIDE_PLANE_UP: return f.dUp * p.x - f.dFar * p.z;
    default: return f.dUp * p.x + f.dFar * p.z;
  }
}

// Clearing the lowest set bit leaves something only when a second one is set: 5 & 4 is 4, but 4 &
// 3 is 0. A frustum edge lies on two side planes, so with fewer bits no edge needs testing.
static inline bool MoreThanOnePlane(int bits) { return (bits & (bits - 1)) != 0; }

// Frustum edges in the order (-L,-U), (-L,+U), (+L,-U), (+L,+U): lateral signs and the two side
// planes each one lies on.
struct frustumEdge_t {
  float sL, sU;
  int planes;
};
// The masks use the side bits, so a negative lateral sign pairs with right (2) and a negative
// vertical sign with down (8).
static const frustumEdge_t frustumEdges[4] = {{-1, -1, 2 | 8}, {-1, 1, 2 | 4}, {1, -1, 1 | 8}, {1, 1, 1 | 4}};

// The first four entries join the two rings, the next four go round ring 0-3 and the last four
// round ring 4-7. Frustum corners in ring order fit the same table, so loops over 4-7 mean the
// near ring and 8-11 the far ring.
static const int boxEdges[12][2] = {{0, 4}, {1, 5}, {2, 6}, {3, 7}, {0, 1}, {1, 2},
                                    {2, 3}, {3, 0}, {4, 5}, {5, 6}, {6, 7}, {7, 4}};

// Adds the crossing of one side plane by the segment when it lies on that plane's face.
static void AddCrossing(const kyFrustum& f, int plane, const kyVec3& start, const kyVec3& dir, float frac,
                        kyBounds& bounds) {
  const kyVec3 p = start + frac * dir;
  // The side planes run on through the apex, so a crossing at or behind it is not on a face. This
  // also keeps the divisions below away from x = 0.
  if (!(p.x > 0.0f)) return;
  if (plane == SIDE_PLANE_LEFT || plane == SIDE_PLANE_RIGHT) {
    if (kyMath::Fabs(p.z) <= f.dUp * f.invFar * p.x) {
      // The coordinate across the crossed plane is set to exactly 1 or -1 instead of being
      // computed, which avoids rounding. The other is scaled: with dFar 100, dUp 50, p.x 10 and
      // p.z 2 it becomes 200 / 500 = 0.4.
      bounds.AddPoint(kyVec3(p.x, plane == SIDE_PLANE_LEFT ? 1.0f : -1.0f, p.z * f.dFar / (f.dUp * p.x)));
    }
  } else if (kyMath::Fabs(p.y) <= f.dLeft * f.invFar * p.x) {
    bounds.AddPoint(kyVec3(p.x, p.y * f.dFar / (f.dLeft * p.x), plane == SIDE_PLANE_UP ? 1.0f : -1.0f));
  }
}

// Handles a segment whose ends have not been classified yet. The side bits are rebuilt from zero
// and handed back, so callers can reject the volume or pass them to
// AddCulledLineToProjectionBounds for edges that share these points.
void kyFrustum::AddLineToProjectionBounds(const kyVec3& start, const kyVec3& end, int& startBits, int& endBits,
                                          kyBounds& bounds) const {
  const kyVec3 dir = end - start;
  startBits = endBits = 0;
  for (int plane = 0; plane < 4; plane++) {
    const float vS = InwardValue(*this, plane, start);
    const float vE = InwardValue(*this, plane, end);
    startBits |= SignBit(vS) << plane;
    endBits |= SignBit(vE) << plane;
    // With differing signs and vS not zero the divisor cannot be zero. For vS = 3 and vE = -1 the
    // fraction is 3 / 4, three quarters of the way to the end.
    if (vS != 0.0f && SignBit(vS) != SignBit(vE)) AddCrossing(*this, plane, start, dir, vS / (vS - vE), bounds);
  }
  // An end beyond any side plane is left out here, since its projection would fall outside -1 to
  // 1; the crossings stand in for it.
  if (startBits == 0 && start.x > 0.0f) {
    bounds.AddPoint(kyVec3(start.x, start.y * dFar / (dLeft * start.x), start.z * dFar / (dUp * start.x)));
  }
  if (endBits == 0 && end.x > 0.0f) {
    bounds.AddPoint(kyVec3(end.x, end.y * dFar / (dLeft * end.x), end.z * dFar / (dUp * end.x)));
  }
  // The near depth also takes in ends that lie outside the side planes, limited to zero from
  // below. The far depth gets no such step, so a volume that adds no point can end with min.x
  // above max.x, which reads as empty.
  if (start.x < bounds[0].x) bounds[0].x = start.x < 0.0f ? 0.0f : start.x;
  if (end.x < bounds[0].x) bounds[0].x = end.x < 0.0f ? 0.0f : end.x;
}

// Adds crossings but no end points, so both ends must already have gone through
// AddLineToProjectionBounds, or their projections are lost.
void kyFrustum::AddCulledLineToProjectionBounds(const kyVec3& start, const kyVec3& end, int startBits, int endBits,
                                                kyBounds& bounds) const {
  const int differ = startBits ^ endBits;
  // Ends with equal side bits have no side plane between them, so there is nothing to add.
  if (differ == 0) return;
  const kyVec3 dir = end - start;
  for (int plane = 0; plane < 4; plane++) {
    if (!(differ & (1 << plane))) continue;
    const float vS = InwardValue(*this, plane, start);
    const float vE = InwardValue(*this, plane, end);
    if (vS != 0.0f && SignBit(vS) != SignBit(vE)) AddCrossing(*this, plane, start, dir, vS / (vS - vE), bounds);
  }
}

// Treats the ray as an endless line and keeps the smallest and largest fraction of dir at which it
// meets a face, so results may be negative or above 1. A miss leaves scale1 above scale2, which
// callers must test. From x = -3 with dir x = 4, through the middle of a box from -1 to 1, the
// scales are 0.5 and 1.
void kyFrustum::BoundsRayIntersection(const kyBounds& bounds, const kyVec3& start, const kyVec3& dir,
                                      float& scale1, float& scale2) const {
  const kyVec3 end = start + dir;
  scale1 = kyMath::INFINITY_F;
  scale2 = -kyMath::INFINITY_F;
  for (int side = 0; side < 2; side++) {
    for (int k = 0; k < 3; k++) {
      const float c = bounds[side][k];
      const float d1 = start[k] - c;
      const float d2 = end[k] - c;
      // A line parallel to this face has no crossing and would divide by zero.
      if (d1 == d2) continue;
      const float f = d1 / (d1 - d2);
      const kyVec3 p = start + f * dir;
      const int k1 = (k + 1) % 3, k2 = (k + 2) % 3;
      if (p[k1] >= bounds[0][k1] && p[k1] <= bounds[1][k1] && p[k2] >= bounds[0][k2] && p[k2] <= bounds[1][k2]) {
        if (f < scale1) scale1 = f;
        if (f > scale2) scale2 = f;
      }
    }
  }
}

bool kyFrustum::ProjectionBoundsOfSphere(const kySphere& sphere, kyBounds& projectionBounds) const {
  projectionBounds.Clear();
  const kyVec3 p = axis * (sphere.origin - origin);
  const float rs = sphere.radius * sphere.radius;
  float t = dFar * kyMath::Fabs(p.y) - dLeft * p.x;
  // t is the distance beyond the nearer lateral plane times the length of (dLeft, dFar), so
  // comparing squares avoids a root. The sign test must come first because squaring drops it. With
  // dFar 4, dLeft 3 and a centre at (4, 8, 0), t is 20 and the true distance 4, so a radius below
  // 4 is rejected.
  if (t > 0.0f && t * t > (dLeft * dLeft + dFar * dFar) * rs) return false;
  t = dFar * kyMath::Fabs(p.z) - dUp * p.x;
  if (t > 0.0f && t * t > (dUp * dUp + dFar * dFar) * rs) return false;
  // No tight fit is made: a sphere that passes both tests gets the whole frustum range.
  projectionBounds[0].Set(0.0f, -1.0f, -1.0f);
  projectionBounds[1].Set(dFar, 1.0f, 1.0f);
  return true;
}

// The box's reach along axis[0] relative to the origin.
static void BoxDepthRange(const kyFrustum& f, const kyBox& box, float& min, float& max) {
  const float c = f.axis[0] * box.center;
  float r = 0.0f;
  // Each box axis adds its extent times the size of its share along the forward axis, which gives
  // the half depth for any rotation without building corners.
  for (int i = 0; i < 3; i++) r += kyMath::Fabs(f.axis[0] * box.axis[i]) * box.extents[i];
  const float o = f.axis[0] * f.origin;
  min = c - r - o;
  max = c + r - o;
}

// Adds the entry and exit of those frustum edges that lie on two planes of the side-bit OR; the
// ray test gives the scales along the edge direction in the volume's own space.
template <typename RayTest>
static void AddFrustumEdges(const kyFrustum& f, int orBits, const kyVec3& localOrigin, const kyVec3 rows[3],
                            kyBounds& bounds, RayTest rayTest) {
  // When the volume covers a corner of the view, the bounds must reach that corner although no
  // volume edge passes there. These points supply it.
  for (const frustumEdge_t& edge : frustumEdges) {
    if ((orBits & edge.planes) != edge.planes) continue;
    // This direction ends at a far corner of the frustum, so a scale of 1 means depth dFar, and
    // 0.2 with dFar 100 means depth 20.
    const kyVec3 dir = rows[0] + edge.sL * rows[1] + edge.sU * rows[2];
    float s1, s2;
    rayTest(localOrigin, dir, s1, s2);
    // The first comparison drops misses, the second drops edges whose first crossing lies behind
    // the apex. The exit is not limited to dFar.
    if (s1 <= s2 && s1 >= 0.0f) {
      bounds.AddPoint(kyVec3(s1 * f.dFar, edge.sL, edge.sU));
      bounds.AddPoint(kyVec3(s2 * f.dFar, edge.sL, edge.sU));
    }
  }
}

// The frustum's origin and scaled direction rows carried into a frame (rows of frame, at frameOrigin).
static void CarryFrustumFrame(const kyFrustum& f, const kyMat3& frame, const kyVec3& frameOrigin, kyVec3& o,
                              kyVec3 rows[3]) {
  // Moving the ray into the volume's frame keeps the scales along it unchanged, so they can be
  // turned straight back into depths of this frustum.
  o = frame * (f.origin - frameOrigin);
  rows[0] = frame * (f.dFar * f.axis[0]);
  rows[1] = frame * (f.dLeft * f.axis[1]);
  rows[2] = frame * (f.dUp * f.axis[2]);
}

#if defined(__SSE2__)
// The edge walk for a volume whose eight corners all lie within the four side planes (no inward
// value with its sign bit set): no edge crosses a plane, so the bounds are the corners'
// projections, added in the walk's order. Four corners at a time with the walk's own arithmetic,
// so the bounds are the same to the bit. False, with the bounds untouched, for any other volume.
static bool AddCornersWithinSidePlanes(const kyFrustum& f, const kyVec3 points[8], kyBounds& bounds) {
  // The aligned loads and stores below need 16-byte alignment. Splitting the corners by coordinate
  // lets one register hold the same coordinate of four corners.
  alignas(16) float x[8], y[8], z[8], projectedY[8], projectedZ[8];
  for (int i = 0; i < 8; i++) {
    x[i] = points[i].x;
    y[i] = points[i].y;
    z[i] = points[i].z;
  }
  const __m128 dLeft = _mm_set1_ps(f.dLeft), dUp = _mm_set1_ps(f.dUp), dFar = _mm_set1_ps(f.dFar);
  int signs = 0;
  for (int i = 0; i < 8; i += 4) {
    const __m128 px = _mm_load_ps(x + i), py = _mm_load_ps(y + i), pz = _mm_load_ps(z + i);
    const __m128 alongLeft = _mm_mul_ps(dLeft, px), sideY = _mm_mul_ps(dFar, py);
    const __m128 alongUp = _mm_mul_ps(dUp, px), sideZ = _mm_mul_ps(dFar, pz);
    // The movemask collects the sign bit of each lane, the same test the scalar walk makes with
    // SignBit, so negative zero counts as beyond the plane here too.
    signs |= _mm_movemask_ps(_mm_sub_ps(alongLeft, sideY)) | _mm_movemask_ps(_mm_add_ps(alongLeft, sideY)) |
             _mm_movemask_ps(_mm_sub_ps(alongUp, sideZ)) | _mm_movemask_ps(_mm_add_ps(alongUp, sideZ));
    // Lanes at or behind the origin divide by zero or less; the walk never uses them.
    _mm_store_ps(projectedY + i, _mm_div_ps(sideY, alongLeft));
    _mm_store_ps(projectedZ + i, _mm_div_ps(sideZ, alongUp));
  }
  // Leaving before anything is written to bounds lets the caller run the full walk on the still
  // cleared box.
  if (signs != 0) return false;
  // AddPoint's tests as selections (a value replaces an end only when strictly beyond it), which
  // keeps the walk's answer where equal values differ in sign and takes no unpredictable branch.
  float lo[3] = {bounds[0].x, bounds[0].y, bounds[0].z}, hi[3] = {bounds[1].x, bounds[1].y, bounds[1].z};
  const auto add = [&](int k) {
    if (!(x[k] > 0.0f)) return;
    const float v[3] = {x[k], projectedY[k], projectedZ[k]};
    for (int c = 0; c < 3; c++) {
      lo[c] = v[c] < lo[c] ? v[c] : lo[c];
      hi[c] = v[c] > hi[c] ? v[c] : hi[c];
    }
  };
  // Corner i and then i + 4, each pair followed by the near depth step, repeats what
  // AddLineToProjectionBounds does for the four joining edges.
  for (int i = 0; i < 4; i++) {
    const int s = i, e = i + 4;
    add(s);
    add(e);
    if (x[s] < lo[0]) lo[0] = x[s] < 0.0f ? 0.0f : x[s];
    if (x[e] < lo[0]) lo[0] = x[e] < 0.0f ? 0.0f : x[e];
  }
  bounds[0].Set(lo[0], lo[1], lo[2]);
  bounds[1].Set(hi[0], hi[1], hi[2]);
  return true;
}
#endif

bool kyFrustum::ProjectionBoundsOfBox(const kyBox& box, kyBounds& projectionBounds) const {
  const kyVec3 inBox = box.axis * (origin - box.center);
  // With the apex inside the box the volume surrounds the view, so it covers the full lateral
  // range. Projecting corners behind the apex would give no usable answer.
  if (kyMath::Fabs(inBox.x) <= box.extents.x && kyMath::Fabs(inBox.y) <= box.extents.y &&
      kyMath::Fabs(inBox.z) <= box.extents.z) {
    float min, max;
    BoxDepthRange(*this, box, min, max);
    // The depth range is stored as it is, so min can be negative here, unlike the walk below,
    // which stops at zero.
    projectionBounds[0].Set(min, -1.0f, -1.0f);
    projectionBounds[1].Set(max, 1.0f, 1.0f);
    return true;
  }
  projectionBounds.Clear();

  kyMat3 localAxis;
  for (int j = 0; j < 3; j++) localAxis[j] = axis * box.axis[j];
  kyVec3 points[8];
  BoxToPoints(axis * (box.center - origin), box.extents, localAxis, points);
#if defined(__SSE2__)
  if (AddCornersWithinSidePlanes(*this, points, projectionBounds)) return true;
#endif

  int bits[8];
  // These four edges touch each corner exactly once, so after this loop all eight side bits are
  // known and every corner inside the side planes has been added.
  for (int i = 0; i < 4; i++) AddLineToProjectionBounds(points[i], points[i + 4], bits[i], bits[i + 4], projectionBounds);
  int andBits = -1, orBits = 0;
  for (int i = 0; i < 8; i++) andBits &= bits[i], orBits |= bits[i];
  // A bit left in the AND means all corners lie beyond the same side plane, and a convex volume
  // then lies wholly beyond it.
  if (andBits != 0) return false;

  // With no corner outside, no edge can cross a side plane, so the other eight edges have nothing
  // to add.
  if (orBits != 0) {
    for (int i = 4; i < 12; i++) {
      const int a = boxEdges[i][0], b = boxEdges[i][1];
      AddCulledLineToProjectionBounds(points[a], points[b], bits[a], bits[b], projectionBounds);
    }
  }
  if (MoreThanOnePlane(orBits)) {
    kyVec3 o, rows[3];
    CarryFrustumFrame(*this, box.axis, box.center, o, rows);
    const kyBounds boxBounds(-box.extents, box.extents);
    AddFrustumEdges(*this, orBits, o, rows, projectionBounds, [&](const kyVec3& s, const kyVec3& d, float& s1, float& s2) {
      BoundsRayIntersection(boxBounds, s, d, s1, s2);
    });
  }
  // True does not promise an overlap: a box may pass a corner of the view without lying wholly
  // beyond one plane, and the bounds then stay empty.
  return true;
}

bool kyFrustum::ProjectionBoundsOfBounds(const kyBounds& bounds, kyBounds& projectionBounds) const {
  const kyVec3 center = (bounds[0] + bounds[1]) * 0.5f;
  // Center and half size describe the same box with identity axes; 0 to 4 on an axis becomes
  // center 2 and extent 2.
  return ProjectionBoundsOfBox(kyBox(center, bounds[1] - center, mat3_identity), projectionBounds);
}

bool kyFrustum::ProjectionBoundsOfFrustum(const kyFrustum& frustum, kyBounds& projectionBounds) const {
  // Same reasoning as for a box around the apex. AxisProjection measures from the world origin, so
  // the offset of this frustum's origin is taken off.
  if (frustum.ContainsPoint(origin)) {
    float min, max;
    frustum.AxisProjection(axis[0], min, max);
    const float o = axis[0] * origin;
    projectionBounds[0].Set(min - o, -1.0f, -1.0f);
    projectionBounds[1].Set(max - o, 1.0f, 1.0f);
    return true;
  }
  projectionBounds.Clear();

  kyVec3 points[8];
  ToLocal(frustum).ToPoints(points);
  int bits[8];
  for (int i = 0; i < 4; i++) AddLineToProjectionBounds(points[i], points[i + 4], bits[i], bits[i + 4], projectionBounds);
  int andBits = -1, orBits = 0;
  for (int i = 0; i < 8; i++) andBits &= bits[i], orBits |= bits[i];
  if (andBits != 0) return false;

  if (orBits != 0) {
    for (int i = 4; i < 12; i++) {
      // With a near distance of zero the near ring shrinks to the apex, so its edges have no
      // length and cannot cross a plane.
      if (i < 8 && !(frustum.dNear > 0.0f)) continue;
      const int a = boxEdges[i][0], b = boxEdges[i][1];
      AddCulledLineToProjectionBounds(points[a], points[b], bits[a], bits[b], projectionBounds);
    }
  }
  if (MoreThanOnePlane(orBits)) {
    kyVec3 o, rows[3];
    CarryFrustumFrame(*this, frustum.axis, frustum.origin, o, rows);
    AddFrustumEdges(*this, orBits, o, rows, projectionBounds, [&](const kyVec3& s, const kyVec3& d, float& s1, float& s2) {
      // The returned inside flag is not needed; the scales alone say where the edge enters and
      // leaves.
      frustum.LocalRayIntersection(s, d, s1, s2);
    });
  }
  return true;
}

void kyFrustum::ClipFrustumToBox(const kyBox& box, float clipFractions[4], int clipPlanes[4]) const {
  kyVec3 o, rows[3];
  CarryFrustumFrame(*this, box.axis, box.center, o, rows);
  // Ring order lateral signs.
  static const float ringSigns[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  // Keeps the cut at least one unit beyond the near plane, so the clipped far ring does not fall
  // onto or before the near ring. With dNear 4 and invFar 0.01 the smallest fraction is 0.05.
  const float minFraction = (dNear + 1.0f) * invFar;
  for (int i = 0; i < 4; i++) {
    const kyVec3 d = rows[0] + ringSigns[i][0] * rows[1] + ringSigns[i][1] * rows[2];
    float best = 0.0f;
    int bit = 0;
    for (int k = 0; k < 3; k++) {
      const int negative = SignBit(d[k]);
      // Along each axis a ray can leave the box only through the face it travels towards, so three
      // faces are tested instead of six. The nearest of the three is the exit: from the center of
      // a box with extents 10, direction (100, 50, 50) gives 0.1, 0.2 and 0.2, so x wins.
      const float e = negative ? -box.extents[k] : box.extents[k];
      const float t = (e - o[k]) / d[k];
      if (k == 0 || t < best) {
        best = t;
        // Each axis has two bits, the lower for the negative face: 1 and 2 for x, 4 and 8 for y,
        // 16 and 32 for z. ClippedProjectionBoundsOfBox relies on this layout in cornerFaces.
        bit = (negative ? 1 : 2) << (2 * k);
      }
    }
    clipFractions[i] = best < minFraction ? minFraction : best;
    clipPlanes[i] = bit;
  }
}

// Clips in the space of localPoints but writes the result in the space of points. Both arrays must
// hold the same corners in the same order, so that a fraction along one edge fits the other. On
// false the outputs are not set.
bool kyFrustum::ClipLine(const kyVec3 localPoints[8], const kyVec3 points[8], int startIndex, int endIndex,
                         kyVec3& start, kyVec3& end, int& startClip, int& endClip) const {
  const kyVec3& s = localPoints[startIndex];
  const kyVec3& e = localPoints[endIndex];
  const kyVec3 dir = e - s;
  float fMin = kyMath::INFINITY_F, fMax = -kyMath::INFINITY_F;
  int planeMin = -1, planeMax = -1;
  int startBits = 0, endBits = 0;
  for (int plane = 0; plane < 4; plane++) {
    const float vS = InwardValue(*this, plane, s);
    const float vE = InwardValue(*this, plane, e);
    startBits |= SignBit(vS) << plane;
    endBits |= SignBit(vE) << plane;
    if (vS == 0.0f || SignBit(vS) == SignBit(vE)) continue;
    const float f = vS / (vS - vE);
    const float x = s.x + f * dir.x;
    if (!(x >= 0.0f)) continue;
    const bool within = plane < SIDE_PLANE_UP ? kyMath::Fabs(s.z + f * dir.z) <= x * dUp * invFar
                                              : kyMath::Fabs(s.y + f * dir.y) <= x * dLeft * invFar;
    if (!within) continue;
    if (f < fMin) fMin = f, planeMin = plane;
    if (f > fMax) fMax = f, planeMax = plane;
  }
  // Both ends inside: they are copied unchanged, and -1 marks an end that no plane has cut.
  if (startBits == 0 && endBits == 0) {
    start = points[startIndex];
    end = points[endIndex];
    startClip = endClip = -1;
    return true;
  }
  // No crossing on a face was found although an end is outside, so the segment misses the frustum.
  if (fMax < fMin) return false;
  const kyVec3 delta = points[endIndex] - points[startIndex];
  // An outside start moves to the first crossing and an outside end to the last. The plane index
  // is kept so the caller can join the cut point to that face's corners.
  if (startBits != 0) {
    start = points[startIndex] + fMin * delta;
    startClip = planeMin;
  } else {
    start = points[startIndex];
    startClip = -1;
  }
  if (endBits != 0) {
    end = points[startIndex] + fMax * delta;
    endClip = planeMax;
  } else {
    end = points[endIndex];
    endClip = -1;
  }
  return true;
}

bool kyFrustum::ClippedProjectionBoundsOfBox(const kyFrustum& clipFrustum, const kyBox& box,
                                             kyBounds& projectionBounds) const {
  const kyFrustum& q = clipFrustum;
  if (q.ContainsPoint(origin)) {
    float min, max, cMin, cMax;
    BoxDepthRange(*this, box, min, max);
    q.AxisProjection(axis[0], cMin, cMax);
    const float o = axis[0] * origin;
    // BoxDepthRange is already relative to the origin; the clip range is not.
    const float lo = min + o > cMin ? min + o : cMin;
    const float hi = max + o < cMax ? max + o : cMax;
    projectionBounds[0].Set(lo - o, -1.0f, -1.0f);
    projectionBounds[1].Set(hi - o, 1.0f, 1.0f);
    return true;
  }
  projectionBounds.Clear();

  float fractions[4];
  int clipBits[4];
  q.ClipFrustumToBox(box, fractions, clipBits);
  // Collects the box faces through which the clip frustum's edges leave. Corners that touch none
  // of them are masked out below.
  const int usedFaces = clipBits[0] | clipBits[1] | clipBits[2] | clipBits[3];

  kyVec3 points[8];
  // The clip frustum's corners, with the far ring pulled back to the box, in this frustum's space.
  // They stand for the volume in the edge walk that follows.
  ToLocal(q).ToClippedPoints(fractions, points);
  int bits[8];
  for (int i = 0; i < 4; i++) AddLineToProjectionBounds(points[i], points[i + 4], bits[i], bits[i + 4], projectionBounds);
  // The rings are judged apart because the far ring may lie wholly beyond a side plane while the
  // near ring does not.
  const int nearAnd = bits[0] & bits[1] & bits[2] & bits[3];
  const int farAnd = bits[4] & bits[5] & bits[6] & bits[7];
  int orBits = 0;
  for (int i = 0; i < 8; i++) orBits |= bits[i];

  bool boxEdges6 = true;
  if (orBits != 0) {
    if (nearAnd == 0 && q.dNear > 0.0f) {
      for (int i = 4; i < 8; i++) {
        const int a = boxEdges[i][0], b = boxEdges[i][1];
        AddCulledLineToProjectionBounds(points[a], points[b], bits[a], bits[b], projectionBounds);
      }
    }
    if (farAnd == 0) {
      for (int i = 8; i < 12; i++) {
        const int a = boxEdges[i][0], b = boxEdges[i][1];
        AddCulledLineToProjectionBounds(points[a], points[b], bits[a], bits[b], projectionBounds);
      }
    } else if ((nearAnd & farAnd) == 0) {
      boxEdges6 = false;
    }
  }
  // If all four edges leave through one box face, that flat face ends the volume and the far ring
  // already outlines it, so no box edge is needed.
  if (clipBits[0] == clipBits[1] && clipBits[1] == clipBits[2] && clipBits[2] == clipBits[3]) boxEdges6 = false;

  if (boxEdges6) {
    // Each entry is the OR of the three face bits of ClipFrustumToBox that meet at the corner: 21
    // is 1 + 4 + 16, the negative x, y and z faces. The order must match the corners from
    // BoxToPoints.
    static const int cornerFaces[8] = {21, 22, 26, 25, 37, 38, 42, 41};
    // For each side plane, in enum order, the two ring corners on it: left holds corners 0 and 3,
    // the +L ones.
    static const int planeEdges[4][2] = {{0, 3}, {1, 2}, {0, 1}, {2, 3}};
    kyMat3 qAxis, pAxis;
    for (int j = 0; j < 3; j++) qAxis[j] = q.axis * box.axis[j], pAxis[j] = axis * box.axis[j];
    kyVec3 qPoints[8], pPoints[8];
    BoxToPoints(q.axis * (box.center - q.origin), box.extents, qAxis, qPoints);
    BoxToPoints(axis * (box.center - origin), box.extents, pAxis, pPoints);

    int masks[8];
    for (int k = 0; k < 8; k++) {
      const kyVec3& p = qPoints[k];
      if ((cornerFaces[k] & usedFaces) == 0 || p.x <= 0.0f) {
        // All bits set makes the corner share a side with any outside corner, so an edge between
        // them is skipped, while an edge to a corner inside the clip frustum (mask 0) is still
        // clipped.
        masks[k] = 15;
        continue;
      }
      int m = 0;
      if (kyMath::Fabs(p.y) > q.dLeft * q.invFar * p.x) m |= 1 << SignBit(p.y);
      if (kyMath::Fabs(p.z) > q.dUp * q.invFar * p.x) m |= 4 << SignBit(p.z);
      masks[k] = m;
    }
    for (int i = 0; i < 12; i++) {
      const int a = boxEdges[i][0], b = boxEdges[i][1];
      if (masks[a] & masks[b]) continue;
      kyVec3 s, e;
      int sPlane, ePlane;
      // The test runs in the clip frustum's space and the result comes back in this frustum's
      // space, ready for the walk.
      if (!q.ClipLine(qPoints, pPoints, a, b, s, e, sPlane, ePlane)) continue;
      int sBits, eBits;
      AddLineToProjectionBounds(s, e, sBits, eBits, projectionBounds);
      if (sPlane >= 0) {
        // A cut end lies on a side face of the clip frustum. Joining it to the two far corners of
        // that face covers crossings between them that the box edge itself does not show.
        for (int edge : planeEdges[sPlane]) {
          AddCulledLineToProjectionBounds(points[4 + edge], s, bits[4 + edge], sBits, projectionBounds);
        }
      }
      if (ePlane >= 0) {
        for (int edge : planeEdges[ePlane]) {
          AddCulledLineToProjectionBounds(points[4 + edge], e, bits[4 + edge], eBits, projectionBounds);
        }
      }
      // Box edges may reach beyond planes that the clip frustum's corners did not, and the test
      // for frustum edges below must know of them.
      orBits |= sBits | eBits;
    }
  }

  if (MoreThanOnePlane(orBits)) {
    kyVec3 oQ, rowsQ[3], oB, rowsB[3];
    CarryFrustumFrame(*this, q.axis, q.origin, oQ, rowsQ);
    CarryFrustumFrame(*this, box.axis, box.center, oB, rowsB);
    const kyBounds boxBounds(-box.extents, box.extents);
    for (const frustumEdge_t& edge : frustumEdges) {
      if ((orBits & edge.planes) != edge.planes) continue;
      float t1, t2;
      q.LocalRayIntersection(oQ, rowsQ[0] + edge.sL * rowsQ[1] + edge.sU * rowsQ[2], t1, t2);
      if (!(t1 <= t2 && t1 >= 0.0f)) continue;
      float s1, s2;
      BoundsRayIntersection(boxBounds, oB, rowsB[0] + edge.sL * rowsB[1] + edge.sU * rowsB[2], s1, s2);
      // Both scale pairs run along the same direction, so they compare directly: the edge counts
      // when its stretch inside the clip frustum overlaps its stretch inside the box.
      if (s1 <= s2 && t1 < s2 && s1 < t2) {
        projectionBounds.AddPoint(kyVec3(t1 * dFar, edge.sL, edge.sU));
        projectionBounds.AddPoint(kyVec3(t2 * dFar, edge.sL, edge.sU));
      }
    }
  }
  return true;
}

bool kyFrustum::ProjectionBoundsOfWinding(const kyWinding& winding, kyBounds& projectionBounds) const {
  projectionBounds.Clear();
  const int n = winding.GetNumPoints();
  if (n <= 0) return false;
  auto local = [&](int i) {
    // The wrap lets i + 1 close the polygon. With five points the even pass takes 0-1, 2-3 and
    // 4-0, and the odd pass 1-2 and 3-4.
    const kyVec5& p = winding[i % n];
    return kyVec3(axis * (kyVec3(p.x, p.y, p.z) - origin));
  };
  // Even edges give every point's side bits; the odd edges reuse them.
  int andBits = -1, orBits = 0;
  for (int i = 0; i < n; i += 2) {
    int sb, eb;
    AddLineToProjectionBounds(local(i), local(i + 1), sb, eb, projectionBounds);
    andBits &= sb & eb;
    orBits |= sb | eb;
  }
  if (andBits != 0) return false;

  if (orBits != 0) {
    auto bitsOf = [&](const kyVec3& p) {
      int bits = 0;
      for (int plane = 0; plane < 4; plane++) bits |= SignBit(InwardValue(*this, plane, p)) << plane;
      return bits;
    };
    for (int i = 1; i < n; i += 2) {
      const kyVec3 s = local(i), e = local(i + 1);
      AddCulledLineToProjectionBounds(s, e, bitsOf(s), bitsOf(e), projectionBounds);
    }
  }
  if (MoreThanOnePlane(orBits)) {
    kyPlane plane;
    winding.GetPlane(plane);
    for (const frustumEdge_t& edge : frustumEdges) {
      if ((orBits & edge.planes) != edge.planes) continue;
      // The winding is in world space, so the edge direction is built from the world axes instead
      // of being carried into another frame.
      const kyVec3 dir = dFar * axis[0] + edge.sL * dLeft * axis[1] + edge.sU * dUp * axis[2];
      float scale;
      if (winding.RayIntersection(plane, origin, dir, scale, false)) {
        // A winding is flat, so an edge meets it at one depth, and one point is added instead of
        // an entry and an exit.
        projectionBounds.AddPoint(kyVec3(scale * dFar, edge.sL, edge.sU));
      }
    }
  }
  return true;
}
