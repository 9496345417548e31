// The hull of two parts of one portal, as a monotone chain over the points sorted by their two
// coordinates in the portal's plane. The parts are read where they lie, the portal's axes and
// winding come worked out with the portal, and the chain keeps the points it compares in its own
// stack so each test reads them directly.
#include "renderer/world/PortalHull.h"

#include <cmath>

#include "corelib/geometry/Winding.h"
#include "renderer/world/MapGeometry.h"

static_assert(R_HULL_MAX_POINTS == 2 * MAX_POINTS_ON_WINDING, "two parts of a winding's greatest size");

portalHullAxes_t R_PortalHullAxes(const areaPortal_t& portal) {
  const kyVec3& normal = portal.plane.Normal();
  int drop = 0;
  for (int i = 1; i < 3; i++) {
    if (std::fabs(normal[i]) > std::fabs(normal[drop])) drop = i;
  }
  portalHullAxes_t axes;
  axes.u = static_cast<uint8_t>((drop + 1) % 3);
  axes.v = static_cast<uint8_t>((drop + 2) % 3);
  const kyWinding& w = *portal.w;
  double area = 0.0;
  for (int i = 0; i < w.GetNumPoints(); i++) {
    const kyVec5& a = w[i];
    const kyVec5& b = w[(i + 1) % w.GetNumPoints()];
    area += static_cast<double>(a.ToVec3()[axes.u]) * b.ToVec3()[axes.v] -
            static_cast<double>(b.ToVec3()[axes.u]) * a.ToVec3()[axes.v];
  }
  axes.reverse = area < 0.0;
  return axes;
}

int R_PortalPlaneHull(const portalHullAxes_t& axes, const kyVec3* a, int na, const kyVec3* b, int nb, kyVec3* hull) {
  const int n = na + nb;
  if (na < 0 || nb < 0 || n > R_HULL_MAX_POINTS) return -1;
  const int u = axes.u, v = axes.v;
  // The points' (u, v) in double, taken once: what every comparison and cross product reads.
  double pu[R_HULL_MAX_POINTS], pv[R_HULL_MAX_POINTS];
  const kyVec3* from[R_HULL_MAX_POINTS];
  for (int i = 0; i < na; i++) pu[i] = a[i][u], pv[i] = a[i][v], from[i] = a + i;
  for (int i = 0; i < nb; i++) pu[na + i] = b[i][u], pv[na + i] = b[i][v], from[na + i] = b + i;
  // Sorted by (u, v), equal points in their input order; n is small, so insertion.
  int order[R_HULL_MAX_POINTS];
  for (int i = 0; i < n; i++) {
    int j = i;
    while (j > 0 && (pu[order[j - 1]] > pu[i] || (pu[order[j - 1]] == pu[i] && pv[order[j - 1]] > pv[i]))) {
      order[j] = order[j - 1];
      j--;
    }
    order[j] = i;
  }
  // Andrew's monotone chain: the lower then the upper half, counter-clockwise in (u, v). The stack
  // holds each point's coordinates beside its index.
  double su[2 * R_HULL_MAX_POINTS + 2], sv[2 * R_HULL_MAX_POINTS + 2];
  int out[2 * R_HULL_MAX_POINTS + 2];
  int k = 0;
  auto cross = [&](double qu, double qv) {
    return (su[k - 1] - su[k - 2]) * (qv - sv[k - 2]) - (sv[k - 1] - sv[k - 2]) * (qu - su[k - 2]);
  };
  for (int s = 0; s < n; s++) {
    const int q = order[s];
    const double qu = pu[q], qv = pv[q];
    while (k >= 2 && cross(qu, qv) <= 0.0) k--;
    su[k] = qu, sv[k] = qv, out[k] = q;
    k++;
  }
  for (int s = n - 2, lower = k + 1; s >= 0; s--) {
    const int q = order[s];
    const double qu = pu[q], qv = pv[q];
    while (k >= lower && cross(qu, qv) <= 0.0) k--;
    su[k] = qu, sv[k] = qv, out[k] = q;
    k++;
  }
  if (n > 1) k--;  // the last point is the first again
  // A chain longer than its points (NaNs pop nothing) is no hull.
  if (k > n) return -1;
  // The portal's winding turns the other way in (u, v): reverse.
  if (axes.reverse) {
    for (int i = 0; i < k; i++) hull[i] = *from[out[k - 1 - i]];
  } else {
    for (int i = 0; i < k; i++) hull[i] = *from[out[i]];
  }
  return k;
}
