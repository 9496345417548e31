// Closed convex triangle surfaces built from bounds or from bounding planes.
#pragma once

#include "corelib/geometry/Bounds.h"
#include "corelib/geometry/Surface.h"

class kySurface_Polytope : public kySurface {
public:
  kySurface_Polytope() = default;

  void MakeTetrahedron(const kyBounds& bounds);
  void MakeBox(const kyBounds& bounds);
  void MakeOctahedron(const kyBounds& bounds);
  // Appends the faces of the convex region behind all planes.
  void MakeFromPlanes(const kyPlane* planes, int numPlanes);
  // Cuts the polytope into two new closed polytopes owned by the caller (one empty when the plane
  // misses); returns SIDE_FRONT, SIDE_BACK or SIDE_CROSS. The cut faces are capped by fans.
  int SplitByPlane(const kyPlane& plane, float epsilon, kySurface_Polytope** front, kySurface_Polytope** back) const;

  const kyList<uint16_t>& GetIndexes() const { return indexes; }

private:
  // Closes the hole a cut left: the in-plane edges (positions into edgeIndexes, ended by -1) are
  // chained and fanned.
  void CloseCut(int* onPlaneEdges);
  void MakeFromUnitShape(const kyBounds& bounds, const kyVec3* unit, int numVerts, const int* tris, int numIndexes);
};
