// What a map compiler hands the collision model manager to build a map's collision models from:
// the entities with their brushes, patches and placed render models, and the render BSP.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/data/Dict.h"
#include "corelib/geometry/Bounds.h"
#include "corelib/geometry/DrawVert.h"
#include "corelib/geometry/Winding.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Plane.h"
#include "corelib/text/Str.h"

class kyMaterial;

// A node of a map's render BSP: a child above 0 is the next node, 0 a solid leaf, below 0 an empty leaf.
struct collisionProcNode_t {
  kyPlane plane;
  int32_t children[2];
};

struct collisionBrushSide_t {
  kyPlane plane;
  const kyMaterial* material = nullptr;
  // Owned: the side's points in the map's order.
  kyGrowingWinding winding;
  int32_t contentsAdd = 0;
  int32_t contentsRemove = 0;
  collisionBrushSide_t() = default;
  collisionBrushSide_t(const collisionBrushSide_t& other) { *this = other; }
  collisionBrushSide_t& operator=(const collisionBrushSide_t& other) {
    if (this == &other) return *this;
    plane = other.plane;
    material = other.material;
    contentsAdd = other.contentsAdd;
    contentsRemove = other.contentsRemove;
    winding.Clear();
    for (int i = 0; i < other.winding.GetNumPoints(); i++) winding.AddPoint(other.winding[i]);
    return *this;
  }
};

struct collisionBrushRange_t {
  int32_t firstSide;
  int32_t endSide;  // excluded
};

// A patch mesh: width x height points, point (i, j) at i + j * width.
struct collisionPatch_t {
  const kyMaterial* material = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  kyList<kyDrawVert> verts;
  int32_t contentsAdd = 0;
  int32_t contentsRemove = 0;
};

// A render model placed in an entity.
struct collisionModelRef_t {
  kyStr name;
  kyVec3 origin{0.0f, 0.0f, 0.0f};
  kyMat3 axis = mat3_identity;
  int32_t contentsAdd = 0;
  int32_t contentsRemove = 0;
};

struct collisionCompileEntity_t {
  kyDict spawnArgs;  // only "model" is read
  kyStr name;        // empty or "worldspawn" for the world
  int32_t unused0 = 0;
  kyBounds bounds;
  kyList<collisionBrushSide_t> brushSides{16};
  kyList<int32_t> unused1;
  kyList<collisionBrushRange_t> brushes{16};
  kyList<collisionPatch_t> patches{16};
  kyList<collisionModelRef_t> modelRefs{16};
};

struct collisionCompileRequest_t {
  kyList<collisionProcNode_t> procNodes{16};
  kyList<collisionCompileEntity_t> entities{16};
  kyStr fileName;
  int32_t unused = 0;
  // Progress: each may be null (a null beginStep counts as returning 0).
  int (*beginStep)(intptr_t userData, const char* text, int zero, int total) = nullptr;
  void (*stepProgress)(intptr_t userData, int handle, int count) = nullptr;
  void (*endStep)(intptr_t userData, int handle, int one) = nullptr;
  intptr_t userData = 0;
};
