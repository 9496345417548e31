// The flows through the portal graph that serve lights, boxes and shadow frustums: which areas a
// light's frustum reaches through its portals, which areas a box reaches from its centre, and
// which areas a frustum reaches from a list of starting areas.
#include "corelib/geometry/Frustum.h"
#include "corelib/geometry/Winding.h"
#include "renderer/Material.h"
#include "renderer/world/RenderWorldLocal.h"

void R_CopyWinding(kyWinding& to, const kyWinding& from) {
  to.SetPointCount(from.GetNumPoints());
  for (int i = 0; i < from.GetNumPoints(); i++) to[i] = from[i];
}

void kyRenderWorldLocal::PushFlowPath(std::vector<portalClipStack_t>& path, const portalClipStack_t& element) {
  if (element.portal) element.portal->onFlowPath = true;
  path.push_back(element);
}

void kyRenderWorldLocal::PopFlowPath(std::vector<portalClipStack_t>& path) {
  if (const areaPortal_t* portal = path.back().portal) portal->onFlowPath = false;
  path.pop_back();
}

void kyRenderWorldLocal::LightPortalFlow(kyRenderLightLocal* light) {
  if (light->areaNum < 0 || light->areaNum >= numPortalAreas) return;
  const int mark = ++flowCount;
  const kyVec3& origin = light->worldLightOrigin;
  flowEntries = 0;
  const std::vector<portalClipStack_t>& path = lightFlowPath;

  // An area entered again under the planes it was flowed under already is not flowed again; each
  // area is linked once a flow.
  auto enter = [&](int areaNum) {
    worldArea_t& area = portalAreas[areaNum];
    const int serial = path.back().serial;
    if (pruneFlows && area.flowSerial == serial) return false;
    area.flowSerial = serial;
    if (!pruneFlows || area.flowMark != mark) {
      area.flowMark = mark;
      LinkLightIntoArea(light, &area);
    }
    flowEntries++;
    return true;
  };
  auto step = [&](const areaPortal_t* p, const portalClipStack_t& top, portalClipStack_t& next) {
    const float d = p->plane.Distance(origin);
    if (d < -0.1f) return false;
    if (d < 1.0f || !(p->doublePortal->flags & PORTAL_VIS)) {
      // Passed on unclipped: the same planes, so the same serial.
      next = top;
      return true;
    }
    kyGrowingWinding w;
    R_CopyWinding(w, *p->w);
    bool empty = false;
    for (const portalClipStack_t* planes : {&top, &path.front()}) {
      for (int i = 0; i < planes->numPlanes && !empty; i++) empty = !w.ClipInPlace(-planes->planes[i], 0.0f);
    }
    if (empty) return false;
    next.serial = ++flowSerial;
    next.numPlanes = R_PortalEdgePlanes(w, origin, next.planes);
    return true;
  };
  portalClipStack_t first;
  first.portal = nullptr;
  first.serial = ++flowSerial;
  first.numPlanes = 6;
  for (int i = 0; i < 6; i++) first.planes[i] = light->frustumPlanes[i];
  WalkPortals(lightFlowPath, lightFlowFrames, light->areaNum, first, enter, step);
}

int kyRenderWorldLocal::AddRefsByBoxFlood(const kyBox& box, kyRenderEntityLocal* def, kyRenderLightLocal* light) {
  const int start = PointInArea(box.center);
  if (start < 0) return -1;
  // Whether a portal can be crossed depends only on the portal and the box, so each area is
  // entered (and linked) once.
  const int mark = ++flowCount;
  std::vector<int>& stack = boxFloodStack;
  stack.clear();
  portalAreas[start].flowMark = mark;
  stack.push_back(start);
  while (!stack.empty()) {
    worldArea_t& area = portalAreas[stack.back()];
    stack.pop_back();
    if (def) AddEntityRefToArea(def, &area);
    if (light) LinkLightIntoArea(light, &area);
    for (const areaPortal_t* p = area.portals; p; p = p->next) {
      const int flags = p->doublePortal->flags;
      worldArea_t& into = portalAreas[p->intoArea];
      if ((flags & PORTAL_OUTSIDE) || into.flowMark == mark) continue;
      if (flags & PORTAL_VIS) {
        kyBounds b;
        p->w->GetBounds(b);
        if (!kyBox(b).IntersectsBox(box)) continue;
      }
      into.flowMark = mark;
      stack.push_back(p->intoArea);
    }
  }
  return start;
}

areaNumRef_t* kyRenderWorldLocal::FindFrustumAreas(const kyFrustum& frustum, areaNumRef_t* list) {
  const kyBounds start(kyVec3(frustum.dNear, -1.0f, -1.0f), kyVec3(frustum.dFar, 1.0f, 1.0f));
  for (const areaNumRef_t* node = list; node;) {
    // The list grows at its head: the starting nodes stay in their order behind the new ones.
    const areaNumRef_t* next = node->next;
    list = FrustumAreas_r(frustum, node->areaNum, start, list);
    node = next;
  }
  return list;
}

areaNumRef_t* kyRenderWorldLocal::FrustumAreas_r(const kyFrustum& frustum, int areaNum, const kyBounds& bounds,
                                                 areaNumRef_t* list) {
  for (const areaPortal_t* p = portalAreas[areaNum].portals; p; p = p->next) {
    bool listed = false;
    for (const areaNumRef_t* node = list; node && !listed; node = node->next) listed = node->areaNum == p->intoArea;
    if (listed) continue;
    if (p->plane.Distance(frustum.origin) < -0.1f) continue;
    if (frustum.PlaneSide(p->plane, 0.0f) != kyPlane::SIDE_CROSS) continue;
    kyBounds projected;
    if (!frustum.ProjectionBoundsOfWinding(*p->w, projected)) continue;
    bool empty = false;
    for (int a = 0; a < 3; a++) {
      if (projected[0][a] < bounds[0][a]) projected[0][a] = bounds[0][a];
      if (projected[1][a] > bounds[1][a]) projected[1][a] = bounds[1][a];
      empty |= projected[0][a] > projected[1][a];
    }
    if (empty) continue;
    projected[1][0] = frustum.dFar;
    list = FrustumAreas_r(frustum, p->intoArea, projected, NewAreaNumRef(p->intoArea, list));
  }
  return list;
}

areaNumRef_t* kyRenderWorldLocal::NewAreaNumRef(int areaNum, areaNumRef_t* next) {
  areaNumRef_t* node = areaNumRefAllocator.Alloc();
  node->areaNum = areaNum;
  node->next = next;
  return node;
}

void kyRenderWorldLocal::FreeAreaNumRefs(areaNumRef_t* list) {
  while (list) {
    areaNumRef_t* next = list->next;
    areaNumRefAllocator.Free(list);
    list = next;
  }
}
