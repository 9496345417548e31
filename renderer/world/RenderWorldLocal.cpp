// The render world's stand-in: definitions, their pending-list links and the deferred decal calls.
#include "renderer/world/RenderWorldLocal.h"

#include "corelib/geometry/Winding.h"
#include "framework/session/SessionLocal.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/LightDefData.h"
#include "renderer/world/RenderDemo.h"

std::atomic<int> kyRenderEntityLocal::destroyed{0};

kyRenderWorldLocal::~kyRenderWorldLocal() {
  // Defs still queued belong to the pending lists until the next pass; unqueued ones go now.
  for (int i = 0; i < entityDefs.Num(); i++) {
    if (entityDefs[i] && !entityDefs[i]->pendingNode.InList()) {
      delete entityDefs[i];
    } else if (entityDefs[i]) {
      entityDefs[i]->deletePending = true;
    }
  }
  for (int i = 0; i < lightDefs.Num(); i++) {
    if (lightDefs[i] && !lightDefs[i]->pendingNode.InList()) {
      delete lightDefs[i];
    } else if (lightDefs[i]) {
      lightDefs[i]->deletePending = true;
    }
  }
  for (int i = 0; i < effectDefs.Num(); i++) {
    if (effectDefs[i] && !effectDefs[i]->pendingNode.InList()) {
      delete effectDefs[i];
    } else if (effectDefs[i]) {
      effectDefs[i]->deletePending = true;
    }
  }
}

bool kyRenderWorldLocal::InitFromMap(const char* name) {
  mapName = name ? name : "";
  return !mapName.IsEmpty();
}

void kyRenderWorldLocal::QueueRenderScene(const renderView_t& view) {
  // Only the session's world is recorded.
  if (kyDemoFile* demo = RD_RecordingDemo(); demo && sessLocal.GameRenderWorld() == this) {
    RD_WriteRenderView(demo, view);
  }
  R_AddRenderSceneCommand(this, view);
}

void kyRenderWorldLocal::StartWritingDemo(kyDemoFile* demo) { RD_WriteLoadMap(demo, mapName.c_str()); }

bool kyRenderWorldLocal::ProcessDemoCommand(kyDemoFile* demo, renderView_t* view, int* timeOffset) {
  if (timeOffset) *timeOffset = 0;
  return RD_ProcessDemoCommand(demo, *this, view);
}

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

template <typename T>
static T* Find(const kyList<T*>& defs, int handle) {
  return handle >= 0 && handle < defs.Num() ? defs[handle] : nullptr;
}

kyRenderEntityLocal* kyRenderWorldLocal::EntityDef(int handle) const { return Find(entityDefs, handle); }
kyRenderLightLocal* kyRenderWorldLocal::LightDef(int handle) const { return Find(lightDefs, handle); }
woRenderEffectLocal* kyRenderWorldLocal::EffectDef(int handle) const { return Find(effectDefs, handle); }

void kyRenderWorldLocal::UpdateEntityDef(int handle, const renderEntity_t& entity) {
  if (handle < 0 || handle > 0xffff) {
    return;
  }
  kyRenderEntityLocal* def = Slot(entityDefs, handle);
  if (!def) {
    def = new kyRenderEntityLocal;
    def->world = this;
    def->index = handle;
    entityDefs[handle] = def;
  }
  def->pendingParms = entity;
  renderSystemLocal.QueueEntityDef(def);
}

void kyRenderWorldLocal::FreeEntityDef(int handle) {
  kyRenderEntityLocal* def = Find(entityDefs, handle);
  if (!def) {
    return;
  }
  entityDefs[handle] = nullptr;
  def->deletePending = true;
  renderSystemLocal.QueueEntityDef(def);
}

void kyRenderWorldLocal::UpdateLightDef(int handle, const renderLight_t& light) {
  if (handle < 0 || handle > 0xffff) {
    return;
  }
  kyRenderLightLocal* def = Slot(lightDefs, handle);
  if (!def) {
    def = new kyRenderLightLocal;
    def->world = this;
    def->index = handle;
    lightDefs[handle] = def;
  }
  def->pendingParms = light;
  renderSystemLocal.QueueLightDef(def);
}

void kyRenderWorldLocal::FreeLightDef(int handle) {
  kyRenderLightLocal* def = Find(lightDefs, handle);
  if (!def) {
    return;
  }
  lightDefs[handle] = nullptr;
  def->deletePending = true;
  renderSystemLocal.QueueLightDef(def);
}

void kyRenderWorldLocal::UpdateEffectDef(int handle, const renderEffect_t& effect, int timeMsec) {
  if (handle < 0 || handle > 0xffff) {
    return;
  }
  woRenderEffectLocal* def = Slot(effectDefs, handle);
  if (!def) {
    def = new woRenderEffectLocal;
    def->world = this;
    def->index = handle;
    def->startRequested = true;
    def->finished = false;
    effectDefs[handle] = def;
  }
  def->pendingParms = effect;
  def->updateTime = timeMsec;
  if (!def->finished) {
    renderSystemLocal.QueueEffectDef(def);
  }
}

void kyRenderWorldLocal::FreeEffectDef(int handle) {
  woRenderEffectLocal* def = Find(effectDefs, handle);
  if (!def) {
    return;
  }
  effectDefs[handle] = nullptr;
  def->deletePending = true;
  // A finished def may have left the generation it was queued in; it must still be freed.
  def->queuedGeneration = -1;
  renderSystemLocal.QueueEffectDef(def);
}

void kyRenderWorldLocal::PushEntityDef(kyRenderEntityLocal* def) { def->pushes++; }
void kyRenderWorldLocal::PushLightDef(kyRenderLightLocal* def) {
  def->pushes++;
  R_DeriveLightData(def);
}
void kyRenderWorldLocal::PushEffectDef(woRenderEffectLocal*) { effectPushes++; }

void kyRenderWorldLocal::AddToProjectedDecal(const kyWinding& winding, const kyVec3& origin, bool parallel,
                                             const decalProjectionInfo_t& info, kyRenderModel* decalModel,
                                             int entityHandle, const int32_t* words, int numWords) {
  if (renderSystemLocal.MustDefer()) {
    renderSystemLocal.CommandStream().RecordAddToProjectedDecal(this, winding, origin, parallel, info, decalModel,
                                                                entityHandle, words, numWords);
    return;
  }
  decalOps[0]++;
  lastDecalPoints = winding.GetNumPoints();
}

void kyRenderWorldLocal::ResetDecalModel(kyRenderModel* decalModel) {
  if (renderSystemLocal.MustDefer()) {
    renderSystemLocal.CommandStream().RecordResetDecalModel(this, decalModel);
    return;
  }
  decalOps[1]++;
}

void kyRenderWorldLocal::ProjectDecalOntoWorld(const kyWinding& winding, const kyVec3& origin, bool parallel,
                                               const int32_t words[4]) {
  if (renderSystemLocal.MustDefer()) {
    renderSystemLocal.CommandStream().RecordProjectDecalOntoWorld(this, winding, origin, parallel, words);
    return;
  }
  decalOps[2]++;
  lastDecalPoints = winding.GetNumPoints();
}

void kyRenderWorldLocal::RemoveDecals(int entityHandle) {
  if (renderSystemLocal.MustDefer()) {
    renderSystemLocal.CommandStream().RecordRemoveDecals(this, entityHandle);
    return;
  }
  decalOps[3]++;
}

void kyRenderWorldLocal::ProjectOverlay(int entityHandle, const overlayProjectionInfo_t& info, int32_t word) {
  if (renderSystemLocal.MustDefer()) {
    renderSystemLocal.CommandStream().RecordProjectOverlay(this, entityHandle, info, word);
    return;
  }
  decalOps[4]++;
}

void kyRenderWorldLocal::AddCheapDecal(int entityHandle, const overlayProjectionInfo_t& info, float value) {
  if (renderSystemLocal.MustDefer()) {
    renderSystemLocal.CommandStream().RecordAddCheapDecal(this, entityHandle, info, value);
    return;
  }
  decalOps[5]++;
}

void kyRenderWorldLocal::AddWorldTriangle(const kyVec3& a, const kyVec3& b, const kyVec3& c, kyMaterial* material) {
  worldTriangles.Append(worldTriangle_t{{a, b, c}, material});
  bounds.AddPoint(a);
  bounds.AddPoint(b);
  bounds.AddPoint(c);
}

bool kyRenderWorldLocal::Trace(modelTrace_t& result, const kyVec3& start, const kyVec3& end, float radius) const {
  (void)radius;
  result = modelTrace_t{1.0f, end, kyVec3(0, 0, 0), nullptr};
  const kyVec3 dir = end - start;
  for (int i = 0; i < worldTriangles.Num(); i++) {
    const worldTriangle_t& tri = worldTriangles[i];
    // Crossing point by barycentric coordinates (both faces of the triangle count).
    const kyVec3 e1 = tri.points[1] - tri.points[0];
    const kyVec3 e2 = tri.points[2] - tri.points[0];
    const kyVec3 p = dir.Cross(e2);
    const float det = e1 * p;
    if (det > -1e-12f && det < 1e-12f) {
      continue;  // parallel to the triangle
    }
    const float inv = 1.0f / det;
    const kyVec3 s = start - tri.points[0];
    const float u = (s * p) * inv;
    if (u < 0.0f || u > 1.0f) {
      continue;
    }
    const kyVec3 q = s.Cross(e1);
    const float v = (dir * q) * inv;
    if (v < 0.0f || u + v > 1.0f) {
      continue;
    }
    const float t = (e2 * q) * inv;
    if (t < 0.0f || t > 1.0f || t >= result.fraction) {
      continue;
    }
    kyVec3 normal = e1.Cross(e2);
    normal.Normalize();
    if (normal * dir > 0.0f) {
      normal = -normal;
    }
    result = modelTrace_t{t, start + dir * t, normal, tri.material};
  }
  return result.fraction < 1.0f;
}
