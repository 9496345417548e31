// View lights: the per-view record of a light def, its scissor, the light pass and the finish of a
// view's lights.
#include "renderer/frontend/ViewLights.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "corelib/geometry/Box.h"
#include "corelib/geometry/Winding.h"
#include "corelib/host/Common.h"
#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/Culling.h"
#include "renderer/frontend/DrawSurfaces.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/FrontEndCVars.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/frontend/SurfaceCaches.h"
#include "renderer/frontend/ViewDef.h"
#include "renderer/model/RenderModel.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/Interaction.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// The outside-only lights are the sun lights.
bool IsSunLight(const kyRenderLightLocal* def) { return (def->record.flags & LIGHTFLAG_OUTSIDE_AREAS_ONLY) != 0; }
// These lights have a box given by origin, radius and axis, which R_LightScissorRect projects
// directly instead of using the volume's triangles.
bool IsBoxLight(const kyRenderLightLocal* def) { return (def->record.flags & LIGHTFLAG_POINT) != 0; }

kyVec3 Vec(const float v[3]) { return kyVec3(v[0], v[1], v[2]); }

// Pixels of the viewport for a device point, clamped into the view's scissor.
void WidenByDevicePoint(kyScreenRect& rect, const kyVec3& ndc, const viewDef_t* view) {
  // A degenerate volume face can project to no point at all.
  if (!std::isfinite(ndc.x) || !std::isfinite(ndc.y)) return;
  // Maps -1..1 to the viewport's width. With x1 = 0 and x2 = 640, a device x of -1 gives 0, 0
  // gives 320 and 1 gives 640; the clamp then pulls points off the screen back to the scissor's
  // edge.
  float x = (ndc.x + 1.0f) * 0.5f * static_cast<float>(view->viewport.x2 - view->viewport.x1);
  float y = (ndc.y + 1.0f) * 0.5f * static_cast<float>(view->viewport.y2 - view->viewport.y1);
  x = kyMath::ClampFloat(view->scissor.x1, view->scissor.x2, x);
  y = kyMath::ClampFloat(view->scissor.y1, view->scissor.y2, y);
  rect.AddPoint(x, y);
}

// The faces of the light volume the viewer stands inside of, clipped to the view frustum.
kyScreenRect ClippedLightScissorRect(const viewLight_t* light, const viewDef_t* view) {
  const kyRenderLightLocal* def = light->lightDef;
  kyScreenRect rect;
  rect.Clear();
  kyFixedWinding w;
  for (int i = 0; i < 6; i++) {
    const kyWinding* face = def->frustumFaces[i];
    // A negative distance means the viewer is on the inner side of that face. Faces without a
    // winding are passed over.
    if (!face || def->frustumPlanes[i].Distance(view->viewOrigin) >= 0.0f) continue;
    R_CopyWinding(w, *face);
    bool empty = false;
    // The frustum planes point outward, as the origin test in R_ViewLightForDef shows, so they are
    // negated to keep the part inside the view. Clipping stops as soon as nothing is left of the
    // face.
    for (int p = 0; p < 5 && !empty; p++) empty = !w.ClipInPlace(-view->frustum[p], 0.1f);
    if (empty) continue;
    for (int k = 0; k < w.GetNumPoints(); k++) {
      float eye[4], clip[4];
      R_PointToClip(w[k].ToVec3(), view->worldEntity.modelViewMatrix, view->projectionMatrix, eye, clip);
      // Keeps the division by w away from zero and negative values, which would throw the point to
      // infinity or mirror it.
      if (clip[3] < 0.01f) clip[3] = 0.01f;
      kyVec3 ndc;
      R_ClipToDevice(clip, ndc);
      WidenByDevicePoint(rect, ndc, view);
    }
  }
  rect.Expand();
  return rect;
}

// Whether the light gives no light in this view: every stage disabled or black. Colour registers
// below 0.001 are set to 0 on the way.
bool LightIsBlack(const kyMaterial* material, float* registers) {
  for (int s = 0; s < material->GetNumStages(); s++) {
    const materialStage* stage = material->GetStage(s);
    // A stage whose condition evaluated to 0 is off and has no say in the result.
    if (!stage || registers[stage->conditionRegister] == 0.0f) continue;
    // A stage without color registers cannot be shown to be black, so it counts as giving light.
    if (!stage->colorVector) return false;
    bool black = true;
    for (int c = 0; c < 3; c++) {
      float& value = registers[stage->colorVector->registers[c]];
      // Registers of (0.0005, 0, 0.2) become (0, 0, 0.2) and the stage gives light. The function
      // returns at the first such stage, so small values of later stages are left as they are.
      if (value < 0.001f) {
        value = 0.0f;
      } else {
        black = false;
      }
    }
    if (!black) return false;
  }
  return true;
}

// Whether the view's numbers drop the light.
bool LightSuppressed(const kyRenderLightLocal* def, const viewDef_t* view) {
  if (r_skipSuppress.GetBool()) return false;
  const uint16_t v = view->renderView.viewId;
  const uint16_t hide = def->record.hideInViewId, only = def->record.onlyInViewId;
  // A view with this id ignores ordinary hide numbers and obeys just the two highest values. The
  // only-in-view test at the end applies to it as to other views.
  if (v == RENDERVIEW_IGNORE_LIGHT_FILTERS) {
    if (hide == 0xfffe || hide == 0xffff) return true;
  } else if (hide != 0 && hide == v) {
    return true;
  }
  // Zero means no restriction. A light with only = 2 is dropped in view 3 and kept in view 2.
  return only != 0 && only != v;
}

void RemoveViewLight(viewDef_t* view, viewLight_t* light) {
  // Walking the links instead of the lights lets the head of the list be removed like any other
  // entry. The removed light keeps its own next pointer.
  for (viewLight_t** link = &view->viewLights; *link; link = &(*link)->next) {
    if (*link == light) {
      *link = light->next;
      break;
    }
  }
  if (view->sunViewLight == light) view->sunViewLight = nullptr;
  // Without this the def would still count as recorded for this view, and R_ViewLightForDef would
  // hand out the light that was just removed.
  light->lightDef->viewCount = -1;
}

// The models whose shadow volumes the light casts from the map's data.
kyRenderModel* PrelightModel(const kyRenderLightLocal* def) { return def->record.areaShadowModel; }

// Adds the first surface of the light's ready-made shadow model to its shadow chain. Its vertexes
// are placed by the world entity's matrix, and the light's scissor at this moment is passed along,
// so the scissor must be narrowed before this call.
void AddPrelightShadows(viewLight_t* light, const viewDef_t* view) {
  kyRenderModel* model = PrelightModel(light->lightDef);
  if (!model || !r_useOptimizedShadows.GetBool()) return;
  // The models come from the map's data: a bad one is reported and passed over.
  if (model->NumSurfaces() == 0) {
    common->Warning("no surfs in prelight model '%s'", model->Name());
    return;
  }
  triSurface_t* tri = model->Surface(0)->geometry;
  if (!tri || !tri->shadowVerts) {
    common->Warning("R_AddLightSurfaces: prelight model '%s' without shadowVertexes", model->Name());
    return;
  }
  if (r_useShadowCulling.GetBool() && R_CullSurfaceToView(tri, view->worldEntity.modelMatrix, view)) return;
  if (!vertexCache) return;
  // The shadow cache is made when first needed and kept on the surface; when it cannot be made,
  // the shadow is left out for this view.
  if (!tri->shadowCache) R_CreateShadowCache(tri);
  if (!tri->shadowCache) return;
  vertexCache->Touch(tri->shadowCache);
  R_TouchIndexCache(tri);
  R_AddLightDrawSurf(&light->shadows, tri, nullptr, nullptr, &light->scissorRect, true, 0);
}

// Whether the light links the entity: its shadowing, the view's and the light's numbers and the
// entity's own flags.
bool LinksEntity(const kyRenderLightLocal* def, const kyRenderEntityLocal* entity, const viewDef_t* view) {
  if (!def->lightMaterial->LightCastsShadows()) return false;
  const renderEntity_t& r = entity->record;
  // r_skipSuppress lifts these number tests but not the flag tests below. A zero in filter 0 or 2
  // means no filter. Filter 3 has no such exception: when the view asks for it, the number must
  // equal the view's id.
  if (!r_skipSuppress.GetBool()) {
    const uint16_t viewId = view->renderView.viewId;
    if (r.viewFilters[0] != 0 && r.viewFilters[0] == viewId) return false;
    if (r.viewFilters[2] != 0 && static_cast<int32_t>(r.viewFilters[2]) == def->record.lightNumber) return false;
    if ((view->renderView.flags & RENDERVIEW_FLAG_ONLY_IN_VIEW) && r.viewFilters[3] != viewId) return false;
  }
  if (r.ownsJoints & RENDERENTITY_NOT_LIT) return false;
  if ((r.flags & RENDERENTITY_FLAG_AREA_UNLIT) && entity->world) {
    // Only flagged entities pay for finding their area.
    const kyRenderWorldLocal* world = entity->world;
    const int areaNum = world->PointInArea(kyVec3(r.origin[0], r.origin[1], r.origin[2]));
    // An origin outside all areas gives a negative number, and the entity then stays lit.
    if (areaNum >= 0 && world->portalAreas[areaNum].entitiesUnlit) return false;
  }
  return true;
}

bool HasViewEntity(const kyRenderEntityLocal* entity) {
  // The count must match too, since the pointer may be left over from an earlier view.
  return entity->viewCount == renderSystemLocal.viewCount && entity->viewEntity;
}

void UnionChain(kyScreenRect& rect, const drawSurf_t* chain) {
  for (; chain; chain = chain->nextOnLight) rect.Union(chain->scissor);
}

void IntersectChain(drawSurf_t* chain, const kyScreenRect& rect) {
  for (; chain; chain = chain->nextOnLight) chain->scissor.Intersect(rect);
}

bool LightChainBefore(const drawSurf_t* a, const drawSurf_t* b) {
  // Grouping by material comes first and the vertex cache decides within a group. Equal surfaces
  // compare false both ways, which R_SortLightChain relies on to keep their order.
  if (a->material != b->material) return a->material < b->material;
  const void* ca = a->geo ? static_cast<const void*>(a->geo->ambientCache) : nullptr;
  const void* cb = b->geo ? static_cast<const void*>(b->geo->ambientCache) : nullptr;
  return ca < cb;
}

}  // namespace

viewLight_t* R_ViewLightForDef(kyRenderLightLocal* def) {
  if (def->viewCount == renderSystemLocal.viewCount) return def->viewLight;
  // Stamped at once, so further calls in the same view return the record made here.
  def->viewCount = renderSystemLocal.viewCount;
  viewDef_t* view = R_GetCurrentView();
  // The memory comes cleared, so the surface chains start empty and insidePlaneBits can be built
  // up with or.
  viewLight_t* light = static_cast<viewLight_t*>(R_ClearedFrameAlloc(static_cast<int>(sizeof(viewLight_t))));
  light->scissorRect.Clear();
  light->lightDef = def;

  bool outside = false;
  // Volume planes point outward, so being more than 32 units in front of any one of them puts the
  // viewer outside. The margin makes a viewer just beyond a face still count as inside.
  for (const kyPlane& plane : def->frustumPlanes) outside |= plane.Distance(view->viewOrigin) > 32.0f;
  if (outside) {
    light->viewInsideLight = 0;
    for (int i = 0; i < def->numLightFrusta; i++) {
      // Bit i is set when the viewer is less than 32 units in front of plane 5 of frustum i, or
      // behind it. Bits 0 and 2 together give 5.
      if (def->lightFrusta[i].planes[5].Distance(view->viewOrigin) < 32.0f) light->insidePlaneBits |= 1 << i;
    }
  } else {
    light->viewInsideLight = 1;
    // All six bits are set, the same as being on the near side for each of six frusta.
    light->insidePlaneBits = 63;
  }
  light->lightOriginInView = 1;
  for (int i = 0; i < 4; i++) {
    // Being in front of any of the first four view planes puts the origin outside the view.
    if (view->frustum[i].Distance(def->worldLightOrigin) > 0.0f) light->lightOriginInView = 0;
  }

  light->lightOrigin = def->worldLightOrigin;
  // Points from the target back to the light. A light with no target gives a length of 0 and gets
  // (0, 0, -1) instead of a direction that means nothing.
  kyVec3 direction = -Vec(def->record.projection[LIGHTPROJ_TARGET]);
  if (direction.Normalize() < kyMath::FLT_EPS) direction.z = -1.0f;
  light->lightDirection = direction;
  std::memcpy(light->projectionPlanes, def->projectionPlanes, sizeof(light->projectionPlanes));
  light->fogPlane = def->frustumPlanes[5];
  light->frustumTris = def->frustumTris;
  light->lightMaterial = def->lightMaterial;
  light->falloffMap = def->falloffMap;
  light->radius = Vec(def->record.radius);
  light->radiusLength = light->radius.Length();
  light->derived = 1;

  // Inserting behind the head keeps a sun light first: adding B to sun, A gives sun, B, A. Without
  // a sun the first light made stays at the head.
  if (!view->viewLights || IsSunLight(def)) {
    light->next = view->viewLights;
    view->viewLights = light;
  } else {
    light->next = view->viewLights->next;
    view->viewLights->next = light;
  }
  if (IsSunLight(def)) view->sunViewLight = light;
  def->viewLight = light;
  return light;
}

kyScreenRect R_LightScissorRect(const viewLight_t* light) {
  const viewDef_t* view = R_GetCurrentView();
  const kyRenderLightLocal* def = light->lightDef;
  if (IsBoxLight(def)) {
    const renderLight_t& r = def->record;
    const kyBox box(Vec(r.origin), Vec(r.radius), kyMat3(r.axis));
    kyBounds projection;
    view->viewFrustum.ProjectionBoundsOfBox(box, projection);
    return R_ScreenRectFromProjectionBounds(projection, view);
  }
  // A def without its volume's surface says nothing about where it lies.
  if (!def->frustumTris) return R_WholeViewportRect(view);
  // Value 2 always clips the faces. Any other nonzero value does so just when a corner lies too
  // near the eye, and 0 falls back to the whole viewport in that case.
  const int clipped = r_useClippedLightScissors.GetInteger();
  if (clipped == 2) return ClippedLightScissorRect(light, view);

  kyScreenRect rect;
  rect.Clear();
  const triSurface_t* tri = def->frustumTris;
  for (int i = 0; i < tri->numVerts; i++) {
    float eye[4], clip[4];
    R_PointToClip(tri->verts[i].position, view->worldEntity.modelViewMatrix, view->projectionMatrix, eye, clip);
    // One such corner is enough to give up on the corners gathered so far.
    if (clip[3] <= 1.0f) {
      // A corner at or behind the eye: the projection says nothing about where the volume lies.
      return clipped ? ClippedLightScissorRect(light, view) : R_WholeViewportRect(view);
    }
    kyVec3 ndc;
    R_ClipToDevice(clip, ndc);
    WidenByDevicePoint(rect, ndc, view);
  }
  rect.Expand();
  renderSystemLocal.frontEndCounters[26]++;  // lightScissors
  return rect;
}

void R_AddLightSurfaces() {
  viewDef_t* view = R_GetCurrentView();
  viewLight_t* next = nullptr;
  for (viewLight_t* light = view->viewLights; light; light = next) {
    // Read before the body runs, because the light may be taken off the list below.
    next = light->next;
    kyRenderLightLocal* def = light->lightDef;
    const kyMaterial* material = def->lightMaterial;
    if (!material) common->Error("R_AddLightSurfaces: NULL lightMaterial");
    if (LightSuppressed(def, view)) {
      RemoveViewLight(view, light);
      continue;
    }

    // The registers depend on the view's time and parameters, so each view light gets its own set
    // from frame memory. Suppressed lights are gone by now and cost no evaluation.
    float* registers = static_cast<float*>(
        R_FrameAlloc(material->GetNumRegisters() * static_cast<int>(sizeof(float)), __FILE__, __LINE__));
    R_EvaluateExpression(material, registers, def->record.shaderParms, view->timeSeconds, view->globalShaderParms,
                         def->record.soundEmitter, 0);
    light->registers = registers;
    // Fog and blend lights are kept even when their color is black.
    if (!material->fogLight && !material->blendLight && LightIsBlack(material, registers)) {
      RemoveViewLight(view, light);
      continue;
    }

    if (r_useLightScissors.GetBool()) {
      // Intersecting can only narrow the scissor the light already has. It comes before the
      // prelight shadows, which take this rectangle.
      light->scissorRect.Intersect(R_LightScissorRect(light));
      if (r_showLightScissors.GetBool()) R_ShowScissorRect(light->scissorRect, def->index, view);
    }

    // A soft light source: this view's copy of the origin moves by a random step; the def keeps
    // the origin its derived data gave it, so the light never wanders.
    const float sourceRadius = r_lightSourceRadius.GetFloat();
    if (sourceRadius != 0.0f) {
      for (int i = 0; i < 3; i++) {
        // The masked number runs from 0 to 4095 and is mapped to -1..1 on each axis separately.
        // With a radius of 8, 0 moves the axis by -8 and 4095 by 8.
        light->lightOrigin[i] += (static_cast<float>(std::rand() & 0xfff) * 2.0f / 4095.0f - 1.0f) * sourceRadius;
      }
    }

    if (view->renderWorld) R_LinkLightInteractions(view->renderWorld, def);
    renderSystemLocal.frontEndCounters[25]++;  // viewLights

    if (material->fogLight) {
      triSurface_t* tri = def->frustumTris;
      // A fog light's volume is itself drawn, so it needs its vertexes in the cache. When that
      // fails, the light stays on the list but adds no prelight shadows.
      if (!tri || !vertexCache || !R_CreateAmbientCache(tri, false)) continue;
      vertexCache->Touch(tri->ambientCache);
    }
    AddPrelightShadows(light, view);
  }
}

void R_LinkLightInteractions(kyRenderWorldLocal* world, kyRenderLightLocal* def) {
  // A new number for each call marks the entities already handled, so one that lies in several of
  // the light's areas is linked once.
  const int pass = ++world->lightLinkPass;
  const viewDef_t* view = R_GetCurrentView();
  const int frame = renderSystemLocal.GetFrameCount();

  // The short way needs a link in exactly the frame before. A gap, a negative mark or a second
  // link within the same frame leads to the full walk over the areas.
  if (def->interactionsLinkedFrame >= 0 && def->interactionsLinkedFrame == frame - 1) {
    // Nothing touched the light's areas since the last link: the entities it lit then are the
    // ones it lights now.
    for (kyInteraction* inter = def->interactions; inter; inter = inter->lightNext) {
      kyRenderEntityLocal* entity = inter->entityDef;
      // The link tests run again even here, since they depend on the current view and not just on
      // what the light touches.
      if (inter->IsEmpty() || HasViewEntity(entity) || !LinksEntity(def, entity, view)) continue;
      R_ViewEntityForDef(entity);
    }
    def->interactionsLinkedFrame = frame;
    return;
  }

  const auto link = [&](kyRenderEntityLocal* entity) {
    if (entity->lightLinkPass == pass) return;
    entity->lightLinkPass = pass;
    if (!LinksEntity(def, entity, view)) return;
    if (const kyInteraction* inter = R_FindInteraction(entity, def)) {
      // An empty interaction records that the pair has nothing to draw. It is kept so that the
      // pair is not built again, and the entity gets no view entity from this light.
      if (!inter->IsEmpty()) R_ViewEntityForDef(entity);
      return;
    }
    // A sun light skips the volume test and takes every linkable entity in its areas. For other
    // lights the entity's bounds must reach into all six planes before an interaction is made.
    if (!IsSunLight(def)) {
      const float* matrix = HasViewEntity(entity) ? entity->viewEntity->modelMatrix : entity->localToWorld;
      if (R_CullLocalBox(entity->areaBounds, matrix, 6, def->frustumPlanes)) return;
    }
    kyInteraction::AllocAndLink(entity, def);
    R_ViewEntityForDef(entity);
  };
  for (const areaLink* ref = def->areaRefs; ref; ref = ref->ownerChain) {
    const worldArea_t* area = ref->area;
    // The area's own entityRefs is the ring's fixed starting point and not an entity, so the walk
    // ends on coming back to it.
    for (const areaLink* e = area->entityRefs.inAreaNext; e != &area->entityRefs; e = e->inAreaNext) link(e->entity);
  }
  // Entities left alone for more than two frames move to their areas' idle rings; the walk above
  // has already linked every reference of the areas.
  for (const areaLink* ref = def->areaRefs; ref; ref = ref->ownerChain) {
    worldArea_t* area = ref->area;
    areaLink* next = nullptr;
    for (areaLink* e = area->entityRefs.active.next; e != &area->entityRefs; e = next) {
      // Taken before the reference leaves the active ring, as its own links no longer lead through
      // that ring afterwards.
      next = e->active.next;
      // In frame 10 an entity last updated in frame 7 moves, while one updated in frame 8 stays.
      if (frame - e->entity->lastUpdateFrame > 2) {
        e->LeaveRing(&areaLink::active);
        e->JoinRingBefore(&areaLink::idle, &area->entityRefs);
      }
    }
  }
  def->interactionsLinkedFrame = frame;
}

void R_SortLightChain(drawSurf_t*& chain) {
  // Bottom-up merge sort of the list: runs of 1, 2, 4 ... merged, the earlier run first on ties.
  int length = 0;
  for (const drawSurf_t* s = chain; s; s = s->nextOnLight) length++;
  // Five surfaces take three passes, with runs of 1, 2 and 4. An empty chain or a single surface
  // skips the loop and is left untouched.
  for (int run = 1; run < length; run *= 2) {
    drawSurf_t* rest = chain;
    drawSurf_t* head = nullptr;
    drawSurf_t** tail = &head;
    while (rest) {
      drawSurf_t* left = rest;
      int leftCount = 0;
      // The runs are not cut apart; the two counts alone say where each ends. The right run may be
      // short or empty at the end of the list.
      for (; rest && leftCount < run; leftCount++) rest = rest->nextOnLight;
      drawSurf_t* right = rest;
      int rightCount = 0;
      for (; rest && rightCount < run; rightCount++) rest = rest->nextOnLight;
      while (leftCount > 0 || rightCount > 0) {
        drawSurf_t* take;
        // The right surface wins only when it is strictly before the left one, so ties keep their
        // order.
        if (rightCount == 0 || (leftCount > 0 && !LightChainBefore(right, left))) {
          take = left;
          // Moves on before the taken surface's own link is overwritten by the next round.
          left = left->nextOnLight;
          leftCount--;
        } else {
          take = right;
          right = right->nextOnLight;
          rightCount--;
        }
        *tail = take;
        tail = &take->nextOnLight;
      }
    }
    *tail = nullptr;
    chain = head;
  }
}

void R_FinishViewLights() {
  viewDef_t* view = R_GetCurrentView();
  for (viewLight_t* light = view->viewLights; light; light = light->next) {
    // With no surface to light there is nothing a shadow could darken, so drawing its volumes
    // would be wasted.
    if (!light->directInteractions && !light->interactions && !light->translucentInteractions &&
        !light->maskedInteractions) {
      light->shadows = nullptr;
      light->directShadows = nullptr;
    }
  }
  // Ends the whole pass, so the sorting below is skipped along with the scissors.
  if (!r_useShadowSurfaceScissor.GetBool()) return;
  for (viewLight_t* light = view->viewLights; light; light = light->next) {
    if (light->lightDef->lightMaterial && light->lightDef->lightMaterial->LightCastsShadows()) {
      // A shadow needs to reach no further than the surfaces it may darken.
      kyScreenRect rect;
      rect.Clear();
      // The order matters, since rect grows chain by chain and cuts each shadow chain by what it
      // holds so far. If interactions span x 0 to 100 and directInteractions 50 to 200,
      // directShadows are cut to 0 to 100 and shadows to 0 to 200.
      UnionChain(rect, light->interactions);
      IntersectChain(light->directShadows, rect);
      UnionChain(rect, light->directInteractions);
      IntersectChain(light->shadows, rect);
      UnionChain(rect, light->maskedInteractions);
      IntersectChain(light->shadows, rect);
      IntersectChain(light->directShadows, rect);
      // Added after the last cut, so translucent surfaces widen the light's scissor limit but
      // never the shadows'.
      UnionChain(rect, light->translucentInteractions);
      light->scissorRect.Intersect(rect);
    }
    if (r_sortInteractions.GetBool()) {
      // Only the surface chains are sorted; the shadow chains keep the order in which they were
      // built.
      R_SortLightChain(light->interactions);
      R_SortLightChain(light->directInteractions);
      R_SortLightChain(light->translucentInteractions);
      R_SortLightChain(light->maskedInteractions);
    }
  }
}
