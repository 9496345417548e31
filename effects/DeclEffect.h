// Effect declarations: a named list of segments with the flags, durations and size derived from
// them, and how often the effect was played and looped.
#pragma once

#include <cstdint>

#include "corelib/containers/List.h"
#include "effects/SegmentTemplate.h"
#include "framework/decls/DeclManager.h"

class kyDict;

enum woEffectFlag : uint32_t {
  EFLAG_HAS_SOUND = 0x1,
  EFLAG_USES_END_ORIGIN = 0x2,
  EFLAG_ATTENUATES = 0x4,
  EFLAG_FREE_ON_REQUEST = 0x8,
  EFLAG_SAMPLES_SCREEN = 0x40,
  EFLAG_HAS_IMPACT = 0x80
};

class woDeclEffect : public kyDecl {
public:
  woDeclEffect() { Init(); }
  // The particle records go with the declaration; its trace models stay with the effect manager,
  // whose shutdown deletes them.
  ~woDeclEffect() override { PurgeParticles(); }

  bool SetDefaultText() override { return false; }
  const char* DefaultDefinition() const override { return "{\n}\n"; }
  bool Parse(const char* text, int textLength) override;
  void FreeData() override;
  size_t Size() const override;

  void Init();
  void Finish();
  // The first segment of that name, without regard to case; -1 with a warning.
  int GetSegmentIndex(const char* segmentName) const;
  void RaiseDuration(float value) {
    if (value > duration) duration = value;
  }
  void RaiseLifeSpan(float value) {
    if (value > lifeSpan) lifeSpan = value;
  }
  // The segment's cost, or the sum over all of them for -1.
  float EstimateCost(int particleCount, int segment) const;
  int NumSegments() const { return segments.Num(); }
  const woSegmentTemplate& GetSegment(int index) const { return segments[index]; }
  woSegmentTemplate& GetSegment(int index) { return segments[index]; }

  // Precaches the effects an entity's "fx..." keys name.
  static void CacheFromDict(const kyDict& dict);

  uint32_t flags;
  float duration;
  float lifeSpan;
  float cutOffDistance;
  float size;
  kyList<woSegmentTemplate> segments{16};
  int plays = 0;
  int loops = 0;

private:
  void PurgeParticles();
};
