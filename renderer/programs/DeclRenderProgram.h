// Render program declarations ("renderProgram"). Until their own parse exists a declaration keeps
// its text; the preprocessor of its stages fills its texture bindings.
#pragma once

#include <cstdint>

#include "framework/decls/types/DeclStandIns.h"

class zuDeclRenderBinding;

enum { MAX_PROGRAM_TEXTURE_BINDINGS = 16 };

class zuDeclRenderProgram : public kyDeclStandIn {
public:
  void FreeData() override {
    kyDeclStandIn::FreeData();
    numTextures = 0;
  }

  // Texture bindings in order of first reference; the position is the texture unit.
  int32_t numTextures = 0;
  zuDeclRenderBinding* textures[MAX_PROGRAM_TEXTURE_BINDINGS] = {};
};
