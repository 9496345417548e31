// A running effect, taken from the effect manager's pool when its definition starts: its frame now
// and at the start, its time line with looping, its bounds, its distances to the viewer and one
// run-time segment per segment template of its declaration.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "corelib/geometry/Bounds.h"
#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"
#include "effects/Segment.h"

class kyRenderModel;
class kySoundEmitter;
class woDeclEffect;
class woSegmentTemplate;
struct renderEffectParms_t;
struct renderView_t;

enum woBSEFlag : uint32_t {
  BSEFLAG_LOOP = 0x1,
  BSEFLAG_HAS_END_ORIGIN = 0x2,
  BSEFLAG_END_ORIGIN_CHANGED = 0x4,
  BSEFLAG_STOPPED = 0x8,
  BSEFLAG_SPARE = 0x10
};

class woBSE {
public:
  virtual void SetStopped(bool stopped);
  virtual void SetSpareFlag(bool spare);
  virtual float GetDuration() const { return duration; }
  // True when the effect has finished; boundsChanged: the grown bounds were replaced.
  virtual bool Service(const renderEffectParms_t& parms, float time, bool timeAdvanced, bool& boundsChanged);
  virtual void DisplayDebugInfo(const renderEffectParms_t& parms, const renderView_t& view, const kyBounds& bounds);
  virtual kyBounds GetLocalBounds() const { return localBounds; }
  virtual int GetSpareValue() const { return spareValue; }

  void Init(const woDeclEffect* effectDecl, const renderEffectParms_t& parms, float time);
  void Update(const renderEffectParms_t& parms, float time, bool forceEndOrigin);
  // The effect's model drawn for the view (made on first use), or null with bse_render 0.
  kyRenderModel* Render(kyRenderModel* model, const renderEffectParms_t& parms, const renderView_t& view,
                        float viewSeconds);
  void UpdateDistances();
  void FreeSegments();
  void UpdateDuration(float value);
  float GetAttenuation(const woSegmentTemplate* st) const;
  kyVec3 GetInterpolationOffset(float time) const;
  void UpdateSoundEmitter(const woSegmentTemplate* st, const woSegment* segment);
  float UpdateCost(int segmentIndex);
  const char* GetDeclName() const;
  // The declaration is about to be parsed again: the segments, which point into it, go now, and
  // the next service starts the effect afresh from the new text.
  void ReleaseForReparse();
  // True once after a restart from a reparsed declaration: the model made for the old segments
  // must be dropped.
  bool TakeModelStale() {
    const bool stale = modelStale;
    modelStale = false;
    return stale;
  }

  bool Loops() const { return (flags & BSEFLAG_LOOP) != 0; }
  bool IsStopped() const { return (flags & BSEFLAG_STOPPED) != 0; }
  bool HasEndOrigin() const { return (flags & BSEFLAG_HAS_END_ORIGIN) != 0; }
  bool EndOriginChanged() const { return (flags & BSEFLAG_END_ORIGIN_CHANGED) != 0; }
  const woDeclEffect* GetDecl() const { return decl; }
  int NumSegments() const { return segments.Num(); }
  woSegment& GetSegment(int index) { return segments[index]; }
  const woSegment& GetSegment(int index) const { return segments[index]; }

  // Read by the segments and particles.
  const woDeclEffect* decl = nullptr;
  kySoundEmitter* soundEmitter = nullptr;
  kyVec3 initialOrigin = kyVec3(0.0f, 0.0f, 0.0f);
  kyVec3 initialEndOrigin = kyVec3(0.0f, 0.0f, 0.0f);
  kyMat3 initialAxis = kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1);
  kyMat3 lightningAxis = kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1);
  float startTime = 0.0f;
  float lastTime = 0.0f;
  float duration = 0.0f;
  kyVec3 materialColor = kyVec3(1.0f, 1.0f, 1.0f);
  uint32_t flags = 0;
  int32_t renderId = 0;
  float attenuationScale = 1.0f;
  float originDistance = 0.0f;
  float boundsDistance = 0.0f;
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float brightness = 1.0f;
  float cost = 0.0f;
  kyVec3 viewOrigin = kyVec3(0.0f, 0.0f, 0.0f);
  kyMat3 viewAxis = kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1);
  kyVec3 gravity = kyVec3(0.0f, 0.0f, 0.0f);
  kyVec3 gravityDir = kyVec3(0.0f, 0.0f, 0.0f);
  kyVec3 lastOrigin = kyVec3(0.0f, 0.0f, 0.0f);
  float currentTime = 0.0f;
  kyVec3 currentOrigin = kyVec3(0.0f, 0.0f, 0.0f);
  kyVec3 currentVelocity = kyVec3(0.0f, 0.0f, 0.0f);
  kyVec3 endOrigin = kyVec3(0.0f, 0.0f, 0.0f);
  kyMat3 currentAxis = kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1);
  kyMat3 currentAxisTransposed = kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1);
  kyBounds localBounds;
  kyBounds worldBounds;
  kyBounds modelBounds;
  kyBounds grownBounds;
  bool boundsChanged = false;
  kyVec3 localWind = kyVec3(0.0f, 0.0f, 0.0f);
  kyList<woSegment> segments{16};
  int32_t spareValue = 0;
  int liveIndex = -1;  // the manager's place for it

private:
  bool restartPending = false;
  bool modelStale = false;
  void RestartSegments(float time);
};
