// Surface types and stuff types: parsing, and the stuff type's text writer.
#include "framework/decls/types/DeclSurfaceType.h"

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/parse/Lexer.h"
#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"
#include "framework/decls/DeclParseHelper.h"
#include "framework/decls/manager/DeclManagerLocal.h"

// Parses two small declaration kinds and writes one of them back. A surface type holds a type name
// and a free dictionary of properties, whose block is handed to the dictionary's own parser. A
// stuff type holds a list of model names, a flag and a link to another stuff type for lower
// detail; its Parse resolves that link by name and its WriteText rebuilds the text from the same
// fields.
size_t zuDeclSurfaceType::Size() const { return sizeof(zuDeclSurfaceType); }

const char* zuDeclSurfaceType::DefaultDefinition() const { return "\t\t   {\t\t   type _default\t\t   }"; }

void zuDeclSurfaceType::FreeData() { properties.Clear(); }

bool zuDeclSurfaceType::Parse(const char* text, int textLength) {
  // Set first as the fallback; a "type" in the text replaces it.
  type = GetName();
  kyParser src(DECL_LEXER_FLAGS);
  zuDeclParseHelper helper(this, text, textLength, src);
  src.SkipUntilString("{", nullptr);

  kyToken token;
  while (src.ReadToken(&token) && token != "}") {
    if (token.CompareNoCase("type") == 0) {
      if (!src.ReadToken(&token)) {
        src.Warning("Unexpected end of file");
        MakeDefault();
        return false;
      }
      type = token;
    } else if (token.CompareNoCase("properties") == 0) {
      if (!properties.Parse(src)) {
        MakeDefault();
        return false;
      }
    } else {
      src.Warning("zuDeclSurfaceType::Parse : Unknown token %s", token.c_str());
      MakeDefault();
      return false;
    }
  }
  return true;
}

size_t zuDeclStuffType::Size() const { return sizeof(zuDeclStuffType); }

const char* zuDeclStuffType::DefaultDefinition() const { return "{model _default}"; }

bool zuDeclStuffType::Parse(const char* text, int textLength) {
  kyLexer src(DECL_LEXER_FLAGS);
  src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
  src.SkipUntilString("{");

  // The fields are reset by hand because the text can only switch the flag on, add models or set a
  // link; without this, values from an earlier parse would stay.
  randomizeAngles = false;
  models.Clear();
  lod = nullptr;

  kyToken token;
  while (src.ReadToken(&token)) {
    if (token == "}") {
      // Checked at the closing brace because "Model" lines may follow the "lod" line. With three
      // models here and two in the linked type, the link is dropped and the declaration still
      // parses.
      if (lod && lod->GetNumModels() != models.Num()) {
        kyLib::common->Warning("Lod stuff declaration hasn't got the same number of models specified, ignored");
        lod = nullptr;
      }
      return true;
    }
    if (token.CompareNoCase("Model") == 0) {
      if (src.ReadToken(&token)) {
        models.Append(token);
      }
    } else if (token.CompareNoCase("randomizeAngles") == 0) {
      randomizeAngles = true;
    } else if (token.CompareNoCase("lod") == 0) {
      if (src.ReadToken(&token)) {
        // Gives null when the declaration found is not a stuff type, which then means no lower
        // detail.
        lod = dynamic_cast<const zuDeclStuffType*>(
            declManager->FindType(declManager->GetDeclTypeHandles().stuffType, token.c_str(), true));
      }
    } else {
      src.Warning("Stuff Type: bad token %s", token.c_str());
      MakeDefault();
      return false;
    }
  }
  return false;
}

bool zuDeclStuffType::WriteText() {
  // All names are checked before any text is built, so a refusal leaves the declaration's text
  // unchanged.
  for (const kyStr& model : models) {
    if (!DeclType_IsWritableText("zuDeclStuffType::WriteText", "model", model.c_str())) {
      return false;
    }
  }
  kyStr text;
  text.Format("StuffType %s {\n", GetName());
  for (const kyStr& model : models) {
    text.Append("\tModel ");
    text.Append(model);
    text.Append("\n");
  }
  if (randomizeAngles) {
    text.Append("\trandomizeAngles\n");
  }
  if (lod) {
    // This line gets no line break of its own; the one that starts the closing "\n}\n" ends it.
    text.Append("\tlod ");
    text.Append(lod->GetName());
  }
  text.Append("\n}\n");
  SetText(text.c_str());
  return true;
}
