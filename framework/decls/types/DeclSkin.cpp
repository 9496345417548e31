// Skin declarations: parsing, material remapping and precaching.
#include "framework/decls/types/DeclSkin.h"

#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"
#include "framework/decls/DeclParseHelper.h"
#include "framework/decls/manager/DeclManagerLocal.h"
#include "renderer/Material.h"

// A material with no stages that shows no entity GUI is never drawn (a collision-only surface), so
// a skin leaves it alone even under a wildcard.
static bool MaterialIsDrawn(const kyDecl* decl) {
  // A declaration that is not a kyMaterial makes the cast give null and counts as drawn, so it can
  // still be remapped.
  const auto* material = dynamic_cast<const kyMaterial*>(decl);
  return !material || material->GetNumStages() > 0 || material->HasGui();
}

size_t kyDeclSkin::Size() const { return sizeof(kyDeclSkin); }

// One wildcard pair, so a defaulted skin shows "_default" on every drawn material.
const char* kyDeclSkin::DefaultDefinition() const { return "{\n\t\"*\"\t\"_default\"\n}"; }

void kyDeclSkin::FreeData() { mappings.Clear(); }

bool kyDeclSkin::Parse(const char* text, int textLength) {
  kyParser src(DECL_LEXER_FLAGS);
  zuDeclParseHelper helper(this, text, textLength, src);
  src.SkipUntilString("{", nullptr);
  // Pairs are appended below and the first match wins, so pairs left from an earlier parse would
  // hide the new ones.
  mappings.Clear();

  kyToken token, token2;
  for (;;) {
    // A missing closing brace is accepted here, between pairs; text that ends in the middle of a
    // pair fails below.
    if (!src.ReadToken(&token) || token == "}") {
      return true;
    }
    if (!src.ReadToken(&token2)) {
      src.Warning("Unexpected end of file");
      return false;
    }
    if (token.CompareNoCase("model") == 0) {
      src.Warning("kyDeclSkin::Parse 'model' Is Deprecated");
      return false;
    }
    mapping_t map;
    int32_t material = declManager->GetDeclTypeHandles().material;
    // A null from marks the wildcard, which RemapMaterial tests before it compares.
    map.from = token == "*" ? nullptr : declManager->FindType(material, token.c_str(), true);
    map.to = declManager->FindType(material, token2.c_str(), true);
    mappings.Append(map);
  }
}

const kyDecl* kyDeclSkin::RemapMaterial(const kyDecl* material) const {
  if (!material || !MaterialIsDrawn(material)) {
    return material;
  }
  for (const mapping_t& map : mappings) {
    // The first pair that fits decides, so specific pairs must stand before "*": with "a" "b" then
    // "*" "c", a becomes b and other drawn materials become c, but with the wildcard first a
    // becomes c as well. The result is not looked up again.
    if (!map.from || map.from == material) {
      return map.to;
    }
  }
  return material;
}

void kyDeclSkin::CacheFromDict(const kyDict& dict) {
  DeclType_CacheByPrefix(dict, "skin", declManager->GetDeclTypeHandles().skin, "Precaching skin %s\n");
}
