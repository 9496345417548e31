// Map entities for the collision compiler, assembled in code: brushes as a map compiler hands them
// over (each side with its face), boxes and patches.
#pragma once

#include <vector>

#include "collision/CollisionCompile.h"

// The face of side i of a brush: its plane cut by every other side (planes face out), wound as
// the map compiler winds it.
inline void CM_SideWinding(const std::vector<kyPlane>& planes, size_t i, kyFixedWinding& w) {
  w.BaseForPlane(planes[i]);
  for (size_t j = 0; j < planes.size() && w.GetNumPoints(); j++) {
    if (j != i) w.ClipInPlace(-planes[j], 0.0f);
  }
}

// Appends a brush of the planes to the entity, every side of one material.
inline void CM_AddBrush(collisionCompileEntity_t& entity, const std::vector<kyPlane>& planes,
                        const kyMaterial* material, int contentsAdd = 0, int contentsRemove = 0) {
  collisionBrushRange_t range;
  range.firstSide = entity.brushSides.Num();
  for (size_t i = 0; i < planes.size(); i++) {
    collisionBrushSide_t side;
    side.plane = planes[i];
    side.material = material;
    side.contentsAdd = contentsAdd;
    side.contentsRemove = contentsRemove;
    kyFixedWinding w;
    CM_SideWinding(planes, i, w);
    for (int k = 0; k < w.GetNumPoints(); k++) {
      side.winding.AddPoint(w[k]);
      entity.bounds.AddPoint(w[k].ToVec3());
    }
    entity.brushSides.AppendDoubling(side);
  }
  range.endSide = entity.brushSides.Num();
  entity.brushes.Append(range);
}

inline std::vector<kyPlane> CM_BoxPlanes(const kyVec3& lo, const kyVec3& hi) {
  return {kyPlane(0, 0, 1, -hi.z), kyPlane(0, 0, -1, lo.z), kyPlane(1, 0, 0, -hi.x),
          kyPlane(-1, 0, 0, lo.x), kyPlane(0, 1, 0, -hi.y), kyPlane(0, -1, 0, lo.y)};
}

inline void CM_AddBox(collisionCompileEntity_t& entity, const kyVec3& lo, const kyVec3& hi,
                      const kyMaterial* material) {
  CM_AddBrush(entity, CM_BoxPlanes(lo, hi), material);
}

// A patch of width x height points; point (i, j) is points[i + j * width].
inline void CM_AddPatch(collisionCompileEntity_t& entity, int width, int height, const std::vector<kyVec3>& points,
                        const kyMaterial* material) {
  collisionPatch_t patch;
  patch.material = material;
  patch.width = width;
  patch.height = height;
  for (const kyVec3& p : points) {
    kyDrawVert v{};
    v.position = p;
    patch.verts.AppendDoubling(v);
    entity.bounds.AddPoint(p);
  }
  entity.patches.Append(patch);
}

inline collisionCompileEntity_t& CM_NewEntity(collisionCompileRequest_t& request, const char* name = "") {
  request.entities.Append(collisionCompileEntity_t());
  collisionCompileEntity_t& e = request.entities[request.entities.Num() - 1];
  e.name = name;
  e.bounds.Clear();
  return e;
}
