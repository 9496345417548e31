// Traces against what the world draws: an entity's model surfaces, every entity near a segment,
// and the area tree's solid space; with the material rules the traces and the drawing share.
#include <algorithm>
#include <cstring>
#include <vector>

#include "corelib/host/CVar.h"
#include "framework/decls/types/DeclSkin.h"
#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/frontend/LocalTrace.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/model/RenderModel.h"
#include "renderer/SurfaceTypeMapManager.h"
#include "renderer/system/FrameSettings.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// Tool and clip materials: nothing to draw, nothing to remap.
bool IsDrawn(const kyMaterial* material) { return material->GetNumStages() > 0 || material->HasGui(); }

void SetVec(float out[3], const kyVec3& v) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

// Fills the result from a local hit on the surface of an entity: world point and normal, the
// surface type under it and the joint nearest its triangle.
void FillHit(renderTrace_t& result, const surfaceTrace_t& local, kyRenderEntityLocal* def, const modelSurface_t& surf,
             int surfaceNum, const kyMaterial* material, const kyRenderModel* jointModel) {
  const renderEntity_t& r = def->record;
  const kyMat3 axis(r.axis);
  const kyVec3 origin(r.origin[0], r.origin[1], r.origin[2]);
  result.fraction = local.hitFraction;
  // The local coordinates weight the axis rows, then the origin is added: the inverse of
  // R_GlobalPointToLocal. The normal takes the same rotation without the origin.
  SetVec(result.point, origin + axis[0] * local.hitPoint.x + axis[1] * local.hitPoint.y + axis[2] * local.hitPoint.z);
  SetVec(result.normal, axis[0] * local.hitNormal.x + axis[1] * local.hitNormal.y + axis[2] * local.hitNormal.z);
  result.material = material;
  result.geometry = surf.geometry;
  result.entity = &def->record;
  result.entityDef = def;
  // The surface-type lookup reads the material the surface is drawn with.
  const modelSurface_t drawn = {surf.surfaceId, material, surf.geometry};
  float st[2] = {0.0f, 0.0f};
  result.surfaceType = R_SurfaceTypeAtTrace(local, drawn, result.surfaceColor, st);
  result.surfaceTypeCoords[0] = result.surfaceTypeCoords[1] = 0;
  if (const zuSurfaceTypeMap* map = material->surfaceTypeMap; map && map->width > 0 && map->height > 0) {
    // A coordinate of exactly 1 would fall one past the edge: with a width of 64, 1.0 * 64 = 64 is
    // held to 63. Without a map both coordinates stay 0.
    result.surfaceTypeCoords[0] = std::min(static_cast<int>(st[0] * map->width), map->width - 1);
    result.surfaceTypeCoords[1] = std::min(static_cast<int>(st[1] * map->height), map->height - 1);
  }
  // The joint is found from the three vertices of the triangle that was hit. Without a jointModel
  // it is 0, which is also a valid joint number.
  result.joint = jointModel ? jointModel->NearestJoint(surfaceNum, local.hitIndexes[0], local.hitIndexes[1],
                                                       local.hitIndexes[2])
                            : 0;
}

void StartResult(renderTrace_t& result, const kyVec3& end) {
  // The result starts as a miss: fraction 1, the point at the segment's end and everything else
  // zero. Callers then replace it only with nearer hits.
  std::memset(&result, 0, sizeof(result));
  result.fraction = 1.0f;
  SetVec(result.point, end);
}

}  // namespace

// Picks the material a surface is really drawn with. The order matters: undrawn materials come
// back unchanged, then a custom material wins over a skin, and a skin over the surface's own. Null
// means the surface is to be left out, and both traces skip it.
const kyMaterial* R_RemapShaderBySkin(const kyMaterial* material, const kyDeclSkin* skin,
                                      const kyMaterial* customMaterial) {
  if (!material) return nullptr;
  const viewDef_t* view = R_GetCurrentView();
  // The view's global skin replaces the caller's, even when the caller passed none.
  if (view && view->renderView.globalSkin) skin = view->renderView.globalSkin;
  if (!IsDrawn(material)) return material;
  // A deforming surface cannot simply take the custom material, so it is dropped by returning
  // null.
  if (customMaterial) return material->deform != DFRM_NONE ? nullptr : customMaterial;
  if (skin) return static_cast<const kyMaterial*>(skin->RemapMaterial(material));
  return material;
}

// Returns whether the material was replaced. The primary view's override comes before the one in
// the frame settings, and materials that draw nothing are never touched.
bool R_ApplyMaterialOverride(const kyMaterial*& material) {
  if (!material || !IsDrawn(material)) return false;
  const viewDef_t* primary = renderSystemLocal.GetPrimaryView();
  if (primary && primary->renderView.overrideMaterial) {
    material = primary->renderView.overrideMaterial;
    return true;
  }
  const kyMaterial* override = R_FrameSettings().materialOverride;
  if (!override) return false;
  material = override;
  return true;
}

// Traces one entity, in its own space. A fraction along the segment is the same there as in the
// world, so it needs no conversion back; only the point and normal do.
bool kyRenderWorldLocal::ModelTrace(renderTrace_t& result, int entityHandle, const kyVec3& start, const kyVec3& end,
                                    float radius, int contentMask) {
  StartResult(result, end);
  kyRenderEntityLocal* def = EntityDef(entityHandle);
  if (!def || !def->record.model) return false;
  kyRenderModel* model = R_EntityDefDynamicModel(def);
  if (!model) return false;
  const renderEntity_t& r = def->record;
  float modelMatrix[16];
  R_AxisToModelMatrix(kyMat3(r.axis), kyVec3(r.origin[0], r.origin[1], r.origin[2]), modelMatrix);
  kyVec3 localStart, localEnd;
  R_GlobalPointToLocal(modelMatrix, start, localStart);
  R_GlobalPointToLocal(modelMatrix, end, localEnd);

  // Surfaces whose material has a flag of the mask are the only ones traced when there are any.
  bool masked = false;
  // A first pass only to learn whether any surface matches the mask. A mask of 0 matches none, so
  // all drawn surfaces are then traced.
  for (int i = 0; i < model->NumBaseSurfaces() && !masked; i++) {
    const kyMaterial* material = R_RemapShaderBySkin(model->Surface(i)->material, r.skin, r.replacementMaterial);
    masked = material && (material->surfaceFlags & contentMask) != 0;
  }
  for (int i = 0; i < model->NumBaseSurfaces(); i++) {
    const modelSurface_t* surf = model->Surface(i);
    const kyMaterial* material = R_RemapShaderBySkin(surf->material, r.skin, r.replacementMaterial);
    if (!surf->geometry || !material) continue;
    // A surface matching the mask is traced even if its material draws nothing, because IsDrawn is
    // asked only when no surface matched.
    if (masked ? (material->surfaceFlags & contentMask) == 0 : !IsDrawn(material)) continue;
    surfaceTrace_t local;
    if (surf->geometry->shadowVerts) {
      // The skinning has to be prepared before the trace reads the surface. It is asked of the
      // record's model, not of the instance.
      r.model->PrepareSurfaceSkinning(def, surf);
      local = R_LocalTraceShadowVerts(localStart, localEnd, radius, surf->geometry);
    } else {
      local = R_LocalTrace(localStart, localEnd, radius, surf->geometry);
    }
    // The comparison is strict, so of two surfaces hit at the same fraction the earlier one is
    // kept.
    if (local.hitFraction < result.fraction) FillHit(result, local, def, *surf, i, material, r.model);
  }
  return result.fraction < 1.0f;
}

// Finds the nearest hit among the entities in the areas the segment's box touches. Each hit
// shortens what is still searched, so later entities and surfaces are rejected sooner. An entity
// linked to several areas may be met again, but an equal fraction does not replace the result.
bool kyRenderWorldLocal::Trace(renderTrace_t& result, const kyVec3& start, const kyVec3& end, float radius,
                               bool skipDynamic) {
  StartResult(result, end);
  kyBounds traceBounds;
  traceBounds.Clear();
  traceBounds.AddPoint(start);
  traceBounds.AddPoint(end);
  int areas[128];
  const int numAreas = BoundsInAreas(traceBounds, areas, 128);
  for (int a = 0; a < numAreas; a++) {
    worldArea_t& area = portalAreas[areas[a]];
    for (areaLink* ref = area.entityRefs.inAreaNext; ref != &area.entityRefs; ref = ref->inAreaNext) {
      kyRenderEntityLocal* def = ref->entity;
      const renderEntity_t& r = def->record;
      if (!r.model) continue;
      kyRenderModel* model = r.model;
      if (model->IsDynamicModel() != DM_STATIC) {
        if (skipDynamic) continue;
        model = R_EntityDefDynamicModel(def);
        if (!model) continue;
      }
      const kyMat3 axis(r.axis);
      const kyVec3 origin(r.origin[0], r.origin[1], r.origin[2]);
      // The nearest hit so far, or the segment's end if there is none: an entity whose box lies
      // wholly beyond it cannot improve the result.
      const kyVec3 reached(result.point[0], result.point[1], result.point[2]);
      kyBounds worldBounds;
      worldBounds.FromTransformedBounds(model->Bounds(&r), origin, axis);
      if (!worldBounds.IntersectsBounds(traceBounds) || !worldBounds.LineIntersection(start, reached)) continue;
      float modelMatrix[16];
      R_AxisToModelMatrix(axis, origin, modelMatrix);
      kyVec3 localStart, localEnd;
      R_GlobalPointToLocal(modelMatrix, start, localStart);
      // The full end is used, not the shortened one, so that fractions from all surfaces are
      // measured on the same segment and can be compared.
      R_GlobalPointToLocal(modelMatrix, end, localEnd);
      for (int i = 0; i < model->NumSurfaces(); i++) {
        const modelSurface_t* surf = model->Surface(i);
        const kyMaterial* material = R_RemapShaderBySkin(surf->material, r.skin, r.replacementMaterial);
        if (!surf->geometry || !material) continue;
        const kyVec3 nearest(result.point[0], result.point[1], result.point[2]);
        kyBounds surfBounds;
        surfBounds.FromTransformedBounds(surf->geometry->bounds, origin, axis);
        if (!surfBounds.IntersectsBounds(traceBounds) || !surfBounds.LineIntersection(start, nearest)) continue;
        const surfaceTrace_t local = R_LocalTrace(localStart, localEnd, radius, surf->geometry);
        if (local.hitFraction >= result.fraction) continue;
        FillHit(result, local, def, *surf, i, material, model);
        // Shrinks the box to the part before the hit. On a segment 1000 units long, a hit at
        // fraction 0.25 leaves the first 250. The list of areas is not recomputed.
        traceBounds.Clear();
        traceBounds.AddPoint(start);
        traceBounds.AddPoint(start + (end - start) * result.fraction);
      }
    }
  }
  return result.fraction < 1.0f;
}

bool kyRenderWorldLocal::FastWorldTrace(renderTrace_t& result, const kyVec3& start, const kyVec3& end) {
  // Unlike StartResult this leaves the point at zero, so after a miss the point is not the
  // segment's end.
  std::memset(&result, 0, sizeof(result));
  result.fraction = 1.0f;
  if (!areaNodes) return false;
  // The root is entered with parent -1, which is how the walk tells it from child 0, solid space.
  FastWorldTrace_r(result, 0, -1, 0.0f, 1.0f, start, end);
  return result.fraction < 1.0f;
}

// Walks the segment through the area tree front to back, so the first solid span reached is the
// nearest. f1 and f2 are the span's fractions on the whole segment, p1 and p2 its end points.
void kyRenderWorldLocal::FastWorldTrace_r(renderTrace_t& result, int startNode, int startParent, float startF1,
                                          float startF2, const kyVec3& startP1, const kyVec3& startP2) const {
  // The spans still to walk, the nearer on top; a node's children always come later in the array,
  // so the stack holds at most two spans a level of the tree, on the heap rather than the thread's
  // stack.
  using span_t = traceSpan_t;
  // The list is a member whose memory is reused between calls, so two of these walks must not run
  // on the same world at once.
  std::vector<span_t>& spans = traceSpans;
  spans.clear();
  spans.push_back(span_t{startNode, startParent, startF1, startF2, startP1, startP2});
  while (!spans.empty()) {
    span_t s = spans.back();
    spans.pop_back();
    // Spans that begin at or beyond the hit are dropped, which empties the stack quickly once
    // something is found. A negative node ends the span without a hit.
    while (s.f1 < result.fraction && s.node >= 0) {
      if (s.node == 0 && s.parent != -1) {
        // Child 0 is solid space: the segment entered it where its span starts.
        result.fraction = s.f1;
        SetVec(result.point, s.p1);
        // The plane that was crossed last is the parent's, so its normal becomes the surface
        // normal.
        SetVec(result.normal, areaNodes[s.parent].plane.Normal());
        break;
      }
      if (s.node >= numAreaNodes) break;
      const areaNode_t& n = areaNodes[s.node];
      const float d1 = n.plane.Distance(s.p1);
      const float d2 = n.plane.Distance(s.p2);
      // Recorded before the node changes, as a hit on the next step needs the plane of this one.
      s.parent = s.node;
      // A point exactly on the plane counts as in front. Past both tests the two distances have
      // different signs, so the division below cannot be by zero.
      if (d1 >= 0.0f && d2 >= 0.0f) {
        s.node = n.children[0];
        continue;
      }
      if (d1 < 0.0f && d2 < 0.0f) {
        s.node = n.children[1];
        continue;
      }
      // With d1 = 30 and d2 = -10, t is 30 / 40 = 0.75; a span from 0.2 to 0.6 is then split at
      // 0.2 + 0.75 * 0.4 = 0.5.
      const float t = d1 / (d1 - d2);
      const kyVec3 mid = s.p1 + (s.p2 - s.p1) * t;
      const float fm = s.f1 + t * (s.f2 - s.f1);
      const int nearSide = d1 < d2 ? 1 : 0;
      // The far half is set aside with this node as its parent while the near half is followed at
      // once. The push must come before f2 and p2 are overwritten, since it still needs the old
      // end.
      spans.push_back(span_t{n.children[nearSide ^ 1], s.node, fm, s.f2, mid, s.p2});
      s.node = n.children[nearSide];
      s.f2 = fm;
      s.p2 = mid;
    }
  }
}
