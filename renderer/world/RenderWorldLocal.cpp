// The render world's stand-in: definitions, their pending-list links and the deferred decal calls.
#include "renderer/world/RenderWorldLocal.h"

#include <cstring>
#include <memory>

#include "corelib/data/Dict.h"
#include "corelib/geometry/Box.h"
#include "corelib/geometry/Winding.h"
#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/math/JointTransform.h"
#include "corelib/math/Math.h"
#include "corelib/memory/Heap.h"
#include "corelib/parse/CmdArgs.h"
#include "effects/BSE.h"
#include "effects/BSEManager.h"
#include "effects/DeclEffect.h"
#include "framework/common/CommonAccess.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "framework/game/EntityInfo.h"
#include "framework/session/Session.h"
#include "network/NetworkSystem.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/backend/DebugTools.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/OcclusionQueries.h"
#include "renderer/frontend/AreaRefs.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/model/ImposterGeometry.h"
#include "renderer/model/RenderModel.h"
#include "renderer/model/RenderModelOverlay.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/LightDefData.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderDemo.h"

// Keeps the world's entity, light, effect and occlusion test definitions in lists indexed by the
// handles the game holds. For the first three, an update writes the def's pending record and
// queues the def; the pending pass then has R_SyncRenderEntity, R_SyncRenderLight or
// R_SyncRenderEffect compare it with the current record and report what changed. Derived data is
// dropped by the R_Free functions and rebuilt by the Push methods. Freeing such a def empties its
// slot at once but leaves the object to the queue. Occlusion tests skip the queue and change in
// place. Light handles are guarded by lightTableLock.
kyCVar r_generateInteractions("r_generateInteractions", "0", CVF_RENDERER | CVF_STATIC,
                              "Generate all interactions after a map load\n");
// While set, DebugClearLines keeps the debug lines and texts; the world's destructor clears them
// regardless.
kyCVar r_lockDebugLines("r_lockDebugLines", "0", CVF_BOOL | CVF_STATIC, "");
kyCVar r_flushPurgeableModels("r_flushPurgeableModels", "0", CVF_BOOL | CVF_RENDERER | CVF_STATIC,
                              "Delete all cached purgeable models\n");

// Atomic because updates may be counted on more than one thread: lights are updated from the
// game's thread and from the one that services effects.
std::atomic<int> c_entityUpdates{0};
std::atomic<int> c_lightUpdates{0};
int c_entityReferences = 0;

std::atomic<int> kyRenderEntityLocal::destroyed{0};

// The link is given the def itself, so a queue that holds links can get back to it. The zeroed
// records matter too: no joints are owned and no model is set before the first update.
kyRenderEntityLocal::kyRenderEntityLocal() : pendingLink(this) {
  memset(&record, 0, sizeof(record));
  memset(&pendingRecord, 0, sizeof(pendingRecord));
}

kyRenderEntityLocal::~kyRenderEntityLocal() { destroyed++; }

// LightRecord reads the flags of a def that was just created, so they must start at zero here.
kyRenderLightLocal::kyRenderLightLocal() : pendingLink(this) {
  memset(&record, 0, sizeof(record));
  memset(&pendingRecord, 0, sizeof(pendingRecord));
}

// Calls the clear functions directly and not through DebugClearLines, so r_lockDebugLines cannot
// keep shapes of a world that is gone.
kyRenderWorldLocal::~kyRenderWorldLocal() {
  FreeWorld();
  R_ClearDebugLines(0);
  R_ClearDebugPolygons(0);
  R_ClearDebugText(0);
}


// Grows the list until the handle fits: handle 3 on an empty list gives four null entries. Null
// means either a handle out of range or an empty slot, so a caller that fills the slot must have
// checked the range first.
template <typename T>
static T* Slot(kyList<T*>& defs, int handle) {
  if (handle < 0 || handle > 0xffff) {
    return nullptr;
  }
  while (defs.Num() <= handle) {
    defs.Append(nullptr);
  }
  return defs[handle];
}

// The lookup that neither grows the list nor prints: a bad handle and a freed one both read as
// null.
template <typename T>
static T* Find(const kyList<T*>& defs, int handle) {
  return handle >= 0 && handle < defs.Num() ? defs[handle] : nullptr;
}

// The first free handle of the list, appending one when none is free.
template <typename T>
static int FreeHandle(kyList<T*>& defs) {
  // The lowest hole wins: for {A, null, B, null} the answer is 1. The slot is not reserved, so the
  // caller has to fill it before the next search, or that search finds the same handle.
  for (int i = 0; i < defs.Num(); i++) {
    if (!defs[i]) {
      return i;
    }
  }
  return defs.Append(nullptr);
}

kyRenderEntityLocal* kyRenderWorldLocal::EntityDef(int handle) const { return Find(entityDefs, handle); }
kyRenderLightLocal* kyRenderWorldLocal::LightDef(int handle) const { return Find(lightDefs, handle); }
woRenderEffectLocal* kyRenderWorldLocal::EffectDef(int handle) const { return Find(effectDefs, handle); }

// Update handles come from the game; anything above this (or negative) is a corrupt handle.
static constexpr unsigned MAX_DEF_HANDLE = 10000;

int kyRenderWorldLocal::AddEntityDef(const renderEntity_t* entity) {
  const int handle = FreeHandle(entityDefs);
  // Has to come before the update: UpdateEntityDef does not extend the interaction table to a new
  // handle, while the light path does so for itself.
  CoverEntityHandle(handle);
  UpdateEntityDef(handle, entity);
  return handle;
}

void kyRenderWorldLocal::UpdateEntityDef(int handle, const renderEntity_t* entity) {
  if (r_skipUpdates.GetBool()) {
    return;
  }
  c_entityUpdates++;
  // An entity needs a model or a callback that can supply one; a record with neither is dropped
  // and the def keeps its former state.
  if (!entity || (!entity->model && !entity->callback)) {
    // Name the game entity that sent it, so the level designer can find it.
    kyEntityInfo* info = Com_EntityInfo();
    kyGameEntity* gameEntity = info && entity ? info->EntityForNumber(entity->entityNumber) : nullptr;
    if (const kyDict* args = gameEntity ? info->SpawnArgs(gameEntity) : nullptr) {
      for (int i = 0; i < args->GetNumKeyVals(); i++) {
        const kyKeyValue* kv = args->GetKeyVal(i);
        common->Printf("Key: '%s' Value: '%s'\n", kv->GetKey().c_str(), kv->GetValue().c_str());
      }
    }
    common->Warning("kyRenderWorld::UpdateEntityDef: NULL hModel");
    return;
  }
  // The cast folds two tests into one: -1 becomes 4294967295 and fails like a handle that is too
  // large.
  if (static_cast<unsigned>(handle) > MAX_DEF_HANDLE) {
    common->Error("kyRenderWorld::UpdateEntityDef: index = %i", handle);
  }
  // Entity updates do not grow the list, unlike light updates: the handle must have come from
  // AddEntityDef or already lie within the list.
  if (handle >= entityDefs.Num()) {
    common->Error("kyRenderWorld::UpdateEntityDef: index out of range");
  }
  kyRenderEntityLocal* def = entityDefs[handle];
  if (!def) {
    def = new kyRenderEntityLocal;
    def->world = this;
    def->index = handle;
    def->record = *entity;
    // The joints still belong to the caller at this point. With the bit left on, SyncJoints or
    // R_FreeEntityDefJoints would free memory the world did not allocate.
    def->record.ownsJoints &= ~RENDERENTITY_OWNS_JOINTS;
    entityDefs[handle] = def;
  }
  // Only the pending copy changes here, so the current record stays steady until the pending pass.
  // Several updates before that pass leave just the last one.
  def->pendingRecord = *entity;
  renderSystemLocal.QueueEntityDef(def);
}

void kyRenderWorldLocal::FreeEntityDef(int handle) {
  if (handle < 0 || handle >= entityDefs.Num()) {
    common->Warning("kyRenderWorld::FreeEntityDef: handle %i > %i", handle, entityDefs.Num());
    return;
  }
  kyRenderEntityLocal* def = entityDefs[handle];
  if (!def) {
    common->Warning("kyRenderWorld::FreeEntityDef: handle %i is NULL", handle);
    return;
  }
  // The demo is told only of defs it has seen; a delete for an unknown handle would mean nothing
  // on playback.
  if (kyDemoFile* demo = RD_RecordingDemo(); demo && def->inDemo) {
    RD_WriteDelete(demo, DC_DELETE_ENTITYDEF, handle);
    def->inDemo = false;
  }
  // The object is not destroyed here, as derived data may still refer to it; the pending pass
  // finds it by the deleted mark. The slot is emptied now, so the handle can be given out again
  // while the old def waits.
  def->deleted = true;
  renderSystemLocal.QueueEntityDef(def);
  entityDefs[handle] = nullptr;
}

const renderEntity_t* kyRenderWorldLocal::GetRenderEntity(int handle) const {
  if (handle < 0 || handle >= entityDefs.Num()) {
    common->Printf("kyRenderWorld::GetRenderEntity: invalid handle %i [0, %i]\n", handle, entityDefs.Num());
    return nullptr;
  }
  if (!entityDefs[handle]) {
    common->Printf("kyRenderWorld::GetRenderEntity: handle %i is NULL\n", handle);
    return nullptr;
  }
  // This is the current record, not the pending one: an update made since the last pending pass
  // does not show yet.
  return &entityDefs[handle]->record;
}

const renderEntity_t* kyRenderWorldLocal::GetRenderEntity(int handle) {
  return static_cast<const kyRenderWorldLocal*>(this)->GetRenderEntity(handle);
}

// Light particles add, move and free their lights from the thread that services effects (the
// render thread when it runs on its own) while the game does the same on the main thread: the
// handle table changes under its lock.
int kyRenderWorldLocal::AddLightDef(const renderLight_t* light) {
  // Held over both the search and the update, so two threads cannot pick the same free handle.
  // UpdateLightDefLocked is called because the lock is already taken.
  zuScopedLock lock(lightTableLock);
  const int handle = FreeHandle(lightDefs);
  UpdateLightDefLocked(handle, light);
  return handle;
}

// The record as the def keeps it: the game's flag bits, the world's own bits of the def.
static renderLight_t LightRecord(const renderLight_t& light, uint8_t ownFlags) {
  renderLight_t copy = light;
  // The caller decides the game bits and the def keeps the rest. With a mask of 0x0f, say,
  // incoming 0x13 and own 0xa5 give 0x03 | 0xa0 = 0xa3.
  copy.flags = static_cast<uint8_t>((light.flags & LIGHTFLAG_GAME_BITS) | (ownFlags & ~LIGHTFLAG_GAME_BITS));
  return copy;
}

void kyRenderWorldLocal::UpdateLightDef(int handle, const renderLight_t* light) {
  zuScopedLock lock(lightTableLock);
  UpdateLightDefLocked(handle, light);
}

// Expects lightTableLock to be held by the caller, as it may append to the list and fill a slot.
void kyRenderWorldLocal::UpdateLightDefLocked(int handle, const renderLight_t* light) {
  if (r_skipUpdates.GetBool()) {
    return;
  }
  c_lightUpdates++;
  if (static_cast<unsigned>(handle) > MAX_DEF_HANDLE) {
    common->Error("kyRenderWorld::UpdateLightDef: index = %i", handle);
  }
  if (!light) {
    common->Warning("kyRenderWorld::UpdateLightDef: NULL light");
    return;
  }
  // A handle beyond the end is allowed and filled up with nulls: handle 5 on a list of three
  // appends entries 3, 4 and 5.
  while (handle >= lightDefs.Num()) {
    lightDefs.Append(nullptr);
  }
  // Any handle the game may update can hold interactions: the table covers it before it does.
  CoverLightHandle(handle);
  kyRenderLightLocal* def = lightDefs[handle];
  if (!def) {
    def = new kyRenderLightLocal;
    def->world = this;
    def->index = handle;
    def->record = LightRecord(*light, def->record.flags);
    lightDefs[handle] = def;
  }
  // The pending copy carries the world's bits of the current one, which the pass copies back.
  def->pendingRecord = LightRecord(*light, def->record.flags);
  renderSystemLocal.QueueLightDef(def);
}

void kyRenderWorldLocal::FreeLightDef(int handle) {
  zuScopedLock lock(lightTableLock);
  if (handle < 0 || handle >= lightDefs.Num()) {
    common->Printf("kyRenderWorld::FreeLightDef: invalid handle %i [0, %i]\n", handle, lightDefs.Num());
    return;
  }
  kyRenderLightLocal* def = lightDefs[handle];
  if (!def) {
    common->Printf("kyRenderWorld::FreeLightDef: handle %i is NULL\n", handle);
    return;
  }
  if (kyDemoFile* demo = RD_RecordingDemo(); demo && def->inDemo) {
    RD_WriteDelete(demo, DC_DELETE_LIGHTDEF, handle);
    def->inDemo = false;
  }
  // As with entities, the def is left to the queue and the handle becomes free at once, here under
  // the lock that AddLightDef also takes.
  def->deleted = true;
  renderSystemLocal.QueueLightDef(def);
  lightDefs[handle] = nullptr;
}

const renderLight_t* kyRenderWorldLocal::GetRenderLight(int handle) const {
  if (handle < 0 || handle >= lightDefs.Num()) {
    common->Printf("kyRenderWorld::GetRenderLight: handle %i > %i\n", handle, lightDefs.Num());
    return nullptr;
  }
  if (!lightDefs[handle]) {
    common->Printf("kyRenderWorld::GetRenderLight: handle %i is NULL\n", handle);
    return nullptr;
  }
  return &lightDefs[handle]->record;
}

kyRenderModel* kyRenderWorldLocal::EntityDynamicModel(int handle) {
  kyRenderEntityLocal* def = Find(entityDefs, handle);
  // Without a model or a callback there is nothing to build a dynamic model from.
  if (!def || (!def->record.model && !def->record.callback)) {
    return nullptr;
  }
  return R_EntityDefDynamicModel(def);
}

void kyRenderWorldLocal::RegenerateWorld() { R_RegenerateWorld(); }

void R_RegenerateWorld_f(const kyCmdArgs&) { R_RegenerateWorld(); }

void R_RegenerateWorld() {
  R_FreeDerivedData();
  // Zeroed between the freeing and the rebuild, so the number printed counts the rebuild alone.
  renderSystemLocal.staticAllocCount = 0;
  R_ReCreateWorldReferences();
  common->Printf("Regenerated world, staticAllocCount = %i.\n", renderSystemLocal.staticAllocCount);
}

// Places the entity in the areas by its current record. The old references are dropped beforehand
// by R_FreeEntityDefDerivedData with ENTITY_CHANGE_PUSH, not in this method.
void kyRenderWorldLocal::PushEntityDef(kyRenderEntityLocal* def) {
  if (!def) {
    common->Warning("kyRenderWorld::PushEntityDef: NULL entity def");
    return;
  }
  def->pushes++;
  R_AddEntityAreaRefs(def);
  SelectEntityEnvironment(def);
  if (r_showDynamicDefs.GetBool()) R_DebugEntityBounds(this, kyVec4(1, 0, 1, 1), def->record);
}

void kyRenderWorldLocal::PushLightDef(kyRenderLightLocal* def) {
  if (!def) {
    common->Warning("kyRenderWorld::PushLightDef: NULL light def");
    return;
  }
  def->pushes++;
  // The shape is derived from the record first, since the references and the fog test below work
  // on the light as it now stands.
  R_DeriveLightData(def);
  R_CreateLightRefs(def);
  R_FindFogEnclosedPortals(def);
  if (r_showDynamicDefs.GetBool()) {
    const renderLight_t& r = def->record;
    // A light without frustum triangles is shown as a box reaching 100 units each way from its
    // origin.
    const kyBounds bounds = def->frustumTris ? def->frustumTris->bounds
                                             : kyBounds(kyVec3(-100, -100, -100), kyVec3(100, 100, 100));
    DebugBounds(kyVec4(1, 1, 0, 1), bounds, kyVec3(r.origin[0], r.origin[1], r.origin[2]), kyMat3(r.axis), 0);
  }
}

// Effects are neither created nor updated while they are switched off or where nothing is drawn.
static bool EffectsAllowed() { return bse_enabled.GetBool() && !(networkSystem && networkSystem->IsDedicated()); }

// Returns 0 when the update was taken or updates are skipped, and 1 when the effect will not run:
// effects off, no parameters, or already finished.
int kyRenderWorldLocal::UpdateEffectDef(int handle, const renderEffectParms_t* effect, int timeMsec) {
  if (r_skipUpdates.GetBool()) return 0;
  if (!EffectsAllowed()) return 1;
  if (static_cast<unsigned>(handle) > MAX_DEF_HANDLE) {
    common->Error("kyRenderWorld::UpdateEffectDef: index = %i", handle);
  }
  if (!effect) return 1;
  woRenderEffectLocal* def = Slot(effectDefs, handle);
  if (!def) {
    def = new woRenderEffectLocal;
    def->world = this;
    def->index = handle;
    def->record = *effect;
    // Marks an effect that has yet to be started; RestartEffectDef sets it again to make an old
    // def begin anew.
    def->isNew = true;
    def->finished.store(false, std::memory_order_relaxed);
    effectDefs[handle] = def;
  }
  def->pendingRecord = *effect;
  def->pendingTime = timeMsec;
  // A finished effect is kept up to date but refuses to run again until restarted.
  if (def->finished.load(std::memory_order_relaxed)) return 1;
  renderSystemLocal.QueueEffectDef(def);
  return 0;
}

int kyRenderWorldLocal::AddEffectDef(const renderEffectParms_t* effect, int timeMsec) {
  if (!EffectsAllowed()) return -1;
  const int handle = FreeHandle(effectDefs);
  // A null effect is refused before a def is made, so the slot found stays null. If a def does
  // exist after a refusal, it is freed so that no handle is lost.
  if (UpdateEffectDef(handle, effect, timeMsec) != 0) {
    if (EffectDef(handle)) FreeEffectDef(handle);
    return -1;
  }
  return handle;
}

// The effect def of a handle the game passed, or null after the operation's message.
static woRenderEffectLocal* CheckedEffect(const kyList<woRenderEffectLocal*>& defs, int handle, const char* op) {
  if (handle < 0 || handle >= defs.Num()) {
    common->Printf("kyRenderWorld::%s: invalid handle %i [0, %i]\n", op, handle, defs.Num());
    return nullptr;
  }
  if (!defs[handle]) common->Printf("kyRenderWorld::%s: handle %i is NULL\n", op, handle);
  return defs[handle];
}

static void WriteEffectDemoCommand(const woRenderEffectLocal* def, demoCommand_t command) {
  // Stop, restart and delete share one form, a command and the def's index, so one writer serves
  // them.
  if (kyDemoFile* demo = RD_RecordingDemo(); demo && def->inDemo) RD_WriteDelete(demo, command, def->index);
}

// Stopping is the effect manager's, at the next pending pass (while no effect is serviced): the def
// stays and finishes by itself.
void kyRenderWorldLocal::StopEffectDef(int handle) {
  woRenderEffectLocal* def = CheckedEffect(effectDefs, handle, "StopEffectDef");
  if (!def) return;
  WriteEffectDemoCommand(def, DC_STOP_EFFECTDEF);
  def->stopRequested = true;
  renderSystemLocal.QueueEffectDef(def);
}

void kyRenderWorldLocal::RestartEffectDef(int handle) {
  woRenderEffectLocal* def = CheckedEffect(effectDefs, handle, "RestartEffectDef");
  if (!def) return;
  WriteEffectDemoCommand(def, DC_RESTART_EFFECTDEF);
  // Clearing finished also lets UpdateEffectDef queue the def again; while it is set, updates are
  // stored but answered with 1.
  def->deleted = false;
  def->finished.store(false, std::memory_order_relaxed);
  def->isNew = true;
  renderSystemLocal.QueueEffectDef(def);
}

void kyRenderWorldLocal::FreeEffectDef(int handle) {
  woRenderEffectLocal* def = CheckedEffect(effectDefs, handle, "FreeEffectDef");
  if (!def) return;
  WriteEffectDemoCommand(def, DC_DELETE_EFFECTDEF);
  // Emptied before queuing, so the handle no longer leads to a def that is on its way out.
  effectDefs[handle] = nullptr;
  def->deleted = true;
  // A finished def may have left the generation it was queued in; it must still be freed.
  def->pendingStamp = -1;
  renderSystemLocal.QueueEffectDef(def);
}

void kyRenderWorldLocal::FreeFlaggedEffectDefs() {
  for (int i = 0; i < effectDefs.Num(); i++) {
    const woRenderEffectLocal* def = effectDefs[i];
    // FreeEffectDef empties the slot without shortening the list, so freeing inside the loop skips
    // no entry.
    if (def && def->instance && (def->instance->flags & BSEFLAG_STOPPED)) FreeEffectDef(i);
  }
}

int kyRenderWorldLocal::AddOcclusionTestDef(const renderOcclusionTestParms_t* test) {
  const int handle = FreeHandle(occlusionTestDefs);
  UpdateOcclusionTestDef(handle, test);
  return handle;
}

void kyRenderWorldLocal::UpdateOcclusionTestDef(int handle, const renderOcclusionTestParms_t* test) {
  if (r_skipUpdates.GetBool()) return;
  if (static_cast<unsigned>(handle) > MAX_DEF_HANDLE) {
    common->Error("kyRenderWorld::UpdateOcclusionTestDef: index = %i", handle);
  }
  while (occlusionTestDefs.Num() <= handle) occlusionTestDefs.Append(nullptr);
  // A reference to the slot, so the new test is stored in the list itself. A null test still
  // creates the def, which the overload taking a key relies on.
  zuOcclusionTestLocal*& def = occlusionTestDefs[handle];
  if (!def) def = new zuOcclusionTestLocal(handle);
  if (test) def->Init(*test);
}

void kyRenderWorldLocal::UpdateOcclusionTestDef(int handle, int key) {
  if (r_skipUpdates.GetBool()) return;
  // Called with no parameters just to make sure the def exists; the bounds of an existing test
  // stay as they were and only its key changes.
  UpdateOcclusionTestDef(handle, nullptr);
  occlusionTestDefs[handle]->record.key = key;
}

// A freed handle inside the list reads like one outside it: visible.
bool kyRenderWorldLocal::OcclusionTestVisible(int handle) {
  const zuOcclusionTestLocal* def = Find(occlusionTestDefs, handle);
  // A missing test counts as visible, so whatever depends on it is drawn and not wrongly hidden.
  return !def || def->visibleSamples > 0;
}

int kyRenderWorldLocal::GetOcclusionTestSamples(int handle) {
  const zuOcclusionTestLocal* def = Find(occlusionTestDefs, handle);
  return def ? def->visibleSamples : 1;
}

void kyRenderWorldLocal::FreeOcclusionTestDef(int handle) {
  if (handle < 0 || handle >= occlusionTestDefs.Num()) {
    common->Warning("kyRenderWorld::FreeOcclusionTestDef: handle %i > %i", handle, occlusionTestDefs.Num());
    return;
  }
  if (!occlusionTestDefs[handle]) {
    common->Warning("kyRenderWorld::FreeOcclusionTestDef: handle %i is NULL", handle);
    return;
  }
  // Destroyed at once, with no queue: a pointer to the test must not be kept across this call.
  delete occlusionTestDefs[handle];
  occlusionTestDefs[handle] = nullptr;
}

int kyRenderWorldLocal::AddPortalOcclusionTest(const kyBounds& bounds) {
  renderOcclusionTestParms_t test = {};
  for (int i = 0; i < 3; i++) {
    // With an identity axis and the zeroed origin, the given bounds are taken as world
    // coordinates. The handle is also noted in mapOcclusionTests, so the tests made for the map
    // can be told from the game's own.
    test.axis[i][i] = 1.0f;
    test.bounds[0][i] = bounds[0][i];
    test.bounds[1][i] = bounds[1][i];
  }
  const int handle = AddOcclusionTestDef(&test);
  mapOcclusionTests.Append(handle);
  return handle;
}

// Until the back end's queries answer, every test reads one visible sample.
// Each test reads the result of the view its key names; 1 while that view has not queried it.
void kyRenderWorldLocal::UpdateOcclusionTests() {
  for (zuOcclusionTestLocal* def : occlusionTestDefs) {
    if (def) def->visibleSamples = R_OcclusionTestVisible(def->record.key, def->index);
  }
}

bool kyRenderWorldLocal::QueryOcclusion(int viewKey, int key) { return R_OcclusionEntityVisible(viewKey, key); }

void kyRenderWorldLocal::PushEffectDef(woRenderEffectLocal* def) {
  if (!def) {
    common->Warning("kyRenderWorld::PushEffectDef: NULL effect def");
    return;
  }
  effectPushes++;
  // A push places the effect anew.
  R_FreeEffectDefDerivedData(def);
  const renderEffectParms_t& r = def->record;
  const kyMat3 axis(r.axis);
  const kyVec3 origin(r.origin[0], r.origin[1], r.origin[2]);
  R_AxisToModelMatrix(axis, origin, def->localToWorld);
  def->lastUpdateFrame = renderSystemLocal.GetFrameCount();
  renderSystemLocal.viewCount++;  // the mark of the walk
  const kyBounds& local = def->effectBounds;
  // The option picks one of two kinds of reference: areas for a linked volume, cull sectors for
  // the others. The free call above drops both kinds, so the option may change between pushes.
  if (r.options[3]) {
    // An area-linked volume is referenced by every area its box reaches.
    if (areaNodes) {
      // The box wants a centre and half sizes. Local bounds (0,0,0)-(4,2,2) give c = (2,1,1) and
      // extents (2,1,1); c is turned by the axis and added to the origin.
      const kyVec3 c = local.GetCenter();
      PushVolumeThroughAreas(nullptr, nullptr, def,
                             kyBox(origin + axis[0] * c.x + axis[1] * c.y + axis[2] * c.z, local[1] - c, axis),
                             nullptr, 0);
    }
  } else {
    AddEffectToCullSectors(def);
  }
  if (r_showDynamicDefs.GetBool()) DebugBounds(kyVec4(1, 0, 0, 1), local, origin, axis, 0);
}

kyBounds R_EntityRecordBounds(const renderEntity_t& r) {
  return kyBounds(kyVec3(r.bounds[0][0], r.bounds[0][1], r.bounds[0][2]),
                  kyVec3(r.bounds[1][0], r.bounds[1][1], r.bounds[1][2]));
}

void R_DebugEntityBounds(kyRenderWorldLocal* world, const kyVec4& color, const renderEntity_t& r) {
  world->DebugBounds(color, R_EntityRecordBounds(r), kyVec3(r.origin[0], r.origin[1], r.origin[2]), kyMat3(r.axis), 0);
}

void R_FreeEffectDefDerivedData(woRenderEffectLocal* def) {
  // A def that belongs to no world has no references to give back.
  if (!def->world) return;
  def->world->FreeAreaRefs(def->areaRefs);
  def->world->FreeSectorRefs(def->sectorRefs);
}

// Change tests of the pending pass.

static bool Differs(const float* a, const float* b, int count, float epsilon) {
  // Compared number by number, not as a distance: with a tolerance of 0.005 a move of 0.004 along
  // all three axes still counts as no change. A difference equal to the tolerance passes too.
  for (int i = 0; i < count; i++) {
    if (kyMath::Fabs(a[i] - b[i]) > epsilon) {
      return true;
    }
  }
  return false;
}

// Points the current record's joints at a copy of the pending ones, reusing the def's copy when
// the count is unchanged; frees a copy no longer needed. owned/ownedJoints/ownedCount describe the
// copy the current record held before the pending one was copied over it.
static void SyncJoints(kyRenderEntityLocal* def, bool owned, kyJointMat* ownedJoints, int ownedCount, bool copyJoints) {
  renderEntity_t& record = def->record;
  // The bit arrived with the pending record and says nothing about the def's own copy, which the
  // owned argument describes.
  record.ownsJoints &= ~RENDERENTITY_OWNS_JOINTS;
  const bool needCopy = copyJoints && record.joints && record.numJoints > 0;
  // The old copy goes when it is no longer wanted or has the wrong size. From 30 joints to 30 the
  // block is reused; from 30 to 40 it is freed and a new one allocated.
  if (owned && (!needCopy || ownedCount != record.numJoints)) {
    Mem_FreeAligned(ownedJoints);
    owned = false;
  }
  // The record then keeps the caller's joint pointer, without owning it.
  if (!needCopy) {
    return;
  }
  const int bytes = record.numJoints * static_cast<int>(sizeof(kyJointMat));
  if (!owned) {
    ownedJoints = static_cast<kyJointMat*>(Mem_AllocAligned(bytes, 16));
  }
  // Copied even when the block is reused, since the joints may have moved without a change of
  // count. The caller's array must therefore stay valid until this pass.
  memcpy(static_cast<void*>(ownedJoints), def->pendingRecord.joints, static_cast<size_t>(bytes));
  record.joints = ownedJoints;
  record.ownsJoints |= RENDERENTITY_OWNS_JOINTS;
}

int R_SyncRenderEntity(kyRenderEntityLocal* def, bool copyJoints) {
  // A copy by value: the record is overwritten below, while the tests, the restored placement and
  // SyncJoints still need the former values.
  const renderEntity_t old = def->record;
  const renderEntity_t& pending = def->pendingRecord;
  int bits = 0;
  // Noted before the full test, so a changed surface mask is reported whichever branch follows.
  if (memcmp(old.surfaceMask, pending.surfaceMask, sizeof(old.surfaceMask)) != 0) {
    bits |= ENTITY_CHANGE_UPDATE_MODELS;
  }
  if (old.model != pending.model) {
    bits |= ENTITY_CHANGE_FREE_DECALS | ENTITY_CHANGE_FREE_MODELS;
  }
  // Checked on every path: a full change may also bring a new imposter.
  if (((old.imposterFlags ^ pending.imposterFlags) & RENDERENTITY_IMPOSTER) || old.imposter != pending.imposter) {
    bits |= ENTITY_CHANGE_IMPOSTER;
  }
  // These changes need the entity placed in the areas again. Small moves are measured from the
  // last accepted place: steps of 0.003 along x give 0.003, which is ignored, then 0.006, which is
  // above 0.005 and accepted.
  const bool full = (pending.flags & RENDERENTITY_FLAG_FULL_UPDATE) ||
                    memcmp(old.shaderParms, pending.shaderParms, sizeof(old.shaderParms)) != 0 ||
                    Differs(&old.origin[0], &pending.origin[0], 3, 0.005f) ||
                    Differs(&old.axis[0][0], &pending.axis[0][0], 9, 0.0005f) ||
                    Differs(&old.bounds[0][0], &pending.bounds[0][0], 6, 0.01f) || old.model != pending.model ||
                    ((old.flags ^ pending.flags) & RENDERENTITY_FLAG_REBUILD) || old.numJoints != pending.numJoints ||
                    old.rebuildKey1 != pending.rebuildKey1 || old.rebuildKey2 != pending.rebuildKey2;
  def->record = pending;
  if (full) {
    bits |= ENTITY_CHANGE_PUSH | ENTITY_CHANGE_FREE_INTERACTIONS;
  } else {
    // These alter how the entity is lit or drawn but not where it stands, so the interactions go
    // and the area references stay.
    if (old.viewFilters[2] != pending.viewFilters[2] || old.replacementMaterial != pending.replacementMaterial ||
        old.auxMaterial != pending.auxMaterial || old.skin != pending.skin || ((old.flags ^ pending.flags) & 0x07) ||
        memcmp(old.surfaceMask, pending.surfaceMask, sizeof(old.surfaceMask)) != 0 ||
        ((old.flags ^ pending.flags) & 0x08) || old.maxVisibleDistance != pending.maxVisibleDistance) {
      bits |= ENTITY_CHANGE_FREE_INTERACTIONS;
    }
    // Placement changes within the tolerances never accumulate.
    memcpy(def->record.origin, old.origin, sizeof(old.origin));
    memcpy(def->record.axis, old.axis, sizeof(old.axis));
    memcpy(def->record.bounds, old.bounds, sizeof(old.bounds));
  }
  // Comes last because it works on the new record; the arguments hand it the joint block the old
  // record owned, which would otherwise leak.
  SyncJoints(def, (old.ownsJoints & RENDERENTITY_OWNS_JOINTS) != 0, old.joints, old.numJoints, copyJoints);
  return bits;
}

int R_SyncRenderLight(kyRenderLightLocal* def) {
  renderLight_t& current = def->record;
  const renderLight_t& pending = def->pendingRecord;
  // Only these flags force the light to be derived again. A change in the others is still copied,
  // but does not count as a difference.
  constexpr uint8_t compared = LIGHTFLAG_NO_SHADOWS | LIGHTFLAG_POINT | LIGHTFLAG_PARALLEL |
                               LIGHTFLAG_OUTSIDE_AREAS_ONLY | LIGHTFLAG_INSIDE_AREAS_ONLY;
  const bool same = !Differs(&current.axis[0][0], &pending.axis[0][0], 9, 0.001f) &&
                    !Differs(current.origin, pending.origin, 3, 0.01f) &&
                    !Differs(current.radius, pending.radius, 3, 0.01f) &&
                    !Differs(current.center, pending.center, 3, 0.01f) &&
                    !Differs(&current.projection[0][0], &pending.projection[0][0], 15, 0.001f) &&
                    current.material == pending.material && current.changeKey == pending.changeKey &&
                    memcmp(current.changeData, pending.changeData, sizeof(current.changeData)) == 0 &&
                    ((current.flags ^ pending.flags) & compared) == 0;
  // Any difference takes the whole pending record, placement included, and returns a nonzero value
  // so that the light is rebuilt.
  if (!same) {
    current = pending;
    return 3;
  }
  // The rest of the record is taken over, while the geometry stays at the values the derived data
  // was built from. Small moves therefore add up against that place until one passes the
  // tolerance.
  renderLight_t kept = current;
  current = pending;
  memcpy(current.axis, kept.axis, sizeof(kept.axis));
  memcpy(current.origin, kept.origin, sizeof(kept.origin));
  memcpy(current.radius, kept.radius, sizeof(kept.radius));
  memcpy(current.center, kept.center, sizeof(kept.center));
  memcpy(current.projection, kept.projection, sizeof(kept.projection));
  return 0;
}

int R_SyncRenderEffect(woRenderEffectLocal* def) {
  renderEffectParms_t& current = def->record;
  const renderEffectParms_t& pending = def->pendingRecord;
  // options[2] in the pending record forces a new push even when nothing else differs. The origin
  // may drift by up to 0.5 on an axis before the effect is placed again.
  const bool same = current.effect == pending.effect && current.viewFilters[0] == pending.viewFilters[0] &&
                    current.viewFilters[1] == pending.viewFilters[1] && current.effectKey == pending.effectKey &&
                    !Differs(current.origin, pending.origin, 3, 0.5f) &&
                    !Differs(&current.axis[0][0], &pending.axis[0][0], 9, 0.01f) &&
                    current.floatKey == pending.floatKey && !pending.options[2];
  if (!same) {
    current = pending;
    return 1;
  }
  // Fields outside the test still reach the current record; the origin and axis stay as they were
  // at the last push, matching the references made from them.
  renderEffectParms_t kept = current;
  current = pending;
  memcpy(current.origin, kept.origin, sizeof(kept.origin));
  memcpy(current.axis, kept.axis, sizeof(kept.axis));
  return 0;
}

// Drops what the bits name and leaves the rest. The def and its record survive, so the data can be
// built again. The bits for updating models and for a new imposter are not handled here.
void R_FreeEntityDefDerivedData(kyRenderEntityLocal* def, int bits) {
  if (bits & ENTITY_CHANGE_FREE_DECALS) {
    kyRenderWorldLocal::FreeEntityDecals(def);
    if (def->overlay) {
      kyRenderModelOverlay::Free(def->overlay);
      def->overlay = nullptr;
      // Told after the pointer is cleared, so that what follows sees a def without an overlay.
      def->OverlayChanged();
    }
  }
  // Freeing interactions alone keeps the references.
  if (bits & ENTITY_CHANGE_FREE_INTERACTIONS) {
    // Takes the head of the chain each time, which relies on UnlinkAndFree removing it from
    // def->interactions. The light is marked first, as inter is gone after the call.
    while (kyInteraction* inter = def->interactions) {
      // The light walks its areas again at its next link, so the entity is met anew.
      inter->lightDef->interactionsLinkedFrame = -1;
      inter->UnlinkAndFree();
    }
    // With ENTITY_CHANGE_PUSH the references are freed further down, so turning them idle would be
    // wasted work.
    if (!(bits & ENTITY_CHANGE_PUSH)) {
      // The references stay, but as idle ones: nothing of the entity is lit until it is linked anew.
      for (areaLink* ref = def->areaRefs; ref; ref = ref->ownerChain) {
        // The test keeps a reference that is already idle from being linked into the same ring
        // twice.
        if (!ref->InRing(&areaLink::idle)) ref->JoinRingBefore(&areaLink::idle, &ref->area->entityRefs);
        ref->LeaveRing(&areaLink::active);
      }
      def->lastUpdateFrame = renderSystemLocal.GetFrameCount();
    }
  }
  if (bits & ENTITY_CHANGE_FREE_MODELS) {
    // The slots themselves stay with the def and read null afterwards; deleting an empty one does
    // nothing.
    for (kyRenderEntityLocal::dynamicModelCache_t& cache : def->dynamicModelCache) {
      delete cache.model;
      cache.model = nullptr;
    }
  }
  if ((bits & ENTITY_CHANGE_PUSH) && def->world) {
    def->world->FreeAreaRefs(def->areaRefs);
  }
}

// Walks the defs of every world, because one model may be shared by many entities. The records
// keep pointing at the model; just the data built from it goes.
void R_FreeEntityDefsUsingModel(const kyRenderModel* model) {
  for (int w = 0; w < renderSystemLocal.NumWorlds(); w++) {
    kyRenderWorldLocal* world = static_cast<kyRenderWorldLocal*>(renderSystemLocal.GetWorld(w));
    for (kyRenderEntityLocal* def : world->EntityDefs()) {
      if (def && def->record.model == model) R_FreeEntityDefDerivedData(def, ENTITY_CHANGE_FREE_ALL);
    }
  }
}

// Covers entities and lights; effects keep their references. R_ReCreateWorldReferences is the
// counterpart that puts the references back.
void R_FreeDerivedData() {
  for (int w = 0; w < renderSystemLocal.NumWorlds(); w++) {
    kyRenderWorldLocal* world = static_cast<kyRenderWorldLocal*>(renderSystemLocal.GetWorld(w));
    for (kyRenderEntityLocal* def : world->EntityDefs()) {
      if (def) R_FreeEntityDefDerivedData(def, ENTITY_CHANGE_FREE_ALL);
    }
    for (kyRenderLightLocal* def : world->LightDefs()) {
      if (def) R_FreeLightDefDerivedData(def);
    }
  }
}

// Expects the old references to be gone already, as after R_FreeDerivedData; otherwise the areas'
// own geometry would be linked a second time.
void R_ReCreateWorldReferences() {
  R_SetCurrentView(nullptr);
  for (int w = 0; w < renderSystemLocal.NumWorlds(); w++) {
    kyRenderWorldLocal* world = static_cast<kyRenderWorldLocal*>(renderSystemLocal.GetWorld(w));
    const kyList<kyRenderEntityLocal*>& entities = world->EntityDefs();
    for (int i = 0; i < entities.Num(); i++) {
      kyRenderEntityLocal* def = entities[i];
      if (!def) continue;
      // The first defs are the areas' own world geometry: each stands in its area alone.
      if (i < world->NumAreas()) {
        world->AddEntityRefToArea(def, &world->portalAreas[i]);
      } else {
        world->PushEntityDef(def);
      }
    }
    for (kyRenderLightLocal* def : world->LightDefs()) {
      if (def) world->PushLightDef(def);
    }
  }
}

void R_FreeEntityDefJoints(kyRenderEntityLocal* def) {
  // A pointer the def does not own is left alone. Clearing the pointer and the bit makes a second
  // call harmless.
  if (def->record.ownsJoints & RENDERENTITY_OWNS_JOINTS) {
    Mem_FreeAligned(def->record.joints);
    def->record.joints = nullptr;
    def->record.ownsJoints &= ~RENDERENTITY_OWNS_JOINTS;
  }
}

zuImposterGeometry* R_FindImposterGeometry(kyRenderWorldLocal* world, const zuDeclImposter* imposter) {
  if (!imposter) {
    return nullptr;
  }
  kyList<zuImposterGeometry*>& geometries = world->ImposterGeometries();
  for (zuImposterGeometry* geometry : geometries) {
    // Matched by name and not by address, so two declarations with one name share a geometry. The
    // first request creates it; it then stays in the world's list, so the caller must not delete
    // it.
    if (strcmp(geometry->Name(), imposter->GetName()) == 0) {
      return geometry;
    }
  }
  zuImposterGeometry* geometry = new zuImposterGeometry(imposter);
  geometries.Append(geometry);
  return geometry;
}

// The list commands.

namespace {

int CountEntityInteractions(const kyRenderEntityLocal* def) {
  int n = 0;
  // An interaction sits in two chains at once, its entity's and its light's. This follows
  // entityNext; the light's count below follows lightNext, and mixing them would wander into
  // another owner's chain.
  for (const kyInteraction* inter = def->interactions; inter; inter = inter->entityNext) n++;
  return n;
}

int CountLightInteractions(const kyRenderLightLocal* def) {
  int n = 0;
  for (const kyInteraction* inter = def->interactions; inter; inter = inter->lightNext) n++;
  return n;
}

}  // namespace

void R_ListRenderEntityDefs_f(const kyCmdArgs&) {
  // The list is of the world last drawn; before a first scene there is none and nothing is
  // printed.
  kyRenderWorldLocal* world = renderSystemLocal.GetLastSceneWorld();
  if (!world) {
    return;
  }
  int active = 0;
  const kyList<kyRenderEntityLocal*>& defs = world->EntityDefs();
  for (int i = 0; i < defs.Num(); i++) {
    const kyRenderEntityLocal* def = defs[i];
    if (!def) {
      // Empty slots are printed too, so the numbers on the left remain the handles the game uses.
      common->Printf("%4i: FREED\n", i);
      continue;
    }
    common->Printf("%4i: %3i intr %2i refs %s\n", i, CountEntityInteractions(def), R_CountAreaRefs(def->areaRefs),
                   def->record.model ? def->record.model->Name() : "");
    active++;
  }
  common->Printf("total active: %i\n", active);
}

void R_ListRenderLightDefs_f(const kyCmdArgs&) {
  kyRenderWorldLocal* world = renderSystemLocal.GetLastSceneWorld();
  if (!world) {
    return;
  }
  int active = 0, interactions = 0, refs = 0;
  const kyList<kyRenderLightLocal*>& defs = world->LightDefs();
  for (int i = 0; i < defs.Num(); i++) {
    const kyRenderLightLocal* def = defs[i];
    if (!def) {
      common->Printf("%4i: FREED\n", i);
      continue;
    }
    const int lightInteractions = CountLightInteractions(def);
    const int lightRefs = R_CountAreaRefs(def->areaRefs);
    common->Printf("%4i: %3i intr %2i refs %s\n", i, lightInteractions, lightRefs,
                   def->lightMaterial ? def->lightMaterial->GetName() : "");
    // Sums over live lights alone, so the last line shows the load of the whole world: two lights
    // with 3 and 5 interactions add up to 8.
    interactions += lightInteractions;
    refs += lightRefs;
    active++;
  }
  common->Printf("%i lightDefs, %i interactions, %i areaRefs\n", active, interactions, refs);
}
