// Area references of entity and light defs from their placed bounds.
#include "renderer/frontend/AreaRefs.h"

#include "corelib/geometry/Box.h"
#include "corelib/geometry/Winding.h"
#include "corelib/host/Common.h"
#include "renderer/Material.h"
#include "renderer/model/RenderModel.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

// Links entity and light defs into the portal areas they touch, and collects the portal pairs that
// lie inside a fog light's volume. The entity and light builders each raise the shared
// renderSystemLocal.viewCount once before they hand a def to the world's walks, so each walk
// starts with a fresh mark. Both try a direct source of areas first and fall back to a box pushed
// through the area tree. The fog step walks light->areaRefs, so a light's references have to exist
// before it runs.
void R_AddEntityAreaRefs(kyRenderEntityLocal* def) {
  const renderEntity_t& r = def->record;
  const kyBounds local = R_EntityRecordBounds(r);
  // The bounds the references were made from are the ones the view culls the entity by.
  def->areaBounds = local;
  if (local[0].x > local[1].x) return;  // empty: no references and nothing that follows them
  if (r_showUpdates.GetBool()) {
    const float dx = local[1].x - local[0].x, dy = local[1].y - local[0].y;
    if (dx > 1024.0f || dy > 1024.0f) common->Printf("big entityRef: %f,%f\n", dx, dy);
  }
  renderSystemLocal.viewCount++;  // the mark every push of this def shares
  kyRenderWorldLocal* world = def->world;
  // A model that lists its areas (a map area's) is referenced in those; a number outside the
  // world's areas is never used.
  if (r.model && r.model->GetAreaList().Num() > 0) {
    for (const int32_t areaNum : r.model->GetAreaList()) {
      if (areaNum < 0 || areaNum >= world->NumAreas()) {
        common->Warning("R_AddEntityAreaRefs: entity %i: bad areaNum %d", def->index, areaNum);
        // A bad number costs the entity only that one reference; the light builder below treats
        // the same case as an error.
        continue;
      }
      world->AddEntityRefToArea(def, &world->portalAreas[areaNum]);
    }
    // The list replaces the box: even when each listed number was refused, the bounds are not
    // pushed.
    return;
  }
  const kyMat3 axis(r.axis);
  const kyVec3 origin(r.origin[0], r.origin[1], r.origin[2]);
  const kyVec3 c = local.GetCenter();
  // The local centre is turned by the axis and moved by the origin, while the half-sizes stay in
  // local units along that axis. With an identity axis, origin (100,0,0) and bounds (0,0,0) to
  // (10,4,2), the centre is (105,2,1) and the half-sizes are (5,2,1).
  const kyBox box(origin + axis[0] * c.x + axis[1] * c.y + axis[2] * c.z, local[1] - c, axis);
  def->world->PushVolumeThroughAreas(def, nullptr, nullptr, box, nullptr, 0);
}

void R_CreateLightRefs(kyRenderLightLocal* light) {
  const triSurface_t* tri = light->frustumTris;
  const int numPoints = tri ? tri->numVerts : 0;
  // Tested before anything is copied, because the points go into a fixed array of this size
  // further down.
  if (numPoints > MAX_LIGHT_REF_POINTS) {
    common->Error("R_CreateLightRefs: %i points in frustumTris!", numPoints);
  }
  if (tri && r_showUpdates.GetBool()) {
    const float dx = tri->bounds[1].x - tri->bounds[0].x, dy = tri->bounds[1].y - tri->bounds[0].y;
    if (dx > 1024.0f || dy > 1024.0f) common->Printf("big lightRef: %f,%f\n", dx, dy);
  }
  kyRenderWorldLocal* world = light->world;
  const renderLight_t& r = light->record;
  const kyVec3 origin(r.origin[0], r.origin[1], r.origin[2]);
  light->areaNum = world->PointInArea(light->worldLightOrigin);
  // The light's centre of emission may lie outside the areas; the record's origin is then the
  // second try, and -1 stays when that fails too.
  if (light->areaNum == -1) light->areaNum = world->PointInArea(origin);
  renderSystemLocal.viewCount++;  // the mark of the walks

  // The sources are tried in a fixed order and the first that applies ends the function, so a
  // light with a prelight model does not reach its named areas once this test passes.
  if (r.areaShadowModel && r_useLightPortalFlow.GetBool() && light->lightMaterial &&
      light->lightMaterial->LightCastsShadows()) {
    world->LightPortalFlow(light);
    return;
  }
  if (light->numAreas > 0) {
    for (int i = 0; i < light->numAreas; i++) {
      const int areaNum = light->areas[i];
      if (areaNum < 0 || areaNum >= world->NumAreas()) common->Error("R_CreateLightRefs: bad areaNum: %d", areaNum);
      world->LinkLightIntoArea(light, &world->portalAreas[areaNum]);
    }
    return;
  }
  if (r.flags & LIGHTFLAG_OUTSIDE_AREAS_ONLY) {
    world->AddRefsToConnectedAreas(origin, nullptr, light);
    return;
  }
  kyBox box;
  kyVec3 points[MAX_LIGHT_REF_POINTS];
  int count = 0;
  // A point light is described by its radius box alone: count stays 0 and the push below gets null
  // instead of points.
  if (r.flags & LIGHTFLAG_POINT) {
    box = kyBox(origin, kyVec3(r.radius[0], r.radius[1], r.radius[2]), kyMat3(r.axis));
  } else if (tri) {
    for (; count < numPoints; count++) points[count] = tri->verts[count].position;
    // The surface's bounds are used without axis or origin, so its vertexes must already be in
    // world space.
    box = kyBox(tri->bounds);
  } else {
    return;  // a volume that gave no surface reaches no area
  }
  if (r.flags & LIGHTFLAG_INSIDE_AREAS_ONLY) {
    world->AddRefsByBoxFlood(box, nullptr, light);
  } else {
    world->PushVolumeThroughAreas(nullptr, light, nullptr, box, count ? points : nullptr, count);
  }
}

void R_FindFogEnclosedPortals(kyRenderLightLocal* light) {
  // Emptied before the material test, so a light that has stopped fogging ends with no list.
  light->fogPortals = nullptr;
  const kyMaterial* material = light->lightMaterial;
  if (!material || !material->fogLight || material->TestMaterialFlag(MF_NOPORTALFOG)) return;
  for (const areaLink* ref = light->areaRefs; ref; ref = ref->ownerChain) {
    for (const areaPortal_t* p = ref->area->portals; p; p = p->next) {
      interAreaPortal_t* pair = p->doublePortal;
      // A pair can be reached from the areas on both its sides. The holder set on the first visit
      // makes the second a skip; linking a pair twice would point its fogNext back into the list
      // and make it circular.
      if (pair->fogLight) continue;
      bool inside = true;
      for (int i = 0; i < p->w->GetNumPoints() && inside; i++) {
        const kyVec3 point = (*p->w)[i].ToVec3();
        // The frustum planes face outward, so a point on a plane still counts as inside. One point
        // outside any plane is enough to refuse the portal.
        for (const kyPlane& plane : light->frustumPlanes) inside &= plane.Distance(point) <= 0.0f;
      }
      if (!inside) continue;
      pair->fogLight = light;
      pair->fogNext = light->fogPortals;
      light->fogPortals = pair;
    }
  }
}
