// Model exports: how a render model's surfaces turn into collision geometry, by material or by
// surface index.
#pragma once

#include "corelib/containers/List.h"
#include "framework/decls/types/DeclTypeCommon.h"

class kyLexer;

class zuDeclModelExport : public kyDecl {
public:
  enum { MODE_ZEKT = 0, MODE_BROX = 1 };
  enum { SOLID = 0, NONSOLID = 1, BY_MODE = 2 };

  struct entry_t {
    int solidity = BY_MODE;
    // Material declarations held by name through the manager; null when none.
    const kyDecl* remapMaterial = nullptr;
    const kyDecl* material = nullptr;
    // -1 for an entry by material.
    int surfaceIndex = -1;
  };

  size_t Size() const override;
  const char* DefaultDefinition() const override;
  bool Parse(const char* text, int textLength) override;
  void FreeData() override;

  int mode = MODE_BROX;
  kyList<entry_t> entries{16};

private:
  void ParseEntry(kyLexer& src, entry_t& entry);
};
