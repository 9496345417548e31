// A material over a declaration record of its own, for tests that only need its name.
#pragma once

#include "corelib/math/Vector.h"
#include "corelib/memory/Heap.h"
#include "framework/decls/manager/DeclLocal.h"
#include "renderer/Material.h"

struct kyTestMaterial : kyMaterial {
  explicit kyTestMaterial(const char* name) {
    record.name = name;
    base = &record;
  }
  kyDeclLocal record;
};

// A light material of one stage: its condition register's value and its colour (or no colour
// registers at all). The arrays are the material's own, freed with it.
struct kyTestLightMaterial : kyTestMaterial {
  kyTestLightMaterial(const char* name, float condition, const kyVec3& colour, bool hasColour = true)
      : kyTestMaterial(name) {
    const int base = FIXED_REGISTERS;
    numRegisters = base + 4;
    expressionRegisters = static_cast<float*>(Mem_ClearedAlloc(numRegisters * static_cast<int>(sizeof(float))));
    expressionRegisters[base] = condition;
    for (int c = 0; c < 3; c++) expressionRegisters[base + 1 + c] = colour[c];
    numStages = 1;
    stages = static_cast<materialStage*>(Mem_ClearedAlloc(static_cast<int>(sizeof(materialStage))));
    stages[0].conditionRegister = base;
    if (hasColour) {
      stages[0].numVectors = 1;
      stages[0].vectors = static_cast<stageVector*>(Mem_ClearedAlloc(static_cast<int>(sizeof(stageVector))));
      for (int c = 0; c < 4; c++) stages[0].vectors[0].registers[c] = base + 1 + (c < 3 ? c : 2);
      stages[0].colorVector = &stages[0].vectors[0];
    }
  }
};
