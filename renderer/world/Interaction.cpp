// Interaction records: allocation from the world's pool, the light's and the entity's chains, the
// world's table, the release of what a record built and the memory report.
#include "renderer/world/Interaction.h"

#include <new>

#include "corelib/host/Common.h"
#include "corelib/parse/CmdArgs.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"

kyInteraction** R_InteractionTableSlot(const kyRenderEntityLocal* entityDef, const kyRenderLightLocal* lightDef) {
  const kyRenderWorldLocal* world = entityDef->world;
  if (!world || !world->interactionTable) return nullptr;
  // A table built before a handle appeared may be smaller than the handles it is asked about:
  // such a pair is found through the chains alone.
  const int entity = entityDef->index, light = lightDef->index;
  // Negative handles are turned away along with those past either edge of the table.
  if (entity < 0 || light < 0 || entity >= world->interactionTableWidth || light >= world->interactionTableHeight) {
    return nullptr;
  }
  // One row per light and one column per entity: with a width of 100, light 3 and entity 7 use
  // slot 307. Widening before the multiplication keeps large tables from overflowing an int.
  return &world->interactionTable[static_cast<size_t>(light) * world->interactionTableWidth + entity];
}

kyInteraction* R_FindInteraction(const kyRenderEntityLocal* entityDef, const kyRenderLightLocal* lightDef) {
  if (r_useInteractionTable.GetBool() && entityDef->world && entityDef->world->interactionTable) {
    // Once the table covers the pair its slot is the final answer, even when null, and the chain
    // is not walked. Slots must therefore be kept in step with the chains.
    if (kyInteraction** slot = R_InteractionTableSlot(entityDef, lightDef)) return *slot;
  }
  for (kyInteraction* inter = entityDef->interactions; inter; inter = inter->entityNext) {
    if (inter->lightDef == lightDef) return inter;
  }
  return nullptr;
}

kyInteraction* kyInteraction::AllocAndLink(kyRenderEntityLocal* entityDef, kyRenderLightLocal* lightDef) {
  if (!entityDef || !lightDef) {
    // The lines below dereference both defs, so they count on Error not returning.
    common->Error("kyInteraction::AllocAndLink: NULL parm");
  }
  kyRenderWorldLocal* world = entityDef->world;
  kyInteraction** slot = R_InteractionTableSlot(entityDef, lightDef);
  if (slot && *slot) {
    common->Error("kyInteraction::AllocAndLink: non NULL table entry");
  }
  // The pool supplies only memory. Constructing in place gives each field its default, among them
  // numSurfaces -1, so the new pair starts as not built.
  kyInteraction* inter = new (world->interactionAllocator.Alloc()) kyInteraction;
  inter->entityDef = entityDef;
  inter->lightDef = lightDef;
  inter->LinkAtFront();
  if (slot) *slot = inter;
  return inter;
}

// Overwrites all four links without looking at them, so the record must stand in neither chain. In
// an empty chain it becomes the last element as well as the first.
void kyInteraction::LinkAtFront() {
  lightPrev = nullptr;
  lightNext = lightDef->interactions;
  if (lightNext) {
    lightNext->lightPrev = this;
  } else {
    lightDef->lastInteraction = this;
  }
  lightDef->interactions = this;

  entityPrev = nullptr;
  entityNext = entityDef->interactions;
  if (entityNext) {
    entityNext->entityPrev = this;
  } else {
    entityDef->lastInteraction = this;
  }
  entityDef->interactions = this;
}

// The mirror of LinkAtFront, with the same demand that the record be unlinked first.
void kyInteraction::LinkAtBack() {
  lightNext = nullptr;
  lightPrev = lightDef->lastInteraction;
  if (lightPrev) {
    lightPrev->lightNext = this;
  } else {
    lightDef->interactions = this;
  }
  lightDef->lastInteraction = this;

  entityNext = nullptr;
  entityPrev = entityDef->lastInteraction;
  if (entityPrev) {
    entityPrev->entityNext = this;
  } else {
    entityDef->interactions = this;
  }
  entityDef->lastInteraction = this;
}

// In each chain the neighbours are joined, or the def's first or last pointer takes over where
// there is no neighbour. The record must be linked: with null links, this would set the first and
// last pointers of both defs to null and lose their whole chains.
void kyInteraction::Unlink() {
  (lightPrev ? lightPrev->lightNext : lightDef->interactions) = lightNext;
  (lightNext ? lightNext->lightPrev : lightDef->lastInteraction) = lightPrev;
  lightNext = lightPrev = nullptr;

  (entityPrev ? entityPrev->entityNext : entityDef->interactions) = entityNext;
  (entityNext ? entityNext->entityPrev : entityDef->lastInteraction) = entityPrev;
  entityNext = entityPrev = nullptr;
}

// Only the count and the position change. A surface array has to be freed beforehand, as
// CreateInteraction does, because ReleaseSurfaces goes by numSurfaces and would visit no entry
// afterwards.
void kyInteraction::MarkEmpty() {
  numSurfaces = 0;
  Unlink();
  LinkAtBack();
}

void kyInteraction::ReleaseSurfaces() {
  // A record not yet built has a null array and a count of -1, so the loop does not run.
  for (int i = 0; surfaces && i < numSurfaces; i++) {
    interactionSurface_t& s = surfaces[i];
    // The deferred marker is a made-up pointer value, not an allocation, and must not reach the
    // free call.
    if (s.lightTris && s.lightTris != INTERACTION_DEFERRED_TRIS) R_FreeStaticTriSurf(s.lightTris);
    s.lightTris = nullptr;
    // Precomputed volumes stay with the model manager, but the pointer array was allocated for
    // this pair and is deleted either way.
    if (!hasPrelightShadows) {
      for (int j = 0; j < s.numShadowTris; j++) R_FreeStaticTriSurf(s.shadowTris[j]);
    }
    delete[] s.shadowTris;
    s.shadowTris = nullptr;
    s.numShadowTris = 0;
    R_FreeInteractionCullInfo(s.cullInfo);
  }
  R_FreeInteractionSurfaces(surfaces);
  surfaces = nullptr;
  numSurfaces = -1;
}

void kyInteraction::UnlinkAndFree() {
  kyRenderWorldLocal* world = entityDef->world;
  if (world && world->interactionTable) {
    kyInteraction** slot = R_InteractionTableSlot(entityDef, lightDef);
    if (slot && *slot != this) {
      common->Error("kyInteraction::UnlinkAndFree: interactionTable wasn't set");
    }
    // A slot left set would let R_FindInteraction return the freed record.
    if (slot) *slot = nullptr;
  }
  // Unlinking needs entityDef and lightDef, so it precedes the destructor.
  Unlink();
  ReleaseSurfaces();
  world->FreeAreaNumRefs(frustumAreas);
  frustumAreas = nullptr;
  // Counterpart of the in-place construction in AllocAndLink: the destructor is called by hand and
  // the pool then takes the bare memory.
  this->~kyInteraction();
  world->interactionAllocator.Free(this);
}

// Adds up triangle surfaces only, leaving out the record, its arrays and the cull data.
// Precomputed shadow volumes are counted as well.
int kyInteraction::MemoryBytes() const {
  auto bytes = [](const triSurface_t* tri) {
    return tri && tri != INTERACTION_DEFERRED_TRIS ? R_TriSurfMemory(tri) : 0;
  };
  int total = 0;
  for (int i = 0; surfaces && i < numSurfaces; i++) {
    total += bytes(surfaces[i].lightTris);
    for (int j = 0; j < surfaces[i].numShadowTris; j++) total += bytes(surfaces[i].shadowTris[j]);
  }
  return total;
}

void R_InteractionMemoryReport_f(const kyCmdArgs&) {
  // Without a last rendered world the loop is skipped and the report prints zeros.
  const kyRenderWorldLocal* world = renderSystemLocal.GetLastSceneWorld();
  int entities = 0, interactions = 0, deferred = 0, empty = 0, bytes = 0;
  int lightTris = 0, lightTriIndexes = 0, lightTriVerts = 0;
  int shadowTris = 0, shadowTriIndexes = 0, shadowTriVerts = 0;
  for (int e = 0; world && e < world->EntityDefs().Num(); e++) {
    const kyRenderEntityLocal* def = world->EntityDefs()[e];
    if (!def || !def->interactions) continue;
    entities++;
    // Each interaction stands in exactly one entity's chain, so walking these chains counts it
    // once; the light chains would only repeat it.
    for (const kyInteraction* inter = def->interactions; inter; inter = inter->entityNext) {
      interactions++;
      bytes += inter->MemoryBytes();
      // Deferred here means the whole pair is unbuilt. A built pair can still hold single surfaces
      // with deferred light triangles, which are passed over further down.
      if (inter->IsDeferred()) {
        deferred++;
        continue;
      }
      if (inter->IsEmpty()) {
        empty++;
        continue;
      }
      for (int i = 0; i < inter->numSurfaces; i++) {
        const interactionSurface_t& s = inter->surfaces[i];
        if (s.lightTris && s.lightTris != INTERACTION_DEFERRED_TRIS) {
          lightTris++;
          lightTriIndexes += s.lightTris->numIndexes;
          lightTriVerts += s.lightTris->numVerts;
        }
        for (int j = 0; j < s.numShadowTris; j++) {
          if (!s.shadowTris[j]) continue;
          shadowTris++;
          shadowTriIndexes += s.shadowTris[j]->numIndexes;
          shadowTriVerts += s.shadowTris[j]->numVerts;
        }
      }
    }
  }
  common->Printf("%i entities with %i total interactions totalling %ik\n", entities, interactions, bytes / 1024);
  common->Printf("%i deferred interactions, %i empty interactions\n", deferred, empty);
  common->Printf("%5i indexes %5i verts in %5i light tris\n", lightTriIndexes, lightTriVerts, lightTris);
  common->Printf("%5i indexes %5i verts in %5i shadow tris\n", shadowTriIndexes, shadowTriVerts, shadowTris);
}
