// Table declarations: parsing and lookups.
#include "framework/decls/types/DeclTable.h"

#include <cmath>

#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"
#include "framework/decls/DeclParseHelper.h"
#include "framework/decls/manager/DeclManagerLocal.h"

size_t kyDeclTable::Size() const { return sizeof(kyDeclTable) + values.Allocated(); }

// A single entry parses to LOOKUP_ONE, so a defaulted table answers 1 at each index although its
// entry is 0.
const char* kyDeclTable::DefaultDefinition() const { return "{ { 0 } }"; }

void kyDeclTable::FreeData() {
  clamp = snap = discontinuous = isLinear = false;
  domainInverse = 0;
  lookupForm = LOOKUP_ONE;
  lookupDomain = 0;
  lookupScale = 0.0f;
  values.Clear();
}

bool kyDeclTable::Parse(const char* text, int textLength) {
  kyParser src(DECL_LEXER_FLAGS);
  zuDeclParseHelper helper(this, text, textLength, src);
  src.SkipUntilString("{", nullptr);

  // The limits start reversed and far out, so that the first ordinary value replaces both.
  minValue = 1e30f;
  maxValue = -1e30f;
  snap = clamp = discontinuous = false;
  lookupForm = LOOKUP_ONE;
  values.Clear();

  kyToken token;
  while (src.ReadToken(&token)) {
    if (token == "}") {
      break;
    }
    if (token.CompareNoCase("snap") == 0) {
      snap = true;
    } else if (token.CompareNoCase("clamp") == 0) {
      clamp = true;
    } else if (token.CompareNoCase("discontinuous") == 0) {
      discontinuous = true;
    } else if (token == "{") {
      for (;;) {
        bool failed = false;
        float v = src.ParseFloat(&failed);
        if (failed) {
          MakeDefault();
          return false;
        }
        values.AppendDoubling(v);
        minValue = v < minValue ? v : minValue;
        maxValue = v > maxValue ? v : maxValue;
        if (!src.ReadToken(&token) || token == "}") {
          break;
        }
        if (token == ",") {
          continue;
        }
        src.Warning("expected comma or brace");
        MakeDefault();
        return false;
      }
    } else {
      src.Warning("unknown token '%s'", token.c_str());
      MakeDefault();
      return false;
    }
  }

  // A table without a value list behaves as the single entry 0.
  if (values.Num() == 0) {
    values.Append(0.0f);
    minValue = maxValue = 0.0f;
  }
  // For the clamped entries 0 and 1 interpolation gives back the index itself, so the lookup can
  // skip the entries.
  isLinear = !discontinuous && clamp && !snap && values.Num() == 2 && std::fabs(values[0]) < 0.01f &&
             std::fabs(values[1] - 1.0f) < 0.01f;
  // The entry repeated past the end is copied first: appending may move the list it comes from.
  const float wrap = discontinuous ? values[values.Num() - 1] : values[0];
  // The extra entry lets a lookup read v[i + 1] at the last one without a test: 1, 2, 3 is stored
  // as 1, 2, 3, 1, and position 2.5 gives 2, halfway from 3 back to 1.
  values.Append(wrap);
  const int domain = discontinuous ? values.Num() - 2 : values.Num() - 1;
  // For domain 1 the sum wraps to 0, which makes Remainder answer 0, the right result. Domain 0, a
  // discontinuous table of one entry, must not reach the division.
  domainInverse = domain >= 1 ? UINT64_MAX / static_cast<uint64_t>(domain) + 1 : 0;
  lookupDomain = domain;
  if (values.Num() <= 2) {
    lookupForm = LOOKUP_ONE;
  } else if (isLinear) {
    lookupForm = LOOKUP_LINEAR;
  } else if (clamp) {
    lookupForm = LOOKUP_CLAMP;
    // Index 1 must land on the last entry: 1, 2, 3 gives scale 2, so index 0.5 answers 2.
    lookupScale = static_cast<float>(domain - 1);
  } else {
    lookupForm = LOOKUP_WRAP;
    lookupScale = static_cast<float>(domain);
  }
  return true;
}

