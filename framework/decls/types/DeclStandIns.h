// Declaration classes whose own code is not built yet: each keeps its text and parses anything,
// so its declarations are indexed, found, listed and printed. A class leaves this file when its
// real one is written.
#pragma once

#include "corelib/text/Str.h"
#include "framework/decls/DeclManager.h"

class kyDeclStandIn : public kyDecl {
public:
  bool Parse(const char* text, int textLength) override;
  void FreeData() override { source.Clear(); }
  size_t Size() const override { return sizeof(*this) + static_cast<size_t>(source.Allocated()); }
  void Print() const override;
  // The text of the last parse.
  const kyStr& GetSource() const { return source; }

private:
  kyStr source;
};

class woDeclEffect : public kyDeclStandIn {};
