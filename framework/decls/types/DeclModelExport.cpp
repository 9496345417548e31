// Model exports: parsing.
#include "framework/decls/types/DeclModelExport.h"

#include "corelib/parse/Lexer.h"
#include "corelib/parse/Token.h"
#include "framework/decls/manager/DeclManagerLocal.h"

// Parses how a model's surfaces are exported: a mode for the whole declaration, and entries that
// each begin with a material name or a surface index. Parse recognises what starts an entry,
// creates it and lets ParseEntry fill in the braces that follow, then appends it to entries in
// text order. FreeData puts back the default mode and drops the entries, since Parse itself only
// adds to them.
size_t zuDeclModelExport::Size() const { return sizeof(zuDeclModelExport); }

const char* zuDeclModelExport::DefaultDefinition() const { return "{\n}\n"; }

void zuDeclModelExport::FreeData() {
  mode = MODE_BROX;
  entries.Clear();
}

void zuDeclModelExport::ParseEntry(kyLexer& src, entry_t& entry) {
  // With no "{" the entry keeps its defaults, BY_MODE and no remap, and the caller still appends
  // it.
  if (!src.ExpectTokenString("{")) {
    return;
  }
  kyToken token;
  // Consumes the entry's own "}", so Parse does not mistake it for the end of the declaration.
  // Other words are passed over, and the last of "solid" and "nonsolid" wins.
  while (src.ReadToken(&token) && token != "}") {
    if (token.CompareNoCase("solid") == 0) {
      entry.solidity = SOLID;
    } else if (token.CompareNoCase("nonsolid") == 0) {
      entry.solidity = NONSOLID;
    } else if (token.CompareNoCase("remap") == 0) {
      if (src.ReadToken(&token)) {
        entry.remapMaterial = declManager->FindType(declManager->GetDeclTypeHandles().material, token.c_str(), false);
      }
    }
  }
}

bool zuDeclModelExport::Parse(const char* text, int textLength) {
  kyLexer src;
  src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
  src.SetFlags(DECL_LEXER_FLAGS);
  src.SkipUntilString("{");

  int32_t materialType = declManager->GetDeclTypeHandles().material;
  kyToken token;
  while (src.ReadToken(&token)) {
    if (token.CompareNoCase("mode") == 0) {
      if (!src.ReadToken(&token)) {
        return false;
      }
      if (token.CompareNoCase("brox") == 0) {
        mode = MODE_BROX;
      } else if (token.CompareNoCase("zekt") == 0) {
        mode = MODE_ZEKT;
      } else {
        return false;
      }
    }
    // Every test that applies has its effect, in this order.
    if (const kyDecl* material = declManager->FindType(materialType, token.c_str(), false)) {
      entry_t entry;
      entry.material = material;
      ParseEntry(src, entry);
      entries.Append(entry);
    }
    if (token.IsNumeric()) {
      entry_t entry;
      entry.surfaceIndex = token.type == TOKEN_NUMBER ? token.GetIntValue() : 0;
      ParseEntry(src, entry);
      entries.Append(entry);
    }
    if (token == "}") {
      return true;
    }
  }
  // Text that ends without a closing brace is accepted with the entries read so far.
  return true;
}
