// The render world until its own issue: a map name, entity, light and effect definitions that link
// themselves into the render system's pending lists when the game updates or frees them, and
// counters for what the later world will do (pushes, decals, scenes).
#pragma once

#include <atomic>
#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"
#include "renderer/RenderWorld.h"
#include "renderer/system/RenderCommandStream.h"
#include "renderer/world/PendingList.h"
#include "renderer/world/RenderEffectLocal.h"

class kyRenderModel;

// What the game gives for an entity, as far as the renderer's spine reads it.
struct renderEntity_t {
  kyRenderModel* hModel;
  float origin[3];
  float axis[3][3];
  float shaderParms[12];
  bool (*callback)(renderEntity_t* entity, const void* view);
  void* joints;
  bool ownsJoints;  // joints were allocated aligned for this entity and go with it
};

struct renderLight_t {
  float origin[3];
  float axis[3][3];
  float lightRadius[3];
  float shaderParms[12];
  int32_t resetWord;  // cleared before a changed light is pushed
};

class kyRenderEntityLocal {
public:
  kyRenderEntityLocal() : pendingNode(this) {}
  ~kyRenderEntityLocal() { destroyed++; }
  // Entity defs destroyed so far (on whichever thread destroys them).
  static std::atomic<int> destroyed;
  renderEntity_t parms = {};
  renderEntity_t pendingParms = {};
  int32_t changeFlags = 0;  // accumulated since the last pass
  bool deletePending = false;
  bool dynamicModelOutOfDate[2] = {};
  kyRenderModel* dynamicModel[2] = {};
  float modelMatrix[16] = {};
  bool archived = false;
  int32_t index = -1;
  kyRenderWorldLocal* world = nullptr;
  int32_t queuedGeneration = -1;
  zuPendingNode<kyRenderEntityLocal> pendingNode;
  int32_t pushes = 0;
};

class kyRenderLightLocal {
public:
  kyRenderLightLocal() : pendingNode(this) {}
  renderLight_t parms = {};
  renderLight_t pendingParms = {};
  bool deletePending = false;
  bool pushed = false;
  bool changed = false;
  bool archived = false;
  int32_t index = -1;
  kyRenderWorldLocal* world = nullptr;
  int32_t queuedGeneration = -1;
  zuPendingNode<kyRenderLightLocal> pendingNode;
  int32_t pushes = 0;
};

class kyRenderWorldLocal final : public kyRenderWorld {
public:
  ~kyRenderWorldLocal() override;

  // Any named map loads; the real geometry comes with the render world.
  bool InitFromMap(const char* name) override;
  void GenerateAllInteractions() override {}
  void UpdateOcclusionTests() override {}
  void QueueRenderScene(const renderView_t& view) override;
  // Render demos: this world has no portals or area cube maps yet, so a recording starts with
  // its map; playback knows the records the renderer writes so far.
  void StartWritingDemo(kyDemoFile* demo) override;
  bool ProcessDemoCommand(kyDemoFile* demo, renderView_t* view, int* timeOffset) override;

  // The game's side: the first update of a handle creates its def; a free marks it for deletion.
  // Both link the def into the render system's pending list of its kind, once a generation.
  void UpdateEntityDef(int handle, const renderEntity_t& entity);
  void FreeEntityDef(int handle);
  void UpdateLightDef(int handle, const renderLight_t& light);
  void FreeLightDef(int handle);
  void UpdateEffectDef(int handle, const renderEffect_t& effect, int timeMsec);
  void FreeEffectDef(int handle);
  kyRenderEntityLocal* EntityDef(int handle) const;
  kyRenderLightLocal* LightDef(int handle) const;
  woRenderEffectLocal* EffectDef(int handle) const;

  // Applying a def's new parameters (areas, interactions): counted.
  void PushEntityDef(kyRenderEntityLocal* def);
  void PushLightDef(kyRenderLightLocal* def);
  void PushEffectDef(woRenderEffectLocal* def);
  int effectPushes = 0;

  // Decal and overlay operations: recorded into the command stream when called off the render
  // thread while it runs, else done (counted) at once.
  void AddToProjectedDecal(const kyWinding& winding, const kyVec3& origin, bool parallel,
                           const decalProjectionInfo_t& info, kyRenderModel* decalModel, int entityHandle,
                           const int32_t* words, int numWords);
  void ResetDecalModel(kyRenderModel* decalModel);
  void ProjectDecalOntoWorld(const kyWinding& winding, const kyVec3& origin, bool parallel, const int32_t words[4]);
  void RemoveDecals(int entityHandle);
  void ProjectOverlay(int entityHandle, const overlayProjectionInfo_t& info, int32_t word);
  void AddCheapDecal(int entityHandle, const overlayProjectionInfo_t& info, float value);
  // Operations done at once, by opcode (0..5), and the point count of the last decal winding.
  int decalOps[6] = {};
  int lastDecalPoints = 0;

  const char* GetMapName() const { return mapName.c_str(); }

private:
  kyStr mapName;
  kyList<kyRenderEntityLocal*> entityDefs;
  kyList<kyRenderLightLocal*> lightDefs;
  kyList<woRenderEffectLocal*> effectDefs;
};
