// The one-line text a declaration without a binary form is stored as in binary declaration files:
// every token the parser reads, string tokens in double quotes, each followed by a blank.
#pragma once

#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"
#include "corelib/text/Str.h"

inline kyStr Decl_TokensOnOneLine(kyParser& parser) {
  kyStr joined;
  kyToken token;
  while (parser.ReadToken(&token)) {
    if (token.type == TOKEN_STRING) {
      joined += "\"";
      joined += token;
      joined += "\" ";
    } else {
      joined += token;
      joined += " ";
    }
  }
  return joined;
}
