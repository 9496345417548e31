// The per-frame evaluations of a particle (age, position, colour) every kind's Render runs for
// each particle it draws: inline, so that a kind's drawing loop keeps them in registers.
#pragma once

#include "corelib/Lib.h"
#include "effects/BSE.h"
#include "effects/EnvParms.h"
#include "effects/Particle.h"
#include "effects/ParticleTemplate.h"

// A particle is alive until this close to its death time.
constexpr float BSE_PARTICLE_TIME_EPSILON = 0.002f;

// Writes age even when it returns false. In the last 0.002 seconds age stops just short of the
// full life while the particle still counts as alive: born at 10 and dying at 12, it gets age
// 1.998 and true at time 11.999. With infinite set the answer is true past the death time too,
// with age held at that limit.
inline bool woParticle::ComputeAge(float time, float& age, bool infinite) const {
  age = time - birthTime;
  if (time >= deathTime - BSE_PARTICLE_TIME_EPSILON) {
    age = deathTime - birthTime - BSE_PARTICLE_TIME_EPSILON;
  }
  return infinite || (birthTime - BSE_PARTICLE_TIME_EPSILON < time && time < deathTime);
}

inline void woParticle::EvaluatePosition(const woBSE* effect, const woParticleTemplate* pt, kyVec3& out,
                                         float age) {
  kyVec3 p;
  if (IsStopped()) {
    p = initialPosition;
  } else {
    // Friction shortens the travelled time, not the velocity: age 2 with friction 0.5 gives 2 -
    // 0.25 * 4 = 1. The envelopes and the acceleration below use this t as well.
    const float t = age - 0.5f * friction * age * age;
    p = initialPosition + velocity * t;
    if ((flags & PFLAG_HAS_OFFSET) && pt) {
      const float k = 1.0f / (deathTime - birthTime);
      float angles[3];
      float offsetNow[3];
      pt->envelopes[MV_ANGLE]->Evaluate3(angle, t, k, angles);
      pt->envelopes[MV_OFFSET]->Evaluate3(offset, t, k, offsetNow);
      kyVec3 forward, left, up;
      BSE_AngleRows(angles, forward, left, up);
      p += offsetNow[0] * forward + offsetNow[1] * left + offsetNow[2] * up;
    }
    p += 0.5f * t * t * acceleration;
  }
  if (!IsLocked()) {
    const kyVec3 world = p * spawnAxis;
    p = effect->currentAxis * world + effect->currentAxis * (spawnOrigin - effect->currentOrigin);
  }
  // BSE_RenderParticles copies lastPosition out after Render, so each evaluation has to store it.
  lastPosition = p;
  out = p;
}

inline uint32_t woParticle::GetColour(const woBSE* effect, const woParticleTemplate* pt, const float colour[4],
                                      float fraction) const {
  float rgba[4];
  const bool additive = pt && (pt->flags & PTFLAG_ADDITIVE);
  for (int i = 0; i < 3; ++i) {
    // An additive particle's colour is scaled by alpha and fraction here, so fading darkens it:
    // 0.8 at alpha 0.5 becomes 0.4.
    rgba[i] = additive ? colour[i] * colour[3] * fraction * effect->colour[i] : colour[i] * effect->colour[i];
  }
  rgba[3] = colour[3] * effect->colour[3] * fraction;
  for (int i = 0; i < 3; ++i) {
    if (flags & PFLAG_USE_MATERIAL_COLOR) rgba[i] *= effect->materialColor[i];
    rgba[i] *= effect->brightness;
  }
  return PackColor(rgba);
}

inline bool woParticle::BeginRender(const woBSE* effect, const woParticleTemplate* pt, float time, float fraction,
                                    float& age, float& oneOverLife, kyVec3& position, uint32_t& colour) {
  if (!ComputeAge(time, age, false)) return false;
  oneOverLife = 1.0f / (deathTime - birthTime);
  float rgba[4];
  pt->envelopes[MV_TINT]->Evaluate3(tint, age, oneOverLife, rgba);
  pt->envelopes[MV_FADE]->Evaluate1(fade, age, oneOverLife, rgba[3]);
  // Motion is timed from motionStartTime, while tint and fade are timed from birth.
  EvaluatePosition(effect, pt, position, time - motionStartTime);
  colour = GetColour(effect, pt, rgba, fraction);
  return true;
}
