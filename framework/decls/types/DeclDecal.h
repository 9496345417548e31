// Decal types: the material a decal draws with, its colours over its life, its size range and the
// grid cells of the texture a decal picks its image from.
#pragma once

#include "corelib/containers/List.h"
#include "corelib/math/Vector.h"
#include "framework/decls/types/DeclTypeCommon.h"

class kyDict;

class zuDeclDecal : public kyDecl {
public:
  // One image: left, top, right, bottom in texture coordinates 0 to 1.
  struct rect_t {
    float left, top, right, bottom;
  };

  size_t Size() const override;
  const char* DefaultDefinition() const override;
  bool Parse(const char* text, int textLength) override;

  // Precaches the decal types an entity's "dec_..." keys name.
  static void CacheFromDict(const kyDict& dict);

  kyVec4 startColor{1.0f, 1.0f, 1.0f, 1.0f};
  kyVec4 endColor{0.0f, 0.0f, 0.0f, 0.0f};
  float lifeTime = 10.0f;
  float minSize = 2.0f;
  float sizeRange = 1.0f;
  // The material declaration, held by name through the manager; null until a parse names one.
  const kyDecl* material = nullptr;
  kyList<rect_t> images{16};
};
