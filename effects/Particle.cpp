// The particle base: the spawn from the template's domains, position, velocity and colour at any
// age, collision, bounces, timeout and trail-segment children, and the motion trail.
#include "effects/Particle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "corelib/Lib.h"
#include "corelib/geometry/TraceModel.h"
#include "corelib/math/Angles.h"
#include "corelib/math/Math.h"
#include "corelib/math/Random.h"
#include "effects/BSE.h"
#include "effects/BSEManagerLocal.h"
#include "effects/DeclEffect.h"
#include "effects/EnvParms.h"
#include "effects/GameServices.h"
#include "effects/ParticleEvaluate.h"
#include "effects/ParticleParms.h"
#include "effects/ParticleTemplate.h"
#include "effects/Segment.h"
#include "effects/SegmentTemplate.h"
#include "renderer/trisurf/TriSurface.h"

namespace {

// Spawns particles and moves them by closed formulas of age, so a position can be asked for at any
// time without stepping. SpawnFromTemplate draws the values, turns them into effect space and
// fixes the life; burn copies and the motion trail then evaluate the same particle at earlier
// times. CheckCollision traces the latest stretch of the path and may call Bounce, which restarts
// the motion from the hit by replacing velocity, initialPosition and motionStartTime. Multiplying
// a vector by currentAxis on its right leads to world space, and putting currentAxis on the left
// leads back.
constexpr float TIME_EPSILON = 0.002f;
constexpr float TWO_PI = 6.2831855f;

// Draws a domain into a buffer of three, copying as many values as the destination holds.
void SpawnInto(const woParticleParms* domain, float* out, int count, kyVec3* normal = nullptr,
               const kyVec3* centre = nullptr) {
  // A null destination is allowed, which covers particles whose size or rotation getters return
  // none.
  if (!out || !domain) return;
  // The current values go in as the domain's input. This is how spawnParameter, placed in
  // initialPosition.x, reaches the position domain.
  float values[3] = {out[0], count > 1 ? out[1] : 0.0f, count > 2 ? out[2] : 0.0f};
  domain->Spawn(values, normal, centre);
  for (int i = 0; i < count; ++i) out[i] = values[i];
}

bool IsZeroDomain(const woParticleParms* domain) { return !domain || domain->Shape() == PPSHAPE_ZERO; }

}  // namespace

// Row 0 is v as given, row 1 a horizontal unit vector across it, row 2 their cross product. The
// frame is orthonormal only for a unit v: (1, 0, 0) gives the identity.
kyMat3 BSE_DirectionFrame(const kyVec3& v) {
  kyMat3 m;
  m[0] = v;
  const float xy = v.x * v.x + v.y * v.y;
  // A vertical v has no horizontal part to divide by, so the x axis stands in for row 1: (0, 0, 1)
  // gives (1, 0, 0) and (0, 1, 0).
  if (xy == 0.0f) {
    m[1] = kyVec3(1.0f, 0.0f, 0.0f);
  } else {
    m[1] = kyVec3(-v.y, v.x, 0.0f) / std::sqrt(xy);
  }
  m[2] = m[0].Cross(m[1]);
  return m;
}

// Takes pitch, yaw and roll in radians. Zero angles give the identity rows, and a yaw of a quarter
// turn gives forward (0, 1, 0) and left (-1, 0, 0).
void BSE_AngleRows(const float* a, kyVec3& forward, kyVec3& left, kyVec3& up) {
  const float sp = std::sin(a[0]), cp = std::cos(a[0]);
  const float sy = std::sin(a[1]), cy = std::cos(a[1]);
  const float sr = std::sin(a[2]), cr = std::cos(a[2]);
  forward = kyVec3(cp * cy, cp * sy, -sp);
  left = kyVec3(sr * sp * cy - cr * sy, sr * sp * sy + cr * cy, sr * cp);
  up = kyVec3(cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp);
}

float BSE_FastInverseSqrt(float x) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  // Shifting the bits halves the exponent and the subtraction negates it, giving a first guess
  // that one Newton step below refines. Meant for positive x; 0 gives a finite number near 2e19,
  // not infinity.
  bits = 0x5f3759dfu - (bits >> 1);
  float y;
  std::memcpy(&y, &bits, sizeof(y));
  return y * (1.5f - 0.5f * x * y * y);
}

void woParticle::EvaluateVelocity(const woBSE*, kyVec3& out, float age) const {
  if (IsStopped()) {
    // A stopped particle still reports a unit direction, so callers can normalise it and build an
    // axis from it.
    out = kyVec3(1.0f, 0.0f, 0.0f);
    return;
  }
  // SpawnFromTemplate stores friction as 1 / (f + life). With f = 1 and life = 2 the factor falls
  // from 1 to 1/3 at age 2.
  out = (velocity + acceleration * age) * (1.0f - friction * age);
}

void woParticle::AttenuateValues(float attenuation, const woParticleParms* domain, float* values, int count) {
  if (!domain || !values) return;
  float f;
  // The inverse flag wins when both are set: an attenuation of 0.25 multiplies by 0.75. With
  // neither flag the values stay as they are.
  if (domain->flags & PPFLAG_INVERSE_ATTENUATE) {
    f = 1.0f - attenuation;
  } else if (domain->flags & PPFLAG_ATTENUATE) {
    f = attenuation;
  } else {
    return;
  }
  for (int i = 0; i < count; ++i) values[i] *= f;
}

// Spawns twice: the first draw only supplies the near end of x, the second places the particle
// between it and the distance to the end origin. The caller must have checked that the domain
// exists.
void woParticle::EvaluatePositionToEndOrigin(const woBSE* effect, const woParticleTemplate* pt, kyVec3* normal,
                                             const kyVec3* centre) {
  const woParticleParms* domain = pt->start[SD_POSITION];
  float first[3] = {initialPosition.x, initialPosition.y, initialPosition.z};
  domain->Spawn(first, nullptr, nullptr);
  // The range is changed on a copy because the domain belongs to the template, which other
  // particles spawn from.
  woParticleParms copy = *domain;
  woModelDomainInfo modelInfo;
  if (domain->modelInfo) {
    // A private copy of the model table lives only during the call.
    modelInfo = *domain->modelInfo;
    copy.modelInfo = &modelInfo;
  }
  copy.shared = 0;
  copy.mins.x = first[0];
  copy.maxs.x = (effect->endOrigin - effect->initialOrigin).Length();
  float values[3] = {spawnParameter, 0.0f, 0.0f};
  copy.Spawn(values, normal, centre);
  initialPosition = kyVec3(values[0], values[1], values[2]);
}

void woParticle::EvaluateLengthToEndOrigin(const woBSE* effect, const woParticleParms* domain, float* values) {
  woParticleParms copy = *domain;
  copy.flags = 0;
  copy.shared = 0;
  copy.modelInfo = nullptr;
  const float d = (effect->endOrigin - effect->currentOrigin).Length();
  // Both bounds move by the distance to the end, so a range of -2 to 2 at distance 100 becomes 98
  // to 102.
  copy.mins.x += d;
  copy.maxs.x += d;
  SpawnInto(&copy, values, 3);
}

void woParticle::SpawnFromTemplate(woBSE* effect, const woSegment* segment, float birth, float spawnParm,
                                   const kyVec3& initialOffset, const kyMat3& initialAxis) {
  const woSegmentTemplate* st = segment->GetTemplate();
  if (!st) return;
  const woParticleTemplate* pt = &st->particle;
  flags = pt->flags & ~(PFLAG_STOPPED | PFLAG_LOCKED | PFLAG_HAS_OFFSET | PFLAG_USE_MATERIAL_COLOR);
  if (st->flags & STFLAG_LOCKED) flags |= PFLAG_LOCKED;
  if (st->flags & STFLAG_USE_MATERIAL_COLOR) flags |= PFLAG_USE_MATERIAL_COLOR;
  // Cleared first because SpawnInto hands the old values to the domain.
  velocity.Zero();
  acceleration.Zero();
  SpawnInto(pt->start[SD_VELOCITY], &velocity.x, 3);
  SpawnInto(pt->start[SD_ACCELERATION], &acceleration.x, 3);
  float wind = 0.0f;
  SpawnInto(pt->start[SD_WIND_STRENGTH], &wind, 1);
  if (wind != 0.0f && effect->localWind.LengthSqr() > 0.0001f) {
    velocity += wind * kyRandom::RandomConeDirection(kyRandom::shared, effect->localWind, pt->windDeviationAngle);
  }
  if (pt->flags & PTFLAG_PARENT_VELOCITY) {
    // The effect's velocity is in world space, and currentAxis on the left brings it into effect
    // space, where velocity is kept.
    velocity += effect->currentAxis * effect->currentVelocity;
  }
  spawnParameter = spawnParm;
  textureScale = 1.0f;
  textureOffset = 0.0f;
  if (pt->numFrames > 0) {
    // Four frames give a scale of 0.25 and an offset of 0, 0.25, 0.5 or 0.75.
    textureScale = 1.0f / pt->numFrames;
    textureOffset = static_cast<float>(kyMath::RandomInt(0, pt->numFrames - 1)) * textureScale;
  }
  kyVec3 n(1.0f, 0.0f, 0.0f);
  initialPosition = kyVec3(spawnParameter, 0.0f, 0.0f);
  const woParticleParms* position = pt->start[SD_POSITION];
  const bool toEnd = effect->HasEndOrigin() && position && (position->flags & PPFLAG_USE_END_ORIGIN);
  kyVec3* normalOut = nullptr;
  const kyVec3* centre = nullptr;
  // At most one source sets the normal, in this order. With none, n stays (1, 0, 0), whose angles
  // are zero.
  if (pt->flags & PTFLAG_GENERATED_ORIGIN_NORMAL) {
    normalOut = &n;
  } else if (pt->flags & PTFLAG_GENERATED_NORMAL) {
    normalOut = &n;
    centre = &pt->centre;
  } else if (pt->flags & PTFLAG_HAS_DIRECTION) {
    kyVec3 direction(0.0f, 0.0f, 0.0f);
    SpawnInto(pt->start[SD_DIRECTION], &direction.x, 3);
    n = effect->currentAxis * direction;
  }
  if (toEnd) {
    EvaluatePositionToEndOrigin(effect, pt, normalOut, centre);
  } else {
    SpawnInto(position, &initialPosition.x, 3, normalOut, centre);
  }
  if (pt->flags & PTFLAG_TRAIL_SEGMENT) velocity = velocity * initialAxis;
  const uint32_t normalFlags = PTFLAG_GENERATED_NORMAL | PTFLAG_GENERATED_ORIGIN_NORMAL | PTFLAG_HAS_DIRECTION;
  const kyAnglesRad spawnAngles = n.ToAnglesRadians();
  if (pt->flags & normalFlags) {
    n.Normalize();
    // Velocity given along x now runs along the normal: (100, 0, 0) becomes 100 n.
    velocity = velocity * BSE_DirectionFrame(n);
    TransformLength(n);
  }
  if (pt->flags & PTFLAG_FLIP_NORMAL) {
    velocity = -velocity;
    ScaleLength(-1.0f);
  }
  // Acceleration is relative to the direction of flight, so this must wait until velocity has its
  // final direction. A particle at rest uses n instead.
  kyVec3 d = velocity;
  if (d.LengthSqr() == 0.0f) {
    d = n;
  } else {
    d.Normalize();
  }
  acceleration = acceleration * BSE_DirectionFrame(d);
  // A locked particle keeps an identity spawn frame. An unlocked one records the effect's frame at
  // birth, and its position is corrected by the interpolation offset for its birth time.
  if (IsLocked()) {
    spawnAxis.Identity();
    spawnOrigin.Zero();
  } else {
    spawnAxis = effect->currentAxis;
    spawnOrigin = effect->currentOrigin;
    const kyVec3 c = effect->GetInterpolationOffset(birth);
    initialPosition -= spawnAxis * c;
  }
  if (pt->flags & PTFLAG_TRAIL_SEGMENT) initialPosition += initialOffset;

  SpawnInto(pt->start[SD_TINT], tint, 3);
  SpawnInto(pt->start[SD_FADE], fade, 1);
  const int sizeCount = pt->sizeComponents;
  const int rotateCount = pt->rotateComponents;
  SpawnInto(pt->start[SD_SIZE], GetStartSize(), sizeCount);
  SpawnInto(pt->start[SD_ROTATE], GetStartRotation(), rotateCount);
  SpawnInto(pt->start[SD_ANGLE], angle, 3);
  SpawnInto(pt->start[SD_OFFSET], offset, 3);
  SpawnInto(pt->end[MV_TINT], tint + 3, 3);
  SpawnInto(pt->end[MV_FADE], fade + 1, 1);
  SpawnInto(pt->end[MV_SIZE], GetEndSize(), sizeCount);
  SpawnInto(pt->end[MV_ROTATE], GetEndRotation(), rotateCount);
  SpawnInto(pt->end[MV_ANGLE], angle + 3, 3);
  SpawnInto(pt->end[MV_OFFSET], offset + 3, 3);
  if (!IsZeroDomain(pt->start[SD_OFFSET]) || !IsZeroDomain(pt->end[MV_OFFSET])) flags |= PFLAG_HAS_OFFSET;
  // Relative ends need both draws finished, and must be resolved before the unit changes and
  // attenuation below, which apply to start and end alike.
  pt->end[MV_TINT]->ApplyRelative(tint + 3, tint, 3);
  pt->end[MV_FADE]->ApplyRelative(fade + 1, fade, 1);
  if (GetEndSize()) pt->end[MV_SIZE]->ApplyRelative(GetEndSize(), GetStartSize(), sizeCount);
  if (GetEndRotation()) pt->end[MV_ROTATE]->ApplyRelative(GetEndRotation(), GetStartRotation(), rotateCount);
  pt->end[MV_ANGLE]->ApplyRelative(angle + 3, angle, 3);
  pt->end[MV_OFFSET]->ApplyRelative(offset + 3, offset, 3);
  // Rotations and angles are drawn in turns and kept in radians: 0.25 becomes about 1.571. The
  // spawn angles are already in radians, so they are applied afterwards.
  ScaleRotation(TWO_PI);
  for (float& a : angle) a *= TWO_PI;
  ApplySpawnAngles(kyVec3(spawnAngles.pitch, spawnAngles.yaw, spawnAngles.roll));
  trailTime = kyMath::RandomFloat(pt->trail->time[0], pt->trail->time[1]);
  trailCount = pt->GetTrailCount();
  trailRepeat = pt->trailRepeat;
  SetModel(pt->model);
  PrepareBolt(pt);
  const float attenuation = effect->GetAttenuation(st);
  AttenuateValues(attenuation, pt->start[SD_FADE], fade, 2);
  AttenuateSize(attenuation, pt->start[SD_SIZE]);

  // -1 means no life has been worked out yet, which leads to the random duration below.
  float life = -1.0f;
  if ((st->flags & STFLAG_CALC_DURATION) && velocity.x > 0.0f) {
    const float distance = (effect->endOrigin - effect->initialOrigin).Length();
    if (acceleration.x <= 0.0f) {
      life = distance / velocity.x;
    } else {
      // The non-negative root of v t + a t^2 / 2 = d.
      const float disc = velocity.x * velocity.x + 2.0f * acceleration.x * distance;
      // With velocity 100, acceleration 100 and distance 200, disc is 50000 and life about 1.24 s.
      // Friction and gravity take no part.
      if (disc >= 0.0f) life = (-velocity.x + std::sqrt(disc)) / acceleration.x;
    }
    // The negated comparison also catches NaN, and an infinite life is refused too.
    if (!(life >= 0.0f) || !std::isfinite(life)) life = -1.0f;
  }
  if (life < 0.0f) life = kyMath::RandomFloat(pt->duration[0], pt->duration[1]);
  birthTime = motionStartTime = nextChildTime = birth;
  deathTime = birth + life;
  float f = 0.0f;
  SpawnInto(pt->start[SD_FRICTION], &f, 1);
  // Needs the final life. A draw of 0 means no slowing at all.
  friction = f != 0.0f ? 1.0f / (f + life) : 0.0f;
  PrepareSizeEnvelope(pt->envelopes[MV_SIZE], life);
  PrepareRotationEnvelope(pt->envelopes[MV_ROTATE], life);
  const float g = kyMath::RandomFloat(pt->gravity[0], pt->gravity[1]);
  // Added last so that gravity is neither turned with the direction of flight nor counted in the
  // computed life.
  acceleration += g * (effect->currentAxis * effect->gravity);
}

void woParticle::DrawBurnCopies(const woBSE* effect, const woParticleTemplate* pt, const woParticleView& view,
                                triSurface_t* tri, float time) {
  const int c = trailCount;
  if (c <= 0 || trailTime == 0.0f) return;
  for (int k = 1; k <= c; ++k) {
    // With 4 copies over 0.2 s, the first lies 0.05 s back at fraction 0.75 and the last 0.2 s
    // back at fraction 0. Copies that fall before birth or from death onwards are skipped.
    const float t = time - static_cast<float>(k) * trailTime / static_cast<float>(c);
    if (birthTime <= t && t < deathTime) {
      Render(effect, pt, view, tri, t, static_cast<float>(c - k) / static_cast<float>(c));
    }
  }
}

void woParticle::RenderMotionPair(triSurface_t* tri, const kyVec3& side, float fraction, uint32_t colour,
                                  const kyVec3& position, bool first) const {
  const int n = tri->numVerts;
  for (int i = 0; i < 2; ++i) {
    kyDrawVert& v = tri->verts[n + i];
    v.position = i == 0 ? position + side : position - side;
    std::memcpy(v.color, &colour, 4);
    v.texCoord[0] = BSE_TexCoord(i == 0 ? 0.0f : 1.0f);
    v.texCoord[1] = BSE_TexCoord(static_cast<float>(trailRepeat) * fraction);
  }
  // The triangles reach back to the previous pair: at n = 2 they are 2 1 0 and 1 2 3. The first
  // pair has nothing behind it, and the caller has already checked capacity.
  if (!first) {
    uint16_t* idx = tri->indexes + tri->numIndexes;
    idx[0] = static_cast<uint16_t>(n);
    idx[1] = static_cast<uint16_t>(n - 1);
    idx[2] = static_cast<uint16_t>(n - 2);
    idx[3] = static_cast<uint16_t>(n - 1);
    idx[4] = static_cast<uint16_t>(n);
    idx[5] = static_cast<uint16_t>(n + 1);
    tri->numIndexes += 6;
  }
  tri->numVerts += 2;
}

void woParticle::RenderMotionTrail(const woBSE* effect, const woParticleTemplate* pt, triSurface_t* tri,
                                   const renderEffectParms_t& parms, float time, float trailScale) {
  if (trailCount <= 0) return;
  // The trail never reaches back past birth, so it grows over the particle's first trailTime
  // seconds.
  const float start = std::max(time - trailTime, birthTime);
  if (time - start <= TIME_EPSILON) return;
  const float D = time - start;
  float age;
  ComputeAge(time, age, true);
  const float k = 1.0f / (deathTime - birthTime);
  float rgba[4];
  pt->envelopes[MV_TINT]->Evaluate3(tint, time - birthTime, k, rgba);
  pt->envelopes[MV_FADE]->Evaluate1(fade, time - birthTime, k, rgba[3]);
  float sizeNow[3] = {1.0f, 1.0f, 1.0f};
  EvaluateSize(pt->envelopes[MV_SIZE], time - birthTime, k, sizeNow);
  const float w = trailScale * sizeNow[0];
  kyVec3 p;
  EvaluatePosition(effect, pt, p, time - motionStartTime);
  const kyMat3 axis(parms.axis);
  const kyVec3 origin(parms.origin[0], parms.origin[1], parms.origin[2]);
  const kyVec3 v = axis * (effect->viewOrigin - origin) - initialPosition;
  kyVec3 s = velocity.Cross(v);
  // When the particle moves straight along the line to the view, the cross product vanishes and
  // the y axis is used in place of velocity.
  if (s.LengthSqr() == 0.0f) s = kyVec3(0.0f, 1.0f, 0.0f).Cross(v);
  s.Normalize();
  s *= w;
  // Kept apart because rgba[3] is overwritten for each pair.
  const float baseFade = rgba[3];
  for (int i = 0; i <= trailCount; ++i) {
    // Pairs beyond what the surface holds are not drawn.
    if (tri->numVerts + 2 > tri->vertsCapacity || tri->numIndexes + 6 > tri->indexesCapacity) break;
    const float f = static_cast<float>(i) / static_cast<float>(trailCount);
    kyVec3 position = p;
    // With trailCount 4 and D = 0.2, pair 2 is placed 0.1 s back and has half the fade; the last
    // pair fades to 0.
    if (i > 0) EvaluatePosition(effect, pt, position, time - f * D - motionStartTime);
    rgba[3] = (1.0f - f) * baseFade;
    const uint32_t colour = GetColour(effect, pt, rgba, 1.0f);
    RenderMotionPair(tri, s, f, colour, position, i == 0);
  }
}

// Returns true only when a hit should remove the particle; a hit that merely bounces or plays an
// effect returns false.
bool woParticle::CheckCollision(woBSE* effect, const woSegmentTemplate* st, float time) {
  const woParticleTemplate* pt = &st->particle;
  if (!bse_physics.GetInteger() || IsStopped() || !(st->flags & STFLAG_ENABLED) || !(pt->flags & PTFLAG_HAS_IMPACT)) {
    return false;
  }
  const float age = time - motionStartTime;
  // The trace covers the last 0.1 s of motion, so a younger motion has no start for it. Bounce
  // resets the motion clock, which also spares a particle this test for 0.1 s after each bounce.
  if (age < 0.1f) return false;
  if (bse_speeds.GetInteger() != 0) woBSEManagerLocal::AddToCounter(woBSEManagerLocal::COUNT_TRACES, 1);
  kyVec3 start, end;
  EvaluatePosition(effect, pt, start, age - 0.1f);
  EvaluatePosition(effect, pt, end, age);
  start = start * effect->currentAxis + effect->currentOrigin;
  end = end * effect->currentAxis + effect->currentOrigin;
  const kyTraceModel* model = bseManager ? bseManager->GetTraceModel(pt->traceModelIndex) : nullptr;
  const bool lineHit = (pt->flags & PTFLAG_LINE_HIT) != 0;
  if (!lineHit && !model) return false;
  // A physicsDistance of 0 or less sets no limit.
  if (pt->physicsDistance > 0.0f && (start - effect->viewOrigin).Length() > pt->physicsDistance) return false;
  trace_t trace = {};
  if (lineHit) {
    BSE_TracePoint(trace, start, end);
  } else {
    BSE_TraceModel(trace, start, end, model);
  }
  if (trace.fraction >= 1.0f) return false;
  const kyVec3 normal = trace.c.normal;
  if (pt->numImpactEffects > 0 && bseManager && bseManager->CanPlayRateLimited(BSE_RATE_IMPACT)) {
    kyVec3 origin;
    kyBounds box;
    // Without a model the box stays flat, and PlaceImpactEffect then leaves the origin at the end
    // of the trace.
    box.Zero();
    if (model) box = model->bounds;
    PlaceImpactEffect(origin, trace.endpos, trace.fraction * (end - start), box, normal);
    const woDeclEffect* impact = pt->impactEffects[kyMath::RandomInt(0, pt->numImpactEffects - 1)];
    if (impact) BSE_PlayEffect(impact->GetIndex(), effect->materialColor, origin, normal.ToMat3(), 0.0f);
  }
  if (pt->bounce != 0.0f) Bounce(effect, pt, trace.endpos, normal, time);
  return (pt->flags & PTFLAG_REMOVE_ON_IMPACT) != 0;
}

void woParticle::PlaceImpactEffect(kyVec3& origin, const kyVec3& traceEnd, const kyVec3& motion, const kyBounds& box,
                                   const kyVec3& normal) {
  origin = traceEnd;
  const kyVec3 e = box[1] - box[0];
  if (e.x == 0.0f || e.y == 0.0f || e.z == 0.0f || motion.LengthSqr() == 0.0f) {
    // A bounds flat in any axis places like an empty one: the quotient there has no meaning.
    return;
  }
  // Dividing by the extents measures the motion in box sizes, so the largest component tells which
  // face it leaves by.
  kyVec3 v(motion.x / e.x, motion.y / e.y, motion.z / e.z);
  v.Normalize();
  float c = v.x;
  if (std::fabs(v.y) > std::fabs(c)) c = v.y;
  if (std::fabs(v.z) > std::fabs(c) && std::fabs(v.z) > std::fabs(v.x)) c = v.z;
  if (c == 0.0f) return;
  // Moves along the motion to that face, then 2 units off the surface. An 8-unit cube moving along
  // x has v = (1, 0, 0) and shifts 4 units.
  origin += kyVec3(e.x * v.x, e.y * v.y, e.z * v.z) * (0.5f / std::fabs(c)) + 2.0f * normal;
}

void woParticle::Bounce(const woBSE* effect, const woParticleTemplate* pt, const kyVec3& point, const kyVec3& normal,
                        float time) {
  kyVec3 v;
  EvaluateVelocity(effect, v, time - motionStartTime);
  v = v * effect->currentAxis;
  // Mirrors the velocity about the surface in world space: (100, 0, -100) on a floor with bounce
  // 0.5 becomes (50, 0, 50).
  const kyVec3 r = (v - 2.0f * (normal * v) * normal) * pt->bounce;
  velocity = effect->currentAxis * r;
  // Clock, position and velocity must change together, as position is computed from all three.
  // birthTime stays, so colour and size carry on undisturbed.
  motionStartTime = time;
  initialPosition = effect->currentAxis * (point - effect->currentOrigin);
  // Comes to rest only below 50 units a second and on a surface facing within 45 degrees of
  // straight against gravity. Once stopped, CheckCollision no longer traces it.
  if (velocity.LengthSqr() < 2500.0f && normal * effect->gravityDir < -0.70710677f) {
    flags |= PFLAG_STOPPED;
    velocity.Zero();
  }
}

void woParticle::PlayTimeoutEffect(woBSE* effect, const woSegmentTemplate* st, float time) {
  const woParticleTemplate* pt = &st->particle;
  if (!(st->flags & STFLAG_ENABLED) || pt->numTimeoutEffects <= 0) return;
  const woDeclEffect* timeout = pt->timeoutEffects[kyMath::RandomInt(0, pt->numTimeoutEffects - 1)];
  kyVec3 p, v;
  EvaluatePosition(effect, pt, p, time - motionStartTime);
  EvaluateVelocity(effect, v, time - motionStartTime);
  v.Normalize();
  if (timeout) {
    BSE_PlayEffect(timeout->GetIndex(), effect->materialColor, p * effect->currentAxis + effect->currentOrigin,
                   (v * effect->currentAxis).ToMat3(), 0.0f);
  }
}

void woParticle::EmitTrailParticles(woBSE* effect, woSegment* trailSegment, const woParticleTemplate* pt, float time) {
  const woSegmentTemplate* trailTemplate = trailSegment->GetTemplate();
  if (!trailTemplate) return;
  float dt = nextChildTime - time;
  // Emits up to 16 ms ahead. With time 1.0, the next child due at 0.98 and an interval of 0.03,
  // children appear at 0.98 and 1.01, and 1.04 is kept for a later call.
  while (dt < 0.016f) {
    const float at = time + dt;
    // Times outside the particle's life emit nothing, but the schedule still moves past them.
    if (birthTime <= at && at < deathTime) {
      kyVec3 p;
      EvaluatePosition(effect, pt, p, at - birthTime);
      kyVec3 d(1.0f, 0.0f, 0.0f);
      if (!IsStopped()) {
        const float s = at - birthTime;
        d = (velocity + acceleration * s) * (1.0f - s * friction);
        d.Normalize();
      }
      trailSegment->SpawnParticle(effect, at, p, BSE_DirectionFrame(d));
    }
    const float next = dt + trailSegment->GetSpawnInterval(effect, trailTemplate);
    // An interval that is zero, negative, NaN or too small to change dt would loop forever.
    if (!(next > dt)) break;
    dt = next;
  }
  nextChildTime = time + dt;
}
