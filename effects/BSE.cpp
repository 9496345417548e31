// A running effect: its frame, time line, bounds and viewer distances, and the drive of its
// segments from the service and the draw.
#include "effects/BSE.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/math/Math.h"
#include "effects/BSEManagerLocal.h"
#include "effects/DeclEffect.h"
#include "effects/GameServices.h"
#include "effects/Particle.h"
#include "effects/SegmentTemplate.h"
#include "framework/session/Session.h"
#include "renderer/RenderWorld.h"
#include "renderer/model/RenderModel.h"
#include "renderer/system/RenderSystemUtilities.h"
#include "sound/SoundEmitter.h"
#include "sound/SoundShader.h"
#include "sound/SoundSystem.h"

namespace {

constexpr float MIN_DISTANCE = 1.0f;
constexpr float MAX_DISTANCE = 131072.0f;
// A time step below this gives no new velocity and no interpolation offset, which also keeps the
// divisions by the step away from zero.
constexpr float TIME_STEP_EPSILON = 0.002f;

kyVec3 Vec(const float* v) { return kyVec3(v[0], v[1], v[2]); }

// The inverse-square-root estimate refined by one Newton step, times x.
float ApproximateSqrt(float x) { return x <= 0.0f ? 0.0f : x * BSE_FastInverseSqrt(x); }

float ClampDistance(float d) { return d < MIN_DISTANCE ? MIN_DISTANCE : (d > MAX_DISTANCE ? MAX_DISTANCE : d); }

// A point relative to the effect's origin into the effect's frame.
kyVec3 IntoFrame(const kyMat3& axis, const kyVec3& v) { return axis * v; }

kyRenderWorld* GameWorld() { return gameSession ? gameSession->GameRenderWorld() : nullptr; }

}  // namespace

void woBSE::SetStopped(bool stopped) {
  if (stopped) {
    flags |= BSEFLAG_STOPPED;
  } else {
    flags &= ~BSEFLAG_STOPPED;
  }
}

void woBSE::SetSpareFlag(bool spare) {
  if (spare) {
    flags |= BSEFLAG_SPARE;
  } else {
    flags &= ~BSEFLAG_SPARE;
  }
}

// Sets the whole state from the declaration and parms. The old sound emitter pointer is
// overwritten without being freed, so FreeSegments has to run before an effect is initialised
// again, as ReleaseForReparse does.
void woBSE::Init(const woDeclEffect* effectDecl, const renderEffectParms_t& parms, float time) {
  flags = parms.options[REFO_LOOP] ? static_cast<uint32_t>(BSEFLAG_LOOP) : 0u;
  decl = effectDecl;
  attenuationScale = 1.0f;
  startTime = lastTime = time;
  duration = 0.0f;
  cost = 0.0f;
  const float size = decl->size;
  localBounds = kyBounds(kyVec3(-size, -size, -size), kyVec3(size, size, size));
  modelBounds = localBounds;
  // A minimum above the maximum marks the box as empty, so Update falls back on the declaration's
  // size until Render has filled it.
  grownBounds = kyBounds(kyVec3(1e30f, 1e30f, 1e30f), kyVec3(-1e30f, -1e30f, -1e30f));
  boundsChanged = false;
  initialOrigin = Vec(parms.origin);
  initialEndOrigin = endOrigin = kyVec3(0.0f, 0.0f, 0.0f);
  initialAxis = kyMat3(parms.axis);
  worldBounds = localBounds + initialOrigin;
  if (parms.options[REFO_HAS_END_ORIGIN]) {
    flags |= BSEFLAG_HAS_END_ORIGIN;
    initialEndOrigin = endOrigin = Vec(parms.values + REFV_END_ORIGIN);
  }
  // These must be set before Update, which copies them into lastTime and lastOrigin; the first
  // step is then zero and the velocity stays zero.
  currentTime = time;
  currentOrigin = initialOrigin;
  currentVelocity.Zero();
  Update(parms, time, false);
  soundEmitter = nullptr;
  if (decl->flags & EFLAG_HAS_SOUND) {
    kySoundWorld* sounds = gameSession ? gameSession->GameSoundWorld() : nullptr;
    soundEmitter = sounds ? sounds->AllocSoundEmitter() : nullptr;
  }
  const int count = decl->NumSegments();
  segments.SetNum(count);
  // The three passes keep their order across all segments: each one is initialised before any
  // counts its particles, and all counts are done before any allocates.
  for (int i = 0; i < count; ++i) {
    segments[i].Init(this, decl, i, time);
  }
  for (int i = 0; i < count; ++i) {
    segments[i].ComputeParticleCounts(this, time);
  }
  for (int i = 0; i < count; ++i) {
    segments[i].AllocateParticles(this);
  }
  originDistance = boundsDistance = 0.0f;
}

void woBSE::Update(const renderEffectParms_t& parms, float time, bool forceEndOrigin) {
  lastTime = currentTime;
  lastOrigin = currentOrigin;
  currentTime = time;
  currentOrigin = Vec(parms.origin);
  currentAxis = kyMat3(parms.axis);
  currentAxisTransposed = currentAxis.Transpose();
  localWind = currentAxis * Vec(parms.values + REFV_WIND);
  if (currentTime - lastTime > TIME_STEP_EPSILON) {
    currentVelocity = (currentOrigin - lastOrigin) / (currentTime - lastTime);
  }
  gravity = Vec(parms.values + REFV_GRAVITY);
  gravityDir = gravity;
  gravityDir.Normalize();

  const float size = decl->size;
  const bool followParticles = parms.pad[REFB_PARTICLE_BOUNDS_A] || parms.pad[REFB_PARTICLE_BOUNDS_B];
  if (!followParticles || grownBounds.IsCleared()) {
    worldBounds = kyBounds(currentOrigin - kyVec3(size, size, size), currentOrigin + kyVec3(size, size, size));
    if (!followParticles) boundsChanged = false;
  } else {
    // grownBounds is in the effect's frame and already holds the 20 units Render added; 10 more
    // are added here before it is turned and moved into the world.
    worldBounds = grownBounds.Expand(10.0f) * currentAxis + currentOrigin;
  }
  if (bse_debug.GetInteger() >= 3) {
    if (kyRenderWorld* world = GameWorld()) {
      world->DebugLine(kyVec4(1.0f, 1.0f, 1.0f, 1.0f), currentOrigin, lastOrigin, 10000);
      world->DebugLine(kyVec4(0.0f, 1.0f, 0.0f, 1.0f), currentOrigin, currentOrigin + kyVec3(0.0f, 0.0f, 10.0f), 10000);
    }
  }
  if (HasEndOrigin() && (decl->flags & EFLAG_USES_END_ORIGIN)) {
    const kyVec3 given = Vec(parms.values + REFV_END_ORIGIN);
    if (forceEndOrigin || given != endOrigin || currentOrigin != lastOrigin) {
      endOrigin = given;
      worldBounds.AddBounds(kyBounds(endOrigin - kyVec3(size, size, size), endOrigin + kyVec3(size, size, size)));
      flags |= BSEFLAG_END_ORIGIN_CHANGED;
    }
  }
  localBounds.Clear();
  // Bits 0, 1 and 2 of i pick the low or high x, y and z, so 5 is high x, low y, high z. All eight
  // corners are needed because a turned box can have its extremes at any of them.
  for (int i = 0; i < 8; ++i) {
    const kyVec3 corner(worldBounds[i & 1].x, worldBounds[(i >> 1) & 1].y, worldBounds[(i >> 2) & 1].z);
    localBounds.AddPoint(IntoFrame(currentAxis, corner - currentOrigin));
  }
  kyVec3 d = endOrigin - currentOrigin;
  const float length = d.Length();
  float scale = 0.0f;
  // The first axis points to the end origin and is scaled by length / 100, so 250 units give 2.5.
  // At almost no length the division is skipped and the scale stays 0.
  if (length >= kyMath::FLT_EPS) {
    d /= length;
    scale = length / 100.0f;
  }
  lightningAxis = d.ToMat3();
  lightningAxis[0] *= scale;
  for (int i = 0; i < 4; ++i) colour[i] = parms.shaderParms[REF_COLOR_PARM + i];
  brightness = parms.shaderParms[REF_BRIGHTNESS_PARM];
  renderId = parms.reserved2[0] & 0xffff;
  attenuationScale = parms.values[REFV_ATTENUATION_SCALE];
  materialColor = Vec(parms.values + REFV_MATERIAL_COLOR);
}

void woBSE::RestartSegments(float time) {
  for (int i = 0; i < segments.Num(); ++i) {
    segments[i].Restart(this, time);
  }
}

// The segments go at once, and the next Service sees restartPending and runs Init again; until
// then there are none to draw.
void woBSE::ReleaseForReparse() {
  FreeSegments();
  restartPending = true;
  modelStale = true;
}

// Returns true when the effect is over: stopped with no segment active, or not looping and past
// its duration. A looping effect that is not stopped returns false.
bool woBSE::Service(const renderEffectParms_t& parms, float time, bool timeAdvanced, bool& boundsChangedOut) {
  if (restartPending) {
    restartPending = false;
    // Init rebuilds the flags from parms, which do not carry the stopped state, so it is kept
    // across the call.
    const uint32_t stopped = flags & BSEFLAG_STOPPED;
    Init(decl, parms, time);
    flags |= stopped;
  }
  Update(parms, time, false);
  UpdateDistances();
  const int n = segments.Num();
  if (timeAdvanced) {
    for (int i = 0; i < n; ++i) {
      // With three segments the last argument is -30, -20 and -10 in turn.
      segments[i].Check(this, time, static_cast<float>(n - i) * -10.0f);
    }
  }
  woDeclEffect* mutableDecl = const_cast<woDeclEffect*>(decl);
  const bool looping = parms.options[REFO_LOOP];
  if (!IsStopped() && looping && duration != 0.0f && startTime + duration < time) {
    const float added = duration;
    // The start moves by the duration and not to the current time, so rounds do not drift: start
    // 10 and duration 2 serviced at 12.1 restart at 12. The duration is zeroed first because
    // UpdateDuration otherwise only raises it, and a longer old value would remain.
    startTime += duration;
    duration = 0.0f;
    RestartSegments(startTime);
    if (bse_debug.GetInteger() == 2) common->Printf("BSE: Looping duration: %g\n", added);
    ++mutableDecl->loops;
  }
  bool active = false;
  for (int i = 0; i < n; ++i) {
    // Update stands before the || so that it runs for each segment even after one has reported
    // itself active.
    active = segments[i].Update(this, time) || active;
  }
  flags &= ~BSEFLAG_END_ORIGIN_CHANGED;
  // A change found by Render is handed over once, by the next Service.
  boundsChangedOut = boundsChanged;
  boundsChanged = false;
  if (IsStopped()) {
    return !active;
  }
  if (!looping) {
    return time > startTime + duration;
  }
  // With no duration to go by, the round length is the life span plus half a second. A life span
  // of 2 moves a start of 10 to 12.5, and the next round waits until time has passed that.
  if (duration == 0.0f && startTime < time) {
    const float added = decl->lifeSpan + 0.5f;
    startTime += added;
    RestartSegments(startTime);
    if (bse_debug.GetInteger() == 2) common->Printf("BSE: Looping duration: %g\n", added);
    ++mutableDecl->loops;
  }
  return false;
}

kyRenderModel* woBSE::Render(kyRenderModel* model, const renderEffectParms_t& parms, const renderView_t& view,
                             float viewSeconds) {
  if (!bse_render.GetBool()) {
    return nullptr;
  }
  if (!model) {
    if (!renderSystemUtilities) return nullptr;
    model = renderSystemUtilities->CreateEffectModel();
    for (int i = 0; i < segments.Num(); ++i) {
      segments[i].CreateSurfaces(this, model);
    }
  }
  model->FreeVertexCache();
  viewAxis = kyMat3(view.axis);
  viewOrigin = Vec(view.origin);
  // While the manager is paused with a pause time set, each draw uses that same time, so the
  // picture stands still.
  const float drawTime = bseManager && bseManager->IsPaused() && bseManager->GetPauseTime() > 0.0f
                             ? bseManager->GetPauseTime()
                             : viewSeconds;
  for (int i = 0; i < segments.Num(); ++i) {
    woSegment& segment = segments[i];
    // Hidden segments are reset too, before the visibility test, and only visible ones are filled
    // again.
    segment.ResetSurfaces(this, model);
    if (segment.IsVisible()) {
      segment.Render(this, parms, model, drawTime);
      segment.RenderTrails(this, parms, model, drawTime);
    }
  }
  model->FinishSurfaces(false, false, false);
  modelBounds = model->Bounds();
  // The margin saves reporting new bounds for each small growth. A model reaching 50 units each
  // way sets 70; at 65 nothing changes, and at 75 the box becomes 95 and the change is flagged. An
  // empty box counts as outside, so the first draw sets it.
  bool inside = !grownBounds.IsCleared();
  for (int i = 0; i < 3 && inside; ++i) {
    inside = modelBounds[0][i] >= grownBounds[0][i] && modelBounds[1][i] <= grownBounds[1][i];
  }
  if (!inside) {
    grownBounds = modelBounds.Expand(20.0f);
    boundsChanged = true;
  }
  DisplayDebugInfo(parms, view, modelBounds);
  return model;
}

void woBSE::DisplayDebugInfo(const renderEffectParms_t& parms, const renderView_t& view, const kyBounds& bounds) {
  kyRenderWorld* world = GameWorld();
  if (!world) return;
  const kyVec3 origin = Vec(parms.origin);
  const kyMat3 axis(parms.axis);
  if (bse_debug.GetInteger() != 0) {
    char text[512];
    std::snprintf(text, sizeof(text), "(%g) (%g) (%g)\n%s", cost, decl->size, parms.shaderParms[REF_BRIGHTNESS_PARM],
                  GetDeclName());
    world->DrawText(text, origin, 0.3f, kyVec4(0.0f, 1.0f, 1.0f, 1.0f), kyMat3(view.axis));
    world->DebugAxis(origin, axis);
  }
  if (bse_showBounds.GetInteger() != 0) {
    world->DebugBounds(kyVec4(0.0f, 0.0f, 1.0f, 1.0f), bounds, origin, axis);
    kyBounds local;
    kyBounds given;
    local.Clear();
    given.Clear();
    for (int i = 0; i < 8; ++i) {
      const int x = i & 1, y = (i >> 1) & 1, z = (i >> 2) & 1;
      local.AddPoint(kyVec3(localBounds[x].x, localBounds[y].y, localBounds[z].z) * axis + origin);
      given.AddPoint(kyVec3(bounds[x].x, bounds[y].y, bounds[z].z) * axis + origin);
    }
    const kyMat3 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
    world->DebugBounds(kyVec4(0.0f, 1.0f, 0.0f, 1.0f), local, kyVec3(0.0f, 0.0f, 0.0f), identity);
    // The second box is drawn only when the model's bounds, taken into the world, stick out of the
    // effect's own.
    bool inside = true;
    for (int i = 0; i < 3; ++i) {
      inside = inside && given[0][i] >= local[0][i] && given[1][i] <= local[1][i];
    }
    if (!inside) world->DebugBounds(kyVec4(1.0f, 0.0f, 0.0f, 1.0f), given, kyVec3(0.0f, 0.0f, 0.0f), identity);
  }
}

// Without the attenuation flag or a current view, both distances keep their earlier values, which
// are 0 after Init.
void woBSE::UpdateDistances() {
  if (!(decl->flags & EFLAG_ATTENUATES)) return;
  kyVec3 origin;
  kyMat3 axis;
  float fov = 90.0f;
  if (!BSE_GetCurrentView(origin, axis, fov)) return;
  originDistance = ClampDistance(ApproximateSqrt((currentOrigin - origin).LengthSqr()));
  // localBounds is in the effect's frame, so the viewer has to be brought into it before
  // measuring.
  const kyVec3 local = IntoFrame(currentAxis, origin - currentOrigin);
  boundsDistance = ClampDistance(localBounds.ShortestDistance(local));
}

// Particles are released while their segments still exist. A second call finds no segments and a
// null emitter and does nothing.
void woBSE::FreeSegments() {
  for (int i = segments.Num() - 1; i >= 0; --i) {
    segments[i].FreeParticles();
  }
  segments.Clear();
  if (soundEmitter) {
    soundEmitter->Free(false);
    soundEmitter = nullptr;
  }
}

// A negative value goes back to the declaration's duration; others can only lengthen it, so with 2
// set, 1.5 changes nothing and 3 gives 3.
void woBSE::UpdateDuration(float value) {
  if (value < 0.0f) {
    duration = decl->duration;
  } else if (value > duration) {
    duration = value;
  }
}

// Fades linearly with the distance to the bounds. For a range of 100 to 500 and a scale of 1, a
// distance of 300 gives 0.5. If neither limit is positive there is no fading.
float woBSE::GetAttenuation(const woSegmentTemplate* st) const {
  const float low = st->attenuation[0];
  const float high = st->attenuation[1];
  if (!(low > 0.0f) && !(high > 0.0f)) {
    return attenuationScale;
  }
  const float d = boundsDistance;
  if (d < low + 1.0f) return attenuationScale;
  if (d > high - 1.0f) return 0.0f;
  // Only reached when d is at least low + 1 and at most high - 1, so the divisor is at least about
  // 2 and equal limits never divide by zero.
  return (1.0f - (d - low) / (high - low)) * attenuationScale;
}

// Gives how far the origin still had to move at the given time to reach currentOrigin: the full
// move at lastTime, half of it midway, nothing at currentTime.
kyVec3 woBSE::GetInterpolationOffset(float time) const {
  const float step = currentTime - lastTime;
  if (step < TIME_STEP_EPSILON) return kyVec3(0.0f, 0.0f, 0.0f);
  return (currentOrigin - lastOrigin) * (1.0f - (time - lastTime) / step);
}

// While the effect runs, the emitter follows the origin with this segment's volume and pitch. Once
// it is stopped, only a looping sound that this segment has flagged is ended.
void woBSE::UpdateSoundEmitter(const woSegmentTemplate* st, const woSegment* segment) {
  if (!soundEmitter) return;
  if (!IsStopped()) {
    kySoundParms parms = {};
    parms.volume = segment->volume;
    parms.pitchScale = segment->freqShift;
    soundEmitter->UpdateEmitter(currentOrigin, 0, &parms);
    return;
  }
  if (st->LoopingSound() && (segment->flags & SEGFLAG_LOOPING_SOUND)) {
    soundEmitter->StopSound(segment->index + 1);
  }
}

// A negative index sums all segments. A valid one replaces the total with that segment's cost
// alone, and one past the end leaves the stored cost as it was.
float woBSE::UpdateCost(int segmentIndex) {
  if (segmentIndex < 0) {
    cost = 0.0f;
    for (int i = 0; i < segments.Num(); ++i) {
      cost += decl->GetSegment(i).EstimateCost(segments[i].particleCount);
    }
  } else if (segmentIndex < segments.Num()) {
    cost = decl->GetSegment(segmentIndex).EstimateCost(segments[segmentIndex].particleCount);
  }
  return cost;
}

const char* woBSE::GetDeclName() const { return decl ? decl->GetName() : ""; }
