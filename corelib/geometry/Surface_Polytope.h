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

  const kyList<uint16_t>& GetIndexes() const { return indexes; }

private:
  void MakeFromUnitShape(const kyBounds& bounds, const kyVec3* unit, int numVerts, const int* tris, int numIndexes);
};
