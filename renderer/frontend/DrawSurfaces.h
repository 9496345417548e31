// Appending draw surfaces to the current view: entity and GUI surfaces, world-space surfaces,
// surfaces on a light's chains and surfaces lit by ambient cube-map volumes; the order a view's
// surfaces are sorted in.
#pragma once

#include "renderer/frontend/ViewRecords.h"

class kyMaterial;
class kySoundEmitter;
struct areaLink;
struct modelSurface_t;
struct renderEntity_t;
struct viewDef_t;

// Added to the sort key of each translucent surface (and of every world-space and ambient surface)
// so that surfaces of one material keep the order they were added in; 0 at the start of a view.
extern float translucentSortCounter;
constexpr float TRANSLUCENT_SORT_STEP = 1e-6f;

// The registers a surface of the material draws with in the view: the material's shared block when
// they do not depend on the entity, else evaluated into frame memory with the entity's shader
// parameters (may be null), sound emitter and value.
const float* R_SurfaceRegisters(const kyMaterial* material, const float* shaderParms, kySoundEmitter* emitter,
                                const viewDef_t* view, int value);
// Appends a surface of the entity (renderEntity may be null) to the current view, evaluates its
// registers and runs its deform. Returns the surface, or null when its deform produced nothing and
// it was withdrawn. A negative program variant is none.
drawSurf_t* R_AddDrawSurf(const triSurface_t* geo, const viewEntity_t* space, const renderEntity_t* renderEntity,
                          const kyMaterial* material, const kyScreenRect* scissor, int programVariant);
// Appends the surface in a fresh world-space view entity.
drawSurf_t* R_AddWorldSpaceDrawSurf(const modelSurface_t* surface);
// Prepends a surface to a light's chain; a null space is the view's world space, a null material a
// shadow surface.
drawSurf_t* R_AddLightDrawSurf(drawSurf_t** chain, const triSurface_t* geo, const viewEntity_t* space,
                               const kyMaterial* material, const kyScreenRect* scissor, bool shadow,
                               int interactionValue);
// Appends a surface lit by the ambient volumes the area references reach; returns the deform's
// result (the surface stays even when it fails).
bool R_AddAmbientDrawSurf(const triSurface_t* geo, const viewEntity_t* space, const float* shaderParms,
                          kySoundEmitter* soundEmitter, const areaLink* firstRef, const kyMaterial* material,
                          const kyScreenRect* scissor);
// Up to four ambient cube-map lights of the areas the references stand in, highest priority first.
void R_FindAmbientVolumes(const areaLink* firstRef, ambientVolumeList_t* list);

// The draw-surface order: ascending sort, sortFirst spaces first, ascending material address,
// ascending ambient vertex-cache handle. Negative, 0 or positive.
int R_DrawSurfCompare(const drawSurf_t* a, const drawSurf_t* b);
// Sorts the view's surfList by R_DrawSurfCompare.
void R_SortDrawSurfs(viewDef_t* view);
// The view-entity and effect order: farthest (largest squared distance) first.
inline bool R_ViewEntityFartherFirst(const viewEntity_t* a, const viewEntity_t* b) {
  return a->distanceSquared > b->distanceSquared;
}
// Sorts the records into that order (those at equal distances in no set order). A distance that
// is not a number sorts first or last, as its sign bit says.
void R_SortViewEntitiesFartherFirst(viewEntity_t** list, int count);
