// What the parsers of effect text share: "a, b" pairs and their ordering, braced blocks of
// entries, and the warning about one token of an effect.
#pragma once

#include <utility>

#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"

class kyDecl;

// "a, b"; a missing comma draws the parser's report and the second number comes after it.
inline void BSE_ReadPair(kyParser& src, float pair[2]) {
  pair[0] = src.ParseFloat();
  src.ExpectTokenString(",");
  pair[1] = src.ParseFloat();
}

// Swapped unless the second value is above the first.
inline void BSE_OrderPair(float pair[2]) {
  if (!(pair[1] > pair[0])) {
    std::swap(pair[0], pair[1]);
  }
}

// "{", then entry(token) for every token up to the closing "}" (an exact match): true there,
// false when "{" is missing, the input ends first or an entry answers false.
template <class Entry>
bool BSE_ParseBlock(kyParser& src, Entry entry) {
  if (!src.ExpectTokenString("{")) {
    return false;
  }
  kyToken token;
  while (src.ReadToken(&token)) {
    if (token == "}") {
      return true;
    }
    if (!entry(token)) {
      return false;
    }
  }
  return false;
}

// format takes the token, the effect's name, the parser's file name and line.
void BSE_WarnToken(const char* format, const kyToken& token, const kyDecl* decl, kyParser& src);
