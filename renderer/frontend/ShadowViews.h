// Shadow-map view volumes: the points a light's shadow map must cover in the current view (the
// visible slice of the view frustum, optionally cut to the light's receivers, and what of the
// receivers lies in line with it along the light), and the fits of a shadow view to such points:
// an orthographic box in light space, or a light-space perspective warp.
#pragma once

#include "corelib/containers/List.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Plane.h"
#include "corelib/math/Vector.h"

class kyBounds;
class kyFixedWinding;
struct renderView_t;
struct viewDef_t;

struct shadowView_t {
  float origin[3];  // world space
  float axis[3][3];
  float projectionMatrix[16];
};
static_assert(sizeof(shadowView_t) == 112, "a shadow view is 112 bytes");

// The points of the last light the gathering processed.
extern kyList<kyVec3> shadowFocusPoints;

// For each of the first numFaces planes, its polygon bounded by every other plane of the set: the
// corners are appended to points and the polygon copied into windings[i] (either may be null).
void R_FacesFromPlanes(const kyPlane* planes, int numPlanes, kyFixedWinding* windings, int numFaces,
                       kyList<kyVec3>* points);
// The focus points of one light in the current view: the view slice from nearDistance to
// farDistance (cut to the receiver bounds with sm_clipfrustum), and the places on the receivers'
// faces along the light direction that lie in line with the slice.
void R_GatherShadowFocusPoints(float nearDistance, float farDistance, const kyBounds& receivers,
                               const kyVec3& lightDirection, kyList<kyVec3>& points);
// The gathering for every shadow-mapped light of the view; nothing with r_skipShadowviews.
void R_AddShadowViews(viewDef_t* view);
// The light-aligned rows of the uniform fit: row 1 the light direction.
void R_ShadowAxisFromLight(const kyVec3& lightDirection, const renderView_t& view, kyMat3& axis);
// An orthographic box in light space around the points, widened by sm_boundsExpand.
void R_FitUniformShadowView(const kyVec3& lightDirection, const renderView_t& view, const kyList<kyVec3>& points,
                            shadowView_t& out);
// The light-space perspective fit, light space built from the body vector of the points with
// r_lispUseBodyVector, else from the view direction.
void R_FitLightSpacePerspectiveShadowView(const kyVec3& lightDirection, float nearDistance, float farDistance,
                                          const renderView_t& view, const kyList<kyVec3>& points, shadowView_t& out);
// The fit proper, light space built from B. Falls back to the uniform fit of the same points when
// light space or the warp degenerates (L parallel to B, or to V with the angle correction on).
void R_LightSpacePerspectiveShadowView(const kyVec3& lightDirection, const kyVec3& viewDirection, const kyVec3& body,
                                       const kyVec3& eye, float nearDistance, float farDistance,
                                       const renderView_t& view, const kyList<kyVec3>& points, shadowView_t& out);
