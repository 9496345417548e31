// Segment templates: one segment of an effect declaration, what it does over which stretch of the
// effect's time line, and the particle template of the particles it spawns.
#pragma once

#include <cstdint>

#include "corelib/text/Str.h"
#include "effects/ParticleTemplate.h"

class kyParser;
class kySoundShader;
class woDeclEffect;

enum woSegmentKind {
  SEG_NONE,
  SEG_EFFECT,
  SEG_EMITTER,
  SEG_SPAWNER,
  SEG_TRAIL,
  SEG_SOUND,
  SEG_DECAL,
  SEG_LIGHT,
  SEG_DELAY,
  SEG_SHAKE,
  SEG_TUNNEL,
  SEG_COUNT
};

enum woSegmentFlag : uint32_t {
  STFLAG_ENABLED = 0x1,
  STFLAG_LOCKED = 0x2,
  STFLAG_HASPARTICLES = 0x4,
  STFLAG_SOUND = 0x10,
  STFLAG_CONSTANT = 0x20,
  STFLAG_ATTENUATE_EMITTER = 0x40,
  STFLAG_INVERSE_ATTENUATE = 0x80,
  STFLAG_DECAL_LIKE = 0x100,
  STFLAG_USE_MATERIAL_COLOR = 0x200,
  STFLAG_DEPTH_SORT = 0x400,
  STFLAG_INVERSE_DRAW_ORDER = 0x800,
  STFLAG_ORIENTATE_IDENTITY = 0x1000,
  STFLAG_COMPLEX = 0x2000,
  STFLAG_CALC_DURATION = 0x4000
};

class woSegmentTemplate {
public:
  static constexpr int MAX_EFFECTS = 4;

  // Every default but the name; the particle template is reset.
  void Init(woDeclEffect* owner);
  // A segment block after its keyword: optional name, then the braced entries.
  bool Parse(woDeclEffect* decl, int kind, kyParser& src);
  // False drops the segment.
  bool Finish(woDeclEffect* decl);
  // Segment-level fields only; the particle template this one holds gets private records.
  void CopyWithParticleBlocks(const woSegmentTemplate& source);
  void ResolveTrailSegment(const woDeclEffect* decl);
  void RaiseEffectDuration(woDeclEffect* decl) const;
  void RaiseEffectLifeSpan(woDeclEffect* decl) const;
  float GetExtent() const;
  float EstimateCost(int particleCount) const;
  bool HasParticles() const { return (flags & STFLAG_HASPARTICLES) != 0; }
  bool LoopingSound() const;

  woDeclEffect* owner;
  kyStr name;
  uint32_t flags;
  int kind;
  float start[2];
  float duration[2];
  float attenuation[2];
  float particleCap;
  float scale;
  float detail;
  woParticleTemplate particle;
  float count[2];
  float density[2];
  int trailSegment;
  int effectCount;
  const woDeclEffect* effects[MAX_EFFECTS];
  const kySoundShader* soundShader;
  float volume[2];
  float freqShift[2];
  int decalAxis;
};
