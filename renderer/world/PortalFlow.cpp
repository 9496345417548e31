// The view's flow through portals: from the view's area through every portal it can see,
// narrowing the clipping planes and the screen rectangle at each, handing every area's entities
// and lights to the view with the rectangle they are seen through. Portals fade out with
// distance and are culled once fully faded.
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "corelib/geometry/Winding.h"
#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "renderer/Material.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/Culling.h"
#include "renderer/frontend/DrawSurfaces.h"
#include "renderer/model/RenderModel.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/frontend/ViewDef.h"
#include "renderer/frontend/ViewLights.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

kyCVar r_forceDistancePortalCull("r_forceDistancePortalCull", "0", CVF_FLOAT | CVF_STATIC, "");
kyCVar r_debugEntityRefs("r_debugEntityRefs", "-1", CVF_INTEGER | CVF_STATIC, "");

namespace {

// The square root of a squared distance by the reciprocal square-root estimate with one Newton
// step, as the fade has always been computed.
float FastLength(float sq) {
  int32_t bits;
  std::memcpy(&bits, &sq, 4);
  bits = 0x5f3759df - (bits >> 1);
  float y;
  std::memcpy(&y, &bits, 4);
  y = y * (1.5f - 0.5f * sq * y * y);
  return sq * y;
}

bool AnyPointCloser(const kyWinding& w, const kyVec3& origin, float limit) {
  for (int i = 0; i < w.GetNumPoints(); i++) {
    if ((w[i].ToVec3() - origin).LengthSqr() < limit * limit) return true;
  }
  return false;
}

}  // namespace

bool kyRenderWorldLocal::PortalDistanceCulled(const areaPortal_t* p) {
  const viewDef_t* view = R_GetCurrentView();
  const interAreaPortal_t* dp = p->doublePortal;
  const float scale = view->renderView.fovX * 0.011111111f;
  if (r_forceDistancePortalCull.GetFloat() > 0.0f) {
    const float limit = r_forceDistancePortalCull.GetFloat() * p->w->GetArea() / scale;
    return !AnyPointCloser(*p->w, view->viewOrigin, limit);
  }
  const int stamp = renderSystemLocal.viewCount;
  // A portal its occlusion test found hidden is culled, and drawn as fully faded.
  if (dp->occlusionTestHandle != -1 && !OcclusionTestVisible(dp->occlusionTestHandle)) {
    if (portalFades) {
      portalFadeState_t& fade = portalFades[dp - doublePortals];
      fade.frameStamp = stamp;
      fade.targetPortal = static_cast<int>(dp - doublePortals);
      fade.fade = 1.0f;
      fade.culled = 1;
    }
    return true;
  }
  if (dp->fadeDistance <= 0 || !portalFades) return false;
  portalFadeState_t& fade = portalFades[dp - doublePortals];
  // A second test in the same view gives the first answer.
  if (fade.frameStamp == stamp) return fade.culled != 0;
  fade.frameStamp = stamp;
  fade.culled = 0;
  const int target = static_cast<int>(dp - doublePortals);
  const float limit = dp->fadeDistance / scale;
  if (!AnyPointCloser(*p->w, view->viewOrigin, limit)) {
    fade.targetPortal = target;
    fade.fade = 1.0f;
    fade.culled = 1;
    return true;
  }
  const float h = FastLength((view->viewOrigin - dp->center).LengthSqr()) * scale / dp->fadeDistance;
  float f = h < 0.0f ? 0.0f : h > 1.0f ? 1.0f : 4.0f * h - 3.0f;
  if (f < 0.0f) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
  fade.targetPortal = f > 0.0f ? target : -1;
  fade.fade = f;
  return false;
}

// In line where the flow sees through a portal, for the portals that are never culled.
inline bool kyRenderWorldLocal::PortalMayBeCulled(const areaPortal_t* p) const {
  const interAreaPortal_t* dp = p->doublePortal;
  return dp->occlusionTestHandle != -1 || (dp->fadeDistance > 0 && portalFades) || dp->fogLight ||
         r_forceDistancePortalCull.GetFloat() > 0.0f;
}

bool kyRenderWorldLocal::PortalFogCulled(const areaPortal_t* p) {
  const kyRenderLightLocal* fog = p->doublePortal->fogLight;
  if (!fog) return false;
  const viewDef_t* view = R_GetCurrentView();
  float scale = -0.001f;
  const kyMaterial* material = fog->lightMaterial;
  const materialStage* stage = material ? material->GetStage(0) : nullptr;
  if (stage && stage->colorVector) {
    fogRegisters.resize(static_cast<size_t>(material->GetNumRegisters()));
    R_EvaluateExpression(material, fogRegisters.data(), fog->record.shaderParms, view->timeSeconds,
                         view->globalShaderParms, nullptr, 0);
    const float v = fogRegisters[stage->colorVector->registers[3]];
    if (v > 1.0f) scale = -0.5f / v;
  }
  // The row of the world-to-eye matrix that gives eye-space depth (negative ahead of the eye).
  const float* m = view->worldEntity.modelViewMatrix;
  for (int i = 0; i < p->w->GetNumPoints(); i++) {
    const kyVec3 q = (*p->w)[i].ToVec3();
    if (scale * (m[2] * q.x + m[6] * q.y + m[10] * q.z + m[14]) < 0.5f) return false;
  }
  return true;
}

kyScreenRect kyRenderWorldLocal::WindingScreenRect(const kyWinding& w) const {
  return R_ViewScreenRect(*R_GetCurrentView(), w.Points(), w.GetNumPoints());
}

void kyRenderWorldLocal::AddEntityToView(kyRenderEntityLocal* def, const portalClipStack_t& ps) {
  const viewGather_t& g = gather;
  viewEntity_t* v = def->viewEntity;
  // Once added in this view an entity is not tested again: every further area it is seen in only
  // widens its scissor.
  if (def->viewCount != g.viewCount || !v) {
    // Its view entity's size depends on the model's surfaces: asked for before the tests.
    if (def->record.model) __builtin_prefetch(def->record.model);
    if (def->viewCount != g.viewCount) {
      if (!g.skipSuppress) {
        const uint16_t suppress = def->record.viewFilters[0];
        const uint16_t allow = def->record.viewFilters[3];
        if (suppress && (suppress == g.viewId || (g.viewId == 0xfffe && suppress >= 0xfffe))) return;
        if ((allow && allow != g.viewId) || (!allow && g.onlyInView)) return;
      }
      // Its visible-distance window and imposter state admit it.
      if (!R_EntityVisibleForView(def)) return;
      if (g.entityCulling && R_CullLocalBoxByPlanes(def->areaBounds, def->localToWorld, ps.planes, ps.numPlanes)) return;
    }
    v = R_ViewEntityForDef(def);
  }
  if (def->record.overrideCubeMap) {
    v->ambientCubeMap = def->record.overrideCubeMap;
    v->environmentImage = nullptr;
  } else {
    v->ambientCubeMap = def->ambientCubeMap;
    v->environmentImage = def->environmentImage;
  }
  def->flowViewCount = g.viewCount;
  v->scissorRect.Union(ps.rect);
}

bool kyRenderWorldLocal::LightCulledByPortals(const kyRenderLightLocal* light, const portalClipStack_t& ps) const {
  const int mode = gather.lightCulling;
  if (mode == 0) return false;
  const int numPlanes = ps.numPlanes - 1;  // the portal's own plane takes no part
  if (mode == 1) {
    const triSurface_t* tri = light->frustumTris;
    if (!tri || tri->numVerts == 0) return true;
    for (int p = 0; p < numPlanes; p++) {
      int i = 0;
      while (i < tri->numVerts && ps.planes[p].Distance(tri->verts[i].position) >= 0.0f) i++;
      if (i == tri->numVerts) return true;
    }
    return false;
  }
  kyGrowingWinding w;
  for (int f = 0; f < 6; f++) {
    const kyWinding* face = light->frustumFaces[f];
    if (!face || light->frustumPlanes[f].Distance(gather.view->viewOrigin) > 0.0f) continue;
    R_CopyWinding(w, *face);
    bool empty = false;
    for (int p = 0; p < numPlanes && !empty; p++) empty = !w.ClipInPlace(-ps.planes[p], 0.1f);
    if (!empty) return false;
  }
  return true;
}

void kyRenderWorldLocal::AddAreaLightsToView(worldArea_t& area, const portalClipStack_t& ps) {
  for (const areaLink* ref = area.lightRefs.inAreaNext; ref != &area.lightRefs; ref = ref->inAreaNext) {
    kyRenderLightLocal* light = ref->light;
    if (gather.singleLight >= 0 && gather.singleLight != light->index) continue;
    if (gather.lightCulling > 2 && !(light->record.flags & LIGHTFLAG_NO_SHADOWS) && light->areaNum >= 0 &&
        light->areaNum < numPortalAreas && !gather.view->connectedAreas[light->areaNum]) {
      continue;
    }
    if (LightCulledByPortals(light, ps)) continue;
    viewLight_t* v = R_ViewLightForDef(light);
    v->scissorRect.Union(ps.rect);
    v->fade = 1.0f;
  }
}

namespace {

// The effect's view filters let it into the current view: its suppress identifier is not the
// view's, and it names the view as allowed, or names none while the view is not limited to the
// items allowed in it.
bool EffectPassesViewFilters(const woRenderEffectLocal* def, const kyRenderWorldLocal::viewGather_t& g) {
  if (g.skipSuppress) return true;
  const uint16_t suppress = def->record.viewFilters[0];
  const uint16_t allow = def->record.viewFilters[1];
  if (suppress && suppress == g.viewId) return false;
  if (allow ? allow != g.viewId : g.onlyInView) return false;
  return true;
}

}  // namespace

void kyRenderWorldLocal::AddAreaEffectsToView(worldArea_t& area, const portalClipStack_t& ps) {
  for (const areaLink* ref = area.effectRefs.inAreaNext; ref != &area.effectRefs; ref = ref->inAreaNext) {
    woRenderEffectLocal* def = ref->effect;
    if (!EffectPassesViewFilters(def, gather)) continue;
    if (gather.entityCulling && R_CullLocalBoxByPlanes(def->effectBounds, def->localToWorld, ps.planes, ps.numPlanes)) {
      continue;
    }
    viewEntity_t* v = R_ViewEntityForEffect(def);
    if (!v) continue;
    if (!v->ambientCubeMap || (area.ambientCubeMap && !area.ambientCubeMap->indoors)) {
      v->ambientCubeMap = area.ambientCubeMap;
    }
    v->scissorRect.Union(ps.rect);
  }
}

// Effects placed in the cull sectors rather than in areas: a sector one of whose areas the view
// reached, and whose box the frustum does not cull, adds every effect it holds over the whole
// view.
void kyRenderWorldLocal::AddCullSectorEffectsToView() {
  viewDef_t* view = R_GetCurrentView();
  if (!cullSectors || view->entitiesOnly) return;
  const int stamp = renderSystemLocal.viewCount;
  const kyScreenRect scissor = R_ScreenRect(view->scissor);
  for (int i = 0; i < numCullSectors; i++) {
    cullSector_t& sector = cullSectors[i];
    if (!sector.effectRefs || sector.viewCount != stamp) continue;
    if (R_CullWorldBox(sector.bounds, view->numFrustumPlanes, view->frustum)) continue;
    sector.frustumCount = stamp;
    for (const cullSectorRef_t* ref = sector.effectRefs; ref; ref = ref->next) {
      if (!EffectPassesViewFilters(ref->effect, gather)) continue;
      viewEntity_t* v = R_ViewEntityForEffect(ref->effect);
      if (!v) continue;
      v->scissorRect = scissor;
      v->ambientCubeMap = ref->ambientCubeMap;
    }
  }
}

__attribute__((always_inline)) inline void kyRenderWorldLocal::AddAreaEntityRefs(const worldArea_t& area,
                                                                                  const portalClipStack_t& ps) {
  const int viewCount = gather.viewCount;
  for (const areaLink* ref = area.entityRefs.inAreaNext; ref != &area.entityRefs; ref = ref->inAreaNext) {
    kyRenderEntityLocal* def = ref->entity;
    // Added by this flow already: its environment is set, and only its scissor grows.
    if (def->flowViewCount == viewCount) {
      def->viewEntity->scissorRect.Union(ps.rect);
    } else {
      AddEntityToView(def, ps);
    }
  }
}

void kyRenderWorldLocal::AddAreaRefsToView(int areaNum, const portalClipStack_t& ps) {
  const viewGather_t& g = gather;
  worldArea_t& area = portalAreas[areaNum];
  const bool again = area.viewCount == g.viewCount;  // entered already in this view
  if (again && areaNum == g.view->areaNum) return;
  area.viewCount = g.viewCount;
  if (g.singleEntity >= 0 || g.debugEntityRefs != -1) {
    AddAreaEntitiesToView(areaNum, ps);
  } else {
    AddAreaEntityRefs(area, ps);
  }
  if (g.entitiesOnly) return;
  // An area of entities alone keeps its light and effect rings' lines out of the flow.
  if (area.mayHoldRefs & 1) {
    if (area.lightRefs.RingEmpty()) {
      area.mayHoldRefs &= ~1;
    } else {
      AddAreaLightsToView(area, ps);
    }
  }
  if (area.mayHoldRefs & 2) {
    if (area.effectRefs.RingEmpty()) {
      area.mayHoldRefs &= ~2;
    } else {
      AddAreaEffectsToView(area, ps);
    }
  }
  if (again) return;  // its cull sectors are reached already
  // The cells are stamped once the flow is done (StampReachedCullSectors); a grid of more cells
  // than the bits hold is stamped through the links.
  gather.cullSectorsReached |= area.cullSectorBits;
  if (numCullSectors > 64) {
    for (const areaLink* ref = area.cullSectorLinks.inAreaNext; ref != &area.cullSectorLinks; ref = ref->inAreaNext) {
      ref->cullSector->viewCount = g.viewCount;
    }
  }
}

void kyRenderWorldLocal::StampReachedCullSectors() {
  viewGather_t& g = gather;
  for (uint64_t bits = g.cullSectorsReached; bits; bits &= bits - 1) {
    const int sector = __builtin_ctzll(bits);
    if (sector < numCullSectors) cullSectors[sector].viewCount = g.viewCount;
  }
  g.cullSectorsReached = 0;
}

// The area's entities under r_singleEntity and r_debugEntityRefs.
void kyRenderWorldLocal::AddAreaEntitiesToView(int areaNum, const portalClipStack_t& ps) {
  const viewGather_t& g = gather;
  worldArea_t& area = portalAreas[areaNum];
  const int single = g.singleEntity;
  const int debugRefs = g.debugEntityRefs;
  const bool drawRefs = single < 0 && (debugRefs == -2 || debugRefs == areaNum ||
                                       (debugRefs == -3 && areaNum == g.view->areaNum));
  for (const areaLink* ref = area.entityRefs.inAreaNext; ref != &area.entityRefs; ref = ref->inAreaNext) {
    kyRenderEntityLocal* def = ref->entity;
    if (single >= 0 && def->index != single) continue;
    if (drawRefs) {
      const renderEntity_t& r = def->record;
      DebugBounds(kyVec4(1, 0, 0, 1), def->areaBounds, kyVec3(r.origin[0], r.origin[1], r.origin[2]), kyMat3(r.axis),
                  0);
    }
    AddEntityToView(def, ps);
  }
}

__attribute__((always_inline)) inline void kyRenderWorldLocal::EnterViewArea(int areaNum,
                                                                              const portalClipStack_t& element) {
  flowEntries++;
  viewGather_t& g = gather;
  worldArea_t& area = portalAreas[areaNum];
  // In a plain gather, with no light or effect ring the flow reads here, all an entry does is at
  // the area's entities and its cull-sector bits: that is done here rather than
  // through the whole gathering. The view's own area gave all it had at its first entry.
  if (g.plainAreas && !(area.mayHoldRefs && !g.entitiesOnly)) {
    // Whether the area was entered before follows no pattern a branch could learn: it is asked
    // only with the view's own area, which is nearly never entered again, and the cull-sector
    // bits taken again change nothing.
    const bool again = area.viewCount == g.viewCount;
    if (!(again & (areaNum == g.view->areaNum))) {
      area.viewCount = g.viewCount;
      AddAreaEntityRefs(area, element);
      if (!g.entitiesOnly) g.cullSectorsReached |= area.cullSectorBits;
    }
  } else {
    AddAreaRefsToView(areaNum, element);
  }
  kyScreenRect& rect = areaScreenRect[areaNum];
  if (rect.IsEmpty()) {
    rect = element.rect;
  } else {
    rect.Union(element.rect);
  }
}

int R_ClipBehindPlane(const kyVec5* p, const double* dists, int n, const kyPlane& plane, kyVec5* out) {
  // The clip keeps the front of the negated plane: a point unless its distance here is above 0, and
  // a crossing on each edge whose ends lie strictly on either side. Crossings of an axial plane are
  // put exactly on it.
  int snapAxes[3];
  float snapTo[3];
  int numSnaps = 0;
  for (int k = 0; k < 3; k++) {
    const float component = plane[k];
    uint32_t bits;
    std::memcpy(&bits, &component, 4);
    if ((bits & 0x7fffffffu) == 0x3f800000u) {  // 1 or -1
      snapAxes[numSnaps] = k;
      snapTo[numSnaps++] = bits >> 31 ? plane.d : -plane.d;
    }
  }
  // The crossing on an edge, from its end within the plane, so both windings sharing the edge get
  // the same point; the ratio of the negated distances is that of the distances.
  auto crossing = [&](int i, int j) {
    const bool fromI = dists[i] < 0.0;
    const kyVec5& from = fromI ? p[i] : p[j];
    const kyVec5& to = fromI ? p[j] : p[i];
    const double dFrom = fromI ? dists[i] : dists[j], dTo = fromI ? dists[j] : dists[i];
    const float t = static_cast<float>(dFrom / (dFrom - dTo));
    kyVec5 mid(from.x + t * (to.x - from.x), from.y + t * (to.y - from.y), from.z + t * (to.z - from.z),
               from.s + t * (to.s - from.s), from.t + t * (to.t - from.t));
    for (int k = 0; k < numSnaps; k++) mid[snapAxes[k]] = snapTo[k];
    return mid;
  };
  if (n >= 2 && n <= 64) {
    // The sides as bit masks: an edge crosses where its ends lie strictly on either side.
    uint64_t beyond = 0, within = 0;
    int i = 0;
#if defined(__SSE2__)
    const __m128d zero = _mm_setzero_pd();
    for (; i + 2 <= n; i += 2) {
      const __m128d d = _mm_loadu_pd(dists + i);
      beyond |= static_cast<uint64_t>(_mm_movemask_pd(_mm_cmpgt_pd(d, zero))) << i;
      within |= static_cast<uint64_t>(_mm_movemask_pd(_mm_cmplt_pd(d, zero))) << i;
    }
#endif
    for (; i < n; i++) {
      beyond |= static_cast<uint64_t>(dists[i] > 0.0) << i;
      within |= static_cast<uint64_t>(dists[i] < 0.0) << i;
    }
    const uint64_t beyondNext = (beyond >> 1) | ((beyond & 1) << (n - 1));
    const uint64_t withinNext = (within >> 1) | ((within & 1) << (n - 1));
    const uint64_t crosses = (within & beyondNext) | (beyond & withinNext);
    const uint64_t afterFirst = crosses & (crosses - 1);
    if (afterFirst != 0 && (afterFirst & (afterFirst - 1)) == 0) {
      // A part cut once on each side, the common case: the points up to each crossing written in
      // turn and counted when kept, so which are kept takes no branch, and the crossing after them.
      const int first = __builtin_ctzll(crosses), second = __builtin_ctzll(afterFirst);
      int count = 0;
      i = 0;
      for (; i <= first; i++) {
        out[count] = p[i];
        count += !(beyond >> i & 1);
      }
      out[count++] = crossing(first, first + 1);
      for (; i <= second; i++) {
        out[count] = p[i];
        count += !(beyond >> i & 1);
      }
      out[count++] = crossing(second, second + 1 == n ? 0 : second + 1);
      for (; i < n; i++) {
        out[count] = p[i];
        count += !(beyond >> i & 1);
      }
      return count;
    }
  }
  const int budget = n + 4;
  int count = 0;
  for (int i = 0; i < n; i++) {
    const int j = i + 1 == n ? 0 : i + 1;
    const double di = dists[i], dj = dists[j];
    if (!(di > 0.0)) {
      out[count < budget ? count : budget] = p[i];
      count++;
    }
    if ((di < 0.0 && dj > 0.0) || (di > 0.0 && dj < 0.0)) {
      out[count < budget ? count : budget] = crossing(i, j);
      count++;
    }
  }
  return count < budget ? count : budget;
}

int kyRenderWorldLocal::SeeThroughPortal(const areaPortal_t* p, const kyVec3& origin, const portalClipStack_t& top,
                                         kyWinding& w, const kyWinding*& seen) {
  if (p->doublePortal->blockingBits & PS_BLOCK_VIEW) return 0;
  const float d = p->plane.Distance(origin);
  if (d < -0.1f) return 0;
  if (d < 1.0f || !(p->doublePortal->flags & PORTAL_VIS)) return 1;
  // Each plane sides the points of the part seen so far as its clip would (distances in double):
  // with no point beyond it the clip leaves the part as it is, so the part is clipped only at the
  // planes that cut it, from the distances just taken; with no point within it the clip empties
  // it. The part lives in two local buffers in turn and reaches w only at the end; one that could
  // outgrow them goes on in w.
  constexpr int ROOM = MAX_POINTS_ON_WINDING + 32;
  static_assert(ROOM <= R_SIDE_MAX_POINTS && ROOM % 4 == 0, "the sides of a part fit in dists");
  kyVec5 parts[2][ROOM];
  double dists[ROOM];
  const kyWinding& portal = *p->w;
  const kyVec5* points = portal.Points();
  int n = portal.GetNumPoints();
  int plane = 0;
  bool clipped = false;
  if (R_ClipPartInLanes && n > 0 && n <= R_LANE_PART_POINTS) {
    // A part clipped in lanes is written straight into w.
    w.SetPointCount(R_LANE_PART_POINTS);
    if (w.GetNumPoints() == R_LANE_PART_POINTS) {
      kyVec5* lanes = &w[0];
      n = R_ClipPartInLanes(points, n, top.planes, top.numPlanes, lanes, plane, clipped);
      if (n == 0) return 0;
      if (clipped) points = lanes;
      if (plane == top.numPlanes) {
        seen = &portal;
        if (clipped) {
          w.SetPointCount(n);
          seen = &w;
        }
        return PortalMayBeCulled(p) && (PortalDistanceCulled(p) || PortalFogCulled(p)) ? 0 : 2;
      }
    }
  }
  // The planes that leave the part whole are passed over together, up to one that cuts it.
  while (plane < top.numPlanes && n + 5 <= ROOM) {
    bool within = true;
    plane += R_FirstCuttingPlane(points, n, top.planes + plane, top.numPlanes - plane, dists, within);
    if (plane == top.numPlanes) break;
    if (!within) return 0;
    kyVec5* out = parts[points == parts[0] ? 1 : 0];
    n = R_ClipBehindPlane(points, dists, n, top.planes[plane], out);
    points = out;
    clipped = true;
    plane++;
  }
  seen = &portal;
  if (clipped || plane < top.numPlanes) {
    w.SetPointCount(n);
    // A winding that cannot hold the part (one of fixed size, which has warned) gets nothing
    // written past its storage: the portal is passed as if unclipped, which hides nothing.
    if (w.GetNumPoints() != n) return 1;
    for (int i = 0; i < n; i++) w[i] = points[i];
    seen = &w;
  }
  for (; plane < top.numPlanes; plane++) {
    const kyPlane& pl = top.planes[plane];
    const double a = pl.a, b = pl.b, c = pl.c, dd = pl.d;
    bool beyond = false, within = false;
    for (int k = 0; k < w.GetNumPoints(); k++) {
      const kyVec5& q = w[k];
      const double dk = a * q.x + b * q.y + c * q.z + dd;
      beyond |= dk > 0.0;
      within |= dk < 0.0;
    }
    if (!within) return 0;
    if (beyond && !w.ClipInPlace(-pl, 0.0f)) return 0;
  }
  if (PortalMayBeCulled(p) && (PortalDistanceCulled(p) || PortalFogCulled(p))) return 0;
  return 2;
}

__attribute__((always_inline)) inline int kyRenderWorldLocal::SeeThroughPortalOnScreen(
    const areaPortal_t* p, uint8_t sees, const kyVec3& origin, const portalClipStack_t& top,
    const screenRectView_t& screen, clipPartOnScreen_t clipOnScreen, const kyScreenRect& bounds, kyWinding& w,
    kyScreenRect& rect, int& numPoints) {
  if (clipOnScreen) {
    // The search over the areas passed over the portals closed for view or the origin is behind,
    // and told this view's exits passed unclipped and those that may be culled.
    if (sees & FLOW_EXIT_WHOLE) return 1;
    // The part goes from the lanes to the screen and the pool; only one the lanes cannot hold, or
    // that would outgrow them, goes the way of a winding, from the start.
    const kyWinding& portal = *p->w;
    kyVec3* room = ViewFlowPointRoom(R_LANE_PART_POINTS + 8);
    const int count =
        clipOnScreen(portal.Points(), portal.GetNumPoints(), top.planes, top.numPlanes, screen, bounds, room, rect);
    if (count == 0) return 0;
    if (count > 0) {
      if ((sees & FLOW_EXIT_MAY_CULL) && (PortalDistanceCulled(p) || PortalFogCulled(p))) return 0;
      numPoints = count;
      return 2;
    }
  }
  const kyWinding* part = nullptr;
  const int seen = SeeThroughPortal(p, origin, top, w, part);
  if (seen == 2) {
    // The points are written at the pool's end as the rectangle reads them.
    const int count = part->GetNumPoints() < MAX_POINTS_ON_WINDING ? part->GetNumPoints() : MAX_POINTS_ON_WINDING;
    kyVec3* room = ViewFlowPointRoom(count + 8);
    rect = R_PointsScreenRect(screen, part->Points(), part->GetNumPoints(), room, count);
    rect.Intersect(bounds);
    numPoints = count;
  }
  return seen;
}

void kyRenderWorldLocal::GrowViewFlowPoints(int count) {
  viewFlowPoints.resize((static_cast<size_t>(viewFlowPointCount) + static_cast<size_t>(count)) * 2);
  viewFlowPointRoom = static_cast<int32_t>(viewFlowPoints.size());
}

namespace {

// The lines of an entity's def that its first entry in a view reads: the admission tests, the
// placement its view entity is made from, and the marks of the view that made it.
inline void PrefetchFlowEntity(const kyRenderEntityLocal* def) {
  const renderEntity_t& r = def->record;
  __builtin_prefetch(&def->flowViewCount);
  __builtin_prefetch(&r.viewFilters);
  __builtin_prefetch(&r.model);
  __builtin_prefetch(&r.origin);
  __builtin_prefetch(&r.axis[2]);
  __builtin_prefetch(&r.soundEmitter);
  __builtin_prefetch(&r.maxVisibleDistance);
  __builtin_prefetch(&r.overrideCubeMap);
  __builtin_prefetch(&def->localToWorld[0]);
  __builtin_prefetch(&def->localToWorld[15]);
  __builtin_prefetch(&def->areaBounds);
  __builtin_prefetch(&def->ambientCubeMap);
}

}  // namespace

void kyRenderWorldLocal::DeliverViewCone(int areaNum, const areaPortal_t* portal, int firstPoint, int numPoints,
                                         kyScreenRect rect) {
  for (int c = viewFlowHeads[areaNum]; c >= 0; c = viewFlowCones[c].next) {
    flowCone_t& cone = viewFlowCones[c];
    if (cone.portal != portal) continue;
    WidenViewCone(cone, portal, firstPoint, numPoints, rect);
    return;
  }
  AddViewCone(areaNum, portal, firstPoint, numPoints, rect);
}

void kyRenderWorldLocal::WidenViewCone(flowCone_t& cone, const areaPortal_t* portal, int firstPoint, int numPoints,
                                       kyScreenRect rect) {
  if (cone.rect.IsEmpty()) {
    cone.rect = rect;
  } else if (!rect.IsEmpty()) {
    cone.rect.Union(rect);
  }
  if (!portal) return;  // the view's own planes: nothing to widen
  // The hull of both parts, written straight into the pool past the points just written (if they
  // were), which it reads where they lie; the room it passes over stays free.
  const int start = viewFlowPointCount + (firstPoint == viewFlowPointCount ? numPoints : 0);
  ViewFlowPointRoom(start - viewFlowPointCount + cone.numPoints + numPoints);
  kyVec3* pool = viewFlowPoints.data();
  int count = R_PortalPlaneHull(portal->hullAxes, pool + cone.firstPoint, cone.numPoints, pool + firstPoint, numPoints,
                                pool + start);
  if (count < 0) {
    // No hull of both parts (too many points, or NaNs): the whole portal holds both.
    count = portal->w->GetNumPoints();
    ViewFlowPointRoom(start - viewFlowPointCount + count);
    kyVec3* room = viewFlowPoints.data() + start;
    for (int i = 0; i < count; i++) room[i] = (*portal->w)[i].ToVec3();
  }
  cone.firstPoint = start;
  cone.numPoints = count;
  viewFlowPointCount = start + count;
}

__attribute__((always_inline)) inline int32_t kyRenderWorldLocal::AddViewCone(int areaNum, const areaPortal_t* portal, int firstPoint, int numPoints,
                                        kyScreenRect rect) {
  // Written where it lies, field by field: a copy made on the stack first would be read back
  // whole before its parts' stores have landed.
  const int32_t index = viewFlowConeCount++;
  flowCone_t& cone = viewFlowCones[static_cast<size_t>(index)];
  cone.portal = portal;
  cone.rect = rect;
  // Points just written at the pool's end become the cone's; a range already in use is shared, as
  // no range is ever written again.
  cone.firstPoint = firstPoint;
  cone.numPoints = numPoints;
  if (firstPoint == viewFlowPointCount) viewFlowPointCount += numPoints;
  cone.next = viewFlowHeads[areaNum];
  viewFlowHeads[areaNum] = index;
  return index;
}

void kyRenderWorldLocal::ReachViewAreas(const kyVec3& origin, int start, uint8_t* connected) {
  const size_t n = static_cast<size_t>(numPortalAreas);
  const int32_t* exitStart = AreaExitStarts();
  // Every list is written through a plain pointer into room for the most it can hold (each area
  // is reached, and flooded, once; each exit is looked at once), so no write checks its room and
  // none makes the others be read again through the bytes of connected.
  if (viewFlowIndegree.size() < n) {
    viewFlowIndegree.resize(n);
    viewFlowHeads.resize(n);
    viewFlowExitsOf.resize(n);
    viewFlowMarks.resize(n);
    viewFlowOrder.resize(n);
    viewFlowSorted.resize(n + 1);
    viewFlowStack.resize(n);
  }
  if (viewFlowExits.size() < areaExits.size()) {
    viewFlowExits.resize(areaExits.size());
    viewFlowExitInto.resize(areaExits.size());
  }
  const areaExit_t* areaExit = areaExits.data();
  const interAreaPortal_t* dps = doublePortals;
  int32_t* marks = viewFlowMarks.data();
  int32_t* indegree = viewFlowIndegree.data();
  flowExits_t* exitsOf = viewFlowExitsOf.data();
  const int mark = ++flowCount;
  int* reached = viewFlowOrder.data();
  flowExit_t* exits = viewFlowExits.data();
  int32_t* exitInto = viewFlowExitInto.data();
  // The parts of PortalMayBeCulled that hold for the whole view; each exit adds its portal's.
  const bool fades = portalFades != nullptr;
  const bool forcedCull = r_forceDistancePortalCull.GetFloat() > 0.0f;
  int* stack = viewFlowStack.data();
  int numReached = 0, numExits = 0, numStacked = 0;
  // Without the connected areas to find, their marks go to scratch bytes and the search from
  // what they stack is not made.
  const bool findConnected = connected != nullptr;
  if (!findConnected) {
    if (viewFlowScratch.size() < n) viewFlowScratch.resize(n);
    connected = viewFlowScratch.data();
  }
  marks[start] = mark;
  indegree[start] = 0;
  reached[numReached++] = start;
  for (int i = 0; i < numReached; i++) {
    const int a = reached[i];
    const int first = numExits;
    for (int e = exitStart[a]; e < exitStart[a + 1]; e++) {
      const areaExit_t& x = areaExit[e];
      const interAreaPortal_t& dp = dps[x.doublePortal];
      if (dp.blockingBits & PS_BLOCK_VIEW) continue;
      const int into = x.intoArea;
      const float d = x.plane.Distance(origin);
      if (!(d >= -0.1f)) {
        // Not passable, but open for view: where the search for the connected areas goes on.
        if (!connected[into]) {
          connected[into] = 1;
          stack[numStacked++] = into;
        }
        continue;
      }
      connected[into] = 1;
      // What the flow's see-through test asks of the exit whatever the cone: the same for every
      // cone that looks through it in this view. Taken without a branch on each portal's state.
      const bool whole = (d < 1.0f) | !(dp.flags & PORTAL_VIS);
      const bool mayCull = (dp.occlusionTestHandle != -1) | ((dp.fadeDistance > 0) & fades) |
                           (dp.fogLight != nullptr) | forcedCull;
      exits[numExits] = flowExit_t{
          x.portal, -1, static_cast<uint8_t>((whole ? FLOW_EXIT_WHOLE : 0) | (mayCull ? FLOW_EXIT_MAY_CULL : 0))};
      exitInto[numExits++] = into;
      if (marks[into] != mark) {
        marks[into] = mark;
        indegree[into] = 0;
        reached[numReached++] = into;
      }
      indegree[into]++;
    }
    exitsOf[a] = flowExits_t{first, numExits - first};
  }
  viewFlowReached = numReached;
  if (!findConnected) return;
  // Every portal of an area reached has been looked at: the search goes on from the others.
  while (numStacked > 0) {
    const int a = stack[--numStacked];
    if (marks[a] == mark) continue;
    for (int e = exitStart[a]; e < exitStart[a + 1]; e++) {
      const areaExit_t& x = areaExit[e];
      if ((dps[x.doublePortal].blockingBits & PS_BLOCK_VIEW) || connected[x.intoArea]) continue;
      connected[x.intoArea] = 1;
      stack[numStacked++] = x.intoArea;
    }
  }
}

bool kyRenderWorldLocal::MergedViewFlow(const kyVec3& origin, const portalClipStack_t& first, bool reached) {
  const int start = R_GetCurrentView()->areaNum;
  if (!reached) ReachViewAreas(origin, start, nullptr);
  flowExit_t* exitList = viewFlowExits.data();
  const int32_t* exitInto = viewFlowExitInto.data();
  const flowExits_t* exitsOf = viewFlowExitsOf.data();
  int32_t* indegree = viewFlowIndegree.data();
  // Each area after every area that leads into it; a loop leaves areas out.
  if (indegree[start] != 0) return false;
  int* order = viewFlowSorted.data();
  size_t numSorted = 0;
  order[numSorted++] = start;
  // Which exit is an area's last way in follows no pattern: each is written past the sorted ones
  // and counted when it is (the room holds one more than every area).
  for (size_t i = 0; i < numSorted; i++) {
    const flowExits_t of = exitsOf[order[i]];
    for (int e = of.first; e < of.first + of.count; e++) {
      const int into = exitInto[e];
      order[numSorted] = into;
      numSorted += --indegree[into] == 0;
    }
  }
  if (numSorted != static_cast<size_t>(viewFlowReached)) return false;

  // An area holds at most one cone a portal into it, and the view's area one more.
  if (viewFlowCones.size() < areaExits.size() + 1) viewFlowCones.resize(areaExits.size() + 1);
  viewFlowConeCount = 0;
  viewFlowPointCount = 0;
  int32_t* heads = viewFlowHeads.data();
  for (size_t i = 0; i < numSorted; i++) heads[order[i]] = -1;
  DeliverViewCone(start, nullptr, 0, 0, first.rect);
  kyGrowingWinding w;
  portalClipStack_t element = first;
  screenRectView_t screen;
  R_PrepareScreenRect(*R_GetCurrentView(), screen, true);
  // The lane clip to the screen, when the processor and the view allow it, for the whole view.
  const clipPartOnScreen_t clipOnScreen = screen.spread ? R_ClipPartOnScreen : nullptr;
  // The next area's first entity and its portals' points are asked for while this area is
  // flowed. The rest of what an area's entry reads is near enough in the caches by then that
  // asking for it, or for anything further ahead, costs more than it saves.
  for (size_t i = 0; i < numSorted; i++) {
    const int a = order[i];
    if (i + 1 < numSorted) {
      const int ahead = order[i + 1];
      const worldArea_t& area = portalAreas[ahead];
      const areaLink* ref = area.entityRefs.inAreaNext;
      if (ref != &area.entityRefs) PrefetchFlowEntity(ref->entity);
      const flowExits_t of = exitsOf[ahead];
      for (int e = of.first; e < of.first + of.count; e++) {
        if (const kyWinding* portal = exitList[e].portal->w) __builtin_prefetch(portal->Points());
      }
    }
    // A part of an exit seen widens the cone that exit's parts made in the area it leads into,
    // which only this area's cones deliver to: no other cone there has that portal (a cone passed
    // on unclipped keeps a portal into an area before it). So it is found without a walk; the
    // search over the areas cleared every exit's.
    const flowExits_t of = exitsOf[a];
    for (int c = viewFlowHeads[a]; c >= 0; c = viewFlowCones[c].next) {
      // Read where it lies: the room for cones never moves, and what this cone delivers goes to
      // areas after this one (a portal back into its own area is a loop, which no sort passes).
      const flowCone_t& cone = viewFlowCones[c];
      if (!cone.portal) {
        element = first;
      } else {
        element.portal = cone.portal;
        element.numPlanes =
            R_PortalEdgePlanes(viewFlowPoints.data() + cone.firstPoint, cone.numPoints, origin, element.planes);
        element.planes[element.numPlanes++] = cone.portal->plane;
      }
      element.rect = cone.rect;
      EnterViewArea(a, element);
      for (int e = of.first; e < of.first + of.count; e++) {
        flowExit_t& exit = exitList[e];
        const areaPortal_t* p = exit.portal;
        kyScreenRect rect;
        int count = 0;
        const int seen =
            SeeThroughPortalOnScreen(p, exit.sees, origin, element, screen, clipOnScreen, cone.rect, w, rect, count);
        if (seen == 1) {
          DeliverViewCone(p->intoArea, cone.portal, cone.firstPoint, cone.numPoints, cone.rect);
        } else if (seen == 2) {
          // The points at the pool's end become the new cone's (what is written past them stays
          // free room).
          if (exit.cone >= 0) {
            WidenViewCone(viewFlowCones[exit.cone], p, viewFlowPointCount, count, rect);
          } else {
            exit.cone = AddViewCone(p->intoArea, p, viewFlowPointCount, count, rect);
          }
        }
      }
    }
  }
  return true;
}

void kyRenderWorldLocal::ViewPortalFlow(const kyVec3& origin, int numPlanes, const kyPlane* planes,
                                        bool areasReached) {
  viewDef_t* view = R_GetCurrentView();
  flowEntries = 0;
  portalClipStack_t first;
  first.portal = nullptr;
  first.rect = R_ScreenRect(view->scissor);
  first.serial = ++flowSerial;
  first.numPlanes = numPlanes < 21 ? numPlanes : 21;
  for (int i = 0; i < first.numPlanes; i++) first.planes[i] = planes[i];
  if (view->areaNum < 0) {
    for (int i = 0; i < numPortalAreas; i++) {
      areaScreenRect[i] = first.rect;
      AddAreaRefsToView(i, first);
    }
    return;
  }
  for (int i = 0; i < numPortalAreas; i++) areaScreenRect[i].Clear();
  if (pruneFlows && MergedViewFlow(origin, first, areasReached)) return;

  // Every path, as far as the portals allow. An area entered again under the planes and rectangle
  // it was flowed under already adds nothing new and is not flowed again.
  const std::vector<portalClipStack_t>& path = viewFlowPath;
  auto enter = [&](int areaNum) {
    const portalClipStack_t& top = path.back();
    worldArea_t& area = portalAreas[areaNum];
    if (pruneFlows && area.flowSerial == top.serial) return false;
    area.flowSerial = top.serial;
    EnterViewArea(areaNum, top);
    return true;
  };
  kyGrowingWinding w;
  auto step = [&](const areaPortal_t* p, const portalClipStack_t& top, portalClipStack_t& next) {
    const kyWinding* part = nullptr;
    const int seen = SeeThroughPortal(p, origin, top, w, part);
    if (seen == 0) return false;
    if (seen == 1) {
      next = top;
      return true;
    }
    next.rect = WindingScreenRect(*part);
    next.rect.Intersect(top.rect);
    next.serial = ++flowSerial;
    next.numPlanes = R_PortalEdgePlanes(*part, origin, next.planes);
    next.planes[next.numPlanes++] = p->plane;
    return true;
  };
  WalkPortals(viewFlowPath, viewFlowFrames, view->areaNum, first, enter, step);
}

void kyRenderWorldLocal::BeginViewGather() {
  viewGather_t& g = gather;
  g.view = R_GetCurrentView();
  g.viewCount = renderSystemLocal.viewCount;
  g.singleEntity = r_singleEntity.GetInteger();
  g.singleLight = r_singleLight.GetInteger();
  g.debugEntityRefs = r_debugEntityRefs.GetInteger();
  g.lightCulling = r_useLightCulling.GetInteger();
  g.viewId = g.view->renderView.viewId;
  g.onlyInView = (g.view->renderView.flags & RENDERVIEW_FLAG_ONLY_IN_VIEW) != 0;
  g.skipSuppress = r_skipSuppress.GetBool();
  g.entityCulling = r_useEntityCulling.GetBool();
  g.entitiesOnly = g.view->entitiesOnly;
  g.plainAreas = g.singleEntity < 0 && g.debugEntityRefs == -1 && numCullSectors <= 64;
  g.cullSectorsReached = 0;
}

void kyRenderWorldLocal::GatherViewRefs() {
  viewDef_t* view = R_GetCurrentView();
  BeginViewGather();
  view->viewEntitys = nullptr;
  view->viewLights = nullptr;
  const bool noPortals = (view->renderView.flags & RENDERVIEW_FLAG_NO_PORTALS) || !r_usePortals.GetBool();
  view->areaNum = noPortals ? -1 : PointInArea(view->initialViewAreaOrigin);

  const int n = numPortalAreas > 0 ? numPortalAreas : 1;
  view->connectedAreas = static_cast<uint8_t*>(R_FrameAlloc(n, "renderer/RenderWorld_portals", 1321));
  // The merged flow's search over the areas the origin can pass into also finds these.
  const bool singleArea = r_singleArea.GetBool();
  const bool areasReached = view->areaNum >= 0 && pruneFlows && !singleArea;
  if (view->areaNum < 0) {
    std::memset(view->connectedAreas, 1, n);
  } else if (areasReached) {
    std::memset(view->connectedAreas, 0, n);
    view->connectedAreas[view->areaNum] = 1;
    ReachViewAreas(view->viewOrigin, view->areaNum, view->connectedAreas);
  } else {
    std::memset(view->connectedAreas, 0, n);
    std::vector<int>& stack = boxFloodStack;
    stack.clear();
    view->connectedAreas[view->areaNum] = 1;
    stack.push_back(view->areaNum);
    while (!stack.empty()) {
      const int areaNum = stack.back();
      stack.pop_back();
      for (const areaPortal_t* p = portalAreas[areaNum].portals; p; p = p->next) {
        if ((p->doublePortal->blockingBits & PS_BLOCK_VIEW) || view->connectedAreas[p->intoArea]) continue;
        view->connectedAreas[p->intoArea] = 1;
        // Its record is read when it comes off the stack.
        __builtin_prefetch(&portalAreas[p->intoArea].portals);
        stack.push_back(p->intoArea);
      }
    }
  }

  if (!singleArea) {
    ViewPortalFlow(view->viewOrigin, view->numFrustumPlanes, view->frustum, areasReached);
  } else if (view->areaNum >= 0) {
    GatherSingleArea();
  }
  StampReachedCullSectors();
  AddCullSectorEffectsToView();
}

void kyRenderWorldLocal::GatherSingleArea() {
  viewDef_t* view = R_GetCurrentView();
  static int lastPrintedArea = -1;
  if (view->areaNum != lastPrintedArea) {
    lastPrintedArea = view->areaNum;
    common->Printf("entering portal area %i\n", view->areaNum);
  }
  portalClipStack_t ps;
  ps.portal = nullptr;
  ps.rect = R_ScreenRect(view->scissor);
  ps.serial = ++flowSerial;
  ps.numPlanes = view->numFrustumPlanes;
  for (int i = 0; i < ps.numPlanes; i++) ps.planes[i] = view->frustum[i];
  for (int i = 0; i < numPortalAreas; i++) areaScreenRect[i].Clear();
  areaScreenRect[view->areaNum] = ps.rect;
  AddAreaRefsToView(view->areaNum, ps);
}

void kyRenderWorldLocal::AddPortalSurfaces() {
  if (!culledPortalSurface || !fadedPortalSurface || !portalFades || !vertexCache) return;
  triSurface_t* culled = culledPortalSurface->geometry;
  triSurface_t* faded = fadedPortalSurface->geometry;
  if (!culled->ambientCache || !faded->ambientCache) return;
  for (triSurface_t* tri : {culled, faded}) {
    tri->ambientCache->needsRewrite = true;
    tri->numVerts = tri->numIndexes = 0;
  }
  const int stamp = renderSystemLocal.viewCount;
  for (int i = 0; i < numInterAreaPortals; i++) {
    const portalFadeState_t& fade = portalFades[i];
    if (fade.frameStamp != stamp || fade.targetPortal < 0) continue;
    const interAreaPortal_t& target = doublePortals[fade.targetPortal];
    const kyWinding& w = *target.portals[0]->w;
    triSurface_t* tri = fade.fade > 0.99f ? culled : faded;
    // A portal drawn for its occlusion test alone is black.
    const bool coloured = target.occlusionTestHandle == -1 || target.fadeDistance > 0;
    const float alpha = fade.fade * 255.0f;
    const uint8_t a = static_cast<uint8_t>(alpha < 0.0f ? 0.0f : alpha > 255.0f ? 255.0f : alpha);
    const int base = tri->numVerts;
    for (int p = 0; p < w.GetNumPoints(); p++) {
      kyDrawVert& v = tri->verts[tri->numVerts++];
      v.position = w[p].ToVec3();
      for (int c = 0; c < 3; c++) v.color[c] = coloured ? target.color[c] : 0;
      v.color[3] = a;
    }
    // Both faces of the fan.
    for (int j = 1; j + 1 < w.GetNumPoints(); j++) {
      for (int k : {base, base + j, base + j + 1, base + j + 1, base + j, base}) {
        tri->indexes[tri->numIndexes++] = static_cast<uint16_t>(k);
      }
    }
  }
  for (modelSurface_t* surface : {culledPortalSurface, fadedPortalSurface}) {
    triSurface_t* tri = surface->geometry;
    if (tri->numVerts == 0) continue;
    // Rewritten before the draw surface is added, which a map without the portal materials skips.
    vertexCache->Rewrite(tri->verts, tri->numVerts * static_cast<int>(sizeof(kyDrawVert)), tri->ambientCache);
    if (tri->indexCache) {
      vertexCache->Free(tri->indexCache);
      tri->indexCache = nullptr;
    }
    if (surface->material) R_AddWorldSpaceDrawSurf(surface);
  }
}
