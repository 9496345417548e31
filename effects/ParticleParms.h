// Spawn domains: the shape a particle draws one of its values from when it is spawned, with the
// slot table by which a model domain picks its surfaces.
#pragma once

#include <cstdint>

#include "corelib/math/Vector.h"
#include "corelib/memory/PoolAllocator.h"

class kyDecl;
class kyParser;
class kyRenderModel;

// Shape bases; a domain's code is base + number of components (0 to 3).
enum woParticleShape {
  PPSHAPE_ZERO = 0,
  PPSHAPE_ONE = 4,
  PPSHAPE_POINT = 8,
  PPSHAPE_LINE = 12,
  PPSHAPE_BOX = 16,
  PPSHAPE_BOX_SURFACE = 20,
  PPSHAPE_SPHERE = 24,
  PPSHAPE_SPHERE_SURFACE = 28,
  PPSHAPE_CYLINDER = 32,
  PPSHAPE_CYLINDER_SURFACE = 36,
  PPSHAPE_SPIRAL = 40,
  PPSHAPE_MODEL = 44,
  PPSHAPE_NUM_CODES = 48
};

enum woParticleParmsFlag {
  PPFLAG_SURFACE = 1,
  PPFLAG_USE_END_ORIGIN = 2,
  PPFLAG_CONE = 4,
  PPFLAG_RELATIVE = 8,
  PPFLAG_LINEAR_SPACING = 16,
  PPFLAG_ATTENUATE = 32,
  PPFLAG_INVERSE_ATTENUATE = 64
};

// Surfaces of a model in ten slots, each surface holding slots in proportion to its triangles.
class woModelDomainInfo {
public:
  static constexpr int NUM_SLOTS = 10;
  // False when no surface holds a triangle; then no slot is usable.
  bool Build();

  const kyRenderModel* model = nullptr;
  int surfaces[NUM_SLOTS] = {};
};

class woParticleParms {
public:
  // Reads one domain block with n components; the default record when the block is empty or
  // cannot be opened. decl names the effect in warnings.
  static woParticleParms* Parse(const kyDecl* decl, kyParser& src, int n, woParticleParms* defaultRecord);
  // n numbers separated by ","; the last one fills the components after it. False when a ","
  // is missing.
  static bool ParseValues(kyParser& src, int n, kyVec3& out);
  // The named model when one of its surfaces holds a triangle, else "_default" with a warning.
  static const kyRenderModel* FindSpawnModel(const kyDecl* decl, kyParser& src, const char* name);

  // A record of the pool with every field 0; Release gives it (and its model table) back.
  static woParticleParms* Alloc();
  static void Release(woParticleParms* record);
  // A private copy of other (model table included) from the pool.
  static woParticleParms* Duplicate(const woParticleParms& other);

  void Simplify();
  // Same code and flags, values within 0.001.
  bool Compare(const woParticleParms& other) const;
  void GetRange(kyVec3& low, kyVec3& high) const;
  // With "relative" the start values are added to values.
  void ApplyRelative(float* values, const float* start, int count) const;
  // Draws values (as many as the record has components) from the global generator. With
  // "linearSpacing", values[0] holds the caller's fraction on entry. normal and centre are
  // only read for three components.
  void Spawn(float* values, kyVec3* normal, const kyVec3* centre) const;

  int Components() const { return shapeCode & 3; }
  int Shape() const { return shapeCode & ~3; }

  uint8_t shapeCode;
  uint8_t flags;
  uint8_t shared;
  uint8_t spare;
  float spiralRange;
  woModelDomainInfo* modelInfo;
  kyVec3 mins;
  kyVec3 maxs;

private:
  bool ParseFlags(const kyDecl* decl, kyParser& src, const char* shapeWord);
  float SpacingFraction(const float* values) const;
  void SpawnModel(float* values, kyVec3* normal, const kyVec3* centre) const;
};

extern const char* const particleParmsPoolName;  // "woParticleParms"
typedef zuDynamicBlockManager<woParticleParms, &particleParmsPoolName, 128> woParticleParmsPool;

// What a surface may hold for a particle to write or copy it in one piece: the segment's draw
// limits.
constexpr int BSE_MAX_DRAW_VERTS = 9500;
constexpr int BSE_MAX_DRAW_INDEXES = 29500;
