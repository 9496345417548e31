// The string-map declaration's parse: the declaration's text (or its stored binary tokens) through a
// parser, the braced dictionary body, and the files it read recorded as dependencies.
#include "tools/sheetkit/DeclStringMap.h"

#include "corelib/host/CVarSystem.h"
#include "corelib/parse/Lexer.h"
#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"
#include "corelib/text/Str.h"
#include "framework/decls/DeclTokenLine.h"

namespace {

// Loads the parser and, whatever leaves the parse (an engine error too), frees the binary buffer
// and records the files the parser read.
class StringMapSource {
public:
  StringMapSource(kyDecl* owner, const char* text, int textLength, kyParser& source) : decl(owner), parser(source) {
    const kyStr scriptName = kyStr(decl->GetFileName()) + ": " + decl->GetName();
    kyTokenCache* cache = declManager ? declManager->GetGlobalTokenCache() : nullptr;
    if (decl->HasBinarySource() && decl->GetState() != DS_DEFAULTED) {
      decl->base->LoadBinarySource(buffer, size);
      fromBinary = buffer && parser.LoadMemoryBinary(buffer, size, scriptName.c_str(), cache);
    }
    if (fromBinary) {
      return;
    }
    // Binary declaration files carry a type without a binary form as its tokens on one line.
    if (cvarSystem && cvarSystem->GetCVarBool("com_writeBinaryDecls") && decl->GetState() != DS_DEFAULTED && text) {
      kyParser pre(parser.GetFlags());
      if (pre.LoadMemory(text, textLength, scriptName.c_str(), decl->GetLineNum())) {
        decl->SetText(Decl_TokensOnOneLine(pre).c_str());
      }
    }
    if (text) {
      parser.LoadMemory(text, textLength, scriptName.c_str(), decl->GetLineNum());
    }
  }
  ~StringMapSource() {
    if (!fromBinary && declManager) {
      declManager->AddParserDependencies(decl, &parser);
    }
    if (buffer) {
      decl->base->FreeSourceBuffer(buffer);
    }
  }
  StringMapSource(const StringMapSource&) = delete;
  StringMapSource& operator=(const StringMapSource&) = delete;

private:
  kyDecl* decl;
  kyParser& parser;
  uint8_t* buffer = nullptr;
  int size = 0;
  bool fromBinary = false;
};

}  // namespace

bool zuDeclStringMap::Parse(const char* text, int textLength) {
  kyParser src(DECL_LEXER_FLAGS);
  StringMapSource source(this, text, textLength, src);
  // The text starts with the type and the name in front of the body.
  kyToken brace;
  if (src.SkipUntilString("{", &brace)) {
    src.UnreadToken(&brace);
    dict.Parse(src);
  } else {
    src.Warning("couldn't find expected '{'");
  }
  return true;
}
