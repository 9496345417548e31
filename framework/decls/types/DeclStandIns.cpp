// The stand-in declaration classes keep the text they were given; they read its tokens through
// the parse helper, so their binary forms are recorded and read like those of the real classes.
#include "framework/decls/types/DeclStandIns.h"

#include "corelib/host/Common.h"
#include "corelib/parse/Parser.h"
#include "framework/decls/DeclParseHelper.h"
#include "framework/decls/manager/DeclManagerLocal.h"

bool kyDeclStandIn::Parse(const char* text, int textLength) {
  kyParser src(DECL_LEXER_FLAGS);
  kyStr tokens;
  {
    zuDeclParseHelper helper(this, text, textLength, src);
    kyToken token;
    while (src.ReadToken(&token)) {
      tokens += token.type == TOKEN_STRING ? "\"" + token + "\" " : token + " ";
    }
  }
  source = textLength > 0 ? kyStr(text, 0, textLength) : tokens;
  return true;
}

void kyDeclStandIn::Print() const { common->Printf("%s\n", source.c_str()); }
