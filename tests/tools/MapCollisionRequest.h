// A collision compilation request assembled from a map source as a map compiler would: every
// entity's brushes with their faces, its patches subdivided, and its render model.
#pragma once

#include <vector>

#include "collision/CollisionCompile.h"
#include "corelib/map/MapFile.h"
#include "framework/decls/DeclManager.h"
#include "renderer/Material.h"
#include "tests/collision/CollisionMapBuilder.h"

// Resolves a material name through the manager's material type handle. The dynamic_cast turns a
// declaration of another class into null, so a side or patch may end up with no material.
inline const kyMaterial* CM_MapMaterial(kyDeclManager& decls, const kyStr& name) {
  return dynamic_cast<const kyMaterial*>(
      decls.FindType(decls.GetDeclTypeHandles().material, name.c_str(), true));
}

// All the planes are gathered first because CM_SideWinding gets the brush's whole plane list plus
// the index of one side. Every brush appends to the entity's one brushSides list and keeps a
// half-open range: a six-sided brush followed by a five-sided one gives 0..6 and 6..11.
inline void CM_AddMapBrush(collisionCompileEntity_t& out, const kyMapBrush& brush, kyDeclManager& decls) {
  std::vector<kyPlane> planes;
  for (const kyMapBrushSide* side : brush.sides) planes.push_back(side->plane);
  collisionBrushRange_t range;
  range.firstSide = out.brushSides.Num();
  for (size_t i = 0; i < planes.size(); i++) {
    collisionBrushSide_t side;
    side.plane = planes[i];
    side.material = CM_MapMaterial(decls, brush.sides[static_cast<int>(i)]->material);
    kyFixedWinding w;
    CM_SideWinding(planes, i, w);
    for (int k = 0; k < w.GetNumPoints(); k++) {
      side.winding.AddPoint(w[k]);
      out.bounds.AddPoint(w[k].ToVec3());
    }
    // Appended even when the winding has no points, so a range counts as many sides as the map
    // brush has.
    out.brushSides.AppendDoubling(side);
  }
  range.endSide = out.brushSides.Num();
  out.brushes.Append(range);
}

// The patch is subdivided in place, so the caller's map changes too.
inline void CM_AddMapPatch(collisionCompileEntity_t& out, kyMapPatch& patch, kyDeclManager& decls) {
  if (patch.subdivisionsFixed) {
    patch.SubdivideByCount(patch.horizontalSubdivisions, patch.verticalSubdivisions);
  } else {
    patch.SubdivideByTolerance(4.0f, 4.0f, 1000.0f);
  }
  collisionPatch_t p;
  p.material = CM_MapMaterial(decls, patch.material);
  // Width and height are read after the subdivision, since the loop below walks the subdivided
  // grid.
  p.width = patch.GetWidth();
  p.height = patch.GetHeight();
  for (int i = 0; i < p.width * p.height; i++) {
    p.verts.AppendDoubling(patch[i]);
    out.bounds.AddPoint(patch[i].position);
  }
  out.patches.Append(p);
}

// One entity record per map entity, in map order; a "model" naming a render model file places it
// at the entity's origin.
inline void CM_RequestFromMap(kyMapFile& map, collisionCompileRequest_t& request, kyDeclManager& decls) {
  for (int e = 0; e < map.GetNumEntities(); e++) {
    kyMapEntity* source = map.GetEntity(e);
    collisionCompileEntity_t& entity = CM_NewEntity(request, source->keyValues.GetString("name"));
    entity.spawnArgs = source->keyValues;
    for (kyMapPrimitive* primitive : source->primitives) {
      if (primitive->kind == kyMapPrimitive::KIND_BRUSH) {
        CM_AddMapBrush(entity, *static_cast<kyMapBrush*>(primitive), decls);
      } else {
        // Whatever is not a brush is cast to a patch, so a further primitive kind would need a
        // branch of its own.
        CM_AddMapPatch(entity, *static_cast<kyMapPatch*>(primitive), decls);
      }
    }
    const kyStr model = source->keyValues.GetString("model");
    kyStr extension;
    model.ExtractFileExtension(extension);
    if (extension.CompareNoCase("obj") == 0 || extension.CompareNoCase("lwo") == 0 ||
        extension.CompareNoCase("ase") == 0) {
      collisionModelRef_t ref;
      ref.name = model;
      ref.origin = source->Origin();
      entity.modelRefs.Append(ref);
    }
    // Only brush and patch points grow the bounds. An entity with just a model reference still has
    // cleared bounds here and gets zero ones instead.
    if (entity.bounds.IsCleared()) entity.bounds.Zero();
  }
}
