// What one material parse builds before it knows the sizes; moved into exact arrays at its end.
#pragma once

#include <cstdint>

#include "corelib/parse/Token.h"
#include "renderer/Material.h"

class kyImage;
class zuDeclRenderBinding;
class zuDeclRenderProgram;

// A stage's bindings while it is read, before they are moved into exact arrays.
struct stageParseLists {
  int32_t numVectors;
  stageVector vectors[MAX_STAGE_VECTORS];
  int32_t numTextures;
  stageTexture textures[MAX_STAGE_TEXTURES];
  int32_t numTextureMatrices;
  stageTextureMatrix textureMatrices[MAX_STAGE_TEXTUREMATRICES];
};

// The token after the operand read last: each operator level of an expression looks at it without
// reading it again, and it goes back to the parser once, where the expression ends.
struct expressionLookahead_t {
  kyToken token;
  bool held = false;
  // The operator the token is, found once as it is read: its priority (1-4; 0 when it is none)
  // and op type.
  int32_t priority = 0;
  int32_t opType = 0;
};

// A render binding found by a name the material code spells out.
struct bindingLookup_t {
  const char* name;
  const zuDeclRenderBinding* binding;
};
constexpr int MAX_BINDING_LOOKUPS = 32;

// The same for a render program.
struct programLookup_t {
  const char* name;
  const zuDeclRenderProgram* program;
};
constexpr int MAX_PROGRAM_LOOKUPS = 8;

struct materialParseScratch {
  stageParseLists lists{};
  stageTextureMatrix stageMatrix{};  // the stage's own matrix, bound to diffuseMatrix_s and _t
  stageVector colorVector{};         // of the colour keywords; bound once one of them is read
  kyStr vonoTextureName;
  // The token the body and each stage read their words into: its text block serves the whole parse.
  kyToken stageToken;
  // The images of diffusemap, bumpmap and specularmap, for the implicit lit stage.
  kyImage* litImages[3] = {};
  // Read only below the material's register count, each written as its register is made.
  bool registerIsTemporary[MAX_EXPRESSION_REGISTERS] = {};
  float shaderRegisters[MAX_EXPRESSION_REGISTERS] = {};
  // The constants' values and registers in the order they were made, packed: every number of
  // every expression asks for its register, and a material has few enough constants that their
  // values, side by side, are searched faster than the register file or a hash table is.
  float constantValues[MAX_EXPRESSION_REGISTERS];
  uint16_t constantRegisters[MAX_EXPRESSION_REGISTERS];
  int32_t numConstants = 0;
  // The registers of 0, 1, 0.5 and -0.5 that every texture-matrix operation uses, once made.
  int32_t matrixConstants[4] = {};
  bool matrixConstantsMade = false;
  // Each op is written whole when it is emitted and each stage cleared when it begins, and none is
  // read past the count made. Clearing them would cost more than parsing a small material, so they
  // start uninitialised: the record is made with a plain new, which does not zero it.
  expressionOp shaderOps[MAX_EXPRESSION_OPS];
  materialStage parseStages[MAX_MATERIAL_STAGES];
  bool allRegistersConstant = false;  // no register depends on the entity or changes per view beyond the time
  bool usesTime = false;
  bool forceOverlays = false;
  int32_t expressionDepth = 0;  // sub-expressions being read inside each other
  // Set by a stage word whose next ReadExpression is the last thing it reads: the token read past
  // that expression, when reading it again would give it back unchanged, is then moved into
  // stageToken for the stage loop (wordKept) instead of going back to the parser to be read again.
  bool keepWordAfterExpression = false;
  bool wordKept = false;
  // The bindings found so far by FindParseBinding.
  bindingLookup_t bindingLookups[MAX_BINDING_LOOKUPS];
  int32_t numBindingLookups = 0;
  // False when no render binding is declared at all: every look-up then answers none at once.
  bool bindingsDeclared = true;
  // The same for the render programs a stage is given by default.
  programLookup_t programLookups[MAX_PROGRAM_LOOKUPS];
  int32_t numProgramLookups = 0;
  bool programsDeclared = true;

  // Readies the record for a parse, whether new or kept from an earlier one.
  void Begin() {
    lists = stageParseLists{};
    stageMatrix = stageTextureMatrix{};
    colorVector = stageVector{};
    vonoTextureName.Clear();
    for (kyImage*& image : litImages) image = nullptr;
    numConstants = 0;
    matrixConstantsMade = false;
    allRegistersConstant = false;
    usesTime = false;
    forceOverlays = false;
    expressionDepth = 0;
    keepWordAfterExpression = false;
    wordKept = false;
    numBindingLookups = 0;
    bindingsDeclared = true;
    numProgramLookups = 0;
    programsDeclared = true;
  }
  // Lets go of the text the record holds, once its parse ends.
  void End() {
    vonoTextureName.FreeData();
    stageToken.FreeData();
  }
};

// R_FindRenderBinding for a name that lives as long as the program (a literal), each name asked
// of the declarations once a parse: every stage asks for the same few, and no binding is declared
// while a material is read.
const zuDeclRenderBinding* FindParseBinding(materialParseScratch& s, const char* name);
// R_FindRenderProgram the same way, for the programs the material code names.
const zuDeclRenderProgram* FindParseProgram(materialParseScratch& s, const char* name);
