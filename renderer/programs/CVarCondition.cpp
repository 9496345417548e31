// The console-variable comparisons of render-program and material conditions.
#include "renderer/programs/CVarCondition.h"

#include <cstring>

#include "corelib/host/CVarSystem.h"
#include "corelib/text/Str.h"

// The table index becomes the enum value, so the table must keep the order of cvarCompare_t: ">="
// is at index 2, which is CVC_GREATER_EQUAL.
cvarCompare_t R_CVarCompareOperator(const char* op) {
  static const char* const operators[] = {"==", "!=", ">=", "<=", ">", "<"};
  for (int i = 0; i < 6; i++) {
    if (std::strcmp(op, operators[i]) == 0) {
      return static_cast<cvarCompare_t>(i);
    }
  }
  return CVC_UNKNOWN;
}

bool R_CVarIsTrue(const char* name) { return cvarSystem && cvarSystem->GetCVarBool(name); }

bool R_CVarCompareNumber(const char* name, cvarCompare_t compare, long number) {
  const long current = cvarSystem ? cvarSystem->GetCVarInteger(name) : 0;
  // Every value without a case is tested as less-than, so only comparisons that
  // R_CVarCompareIsOrdering accepts belong here.
  switch (compare) {
    case CVC_GREATER_EQUAL: return current >= number;
    case CVC_LESS_EQUAL: return current <= number;
    case CVC_GREATER: return current > number;
    default: return current < number;
  }
}

bool R_CVarCompareText(const char* name, cvarCompare_t compare, const char* text) {
  bool equal;
  if (text[0] != '\0') {
    const char* current = cvarSystem ? cvarSystem->GetCVarString(name) : "";
    equal = kyStr::CompareNoCase(current ? current : "", text) == 0;
  } else {
    equal = R_CVarIsTrue(name);
  }
  // Any comparison other than CVC_EQUAL is answered as not-equal.
  return compare == CVC_EQUAL ? equal : !equal;
}
