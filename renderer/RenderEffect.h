// The render world's record of one particle effect placed by the game: the parameters last given,
// the copy the renderer draws with, its state, its place in the render system's pending-effect
// list and the effect instance it owns. The effect manager reads and writes it, so it sits beside
// the render world's interface.
#pragma once

#include <atomic>
#include <cstdint>

#include "corelib/geometry/Bounds.h"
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

struct areaLink;
struct cullSectorRef_t;

// An object an effect def may own, destroyed with it.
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

  renderEffectParms_t record;         // what the renderer draws with
  renderEffectParms_t pendingRecord;  // the last update, copied over record by the pending pass
  int32_t pendingTime = 0;            // milliseconds of the last update, copied over time by the pending pass
  int32_t time = 0;                   // milliseconds of the update the renderer plays and services at
  int32_t serviceTime = -1;           // the update time the effect was last serviced at
  bool isNew = false;                 // the next pending pass starts the effect
  // Once set, updates are refused until a restart. Set where the effect is serviced (the render
  // thread in mode 2) while the game's updates read it on the main thread.
  std::atomic<bool> finished{false};
  bool stopRequested = false;         // StopEffectDef asked; the pending pass stops the effect
  woBSE* instance = nullptr;          // the running effect
  // In the effect's own space; the effect manager keeps it up to date.
  kyBounds effectBounds = kyBounds(kyVec3(0.0f, 0.0f, 0.0f), kyVec3(0.0f, 0.0f, 0.0f));
  float localToWorld[16] = {};
  kyRenderWorldLocal* world = nullptr;
  int32_t lastUpdateFrame = 0;
  bool inDemo = false;  // written into the render demo being recorded
  areaLink* areaRefs = nullptr;           // when area-linked; chained through ownerChain
  cullSectorRef_t* sectorRefs = nullptr;  // otherwise; chained through effectNext
  bool deleted = false;
  int32_t pendingStamp = -1;
  zuPendingNode<woRenderEffectLocal> pendingLink;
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
