// An entity's environment from the areas it stands in, the terrain texture placement and the
// atmosphere light projections of the map.
#include <cstring>

#include "corelib/memory/Heap.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "renderer/world/RenderWorldLocal.h"

// Both results are cleared first because SelectEnvVolumeInArea weighs each area against what
// earlier areas left in the def.
void kyRenderWorldLocal::SelectEntityEnvironment(kyRenderEntityLocal* def) {
  def->ambientCubeMap = nullptr;
  def->environmentImage = nullptr;
  // With this flag only the area holding the origin counts. An origin in no area gives a negative
  // number and leaves both results null.
  if (def->record.ownsJoints & RENDERENTITY_OWN_AMBIENT_AREA) {
    const int area = PointInArea(kyVec3(def->record.origin[0], def->record.origin[1], def->record.origin[2]));
    if (area >= 0) SelectEnvVolumeInArea(def, portalAreas[area]);
    return;
  }
  for (const areaLink* ref = def->areaRefs; ref; ref = ref->ownerChain) SelectEnvVolumeInArea(def, *ref->area);
}

namespace {

// Faces that touch still count as inside, so a box lies inside an equal one.
bool Inside(const kyBounds& inner, const kyBounds& outer) {
  for (int a = 0; a < 3; a++) {
    if (inner[0][a] < outer[0][a] || inner[1][a] > outer[1][a]) return false;
  }
  return true;
}

bool InSubVolume(const envSubVolume_t& sub, const kyVec3& point) {
  if (!sub.bounds.ContainsPoint(point)) return false;
  for (int i = 0; i < sub.numPlanes; i++) {
    // The planes face outward: a positive distance rejects the point, while a point on the plane
    // is kept. Without planes the box alone decides.
    if (sub.planes[i].Distance(point) > 0.0f) return false;
  }
  return true;
}

}  // namespace

void kyRenderWorldLocal::SelectEnvVolumeInArea(kyRenderEntityLocal* def, const worldArea_t& area) {
  const zuDeclAmbientCubeMap* cubeMap = area.ambientCubeMap;
  // An outdoor cube map wins over whatever was chosen before; an indoor one only fills a gap.
  if (!def->ambientCubeMap || (cubeMap && !cubeMap->indoors)) {
    def->ambientCubeMap = cubeMap;
    // The image found earlier belonged to the area whose cube map has just been replaced, so it is
    // dropped and this area's volumes are searched afresh.
    def->environmentImage = nullptr;
  } else if (def->environmentImage) {
    // The cube map stays and already has an image. When it has none, an indoor area may still
    // supply one through the search below.
    return;
  }
  const kyVec3 origin(def->record.origin[0], def->record.origin[1], def->record.origin[2]);
  const kyBounds renderBounds = R_EntityRecordBounds(def->record);
  for (const envVolume_t* volume = area.envVolumes; volume; volume = volume->next) {
    // A volume inside the entity's own bounds belongs to the entity, not to its surroundings.
    if (!volume->bounds.ContainsPoint(origin) || Inside(volume->bounds, renderBounds)) continue;
    // The first sub-volume holding the origin ends the search, so list order settles overlaps. A
    // volume without sub-volumes never matches.
    for (int i = 0; i < volume->numSubVolumes; i++) {
      if (InSubVolume(volume->subVolumes[i], origin)) {
        def->environmentImage = volume->image;
        return;
      }
    }
  }
}

void kyRenderWorldLocal::SetPointGrid(const kyBounds& gridBounds, const float* points, int columns, int rows) {
  ClearVonoTextureInfo();
  vonoTextureInfo.bounds = gridBounds;
  // The bounds are kept even when no usable grid is given; only the point data is left out.
  if (columns <= 0 || rows <= 0 || !points) return;
  vonoTextureInfo.numColumns = columns;
  vonoTextureInfo.numRows = rows;
  // Each point is two floats, 8 bytes, so a grid of 4 columns and 3 rows copies 96 bytes. The
  // caller's array must hold 2 * columns * rows floats, and it stays the caller's.
  const int bytes = columns * rows * 8;
  vonoTextureInfo.points = static_cast<kyVec2*>(Mem_AllocAligned(bytes, 16));
  std::memcpy(vonoTextureInfo.points, points, bytes);
}

const atmosLightProjection_t* kyRenderWorldLocal::FindAtmosLightProjection(int number) const {
  // A linear search in which the first projection carrying the number wins.
  for (const atmosLightProjection_t* projection : atmosLightProjections) {
    if (projection->number == number) return projection;
  }
  return nullptr;
}
