// Shadow-map view volumes and the two fits of a shadow view.
#include "renderer/frontend/ShadowViews.h"

#include <cmath>
#include <cstring>

#include "corelib/geometry/Bounds.h"
#include "corelib/geometry/Winding.h"
#include "corelib/host/CVar.h"
#include "corelib/simd/SIMD.h"
#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderWorldLocal.h"

// Turns a light and the current view into a shadow view: an origin, an axis and a projection.
// R_AddShadowViews walks the view's lights, merges the bounds of the surfaces each one touches and
// passes them to R_GatherShadowFocusPoints, which refills the shared shadowFocusPoints. The two
// fits take such a point list, carry it into rows aligned with the light (row 1 is the light
// direction) and wrap a projection around its extents. The perspective fit hands the same points
// to the uniform fit whenever its own result would degenerate. The cvars are read at each call, so
// a change takes effect at the next one.
kyCVar r_skipShadowviews("r_skipShadowviews", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC, "Skips shadow map rendering.");
kyCVar sm_mapping("sm_mapping", "0", CVF_INTEGER | CVF_RENDERER | CVF_STATIC,
                  "Which mapping to use when generating shadow maps. (0=uniform, 1=perspective, 2=light space "
                  "perspective)");
kyCVar sm_renderBackFaces("sm_renderBackFaces", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC,
                          "Use backfaces to render shadow maps");
kyCVar sm_clipfrustum("sm_clipfrustum", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC,
                      "Clip the shadow map frustum to the scene bounds");
kyCVar sm_farplane("sm_farplane", "4000", CVF_FLOAT | CVF_RENDERER | CVF_STATIC,
                   "Frustum far plane for shadow map rendering");
kyCVar sm_mediumplane("sm_mediumplane", "600", CVF_FLOAT | CVF_RENDERER | CVF_STATIC,
                      "Frustum far plane for high res shadow map rendering");
// World units added on each side of the uniform fit's box: at 100, an extent of 0 to 50 becomes
// -100 to 150.
kyCVar sm_boundsExpand("sm_boundsExpand", "100", CVF_FLOAT | CVF_RENDERER | CVF_STATIC,
                       "Nudge bounds a bit to account for innacuarcies");

// Multiplies light-space row 0 in the perspective fit, as r_lispflipz does row 2: 1 keeps the row,
// -1 mirrors it, and other sizes scale the coordinates too.
kyCVar r_lispflipx("r_lispflipx", "1", CVF_FLOAT | CVF_RENDERER | CVF_STATIC, "Test some stuff");
kyCVar r_lispflipz("r_lispflipz", "1", CVF_FLOAT | CVF_RENDERER | CVF_STATIC, "Test some stuff");
kyCVar r_lispflipy("r_lispflipy", "-1", CVF_FLOAT | CVF_RENDERER | CVF_STATIC, "Test some stuff");
kyCVar r_lisptest("r_lisptest", "2", CVF_INTEGER | CVF_RENDERER | CVF_STATIC, "Test some stuff");
kyCVar r_lispAlternateOrigin("r_lispAlternateOrigin", "0", CVF_INTEGER | CVF_RENDERER | CVF_STATIC,
                             "Use alternative ways of calculating the shadow view origin.");
kyCVar r_lispAngle("r_lispAngle", "-90", CVF_INTEGER | CVF_RENDERER | CVF_STATIC,
                   "Angle to rotate the shadowview in ndc space");
kyCVar r_lispAlternateZfar("r_lispAlternateZfar", "1", CVF_INTEGER | CVF_RENDERER | CVF_STATIC,
                           "Use a different calculation for the warp factor.");
kyCVar r_lispCorrectForViewAngle("r_lispCorrectForViewAngle", "1", CVF_INTEGER | CVF_RENDERER | CVF_STATIC,
                                 "Correct warp factor based on the angle with the light.");
kyCVar r_lispDebugFrustum("r_lispDebugFrustum", "0", CVF_INTEGER | CVF_RENDERER | CVF_STATIC,
                          "Allow the use of the existing projeciton matrix to debug certain lightspace cases.");
kyCVar r_lispUseBodyVector("r_lispUseBodyVector", "1", CVF_BOOL | CVF_RENDERER | CVF_STATIC,
                           "Use body vector instead of the view vector\n");

kyList<kyVec3> shadowFocusPoints{16};

namespace {

// Normalised unless shorter than FLT_EPS, which stays as it is; returns whether it was long enough.
bool NormalizeIfLong(kyVec3& v) { return v.Normalize() >= kyMath::FLT_EPS; }

kyVec3 Row(const float axis[3][3], int row) { return kyVec3(axis[row][0], axis[row][1], axis[row][2]); }

void SetAxis(shadowView_t& out, const kyVec3& r0, const kyVec3& r1, const kyVec3& r2) {
  const kyVec3 rows[3] = {r0, r1, r2};
  for (int i = 0; i < 3; i++) {
    for (int k = 0; k < 3; k++) out.axis[i][k] = rows[i][k];
  }
}

// Each point carried into the rows' space, and the minimum and maximum of the result.
void LightSpaceBounds(const kyList<kyVec3>& points, const kyVec3 rows[3], kyList<kyVec3>& moved, kyVec3& min,
                      kyVec3& max) {
  moved.SetNum(points.Num());
  for (int i = 0; i < points.Num(); i++) moved[i] = kyVec3(rows[0] * points[i], rows[1] * points[i], rows[2] * points[i]);
  min.Set(1e30f, 1e30f, 1e30f);
  max.Set(-1e30f, -1e30f, -1e30f);
  if (points.Num() > 0) kySIMD::activeProcessor->MinMax(min, max, moved.Ptr(), moved.Num());
}

// Reads the struct as one run of floats beginning at origin: 112 bytes make 28 floats, 3 of
// origin, 9 of axis and 16 of projection. A member of another type would break this.
bool Finite(const shadowView_t& view) {
  const float* f = view.origin;
  for (size_t i = 0; i < sizeof(view) / sizeof(float); i++) {
    if (!std::isfinite(f[i])) return false;
  }
  return true;
}

}  // namespace

// Appends to points without clearing them, so a caller can collect several sets in one list.
void R_FacesFromPlanes(const kyPlane* planes, int numPlanes, kyFixedWinding* windings, int numFaces,
                       kyList<kyVec3>* points) {
  for (int i = 0; i < numFaces; i++) {
    kyFixedWinding w;
    // The planes satisfy normal * x + d = 0, so the distance along the normal is -d. The polygon
    // starts far larger than needed and the other planes cut it down.
    w.BaseForPlane(planes[i].Normal(), -planes[i].d, 131072.0f);
    for (int j = 0; j < numPlanes && w.GetNumPoints() > 0; j++) {
      // The planes face outward, so each is negated to keep the part inside the volume. A plane is
      // not used on its own face, which lies wholly on it.
      if (j != i && !w.ClipInPlace(-planes[j], 0.1f, true)) break;
    }
    if (points) {
      for (int k = 0; k < w.GetNumPoints(); k++) points->Append(w[k].ToVec3());
    }
    // An empty winding is copied too, so windings[i] never keeps an earlier polygon.
    if (windings) R_CopyWinding(windings[i], w);
  }
}

// Works in two stages: first the corners of the view slice, then the parts of the receivers' faces
// that a slice face covers when swept along the light. The view comes from R_GetCurrentView, so
// one must be current.
void R_GatherShadowFocusPoints(float nearDistance, float farDistance, const kyBounds& receivers,
                               const kyVec3& lightDirection, kyList<kyVec3>& points) {
  points.Clear();
  const viewDef_t* view = R_GetCurrentView();
  const kyVec3 o = view->viewOrigin;
  const kyVec3 f = Row(view->renderView.axis, 0);
  kyPlane planes[12];
  for (int i = 0; i < 4; i++) planes[i] = view->frustum[i];
  // The near and far planes also face outward. With the eye at 0 looking along x and a near
  // distance of 3, this plane is (-1, 0, 0) with d 3: x = 5 gives -2, inside, and x = 1 gives 2,
  // outside.
  planes[4] = kyPlane(-f.x, -f.y, -f.z, f * (o + f * nearDistance));
  planes[5] = kyPlane(f.x, f.y, f.z, -(f * (o + f * farDistance)));
  receivers.ToPlanes(planes + 6);

  kyFixedWinding slice[6];
  // Six faces are wanted either way; with sm_clipfrustum the receivers' six planes cut them as
  // well, which can leave some empty.
  R_FacesFromPlanes(planes, sm_clipfrustum.GetBool() ? 12 : 6, slice, 6, &points);

  // Room for the six receiver planes and one plane for each edge of the largest winding.
  kyPlane set[6 + MAX_POINTS_ON_WINDING];
  for (int j = 6; j < 12; j++) {
    // Receiver faces turned against the light direction are passed over. A zero direction passes
    // none over and yields no edge planes, so whole faces are gathered.
    if (planes[j].Normal() * lightDirection < 0.0f) continue;
    int n = 0;
    // The face itself goes first because R_FacesFromPlanes is asked below for the polygon of the
    // first plane alone.
    set[n++] = planes[j];
    for (int k = 6; k < 12; k++) {
      if (k != j) set[n++] = planes[k];
    }
    for (const kyFixedWinding& w : slice) {
      // Starts again after the receiver planes for each slice face, overwriting the previous
      // face's edge planes.
      int numPlanes = n;
      for (int e = 0; e < w.GetNumPoints(); e++) {
        const kyVec3 p = w[e].ToVec3(), q = w[(e + 1) % w.GetNumPoints()].ToVec3();
        kyVec3 normal = (p - q).Cross(lightDirection);
        // A repeated point, an edge along the light or no light direction give no plane.
        if (!NormalizeIfLong(normal)) continue;
        normal.SnapAxialNormal();
        // The distance is taken after the snap, so the plane still passes through q with the
        // adjusted normal.
        set[numPlanes++] = kyPlane(normal.x, normal.y, normal.z, -(normal * q));
      }
      R_FacesFromPlanes(set, numPlanes, nullptr, 1, &points);
    }
  }
}

void R_AddShadowViews(viewDef_t* view) {
  if (r_skipShadowviews.GetBool() || !view) return;
  for (const viewLight_t* light = view->viewLights; light; light = light->next) {
    const kyRenderLightLocal* def = light->lightDef;
    const kyMaterial* material = def->lightMaterial;
    if (!material || material->LightCastsShadows() || !material->TestMaterialFlag(MF_SHADOWMAPPED)) continue;
    // Inverted bounds, so the first box added replaces them entirely.
    kyBounds receivers(kyVec3(1e30f, 1e30f, 1e30f), kyVec3(-1e30f, -1e30f, -1e30f));
    for (const kyInteraction* inter = def->interactions; inter; inter = inter->lightNext) {
      if (inter->numSurfaces <= 0) continue;
      // The receivers' placed reference bounds: the planes built from them are world planes.
      const renderEntity_t& r = inter->entityDef->record;
      kyBounds placed;
      placed.FromTransformedBounds(inter->entityDef->areaBounds, kyVec3(r.origin[0], r.origin[1], r.origin[2]),
                                   kyMat3(r.axis));
      receivers.AddBounds(placed);
    }
    kyVec3 dir = def->worldLightOrigin - kyVec3(def->record.origin[0], def->record.origin[1], def->record.origin[2]);
    NormalizeIfLong(dir);
    R_GatherShadowFocusPoints(view->viewFrustum.dNear, sm_farplane.GetFloat(), receivers, dir, shadowFocusPoints);
  }
}

// Expects a unit light direction. With the view's row 1 at (0, 1, 0) and the light at (0, 0, 1), a
// is (1, 0, 0), row 2 is (0, -1, 0) and row 0 is (-1, 0, 0).
void R_ShadowAxisFromLight(const kyVec3& lightDirection, const renderView_t& view, kyMat3& axis) {
  kyVec3 a = Row(view.axis, 1).Cross(lightDirection);
  NormalizeIfLong(a);
  kyVec3 row2 = a.Cross(lightDirection);
  NormalizeIfLong(row2);
  kyVec3 row0 = row2.Cross(lightDirection);
  NormalizeIfLong(row0);
  axis = kyMat3(row0, lightDirection, row2);
}

void R_FitUniformShadowView(const kyVec3& lightDirection, const renderView_t& view, const kyList<kyVec3>& points,
                            shadowView_t& out) {
  kyMat3 axis;
  R_ShadowAxisFromLight(lightDirection, view, axis);
  const kyVec3 rows[3] = {axis[0], axis[1], axis[2]};
  kyList<kyVec3> moved;
  kyVec3 min, max;
  LightSpaceBounds(points, rows, moved, min, max);
  const float expand = sm_boundsExpand.GetFloat();
  min -= kyVec3(expand, expand, expand);
  max += kyVec3(expand, expand, expand);
  // The box is made symmetric about its centre, and the centre becomes the view's origin below.
  const kyVec3 c = (min + max) * 0.5f;
  float ortho[16], rotation[16];
  R_MakeOrthoMatrix(min.x - c.x, min.y - c.y, min.z - c.z, max.x - c.x, max.y - c.y, max.z - c.z, ortho);
  R_MakeRotationX(-90.0f, rotation);
  // The rotation applies after the projection: a quarter turn about x exchanges y and z, so the
  // light direction, row 1, ends up as depth.
  R_MatrixMultiply(ortho, rotation, out.projectionMatrix);
  // R_BuildViewMatrix turns axis x into eye -z and y into eye -x, so these signs make eye x, y and
  // z equal rows 0, 1 and 2, the coordinates the projection was built in.
  SetAxis(out, -rows[2], -rows[0], rows[1]);
  const kyVec3 origin = rows[0] * c.x + rows[1] * c.y + rows[2] * c.z;
  for (int k = 0; k < 3; k++) out.origin[k] = origin[k];
}

void R_FitLightSpacePerspectiveShadowView(const kyVec3& lightDirection, float nearDistance, float farDistance,
                                          const renderView_t& view, const kyList<kyVec3>& points, shadowView_t& out) {
  const kyVec3 eye(view.origin[0], view.origin[1], view.origin[2]);
  const kyVec3 viewDirection = Row(view.axis, 0);
  kyVec3 body = viewDirection;
  if (r_lispUseBodyVector.GetBool()) {
    body.Set(0.0f, 0.0f, 0.0f);
    // Offsets are summed unnormalised, so distant points weigh more. No points, or offsets that
    // cancel, leave a zero vector and lead to the uniform fit.
    for (int i = 0; i < points.Num(); i++) body += points[i] - eye;
    NormalizeIfLong(body);
  }
  R_LightSpacePerspectiveShadowView(lightDirection, viewDirection, body, eye, nearDistance, farDistance, view, points,
                                    out);
}

void R_LightSpacePerspectiveShadowView(const kyVec3& L, const kyVec3& V, const kyVec3& B, const kyVec3& E, float a,
                                       float b, const renderView_t& view, const kyList<kyVec3>& points,
                                       shadowView_t& out) {
  kyVec3 X = B.Cross(L);
  const bool okX = NormalizeIfLong(X);
  kyVec3 Y = X.Cross(L);
  const bool okY = NormalizeIfLong(Y);
  kyVec3 Z = Y.Cross(L);
  const bool okZ = NormalizeIfLong(Z);
  const bool correct = r_lispCorrectForViewAngle.GetInteger() != 0;
  const float cosine = L * V;
  // The sine of the angle between light and view: a cosine of 0.6 gives 0.8. The clamp keeps
  // rounding just above 1 from giving the root a negative value.
  const float s = correct ? std::sqrt(std::max(0.0f, 1.0f - cosine * cosine)) : 1.0f;
  // L along B leaves light space without rows; L along V with the correction warps infinitely.
  if (!okX || !okY || !okZ || s < kyMath::FLT_EPS) {
    R_FitUniformShadowView(L, view, points, out);
    return;
  }
  // Y is opposite to the part of B across the light: B (1, 0, 0) with L (0, 0, 1) gives Y (-1, 0,
  // 0). With r_lispflipz at 1, max.z is therefore the end nearest the viewer.
  const kyVec3 rows[3] = {Z * r_lispflipx.GetFloat(), L, Y * r_lispflipz.GetFloat()};
  kyList<kyVec3> moved;
  kyVec3 min, max;
  LightSpaceBounds(points, rows, moved, min, max);

  const float k = a / s;
  // N sets how far the warp's centre lies from the points; a larger N flattens the warp. With a =
  // 4, s = 1 and a z range of 96, k is 4 and n is 4 + sqrt(4 * 100) = 24.
  const float n = r_lispAlternateZfar.GetInteger() ? k + std::sqrt(k * (k + (max.z - min.z) * s)) : k + std::sqrt(b * k);
  const float N = n / s;
  kyVec3 o;
  switch (r_lispAlternateOrigin.GetInteger()) {
    case 0:
      o.Set(rows[0] * E, (min.y + max.y) * 0.5f, max.z + N);
      break;
    case 1:
      o.Set(rows[0] * E, rows[1] * E, rows[2] * E + N - k);
      break;
    default:
      o.Set(rows[0] * E, rows[1] * E, max.z + N);
      break;
  }

  // Finds the window on the near plane, z = max.z, by running a line from o to each point. With D
  // = 24 and S = -96, t is 24 / 120 = 0.2, so a point 50 to the side lands 10 to the side.
  float xmin = 1e30f, ymin = 1e30f, xmax = -1e30f, ymax = -1e30f;
  const float D = o.z - max.z;
  for (int i = 0; i < moved.Num(); i++) {
    const kyVec3& p = moved[i];
    const float S = p.z - max.z;
    if (S == D || (D > 0.0f && S > 0.0f) || (D < 0.0f && S < 0.0f)) continue;
    const float t = D / (D - S);
    if (t < 0.0f || t > 1.0f) continue;
    const float x = o.x + t * (p.x - o.x), y = o.y + t * (p.y - o.y);
    xmin = std::min(xmin, x);
    xmax = std::max(xmax, x);
    ymin = std::min(ymin, y);
    ymax = std::max(ymax, y);
  }

  float projection[16], rotation[16];
  switch (r_lispDebugFrustum.GetInteger()) {
    case 0:
      // Sides are relative to o, and the near and far distances run from o to max.z and min.z,
      // matching the plane the window was measured on.
      R_MakePerspectiveMatrix(xmin - o.x, xmax - o.x, ymin - o.y, ymax - o.y, o.z - max.z, o.z - min.z, projection);
      break;
    case 1:
      R_MakePerspectiveMatrix(-3.0f, 3.0f, -3.0f, 3.0f, 3.0f, 6000.0f, projection);
      break;
    default: {
      const viewDef_t* current = R_GetCurrentView();
      if (current) {
        std::memcpy(projection, current->projectionMatrix, sizeof(projection));
      } else {
        R_MakePerspectiveMatrix(-3.0f, 3.0f, -3.0f, 3.0f, 3.0f, 6000.0f, projection);
      }
      break;
    }
  }
  R_MakeRotationX(static_cast<float>(r_lispAngle.GetInteger()), rotation);
  R_MatrixMultiply(projection, rotation, out.projectionMatrix);
  SetAxis(out, -rows[2], -rows[0], rows[1]);
  const kyVec3 origin = rows[0] * o.x + rows[1] * o.y + rows[2] * o.z;
  for (int c = 0; c < 3; c++) out.origin[c] = origin[c];
  // The uniform fit writes every member, so nothing of a result with an infinity or NaN remains.
  if (!Finite(out)) R_FitUniformShadowView(L, view, points, out);
}
