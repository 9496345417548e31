// The render world's record of one particle effect placed by the game: the parameters last given,
// the copy the renderer draws with, its state, its place in the render system's pending-effect
// list and the effect instance it owns. The effect manager reads and writes it, so it sits beside
// the render world's interface.
#pragma once

#include <cstdint>

#include "renderer/RenderWorld.h"
#include "renderer/world/PendingList.h"

class kyRenderModel;
class kyRenderWorldLocal;
class woBSE;
struct viewEntity_t;


class woRenderEffect {
public:
  virtual ~woRenderEffect() = default;
  virtual void EffectHookA() = 0;
  virtual void EffectHookB() = 0;
  virtual void EffectHookC() = 0;
  virtual int GetIndex() const = 0;
};

// An object an effect def may own, destroyed with it.
struct areaLink;

class woOwnedObject {
public:
  virtual ~woOwnedObject() = default;
};

class woRenderEffectLocal final : public woRenderEffect {
public:
  woRenderEffectLocal();
  ~woRenderEffectLocal() override;
  woRenderEffectLocal(const woRenderEffectLocal&) = delete;
  woRenderEffectLocal& operator=(const woRenderEffectLocal&) = delete;

  void EffectHookA() override {}
  void EffectHookB() override {}
  void EffectHookC() override {}
  int GetIndex() const override { return index; }

  renderEffectParms_t parms;         // what the renderer draws with
  renderEffectParms_t pendingParms;  // the last update, copied over parms by the pending pass
  int32_t updateTime = 0;       // milliseconds of the last update
  int32_t serviceTime = -1;
  bool startRequested = false;
  bool stopRequested = false;  // StopEffectDef asked; the pending pass stops the effect
  bool finished = false;  // once set, updates no longer queue the def
  woBSE* effect = nullptr;
  float bounds[6] = {};
  areaLink* areaRefs = nullptr;  // chained through ownerChain
  kyRenderWorldLocal* world = nullptr;
  int32_t bookkeeping[7] = {};
  bool deletePending = false;
  int32_t queuedGeneration = -1;
  zuPendingNode<woRenderEffectLocal> pendingNode;
  int32_t index = -1;
  woOwnedObject* ownedObject = nullptr;
  int32_t spare = 0;
  // What the front end keeps: the effect's model (owned) and the frame it was drawn in, the view
  // record of the current view, whether the distance limit culled it, and the last view that
  // added its surfaces.
  kyRenderModel* effectModel = nullptr;
  int32_t modelFrame = -1;
  int32_t viewCount = -1;
  viewEntity_t* viewEntity = nullptr;
  uint8_t culled = 0;
  int32_t lastSurfacesViewCount = -1;
};
