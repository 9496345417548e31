// Localized strings: one piece of user-visible text from the language's string table, with
// numbered placeholders "%1", "%2", ... for its arguments.
#pragma once

#include "corelib/containers/List.h"
#include "corelib/text/WStr.h"
#include "framework/decls/types/DeclTypeCommon.h"

class zuDeclLocStr : public kyDecl {
public:
  size_t Size() const override;
  const char* DefaultDefinition() const override;
  bool Parse(const char* text, int textLength) override;
  void FreeData() override;
  void Print() const override;

  // The text with placeholder n replaced by args[n - 1], in one pass over the text: what an
  // argument brings in is not searched again, and "%10" is placeholder 10, never "%1" then "0".
  // False, with "###" + name + "###" in out, for a defaulted declaration or a wrong argument count.
  virtual bool Format(kyWStr& out, const kyList<kyWStr>& args) const;

  const kyWStr& GetText() const { return text; }
  int GetNumArguments() const { return numArgs; }

  // How many placeholders text holds: n while placeholders 1 to n are all present.
  static int CountPlaceholders(const wchar_t* text);

private:
  kyWStr text;
  int numArgs = 0;
};
