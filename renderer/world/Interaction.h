// The pairing of one entity def with one light def of a world: what the pair caches from frame to
// frame, the two chains (the light's and the entity's) it stands in, the world's interaction table
// that finds it, and the "showInteractionMemory" report.
#pragma once

#include <cstdint>

#include "corelib/geometry/Frustum.h"
#include "renderer/world/InteractionCull.h"

class kyMaterial;
class kyRenderModel;
class kyRenderEntityLocal;
class kyRenderLightLocal;
class kyCmdArgs;
struct areaNumRef_t;
struct triSurface_t;
struct kyScreenRect;
class kyBounds;
class kyVec3;

// One model surface of the entity as the light sees it.
struct interactionSurface_t {
  triSurface_t* lightTris;  // null: none; INTERACTION_DEFERRED_TRIS: built when next seen
  int32_t numShadowTris;
  triSurface_t** shadowTris;  // entries may be null
  triSurface_t* ambientTris;  // the model surface's own triangles
  int32_t surfaceId;          // model surface index + 1
  const kyMaterial* shader;
  surfaceCullInfo_t cullInfo;
};

triSurface_t* const INTERACTION_DEFERRED_TRIS = reinterpret_cast<triSurface_t*>(static_cast<intptr_t>(-1));

class kyInteraction {
public:
  // -1: not built yet; 0: nothing of the entity lies in the light; n: entries in surfaces.
  int32_t numSurfaces = -1;
  interactionSurface_t* surfaces = nullptr;
  kyRenderEntityLocal* entityDef = nullptr;
  kyRenderLightLocal* lightDef = nullptr;
  kyInteraction* lightNext = nullptr;
  kyInteraction* lightPrev = nullptr;
  kyInteraction* entityNext = nullptr;
  kyInteraction* entityPrev = nullptr;
  // 0 not computed, 1 could not be built, 2 built, 3 built with its areas collected.
  int32_t frustumState = 0;
  kyFrustum frustum{};
  areaNumRef_t* frustumAreas = nullptr;  // from the world's area-number pool
  int32_t dynamicModelFrameCount = 0;
  int16_t lastDrawMethod = -1;
  int16_t lastShadowInfinite = -1;
  bool hasPrelightShadows = false;  // the shadow volumes belong to the model manager
  float shadowLength = 0.0f;        // 0: unlimited

  // Takes a record from the entity's world, links it at the front of both chains and into the
  // table. Errors on a null def or a table slot already taken; a pair outside the table is linked
  // through the chains alone.
  static kyInteraction* AllocAndLink(kyRenderEntityLocal* entityDef, kyRenderLightLocal* lightDef);
  // Clears the table slot (an error when it holds another record), unlinks, releases the surfaces
  // and the frustum areas and returns the record to its world.
  void UnlinkAndFree();
  // Frees everything built for the pair; numSurfaces becomes -1.
  void ReleaseSurfaces();
  void Unlink();
  // numSurfaces 0, moved to the back of both chains so walks meet useful interactions first.
  void MarkEmpty();
  bool IsEmpty() const { return numSurfaces == 0; }
  bool IsDeferred() const { return numSurfaces == -1; }
  // Bytes of the triangle surfaces the record built.
  int MemoryBytes() const;

  // Fills the surfaces from the entity's model of this frame: which surfaces the light can reach,
  // their light triangles (deferred for surfaces not seen in the current view) and the shadow
  // volumes they cast. An entity outside the light makes the record empty.
  void CreateInteraction(const kyRenderModel* model);
  // Links the pair's light triangles and shadow volumes into the lists of the light's view light
  // in the current view, building whatever is missing or stale first.
  void AddToView();
  // True when the pair cannot be seen in the current view.
  bool CullByFrustum();
  // The screen rectangle the pair may touch in the current view.
  kyScreenRect CalcScissorRect();

private:
  void LinkAtFront();
  void LinkAtBack();
};

// The table slot of the pair in the world's table, or null when the world has no table or the pair
// lies outside it.
kyInteraction** R_InteractionTableSlot(const kyRenderEntityLocal* entityDef, const kyRenderLightLocal* lightDef);
// The pair's interaction: through the table when r_useInteractionTable is set and the world has
// one, else by walking the entity's chain. Null when there is none.
kyInteraction* R_FindInteraction(const kyRenderEntityLocal* entityDef, const kyRenderLightLocal* lightDef);

// The triangles of the surface the light reaches (all of them, or those facing it), culled by the
// light's planes; null when none is left. The new surface draws the source's vertexes.
triSurface_t* R_CreateInteractionLightTris(const kyRenderEntityLocal* entityDef, triSurface_t* tri,
                                           const kyRenderLightLocal* lightDef, const kyMaterial* shader,
                                           surfaceCullInfo_t& cullInfo);
// Whether the view may stand inside the shadow cast by bounds (model space): the bounds grown by
// 16 near-plane distances hold the view origin, or meet the segment from the light (a point) or
// the ray along the light's direction (parallel).
bool R_ViewInsideShadow(const kyBounds& bounds, const kyVec3& viewOrigin, const kyVec3& light, bool parallel);

// "showInteractionMemory": the interactions of every entity def of the world last rendered.
void R_InteractionMemoryReport_f(const kyCmdArgs& args);
