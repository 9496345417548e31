// The collision model as the game module sees it: a read-only view of the geometry the collision
// queries run against, made and owned by the collision model manager.
#pragma once

#include "corelib/geometry/Bounds.h"
#include "corelib/math/Plane.h"
#include "corelib/math/Vector.h"

class kyFixedWinding;
class kyMaterial;

class kyCollisionModel {
public:
  virtual ~kyCollisionModel() = default;

  virtual const char* GetName() const = 0;
  virtual const kyBounds& GetBounds() const = 0;
  // The bounds of every polygon whose material's surface flags meet the mask (wanted true) or miss
  // it (wanted false); cleared bounds (+1e30 / -1e30) when none is selected.
  virtual void GetPolygonBounds(kyBounds& out, int surfaceFlagMask, bool wanted) const = 0;
  virtual int GetContents() const = 0;
  // An invalid number is an error of the common object, which does not return.
  virtual const kyVec3& GetModelVertex(int vertexNum) const = 0;
  // The sign of the edge number is ignored; an invalid magnitude is an error.
  virtual void GetModelEdge(int edgeNum, kyVec3& start, kyVec3& end) const = 0;
  virtual void GetPolygonWinding(int polygonNum, kyFixedWinding& winding) const = 0;
  // Draws the selected polygons (same test as GetPolygonBounds) through the GL table; GL thread only.
  virtual void DrawPolygons(int surfaceFlagMask, bool wanted) const = 0;
  virtual int GetNumBrushPlanes() const = 0;
  // The next three do not check their number: callers pass numbers below the counts.
  virtual const kyPlane& GetBrushPlane(int planeNum) const = 0;
  virtual const kyMaterial* GetPolygonMaterial(int polygonNum) const = 0;
  virtual const kyPlane& GetPolygonPlane(int polygonNum) const = 0;
  virtual int GetNumPolygons() const = 0;
  virtual bool IsTraceModel() const = 0;
  virtual bool IsConvex() const = 0;
  // A flag the caller owns; the collision code stores it and nothing else.
  virtual bool GetUserFlag() const = 0;
  virtual void SetUserFlag(bool set) = 0;
};
