// Imposters (pictures of a distant model packed into one texture, with each picture's place) and
// the generator settings a tool renders them from.
#pragma once

#include "corelib/containers/List.h"
#include "corelib/math/Vector.h"
#include "corelib/text/Str.h"
#include "framework/decls/types/DeclTypeCommon.h"

class kyDict;
class kyParser;

// One picture's place in the texture.
class zuImposterSubImage {
public:
  kyVec2 texCoords[4];
  kyVec2 min{0.0f, 0.0f};
  kyVec2 max{1.0f, 1.0f};

  bool Parse(kyParser& src);
};

class zuDeclImposter : public kyDecl {
public:
  size_t Size() const override;
  const char* DefaultDefinition() const override;
  bool Parse(const char* text, int textLength) override;

  // Writes the imposter as declaration text and makes it the declaration's text; false, leaving
  // the text as it was, when it has no material or the material's name holds a quote or a line
  // break.
  bool WriteText();
  // WriteText, then the text back into the source file.
  bool Save();

  // Precaches the imposters an entity's "imposter..." keys name.
  static void CacheFromDict(const kyDict& dict);

  kyList<zuImposterSubImage> subImages{16};
  // The material declaration, held by name through the manager.
  const kyDecl* material = nullptr;
  kyVec3 origin{0.0f, 0.0f, 0.0f};
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float screenScale = 1.0f;
  int tileSize = 128;
  int numAngles = 1;
};

class zuDeclImposterGenerator : public kyDecl {
public:
  size_t Size() const override;
  const char* DefaultDefinition() const override;
  bool Parse(const char* text, int textLength) override;

  kyStr sourceModel;
  kyStr outputTexture;
  bool vertexColored = false;
  int numAngles = 1;
  int tileWidth = 128;
  int tileHeight = 128;
  bool bump = false;
  float startAngle = 0.0f;
  float screenScale = 1.0f;
};
