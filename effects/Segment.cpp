// Segments at run time: times, rates and particle counts, the spawn work of each segment type,
// the particle pass and the drawing of the particles into the effect's render model.
#include "effects/Segment.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "corelib/geometry/Winding.h"
#include "corelib/host/Common.h"
#include "corelib/host/CVar.h"
#include "corelib/math/Math.h"
#include "effects/BSE.h"
#include "effects/BSEManagerLocal.h"
#include "effects/DeclEffect.h"
#include "effects/DepthKeys.h"
#include "effects/GameServices.h"
#include "effects/Particle.h"
#include "effects/ParticleParms.h"
#include "effects/SegmentTemplate.h"
#include "framework/session/Session.h"
#include "renderer/Material.h"
#include "renderer/RenderWorld.h"
#include "renderer/model/RenderModel.h"
#include "renderer/system/RenderSystemUtilities.h"
#include "renderer/trisurf/TriSurface.h"
#include "sound/SoundEmitter.h"

// Taken at a field of view of 90 degrees: SpawnDecal scales it by 90 / fov, so the default 4096
// becomes 8192 when the view is zoomed to 45 degrees.
kyCVar bse_maxDecalDistance("bse_maxDecalDistance", "4096", CVF_FLOAT, "Maximum distance from the viewer to spawn decals");
// Sorting needs this and the segment's STFLAG_DEPTH_SORT; either one missing leaves the particles
// in list order, newest first.
kyCVar r_sortParticles("r_sortParticles", "1", CVF_BOOL, "Enable depth sorting of certain particle systems");

namespace {

// Seconds an emitter works ahead of the current time. ComputeParticleCounts and AddTrailParticles
// add the same margin to particle lives, so a larger value here also enlarges the arrays that must
// hold the particles born early.
constexpr float FRAME_AHEAD = 0.016f;
constexpr float BSE_MAX_COUNT = 65536.0f;
// Slack in seconds for time comparisons: a particle counts as dead, and an emitter as finished,
// this much before the exact moment.
constexpr float TIME_EPSILON = 0.002f;
// Electricity surfaces are sized per bolt step within these.
constexpr int ELECTRICITY_MAX_VERTS = 10000;
constexpr int ELECTRICITY_MAX_INDEXES = 30000;

// A count from effect text or from its rates as an integer within 0 .. limit; NaN counts as 0.
int ClampCount(float value, float limit) {
  // Written as a negated comparison because NaN fails every comparison; a plain value <= 0 test
  // would let NaN through to the integer cast. The limit is applied while the value is still a
  // float, so an oversized count cannot overflow in that cast.
  if (!(value > 0.0f)) return 0;
  return static_cast<int>(value < limit ? value : limit);
}

// A size product computed in 64 bits and capped before it becomes an int.
int CappedProduct(int64_t a, int64_t b, int cap) {
  // Two ints multiplied as int64_t cannot overflow: 40000 * 60000 is 2400000000, past the int
  // maximum, and comes back as cap. A zero or negative factor gives 0, so callers can pass the
  // result on as an allocation size.
  if (a <= 0 || b <= 0) return 0;
  const int64_t product = a * b;
  return product > cap ? cap : static_cast<int>(product);
}

// Returns a pointer into the declaration's own segment, or null for a missing declaration or an
// index out of range. The segment methods look their template up through this instead of storing
// it, which is why so many of them begin with a null test.
const woSegmentTemplate* TemplateOf(const woDeclEffect* decl, int index) {
  return decl && index >= 0 && index < decl->NumSegments() ? &decl->GetSegment(index) : nullptr;
}

kyRenderWorld* GameWorld() { return gameSession ? gameSession->GameRenderWorld() : nullptr; }

// Entries (key << 32 | slot) put in ascending order of their keys, 11 bits of the key at a time
// from the lowest; each counting pass is stable, so entries of equal keys keep the order they came
// in, and a pass over bits every key shares is skipped. Returns whichever of from and to holds
// them. n is at most BSE_MAX_PARTICLES, so the counts fit in 16 bits.
const uint64_t* SortByKey(uint64_t* from, uint64_t* to, int n) {
  // Three digits of 11 bits cover 33 bits, enough for the 32-bit key. The histograms for all three
  // passes are filled in one walk, which is valid because reordering the entries does not change
  // how often a digit occurs.
  constexpr int DIGIT_BITS = 11, DIGITS = 1 << DIGIT_BITS, PASSES = 3;
  uint16_t counts[PASSES][DIGITS] = {};
  for (int i = 0; i < n; ++i) {
    const uint32_t key = static_cast<uint32_t>(from[i] >> 32);
    for (int pass = 0; pass < PASSES; ++pass) ++counts[pass][(key >> (pass * DIGIT_BITS)) & (DIGITS - 1)];
  }
  for (int pass = 0; pass < PASSES; ++pass) {
    uint16_t* count = counts[pass];
    const int shift = 32 + pass * DIGIT_BITS;
    // If the first entry's digit accounts for all n entries, the pass would only copy them, so it
    // is skipped along with the swap. Reading from[0] requires n to be at least 1; DepthSort
    // returns early below 2.
    if (count[(from[0] >> shift) & (DIGITS - 1)] == n) continue;
    uint16_t place = 0;
    for (int d = 0; d < DIGITS; ++d) {
      const uint16_t c = count[d];
      // Turns counts into start positions: counts 2, 0, 3 become 0, 2, 2. The scatter below then
      // advances a digit's position with each entry it places.
      count[d] = place;
      place = static_cast<uint16_t>(place + c);
    }
    for (int i = 0; i < n; ++i) to[count[(from[i] >> shift) & (DIGITS - 1)]++] = from[i];
    std::swap(from, to);
  }
  return from;
}

}  // namespace

const woSegmentTemplate* woSegment::GetTemplate() const { return TemplateOf(decl, index); }

bool woSegment::IsLocked() const {
  const woSegmentTemplate* st = GetTemplate();
  return st && (st->flags & STFLAG_LOCKED);
}

// Depends on mActiveCount, which Update recomputes, so the answer reflects the last Update and not
// particles spawned since.
bool woSegment::IsVisible() const {
  const woSegmentTemplate* st = GetTemplate();
  return st && (st->flags & STFLAG_ENABLED) && st->HasParticles() && mActiveCount != 0;
}

int woSegment::NumActive() const {
  int n = 0;
  for (const woParticle* p = activeList; p; p = p->next) ++n;
  return n;
}

// Puts the segment in its empty state and draws its times and rates. Old arrays are not freed
// here, only forgotten, so FreeParticles has to come before a second Init. The data impose an
// order afterwards: ComputeParticleCounts needs the intervals set here, AllocateParticles needs
// those counts, and CreateSurfaces needs them too. In a frame, Update must precede ResetSurfaces
// and Render, which read the mActiveCount it leaves.
void woSegment::Init(woBSE* effect, const woDeclEffect* effectDecl, int segmentIndex, float time) {
  index = segmentIndex;
  decl = effectDecl;
  const woSegmentTemplate* st = GetTemplate();
  kind = st ? st->particle.kind : 0;
  surfaceIndex = -1;
  flags = 0;
  lastTime = time;
  intervalMax = intervalMin = 0.0f;
  volume = 0.0f;
  mActiveCount = 0;
  freqShift = 1.0f;
  particleCount = loopParticleCount = 0;
  particles = freeList = activeList = nullptr;
  arrayCount = 0;
  live = nullptr;
  liveDeath = nullptr;
  livePosition = nullptr;
  liveCount = 0;
  if (!st) return;
  ResetTimes(effect, st, time);
  ComputeRates(effect, st);
}

// Draws a new start and end and clears only SEGFLAG_DONE, so Check will do the segment's work
// again. SEGFLAG_LOOPING_SOUND and SEGFLAG_TRAIL_SURFACE survive, which keeps a looping sound from
// being started twice and the trail surface known.
void woSegment::ResetTimes(woBSE* effect, const woSegmentTemplate* st, float time) {
  flags &= ~SEGFLAG_DONE;
  startTime = time + kyMath::RandomFloat(st->start[0], st->start[1]);
  endTime = startTime + kyMath::RandomFloat(st->duration[0], st->duration[1]);
  // A sound segment that loops, or sits in a looping effect, does not extend the effect's
  // duration; any other segment reports its end relative to the given time.
  if (!(st->kind == SEG_SOUND && (effect->Loops() || st->LoopingSound()))) {
    effect->UpdateDuration(endTime - time);
  }
}

// Rearms the segment for another pass of the effect. Live particles, rates and lastTime are left
// alone, and a constant segment is not rearmed at all, since its particles stay until the effect
// stops.
void woSegment::Restart(woBSE* effect, float time) {
  const woSegmentTemplate* st = GetTemplate();
  if (st && !(st->flags & STFLAG_CONSTANT)) {
    ResetTimes(effect, st, time);
  }
}

// Derives the count range, and for emitters and trails the spawn intervals, where the count is a
// rate per second. A nonzero upper density takes precedence over the plain count: a spawn size of
// 3 with density 10 to 20 gives 30 to 60.
void woSegment::ComputeRates(woBSE* effect, const woSegmentTemplate* st) {
  if (st->density[1] != 0.0f) {
    const float s = std::min(std::max(st->particle.GetSpawnSize(effect), 0.002f), 2048.0f);
    countMin = s * st->density[0];
    countMax = s * st->density[1];
  } else {
    countMin = st->count[0];
    countMax = st->count[1];
  }
  // Counts and rates from the text: never negative nor past what an int holds (NaN becomes 0).
  // Array sizes are capped at MAX_PARTICLES later; a burst keeps its count up to this bound so its
  // warning says what the text asked for.
  countMin = std::min(std::max(countMin, 0.0f), BSE_MAX_COUNT);
  countMax = std::min(std::max(countMax, 0.0f), BSE_MAX_COUNT);
  // NaN passes through the min and max calls above unchanged, because their comparisons are false
  // and they return their first argument. These negated tests are what turns it into 0.
  if (!(countMin >= 0.0f)) countMin = 0.0f;
  if (!(countMax >= 0.0f)) countMax = 0.0f;
  if (st->kind == SEG_EMITTER || st->kind == SEG_TRAIL) {
    // The ends swap over: the lowest rate gives the longest interval. Rates of 10 to 20 give
    // intervalMax 0.1 and intervalMin 0.05. A zero rate skips the division and leaves the interval
    // at 0, which the clamps below lift to at least 0.002.
    if (countMin != 0.0f) intervalMax = 1.0f / countMin;
    if (countMax != 0.0f) intervalMin = 1.0f / countMax;
    intervalMin = std::min(std::max(intervalMin, 0.002f), 300.0f);
    // Keeps intervalMin <= intervalMax even when the lower rate was 0 or the two rates were given
    // in reverse; GetSpawnInterval clamps between them and relies on that order.
    intervalMax = std::max(intervalMin, std::min(intervalMax, 300.0f));
  }
}

// Works out how many particles can be alive at once, for a single pass (p) and for a looping
// effect (q), where particles of earlier passes may overlap the current one. Trail segments return
// at once: their counts are sums added by the segments that feed them through AddTrailParticles,
// and computing them here would overwrite those sums.
void woSegment::ComputeParticleCounts(woBSE* effect, float time) {
  const woSegmentTemplate* st = GetTemplate();
  if (!st || st->kind == SEG_TRAIL || kind == PTYPE_NONE) return;
  const woParticleTemplate& pt = st->particle;
  const float L = pt.duration[1] + FRAME_AHEAD;
  const float D = decl->duration;
  // Counts stay floats until the limit is applied, so none overflows on the way.
  float p = 0.0f;
  float q = 0.0f;
  float h = 0.0f;
  switch (st->kind) {
    case SEG_SPAWNER:
      if (kind == PTYPE_DEBRIS) {
        p = q = 1.0f;
      } else {
        p = std::ceil(countMax);
        q = p;
        // Lives longer than the declaration's duration overlap between passes. With 10 particles,
        // L = 1.016 and D = 0.5, ceil(2.032) is 3 passes, plus one, times 10, plus one: 41 slots.
        if (D != 0.0f && !(st->flags & STFLAG_CONSTANT) && L > D) q = (std::ceil(L / D) + 1.0f) * p + 1.0f;
      }
      break;
    case SEG_EMITTER:
      if (kind == PTYPE_DEBRIS) {
        p = q = 1.0f;
      } else {
        h = std::min(st->duration[1], L) + FRAME_AHEAD;
        // The shortest interval gives the most particles. For a 2 second segment, a longest life
        // of 1 second and intervalMin 0.05, h is 1.032, so p = ceil(20.64) + 1 = 22. With D = 0.5
        // the looping count becomes ceil(1.016 * 22 / 0.5) + 1 = 46.
        p = q = std::ceil(h / intervalMin) + 1.0f;
        // Without a declaration duration the loop needs no more than one pass.
        if (D != 0.0f && L > D) q = std::ceil(L * p / D) + 1.0f;
      }
      break;
    case SEG_DECAL:
    case SEG_LIGHT:
      p = q = 1.0f;
      break;
    default:
      break;
  }
  const float limit = static_cast<float>(BSE_MAX_PARTICLES);
  if ((effect->Loops() && q > limit) || (!effect->Loops() && p > limit)) {
    common->Warning("^4BSE:^1 '%s'\nMore than MAX_PARTICLES required for segment %s", effect->GetDeclName(),
                    st->name.c_str());
  }
  particleCount = ClampCount(p, limit);
  loopParticleCount = ClampCount(q, limit);
  if (st->HasParticles() && (particleCount == 0 || loopParticleCount == 0)) {
    common->Warning("^4BSE:^1 '%s'\nSegment with no particles for effect", effect->GetDeclName());
  }
  // Reserves room in the segment that draws this one's trail. The target must already have been
  // through Init, since its intervalMin is used. A segment naming itself is refused, because its
  // own count would otherwise grow from itself.
  if ((st->kind == SEG_EMITTER || st->kind == SEG_SPAWNER) && st->trailSegment >= 0 &&
      st->trailSegment < effect->NumSegments() && st->trailSegment != index) {
    effect->GetSegment(st->trailSegment).AddTrailParticles(effect, particleCount, loopParticleCount, h);
  }
  // Without looping, the effect has to last until a particle born at the segment's very end has
  // lived its longest life.
  if (!effect->Loops()) {
    effect->UpdateDuration(endTime - time + pt.duration[1]);
  }
}

// Called on the trail segment by the segment that feeds it, and cumulative, so several feeders can
// share one trail. With intervalMin 0.1 and a longest life of 1 second, one feeding particle needs
// ceil(1.016 / 0.1) + 1 = 12 slots, so 10 of them add 120. Spawners pass a life of 0, leaving the
// trail particle's own duration to decide.
void woSegment::AddTrailParticles(woBSE* effect, int count, int loopCount, float life) {
  const woSegmentTemplate* st = GetTemplate();
  if (!st || intervalMin <= 0.0f) return;
  const float n = std::ceil((std::max(life, st->particle.duration[1]) + FRAME_AHEAD) / intervalMin) + 1.0f;
  const float limit = static_cast<float>(BSE_MAX_PARTICLES);
  const float p = static_cast<float>(particleCount) + n * static_cast<float>(count);
  const float q = static_cast<float>(loopParticleCount) + n * static_cast<float>(loopCount);
  if ((effect->Loops() ? q : p) > limit) {
    common->Warning("^4BSE:^1 '%s'\nMore than MAX_PARTICLES required for segment %s", effect->GetDeclName(),
                    st->name.c_str());
  }
  particleCount = ClampCount(p, limit);
  loopParticleCount = ClampCount(q, limit);
}

// Allocates the particle array and its side tables, and overwrites the old pointers without
// freeing them. live and liveDeath run parallel: slot 0 is the tail of activeList and slot
// liveCount - 1 its head, an order the methods below must all preserve. The array's kind and size
// are remembered because FreeParticles has to hand back the same values.
void woSegment::AllocateParticles(woBSE* effect) {
  const int count = effect->Loops() ? loopParticleCount : particleCount;
  freeList = activeList = nullptr;
  mActiveCount = 0;
  arrayKind = kind;
  arrayCount = count;
  particles = count > 0 ? BSE_AllocParticleArray(kind, count) : nullptr;
  // TakeParticle walks this list through next, so the array has to arrive already chained.
  freeList = particles;
  liveCount = 0;
  if (count > 0) {
    live = new woParticle*[static_cast<size_t>(count)];
    liveDeath = new float[static_cast<size_t>(count)];
    const woSegmentTemplate* st = GetTemplate();
    // A segment that sorts gets its position table now, so that the first DepthSort need not
    // allocate it while drawing.
    if (st && (st->flags & STFLAG_DEPTH_SORT)) KeepLivePositions();
  }
}

void woSegment::RefreshLivePosition(int slot) {
  if (livePosition) livePosition[slot].position = live[slot]->lastPosition;
}

// Here position counts from the head of the list while slots count from its tail: with five live
// particles, position 0 is slot 4 and position 4 is slot 0. Null when no position table is kept or
// the position is out of range.
const woSortPosition* woSegment::LiveSortPosition(int position) const {
  return livePosition && position >= 0 && position < liveCount ? &livePosition[liveCount - 1 - position] : nullptr;
}

void woSegment::SetLivePosition(int position, const kyVec3& p) {
  if (position < 0 || position >= liveCount) return;
  live[liveCount - 1 - position]->lastPosition = p;
  RefreshLivePosition(liveCount - 1 - position);
}

// Starts the packed copy of lastPosition that depth sorting reads. Calling it again does nothing.
// From then on, code that changes a particle's lastPosition must refresh its slot, or the sort
// works from an old place.
void woSegment::KeepLivePositions() {
  if (livePosition || !particles) return;
  // The fourth float of each stays 0.
  livePosition = new woSortPosition[static_cast<size_t>(arrayCount)]();
  for (int slot = 0; slot < liveCount; ++slot) RefreshLivePosition(slot);
}

// Gives everything back and clears the pointers, so a second call is harmless. arrayKind is used
// rather than kind, because it records what the array was allocated as.
void woSegment::FreeParticles() {
  if (particles) {
    BSE_FreeParticleArray(arrayKind, particles, arrayCount);
  }
  delete[] live;
  delete[] liveDeath;
  delete[] livePosition;
  live = nullptr;
  liveDeath = nullptr;
  livePosition = nullptr;
  liveCount = 0;
  particles = freeList = activeList = nullptr;
  arrayCount = 0;
}

// Moves a particle from the free list to the head of activeList and the matching top slot of the
// table. Null means the array is used up and the spawn is dropped. A decal-like segment instead
// reuses its first particle without entering it in either, so nothing there has to be freed later.
woParticle* woSegment::TakeParticle() {
  const woSegmentTemplate* st = GetTemplate();
  if (st && (st->flags & STFLAG_DECAL_LIKE)) {
    return particles;
  }
  woParticle* p = freeList;
  if (!p) return nullptr;
  freeList = p->next;
  p->next = activeList;
  activeList = p;
  live[liveCount] = p;
  liveDeath[liveCount] = p->deathTime;
  ++liveCount;
  return p;
}

woParticle* woSegment::SpawnTaken(woBSE* effect, float birth, float spawnParm, const kyVec3& offset,
                                  const kyMat3& axis) {
  woParticle* p = TakeParticle();
  if (!p) return nullptr;
  p->SpawnFromTemplate(effect, this, birth, spawnParm, offset, axis);
  // The spawn drew its life: the table's copies follow.
  if (liveCount > 0 && live[liveCount - 1] == p) {
    liveDeath[liveCount - 1] = p->deathTime;
    RefreshLivePosition(liveCount - 1);
  }
  return p;
}

// Takes one particle out of the list and closes the gap in the parallel tables. The search starts
// at the top slot and ignores a particle that is not live. With five live and the particle in slot
// 2, slots 3 and 4 move down by one and slot 3's particle is linked past it.
void woSegment::FreeParticle(woParticle* particle) {
  int slot = liveCount - 1;
  while (slot >= 0 && live[slot] != particle) --slot;
  if (slot < 0) return;
  // Its predecessor in the list sits one slot above it.
  woParticle* previous = slot + 1 < liveCount ? live[slot + 1] : nullptr;
  if (previous) {
    previous->next = particle->next;
  } else {
    activeList = particle->next;
  }
  const size_t above = static_cast<size_t>(liveCount - 1 - slot);
  std::memmove(live + slot, live + slot + 1, above * sizeof(*live));
  std::memmove(liveDeath + slot, liveDeath + slot + 1, above * sizeof(*liveDeath));
  if (livePosition) std::memmove(livePosition + slot, livePosition + slot + 1, above * sizeof(*livePosition));
  --liveCount;
  // Destroy comes after the unlinking, which still needs particle->next; only then may next be
  // reused for the free list.
  particle->Destroy();
  particle->next = freeList;
  freeList = particle;
}

woParticle* woSegment::SpawnParticle(woBSE* effect, float time, const kyVec3& offset, const kyMat3& axis) {
  return SpawnTaken(effect, time, time - effect->startTime, offset, axis);
}

// The detail level slides the interval from intervalMax at 0 to intervalMin at 1, and the clamp
// holds it there for settings outside that range. Attenuation then stretches it: 0.05 at an
// attenuation of 0.5 becomes 0.1.
float woSegment::GetSpawnInterval(const woBSE* effect, const woSegmentTemplate* st) const {
  float interval = intervalMax + (intervalMin - intervalMax) * bse_detailLevel.GetFloat();
  interval = std::min(std::max(interval, intervalMin), intervalMax);
  if (st->flags & STFLAG_ATTENUATE_EMITTER) {
    float a = effect->GetAttenuation(st);
    if (st->flags & STFLAG_INVERSE_ATTENUATE) a = 1.0f - a;
    // Near zero the division would give a huge or infinite interval, so one second is returned and
    // the emitter looks at the attenuation again after that time.
    if (a < 0.002f) return 1.0f;
    interval /= a;
  }
  return std::max(interval, BSE_MIN_SPAWN_INTERVAL);
}

// Spawns the particles due up to a frame ahead and leaves the next due time in lastTime, so the
// spacing does not depend on the frame rate. At time 1.0 with due 1.0 and interval 0.005, births
// fall at 1.0, 1.005, 1.010 and 1.015, and 1.020 is kept for the next call.
void woSegment::EmitterWork(woBSE* effect, float time, float due) {
  const woSegmentTemplate* st = GetTemplate();
  if (effect->currentTime - effect->lastTime <= TIME_EPSILON) {
    // Check has already overwritten lastTime with the current time; putting due back keeps the
    // pending birth when the effect has barely advanced.
    lastTime = due;
    return;
  }
  float limit = time + FRAME_AHEAD;
  // Close to the end, the limit snaps to endTime, so no birth falls after it and the test below
  // the loop marks the segment done.
  if (!(limit < endTime - TIME_EPSILON)) limit = endTime;
  const kyVec3 zero(0.0f, 0.0f, 0.0f);
  const kyMat3 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
  float t = due;
  while (t < limit) {
    // due can lie before startTime, because Check records the time even while it is still waiting.
    // Those steps pass without a birth.
    if (t >= startTime) SpawnTaken(effect, t, t - effect->startTime, zero, identity);
    const float next = t + GetSpawnInterval(effect, st);
    // Far into a game the interval may no longer move a float time: the loop ends there.
    if (!(next > t)) {
      t = limit;
      break;
    }
    t = next;
  }
  if (limit >= endTime - TIME_EPSILON) flags |= SEGFLAG_DONE;
  lastTime = t;
}

void woSegment::SpawnerWork(woBSE* effect) {
  const woSegmentTemplate* st = GetTemplate();
  const float detail = bse_detailLevel.GetFloat();
  // Detail narrows the range from above: counts of 10 to 30 at detail 0.5 draw from 10 to 20. The
  // clamp below covers detail settings outside 0 to 1. Attenuation is applied after it, so the
  // final number may fall under countMin.
  float n = kyMath::RandomFloat(countMin, countMin + (countMax - countMin) * detail);
  n = std::min(std::max(n, countMin), countMax);
  if (st->flags & STFLAG_ATTENUATE_EMITTER) {
    const float a = effect->GetAttenuation(st);
    n *= (st->flags & STFLAG_INVERSE_ATTENUATE) ? 1.0f - a : a;
  }
  int count = ClampCount(n, BSE_MAX_COUNT);
  if (count > BSE_MAX_PARTICLES) {
    common->Warning("^4BSE: Exceed MAX_PARTICLES ( tried to spawn %i )", count);
    count = 1024;
  }
  const kyVec3 zero(0.0f, 0.0f, 0.0f);
  const kyMat3 identity(1, 0, 0, 0, 1, 0, 0, 0, 1);
  for (int i = 0; i < count; ++i) {
    // Spreads the spawn parameter evenly over the burst: five particles get 0, 0.25, 0.5, 0.75 and
    // 1. A single one is given 0 to avoid dividing by zero.
    const float parm = count == 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(count - 1);
    SpawnTaken(effect, startTime, parm, zero, identity);
  }
}

// Does the segment's timed work once startTime is reached. True means nothing remains to be
// started for now; a waiting segment or an emitter still running returns false. Kinds other than
// emitters act once and are then marked done until ResetTimes clears the flag. Segments skipped
// for detail return true without the mark, so raising the detail level can still start them.
bool woSegment::Check(woBSE* effect, float time, float distanceOffset) {
  // Emitters need the old value, their next due birth, so it is saved before lastTime is replaced.
  const float due = lastTime;
  lastTime = time;
  if ((flags & SEGFLAG_DONE) || effect->IsStopped()) return true;
  if (time < startTime) return false;
  const woSegmentTemplate* st = GetTemplate();
  if (!st) return true;
  if (st->detail != 0.0f && st->detail > bse_detailLevel.GetFloat()) return true;
  const bool enabled = (st->flags & STFLAG_ENABLED) != 0;
  switch (st->kind) {
    case SEG_NONE:
      return false;
    case SEG_EFFECT:
      if (enabled && st->effectCount > 0) {
        const woDeclEffect* nested = st->effects[kyMath::RandomInt(0, st->effectCount - 1)];
        if (nested) {
          BSE_PlayEffect(nested->GetIndex(), effect->materialColor, effect->currentOrigin, effect->currentAxis,
                         distanceOffset);
        }
      }
      break;
    case SEG_EMITTER:
      EmitterWork(effect, time, due);
      return (flags & SEGFLAG_DONE) != 0;
    case SEG_SPAWNER:
      SpawnerWork(effect);
      break;
    case SEG_SOUND:
      if (enabled && effect->soundEmitter) {
        volume = kyMath::RandomFloat(st->volume[0], st->volume[1]);
        freqShift = kyMath::RandomFloat(st->freqShift[0], st->freqShift[1]);
        effect->UpdateSoundEmitter(st, this);
        const bool looping = st->LoopingSound();
        // A looping sound already started is not started again after a Restart; only its newly
        // drawn volume and frequency shift stay in the segment for UpdateSoundEmitter. index + 1
        // gives each segment of the effect its own channel, beginning at 1.
        if (!(looping && (flags & SEGFLAG_LOOPING_SOUND))) {
          if (looping) flags |= SEGFLAG_LOOPING_SOUND;
          effect->soundEmitter->StartSound(st->soundShader, index + 1, index + 1, kyMath::RandomFloat(0.0f, 1.0f),
                                           looping ? 0x20 : 0);
        }
      }
      break;
    case SEG_DECAL:
      if (enabled) SpawnDecal(effect, startTime);
      break;
    case SEG_LIGHT:
      if (enabled) InitLightParticle(effect, st, startTime);
      break;
    case SEG_SHAKE:
    case SEG_TUNNEL:
      if (enabled && bseManager) {
        const float a = effect->GetAttenuation(st);
        // Attenuation shortens the shake or tunnel as well as weakening it: from 10 to 12 seconds
        // at 0.5, it lasts until 11.
        const float until = startTime + (endTime - startTime) * a;
        if (st->kind == SEG_SHAKE) {
          bseManager->ShakeView(until, a);
        } else {
          bseManager->TunnelView(until, a);
        }
      }
      break;
    default:
      break;
  }
  flags |= SEGFLAG_DONE;
  return true;
}

// Builds a square in front of the surface from the spawned particle's size and angle, and projects
// it into the game world along the chosen effect axis. Decals beyond the viewing distance are
// dropped before a particle is taken. The distances are compared squared, which avoids a square
// root.
void woSegment::SpawnDecal(woBSE* effect, float time) {
  const woSegmentTemplate* st = GetTemplate();
  if (!bse_render.GetBool() || !st) return;
  kyVec3 viewOrigin;
  kyMat3 viewAxis;
  float fov = 90.0f;
  if (BSE_GetCurrentView(viewOrigin, viewAxis, fov) && fov > 0.0f) {
    const float reach = 90.0f / fov * bse_maxDecalDistance.GetFloat();
    if ((viewOrigin - effect->currentOrigin).LengthSqr() > reach * reach) return;
  }
  woParticle* p = SpawnTaken(effect, time, time - effect->startTime, kyVec3(0.0f, 0.0f, 0.0f),
                             kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  if (!p) return;
  float colour[4] = {};
  float size[3] = {};
  float angles[3] = {};
  p->GetDecalParms(colour, size, angles);
  // A depth of zero would put the square and the projection origin at the same place, so 8 units
  // stand in for it.
  const float depth = size[2] == 0.0f ? 8.0f : size[2];
  const kyVec3 position = effect->currentOrigin;
  const int axisNumber = st->decalAxis;
  kyVec3 d;
  // Values 0 to 2 pick an effect axis and 3 to 5 the same axes reversed: 4 is minus axis 1.
  // Anything else falls back to minus axis 0.
  if (axisNumber >= 0 && axisNumber <= 2) {
    d = effect->currentAxis[axisNumber];
  } else if (axisNumber >= 3 && axisNumber <= 5) {
    d = -effect->currentAxis[axisNumber - 3];
  } else {
    d = -effect->currentAxis[0];
  }
  d.Normalize();
  kyVec3 right;
  const float xy = d.x * d.x + d.y * d.y;
  // right is the horizontal perpendicular of d. For a vertical d it has no length and the division
  // would fail, so a fixed x direction is used.
  if (xy != 0.0f) {
    right = kyVec3(-d.y, d.x, 0.0f) / std::sqrt(xy);
  } else {
    right = kyVec3(1.0f, 0.0f, 0.0f);
  }
  const kyVec3 up = right.Cross(d);
  const float r = angles[0];
  const kyVec3 rightTurned = std::cos(r) * right - std::sin(r) * up;
  const kyVec3 upTurned = -(std::sin(r) * right + std::cos(r) * up);
  const kyVec3 centre = position + d * depth;
  static const float corners[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
  static const float st2[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
  // On the stack: a decal spawned while the effect runs touches no heap.
  kyFixedWinding winding;
  for (int i = 0; i < 4; ++i) {
    // The corners are plus and minus size[0] from the centre, so the square is twice size[0] wide.
    const kyVec3 corner = centre + size[0] * (corners[i][0] * rightTurned + corners[i][1] * upTurned);
    winding.AddPoint(kyVec5(corner.x, corner.y, corner.z, st2[i][0], st2[i][1]));
  }
  kyRenderWorld* world = GameWorld();
  if (!world) return;
  int32_t words[4];
  // The depth travels as its raw float bits within an integer array; a cast would truncate it. The
  // last two words hold the start time in milliseconds.
  std::memcpy(&words[0], &depth, sizeof(float));
  words[1] = st->particle.material ? st->particle.material->GetIndex() : -1;
  words[2] = words[3] = static_cast<int32_t>(time * 1000.0f);
  world->ProjectDecalOntoWorld(winding, position - d * depth, true, words);
}

template <class Goes>
void woSegment::ParticlePass(const woParticleTemplate* pt, float time, bool evaluates, Goes goes) {
  const int n = liveCount;
  int kept = n;  // the particles that stay are packed down from the top slot
  woParticle* previousKept = nullptr;
  bool unlinked = false;  // a particle left since previousKept
  for (int slot = n - 1; slot >= 0; --slot) {
    woParticle* p = live[slot];
    const float death = liveDeath[slot];
    if (goes(p, death)) {
      p->Destroy();
      // This destroys p's link in the active list, which is why the pass follows the table, and
      // why the next survivor has to be linked to previousKept.
      p->next = freeList;
      freeList = p;
      unlinked = true;
      continue;
    }
    if (unlinked) {
      (previousKept ? previousKept->next : activeList) = p;
      unlinked = false;
    }
    mActiveCount += p->Update(pt, time);
    --kept;
    live[kept] = p;
    liveDeath[kept] = death;
    // goes or Update may have moved the particle when evaluates is set, so its position is read
    // again; otherwise the existing copy is carried along and the particle's lastPosition is not
    // read.
    if (livePosition) livePosition[kept] = evaluates ? woSortPosition{p->lastPosition, 0.0f} : livePosition[slot];
    previousKept = p;
  }
  // The tail left, so the last survivor must end the list; with no survivor, the list itself
  // becomes empty.
  if (unlinked) (previousKept ? previousKept->next : activeList) = nullptr;
  liveCount = n - kept;
  if (kept > 0) {
    std::memmove(live, live + kept, static_cast<size_t>(liveCount) * sizeof(*live));
    std::memmove(liveDeath, liveDeath + kept, static_cast<size_t>(liveCount) * sizeof(*liveDeath));
    if (livePosition) {
      std::memmove(livePosition, livePosition + kept, static_cast<size_t>(liveCount) * sizeof(*livePosition));
    }
  }
}

// Advances live particles, retires those that are due and recounts mActiveCount. Returns whether
// any particle is still listed. Births belong to Check; the exception is trail particles, which
// this pass emits into another segment.
bool woSegment::Update(woBSE* effect, float time) {
  const woSegmentTemplate* st = GetTemplate();
  if (!st) return false;
  const woParticleTemplate* pt = &st->particle;
  if (time >= startTime) {
    if (st->kind == SEG_EMITTER || st->kind == SEG_SPAWNER) {
      if (effect->EndOriginChanged() && pt->UsesEndOrigin()) {
        for (woParticle* p = activeList; p; p = p->next) p->RefreshEndOrigin(effect, st, pt);
      }
    } else if (st->kind == SEG_SOUND) {
      effect->UpdateSoundEmitter(st, this);
    } else if (st->kind == SEG_LIGHT && (st->flags & STFLAG_ENABLED)) {
      UpdateLightParticle(effect, st, time);
    }
  }
  mActiveCount = 0;
  const bool constant = (st->flags & STFLAG_CONSTANT) != 0;
  const bool namedTrail = pt->trail && pt->trail->type == TRAIL_SEGMENT;
  const bool impact = (pt->flags & PTFLAG_HAS_IMPACT) != 0 || pt->numImpactEffects > 0;
  const bool timeout = pt->numTimeoutEffects > 0;
  const bool stopped = effect->IsStopped();
  woSegment* trail = nullptr;
  // A segment may not be its own trail: spawning into it would change the live table while
  // ParticlePass is packing it.
  if (namedTrail && st->trailSegment >= 0 && st->trailSegment < effect->NumSegments() && st->trailSegment != index) {
    trail = &effect->GetSegment(st->trailSegment);
  }
  const bool persist = (pt->flags & PTFLAG_PERSIST) != 0;
  // Particles that need no collision, timeout or trail work can be judged by their packed death
  // times alone. A stopped effect empties the segment at once, unless PTFLAG_PERSIST lets its
  // particles live out their time.
  if (!constant && !namedTrail && !impact && !timeout) {
    const bool allGo = stopped && !persist;
    // The plain pass reads only the packed death times; while none is due nothing moves.
    bool anyDue = allGo;
    // In blocks, each tested whole: a loop without an exit inside compiles to wide compares.
    constexpr int DUE_BLOCK = 64;
    for (int block = 0; block < liveCount && !anyDue; block += DUE_BLOCK) {
      const int end = std::min(liveCount, block + DUE_BLOCK);
      int due = 0;
      for (int slot = block; slot < end; ++slot) due |= time >= liveDeath[slot] - TIME_EPSILON ? 1 : 0;
      anyDue = due != 0;
    }
    if (!anyDue) {
      // For kinds whose update merely counts one, the total is already known and no particle has
      // to be touched.
      if (BSE_UpdateCountsEachOnce(arrayKind)) {
        mActiveCount = liveCount;
      } else {
        for (int slot = liveCount - 1; slot >= 0; --slot) mActiveCount += live[slot]->Update(pt, time);
      }
    } else {
      ParticlePass(pt, time, false, [&](woParticle*, float death) { return allGo || time >= death - TIME_EPSILON; });
    }
  } else {
    ParticlePass(pt, time, true, [&](woParticle* p, float) {
      bool goes;
      // Constant particles ignore their death time and the collision result; only a stop of the
      // effect removes them.
      if (constant) {
        p->CheckCollision(effect, st, time);
        goes = stopped;
      } else if (time >= p->deathTime - TIME_EPSILON) {
        p->PlayTimeoutEffect(effect, st, time);
        goes = true;
      } else {
        goes = p->CheckCollision(effect, st, time);
      }
      if (stopped && !persist) goes = true;
      // Runs even when the particle is about to go, so the trail is filled up to its last moment.
      // ParticlePass destroys the particle only after this returns.
      if (trail) p->EmitTrailParticles(effect, trail, pt, time);
      return goes;
    });
  }
  if (bse_speeds.GetInteger() != 0) {
    woBSEManagerLocal::AddToCounter(woBSEManagerLocal::COUNT_PARTICLES, mActiveCount);
  }
  return activeList != nullptr;
}

int woSegment::SurfaceParticles(const woBSE* effect) const {
  return effect->Loops() ? loopParticleCount : particleCount;
}

bool woSegment::HasMotionTrail() const {
  const woSegmentTemplate* st = GetTemplate();
  if (!st || !st->particle.trail || st->particle.trail->type != TRAIL_MOTION) return false;
  const woTrailParms* trail = st->particle.trail;
  // A largest count that rounds up to -1, together with a largest time near zero, means there is
  // no trail to draw.
  return !(std::ceil(trail->count[1]) == -1.0f && trail->time[1] < TIME_EPSILON);
}

// Vertex pairs needed by count particles' trails, one more than the steps of each: a largest count
// of 4 and 10 particles give 50. The template and its trail are used untested, so HasMotionTrail
// must have been true.
int woSegment::MotionTrailPairs(int count) const {
  const woTrailParms* trail = GetTemplate()->particle.trail;
  const float steps = std::min(std::max(std::ceil(trail->count[1]) + 1.0f, 0.0f), static_cast<float>(BSE_MAX_TRAIL_COUNT));
  return CappedProduct(count, static_cast<int64_t>(steps), ELECTRICITY_MAX_VERTS);
}

// Adds the particle surface, sized for the most particles the segment may hold, and directly after
// it the motion trail's surface. The other methods find the trail at surfaceIndex + 1, so no
// surface may be added between the two.
void woSegment::CreateSurfaces(woBSE* effect, kyRenderModel* model) {
  const woSegmentTemplate* st = GetTemplate();
  if (!st || !st->HasParticles() || !model) return;
  const woParticleTemplate& pt = st->particle;
  const int n = SurfaceParticles(effect);
  const int verts = CappedProduct(n, pt.GetVertexCount(), MAX_TRISURF_VERTEXES);
  const int indexes = CappedProduct(n, pt.GetIndexCount(), MAX_TRISURF_VERTEXES * 6);
  triSurface_t* tri = model->AllocSurfaceTriangles(verts, indexes);
  tri->stuffParameter = 100.0f;
  model->AddSurface(modelSurface_t{0, pt.material, tri});
  surfaceIndex = model->NumSurfaces() - 1;
  if (HasMotionTrail()) {
    // Pairs beyond what 16-bit indexes reach are not drawn.
    const int m = MotionTrailPairs(n);
    // With 50 pairs this allocates 102 vertices and 600 indexes.
    const int trailVerts = std::min(2 * m + 2, MAX_TRISURF_VERTEXES);
    triSurface_t* trail = model->AllocSurfaceTriangles(trailVerts, 12 * m);
    trail->stuffParameter = 100.0f;
    model->AddSurface(modelSurface_t{0, pt.trail->material, trail});
    flags |= SEGFLAG_TRAIL_SURFACE;
  }
}

// Empties the surfaces before drawing, since Render appends to what they hold. Most kinds only
// reset the counts and keep their storage. Electricity varies in size with its active count, so
// its geometry is freed and allocated anew, and Update must have run first.
void woSegment::ResetSurfaces(woBSE* effect, kyRenderModel* model) {
  const woSegmentTemplate* st = GetTemplate();
  if (!st || !st->HasParticles() || surfaceIndex < 0 || surfaceIndex >= model->NumSurfaces()) return;
  modelSurface_t* surface = const_cast<modelSurface_t*>(model->Surface(surfaceIndex));
  modelSurface_t* trail = nullptr;
  if ((flags & SEGFLAG_TRAIL_SURFACE) && surfaceIndex + 1 < model->NumSurfaces()) {
    trail = const_cast<modelSurface_t*>(model->Surface(surfaceIndex + 1));
  }
  if (kind != PTYPE_ELECTRICITY) {
    surface->geometry->numVerts = surface->geometry->numIndexes = 0;
    if (trail) trail->geometry->numVerts = trail->geometry->numIndexes = 0;
    return;
  }
  const woParticleTemplate& pt = st->particle;
  // Sized by bolt steps: the products are capped before they become ints.
  const int n = CappedProduct(SurfaceParticles(effect), mActiveCount, ELECTRICITY_MAX_VERTS);
  model->FreeSurfaceTriangles(surface->geometry);
  surface->geometry = model->AllocSurfaceTriangles(CappedProduct(n, pt.GetVertexCount(), ELECTRICITY_MAX_VERTS),
                                                   CappedProduct(n, pt.GetIndexCount(), ELECTRICITY_MAX_INDEXES));
  surface->geometry->stuffParameter = 100.0f;
  if (trail) {
    const int m = MotionTrailPairs(n);
    model->FreeSurfaceTriangles(trail->geometry);
    trail->geometry = model->AllocSurfaceTriangles(std::min(2 * m + 2, ELECTRICITY_MAX_VERTS),
                                                   std::min(12 * m, ELECTRICITY_MAX_INDEXES));
    trail->geometry->stuffParameter = 100.0f;
  }
}

// Appends the live particles to the segment's surface. View axes and origin are first brought into
// the effect's own space, where the vertices are built. Sorting changes the list and table
// themselves, so it must come before the draw reads them.
void woSegment::Render(woBSE* effect, const renderEffectParms_t& parms, kyRenderModel* model, float time) {
  const woSegmentTemplate* st = GetTemplate();
  if (!st || surfaceIndex < 0 || surfaceIndex >= model->NumSurfaces()) return;
  const woParticleTemplate* pt = &st->particle;
  triSurface_t* tri = model->Surface(surfaceIndex)->geometry;
  const int vertsBefore = tri->numVerts;
  const int indexesBefore = tri->numIndexes;
  const kyMat3 axis(parms.axis);
  const kyVec3 origin(parms.origin[0], parms.origin[1], parms.origin[2]);
  woParticleView view;
  float modelMatrix[16];
  if (renderSystemUtilities) {
    renderSystemUtilities->AxisToModelMatrix(axis, origin, modelMatrix);
    renderSystemUtilities->GlobalVectorToLocal(modelMatrix, effect->viewAxis[1], view.left);
    renderSystemUtilities->GlobalVectorToLocal(modelMatrix, effect->viewAxis[2], view.up);
  } else {
    view.left = axis * effect->viewAxis[1];
    view.up = axis * effect->viewAxis[2];
  }
  view.origin = axis * (effect->viewOrigin - origin);
  if (r_sortParticles.GetBool() && (st->flags & STFLAG_DEPTH_SORT)) {
    DepthSort(view.origin);
  }
  const int vertexLimit = std::min(tri->vertsCapacity, BSE_MAX_DRAW_VERTS);
  const int indexLimit = std::min(tri->indexesCapacity, BSE_MAX_DRAW_INDEXES);
  const int perVerts = pt->GetVertexCount();
  const int perIndexes = pt->GetIndexCount();
  const bool constant = (st->flags & STFLAG_CONSTANT) != 0;
  const bool burn = pt->trail && pt->trail->type == TRAIL_BURN;
  const bool inverse = (st->flags & STFLAG_INVERSE_DRAW_ORDER) != 0;
  // A surface the drawing fills from its start may take the bounds the drawing gives.
  woDrawBounds drawnBounds = {};
  // Bounds from the drawing cover only what this call adds; if the surface already held vertices
  // they would be too small, so none are requested and BoundTriSurf measures the whole surface.
  woParticleDraw draw = {effect, pt, &view, tri, time, burn, vertexLimit, indexLimit, perVerts, perIndexes,
                         constant ? liveDeath : nullptr, vertsBefore == 0 ? &drawnBounds : nullptr, livePosition};
  int drawn = 0;
  if (!inverse) {
    // List order is the table from its top slot down.
    drawn = BSE_RenderParticles(arrayKind, live, liveCount - 1, -1, liveCount, draw);
  } else {
    // Collected in list order, drawn from the last.
    int count = 0;
    for (int slot = liveCount - 1; slot >= 0 && count < BSE_MAX_PARTICLES; --slot) {
      // Constant particles are kept from expiring by moving their death a second past the current
      // time, in the particle and in its table copy alike.
      if (constant) live[slot]->deathTime = liveDeath[slot] = time + 1.0f;
      // Stops before the particle that would no longer fit, counting the ones already collected:
      // with 4 vertices each and a limit of 10, two are drawn.
      if (tri->numVerts + perVerts * (count + 1) > vertexLimit || tri->numIndexes + perIndexes * (count + 1) > indexLimit) {
        break;
      }
      ++count;
    }
    draw.deaths = nullptr;
    // Room was checked and deaths renewed while collecting, so the draw should do neither. The
    // limit stays 65536 below the int maximum, which leaves space for adding to it.
    draw.vertexLimit = draw.indexLimit = std::numeric_limits<int>::max() - 0x10000;
    BSE_RenderParticles(arrayKind, live, liveCount - count, 1, count, draw);
    drawn = count;
  }
  if (tri->numVerts > perVerts * mActiveCount) {
    common->Warning(
        "woSegment::Render - tri->numVerts > pt->GetVertexCount() * mActiveCount ( [%d %d] [%d %d] [%d %d] [%d %d %d] )",
        vertsBefore, indexesBefore, tri->numVerts, tri->numIndexes, drawn, mActiveCount, perIndexes, perVerts,
        inverse ? 1 : 0);
  }
  if (tri->numIndexes > perIndexes * mActiveCount) {
    common->Warning(
        "woSegment::Render - tri->numIndexes > pt->GetIndexCount() * mActiveCount ( [%d %d] [%d %d] [%d %d] [%d %d %d] )",
        vertsBefore, indexesBefore, tri->numVerts, tri->numIndexes, drawn, mActiveCount, perIndexes, perVerts,
        inverse ? 1 : 0);
  }
  if (renderSystemUtilities) {
    if (drawnBounds.set) {
      tri->bounds[0] = drawnBounds.min;
      tri->bounds[1] = drawnBounds.max;
    } else {
      renderSystemUtilities->BoundTriSurf(tri);
    }
  }
}

void woSegment::RenderTrails(woBSE* effect, const renderEffectParms_t& parms, kyRenderModel* model, float time) {
  if (!HasMotionTrail() || !(flags & SEGFLAG_TRAIL_SURFACE) || surfaceIndex + 1 >= model->NumSurfaces()) return;
  const woSegmentTemplate* st = GetTemplate();
  const woParticleTemplate* pt = &st->particle;
  triSurface_t* tri = model->Surface(surfaceIndex + 1)->geometry;
  // The list runs from the top slot down.
  int slot = liveCount - 1;
  for (woParticle* p = activeList; p; p = p->next, --slot) {
    // The list and slot advance together, which holds only while the table mirrors the list. The
    // refresh afterwards picks up whatever lastPosition the trail drawing leaves behind.
    p->RenderMotionTrail(effect, pt, tri, parms, time, pt->trail->scale);
    RefreshLivePosition(slot);
  }
  if (renderSystemUtilities) renderSystemUtilities->BoundTriSurf(tri);
}

// Reorders the list and its parallel tables by distance from viewOrigin, given in the same space
// as the particle positions. Fewer than two particles need no work. The scratch arrays are on the
// stack, sized by BSE_MAX_PARTICLES; ClampCount holds the allocated count to the same limit.
void woSegment::DepthSort(const kyVec3& viewOrigin) {
  const int n = std::min(liveCount, BSE_MAX_PARTICLES);
  if (n < 2) return;
  const int bottom = liveCount - n;
  KeepLivePositions();
  // keys[j] is slot bottom + j's; the list runs from the top slot down, so a list in depth order
  // has its keys descending with the slot. One that is already in order is left as it is.
  uint32_t keys[BSE_MAX_PARTICLES];
  BSE_DepthKeys(livePosition + bottom, n, viewOrigin, keys);
  if (BSE_KeysDescend(keys, n)) return;
  // Equal distances keep the order of their slots.
  uint64_t entries[2][BSE_MAX_PARTICLES];
  for (int j = 0; j < n; ++j) {
    // The key fills the upper half and the slot the lower, so the sort moves both at once and the
    // slot can be read back by truncating to 32 bits.
    entries[0][j] = static_cast<uint64_t>(keys[j]) << 32 | static_cast<uint32_t>(bottom + j);
  }
  const uint64_t* sorted = SortByKey(entries[0], entries[1], n);
  // Nearest first: the list is relinked and the table rewritten in that order.
  woParticle* sortedLive[BSE_MAX_PARTICLES];
  float sortedDeath[BSE_MAX_PARTICLES];
  woSortPosition sortedPosition[BSE_MAX_PARTICLES];
  // Gathered into separate arrays first, because writing straight into the table would overwrite
  // slots that are still to be read.
  for (int i = 0; i < n; ++i) {
    const uint32_t slot = static_cast<uint32_t>(sorted[i]);
    sortedLive[i] = live[slot];
    sortedDeath[i] = liveDeath[slot];
    sortedPosition[i] = livePosition[slot];
  }
  for (int i = 0; i < n - 1; ++i) sortedLive[i]->next = sortedLive[i + 1];
  sortedLive[n - 1]->next = nullptr;
  activeList = sortedLive[0];
  for (int i = 0; i < n; ++i) {
    // Reversed because the head of the list belongs in the top slot: with three particles, the
    // nearest goes to slot 2 and the farthest to slot 0.
    live[liveCount - 1 - i] = sortedLive[i];
    liveDeath[liveCount - 1 - i] = sortedDeath[i];
    livePosition[liveCount - 1 - i] = sortedPosition[i];
  }
}

// A light segment holds one particle at a time. If one is still live, for example after a Restart,
// it is kept and no second light is created.
void woSegment::InitLightParticle(woBSE* effect, const woSegmentTemplate* st, float time) {
  if (activeList) return;
  woParticle* p = SpawnTaken(effect, time, time - effect->startTime, kyVec3(0.0f, 0.0f, 0.0f),
                             kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1));
  if (!p) return;
  p->CreateLight(effect, st, time);
  // Creating the light may change lastPosition after SpawnTaken copied it, so the new particle's
  // top slot is refreshed.
  RefreshLivePosition(liveCount - 1);
}

// Submits the light once more before testing its death, so it is still submitted in the update
// that frees it. Returns true only when it was freed. A constant light skips the test and remains
// until the effect stops and ParticlePass removes it.
bool woSegment::UpdateLightParticle(woBSE* effect, const woSegmentTemplate* st, float time) {
  woParticle* p = activeList;
  if (!p) return false;
  const bool constant = (st->flags & STFLAG_CONSTANT) != 0;
  p->SubmitLight(effect, &st->particle, time, constant);
  RefreshLivePosition(liveCount - 1);
  if (constant) return false;
  if (time >= p->deathTime - TIME_EPSILON) {
    FreeParticle(p);
    return true;
  }
  return false;
}
