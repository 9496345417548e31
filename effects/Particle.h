// One particle of a running effect segment and the particle kinds: everything drawn once at the
// spawn, after which a particle is a closed-form function of its age.
#pragma once

#include <cstdint>

#include "corelib/math/Matrix.h"
#include "corelib/math/Vector.h"
#include "renderer/RenderWorld.h"

class kyDeclTable;
class kyRenderModel;
class woBSE;
class woEnvParms;
class woParticleParms;
class woParticleTemplate;
class woSegment;
class woSegmentTemplate;
struct triSurface_t;

// What a particle is drawn from, in the effect's render space.
struct woParticleView {
  kyVec3 origin;
  kyVec3 left;
  kyVec3 up;
};

// The particle's own flag bits; the others keep the meaning they have in the template.
enum woParticleFlag : uint32_t {
  PFLAG_STOPPED = 0x1,
  PFLAG_LOCKED = 0x2,
  PFLAG_HAS_OFFSET = 0x4,
  PFLAG_USE_MATERIAL_COLOR = 0x1000000
};

// The direction frame of v: row 0 = v, row 1 = normalised (-v.y, v.x, 0) or (1, 0, 0) when v.x and
// v.y are 0, row 2 = row 0 x row 1.
kyMat3 BSE_DirectionFrame(const kyVec3& v);
// The forward, left and up rows of (pitch, yaw, roll) in radians.
void BSE_AngleRows(const float* angles, kyVec3& forward, kyVec3& left, kyVec3& up);
// 1 / sqrt(x) from the bit-level estimate refined by one Newton step.
float BSE_FastInverseSqrt(float x);

// Texture coordinates of quads, strips and trails are stored at one hundredth scale (1.0 as 40).
inline int16_t BSE_TexCoord(float c) { return static_cast<int16_t>(c * 0.01f * 4096.0f); }
// Bolts store them at full scale (1.0 as 4096).
inline int16_t BSE_BoltTexCoord(float c) { return static_cast<int16_t>(c * 4096.0f); }

class woParticle {
public:
  virtual ~woParticle() = default;

  virtual woParticle* GetArrayEntry(int) const { return nullptr; }
  virtual int GetArrayIndex(const woParticle* particle) const { return particle ? 0 : -1; }
  virtual void EvaluateSize(const woEnvParms*, float, float, float*) const {}
  virtual void EvaluateRotation(const woEnvParms*, float, float, float*) const {}
  virtual void EvaluateLength(const woEnvParms*, float, float, float*) const {}
  virtual void PrepareSizeEnvelope(const woEnvParms*, float) {}
  virtual void PrepareRotationEnvelope(const woEnvParms*, float) {}
  virtual void PrepareLengthEnvelope(const woEnvParms*, float) {}
  virtual float* GetStartSize() { return nullptr; }
  virtual float* GetEndSize() { return nullptr; }
  virtual float* GetStartRotation() { return nullptr; }
  virtual float* GetEndRotation() { return nullptr; }
  virtual void ScaleRotation(float) {}
  virtual float* GetStartLength() { return nullptr; }
  virtual float* GetEndLength() { return nullptr; }
  virtual void AttenuateSize(float, const woParticleParms*) {}
  virtual void AttenuateLength(float, const woParticleParms*) {}
  virtual void TransformLength(const kyVec3&) {}
  virtual void ScaleLength(float) {}
  virtual void GetDecalParms(float*, float*, float*) const {}
  virtual void ApplyTiling(const woParticleTemplate*) {}
  virtual void ApplySpawnAngles(const kyVec3&) {}
  virtual void SpawnFromTemplate(woBSE* effect, const woSegment* segment, float birth, float spawnParm,
                                 const kyVec3& initialOffset, const kyMat3& initialAxis);
  virtual int Update(const woParticleTemplate*, float) { return 1; }
  // Appends the particle's geometry; false (nothing written) when it is not alive at time. The
  // caller has made room for the template's per-particle counts.
  virtual bool Render(const woBSE*, const woParticleTemplate*, const woParticleView&, triSurface_t*, float, float) {
    return false;
  }
  virtual void RenderBurnTrail(const woBSE*, const woParticleTemplate*, const woParticleView&, triSurface_t*, float) {}
  virtual void RenderMotionTrail(const woBSE* effect, const woParticleTemplate* pt, triSurface_t* tri,
                                 const renderEffectParms_t& parms, float time, float trailScale);
  virtual bool CreateLight(const woBSE*, const woSegmentTemplate*, float) { return false; }
  virtual bool SubmitLight(const woBSE*, const woParticleTemplate*, float, bool) { return false; }
  virtual int Destroy() { return 1; }
  virtual void SetModel(const kyRenderModel*) {}
  virtual void PrepareBolt(const woParticleTemplate*) {}
  virtual void RefreshEndOrigin(const woBSE*, const woSegmentTemplate*, const woParticleTemplate*) {}

  // EvaluatePosition, ComputeAge, GetColour and BeginRender are inline, in effects/ParticleEvaluate.h.
  // Position age seconds after motionStartTime in the effect's current frame; kept in lastPosition.
  inline void EvaluatePosition(const woBSE* effect, const woParticleTemplate* pt, kyVec3& out, float age);
  void EvaluateVelocity(const woBSE* effect, kyVec3& out, float age) const;
  // The age clamped into the life, and whether the particle is alive at time.
  inline bool ComputeAge(float time, float& age, bool infinite) const;
  inline uint32_t GetColour(const woBSE* effect, const woParticleTemplate* pt, const float colour[4],
                          float fraction) const;
  static void AttenuateValues(float attenuation, const woParticleParms* domain, float* values, int count);
  // True when the particle is to be removed.
  bool CheckCollision(woBSE* effect, const woSegmentTemplate* st, float time);
  void Bounce(const woBSE* effect, const woParticleTemplate* pt, const kyVec3& point, const kyVec3& normal, float time);
  static void PlaceImpactEffect(kyVec3& origin, const kyVec3& traceEnd, const kyVec3& motion, const kyBounds& box,
                                const kyVec3& normal);
  void PlayTimeoutEffect(woBSE* effect, const woSegmentTemplate* st, float time);
  void EmitTrailParticles(woBSE* effect, woSegment* trailSegment, const woParticleTemplate* pt, float time);
  void EvaluatePositionToEndOrigin(const woBSE* effect, const woParticleTemplate* pt, kyVec3* normal,
                                   const kyVec3* centre);
  static void EvaluateLengthToEndOrigin(const woBSE* effect, const woParticleParms* domain, float* values);
  void RenderMotionPair(triSurface_t* tri, const kyVec3& side, float fraction, uint32_t colour, const kyVec3& position,
                        bool first) const;
  // tint, fade, position and colour of the kinds' Render at time; false when not alive.
  inline bool BeginRender(const woBSE* effect, const woParticleTemplate* pt, float time, float fraction,
                          float& age, float& oneOverLife, kyVec3& position, uint32_t& colour);
  // Draws the earlier copies of a burn trail through Render.
  void DrawBurnCopies(const woBSE* effect, const woParticleTemplate* pt, const woParticleView& view,
                      triSurface_t* tri, float time);

  bool IsLocked() const { return (flags & PFLAG_LOCKED) != 0; }
  bool IsStopped() const { return (flags & PFLAG_STOPPED) != 0; }

  woParticle* next = nullptr;
  float motionStartTime = 0.0f;
  float nextChildTime = 0.0f;
  uint32_t flags = 0;
  float birthTime = 0.0f;
  float deathTime = 0.0f;
  float trailTime = 0.0f;
  int trailCount = 0;
  float spawnParameter = 0.0f;
  float textureScale = 1.0f;
  float textureOffset = 0.0f;
  kyVec3 spawnOrigin = kyVec3(0.0f, 0.0f, 0.0f);
  kyMat3 spawnAxis = kyMat3(1, 0, 0, 0, 1, 0, 0, 0, 1);
  kyVec3 initialPosition = kyVec3(0.0f, 0.0f, 0.0f);
  kyVec3 velocity = kyVec3(0.0f, 0.0f, 0.0f);
  kyVec3 acceleration = kyVec3(0.0f, 0.0f, 0.0f);
  float friction = 0.0f;
  float tint[6] = {};
  float fade[2] = {};
  float angle[6] = {};
  float offset[6] = {};
  int trailRepeat = 0;
  // Written only by EvaluatePosition, the sprite runs and woSegment::SetLivePosition, within a
  // segment's calls, which keep a depth-sorting segment's copy of it (woSegment::livePosition) in
  // step.
  kyVec3 lastPosition = kyVec3(0.0f, 0.0f, 0.0f);
};

// Array stepping by the kind's own record size.
template <class Kind, class Base>
class woParticleArrayOf : public Base {
public:
  woParticle* GetArrayEntry(int index) const override {
    return index < 0 ? nullptr : const_cast<Kind*>(static_cast<const Kind*>(this) + index);
  }
  int GetArrayIndex(const woParticle* particle) const override {
    return particle ? static_cast<int>(static_cast<const Kind*>(particle) - static_cast<const Kind*>(this)) : -1;
  }
};

class woSpriteParticleBase : public woParticle {
public:
  void EvaluateSize(const woEnvParms* env, float age, float k, float* out) const override;
  void EvaluateRotation(const woEnvParms* env, float age, float k, float* out) const override;
  float* GetStartSize() override { return size; }
  float* GetEndSize() override { return size + 2; }
  float* GetStartRotation() override { return rotation; }
  float* GetEndRotation() override { return rotation + 1; }
  void ScaleRotation(float f) override;
  void AttenuateSize(float a, const woParticleParms* domain) override;
  void GetDecalParms(float* colour, float* sizeOut, float* angles) const override;
  bool Render(const woBSE* effect, const woParticleTemplate* pt, const woParticleView& view, triSurface_t* tri,
              float time, float fraction) override;
  void RenderBurnTrail(const woBSE* effect, const woParticleTemplate* pt, const woParticleView& view,
                       triSurface_t* tri, float time) override {
    DrawBurnCopies(effect, pt, view, tri, time);
  }

  float size[4] = {};
  float rotation[2] = {};
};
class woSpriteParticle final : public woParticleArrayOf<woSpriteParticle, woSpriteParticleBase> {};

class woOrientedParticleBase : public woSpriteParticleBase {
public:
  void EvaluateSize(const woEnvParms* env, float age, float k, float* out) const override;
  void EvaluateRotation(const woEnvParms* env, float age, float k, float* out) const override;
  float* GetStartSize() override { return orientedSize; }
  float* GetEndSize() override { return orientedSize + 2; }
  float* GetStartRotation() override { return orientedRotation; }
  float* GetEndRotation() override { return orientedRotation + 3; }
  void ScaleRotation(float f) override;
  void AttenuateSize(float a, const woParticleParms* domain) override;
  void GetDecalParms(float* colour, float* sizeOut, float* angles) const override;
  void ApplySpawnAngles(const kyVec3& angles) override;
  bool Render(const woBSE* effect, const woParticleTemplate* pt, const woParticleView& view, triSurface_t* tri,
              float time, float fraction) override;

  float orientedSize[4] = {};
  float orientedRotation[6] = {};
};
class woOrientedParticle final : public woParticleArrayOf<woOrientedParticle, woOrientedParticleBase> {};

class woLineParticleBase : public woParticle {
public:
  void EvaluateSize(const woEnvParms* env, float age, float k, float* out) const override;
  void EvaluateLength(const woEnvParms* env, float age, float k, float* out) const override;
  float* GetStartSize() override { return size; }
  float* GetEndSize() override { return size + 1; }
  float* GetStartLength() override { return length; }
  float* GetEndLength() override { return length + 3; }
  void AttenuateSize(float a, const woParticleParms* domain) override;
  void AttenuateLength(float a, const woParticleParms* domain) override;
  void TransformLength(const kyVec3& direction) override;
  void ScaleLength(float f) override;
  void GetDecalParms(float* colour, float* sizeOut, float* angles) const override;
  void ApplyTiling(const woParticleTemplate* pt) override;
  void SpawnFromTemplate(woBSE* effect, const woSegment* segment, float birth, float spawnParm,
                         const kyVec3& initialOffset, const kyMat3& initialAxis) override;
  bool Render(const woBSE* effect, const woParticleTemplate* pt, const woParticleView& view, triSurface_t* tri,
              float time, float fraction) override;
  void RenderBurnTrail(const woBSE* effect, const woParticleTemplate* pt, const woParticleView& view,
                       triSurface_t* tri, float time) override {
    DrawBurnCopies(effect, pt, view, tri, time);
  }
  void RefreshEndOrigin(const woBSE* effect, const woSegmentTemplate* st, const woParticleTemplate* pt) override;
  virtual void LineSpare() {}

  // The length vector at age in the effect's current frame (following the velocity with
  // "generatedLine").
  kyVec3 CurrentLength(const woBSE* effect, const woParticleTemplate* pt, float age, float k);

  float size[2] = {};
  float length[6] = {};

protected:
  void DrawLengths(const woBSE* effect, const woParticleTemplate* pt);
};
class woLineParticle final : public woParticleArrayOf<woLineParticle, woLineParticleBase> {};

class woDecalParticle final : public woParticleArrayOf<woDecalParticle, woParticle> {
public:
  float* GetStartSize() override { return size; }
  float* GetEndSize() override { return size + 3; }
  float* GetStartRotation() override { return rotation; }
  float* GetEndRotation() override { return rotation + 1; }
  void EvaluateRotation(const woEnvParms* env, float age, float k, float* out) const override;
  void ScaleRotation(float f) override;
  void GetDecalParms(float* colour, float* sizeOut, float* angles) const override;

  float size[6] = {};
  float rotation[2] = {};
};

class woModelParticle final : public woParticleArrayOf<woModelParticle, woParticle> {
public:
  void EvaluateSize(const woEnvParms* env, float age, float k, float* out) const override;
  void EvaluateRotation(const woEnvParms* env, float age, float k, float* out) const override;
  float* GetStartSize() override { return size; }
  float* GetEndSize() override { return size + 3; }
  float* GetStartRotation() override { return rotation; }
  float* GetEndRotation() override { return rotation + 3; }
  void AttenuateSize(float a, const woParticleParms* domain) override;
  void GetDecalParms(float* colour, float* sizeOut, float* angles) const override;
  void SetModel(const kyRenderModel* m) override { model = m; }
  bool Render(const woBSE* effect, const woParticleTemplate* pt, const woParticleView& view, triSurface_t* tri,
              float time, float fraction) override;

  float size[6] = {};
  float rotation[6] = {};
  const kyRenderModel* model = nullptr;
};

class woLinkedParticleBase : public woParticle {
public:
  void EvaluateSize(const woEnvParms* env, float age, float k, float* out) const override;
  float* GetStartSize() override { return size; }
  float* GetEndSize() override { return size + 1; }
  void AttenuateSize(float a, const woParticleParms* domain) override;
  void ApplyTiling(const woParticleTemplate* pt) override;
  void SpawnFromTemplate(woBSE* effect, const woSegment* segment, float birth, float spawnParm,
                         const kyVec3& initialOffset, const kyMat3& initialAxis) override;
  bool Render(const woBSE* effect, const woParticleTemplate* pt, const woParticleView& view, triSurface_t* tri,
              float time, float fraction) override;

  float size[2] = {};

protected:
  // The strip's side vector S, normal N and tangent T for the pair at P; the third sign byte.
  virtual void StripFrame(const woBSE* effect, const kyVec3& position, const woParticleView& view, kyVec3& side,
                          kyVec3& normal, kyVec3& tangent, uint8_t& bitangentSign) const;
};
class woLinkedParticle final : public woParticleArrayOf<woLinkedParticle, woLinkedParticleBase> {};

class zuOrientedLinkedParticleBase : public woLinkedParticleBase {
protected:
  void StripFrame(const woBSE* effect, const kyVec3& position, const woParticleView& view, kyVec3& side,
                  kyVec3& normal, kyVec3& tangent, uint8_t& bitangentSign) const override;
};
class zuOrientedLinkedParticle final : public woParticleArrayOf<zuOrientedLinkedParticle, zuOrientedLinkedParticleBase> {
};

class woDebrisParticle final : public woParticleArrayOf<woDebrisParticle, woParticle> {
public:
  void EvaluateRotation(const woEnvParms* env, float age, float k, float* out) const override;
  float* GetStartRotation() override { return rotation; }
  float* GetEndRotation() override { return rotation + 3; }
  void ScaleRotation(float f) override;
  void SpawnFromTemplate(woBSE* effect, const woSegment* segment, float birth, float spawnParm,
                         const kyVec3& initialOffset, const kyMat3& initialAxis) override;

  float rotation[6] = {};
};

// Points a bolt record keeps: the start of every step and the end.
constexpr int BSE_MAX_BOLT_STEPS = 50;

class woElectricityParticleBase : public woLineParticleBase {
public:
  int Update(const woParticleTemplate* pt, float time) override;
  bool Render(const woBSE* effect, const woParticleTemplate* pt, const woParticleView& view, triSurface_t* tri,
              float time, float fraction) override;
  void PrepareBolt(const woParticleTemplate* pt) override;

  // A bolt's own generator: the global generator's formulas on the bolt's seed, so the shape
  // repeats until the seed is renewed and no other thread's draws interleave.
  struct boltRandom_t {
    int32_t seed;
    int Next15() {
      seed = static_cast<int32_t>(static_cast<uint32_t>(seed) * 214013u + 2531011u);
      return static_cast<int>(static_cast<uint32_t>(seed) >> 17);
    }
    float Float(float min, float max) { return min + static_cast<float>(Next15()) * (max - min) / 32768.0f; }
    int Int(int min, int max) {
      const int64_t r = Next15();
      return min + static_cast<int>((r * (static_cast<int64_t>(max) - min + 1)) >> 15);
    }
  };
  struct bolt_t {
    float texturePosition;
    float textureStep;
    float colour[4];
    float fraction;
    float halfWidth;
    kyVec3 length;
    kyVec3 stepDirection;
    kyVec3 viewOrigin;
    triSurface_t* tri;
    uint32_t packedColour;
    boltRandom_t random;
    int numPoints;  // points of the last bolt drawn
    kyVec3 points[BSE_MAX_BOLT_STEPS + 1];
  };
  // Draws one bolt from start to end; the points it drew stay in bolt.points.
  void RenderBolt(bolt_t& bolt, const kyVec3& start, const kyVec3& end) const;
  void SubdivideBolt(bolt_t& bolt, const kyVec3& a, const kyVec3& b, int depth, float t0, float t1) const;
  void EmitBoltVertexPair(bolt_t& bolt, const kyVec3& point, float t) const;

  int segmentCount = 3;
  int forkCount = 0;
  int32_t seed = 0;
  kyVec3 forkMins = kyVec3(0.0f, 0.0f, 0.0f);
  kyVec3 forkMaxs = kyVec3(0.0f, 0.0f, 0.0f);
  kyVec3 jitterSize = kyVec3(0.0f, 0.0f, 0.0f);
  float lastJitterTime = 0.0f;
  float jitterRate = 0.0f;
  const kyDeclTable* jitterTable = nullptr;
};
class woElectricityParticle final : public woParticleArrayOf<woElectricityParticle, woElectricityParticleBase> {};

class woLightParticle final : public woParticleArrayOf<woLightParticle, woParticle> {
public:
  ~woLightParticle() override { Destroy(); }
  void EvaluateSize(const woEnvParms* env, float age, float k, float* out) const override;
  float* GetStartSize() override { return size; }
  float* GetEndSize() override { return size + 3; }
  void AttenuateSize(float a, const woParticleParms* domain) override;
  void GetDecalParms(float* colour, float* sizeOut, float* angles) const override;
  bool CreateLight(const woBSE* effect, const woSegmentTemplate* st, float time) override;
  bool SubmitLight(const woBSE* effect, const woParticleTemplate* pt, float time, bool infinite) override;
  int Destroy() override;

  float size[6] = {};
  int lightHandle = -1;
  renderLight_t light = {};

private:
  // Tint, radius and position at time into the light record; false when not alive.
  bool FillLight(const woBSE* effect, const woParticleTemplate* pt, float time, bool infinite, kyVec3& position);
};

// The array of count records of the kind's class (sprites for an unknown kind), linked in array
// order; FreeParticleArray destroys it in reverse order.
woParticle* BSE_AllocParticleArray(int kind, int count);
void BSE_FreeParticleArray(int kind, woParticle* array, int count);
// One record's size, for tests.
int BSE_ParticleRecordSize(int kind);
// True when the kind's Update counts every live particle as 1 and does nothing else, so a pass
// may count them without calling it.
bool BSE_UpdateCountsEachOnce(int kind);

// The bounds of the vertexes a drawing wrote, as bounding them in order gives them (a NaN
// coordinate left out, the first of equal zeros kept); set once given.
struct woDrawBounds {
  kyVec3 min;
  kyVec3 max;
  bool set;
};

// A depth-sorting segment's copy of one live particle's lastPosition, kept with the others in the
// order of its live table; the fourth float stays 0.
struct alignas(16) woSortPosition {
  kyVec3 position;
  float zero;
};

// What a segment's drawing hands every particle, and the limits it stops at.
struct woParticleDraw {
  const woBSE* effect;
  const woParticleTemplate* pt;
  const woParticleView* view;
  triSurface_t* tri;
  float time;
  bool burn;  // burn trails follow a particle Render drew
  int vertexLimit;
  int indexLimit;
  int perVerts;
  int perIndexes;
  // When set (a "constant" segment), each walked particle's death time becomes time + 1, here
  // at the particle's slot as in the particle.
  float* deaths;
  // When set, a drawing that bounds what it writes as it goes (the sprites' run) gives the bounds
  // here.
  woDrawBounds* bounds;
  // When set (a depth-sorting segment), each drawn particle's lastPosition is also written here
  // at its slot.
  woSortPosition* positions;
};
// Draws particles[first], particles[first + step], ... (count of them) of the kind through the
// kind's own Render (and RenderBurnTrail), stopping before a particle whose per-particle counts
// would pass the limits; returns how many it walked up to there.
int BSE_RenderParticles(int kind, woParticle* const* particles, int first, int step, int count,
                        const woParticleDraw& draw);
// The same for sprites without burn trails, writing the same bytes as their Render (SSE2 builds),
// and giving the bounds of what it wrote when draw.bounds is set.
int BSE_RenderSpriteRun(woParticle* const* particles, int first, int step, int count, const woParticleDraw& draw);
