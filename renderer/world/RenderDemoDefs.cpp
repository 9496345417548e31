// The render world's side of render demos: the definition records (entities, lights, effects),
// which definitions a recording writes when, and their playback into a fresh world. Streams come
// from anyone: every count and handle is checked before it sizes or addresses anything.
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/math/JointTransform.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"
#include "corelib/memory/Heap.h"
#include "effects/DeclEffect.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "framework/decls/types/DeclSkin.h"
#include "framework/demo/DemoFile.h"
#include "framework/session/Session.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/frontend/ViewRecords.h"
#include "renderer/model/RenderModel.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderDemo.h"
#include "renderer/world/RenderWorldLocal.h"
#include "sound/SoundEmitter.h"
#include "sound/SoundSystem.h"

namespace {

// The reader's bound on a joint count, the allocation and the copy all use this size: 12 floats of
// 4 bytes are 48 bytes a joint.
constexpr int JOINT_FLOATS = 12;
constexpr int JOINT_BYTES = JOINT_FLOATS * 4;
static_assert(sizeof(kyJointMat) == JOINT_BYTES, "a joint matrix is 12 floats in memory and in the stream");

bool ShowDemo() { return r_showDemo.GetInteger() != 0; }

// Presence words stand for pointers: the low half of a 64-bit pointer may well be 0.
int32_t Present(const void* p) { return p ? 1 : 0; }

void WriteVec(kyDemoFile* demo, const float* v) { demo->WriteVec3(kyVec3(v[0], v[1], v[2])); }

// Goes out row by row, the layout kyRecordReader::Axis copies back.
void WriteAxis(kyDemoFile* demo, const float axis[3][3]) {
  kyMat3 m;
  for (int r = 0; r < 3; r++) m[r].Set(axis[r][0], axis[r][1], axis[r][2]);
  demo->WriteMat3(m);
}

// One bool per bit, lowest first, so 5 with a count of 3 goes out as true, false, true. Bits at or
// above the count are dropped, and the reader must ask Bits for the same count to stay in step.
void WriteBits(kyDemoFile* demo, unsigned bits, int count) {
  for (int b = 0; b < count; b++) demo->WriteBool(((bits >> b) & 1) != 0);
}

// The stream's reads; a record that ends early ends the playback.
struct kyRecordReader {
  kyDemoFile* demo;
  // Error is expected to leave by an exception, which the catch blocks in ReadRenderEntity count
  // on to free the joints. The abort only keeps the noreturn promise if it ever came back.
  [[noreturn]] void Truncated() const {
    kyLib::common->Error("render demo '%s' ends inside a record", demo->GetName());
    abort();
  }
  int32_t Int() const {
    int v = 0;
    if (!demo->ReadInt(v)) Truncated();
    return v;
  }
  float Float() const {
    float v = 0.0f;
    if (!demo->ReadFloat(v)) Truncated();
    return v;
  }
  uint16_t Short() const {
    unsigned short v = 0;
    if (!demo->ReadUnsignedShort(v)) Truncated();
    return v;
  }
  // Undoes WriteBits: true, false, true sets bits 0 and 2 and gives 5. The count may not exceed
  // the 32 bits of the result.
  unsigned Bits(int count) const {
    unsigned bits = 0;
    for (int b = 0; b < count; b++) {
      bool on = false;
      if (!demo->ReadBool(on)) Truncated();
      if (on) bits |= 1u << b;
    }
    return bits;
  }
  void Vec(float* out) const {
    kyVec3 v;
    if (!demo->ReadVec3(v)) Truncated();
    for (int i = 0; i < 3; i++) out[i] = v[i];
  }
  void Axis(float out[3][3]) const {
    kyMat3 m;
    if (!demo->ReadMat3(m)) Truncated();
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 3; c++) out[r][c] = m[r][c];
  }
  // A null string becomes the empty name, so callers can look at name[0] or pass the result on
  // without a null test.
  const char* Name() const {
    const char* name = demo->ReadHashString();
    return name ? name : "";
  }
};

// The member pointer picks the declaration type's handle out of the manager's table. The result is
// null without a manager, and also when the declaration found is not a T, because the dynamic_cast
// then fails.
template <typename T>
const T* FindDecl(int32_t declTypeHandles_t::*type, const char* name) {
  if (!declManager) return nullptr;
  return dynamic_cast<const T*>(declManager->FindType(declManager->GetDeclTypeHandles().*type, name, true));
}

// The stream names an emitter by its index, looked up here in the session's game sound world.
// Without a session or a sound world the definition plays back with no emitter.
kySoundEmitter* EmitterOfSession(int index) {
  kySoundWorld* sound = gameSession ? gameSession->GameSoundWorld() : nullptr;
  return sound ? sound->EmitterForIndex(index) : nullptr;
}

// The records the render thread's views made, waiting for the main thread's end of frame. Each
// holds a copy of its record (and of the joints it points at) as it was when its view drew it.
struct pendingDemoRecord_t {
  // Tells which one of entity, light and effect below is filled; the other two stay zeroed.
  demoCommand_t command;
  int32_t handle;
  renderEntity_t entity;
  renderLight_t light;
  renderEffectParms_t effect;
  std::vector<kyJointMat> joints;
};
// Held only to append a record or to swap the whole list out, not while the stream is written.
std::mutex pendingDemoLock;
std::vector<pendingDemoRecord_t> pendingDemoRecords;

// The record is a fixed part with presence words, then the names, the emitter index and the joints
// that those words announce. It has no field tags or lengths, so ReadRenderEntity must read the
// same fields in the same order; a field added on one side alone shifts everything after it.
void WriteEntityRecord(kyDemoFile* demo, int handle, const renderEntity_t& r) {
  demo->WriteInt(DEMO_RENDER);
  demo->WriteInt(DC_UPDATE_ENTITYDEF);
  // Count, presence word and matrices all follow from this value, so they cannot disagree: a
  // record with numJoints 40 but a null joints pointer is written as 0 joints and no matrices.
  const int numJoints = r.joints && r.numJoints > 0 ? r.numJoints : 0;
  demo->WriteInt(handle);
  demo->WriteInt(Present(r.model));
  demo->WriteInt(r.entityNumber);
  WriteVec(demo, r.bounds[0]);
  WriteVec(demo, r.bounds[1]);
  demo->WriteInt(Present(reinterpret_cast<const void*>(r.callback)));
  demo->WriteInt(Present(r.callbackArg));
  for (uint16_t f : r.viewFilters) demo->WriteUnsignedShort(f);
  WriteVec(demo, r.origin);
  WriteAxis(demo, r.axis);
  demo->WriteInt(Present(r.replacementMaterial));
  demo->WriteInt(Present(r.auxMaterial));
  demo->WriteInt(Present(r.skin));
  demo->WriteInt(Present(r.soundEmitter));
  for (float p : r.shaderParms) demo->WriteFloat(p);
  demo->WriteInt(r.reserved1);
  demo->WriteInt(numJoints);
  demo->WriteInt(Present(numJoints ? r.joints : nullptr));
  demo->WriteFloat(r.reserved2);
  WriteBits(demo, r.flags, 7);
  demo->WriteInt(r.maxVisibleDistance);
  demo->WriteInt(static_cast<int32_t>(r.surfaceMask[0]));
  demo->WriteInt(static_cast<int32_t>(r.surfaceMask[1]));
  // The order here is not that of the presence words: the model's word comes near the start of the
  // record, but its name comes after the skin's.
  if (r.replacementMaterial) demo->WriteHashString(r.replacementMaterial->GetName());
  if (r.auxMaterial) demo->WriteHashString(r.auxMaterial->GetName());
  if (r.skin) demo->WriteHashString(r.skin->GetName());
  if (r.model) demo->WriteHashString(r.model->Name());
  if (r.soundEmitter) demo->WriteInt(r.soundEmitter->Index());
  // The matrices end the record, which lets the reader hold the count against the bytes left in
  // the stream just before it reads them.
  for (int j = 0; j < numJoints; j++) {
    for (float f : r.joints[j].mat) demo->WriteFloat(f);
  }
  if (ShowDemo()) {
    kyLib::common->Printf("write DC_UPDATE_ENTITYDEF: %i = %s\n", handle, r.model ? r.model->Name() : "NULL");
  }
}

// Field order is shared with ReadRenderLight. The light's areaShadowModel is not recorded, and
// playback sets it to null.
void WriteLightRecord(kyDemoFile* demo, int handle, const renderLight_t& r) {
  demo->WriteInt(DEMO_RENDER);
  demo->WriteInt(DC_UPDATE_LIGHTDEF);
  demo->WriteInt(handle);
  WriteAxis(demo, r.axis);
  WriteVec(demo, r.origin);
  demo->WriteUnsignedShort(r.hideInViewId);
  demo->WriteUnsignedShort(r.onlyInViewId);
  WriteBits(demo, r.flags, 6);
  WriteVec(demo, r.radius);
  WriteVec(demo, r.center);
  for (const float* p : r.projection) WriteVec(demo, p);
  demo->WriteInt(r.lightNumber);
  demo->WriteInt(r.reserved2);
  demo->WriteInt(Present(r.material));
  for (float p : r.shaderParms) demo->WriteFloat(p);
  demo->WriteInt(Present(r.soundEmitter));
  demo->WriteInt(r.reserved4);
  if (r.material) demo->WriteHashString(r.material->GetName());
  if (r.soundEmitter) demo->WriteInt(r.soundEmitter->Index());
  if (ShowDemo()) kyLib::common->Printf("write DC_UPDATE_LIGHTDEF: %i\n", handle);
}

// Field order is shared with ReadRenderEffect; the declaration's name comes last, and only when
// the effect is set.
void WriteEffectRecord(kyDemoFile* demo, int handle, const renderEffectParms_t& r) {
  demo->WriteInt(DEMO_RENDER);
  demo->WriteInt(DC_UPDATE_EFFECTDEF);
  demo->WriteInt(handle);
  demo->WriteInt(Present(r.effect));
  demo->WriteUnsignedShort(r.viewFilters[0]);
  demo->WriteUnsignedShort(r.viewFilters[1]);
  demo->WriteInt(r.reserved1);
  WriteVec(demo, r.origin);
  WriteAxis(demo, r.axis);
  // The 13 values go out as four vectors, starting at 0, 3, 6 and 9, and then the single float at
  // 12.
  for (int v = 0; v < 4; v++) WriteVec(demo, &r.values[v * 3]);
  demo->WriteFloat(r.values[12]);
  demo->WriteBool(r.options[0]);
  demo->WriteBool(r.options[1]);
  demo->WriteUnsignedShort(r.effectKey);
  demo->WriteFloat(r.floatKey);
  for (float p : r.shaderParms) demo->WriteFloat(p);
  if (r.effect) demo->WriteHashString(r.effect->GetName());
  if (ShowDemo()) {
    kyLib::common->Printf("write DC_UPDATE_EFFECTDEF: %i = %s\n", handle, r.effect ? r.effect->GetName() : "NULL");
  }
}

// Moving the record hands over its joint vector without copying the matrices again.
void QueueRecord(pendingDemoRecord_t&& record) {
  std::lock_guard<std::mutex> lock(pendingDemoLock);
  pendingDemoRecords.push_back(std::move(record));
}

}  // namespace

// Swaps the waiting records out under the lock and writes them after releasing it, so a view that
// is still drawing can queue more without waiting for the stream. Records are written in the order
// they were queued.
void R_FlushDemoDefRecords() {
  std::vector<pendingDemoRecord_t> records;
  {
    std::lock_guard<std::mutex> lock(pendingDemoLock);
    records.swap(pendingDemoRecords);
  }
  kyDemoFile* demo = RD_RecordingDemo();
  // The list has been emptied by now even if nothing is recording, so leftovers of an ended
  // recording are dropped and cannot slip into the next one.
  if (!demo) return;
  for (pendingDemoRecord_t& r : records) {
    switch (r.command) {
      case DC_UPDATE_ENTITYDEF:
        // The copied record still points at the definition's own joint array, which may have
        // changed or gone since the view was drawn. It is turned to the record's own copy before
        // writing.
        r.entity.joints = r.joints.empty() ? nullptr : r.joints.data();
        WriteEntityRecord(demo, r.handle, r.entity);
        break;
      case DC_UPDATE_LIGHTDEF: WriteLightRecord(demo, r.handle, r.light); break;
      // WriteVisibleDefs queues just three commands, so what remains here is DC_UPDATE_EFFECTDEF.
      default: WriteEffectRecord(demo, r.handle, r.effect); break;
    }
  }
}

// Null unless a recording is running; only the session's game world is ever recorded.
const kyRenderWorld* R_RecordedWorld() {
  return gameSession && gameSession->RecordingDemo() ? gameSession->GameRenderWorld() : nullptr;
}

// Gives the demo only to the session's game world, so any other render world writes nothing even
// while a recording runs.
kyDemoFile* kyRenderWorldLocal::DemoBeingWritten() const {
  if (!gameSession || gameSession->GameRenderWorld() != this) return nullptr;
  return gameSession->RecordingDemo();
}

// This and the one-line writers below pass the demo on untested, so the RD_ functions get null
// whenever this world is not being recorded.
void kyRenderWorldLocal::WriteRenderView(const renderView_t& view) { RD_WriteRenderView(DemoBeingWritten(), view); }
void kyRenderWorldLocal::WriteDeleteEntityDef(int handle) { RD_WriteDelete(DemoBeingWritten(), DC_DELETE_ENTITYDEF, handle); }
void kyRenderWorldLocal::WriteDeleteLightDef(int handle) { RD_WriteDelete(DemoBeingWritten(), DC_DELETE_LIGHTDEF, handle); }
void kyRenderWorldLocal::WriteStopEffectDef(int handle) { RD_WriteDelete(DemoBeingWritten(), DC_STOP_EFFECTDEF, handle); }
void kyRenderWorldLocal::WriteRestartEffectDef(int handle) { RD_WriteDelete(DemoBeingWritten(), DC_RESTART_EFFECTDEF, handle); }
void kyRenderWorldLocal::WriteDeleteEffectDef(int handle) { RD_WriteDelete(DemoBeingWritten(), DC_DELETE_EFFECTDEF, handle); }
void kyRenderWorldLocal::WriteLoadMap() { RD_WriteLoadMap(DemoBeingWritten(), mapName.c_str()); }

void kyRenderWorldLocal::WriteUpdateEntityDef(int handle, const renderEntity_t& entity) {
  if (kyDemoFile* demo = DemoBeingWritten()) WriteEntityRecord(demo, handle, entity);
}

void kyRenderWorldLocal::WriteUpdateLightDef(int handle, const renderLight_t& light) {
  if (kyDemoFile* demo = DemoBeingWritten()) WriteLightRecord(demo, handle, light);
}

void kyRenderWorldLocal::WriteUpdateEffectDef(int handle, const renderEffectParms_t& effect) {
  if (kyDemoFile* demo = DemoBeingWritten()) WriteEffectRecord(demo, handle, effect);
}

// Brings a definition into the stream when a view first shows it. The inDemo flag marks those
// already written or queued, so later views of the same definition skip it until StartWritingDemo
// clears the flag. Each kind is written at once on the main thread and queued for
// R_FlushDemoDefRecords otherwise.
void kyRenderWorldLocal::WriteVisibleDefs(const viewDef_t* view) {
  // The main thread writes its own records into the stream meanwhile: off it, hand them over.
  // The session may start or stop recording while this thread draws: what it recorded at the
  // frame's hand-over decides.
  const bool queue = renderSideMarker != 0;
  // When queueing, the test uses the world noted by the render system and leaves the session
  // alone; otherwise the session is asked directly.
  if (!view || (queue ? renderSystemLocal.GetRecordedWorld() != this : !DemoBeingWritten())) return;
  for (const viewEntity_t* v = view->viewEntitys; v; v = v->next) {
    kyRenderEntityLocal* def = v->entityDef;
    if (!def || def->inDemo) continue;
    def->inDemo = true;
    if (!queue) {
      WriteUpdateEntityDef(def->index, def->record);
      continue;
    }
    // The initialisers go by position: command, handle, entity, light, effect, joints.
    pendingDemoRecord_t r{DC_UPDATE_ENTITYDEF, def->index, def->record, {}, {}, {}};
    // Copying the record copies only the pointer to the joints, so the matrices need a copy of
    // their own to keep this view's pose.
    if (def->record.joints && def->record.numJoints > 0) {
      r.joints.assign(def->record.joints, def->record.joints + def->record.numJoints);
    }
    QueueRecord(std::move(r));
  }
  for (const viewLight_t* v = view->viewLights; v; v = v->next) {
    kyRenderLightLocal* def = v->lightDef;
    if (!def || def->inDemo) continue;
    def->inDemo = true;
    if (queue) {
      QueueRecord(pendingDemoRecord_t{DC_UPDATE_LIGHTDEF, def->index, {}, def->record, {}, {}});
    } else {
      WriteUpdateLightDef(def->index, def->record);
    }
  }
  // Effects are listed as view entities, so the definition has to be looked up, and there may be
  // none.
  for (const viewEntity_t* v = view->effects; v; v = v->next) {
    woRenderEffectLocal* def = R_EffectDefOfViewEntity(v);
    if (!def || def->inDemo) continue;
    def->inDemo = true;
    if (queue) {
      QueueRecord(pendingDemoRecord_t{DC_UPDATE_EFFECTDEF, def->index, {}, {}, def->record, {}});
    } else {
      WriteUpdateEffectDef(def->index, def->record);
    }
  }
}

// Opens a recording with the state a freshly loaded map lacks. The map record comes first because
// the portal and area records address parts of that map. Definitions are not written here:
// clearing their inDemo flags makes WriteVisibleDefs write each one when a view next shows it.
void kyRenderWorldLocal::StartWritingDemo(kyDemoFile* demo) {
  RD_WriteLoadMap(demo, mapName.c_str());
  // Through the setters, which write the records of a running recording.
  for (int portal = 1; portal <= numInterAreaPortals; portal++) {
    const int state = doublePortals[portal - 1].blockingBits;
    if (state != 0) RD_WritePortalState(demo, portal, state);
  }
  for (int area = 0; area < numPortalAreas; area++) {
    if (const zuDeclAmbientCubeMap* cubeMap = portalAreas[area].ambientCubeMap) {
      RD_WriteAreaAmbientCubeMap(demo, area, cubeMap->GetName());
    }
  }
  // Handles are indices into these tables, and a removed or unused one leaves a null entry.
  for (kyRenderEntityLocal* def : entityDefs) {
    if (def) def->inDemo = false;
  }
  for (kyRenderLightLocal* def : lightDefs) {
    if (def) def->inDemo = false;
  }
  for (woRenderEffectLocal* def : effectDefs) {
    if (def) def->inDemo = false;
  }
}

// Plays one record and returns true when it ended a frame. The common records are handled by
// RD_ProcessDemoCommand; those that name definitions, models or declarations come back through the
// first lambda, where false means the record cannot be played.
bool kyRenderWorldLocal::ProcessDemoCommand(kyDemoFile* demo, renderView_t* view, int* timeOffset) {
  if (timeOffset) *timeOffset = 0;
  // Frees only the replaced joint arrays that are old enough; those in use stay.
  FreeDemoJoints(false);
  const bool endFrame = RD_ProcessDemoCommand(
      demo, *this, view,
      [this](kyDemoFile* d, int command) {
        switch (command) {
          case DC_UPDATE_ENTITYDEF: ReadRenderEntity(d); return true;
          case DC_UPDATE_LIGHTDEF: ReadRenderLight(d); return true;
          case DC_UPDATE_EFFECTDEF: ReadRenderEffect(d); return true;
          case DC_DEFINE_MODEL:
            if (!DefineDemoModel(d)) return false;
            if (ShowDemo()) common->Printf("DC_DEFINE_MODEL\n");
            return true;
          case DC_SET_AREA_AMBIENTCUBEMAP: {
            const kyRecordReader in{d};
            const int area = in.Int();
            const char* name = in.Name();
            // An empty name stands for no cube map and clears the area's.
            const zuDeclAmbientCubeMap* cubeMap =
                name[0] ? FindDecl<zuDeclAmbientCubeMap>(&declTypeHandles_t::ambientCubeMap, name) : nullptr;
            SetAreaAmbientCubeMap(area, cubeMap);
            if (ShowDemo()) {
              // With no declaration found, the name from the stream is printed, so a missing cube
              // map can be told from a cleared one.
              common->Printf("DC_SET_AREA_AMBIENTCUBEMAP: %i = %s\n", area, cubeMap ? cubeMap->GetName() : name);
            }
            return true;
          }
          default: return false;
        }
      },
      [](const char* name) -> const kyMaterial* { return R_FindMaterial(name, true); });
  // Taken after the record has played, so an effect record read in this call was still timed by
  // the view time left by the previous one.
  if (view) demoViewTime = view->time;
  // This count is the clock by which FreeDemoJoints ages replaced joint arrays.
  if (endFrame) demoFrame++;
  return endFrame;
}

// Reads what WriteEntityRecord wrote, finds the named assets again, and passes the result to
// UpdateEntityDef. The joint array is allocated here and belongs to the world afterwards, through
// demoJoints while it is current and retiredDemoJoints once replaced.
void kyRenderWorldLocal::ReadRenderEntity(kyDemoFile* demo) {
  const kyRecordReader in{demo};
  renderEntity_t r;
  // Fields the stream does not restore, such as the callback and its argument, stay zero; so do
  // the joints when the count is 0.
  std::memset(&r, 0, sizeof(r));
  const int handle = in.Int();
  if (handle < 0) common->Error("ReadRenderEntity: index < 0");
  const bool hasModel = in.Int() != 0;
  r.entityNumber = in.Int();
  in.Vec(r.bounds[0]);
  in.Vec(r.bounds[1]);
  in.Int();  // callback: a function of the recording program, never of this one
  in.Int();
  for (uint16_t& f : r.viewFilters) f = in.Short();
  in.Vec(r.origin);
  in.Axis(r.axis);
  const bool hasReplacement = in.Int() != 0;
  const bool hasAux = in.Int() != 0;
  const bool hasSkin = in.Int() != 0;
  const bool hasEmitter = in.Int() != 0;
  for (float& p : r.shaderParms) p = in.Float();
  r.reserved1 = in.Int();
  const int numJoints = in.Int();
  in.Int();  // the joints' presence: the count says it
  r.reserved2 = in.Float();
  r.flags = static_cast<uint8_t>(in.Bits(7));
  r.maxVisibleDistance = in.Int();
  r.surfaceMask[0] = static_cast<uint32_t>(in.Int());
  r.surfaceMask[1] = static_cast<uint32_t>(in.Int());
  if (hasReplacement) r.replacementMaterial = R_FindMaterial(in.Name(), true);
  if (hasAux) r.auxMaterial = R_FindMaterial(in.Name(), true);
  if (hasSkin) r.skin = FindDecl<kyDeclSkin>(&declTypeHandles_t::skin, in.Name());
  if (hasModel) {
    // Read before the manager is tested, because the name has to leave the stream even when no
    // model can be found.
    const char* name = in.Name();
    r.model = renderModelManager ? renderModelManager->FindModel(name) : nullptr;
  }
  // The index is read as the call's argument, so it is consumed even if there is no sound world to
  // look in.
  if (hasEmitter) r.soundEmitter = EmitterOfSession(in.Int());
  // The count sizes an allocation: it must fit in what the stream still holds.
  const int left = demo->BytesLeft();
  // With 480 bytes left, 480 / 48 allows 10 joints and a count of 11 is refused. Dividing the
  // bytes left, not multiplying the count, keeps a huge count from overflowing the test. A
  // negative left means the size is unknown, and the check is left to the reads below.
  if (numJoints < 0 || (left >= 0 && numJoints > left / JOINT_BYTES)) {
    common->Error("ReadRenderEntity: numJoints %i out of range (%i bytes left)", numJoints, left);
  }
  kyJointMat* joints = nullptr;
  if (numJoints > 0) {
    // A compressed stream cannot say how much it holds: the matrices are read before the array
    // is made, so a count the stream does not back ends in a short read first.
    std::vector<kyJointMat> read;
    if (left < 0) {
      for (int j = 0; j < numJoints; j++) {
        kyJointMat m;
        for (float& f : m.mat) f = in.Float();
        read.push_back(m);
      }
    }
    // Nothing owns this array until it enters demoJoints at the end, so the catch blocks free it
    // if a read or the update throws.
    joints = static_cast<kyJointMat*>(Mem_AllocAligned(numJoints * JOINT_BYTES, 16));
    if (left < 0) {
      std::memcpy(joints, read.data(), static_cast<size_t>(numJoints) * JOINT_BYTES);
    } else {
      try {
        for (int j = 0; j < numJoints; j++) {
          for (float& f : joints[j].mat) f = in.Float();
        }
      } catch (...) {
        Mem_FreeAligned(joints);
        throw;
      }
    }
    r.numJoints = numJoints;
    r.joints = joints;
  }
  // Playback holds only the areas' own entities: the game's handles are reserved here.
  if (static_cast<unsigned>(handle) <= 10000u) {
    while (entityDefs.Num() <= handle) entityDefs.Append(nullptr);
    CoverEntityHandle(handle);
  }
  try {
    UpdateEntityDef(handle, &r);
  } catch (...) {
    Mem_FreeAligned(joints);
    throw;
  }
  // The previous array of the handle is read until the pending pass has taken the new record.
  for (auto it = demoJoints.begin(); it != demoJoints.end(); ++it) {
    if (it->handle == handle) {
      retiredDemoJoints.push_back(demoJoints_t{handle, demoFrame, it->joints});
      demoJoints.erase(it);
      break;
    }
  }
  if (joints) demoJoints.push_back(demoJoints_t{handle, demoFrame, joints});
  if (ShowDemo()) common->Printf("DC_UPDATE_ENTITYDEF: %i = %s\n", handle, r.model ? r.model->Name() : "NULL");
}

// A retired array is freed once two frames have ended since it was replaced: one retired in frame
// 7 goes when demoFrame reaches 9. With force, all retired and current arrays are freed, so no
// entity may read its demo joints afterwards.
void kyRenderWorldLocal::FreeDemoJoints(bool force) {
  for (size_t i = 0; i < retiredDemoJoints.size();) {
    if (force || demoFrame - retiredDemoJoints[i].frame >= 2) {
      Mem_FreeAligned(retiredDemoJoints[i].joints);
      // The next entry moves into slot i, so the index advances only when nothing was erased.
      retiredDemoJoints.erase(retiredDemoJoints.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      i++;
    }
  }
  if (!force) return;
  for (const demoJoints_t& j : demoJoints) Mem_FreeAligned(j.joints);
  demoJoints.clear();
}

// Mirrors WriteLightRecord field by field. The record holds no memory of its own, so an error
// raised midway leaves nothing to free.
void kyRenderWorldLocal::ReadRenderLight(kyDemoFile* demo) {
  const kyRecordReader in{demo};
  renderLight_t r;
  std::memset(&r, 0, sizeof(r));
  const int handle = in.Int();
  if (handle < 0) common->Error("ReadRenderLight: index < 0 ");
  in.Axis(r.axis);
  in.Vec(r.origin);
  r.hideInViewId = in.Short();
  r.onlyInViewId = in.Short();
  r.flags = static_cast<uint8_t>(in.Bits(6));
  in.Vec(r.radius);
  in.Vec(r.center);
  for (float* p : r.projection) in.Vec(p);
  r.lightNumber = in.Int();
  r.reserved2 = in.Int();
  const bool hasMaterial = in.Int() != 0;
  for (float& p : r.shaderParms) p = in.Float();
  // Unlike in an entity record, this word comes after the shader parameters.
  const bool hasEmitter = in.Int() != 0;
  r.reserved4 = in.Int();
  r.areaShadowModel = nullptr;
  if (hasMaterial) r.material = R_FindMaterial(in.Name(), true);
  if (hasEmitter) r.soundEmitter = EmitterOfSession(in.Int());
  UpdateLightDef(handle, &r);
  if (ShowDemo()) common->Printf("DC_UPDATE_LIGHTDEF: %i\n", handle);
}

// Mirrors WriteEffectRecord. An effect whose declaration cannot be found is still updated, with a
// null effect.
void kyRenderWorldLocal::ReadRenderEffect(kyDemoFile* demo) {
  const kyRecordReader in{demo};
  renderEffectParms_t r;
  std::memset(&r, 0, sizeof(r));
  const int handle = in.Int();
  if (handle < 0) common->Error("ReadRenderEffect: index < 0");
  const bool hasEffect = in.Int() != 0;
  r.viewFilters[0] = in.Short();
  r.viewFilters[1] = in.Short();
  r.reserved1 = in.Int();
  in.Vec(r.origin);
  in.Axis(r.axis);
  for (int v = 0; v < 4; v++) in.Vec(&r.values[v * 3]);
  r.values[12] = in.Float();
  // Each option was written as one bool, which is what Bits(1) reads.
  r.options[0] = in.Bits(1) != 0;
  r.options[1] = in.Bits(1) != 0;
  r.effectKey = in.Short();
  r.floatKey = in.Float();
  for (float& p : r.shaderParms) p = in.Float();
  if (hasEffect) r.effect = FindDecl<woDeclEffect>(&declTypeHandles_t::effect, in.Name());
  // The update is timed by the demo's view time, not by the running game's clock.
  UpdateEffectDef(handle, &r, demoViewTime);
  if (ShowDemo()) {
    common->Printf("DC_UPDATE_EFFECTDEF: %i = %s\n", handle, r.effect ? r.effect->GetName() : "NULL");
  }
}

// Without a model manager, or when it gives no model, this answers false before reading anything,
// and the record counts as one that cannot be played.
bool kyRenderWorldLocal::DefineDemoModel(kyDemoFile* demo) {
  std::unique_ptr<kyRenderModel> model(renderModelManager ? renderModelManager->AllocModel() : nullptr);
  if (!model) return false;
  // The demo's read errors leave through here: the half-read model goes with them.
  model->ReadFromDemoFile(demo);
  // The manager gets the bare pointer first; the unique_ptr lets go only as the model enters
  // demoModels.
  renderModelManager->AddModel(model.get());
  demoModels.Append(model.release());
  return true;
}

// Has the manager check, by name, the models that demo records defined.
void kyRenderWorldLocal::TouchLocalModels() {
  if (!renderModelManager) return;
  for (kyRenderModel* model : demoModels) renderModelManager->CheckModel(model->Name());
}

// An area's number is its index in portalAreas, and its entity, light and effect lists each begin
// as a ring.
void kyRenderWorldLocal::ResetAreas() {
  for (int i = 0; i < numPortalAreas; i++) {
    worldArea_t& area = portalAreas[i];
    area.areaNum = i;
    area.entityRefs.MakeRing();
    area.lightRefs.MakeRing();
    area.effectRefs.MakeRing();
  }
}
