// What one material parse builds before it knows the sizes; moved into exact arrays at its end.
#pragma once

#include <cstdint>

#include "renderer/Material.h"

class kyImage;

// A stage's bindings while it is read, before they are moved into exact arrays.
struct stageParseLists {
  int32_t numVectors;
  stageVector vectors[MAX_STAGE_VECTORS];
  int32_t numTextures;
  stageTexture textures[MAX_STAGE_TEXTURES];
  int32_t numTextureMatrices;
  stageTextureMatrix textureMatrices[MAX_STAGE_TEXTUREMATRICES];
};

struct materialParseScratch {
  stageParseLists lists;
  stageTextureMatrix stageMatrix;  // the stage's own matrix, bound to diffuseMatrix_s and _t
  stageVector colorVector;         // of the colour keywords; bound once one of them is read
  kyStr vonoTextureName;
  // The images of diffusemap, bumpmap and specularmap, for the implicit lit stage.
  kyImage* litImages[3];
  bool registerIsTemporary[MAX_EXPRESSION_REGISTERS];
  float shaderRegisters[MAX_EXPRESSION_REGISTERS];
  expressionOp shaderOps[MAX_EXPRESSION_OPS];
  materialStage parseStages[MAX_MATERIAL_STAGES];
  bool allRegistersConstant;  // no register depends on the entity or changes per view beyond the time
  bool usesTime;
  bool forceOverlays;
  int32_t expressionDepth;  // sub-expressions being read inside each other
};
