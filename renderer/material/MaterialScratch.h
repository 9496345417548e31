// What one material parse builds before it knows the sizes; moved into exact arrays at its end.
#pragma once

#include <cstdint>

#include "renderer/Material.h"

struct materialParseScratch {
  bool registerIsTemporary[MAX_EXPRESSION_REGISTERS];
  float shaderRegisters[MAX_EXPRESSION_REGISTERS];
  expressionOp shaderOps[MAX_EXPRESSION_OPS];
  materialStage parseStages[MAX_MATERIAL_STAGES];
  bool allRegistersConstant;  // no register depends on the entity or changes per view beyond the time
  bool usesTime;
  bool forceOverlays;
  int32_t expressionDepth;  // sub-expressions being read inside each other
};
