// Particle templates: what every particle of one segment is made of (kind, material, model, life,
// spawn domains, envelopes, trail, electricity, impact and timeout effects). The larger records are
// shared static defaults until a keyword writes one, which then becomes the template's own.
#pragma once

#include <cstdint>

#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"

class kyDecl;
class kyDeclTable;
class kyMaterial;
class kyParser;
class kyRenderModel;
class woBSE;
class woDeclEffect;
class woEnvParms;
class woParticleParms;

enum woParticleKind {
  PTYPE_NONE,
  PTYPE_SPRITE,
  PTYPE_LINE,
  PTYPE_ORIENTED,
  PTYPE_DECAL,
  PTYPE_MODEL,
  PTYPE_LIGHT,
  PTYPE_ELECTRICITY,
  PTYPE_LINKED,
  PTYPE_ORIENTEDLINKED,
  PTYPE_DEBRIS,
  PTYPE_COUNT
};

enum woParticleTemplateFlag : uint32_t {
  PTFLAG_FINISHED = 1u << 8,
  PTFLAG_HAS_IMPACT = 1u << 9,
  PTFLAG_REMOVE_ON_IMPACT = 1u << 10,
  PTFLAG_GENERATED_NORMAL = 1u << 11,
  PTFLAG_GENERATED_ORIGIN_NORMAL = 1u << 12,
  PTFLAG_FLIP_NORMAL = 1u << 13,
  PTFLAG_HAS_DIRECTION = 1u << 14,
  PTFLAG_ADDITIVE = 1u << 15,
  PTFLAG_GENERATED_LINE = 1u << 16,
  PTFLAG_SHADOWS = 1u << 17,
  PTFLAG_SPECULAR = 1u << 18,
  PTFLAG_TRAIL_SEGMENT = 1u << 19,
  PTFLAG_TILING = 1u << 20,
  PTFLAG_PERSIST = 1u << 21,
  PTFLAG_USE_LIGHTNING_AXIS = 1u << 22,
  PTFLAG_FADE_IN = 1u << 23,
  PTFLAG_PARENT_VELOCITY = 1u << 25,
  PTFLAG_LINE_HIT = 1u << 26,
  PTFLAG_INITIALISED = 1u << 27
};

enum woTrailType { TRAIL_NONE, TRAIL_BURN, TRAIL_MOTION, TRAIL_SEGMENT };

struct woTrailParms {
  uint16_t type;
  uint8_t shared;
  uint8_t spare;
  kyStr name;  // the segment drawing the trail, for TRAIL_SEGMENT
  const kyMaterial* material;
  float time[2];
  float count[2];
  float scale;
};

struct woElectricityParms {
  static constexpr int MAX_FORKS = 16;
  int forkCount;
  uint8_t shared;
  uint8_t spare;
  kyVec3 forkMins;
  kyVec3 forkMaxs;
  kyVec3 jitterSize;
  float jitterRate;
  const kyDeclTable* jitterTable;
};

// Slots of the start domains, and of the envelopes and end domains (which share one order).
enum woStartDomain {
  SD_POSITION,
  SD_DIRECTION,
  SD_VELOCITY,
  SD_ACCELERATION,
  SD_FRICTION,
  SD_TINT,
  SD_FADE,
  SD_SIZE,
  SD_ROTATE,
  SD_ANGLE,
  SD_OFFSET,
  SD_LENGTH,
  SD_WIND_STRENGTH,
  SD_COUNT
};
enum woMotionValue { MV_TINT, MV_FADE, MV_SIZE, MV_ROTATE, MV_ANGLE, MV_OFFSET, MV_LENGTH, MV_COUNT };

class woParticleTemplate {
public:
  static constexpr int MAX_EFFECTS = 4;
  static constexpr float MIN_DURATION = 0.002f;
  static constexpr float MAX_DURATION = 300.0f;

  // The shared defaults, built on first use; Shutdown marks them to be built again.
  static void InitDefaults();
  static void MarkDefaultsUnbuilt();
  // The static default records, for comparisons with a template's slots.
  enum defaultRecord_t { DEFAULT_ZERO0, DEFAULT_ZERO1, DEFAULT_ZERO3, DEFAULT_ONE1, DEFAULT_ONE2, DEFAULT_ONE3 };
  static woParticleParms* DefaultDomain(defaultRecord_t which);
  static woEnvParms* EmptyEnvelope();
  static woEnvParms* DefaultEnvelope();
  static woTrailParms* DefaultTrail();
  static woElectricityParms* DefaultElectricity();

  void Init();
  void SetKindDefaults();
  // One particle block; true when its closing "}" was reached (it is then finished).
  bool Parse(const woDeclEffect* decl, kyParser& src);
  void Finish();
  bool Compare(const woParticleTemplate& other) const;
  // After a member-wise copy: every record becomes a private copy.
  void CopyBlocks();
  // Every still shared record becomes a private copy.
  void MakeUnique();
  // Frees the private records and points the slots at the defaults again.
  void Purge();
  // Gives the model's trace model back to the effect manager.
  void FreeTraceModel();

  // RandomFloat over the trail count range, truncated; 0 when negative.
  int GetTrailCount() const;
  uint16_t GetVertexCount() const { return vertexCount; }
  uint16_t GetIndexCount() const { return indexCount; }
  // How far particles can move, and the largest magnitude a value can take.
  float GetMotionExtent() const;
  // The position domain's extent for density spawning: the sum of its three sides / 100, the
  // first measured to the effect's end origin when the domain starts there.
  float GetSpawnSize(const woBSE* effect) const;
  static float GetRangeExtent(const woParticleParms* start, const woParticleParms* end, const woEnvParms* envelope);
  static kyVec3 EvaluateMotion(float time, float duration, const kyVec3& position, const kyVec3& velocity,
                               const kyVec3& acceleration, const kyVec3& friction);
  // The position or length domain starts at the end origin, or the bolts follow it.
  bool UsesEndOrigin() const;

  uint32_t flags;
  int traceModelIndex;
  int kind;
  const kyMaterial* material;
  const kyRenderModel* model;
  kyStr entityDef;
  float gravity[2];
  float duration[2];
  kyVec3 centre;
  float tiling;
  float bounce;
  float physicsDistance;
  float windDeviationAngle;
  uint16_t vertexCount;
  uint16_t indexCount;
  uint8_t trailRepeat;
  uint8_t sizeComponents;
  uint8_t rotateComponents;
  uint8_t numFrames;
  woTrailParms* trail;
  woElectricityParms* electricity;
  woParticleParms* start[SD_COUNT];
  woEnvParms* envelopes[MV_COUNT];
  woParticleParms* end[MV_COUNT];
  int numImpactEffects;
  const woDeclEffect* impactEffects[MAX_EFFECTS];
  int numTimeoutEffects;
  const woDeclEffect* timeoutEffects[MAX_EFFECTS];

private:
  woTrailParms* GetTrailForWrite();
  woElectricityParms* GetElectricityForWrite();
  bool ParseStart(const woDeclEffect* decl, kyParser& src);
  bool ParseEnd(const woDeclEffect* decl, kyParser& src);
  bool ParseMotion(const woDeclEffect* decl, kyParser& src);
  bool ParseEnvelope(kyParser& src, int components, woEnvParms*& slot);
  // The count of numbers a block entry reads, with the kind's size and rotate counts resolved.
  int EntryComponents(int components) const;
  // An "effect" entry of an impact or timeout block.
  void AddEffect(const woDeclEffect* decl, kyParser& src, int& count, const woDeclEffect* (&list)[MAX_EFFECTS],
                 const char* tooMany);
  bool ParseImpact(const woDeclEffect* decl, kyParser& src);
  bool ParseTimeout(const woDeclEffect* decl, kyParser& src);
  void ParseModel(const woDeclEffect* decl, kyParser& src, const char* name);
  void ParseTrailCount(const woDeclEffect* decl, kyParser& src);
  void ResetRecords();
  // Replaces a slot, giving back the private record it held.
  static void SetDomain(woParticleParms*& slot, woParticleParms* record);
  static void SetEnvelope(woEnvParms*& slot, woEnvParms* record);
  void FinishModel();
  // Deep copies; which: every record, or only the shared ones.
  void CopyRecords(bool sharedOnly);
};

// Most burn-trail steps one particle may draw: its vertexes (c * 4 + 4) and indexes (c * 6 + 6)
// stay within the segment's draw limits.
constexpr int BSE_MAX_TRAIL_COUNT = 2374;
