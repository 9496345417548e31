// Hardware occlusion queries of entities, lights and the game's occlusion tests, with their
// results kept per (object, view) for the render world to read. The per-view passes are declared
// with the view driver's stages (renderer/backend/DrawPasses.h).
#pragma once

#include <cstdint>

#include "corelib/math/Vector.h"

// One (object, view) pair's result: the samples that passed in its latest finished query (1 when
// made, 1000000 when the camera stood inside its volume). Key: an entity's index, a light's index
// with bit 31, an occlusion test's handle with bit 30. Record 0 is a sentinel.
struct occlusionRecord_t {
  int32_t result;
  int32_t key;
  int32_t viewKey;        // the viewId of the render view the record belongs to
  int32_t lastQueryView;  // the back end's view count when last queried; -1 never
  int32_t index;
};

// One GL query object, free or pending in issue order.
struct occlusionQuery_t {
  uint32_t name;
  int32_t record;
  int32_t frame;  // the renderer's frame count at issue
  occlusionQuery_t* nextPending;  // the last pending node links to itself
  occlusionQuery_t* nextFree;
};

// Consumes the head of the pending list: a node older than r_occlusionsMaxFrames is deleted unread
// (its record keeps its result; returns 1); otherwise its result, which must be available, is read
// into its record and returned, and the node is kept for reuse.
int RB_RetireOcclusionQuery(occlusionQuery_t* node);
// Six quads of the box; nothing for an inverted box or one of no area.
void RB_DrawOcclusionBox(const kyVec3& min, const kyVec3& max);

// For the render world, on the main thread. An unknown entity pair is made and reads visible; an
// unknown test reads 1 and makes nothing.
bool R_OcclusionEntityVisible(int viewKey, int key);
int R_OcclusionTestVisible(int viewKey, int handle);
// Deletes every GL query object (the context is going away); the records stay.
void R_FreeOcclusionQueries();

// What the tests and the statistics look at.
bool R_FindOcclusionRecord(int key, int viewKey, occlusionRecord_t& record);
int R_NumOcclusionRecords();
int R_NumPendingOcclusionQueries();
int R_NumAllocatedOcclusionQueries();
int R_OcclusionAvailabilityChecks();
