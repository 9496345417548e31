// A localized-string declaration: its text comes from the language table of the common object.
#pragma once

#include "corelib/text/Str.h"
#include "corelib/text/WStr.h"
#include "framework/decls/DeclManager.h"

class kyLangDict;

class zuDeclLocStr : public kyDecl {
public:
  zuDeclLocStr() = default;
  // identifier: the "#str_" key used when the declaration's text names none.
  explicit zuDeclLocStr(const char* identifier) : identifier(identifier) {}
  const char* DefaultDefinition() const override { return "{\n}"; }
  // Takes the text from the current language table (the identifier after "text" when the text
  // has one); false when the table lacks it.
  bool Parse(const char* text, int textLength) override;
  void FreeData() override { localized = kyWStr(); }
  // The localized text; false (with out holding what could be produced) when the text is missing.
  bool Format(kyWStr& out, int argument) const;
  // The common object hands its language table over before declarations are parsed.
  static void SetLanguageDict(const kyLangDict* dict);

private:
  kyStr identifier;
  kyWStr localized;
};
