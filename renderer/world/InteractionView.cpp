// Adding an interaction to the current view: whether the pair can be seen at all, the screen
// rectangle it may touch, and the lists of the view light its light triangles and shadow volumes
// go into.
#include <cmath>

#include "corelib/geometry/Box.h"
#include "corelib/host/Common.h"
#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/ClipPolytope.h"
#include "renderer/frontend/Culling.h"
#include "renderer/frontend/Deform.h"
#include "renderer/frontend/DrawSurfaces.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/frontend/SurfaceCaches.h"
#include "renderer/frontend/ViewRecords.h"
#include "renderer/model/RenderModel.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderWorldLocal.h"

// Each call of AddToView handles one light and entity pair in the current view. Pairs that cast
// shadows first pass CullByFrustum, which builds a frustum kept in the interaction, and
// CalcScissorRect then reads that frustum, so their order matters. Missing surfaces and light
// triangles are made on demand and reused until the model stamp or a watched setting changes. The
// surface loop then chains light triangles and shadow volumes separately, each with its own
// scissor and its own tests, so a surface can add shadows without adding light triangles.
extern kyCVar com_gpuSpec;

namespace {

const float INTERACTION_FRUSTUM_FAR = 262144.0f;

kyVec3 Vec(const float v[3]) { return kyVec3(v[0], v[1], v[2]); }

bool OutdoorLight(const kyRenderLightLocal* light) { return (light->record.flags & LIGHTFLAG_OUTSIDE_AREAS_ONLY) != 0; }

// The box a point light lights: its origin, radius and axis.
kyBox PointLightBox(const kyRenderLightLocal* light) {
  // The second argument is a half size, not a corner, so a radius of 50 gives a box 100 wide along
  // that axis of the light.
  return kyBox(Vec(light->record.origin), Vec(light->record.radius), kyMat3(light->record.axis));
}

kyBounds LightBounds(const kyRenderLightLocal* light) {
  // The frustum triangles give the tighter bounds when they exist. Otherwise the box is origin
  // plus and minus radius, without the light's axis: origin x 100 and radius 50 span 50 to 150.
  if (light->frustumTris) return light->frustumTris->bounds;
  return kyBounds(Vec(light->record.origin) - Vec(light->record.radius), Vec(light->record.origin) + Vec(light->record.radius));
}

// Both kinds of light shadow the entity through the same rules.
bool PairCastsShadows(const kyRenderLightLocal* light, const kyRenderEntityLocal* entity) {
  // A light without a material casts no shadows, and the null test must come before the
  // LightCastsShadows call.
  const kyMaterial* m = light->lightMaterial;
  return !(light->record.flags & LIGHTFLAG_NO_SHADOWS) && !(entity->record.flags & RENDERENTITY_FLAG_NO_SHADOWS) && m &&
         m->LightCastsShadows() && com_gpuSpec.GetInteger() >= light->record.shadowLevel;
}

// Local lists: surfaces that shadow only others, or that a view sends there.
bool GoesToLocalList(const kyMaterial* material, const renderEntity_t& r, const viewDef_t* view) {
  // A filter of 0 means no view is named, so it is tested first; otherwise a view whose id is 0
  // would match every entity that leaves the filter unset.
  return material->TestMaterialFlag(MF_NOSELFSHADOW) || (r.flags & 0x01) ||
         (r.viewFilters[4] != 0 && r.viewFilters[4] == view->renderView.viewId);
}

// The shadow vertexes a volume draws: its own, else its caster's two 4-vectors a vertex.
bool ShadowVertexCache(triSurface_t* volume, triSurface_t* caster) {
  if (volume->shadowVerts) {
    if (!volume->shadowCache) R_CreateShadowCache(volume);
    if (volume->shadowCache && volume->shadowCache->needsRewrite) R_UpdateShadowCache(volume);
  } else {
    // Without its own shadow vertexes the volume borrows the caster's cache. The pointer is copied
    // again on every call, so the volume follows the caster when that cache is replaced.
    if (!caster) return false;
    R_CreateVertexShadowCache(caster);
    volume->shadowCache = caster->shadowCache;
  }
  if (!volume->shadowCache) return false;
  vertexCache->Touch(volume->shadowCache);
  return true;
}

}  // namespace

// Tells whether the view may stand in the shadow cast by the bounds. View, light and bounds must
// share one space; AddToView passes the entity's. For a parallel light the third argument is a
// direction toward the light, not a point.
bool R_ViewInsideShadow(const kyBounds& bounds, const kyVec3& viewOrigin, const kyVec3& light, bool parallel) {
  const viewDef_t* view = R_GetCurrentView();
  // The margin keeps the near plane from reaching into a volume while the eye is still just
  // outside. With r_znear at 3 the box grows by 48 on each side, or by 12 when the view flag cuts
  // it to a quarter.
  float grow = r_znear.GetFloat() * 16.0f;
  if (view && (view->renderView.flags & 0x01)) grow *= 0.25f;
  kyBounds b = bounds;
  b[0] -= kyVec3(grow, grow, grow);
  b[1] += kyVec3(grow, grow, grow);
  if (b.ContainsPoint(viewOrigin)) return true;
  if (parallel) {
    float scale;
    // The ray starts at the view and runs toward the light. A hit at a negative scale lies behind
    // the view, on the side away from the light, and so cannot shadow it.
    return b.RayIntersection(viewOrigin, light, scale) && scale >= 0.0f;
  }
  if (b.ContainsPoint(light)) return true;
  // For a point light the view is in shadow when the segment from light to view crosses the grown
  // box.
  return b.LineIntersection(light, viewOrigin);
}

// Returns true when the pair can be skipped. State 0 means no frustum has been built, 1 that none
// could be, 2 that it is ready, and 3 that its areas are listed too. State 1 never culls. The
// caller must have checked that there is a current view.
bool kyInteraction::CullByFrustum() {
  if (!r_useInteractionCulling.GetBool() || frustumState == 1) return false;
  const renderEntity_t& r = entityDef->record;
  if (frustumState == 0) {
    const kyMat3 axis(r.axis);
    const kyVec3 c = entityDef->areaBounds.GetCenter();
    // The bounds are local to the entity, so their centre is rotated by the axis before the origin
    // is added, while the half sizes stay in the box's own axes.
    const kyBox box(Vec(r.origin) + c * axis, entityDef->areaBounds[1] - c, axis);
    // With no usable projection from the light's origin, state 1 records the failure, so later
    // calls neither retry nor cull and CalcScissorRect falls back to the light's rectangle.
    if (!frustum.FromProjectionOfBox(box, lightDef->worldLightOrigin, INTERACTION_FRUSTUM_FAR) ||
        frustum.dNear >= frustum.dFar) {
      frustumState = 1;
      return false;
    }
    // The frustum is cut down to what the light can reach: the world's bounds for an outdoor
    // light, the oriented box for a point light, and the light's bounds for the rest.
    if (OutdoorLight(lightDef)) {
      if (entityDef->world) frustum.ConstrainToBounds(entityDef->world->GetBounds());
    } else if (lightDef->record.flags & LIGHTFLAG_POINT) {
      frustum.ConstrainToBox(PointLightBox(lightDef));
    } else {
      frustum.ConstrainToBounds(LightBounds(lightDef));
    }
    frustumState = 2;
  }
  const viewDef_t* view = R_GetCurrentView();
  // A frustum left with no width or height after the cut encloses nothing, so it counts as unseen
  // before the view is tested.
  if (frustum.dLeft == 0.0f || frustum.dUp == 0.0f || !view->viewFrustum.IntersectsFrustum(frustum)) return true;
  const int show = r_showInteractionFrustums.GetInteger();
  if (show && entityDef->world) {
    static const kyVec4 colors[8] = {kyVec4(0, 0, 1, 1), kyVec4(0, 1, 0, 1), kyVec4(0, 1, 1, 1), kyVec4(1, 0, 0, 1),
                                     kyVec4(1, 0, 1, 1), kyVec4(1, 1, 0, 1), kyVec4(1, 1, 1, 1), kyVec4(0.5f, 0.5f, 0.5f, 1)};
    // The low three bits of the light's index pick the colour, which keeps the index inside the
    // table: light 10 gets entry 2.
    const kyVec4& color = colors[lightDef->index & 7];
    entityDef->world->DebugFrustum(color, frustum, show > 1);
    if (show > 2) {
      const kyMat3 axis(r.axis);
      const kyVec3 c = entityDef->areaBounds.GetCenter();
      entityDef->world->DebugBox(color, kyBox(Vec(r.origin) + c * axis, entityDef->areaBounds[1] - c, axis));
    }
  }
  return false;
}

// Mode 0 keeps the light's rectangle, a negative mode uses polytopes, 1 narrows by the projected
// frustum, and 2 or more first narrows by the areas the frustum touches. Later steps only shrink
// the light's rectangle.
kyScreenRect kyInteraction::CalcScissorRect() {
  const viewDef_t* view = R_GetCurrentView();
  const viewLight_t* vLight = lightDef->viewLight;
  const int mode = r_useInteractionScissors.GetInteger();
  if (mode == 0) return vLight->scissorRect;
  if (mode < 0) return R_InteractionScissorFromPolytopes(lightDef, entityDef, view);
  // States 0 and 1 have no frustum to project, as when interaction culling is switched off before
  // one was built.
  if (frustumState < 2) return vLight->scissorRect;
  kyScreenRect rect = vLight->scissorRect;
  kyRenderWorldLocal* world = entityDef->world;
  if (mode >= 2 && world) {
    if (frustumState == 2) {
      areaNumRef_t* list = nullptr;
      for (const areaLink* ref = entityDef->areaRefs; ref; ref = ref->ownerChain) {
        // Subtracting the array's start turns the area pointer into its number. The entity's own
        // areas start the list that FindFrustumAreas takes.
        list = world->NewAreaNumRef(static_cast<int>(ref->area - world->portalAreas), list);
      }
      frustumAreas = world->FindFrustumAreas(frustum, list);
      // State 3 keeps the area list for later calls, so the search runs once per built frustum;
      // the screen rectangles are still read anew for each view.
      frustumState = 3;
    }
    kyScreenRect areas;
    areas.Clear();
    for (const areaNumRef_t* a = frustumAreas; a; a = a->next) {
      if (world->areaScreenRect && a->areaNum >= 0 && a->areaNum < world->numPortalAreas) {
        areas.Union(world->areaScreenRect[a->areaNum]);
      }
    }
    areas.Intersect(vLight->scissorRect);
    rect = areas;
  }
  if (rect.IsEmpty()) return rect;
  kyBounds projection;
  bool have;
  if (OutdoorLight(lightDef)) {
    have = view->viewFrustum.ProjectionBoundsOfFrustum(frustum, projection);
  } else {
    const kyBox box = (lightDef->record.flags & LIGHTFLAG_POINT) ? PointLightBox(lightDef) : kyBox(LightBounds(lightDef));
    have = view->viewFrustum.ClippedProjectionBoundsOfBox(frustum, box, projection);
  }
  // A failed or inverted projection gives nothing to narrow with, so the wider rectangle is kept
  // rather than losing the pair.
  if (!have || projection[0][0] > projection[1][0]) return rect;
  kyScreenRect pair = R_ScreenRectFromProjectionBounds(projection, view);
  pair.Intersect(rect);
  if (r_showInteractionScissors.GetInteger() > 0) R_ShowScissorRect(pair, lightDef->index, view);
  return pair;
}

void kyInteraction::AddToView() {
  viewDef_t* view = R_GetCurrentView();
  viewLight_t* vLight = lightDef->viewLight;
  viewEntity_t* vEntity = entityDef->viewEntity;
  if (!view || !vLight || !vEntity) return;
  const renderEntity_t& r = entityDef->record;

  kyScreenRect scissor;
  // This scissor bounds the shadow volumes and can end the whole call when empty. Area models take
  // the light's full rectangle without the frustum tests, and a pair without shadows needs only
  // the entity's rectangle.
  if (PairCastsShadows(lightDef, entityDef)) {
    if (r.model && r.model->IsAreaModel()) {
      scissor = vLight->scissorRect;
    } else {
      if (CullByFrustum()) return;
      scissor = CalcScissorRect();
    }
  } else {
    scissor = vEntity->scissorRect;
  }
  if (scissor.IsEmpty()) return;

  kyRenderModel* model = R_EntityDefDynamicModel(entityDef);
  if (!model || model->NumSurfaces() <= 0) return;

  const int stamp = entityDef->dynamicModelCache[R_FrameDataSet()].frameCount;
  // Surfaces built from another instance of the dynamic model no longer match it, so they are
  // released here, before the IsDeferred test below decides on a rebuild.
  if (!IsDeferred() && stamp != dynamicModelFrameCount) ReleaseSurfaces();
  dynamicModelFrameCount = stamp;

  const int drawMethod = r_vonoDrawMethod.GetInteger(), shadowInfinite = r_useShadowInfinite.GetInteger();
  // Light triangles depend on both settings. After a change they are freed and marked deferred,
  // and the surface loop remakes each one when it is next needed. The marker is not an allocation
  // and must not be freed.
  if (lastDrawMethod != drawMethod || lastShadowInfinite != shadowInfinite) {
    for (int i = 0; surfaces && i < numSurfaces; i++) {
      triSurface_t*& tris = surfaces[i].lightTris;
      if (tris && tris != INTERACTION_DEFERRED_TRIS) R_FreeStaticTriSurf(tris);
      tris = INTERACTION_DEFERRED_TRIS;
    }
    lastDrawMethod = static_cast<int16_t>(drawMethod);
    lastShadowInfinite = static_cast<int16_t>(shadowInfinite);
  }

  if (IsDeferred()) CreateInteraction(model);

  kyVec3 localLight, localView;
  R_GlobalPointToLocal(vEntity->modelMatrix, lightDef->worldLightOrigin, localLight);
  R_GlobalPointToLocal(vEntity->modelMatrix, view->viewOrigin, localView);
  const bool outdoorTerrain = OutdoorLight(lightDef) && drawMethod != 0;

  kyScreenRect lightScissor = vLight->scissorRect;
  if (outdoorTerrain && entityDef->world && entityDef->world->areaScreenRect) {
    // The terrain pass lights the entity wherever it stands, also in areas the light is not in.
    kyRenderWorldLocal* world = entityDef->world;
    for (const areaLink* e = entityDef->areaRefs; e; e = e->ownerChain) {
      bool lit = false;
      for (const areaLink* l = lightDef->areaRefs; l && !lit; l = l->ownerChain) lit = l->area == e->area;
      if (!lit) lightScissor.Union(world->areaScreenRect[e->area - world->portalAreas]);
    }
  }
  // Intersecting after the union keeps the added areas from widening the rectangle past the
  // entity's own. An empty result drops only the light triangles; the shadows below are still
  // considered.
  lightScissor.Intersect(vEntity->scissorRect);
  const bool lightScissorEmpty = lightScissor.IsEmpty();
  const bool lightCastsNone = (lightDef->record.flags & LIGHTFLAG_NO_SHADOWS) != 0;

  for (int i = 0; surfaces && i < numSurfaces; i++) {
    interactionSurface_t& s = surfaces[i];
    triSurface_t* ambient = s.ambientTris;
    if (!ambient || !s.shader) continue;
    // Only surfaces stamped for this view receive light triangles. One out of sight still goes on
    // to the shadow part, since its shadow may fall into view.
    if (!lightScissorEmpty && ambient->lastViewCount == renderSystemLocal.viewCount) {
      if (s.lightTris == INTERACTION_DEFERRED_TRIS) {
        s.lightTris = R_CreateInteractionLightTris(entityDef, ambient, lightDef, s.shader, s.cullInfo);
        // The facing and cull-bit arrays serve only the build just done, so they go back to their
        // pools at once.
        R_FreeInteractionCullInfo(s.cullInfo);
      }
      triSurface_t* tris = s.lightTris;
      if (tris && (r.noCullCount != 0 || !R_CullLocalBoundsToView(tris->bounds, vEntity->modelMatrix, view))) {
        // The light triangles index the ambient surface's vertexes, so that cache must exist
        // first. Failure moves on to the next surface, skipping this one's shadow volumes as well.
        if (!R_CreateAmbientCache(ambient, R_MaterialNeedsTangents(s.shader))) continue;
        tris->ambientCache = ambient->ambientCache;
        // Marks the vertex cache as borrowed: it belongs to the ambient surface, not to these
        // triangles.
        tris->foreignAmbientCache = true;
        vertexCache->Touch(tris->ambientCache);
        tris->weightsCache = ambient->weightsCache;
        tris->surfaceFlags = ambient->surfaceFlags;
        if (tris->weightsCache) vertexCache->Touch(tris->weightsCache);
        R_TouchIndexCache(tris);
        // The override works on a local pointer, so s.shader still picks the shadow chain further
        // down.
        const kyMaterial* material = s.shader;
        R_ApplyMaterialOverride(material);
        drawSurf_t** chain;
        if (material->coverage == MC_TRANSLUCENT || material->TestMaterialFlag(MF_TRANSLUCENTINTERACTION)) {
          chain = &vLight->translucentInteractions;
        } else if (outdoorTerrain) {
          chain = &vLight->maskedInteractions;
          if (s.surfaceId < vEntity->maxSurfID) {
            // One bit per surface id, 32 to a word: id 70 sets bit 6 of word 2. The test against
            // maxSurfID keeps the write inside the mask; an id beyond it is still chained, but
            // without a bit.
            vEntity->surfaceMask[s.surfaceId >> 5] |= 1u << (s.surfaceId & 31);
          } else if (entityDef->record.model) {
            common->Warning("surfID >= entity maxSurfID. %s %d %d", entityDef->record.model->Name(), s.surfaceId,
                            vEntity->maxSurfID);
          }
        } else if (!lightCastsNone && GoesToLocalList(material, r, view)) {
          chain = &vLight->directInteractions;
        } else {
          chain = &vLight->interactions;
        }
        R_AddLightDrawSurf(chain, tris, vEntity, material, &lightScissor, false, s.surfaceId);
      }
    }

    if (com_gpuSpec.GetInteger() < r.shadowLevel || s.numShadowTris == 0) continue;
    // The setting replaces the entity's scale only when below 1. A final scale of 0 or less skips
    // the distance test, so shadows stay at any distance.
    const float scale = r_useShadowVisDistMult.GetFloat() < 1.0f ? r_useShadowVisDistMult.GetFloat() : r.shadowDistanceScale;
    if (scale > 0.0f) {
      const float fadeScale = r.shadowFadeSharpness > 0.0f ? 1.0f / r.shadowFadeSharpness : 4.0f;
      // A setting of 2 or more is itself the distance. Otherwise a scale of 0.5 and a visible
      // distance of 1000 end the shadows at 500.
      const int maxDistance = r_useMaxVisDist.GetInteger() >= 2 ? r_useMaxVisDist.GetInteger()
                                                                : static_cast<int>(scale * static_cast<float>(r.maxVisibleDistance));
      const float fade = R_ComputeDistanceFade(entityDef->areaBounds.GetCenter() + Vec(r.origin), maxDistance,
                                               r.minVisibleDistance, view) *
                         fadeScale;
      // The fade only decides whether the volumes are added; its value is not passed on to them.
      if (fade < 0.001f) continue;
    }
    const bool parallelFast = (lightDef->record.flags & LIGHTFLAG_PARALLEL) && r_useShadowFastParallel.GetBool() &&
                              !hasPrelightShadows;
    kyVec3 shadowFrom = localLight;
    if (parallelFast) {
      kyVec3 dir = Vec(lightDef->record.center);
      // A direction too short to normalize becomes straight up, the same fallback
      // R_CalcInteractionFacing uses, so both work from one direction.
      if (dir.Normalize() < kyMath::FLT_EPS) dir.Set(0.0f, 0.0f, 1.0f);
      R_GlobalVectorToLocal(vEntity->modelMatrix, dir, shadowFrom);
    }
    const bool inside = R_ViewInsideShadow(ambient->bounds, localView, shadowFrom, parallelFast);
    for (int j = 0; j < s.numShadowTris; j++) {
      triSurface_t* volume = s.shadowTris[j];
      if (!volume) continue;
      if (!r_skipSuppress.GetBool() && ((r.viewFilters[1] != 0 && r.viewFilters[1] == view->renderView.viewId) ||
                                        (r.viewFilters[2] != 0 && r.viewFilters[2] == lightDef->record.lightNumber))) {
        continue;
      }
      // Bounds whose minimum x exceeds the maximum count as unset, and such a volume is drawn
      // without a cull test.
      if (r_useShadowCulling.GetBool() && volume->bounds[0][0] <= volume->bounds[1][0] &&
          R_CullLocalBoundsToView(volume->bounds, vEntity->modelMatrix, view)) {
        continue;
      }
      if (!ShadowVertexCache(volume, ambient)) continue;
      R_TouchIndexCache(volume);
      // The test on the caster's bounds is shared by all its volumes. With prelight shadows, a
      // view within the volume's own bounds counts as inside too.
      const bool viewInside = inside || (hasPrelightShadows && volume->bounds.ContainsPoint(localView));
      drawSurf_t** chain = GoesToLocalList(s.shader, r, view) ? &vLight->directShadows : &vLight->shadows;
      drawSurf_t* added = R_AddLightDrawSurf(chain, volume, vEntity, nullptr, &scissor, true, 0);
      if (viewInside) added->flags |= DSF_VIEW_INSIDE_SHADOW;
      added->shadowLength = shadowLength;
    }
  }
}
