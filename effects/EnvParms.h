// Envelopes: how a particle value moves from its start to its end over the particle's life, as
// a fraction looked up in a table at an index that advances with the particle's age.
#pragma once

#include <cstdint>

#include "corelib/memory/PoolAllocator.h"
#include "framework/decls/types/DeclTable.h"

class kyVec3;

class woEnvParms {
public:
  // No table, count mode, offsets 0, rates 1.
  void Init();
  // Gives an envelope without a table the "linear" table in count mode.
  void SetDefault();
  // Lets multi-component evaluations look the table up once when every component shares rate and
  // offset.
  void Finish();
  // Table and mode only: rates and offsets take no part.
  bool Compare(const woEnvParms& other) const;

  // pair: start then end. age in seconds; scale is 1 / life.
  void Evaluate1(const float pair[2], float age, float scale, float& out) const;
  // pair: start0, start1, end0, end1.
  void Evaluate2(const float pair[4], float age, float scale, float out[2]) const;
  // pair: start xyz, end xyz.
  void Evaluate3(const float pair[6], float age, float scale, float out[3]) const;
  // Moves both ends of a 3-component pair.
  static void TranslatePair(float pair[6], const kyVec3& delta);

  const kyDeclTable* table;
  uint16_t isCount;  // the rate counts cycles over the life; else cycles per second
  uint8_t shared;    // one of the static default envelopes, never freed
  uint8_t fast;
  float offset[3];
  float rate[3];

private:
  float Fraction(int component, float age, float scale) const {
    const float advance = isCount ? rate[component] * scale : rate[component];
    return table->TableLookup(offset[component] + age * advance);
  }
};

// Evaluated for every animated value of every particle each frame: kept inline so that a caller's
// loop keeps the record's fields in registers.
inline void woEnvParms::Evaluate1(const float pair[2], float age, float scale, float& out) const {
  if (!table) {
    out = pair[0];
    return;
  }
  out = pair[0] + Fraction(0, age, scale) * (pair[1] - pair[0]);
}

inline void woEnvParms::Evaluate2(const float pair[4], float age, float scale, float out[2]) const {
  if (!table) {
    out[0] = pair[0];
    out[1] = pair[1];
    return;
  }
  const float f0 = Fraction(0, age, scale);
  const float f1 = fast ? f0 : Fraction(1, age, scale);
  out[0] = pair[0] + f0 * (pair[2] - pair[0]);
  out[1] = pair[1] + f1 * (pair[3] - pair[1]);
}

inline void woEnvParms::Evaluate3(const float pair[6], float age, float scale, float out[3]) const {
  if (!table) {
    out[0] = pair[0];
    out[1] = pair[1];
    out[2] = pair[2];
    return;
  }
  if (fast) {
    const float f = Fraction(0, age, scale);
    out[0] = pair[0] + f * (pair[3] - pair[0]);
    out[1] = pair[1] + f * (pair[4] - pair[1]);
    out[2] = pair[2] + f * (pair[5] - pair[2]);
    return;
  }
  for (int i = 0; i < 3; ++i) {
    out[i] = pair[i] + Fraction(i, age, scale) * (pair[i + 3] - pair[i]);
  }
}

extern const char* const envParmsPoolName;  // "woEnvParms"
// Private envelope records; the particle template owning one returns it here.
typedef zuDynamicBlockManager<woEnvParms, &envParmsPoolName, 128> woEnvParmsPool;
