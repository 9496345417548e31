// Box tests against plane sets, visible-distance windows and fades, screen rectangles.
#include "renderer/frontend/Culling.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "renderer/RenderSystem.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/FrontEndCVars.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

// Decides what a view can skip, how far things have faded, and which screen rectangle a projected
// bounds covers. The box tests share one path: a bounds becomes a centre, half-extents and axis
// rows, which are measured against outward-facing planes. The view forms run that test on the
// frustum first and then compare world bounds with the view's own bounds. The distance window and
// fade functions share one measure, the distance scaled by field of view. Uncertain cases in the
// box tests come out as not culled, so a caller may draw too much.
extern kyCVar com_gpuSpec;

namespace {

// The box as a centre placed in the world, half-extents along three axis rows, and the squared
// radius of the sphere about it. Returns false when the test does not run (culling off, or an
// inverted bounds).
struct placedBox_t {
  // The extents stay in local units and the axis rows are used as they are. The sphere radius
  // comes from the extents alone, so it matches the placed box only when the rows have unit
  // length.
  kyVec3 centre, extents, axis[3];
  float radiusSquared;
};

bool PlaceBox(const kyBounds& bounds, const kyVec3* axisRows, placedBox_t& box) {
  // Only x is compared, as an empty bounds is inverted on that side. Callers turn false into not
  // culled or, when classifying, into straddling.
  if (r_useCulling.GetInteger() == 0 || bounds[0].x > bounds[1].x) {
    return false;
  }
  const kyVec3 c = (bounds[0] + bounds[1]) * 0.5f;
  box.extents = bounds[1] - c;
  box.radiusSquared = box.extents.LengthSqr();
  // Still in the bounds' own space; callers with a matrix or an axis must move it to the world
  // before testing planes. Bounds (0,0,0) to (8,6,0) give centre (4,3,0), extents (4,3,0) and
  // squared radius 25.
  box.centre = c;
  for (int i = 0; i < 3; i++) box.axis[i] = axisRows[i];
  return true;
}

// Signed distance of the centre and the box's reach along the plane normal.
inline void PlaneReach(const placedBox_t& box, const kyPlane& p, float& d, float& reach) {
  d = p.Distance(box.centre);
  const kyVec3& n = p.Normal();
  // Each half-extent adds the length of its shadow on the normal. The absolute values pick the
  // corner that lies farthest along it, so no corners have to be built.
  reach = std::fabs(box.extents.x * (n * box.axis[0])) + std::fabs(box.extents.y * (n * box.axis[1])) +
          std::fabs(box.extents.z * (n * box.axis[2]));
}

// Culls when the box lies wholly in front of one plane. A box outside only by the combination of
// several planes is kept.
bool CullPlacedBox(const placedBox_t& box, int numPlanes, const kyPlane* planes) {
  for (int i = 0; i < numPlanes; i++) {
    float d, reach;
    PlaneReach(box, planes[i], d, reach);
    // Squaring loses the sign, so d > 0 has to be tested as well. With extents (4,3,0) and a plane
    // along x at d = 4.5, the sphere test fails (20.25 against 25) but 4.5 - 4 > 0 culls the box.
    if (d > 0.0f && (d * d > box.radiusSquared || d - reach > 0.0f)) {
      return true;
    }
  }
  return false;
}

// The axis rows are the first three floats of each group of four; the translation in elements 12
// to 14 is left to the caller.
void MatrixRows(const float m[16], kyVec3 rows[3]) {
  for (int i = 0; i < 3; i++) rows[i] = kyVec3(m[i * 4 + 0], m[i * 4 + 1], m[i * 4 + 2]);
}

const kyVec3 worldAxis[3] = {kyVec3(1.0f, 0.0f, 0.0f), kyVec3(0.0f, 1.0f, 0.0f), kyVec3(0.0f, 0.0f, 1.0f)};

bool CulledByViewBounds(const kyBounds& local, const kyMat3& axis, const kyVec3& origin, const viewDef_t* view) {
  // Inverted view bounds mean the view has none, so nothing is refused here.
  if (view->viewBounds[1].x < view->viewBounds[0].x) {
    return false;
  }
  kyBounds world;
  // The turned box is enclosed in an axis-aligned one, which can only grow, so this test errs
  // towards keeping. It does not look at r_useCulling.
  world.FromTransformedBounds(local, origin, axis);
  return !world.IntersectsBounds(view->viewBounds);
}

kyMat3 AxisOfMatrix(const float m[16]) {
  kyMat3 axis;
  for (int i = 0; i < 3; i++) axis[i] = kyVec3(m[i * 4 + 0], m[i * 4 + 1], m[i * 4 + 2]);
  return axis;
}

}  // namespace

bool R_CullLocalBox(const kyBounds& bounds, const float modelMatrix[16], int numPlanes, const kyPlane* planes) {
  kyVec3 rows[3];
  MatrixRows(modelMatrix, rows);
  placedBox_t box;
  if (!PlaceBox(bounds, rows, box)) return false;
  // The extents and axis rows need no change: the rows already hold the matrix's turn.
  R_LocalPointToGlobal(modelMatrix, box.centre, box.centre);
  return CullPlacedBox(box, numPlanes, planes);
}

// Tests four boxes at a time where SSE2 is there and leaves the rest to the one-box form. Each
// byte of culled is written, 1 for culled and 0 for kept.
void R_CullLocalBoxes(const kyBounds* bounds, int count, const float modelMatrix[16], int numPlanes,
                      const kyPlane* planes, uint8_t* culled) {
  if (count <= 0) return;
  if (r_useCulling.GetInteger() == 0) {
    std::memset(culled, 0, static_cast<size_t>(count));
    return;
  }
  // Shared with the loop at the end, which takes the last count % 4 boxes, or the whole batch
  // without SSE2 or with more planes than the lane array holds.
  int i = 0;
#if defined(__SSE2__)
  // The lanes repeat the one-box form's arithmetic in its order, so both give the same answers.
  // Each plane's coefficients and its normal along the matrix's three axis rows are broadcast once.
  struct lanePlane_t {
    __m128 a, b, c, d, along[3];
  };
  constexpr int MAX_LANE_PLANES = 32;
  if (numPlanes <= MAX_LANE_PLANES) {
    kyVec3 rows[3];
    MatrixRows(modelMatrix, rows);
    lanePlane_t lanes[MAX_LANE_PLANES];
    for (int p = 0; p < numPlanes; p++) {
      const kyPlane& pl = planes[p];
      lanes[p].a = _mm_set1_ps(pl[0]);
      lanes[p].b = _mm_set1_ps(pl[1]);
      lanes[p].c = _mm_set1_ps(pl[2]);
      lanes[p].d = _mm_set1_ps(pl[3]);
      // The normal along each axis row is the same for all boxes under one matrix, so it is worked
      // out once outside the box loop.
      for (int k = 0; k < 3; k++) lanes[p].along[k] = _mm_set1_ps(pl.Normal() * rows[k]);
    }
    const float* m = modelMatrix;
    const __m128 m0 = _mm_set1_ps(m[0]), m1 = _mm_set1_ps(m[1]), m2 = _mm_set1_ps(m[2]);
    const __m128 m4 = _mm_set1_ps(m[4]), m5 = _mm_set1_ps(m[5]), m6 = _mm_set1_ps(m[6]);
    const __m128 m8 = _mm_set1_ps(m[8]), m9 = _mm_set1_ps(m[9]), m10 = _mm_set1_ps(m[10]);
    const __m128 m12 = _mm_set1_ps(m[12]), m13 = _mm_set1_ps(m[13]), m14 = _mm_set1_ps(m[14]);
    // -0.0f has just the sign bit set, so an and-not with it gives the absolute value.
    const __m128 half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(), sign = _mm_set1_ps(-0.0f);
    // The loads below read four bounds as 24 floats in a row, which holds only without padding.
    static_assert(sizeof(kyBounds) == 6 * sizeof(float), "a bounds is its two corners");
    for (; i + 4 <= count; i += 4) {
      // Four boxes of six floats turned into one register a coordinate.
      const float* b = &bounds[i][0].x;
      const __m128 r0 = _mm_loadu_ps(b), r1 = _mm_loadu_ps(b + 4), r2 = _mm_loadu_ps(b + 8);
      const __m128 r3 = _mm_loadu_ps(b + 12), r4 = _mm_loadu_ps(b + 16), r5 = _mm_loadu_ps(b + 20);
      // r0 = x0 y0 z0 X0, r1 = Y0 Z0 x1 y1, r2 = z1 X1 Y1 Z1, and the same for boxes 2 and 3.
      const __m128 x01 = _mm_shuffle_ps(r0, r1, _MM_SHUFFLE(3, 2, 3, 0));  // x0 X0 x1 y1
      const __m128 x23 = _mm_shuffle_ps(r3, r4, _MM_SHUFFLE(3, 2, 3, 0));
      // Lanes 0 and 2 of each half hold the wanted values, giving x0 x1 x2 x3.
      const __m128 minX = _mm_shuffle_ps(x01, x23, _MM_SHUFFLE(2, 0, 2, 0));
      // The other coordinates take the same two steps: the inner shuffles bring one box's value to
      // lane 0 and the next one's to lane 2, and the outer shuffle collects the four. Here the
      // first inner shuffle gives X0 X0 X1 X1.
      const __m128 maxX = _mm_shuffle_ps(_mm_shuffle_ps(r0, r2, _MM_SHUFFLE(1, 1, 3, 3)),
                                         _mm_shuffle_ps(r3, r5, _MM_SHUFFLE(1, 1, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 minY = _mm_shuffle_ps(_mm_shuffle_ps(r0, r1, _MM_SHUFFLE(3, 3, 1, 1)),
                                         _mm_shuffle_ps(r3, r4, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 minZ = _mm_shuffle_ps(_mm_shuffle_ps(r0, r2, _MM_SHUFFLE(0, 0, 2, 2)),
                                         _mm_shuffle_ps(r3, r5, _MM_SHUFFLE(0, 0, 2, 2)), _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 maxY = _mm_shuffle_ps(_mm_shuffle_ps(r1, r2, _MM_SHUFFLE(2, 2, 0, 0)),
                                         _mm_shuffle_ps(r4, r5, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 maxZ = _mm_shuffle_ps(_mm_shuffle_ps(r1, r2, _MM_SHUFFLE(3, 3, 1, 1)),
                                         _mm_shuffle_ps(r4, r5, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(2, 0, 2, 0));
      const __m128 cx = _mm_mul_ps(_mm_add_ps(minX, maxX), half);
      const __m128 cy = _mm_mul_ps(_mm_add_ps(minY, maxY), half);
      const __m128 cz = _mm_mul_ps(_mm_add_ps(minZ, maxZ), half);
      const __m128 ex = _mm_sub_ps(maxX, cx), ey = _mm_sub_ps(maxY, cy), ez = _mm_sub_ps(maxZ, cz);
      const __m128 radius2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(ex, ex), _mm_mul_ps(ey, ey)), _mm_mul_ps(ez, ez));
      // The centres go through the affine part of the matrix only; elements 3, 7, 11 and 15 are
      // not read.
      const __m128 wx = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, m0), _mm_mul_ps(cy, m4)), _mm_mul_ps(cz, m8)), m12);
      const __m128 wy = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, m1), _mm_mul_ps(cy, m5)), _mm_mul_ps(cz, m9)), m13);
      const __m128 wz = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(cx, m2), _mm_mul_ps(cy, m6)), _mm_mul_ps(cz, m10)), m14);
      __m128 out = zero;
      for (int p = 0; p < numPlanes; p++) {
        const lanePlane_t& l = lanes[p];
        const __m128 d =
            _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(l.a, wx), _mm_mul_ps(l.b, wy)), _mm_mul_ps(l.c, wz)), l.d);
        const __m128 reach = _mm_add_ps(_mm_add_ps(_mm_andnot_ps(sign, _mm_mul_ps(ex, l.along[0])),
                                                   _mm_andnot_ps(sign, _mm_mul_ps(ey, l.along[1]))),
                                        _mm_andnot_ps(sign, _mm_mul_ps(ez, l.along[2])));
        const __m128 outside =
            _mm_or_ps(_mm_cmpgt_ps(_mm_mul_ps(d, d), radius2), _mm_cmpgt_ps(_mm_sub_ps(d, reach), zero));
        // A lane culled by one plane stays culled. There is no early exit, as the other lanes may
        // still need the remaining planes.
        out = _mm_or_ps(out, _mm_and_ps(_mm_cmpgt_ps(d, zero), outside));
      }
      // An inverted bounds is never culled.
      out = _mm_andnot_ps(_mm_cmpgt_ps(minX, maxX), out);
      // Bit k is the sign of lane k, which belongs to box i + k.
      const int bits = _mm_movemask_ps(out);
      for (int k = 0; k < 4; k++) culled[i + k] = static_cast<uint8_t>((bits >> k) & 1);
    }
  }
#endif
  for (; i < count; i++) culled[i] = R_CullLocalBox(bounds[i], modelMatrix, numPlanes, planes) ? 1 : 0;
}

bool R_CullOrientedBox(const kyBounds& bounds, const kyMat3& axis, const kyVec3& origin, int numPlanes,
                       const kyPlane* planes) {
  const kyVec3 rows[3] = {axis[0], axis[1], axis[2]};
  placedBox_t box;
  if (!PlaceBox(bounds, rows, box)) return false;
  // Same test as the matrix form, with the rows and the translation given apart.
  R_AxisPointToGlobal(axis, origin, box.centre, box.centre);
  return CullPlacedBox(box, numPlanes, planes);
}

bool R_CullWorldBox(const kyBounds& bounds, int numPlanes, const kyPlane* planes) {
  placedBox_t box;
  // The bounds are already in world space, so the centre stays where PlaceBox put it.
  if (!PlaceBox(bounds, worldAxis, box)) return false;
  return CullPlacedBox(box, numPlanes, planes);
}

// Returns 1 when the box is wholly outside some plane, -1 when it is wholly inside all of them,
// else 0. A tree walk can drop a whole branch on 1 and accept it on -1.
int R_ClassifyLocalBox(const kyBounds& bounds, const float modelMatrix[16], int numPlanes, const kyPlane* planes) {
  kyVec3 rows[3];
  MatrixRows(modelMatrix, rows);
  placedBox_t box;
  // A test that does not run gives 0, so a caller goes on to look at the parts instead of
  // accepting or dropping the whole.
  if (!PlaceBox(bounds, rows, box)) return 0;
  R_LocalPointToGlobal(modelMatrix, box.centre, box.centre);
  int inside = 0;
  for (int i = 0; i < numPlanes; i++) {
    float d, reach;
    PlaneReach(box, planes[i], d, reach);
    if (d > 0.0f && (d * d > box.radiusSquared || d - reach > 0.0f)) {
      return 1;
    }
    // The mirror of the outside test. The box must be clear of the plane: with extents (4,3,0)
    // along x and d = -4, the sum is exactly 0 and the box does not count as inside.
    if ((d < 0.0f && d * d > box.radiusSquared) || d + reach < 0.0f) {
      inside++;
    }
  }
  // With no planes both numbers are 0, so the box counts as inside.
  return inside == numPlanes ? -1 : 0;
}

bool R_CullSurfaceToView(const triSurface_t* tri, const float modelMatrix[16], const viewDef_t* view) {
  return R_CullLocalBoundsToView(tri->bounds, modelMatrix, view);
}

bool R_CullLocalBoundsToView(const kyBounds& bounds, const float modelMatrix[16], const viewDef_t* view) {
  // The frustum test comes first, which spares culled boxes the building of world bounds.
  if (R_CullLocalBox(bounds, modelMatrix, view->numFrustumPlanes, view->frustum)) {
    return true;
  }
  return CulledByViewBounds(bounds, AxisOfMatrix(modelMatrix), kyVec3(modelMatrix[12], modelMatrix[13], modelMatrix[14]),
                            view);
}

void R_CullLocalBoundsToViewBatch(const kyBounds* bounds, int count, const float modelMatrix[16], const viewDef_t* view,
                                  uint8_t* culled) {
  R_CullLocalBoxes(bounds, count, modelMatrix, view->numFrustumPlanes, view->frustum, culled);
  // Leaves the frustum answers as they are and saves a loop that could change nothing.
  if (view->viewBounds[1].x < view->viewBounds[0].x) return;
  const kyMat3 axis = AxisOfMatrix(modelMatrix);
  const kyVec3 origin(modelMatrix[12], modelMatrix[13], modelMatrix[14]);
  for (int i = 0; i < count; i++) {
    // Only boxes the frustum kept are tested again, so a 1 is not turned back to 0.
    if (!culled[i] && CulledByViewBounds(bounds[i], axis, origin, view)) culled[i] = 1;
  }
}

bool R_CullBoxToView(const kyBounds& bounds, const kyMat3& axis, const kyVec3& origin, const viewDef_t* view) {
  if (R_CullOrientedBox(bounds, axis, origin, view->numFrustumPlanes, view->frustum)) {
    return true;
  }
  return CulledByViewBounds(bounds, axis, origin, view);
}

// Returns the distance as the eye perceives it: a narrower field of view brings things nearer.
// With no offset, 100 units at fovX 45 count as 50, and at 90 as 100. The optional distance
// receives the plain, unscaled length.
float R_ScaledViewDistance(const kyVec3& point, const viewDef_t* view, float* distance) {
  const float d = (view->viewOrigin - point).Length();
  if (distance) *distance = d;
  return (d + r_visDistOfs.GetFloat()) * view->renderView.fovX / 90.0f;
}

bool R_EntityVisibleForView(const kyRenderEntityLocal* def) {
  // The view is taken from the renderer's current one and read without a null test, so one has to
  // be set before this is called.
  const viewDef_t* view = R_GetCurrentView();
  const renderEntity_t& r = def->record;
  // Without a window, and without view bounds to hold its box against, nothing could refuse it:
  // the view's flow asks this of every entity it reaches.
  const bool windowed = r.maxVisibleDistance > 0 && r_useMaxVisDist.GetInteger() > 0;
  if (!windowed && view->viewBounds[1].x < view->viewBounds[0].x) return true;
  const kyMat3 axis(r.axis);
  const kyVec3 origin(r.origin[0], r.origin[1], r.origin[2]);
  // areaBounds is local and must be current; the reference builder sets it when the entity is
  // linked into areas.
  if (CulledByViewBounds(def->areaBounds, axis, origin, view)) {
    return false;
  }
  if (windowed) {
    // An entity with an imposter passes at whatever distance, unless imposters are skipped.
    if (r.imposter && !r_skipImposters.GetBool()) {
      return true;
    }
    if (!view->depthView) {
      const int useMax = r_useMaxVisDist.GetInteger();
      // A setting of 1 uses the entity's own maximum; 2 or more is itself the maximum for entities
      // that have a window, so 500 cuts them at 500.
      const float limit = static_cast<float>(useMax >= 2 ? useMax : r.maxVisibleDistance);
      const float s = R_ScaledViewDistance(def->areaBounds.GetCenter() + origin, view);
      const float mult = r_visDistMult.GetFloat();
      // The multiplier scales both ends: minimum 100, maximum 1000 and multiplier 2 keep distances
      // from 200 to 2000, the ends included.
      if (mult * static_cast<float>(r.minVisibleDistance) > s || s > mult * limit) {
        return false;
      }
    }
  }
  return true;
}

bool R_PointInVisibleRange(const kyVec3& point, int maxDistance, int minDistance, const viewDef_t* view) {
  if (!view || maxDistance == 0) return true;
  // With windows switched off, a point that has a minimum is refused outright, while one that has
  // only a maximum is still measured below.
  if (minDistance != 0 && r_useMaxVisDist.GetInteger() == 0) return false;
  const float s = R_ScaledViewDistance(point, view);
  const float mult = r_visDistMult.GetFloat();
  return mult * static_cast<float>(minDistance) <= s && s <= mult * static_cast<float>(maxDistance);
}

// Follows the same early answers as the range test, as 1 or 0. On those two returns distance is
// not written, so a caller must give it a value beforehand.
float R_ComputeDistanceFade(const kyVec3& point, int maxDistance, int minDistance, const viewDef_t* view,
                            float* distance) {
  if (!view || maxDistance == 0) return 1.0f;
  if (minDistance != 0 && r_useMaxVisDist.GetInteger() == 0) return 0.0f;
  const float s = R_ScaledViewDistance(point, view, distance);
  const float mult = r_visDistMult.GetFloat();
  const float nearEnd = mult * static_cast<float>(minDistance), farEnd = mult * static_cast<float>(maxDistance);
  if (nearEnd > s || s > farEnd) return 0.0f;
  float g;
  if (nearEnd > 0.0f) {
    const float half = (farEnd - nearEnd) * 0.5f;
    // Inside a window of zero width (minimum equal to maximum) nothing fades.
    if (half <= 0.0f) return 1.0f;
    // Opaque in the middle of the window and gone at both ends. For 100 to 300 the half width is
    // 100, so at 150 g is |200 - 150| / 100 = 0.5 and the fade is 0.5.
    g = std::fabs(nearEnd + half - s) / half;
  } else {
    // Without a minimum the fade falls evenly from the eye outward: a far end of 400 at distance
    // 100 gives g 0.25 and a fade of 0.75.
    g = s / farEnd;
  }
  const float fade = 1.0f - g;
  return fade < 0.0f ? 0.0f : (fade > 1.0f ? 1.0f : fade);
}

float R_ProjectedSizeFade(const kyVec3& point, float radius, float threshold, float range, const viewDef_t* view,
                          float* size) {
  if (!view || r_useMaxVisDist.GetInteger() == 0) return 1.0f;
  const float distance = (point - view->viewOrigin).Length();
  // An eye almost on the point would make the division below blow up; the object is then treated
  // as fully visible.
  if (distance < 0.01f) return 1.0f;
  const float s = static_cast<float>(renderSystem->GetScreenWidth()) * radius * view->projectionMatrix[0] / distance;
  // Too small to matter. This return, like the ones above it, leaves size unwritten.
  if (s < 0.001f) return 0.0f;
  const float area = 6.2831855f * s * s;
  if (size) *size = area;
  if (threshold < area) return 1.0f;
  // Fades over range below the threshold: threshold 100, range 50 and area 80 give 1 - 20 / 50 =
  // 0.6, and an area under 50 gives 0.
  if (threshold - area <= range) return 1.0f - (threshold - area) / range;
  return 0.0f;
}

float R_ProjectedBoundsArea(const kyVec3& point, const viewDef_t* view, const kyBounds& bounds) {
  const kyVec3 forward(view->renderView.axis[0][0], view->renderView.axis[0][1], view->renderView.axis[0][2]);
  const float depth = (point - view->viewOrigin) * forward;
  // Written as a negation so that a NaN depth also returns 0, along with points at or behind the
  // eye.
  if (!(depth > 0.0f)) return 0.0f;
  const float radius = std::fabs(bounds.GetRadius());
  const float* p = view->projectionMatrix;
  // The eye point (0, radius, -depth, 1) through the second and fourth rows.
  const float y2 = p[5] * radius + p[9] * -depth + p[13];
  const float w = p[7] * radius + p[11] * -depth + p[15];
  // A ratio of projected height to w: with p[5] 1, p[11] -1 and the other terms 0, radius 10 at
  // depth 40 gives 10 / 40 = 0.25. A zero w counts as full size, and the result is capped at 1.
  const float ratio = w != 0.0f ? y2 / w : 1.0f;
  return ratio < 1.0f ? ratio : 1.0f;
}

// Reads the bounds as depth in x and screen position from -1 to 1 in y and z. The result is
// relative to the viewport's corner, as x1 and y1 are not added.
kyScreenRect R_ScreenRectFromProjectionBounds(const kyBounds& bounds, const viewDef_t* view) {
  const float w = static_cast<float>(view->viewport.x2 - view->viewport.x1);
  const float h = static_cast<float>(view->viewport.y2 - view->viewport.y1);
  kyScreenRect rect;
  // Positive y points left, so the larger y gives the left edge. In a viewport from 0 to 639, y
  // from -0.5 to 0.5 gives x1 159 and x2 479 after truncation.
  rect.x1 = static_cast<int16_t>((1.0f - bounds[1].y) * 0.5f * w);
  rect.x2 = static_cast<int16_t>((1.0f - bounds[0].y) * 0.5f * w);
  rect.y1 = static_cast<int16_t>((bounds[0].z + 1.0f) * 0.5f * h);
  rect.y2 = static_cast<int16_t>((bounds[1].z + 1.0f) * 0.5f * h);
  rect.zmin = 0.0f;
  rect.zmax = 1.0f;
  if (r_useDepthBoundsTest.GetBool()) {
    // x counts forward while eye space looks down negative z, hence the minus signs. Without the
    // depth bounds test the full range 0 to 1 stays.
    rect.zmin = R_ProjectDepth(-bounds[0].x, view);
    rect.zmax = R_ProjectDepth(-bounds[1].x, view);
  }
  return rect;
}

void R_ShowScissorRect(const kyScreenRect& rect, int colorIndex, const viewDef_t* view) {
  if (rect.IsEmpty() || !view || !view->renderWorld) return;
  static const kyVec4 colors[8] = {kyVec4(1, 0, 0, 1), kyVec4(0, 1, 0, 1), kyVec4(0, 0, 1, 1), kyVec4(1, 1, 0, 1),
                                   kyVec4(1, 0, 1, 1), kyVec4(0, 1, 1, 1), kyVec4(1, 0.5f, 0, 1), kyVec4(1, 1, 1, 1)};
  // The mask wraps any index into the eight colours: 9 becomes 1 and -1 becomes 7.
  view->renderWorld->DebugScreenRect(colors[colorIndex & 7], rect, view);
}
