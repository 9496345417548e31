// Triangle surfaces traced by rays through a uniform grid of cells, and the draw-vertex
// interpolation at a hit point shared with the triangle bin hash.
#pragma once

#include "corelib/geometry/Bounds.h"
#include "corelib/geometry/Surface.h"
#include "corelib/memory/BlockAlloc.h"

class kySurface_Traceable;

// Unsigned area weights of point p in the triangle (p0, p1, p2); they sum to more than 1 outside it.
void TriangleAreaWeights(const kyVec3& p0, const kyVec3& p1, const kyVec3& p2, const kyVec3& p, float weights[3]);
// The draw vertex at point p blended from the triangle's three with the weights: truncated texture
// coordinates, renormalised normal and tangent, the third sign byte and clamped colour.
void InterpolateDrawVert(const kyDrawVert& v0, const kyDrawVert& v1, const kyDrawVert& v2, const kyVec3& p,
                         const float weights[3], kyDrawVert& out);

struct triGridLink_t {
  int firstIndex;  // 3 x triangle number
  triGridLink_t* next;
};

struct triGridCell_t {
  int checkCount;
  triGridLink_t* first;
};

// Box-shaped cells, gridSize along each axis, each listing the triangles whose bounds touch it.
// Coordinates are snapped to whole units of 1 / resolution before binning.
class kyTriangleGrid {
public:
  kyTriangleGrid(const kySurface_Traceable& surface, int gridSize, int resolution);
  ~kyTriangleGrid();
  kyTriangleGrid(const kyTriangleGrid&) = delete;
  kyTriangleGrid& operator=(const kyTriangleGrid&) = delete;

  // The cell index of a coordinate on an axis, rounded down or up, clamped to the grid.
  int LowerCell(float x, int axis) const;
  int UpperCell(float x, int axis) const;
  triGridCell_t& Cell(int x, int y, int z) { return cells[x + gridSize * (y + gridSize * z)]; }

  int gridSize;
  int resolution;
  kyBounds bounds;
  triGridCell_t* cells;
  kyVec3 cellSize;
  int intMin[3];
  int intCellSize[3];
  kyBlockAlloc<triGridLink_t, 128> linkAllocator;
};

class kySurface_Traceable : public kySurface {
public:
  kySurface_Traceable() = default;
  // A copy of the surface, not yet traceable.
  explicit kySurface_Traceable(const kySurface& surface) : kySurface(surface) {}
  ~kySurface_Traceable() override;
  kySurface_Traceable(const kySurface_Traceable&) = delete;
  kySurface_Traceable& operator=(const kySurface_Traceable&) = delete;

  // Makes the surface traceable: edges, bounds, triangle planes, stamps and the grid. marchLength sets
  // the march step (0.002 of it per step, 1000 steps).
  void BuildTraceData(int gridSize, int resolution, float marchLength);

  // The first triangle met in march order: scale along dir (hit point = start + scale * dir) and the
  // draw vertex there. Back faces are hit too unless cullBackFaces. Writes the query stamps, so one
  // query at a time.
  bool RayIntersection(const kyVec3& start, const kyVec3& dir, float& scale, kyDrawVert& hit,
                       bool cullBackFaces = false);
  void InterpolateVertex(const kyVec3& point, int firstIndex, kyDrawVert& out) const;

  kyBounds bounds;
  kyTriangleGrid* grid = nullptr;
  float marchLength = 0.0f;
  int checkCount = 0;
  kyList<kyPlane> triPlanes;
  kyList<int> triCheckCounts;

  friend class kyTriangleGrid;
};
