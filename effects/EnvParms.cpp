// Envelope evaluation.
#include "effects/EnvParms.h"

#include "corelib/math/Vector.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclTable.h"

const char* const envParmsPoolName = "woEnvParms";

void woEnvParms::Init() {
  table = nullptr;
  isCount = 1;
  shared = 0;
  fast = 0;
  for (int i = 0; i < 3; ++i) {
    offset[i] = 0.0f;
    rate[i] = 1.0f;
  }
}

void woEnvParms::SetDefault() {
  if (table) {
    return;
  }
  table = declManager ? static_cast<const kyDeclTable*>(
                            declManager->FindType(declManager->GetDeclTypeHandles().table, "linear", true))
                      : nullptr;
  isCount = 1;
  shared = 0;
  fast = 1;
}

void woEnvParms::Finish() {
  fast = table && rate[0] == rate[1] && rate[1] == rate[2] && offset[0] == offset[1] && offset[1] == offset[2];
}

void woEnvParms::Copy(const woEnvParms& other) {
  table = other.table;
  isCount = other.isCount;
  shared = other.shared;
  fast = other.fast;
  for (int i = 0; i < 3; ++i) {
    offset[i] = other.offset[i];
    rate[i] = other.rate[i];
  }
}

bool woEnvParms::Compare(const woEnvParms& other) const { return table == other.table && isCount == other.isCount; }

float woEnvParms::Fraction(int component, float age, float scale) const {
  const float advance = isCount ? rate[component] * scale : rate[component];
  return table->TableLookup(offset[component] + age * advance);
}

void woEnvParms::Evaluate1(const float pair[2], float age, float scale, float& out) const {
  if (!table) {
    out = pair[0];
    return;
  }
  out = pair[0] + Fraction(0, age, scale) * (pair[1] - pair[0]);
}

void woEnvParms::Evaluate2(const float pair[4], float age, float scale, float out[2]) const {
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

void woEnvParms::Evaluate3(const float pair[6], float age, float scale, float out[3]) const {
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

void woEnvParms::TranslatePair(float pair[6], const kyVec3& delta) {
  for (int i = 0; i < 3; ++i) {
    pair[i] += delta[i];
    pair[i + 3] += delta[i];
  }
}
