// Area references of entity and light defs from their placed bounds.
#include "renderer/frontend/AreaRefs.h"

#include "corelib/geometry/Box.h"
#include "corelib/host/Common.h"
#include "renderer/model/RenderModel.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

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
        continue;
      }
      world->AddEntityRefToArea(def, &world->portalAreas[areaNum]);
    }
    return;
  }
  const kyMat3 axis(r.axis);
  const kyVec3 origin(r.origin[0], r.origin[1], r.origin[2]);
  const kyVec3 c = local.GetCenter();
  const kyBox box(origin + axis[0] * c.x + axis[1] * c.y + axis[2] * c.z, local[1] - c, axis);
  def->world->PushVolumeThroughAreas(def, nullptr, nullptr, box, nullptr, 0);
}

void R_CreateLightRefs(kyRenderLightLocal* light) {
  light->areaNum = light->world->PointInArea(light->worldLightOrigin);
  if (!light->frustumTris) return;
  renderSystemLocal.viewCount++;  // the mark of the walk
  light->world->PushVolumeThroughAreas(nullptr, light, nullptr, kyBox(light->frustumTris->bounds), nullptr, 0);
}
