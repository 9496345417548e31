// The front end's visibility tests: boxes against plane sets and the view, visible-distance
// windows and fades, and the screen rectangle a projected volume covers.
#pragma once

#include <cstdint>

#include "corelib/geometry/Bounds.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Plane.h"
#include "corelib/math/Vector.h"
#include "renderer/frontend/ScreenRect.h"

class kyRenderEntityLocal;
struct triSurface_t;
struct viewDef_t;

// Plane sets face outward: a box is culled when it lies wholly on the positive side of one plane.
// r_useCulling 0 or an inverted bounds (minimum x above maximum x) never culls.
bool R_CullLocalBox(const kyBounds& bounds, const float modelMatrix[16], int numPlanes, const kyPlane* planes);
bool R_CullOrientedBox(const kyBounds& bounds, const kyMat3& axis, const kyVec3& origin, int numPlanes,
                       const kyPlane* planes);
bool R_CullWorldBox(const kyBounds& bounds, int numPlanes, const kyPlane* planes);
// R_CullLocalBox for many boxes under one render matrix: culled[i] becomes 1 exactly where
// R_CullLocalBox would cull bounds[i], else 0. Four boxes at a time where SSE2 is available.
void R_CullLocalBoxes(const kyBounds* bounds, int count, const float modelMatrix[16], int numPlanes,
                      const kyPlane* planes, uint8_t* culled);
// 1: wholly outside a plane; -1: wholly inside every plane; 0: crossing (also with r_useCulling 0
// or an inverted bounds).
int R_ClassifyLocalBox(const kyBounds& bounds, const float modelMatrix[16], int numPlanes, const kyPlane* planes);
// Against the view's frustum planes, then (when the view's bounds are set) its bounds of
// everything visible.
bool R_CullSurfaceToView(const triSurface_t* tri, const float modelMatrix[16], const viewDef_t* view);
bool R_CullLocalBoundsToView(const kyBounds& bounds, const float modelMatrix[16], const viewDef_t* view);
// R_CullLocalBoundsToView for many bounds under one render matrix: culled[i] becomes 1 exactly
// where it would cull bounds[i], else 0.
void R_CullLocalBoundsToViewBatch(const kyBounds* bounds, int count, const float modelMatrix[16], const viewDef_t* view,
                                  uint8_t* culled);
bool R_CullBoxToView(const kyBounds& bounds, const kyMat3& axis, const kyVec3& origin, const viewDef_t* view);
// Whether the current view sees the entity: its bounds overlap the view's, and its distance lies
// within its visible-distance window.
bool R_EntityVisibleForView(const kyRenderEntityLocal* def);

// The distance from the view origin, scaled by fovX / 90 after adding r_visDistOfs, that the
// visible-distance windows compare against r_visDistMult times their ends.
float R_ScaledViewDistance(const kyVec3& point, const viewDef_t* view, float* distance = nullptr);
// Visible with no view or no maximum; invisible with a minimum while r_useMaxVisDist is 0.
bool R_PointInVisibleRange(const kyVec3& point, int maxDistance, int minDistance, const viewDef_t* view);
// 1 in the middle of the window (or at the viewer when it has no minimum), falling to 0 at its
// ends; a window of zero width is wholly opaque. The unscaled distance goes to distance when given.
float R_ComputeDistanceFade(const kyVec3& point, int maxDistance, int minDistance, const viewDef_t* view,
                            float* distance = nullptr);
// 1 while the sphere's projected area exceeds the threshold, falling linearly to 0 over the range
// below it; the area goes to size when given.
float R_ProjectedSizeFade(const kyVec3& point, float radius, float threshold, float range, const viewDef_t* view,
                          float* size = nullptr);
// The fraction (at most 1) of the screen height a sphere about the point holding the bounds covers.
float R_ProjectedBoundsArea(const kyVec3& point, const viewDef_t* view, const kyBounds& bounds);
// From projection bounds (x the depth along the view axis, y and z lateral in -1..1) to pixels of
// the viewport, with the window-depth range when r_useDepthBoundsTest is set.
kyScreenRect R_ScreenRectFromProjectionBounds(const kyBounds& bounds, const viewDef_t* view);
// Hands a non-empty rectangle to the view's world as a debug screen rectangle, in one of eight
// colours chosen by the low three bits of the colour index.
void R_ShowScissorRect(const kyScreenRect& rect, int colorIndex, const viewDef_t* view);
