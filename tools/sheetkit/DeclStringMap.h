// zuDeclStringMap: a declaration that is a plain map of string keys to string values. The sheet
// editor keeps its preferences as declarations of the type "preferences" made of it.
#pragma once

#include "corelib/data/Dict.h"
#include "framework/decls/DeclType.h"

class zuDeclStringMap : public kyDecl {
public:
  const char* DefaultDefinition() const override { return "{\n}\n"; }
  // Reads the braced pairs; the dictionary parse reports a malformed body through the parser.
  bool Parse(const char* text, int textLength) override;
  void FreeData() override { dict.Clear(); }
  size_t Size() const override { return sizeof(*this) + dict.Allocated(); }

  const kyDict& GetDict() const { return dict; }

private:
  kyDict dict;
};

extern zuDeclInfo declAtlasPreferencesInfo;

// The type object of the "preferences" declarations; the main frame registers and unregisters it.
typedef kyDeclTypeTemplate<zuDeclStringMap, &declAtlasPreferencesInfo> zuAtlasPreferencesDeclType;
extern zuAtlasPreferencesDeclType atlasPreferencesDeclType;
