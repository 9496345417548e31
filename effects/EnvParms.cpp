// Envelope evaluation.
#include "effects/EnvParms.h"

#include "corelib/math/Vector.h"
#include "framework/decls/DeclManager.h"

// Prepares envelope records for the inline evaluators in EnvParms.h, which return the start value
// while table is null and share one lookup between components while fast is set.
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
  // Has to run after table, rate or offset changes, or Evaluate2 and Evaluate3 go by a stale flag.
  fast = table && rate[0] == rate[1] && rate[1] == rate[2] && offset[0] == offset[1] && offset[1] == offset[2];
}

bool woEnvParms::Compare(const woEnvParms& other) const { return table == other.table && isCount == other.isCount; }

void woEnvParms::TranslatePair(float pair[6], const kyVec3& delta) {
  for (int i = 0; i < 3; ++i) {
    pair[i] += delta[i];
    pair[i + 3] += delta[i];
  }
}
