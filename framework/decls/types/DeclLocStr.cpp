// Localized-string declarations over the language table.
#include "framework/decls/types/DeclLocStr.h"

#include <strings.h>

#include "corelib/parse/Lexer.h"
#include "corelib/text/LangDict.h"

static const kyLangDict* declLanguageDict = nullptr;

void zuDeclLocStr::SetLanguageDict(const kyLangDict* dict) { declLanguageDict = dict; }

bool zuDeclLocStr::Parse(const char* text, int textLength) {
  kyLexer src(LEXER_QUIET_ERRORS | LEXER_QUIET_WARNINGS);
  if (text && textLength > 0 && src.LoadMemory(text, textLength, GetName())) {
    kyToken token;
    while (src.ReadToken(&token)) {
      if (token.CompareNoCase("text") == 0 && src.ReadToken(&token)) {
        identifier = token;
        break;
      }
    }
  }
  const kyLangEntry* entry = declLanguageDict ? declLanguageDict->FindKeyValue(identifier.c_str()) : nullptr;
  localized = entry ? entry->text : kyWStr();
  return entry != nullptr;
}

bool zuDeclLocStr::Format(kyWStr& out, int argument) const {
  (void)argument;  // none of the texts indexed so far takes an argument
  out = localized;
  return base && GetState() == DS_PARSED;
}
