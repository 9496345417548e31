// A segment at run time: the live state of one segment template inside a running effect, its
// times and rates, its particle array with the free and active lists, and its surfaces in the
// effect's render model.
#pragma once

#include <cstdint>

#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"

class kyCVar;
class kyRenderModel;
class woBSE;
class woDeclEffect;
class woParticle;
class woParticleTemplate;
class woSegmentTemplate;
struct renderEffectParms_t;
struct woSortPosition;
struct triSurface_t;

// No segment holds more particles.
constexpr int BSE_MAX_PARTICLES = 2048;
// Spawn intervals never fall below this, so an emitter's time always moves.
constexpr float BSE_MIN_SPAWN_INTERVAL = 0.002f;

enum woSegmentRunFlag { SEGFLAG_DONE = 0x1, SEGFLAG_LOOPING_SOUND = 0x2, SEGFLAG_TRAIL_SURFACE = 0x4 };

class woSegment {
public:
  woSegment() = default;
  woSegment(const woSegment&) = default;
  woSegment& operator=(const woSegment&) = default;

  void Init(woBSE* effect, const woDeclEffect* effectDecl, int segmentIndex, float time);
  void ResetTimes(woBSE* effect, const woSegmentTemplate* st, float time);
  void Restart(woBSE* effect, float time);
  void ComputeRates(woBSE* effect, const woSegmentTemplate* st);
  void ComputeParticleCounts(woBSE* effect, float time);
  void AddTrailParticles(woBSE* effect, int count, int loopCount, float life);
  void AllocateParticles(woBSE* effect);
  void FreeParticles();
  // The segment type's spawn work; true once it is done.
  bool Check(woBSE* effect, float time, float distanceOffset);
  // True while particles are alive.
  bool Update(woBSE* effect, float time);
  woParticle* SpawnParticle(woBSE* effect, float time, const kyVec3& offset, const kyMat3& axis);
  float GetSpawnInterval(const woBSE* effect, const woSegmentTemplate* st) const;
  const woSegmentTemplate* GetTemplate() const;
  bool IsLocked() const;
  bool IsVisible() const;
  void CreateSurfaces(woBSE* effect, kyRenderModel* model);
  void ResetSurfaces(woBSE* effect, kyRenderModel* model);
  void Render(woBSE* effect, const renderEffectParms_t& parms, kyRenderModel* model, float time);
  void RenderTrails(woBSE* effect, const renderEffectParms_t& parms, kyRenderModel* model, float time);
  void SpawnDecal(woBSE* effect, float time);
  void DepthSort(const kyVec3& viewOrigin);
  void InitLightParticle(woBSE* effect, const woSegmentTemplate* st, float time);
  bool UpdateLightParticle(woBSE* effect, const woSegmentTemplate* st, float time);

  // The number of particles the array holds (0 without one).
  int ArraySize() const { return arrayCount; }
  woParticle* GetActiveList() const { return activeList; }
  int NumActive() const;
  // The live particles in active-list order (0 the head), as the packed table the particle pass
  // and the drawing walk: it always holds the active list's particles and their death times.
  int NumLive() const { return liveCount; }
  woParticle* LiveParticle(int position) const {
    return position >= 0 && position < liveCount ? live[liveCount - 1 - position] : nullptr;
  }
  float LiveDeathTime(int position) const {
    return position >= 0 && position < liveCount ? liveDeath[liveCount - 1 - position] : 0.0f;
  }
  // Sets the position-th live particle's lastPosition, and the depth sort's copy of it (for tests
  // and benchmarks, which place particles where they want them).
  void SetLivePosition(int position, const kyVec3& p);
  // The depth sort's copy of the position-th live particle's lastPosition; null when the segment
  // keeps none.
  const woSortPosition* LiveSortPosition(int position) const;

  int index = -1;
  int kind = 0;
  int surfaceIndex = -1;
  const woDeclEffect* decl = nullptr;
  float startTime = 0.0f;
  float endTime = 0.0f;
  float intervalMax = 0.0f;
  float intervalMin = 0.0f;
  float countMin = 0.0f;
  float countMax = 0.0f;
  int particleCount = 0;
  int loopParticleCount = 0;
  float volume = 0.0f;
  float freqShift = 1.0f;
  int flags = 0;
  float lastTime = 0.0f;
  int mActiveCount = 0;
  woParticle* freeList = nullptr;
  woParticle* activeList = nullptr;
  woParticle* particles = nullptr;

private:
  woParticle* TakeParticle();
  // Takes a particle and spawns it; null when none is free.
  woParticle* SpawnTaken(woBSE* effect, float birth, float spawnParm, const kyVec3& offset, const kyMat3& axis);
  // Puts a live particle back on the free list.
  void FreeParticle(woParticle* particle);
  // The full particle pass: goes(p, death) says whether a live particle leaves; the others run
  // their Update. Walks the live table in list order and keeps it packed; evaluates says whether
  // goes may have the particles evaluate their positions.
  template <class Goes>
  void ParticlePass(const woParticleTemplate* pt, float time, bool evaluates, Goes goes);
  void EmitterWork(woBSE* effect, float time, float due);
  void SpawnerWork(woBSE* effect);
  // The particles a surface is sized for.
  int SurfaceParticles(const woBSE* effect) const;
  bool HasMotionTrail() const;
  int MotionTrailPairs(int particles) const;

  int arrayCount = 0;
  int arrayKind = 0;
  // The live table: live[liveCount - 1] is the head of the active list, live[0] its last
  // particle (a spawn pushes onto both ends in O(1)); liveDeath mirrors their death times so that
  // the plain pass reads no particle record.
  woParticle** live = nullptr;
  float* liveDeath = nullptr;
  int liveCount = 0;
  // For the depth sort, each live particle's lastPosition, mirroring live: made for "depthsort"
  // segments (else by the first sort) and refreshed wherever the segment has a particle evaluate
  // its position (drawing, trails, the full particle pass, lights), so the sort reads one packed
  // array rather than a line of each record.
  woSortPosition* livePosition = nullptr;

  void KeepLivePositions();
  // livePosition[slot] from the particle's record.
  void RefreshLivePosition(int slot);
};

extern kyCVar bse_maxDecalDistance;
extern kyCVar r_sortParticles;
