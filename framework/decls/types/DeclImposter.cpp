// Imposters and imposter generators: parsing, and the imposter's writer.
#include "framework/decls/types/DeclImposter.h"

#include "corelib/Lib.h"
#include "corelib/host/Common.h"
#include "corelib/host/File.h"
#include "corelib/parse/Lexer.h"
#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"
#include "framework/decls/DeclParseHelper.h"
#include "framework/decls/manager/DeclManagerLocal.h"

// Reads imposters and their generator settings from declaration text, and writes an imposter back
// out as text. zuDeclImposter::Parse takes keywords up to the closing brace and passes each
// SubImage block to zuImposterSubImage::Parse, which consumes the block through its own brace and
// accepts it only with exactly four texCoord pairs. WriteText rebuilds the declaration from the
// fields, and Save then puts that text into the source file. The generator is read by a keyword
// loop of its own.
bool zuImposterSubImage::Parse(kyParser& src) {
  kyToken token;
  if (!src.ReadToken(&token) || token != "{") {
    return false;
  }
  int corners = 0;
  while (src.ReadToken(&token)) {
    if (token.CompareNoCase("min") == 0 || token.CompareNoCase("max") == 0) {
      // Both keywords take two floats, x then y; a block that leaves one out keeps the default, 0
      // 0 for min and 1 1 for max.
      kyVec2& v = token.CompareNoCase("min") == 0 ? min : max;
      v.x = src.ParseFloat();
      v.y = src.ParseFloat();
    } else if (token.CompareNoCase("texCoord") == 0) {
      // Tested before the write: with four corners stored, a fifth would land past the end of
      // texCoords.
      if (corners == 4) {
        src.Warning("zuImposterSubImage: To many texCoords specified");
        return false;
      }
      texCoords[corners].x = src.ParseFloat();
      texCoords[corners].y = src.ParseFloat();
      corners++;
    } else if (token == "}") {
      if (corners != 4) {
        src.Warning("zuImposterSubImage: Not enough texCoords specified");
        return false;
      }
      return true;
    } else {
      src.Warning("zuImposterSubImage: bad token %s", token.c_str());
      return false;
    }
  }
  return false;
}

size_t zuDeclImposter::Size() const { return sizeof(zuDeclImposter); }

const char* zuDeclImposter::DefaultDefinition() const { return "{}"; }

bool zuDeclImposter::Parse(const char* text, int textLength) {
  kyParser src(DECL_LEXER_FLAGS);
  zuDeclParseHelper helper(this, text, textLength, src);
  src.SkipUntilString("{", nullptr);
  // Sub-images are appended below, so without this a second parse would add its pictures to those
  // of the first.
  subImages.Clear();

  kyToken token;
  while (src.ReadToken(&token)) {
    if (token == "}") {
      return true;
    }
    if (token.CompareNoCase("material") == 0) {
      if (!src.ReadToken(&token)) {
        return false;
      }
      material = declManager->FindType(declManager->GetDeclTypeHandles().material, token.c_str(), true);
    } else if (token.CompareNoCase("origin") == 0) {
      origin.x = src.ParseFloat();
      origin.y = src.ParseFloat();
      origin.z = src.ParseFloat();
    } else if (token.CompareNoCase("scalex") == 0) {
      scaleX = src.ParseFloat();
    } else if (token.CompareNoCase("scaley") == 0) {
      scaleY = src.ParseFloat();
    } else if (token.CompareNoCase("screenScale") == 0) {
      screenScale = src.ParseFloat();
    } else if (token.CompareNoCase("tileSize") == 0) {
      tileSize = src.ParseInt();
    } else if (token.CompareNoCase("numAngles") == 0) {
      numAngles = src.ParseInt();
    } else if (token.CompareNoCase("SubImage") == 0) {
      zuImposterSubImage sub;
      // Parsed into a local first, so a block that fails never reaches the list. On success the
      // block's "}" is already consumed, and the next "}" this loop meets is the declaration's
      // own.
      if (!sub.Parse(src)) {
        return false;
      }
      subImages.Append(sub);
    } else {
      src.Warning("zuDeclImposter: bad token %s", token.c_str());
      // An unknown keyword rejects the whole declaration: what was read up to here is given up for
      // the default definition.
      MakeDefault();
      return false;
    }
  }
  return false;
}

bool zuDeclImposter::WriteText() {
  const char* const writer = "zuDeclImposter::WriteText";
  // The material is the one field that can be null, and its name is needed both for the check and
  // for the output below.
  if (!material) {
    kyLib::common->Warning("%s: imposter '%s' has no material to write", writer, GetName());
    return false;
  }
  // Both names go into the text without quotes around them, so they are checked before anything is
  // built; a refusal leaves the declaration's text as it was.
  if (!DeclType_IsWritableText(writer, "imposter name", GetName()) ||
      !DeclType_IsWritableText(writer, "material name", material->GetName())) {
    return false;
  }
  kyFile_Memory f("zuDeclImposter::WriteText");
  f.WriteFloatString("imposter %s {\n", GetName());
  f.WriteFloatString("\t//Don't modify this by hand, modify the \"imposterGenerator\" decl\n");
  f.WriteFloatString("\t//and run the \"imposter\" command again.\n\n");
  f.WriteFloatString("\tmaterial %s\n", material->GetName());
  f.WriteFloatString("\torigin %f %f %f\n", origin.x, origin.y, origin.z);
  f.WriteFloatString("\tscalex %f\n", scaleX);
  f.WriteFloatString("\tscaley %f\n", scaleY);
  f.WriteFloatString("\tscreenScale %f\n", screenScale);
  f.WriteFloatString("\tnumAngles %i\n", numAngles);
  for (const zuImposterSubImage& sub : subImages) {
    f.WriteFloatString("\tSubImage {\n");
    f.WriteFloatString("\t\tmin %f %f\n", sub.min.x, sub.min.y);
    f.WriteFloatString("\t\tmax %f %f\n", sub.max.x, sub.max.y);
    // Writes the four corners in array order, which is the order and the number
    // zuImposterSubImage::Parse expects when the text is read again.
    for (const kyVec2& corner : sub.texCoords) {
      f.WriteFloatString("\t\ttexCoord %f %f\n", corner.x, corner.y);
    }
    f.WriteFloatString("\t}\n");
  }
  f.WriteFloatString("\n}\n\n");
  kyStr text;
  DeclType_FileText(f, text);
  // The declaration's text is replaced only here, once the whole new text has been put together in
  // memory.
  SetText(text.c_str());
  return true;
}

// The source file is touched only when WriteText succeeds, since && stops at a false left side.
bool zuDeclImposter::Save() { return WriteText() && ReplaceSourceFileText(); }

void zuDeclImposter::CacheFromDict(const kyDict& dict) {
  DeclType_CacheByPrefix(dict, "imposter", declManager->GetDeclTypeHandles().imposter, "Precaching imposter %s\n");
}

size_t zuDeclImposterGenerator::Size() const { return sizeof(zuDeclImposterGenerator); }

const char* zuDeclImposterGenerator::DefaultDefinition() const { return "\t\t   {\t\t   \t\t   }"; }

bool zuDeclImposterGenerator::Parse(const char* text, int textLength) {
  kyLexer src;
  src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
  src.SetFlags(DECL_LEXER_FLAGS);
  src.SkipUntilString("{");
  // The keyword is a bare flag that can only switch this on, so it has to be cleared for a text
  // that no longer has it.
  vertexColored = false;

  kyToken token;
  while (src.ReadToken(&token)) {
    if (token == "}") {
      return true;
    }
    if (token.CompareNoCase("sourceModel") == 0) {
      if (!src.ReadToken(&token)) {
        return false;
      }
      sourceModel = token;
    } else if (token.CompareNoCase("outputTexture") == 0) {
      if (!src.ReadToken(&token)) {
        return false;
      }
      outputTexture = token;
    } else if (token.CompareNoCase("vertexColored") == 0) {
      vertexColored = true;
    } else if (token.CompareNoCase("numAngles") == 0) {
      numAngles = src.ParseInt();
    } else if (token.CompareNoCase("tileSize") == 0) {
      // Two integers here, width then height, whereas an imposter's own tileSize is a single one:
      // "tileSize 128 64" gives 128 wide and 64 high.
      tileWidth = src.ParseInt();
      tileHeight = src.ParseInt();
    } else if (token.CompareNoCase("startAngle") == 0) {
      startAngle = src.ParseFloat();
    } else if (token.CompareNoCase("noBump") == 0) {
      // The number after the keyword is read and dropped; left in place, it would come up as the
      // next keyword and fail as a bad token.
      src.ParseInt();
      bump = false;
    } else if (token.CompareNoCase("screenScale") == 0) {
      screenScale = src.ParseFloat();
    } else {
      src.Warning("zuDeclImposterGenerator: bad token %s", token.c_str());
      MakeDefault();
      return false;
    }
  }
  return false;
}
