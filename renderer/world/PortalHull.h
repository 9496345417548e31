// The hull of two parts of one portal seen on the way into an area: the points the merged view
// flow keeps for a portal it reaches an area through more than once.
#pragma once

#include <cstdint>

#include "corelib/math/Vector.h"

struct areaPortal_t;

// The most points R_PortalPlaneHull takes at once: two parts of a winding's greatest size.
constexpr int R_HULL_MAX_POINTS = 128;

// How a portal's points are seen in its plane: the two coordinates kept (the normal's largest
// component dropped) and whether the portal's winding turns clockwise in them. A property of the
// portal alone, worked out when the portal is made.
struct portalHullAxes_t {
  uint8_t u, v;
  bool reverse;
};
portalHullAxes_t R_PortalHullAxes(const areaPortal_t& portal);

// The convex hull of the points a then b (na + nb of them, at most R_HULL_MAX_POINTS), lying on
// the portal's plane, wound as the portal's own winding is (so the edge planes face out), into
// hull (room for na + nb). Returns the hull's point count, or -1 when there are too many points or
// NaNs leave no hull.
// Of points equal in the two coordinates one is kept; points within an edge are dropped.
int R_PortalPlaneHull(const portalHullAxes_t& axes, const kyVec3* a, int na, const kyVec3* b, int nb, kyVec3* hull);
// Whether R_PortalPlaneHull takes the wide path where the processor has it (the default) or the
// plain one; both give the same points. For tests.
void R_UsePortalHullLanesAVX2(bool wanted);
