// A material stage's bindings: textures and vectors bound to render bindings by name, the colour
// keywords, the render program, texture matrices, the default program and bindings that complete a
// stage, the implicit lit and depth-fill stages, and the back end's write of a stage's evaluated
// values into its bindings.
#include <cmath>
#include <cstring>

#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "corelib/parse/Parser.h"
#include "corelib/parse/Token.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/backend/BindingRef.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/GLState.h"
#include "renderer/material/ImageSequence.h"
#include "renderer/material/MaterialScratch.h"
#include "renderer/material/MaterialWords.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "renderer/terraintexture/VonoTexture.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// The images a stage may draw into, by index: the frame copy and the two post-process buffers of
// the image manager.
constexpr int NUM_RENDER_TARGETS = 3;

bool BindsTexture(const stageParseLists& lists, const zuDeclRenderBinding* binding) {
  if (!binding) {
    return false;
  }
  for (int i = 0; i < lists.numTextures; i++) {
    if (lists.textures[i].binding == binding) return true;
  }
  return false;
}

bool BindsAnyTexture(materialParseScratch& s, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    if (BindsTexture(s.lists, FindParseBinding(s, name))) return true;
  }
  return false;
}

bool BindsVector(const stageParseLists& lists, const zuDeclRenderBinding* binding) {
  for (int i = 0; i < lists.numVectors; i++) {
    if (lists.vectors[i].binding == binding) return true;
  }
  for (int i = 0; i < lists.numTextureMatrices; i++) {
    if (lists.textureMatrices[i].bindingS == binding) return true;
  }
  return false;
}

template <class T>
T* CopyList(const T* items, int count) {
  if (count == 0) {
    return nullptr;
  }
  T* out = static_cast<T*>(Mem_Alloc(count * static_cast<int>(sizeof(T))));
  std::memcpy(static_cast<void*>(out), items, static_cast<size_t>(count) * sizeof(T));
  return out;
}

void SetVector(const zuDeclRenderBinding* binding, float x, float y, float z, float w) {
  if (!binding) {
    return;
  }
  float* v = const_cast<zuDeclRenderBinding*>(binding)->currentValue.vector;
  v[0] = x;
  v[1] = y;
  v[2] = z;
  v[3] = w;
}

const char* const litDefaults[] = {"diffuseMap",       "bumpMap",          "specularMap",     "diffuseColor",
                                   "specularColor",    "diffuseMatrix_s",  "diffuseMatrix_t", "bumpMatrix_s",
                                   "bumpMatrix_t",     "specularMatrix_s", "specularMatrix_t"};
const char* const detailDefaults[] = {"diffuseDetailMap", "bumpDetailMap", "specDetailMap"};
const char* const matrixDefaults[] = {"diffuseMatrix_s", "diffuseMatrix_t"};
const char* const fogDefaults[] = {"fogMap", "fogEnterMap"};
const char* const blendLightDefaults[] = {"lightProjectionMap", "diffuseMatrix_s", "diffuseMatrix_t"};

}  // namespace

const zuDeclRenderBinding* FindParseBinding(materialParseScratch& s, const char* name) {
  if (!s.bindingsDeclared) {
    return nullptr;
  }
  for (int i = 0; i < s.numBindingLookups; i++) {
    if (s.bindingLookups[i].name == name) {
      return s.bindingLookups[i].binding;
    }
  }
  const zuDeclRenderBinding* binding = R_FindRenderBinding(name);
  if (s.numBindingLookups < MAX_BINDING_LOOKUPS) {
    s.bindingLookups[s.numBindingLookups++] = {name, binding};
  }
  return binding;
}

const zuDeclRenderProgram* FindParseProgram(materialParseScratch& s, const char* name) {
  if (!s.programsDeclared) {
    return nullptr;
  }
  for (int i = 0; i < s.numProgramLookups; i++) {
    if (s.programLookups[i].name == name) {
      return s.programLookups[i].program;
    }
  }
  const zuDeclRenderProgram* program = R_FindRenderProgram(name);
  if (s.numProgramLookups < MAX_PROGRAM_LOOKUPS) {
    s.programLookups[s.numProgramLookups++] = {name, program};
  }
  return program;
}

// ---- texture matrices

void kyMaterial::ConcatenateTextureMatrix(stageTextureMatrix& m, const int n[6], const zuDeclRenderBinding* bindingS,
                                          const zuDeclRenderBinding* bindingT) {
  if (!m.bindingS) {
    std::memcpy(m.registers, n, sizeof(m.registers));
    m.bindingS = bindingS;
    m.bindingT = bindingT;
    return;
  }
  int* r = m.registers;
  auto mul = [this](int a, int b) { return EmitExpressionOp(a, b, OP_TYPE_MULTIPLY); };
  auto add = [this](int a, int b) { return EmitExpressionOp(a, b, OP_TYPE_ADD); };
  int out[6];
  for (int row = 0; row < 2; row++) {
    const int a = r[row * 3 + 0];
    const int b = r[row * 3 + 1];
    const int c = r[row * 3 + 2];
    out[row * 3 + 0] = add(mul(a, n[0]), mul(b, n[3]));
    out[row * 3 + 1] = add(mul(a, n[1]), mul(b, n[4]));
    out[row * 3 + 2] = add(add(mul(a, n[2]), mul(b, n[5])), c);
  }
  std::memcpy(r, out, sizeof(out));
}

int kyMaterial::TextureMatrixOpOf(const kyToken& token) {
  static const materialWordTable words = [] {
    materialWordTable table;
    for (const materialWordTable::word_t& w : TEXTURE_MATRIX_OP_WORDS) table.Add(w.word, w.id);
    return table;
  }();
  return words.Find(token.c_str());
}

bool kyMaterial::ReadTextureMatrixOp(const kyToken& token, kyParser& src, stageTextureMatrix& matrix,
                                     const zuDeclRenderBinding* bindingS, const zuDeclRenderBinding* bindingT) {
  const int op = TextureMatrixOpOf(token);
  if (op < 0) {
    return false;
  }
  ReadTextureMatrixOp(op, src, matrix, bindingS, bindingT);
  return true;
}

void kyMaterial::ReadTextureMatrixOp(int operation, kyParser& src, stageTextureMatrix& matrix,
                                     const zuDeclRenderBinding* bindingS, const zuDeclRenderBinding* bindingT) {
  // Every operation asks for these four constants first, in this order: once they are made the
  // parse keeps their registers, which the look-ups would give again.
  materialParseScratch& s = *parseScratch;
  if (!s.matrixConstantsMade) {
    s.matrixConstants[0] = GetExpressionConstant(0.0f);
    s.matrixConstants[1] = GetExpressionConstant(1.0f);
    s.matrixConstants[2] = GetExpressionConstant(0.5f);
    s.matrixConstants[3] = GetExpressionConstant(-0.5f);
    s.matrixConstantsMade = !(materialFlags & MF_PARSEFAILED);
  }
  const int zero = s.matrixConstants[0];
  const int one = s.matrixConstants[1];
  auto pair = [&](int& a, int& b) {
    a = ReadExpressionExpecting(src, ",");
    b = ReadExpression(src);
  };
  auto mul = [this](int a, int b) { return EmitExpressionOp(a, b, OP_TYPE_MULTIPLY); };
  auto add = [this](int a, int b) { return EmitExpressionOp(a, b, OP_TYPE_ADD); };
  const int half = s.matrixConstants[2];
  const int minusHalf = s.matrixConstants[3];
  int n[6];
  int a = 0;
  int b = 0;
  if (operation == TMO_SCROLL || operation == TMO_TRANSLATE) {
    pair(a, b);
    const int op[6] = {one, zero, a, zero, one, b};
    std::memcpy(n, op, sizeof(n));
  } else if (operation == TMO_SCALE) {
    pair(a, b);
    const int op[6] = {a, zero, zero, zero, b, zero};
    std::memcpy(n, op, sizeof(n));
  } else if (operation == TMO_CENTERSCALE) {
    pair(a, b);
    const int op[6] = {a, zero, add(half, mul(minusHalf, a)), zero, b, add(half, mul(minusHalf, b))};
    std::memcpy(n, op, sizeof(n));
  } else if (operation == TMO_SHEAR) {
    pair(a, b);
    const int op[6] = {one, a, mul(minusHalf, a), b, one, mul(minusHalf, b)};
    std::memcpy(n, op, sizeof(n));
  } else if (operation == TMO_ROTATE) {
    a = ReadExpression(src);
    const int tableType = declManager->GetDeclTypeHandles().table;
    const kyDecl* sinTable = declManager->FindType(tableType, "sinTable", false);
    if (!sinTable) {
      common->Warning("no sinTable for rotate defined");
      Fail();
      return;
    }
    const kyDecl* cosTable = declManager->FindType(tableType, "cosTable", false);
    if (!cosTable) {
      common->Warning("no cosTable for rotate defined");
      Fail();
      return;
    }
    const int sn = EmitExpressionOp(sinTable->GetIndex(), a, OP_TYPE_TABLE);
    const int cs = EmitExpressionOp(cosTable->GetIndex(), a, OP_TYPE_TABLE);
    const int op[6] = {cs,
                       EmitExpressionOp(zero, sn, OP_TYPE_SUBTRACT),
                       add(add(mul(minusHalf, cs), mul(half, sn)), half),
                       sn,
                       cs,
                       add(add(mul(minusHalf, sn), mul(minusHalf, cs)), half)};
    std::memcpy(n, op, sizeof(n));
  } else if (operation == TMO_MATRIX) {
    for (int i = 0; i < 5; i++) {
      n[i] = ReadExpressionExpecting(src, ",");
    }
    n[5] = ReadExpression(src);
  } else {
    return;  // identity
  }
  ConcatenateTextureMatrix(matrix, n, bindingS, bindingT);
}

void kyMaterial::ReadTextureMatrixBlock(kyParser& src) {
  stageParseLists& lists = parseScratch->lists;
  if (lists.numTextureMatrices >= MAX_STAGE_TEXTUREMATRICES) {
    src.Warning("MAX_STAGE_TEXTUREMATRICES hit");
    Fail();
    return;
  }
  kyToken name;
  if (!src.ReadTokenOnLine(&name)) {
    Fail();
    return;
  }
  kyStr nameS;
  kyStr nameT;
  nameS.Format("%s_s", name.c_str());
  nameT.Format("%s_t", name.c_str());
  const zuDeclRenderBinding* bindingS = R_FindRenderBinding(nameS.c_str());
  const zuDeclRenderBinding* bindingT = R_FindRenderBinding(nameT.c_str());
  if (!bindingS || !bindingT) {
    src.Warning("Missing render binding for textureMatrix");
    Fail();
    return;
  }
  if (!bindingS->IsVector() || !bindingT->IsVector()) {
    src.Warning("Bad render binding type for textureMatrix");
    Fail();
    return;
  }
  if (!ExpectTokenOrFail(src, "{")) {
    return;
  }
  stageTextureMatrix matrix = {};
  kyToken token;
  while (!(materialFlags & MF_PARSEFAILED) && src.ReadToken(&token) && token != "}") {
    if (!ReadTextureMatrixOp(token, src, matrix, bindingS, bindingT)) {
      src.Warning("Unknown token '%s'", token.c_str());
      Fail();
      return;
    }
  }
  if (materialFlags & MF_PARSEFAILED) {
    return;
  }
  if (!matrix.bindingS) {
    src.Warning("textureMatrix definition without parameters");
    Fail();
    return;
  }
  lists.textureMatrices[lists.numTextureMatrices++] = matrix;
}

void RB_ComputeStageTextureMatrix(const stageTextureMatrix* matrix, const float* r, float rows[2][4]) {
  if (!matrix) {
    const float identity[2][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}};
    std::memcpy(rows, identity, sizeof(identity));
    return;
  }
  for (int row = 0; row < 2; row++) {
    const int* m = matrix->registers + row * 3;
    float translation = r[m[2]];
    // Long scrolls keep their precision as a fraction.
    if (translation < -40.0f || translation > 40.0f) {
      translation -= std::trunc(translation);
    }
    rows[row][0] = r[m[0]];
    rows[row][1] = r[m[1]];
    rows[row][2] = 0.0f;
    rows[row][3] = translation;
  }
}

// ---- stage keywords

bool kyMaterial::ReadColorKeyword(kyParser& src, const kyToken& token) {
  stageVector& color = parseScratch->colorVector;
  const zuDeclRenderBinding* diffuseColor = FindParseBinding(*parseScratch, "diffuseColor");
  int* r = color.registers;
  if (TokenIs(token, "colored")) {
    for (int i = 0; i < 4; i++) r[i] = 1 + i;
    parseScratch->allRegistersConstant = false;
  } else if (TokenIs(token, "color")) {
    for (int i = 0; i < 3; i++) {
      r[i] = ReadExpressionExpecting(src, ",");
    }
    r[3] = ReadExpression(src);
  } else if (TokenIs(token, "red")) {
    r[0] = ReadExpression(src);
  } else if (TokenIs(token, "green")) {
    r[1] = ReadExpression(src);
  } else if (TokenIs(token, "blue")) {
    r[2] = ReadExpression(src);
  } else if (TokenIs(token, "alpha")) {
    r[3] = ReadExpression(src);
  } else if (TokenIs(token, "rgb")) {
    r[0] = r[1] = r[2] = ReadExpression(src);
  } else if (TokenIs(token, "rgba")) {
    r[0] = r[1] = r[2] = r[3] = ReadExpression(src);
  } else {
    return false;
  }
  // Without the binding declared (a data set without render programs) the colour is read and
  // never bound.
  color.binding = diffuseColor;
  return true;
}

bool kyMaterial::ReadStageProgram(kyParser& src, materialStage* stage) {
  kyToken name;
  if (!src.ReadTokenOnLine(&name)) {
    return true;
  }
  const zuDeclRenderProgram* program = R_FindRenderProgram(name.c_str());
  if (!program) {
    src.Warning("Unable to find render program '%s'", name.c_str());
    Fail();
    return false;
  }
  if (program->GetState() == DS_DEFAULTED) {
    src.Warning("Unable to parse render program '%s'", name.c_str());
    Fail();
    return false;
  }
  stage->renderProgram = program;
  return true;
}

void kyMaterial::ReadImageSequence(kyParser& src, materialStage* stage) {
  if (!stage->imageSequence) {
    stage->imageSequence = new kyImageSequence();
  }
  kyToken token;
  while (src.ReadTokenOnLine(&token)) {
    if (TokenIs(token, "rate")) {
      if (!src.ReadTokenOnLine(&token)) {
        src.Warning("imgSequence: missing rate");
        Fail();
        return;
      }
      stage->imageSequence->SetRate(token.type == TOKEN_NUMBER ? token.GetFloatValue() : 0.0f);
      continue;
    }
    src.UnreadToken(&token);
    imageParms_t parms;
    kyImage* image = imageManager ? R_ParseImageParameters(src, &parms) : nullptr;
    if (!image || image->defaulted) {
      Fail();
      return;
    }
    stage->imageSequence->AddImage(image);
  }
}

void kyMaterial::ReadStageBinding(kyParser& src, const kyToken& token, materialStage* stage) {
  (void)stage;
  stageParseLists& lists = parseScratch->lists;
  const zuDeclRenderBinding* binding = R_FindRenderBinding(token.c_str());
  if (!binding) {
    src.Warning("Unknown token '%s'", token.c_str());
    Fail();
    return;
  }
  if (binding->IsTexture()) {
    if (lists.numTextures >= MAX_STAGE_TEXTURES) {
      src.Warning("MAX_STAGE_TEXTURES hit");
      Fail();
      return;
    }
    imageParms_t parms;
    parms.filter = TF_DEFAULT;
    parms.repeat = TR_REPEAT;
    parms.depth = binding->defaultValue.texture.usage;
    parms.cubeFiles = binding->defaultValue.texture.kind;
    parms.allowPicmip = true;
    kyImage* image = imageManager ? R_ParseImageParameters(src, &parms) : nullptr;
    if (!image || image->defaulted) {
      Fail();
      return;
    }
    lists.textures[lists.numTextures++] = {image, binding};
  } else if (binding->IsVector()) {
    if (lists.numVectors >= MAX_STAGE_VECTORS) {
      src.Warning("MAX_STAGE_VECTORS hit");
      Fail();
      return;
    }
    int components[4];
    int count = 0;
    components[count++] = ReadExpression(src);
    kyToken next;
    while (count < 4 && src.ReadTokenOnLine(&next)) {
      if (next != ",") {
        break;  // the vector ends; the word is dropped
      }
      components[count++] = ReadExpression(src);
    }
    stageVector& vector = lists.vectors[lists.numVectors++];
    const int zero = GetExpressionConstant(0.0f);
    const int one = GetExpressionConstant(1.0f);
    vector.binding = binding;
    for (int i = 0; i < 4; i++) {
      vector.registers[i] = count == 1 ? components[0] : i < count ? components[i] : i == 3 ? one : zero;
    }
  } else {
    src.Warning("Unsupported render binding type '%s'", token.c_str());
    Fail();
  }
}

// ---- finishing a stage

void kyMaterial::AddDefaultBindings(materialStage* stage, stageParseLists& lists, const char* const* names,
                                    int count) {
  (void)stage;
  for (int i = 0; i < count; i++) {
    const zuDeclRenderBinding* binding = FindParseBinding(*parseScratch, names[i]);
    if (!binding) {
      continue;
    }
    if (binding->IsTexture()) {
      if (BindsTexture(lists, binding)) continue;
      if (lists.numTextures >= MAX_STAGE_TEXTURES) {
        common->Warning("material '%s': MAX_STAGE_TEXTURES hit", GetName());
        Fail();
        return;
      }
      lists.textures[lists.numTextures++] = {binding->defaultValue.texture.image, binding};
    } else if (binding->IsVector()) {
      if (BindsVector(lists, binding)) continue;
      if (lists.numVectors >= MAX_STAGE_VECTORS) {
        common->Warning("material '%s': MAX_STAGE_VECTORS hit", GetName());
        Fail();
        return;
      }
      stageVector& vector = lists.vectors[lists.numVectors++];
      vector.binding = binding;
      for (int k = 0; k < 4; k++) vector.registers[k] = GetExpressionConstant(binding->defaultValue.vector[k]);
    }
  }
}

void kyMaterial::AddLitStageDefaults(materialStage* stage, stageParseLists& lists) {
  if (stage->vonoTexture) {
    static const char* const colorOnly[] = {"diffuseColor"};
    AddDefaultBindings(stage, lists, colorOnly, 1);
    return;
  }
  AddDefaultBindings(stage, lists, litDefaults, static_cast<int>(sizeof(litDefaults) / sizeof(litDefaults[0])));
  if (BindsAnyTexture(*parseScratch, {"diffuseDetailMap", "bumpDetailMap", "specDetailMap"})) {
    AddDefaultBindings(stage, lists, detailDefaults, 3);
  }
}

void kyMaterial::FinishStage(materialStage* stage, stageParseLists& lists) {
  numStages++;
  stage->numVectors = lists.numVectors;
  stage->vectors = CopyList(lists.vectors, lists.numVectors);
  stage->numTextures = lists.numTextures;
  stage->textures = CopyList(lists.textures, lists.numTextures);
  stage->numTextureMatrices = lists.numTextureMatrices;
  stage->textureMatrices = CopyList(lists.textureMatrices, lists.numTextureMatrices);
  const zuDeclRenderBinding* diffuseColor = FindParseBinding(*parseScratch, "diffuseColor");
  const zuDeclRenderBinding* diffuseMatrixS = FindParseBinding(*parseScratch, "diffuseMatrix_s");
  auto depend = [this](const kyDecl* decl) {
    if (decl) declManager->AddDependency(this, decl);
  };
  for (int i = 0; i < stage->numVectors; i++) {
    if (diffuseColor && stage->vectors[i].binding == diffuseColor) stage->colorVector = &stage->vectors[i];
    depend(stage->vectors[i].binding);
  }
  for (int i = 0; i < stage->numTextureMatrices; i++) {
    const stageTextureMatrix& m = stage->textureMatrices[i];
    if (diffuseMatrixS && m.bindingS == diffuseMatrixS) stage->diffuseTextureMatrix = &stage->textureMatrices[i];
    depend(m.bindingS);
    depend(m.bindingT);
  }
  for (int i = 0; i < stage->numTextures; i++) {
    depend(stage->textures[i].binding);
  }
  depend(stage->renderProgram);
  lists.numVectors = lists.numTextures = lists.numTextureMatrices = 0;
}

void kyMaterial::EndStage(materialStage* stage) {
  materialParseScratch& s = *parseScratch;
  stageParseLists& lists = s.lists;
  if (s.stageMatrix.bindingS) {
    if (lists.numTextureMatrices >= MAX_STAGE_TEXTUREMATRICES) {
      common->Warning("material '%s': MAX_STAGE_TEXTUREMATRICES hit", GetName());
      Fail();
      return;
    }
    for (int i = 0; i < lists.numTextureMatrices; i++) {
      if (lists.textureMatrices[i].bindingS == s.stageMatrix.bindingS) {
        common->Warning("material '%s': global texture matrix conflicts with explicit texture matrix '%s'",
                        GetName(), s.stageMatrix.bindingS->GetName());
        Fail();
        return;
      }
    }
    lists.textureMatrices[lists.numTextureMatrices++] = s.stageMatrix;
  }
  if (s.colorVector.binding) {
    if (lists.numVectors >= MAX_STAGE_VECTORS) {
      common->Warning("material '%s': MAX_STAGE_VECTORS hit", GetName());
      Fail();
      return;
    }
    for (int i = 0; i < lists.numVectors; i++) {
      if (lists.vectors[i].binding == s.colorVector.binding) {
        common->Warning("material '%s': global color vector conflicts with explicit vector '%s'", GetName(),
                        s.colorVector.binding->GetName());
        Fail();
        return;
      }
    }
    lists.vectors[lists.numVectors++] = s.colorVector;
  }
  if (s.vonoTextureName.Length() > 0) {
    stage->vonoTexture = imageManager ? static_cast<kyVonoTexture*>(
                                            imageManager->FindVonoTexture(s.vonoTextureName.c_str()))
                                      : nullptr;
    if (!stage->vonoTexture) {
      common->Warning("material '%s': unknown terrain texture '%s'", GetName(), s.vonoTextureName.c_str());
      Fail();
      return;
    }
    materialFlags |= MF_VONOTEXTURE;
  }
  if (stage->destinationBuffer != -1 && (stage->destinationBuffer < 0 || stage->destinationBuffer >= NUM_RENDER_TARGETS)) {
    // The back end draws into the image this index names: an index past its render targets
    // would be drawn through a pointer that is not there.
    common->Warning("material '%s': destinationBuffer %i is not a render target", GetName(),
                    stage->destinationBuffer);
    Fail();
    return;
  }
  if (!stage->renderProgram) {
    const char* name;
    const bool lit = BindsAnyTexture(*parseScratch, {"diffuseMap", "bumpMap", "specularMap"});
    const bool detail = BindsAnyTexture(*parseScratch, {"diffuseDetailMap", "specDetailMap", "bumpDetailMap"});
    if (fogLight) {
      name = "fogLight";
    } else if (blendLight) {
      name = "blendLight";
    } else if (!lit) {
      name = "trivialWithTextureMatrix";
    } else if (stage->hasAlphaTest) {
      name = detail ? "interaction/basic_detail_alphatest" : "interaction/basic_alphatest";
    } else {
      name = detail ? "interaction/basic_detail" : "interaction/basic";
    }
    stage->renderProgram = FindParseProgram(*parseScratch, name);
  }
  if (stage->renderProgram && stage->renderProgram->IsLit()) {
    AddLitStageDefaults(stage, lists);
  } else if (fogLight) {
    AddDefaultBindings(stage, lists, fogDefaults, 2);
  } else if (blendLight) {
    AddDefaultBindings(stage, lists, blendLightDefaults, 3);
  } else {
    AddDefaultBindings(stage, lists, matrixDefaults, 2);
  }
  if (materialFlags & MF_PARSEFAILED) {
    return;
  }
  FinishStage(stage, lists);
}

materialStage* kyMaterial::NewStage(int cullFace) {
  if (numStages >= MAX_MATERIAL_STAGES) {
    common->Warning("material '%s' exceeded %i stages", GetName(), MAX_MATERIAL_STAGES);
    return nullptr;
  }
  materialStage* stage = &parseScratch->parseStages[numStages];
  std::memset(static_cast<void*>(stage), 0, sizeof(*stage));
  stage->conditionRegister = GetExpressionConstant(1.0f);
  stage->specularPowerRegister = GetExpressionConstant(-1.0f);
  stage->cullFace = cullFace;
  stage->destinationBuffer = -1;
  stageParseLists& lists = parseScratch->lists;
  lists.numVectors = lists.numTextures = lists.numTextureMatrices = 0;
  return stage;
}

void kyMaterial::AddImplicitLitStage() {
  materialParseScratch& s = *parseScratch;
  if (!s.litImages[0] && !s.litImages[1] && !s.litImages[2]) {
    return;
  }
  materialStage* stage = NewStage(SCULL_INHERIT);
  if (!stage) {
    Fail();
    return;
  }
  stage->renderProgram = FindParseProgram(*parseScratch, "interaction/basic");
  stageParseLists& lists = s.lists;
  const char* const names[3] = {"diffuseMap", "bumpMap", "specularMap"};
  for (int i = 0; i < 3; i++) {
    const zuDeclRenderBinding* binding = FindParseBinding(*parseScratch, names[i]);
    if (s.litImages[i] && binding) {
      lists.textures[lists.numTextures++] = {s.litImages[i], binding};
    }
  }
  AddLitStageDefaults(stage, lists);
  if (!(materialFlags & MF_PARSEFAILED)) {
    FinishStage(stage, lists);
  }
}

bool kyMaterial::AddDepthFillStage() {
  materialParseScratch& s = *parseScratch;
  if ((materialFlags & MF_NOIMPLICITSTAGES) || (coverage != MC_OPAQUE && coverage != MC_PERFORATED) ||
      numStages == 0) {
    return true;
  }
  for (int i = 0; i < numStages; i++) {
    const zuDeclRenderProgram* program = s.parseStages[i].renderProgram;
    if (program && program->HasAmbientVersion()) {
      return true;
    }
  }
  materialStage* stage = NewStage(cullType);
  if (!stage) {
    return false;
  }
  stage->implicitDepthStage = true;
  stageParseLists& lists = s.lists;
  if (coverage == MC_OPAQUE) {
    stage->renderProgram = FindParseProgram(*parseScratch, "depthOnly");
  } else {
    stage->renderProgram = FindParseProgram(*parseScratch, "depthAlpha");
    stage->hasAlphaTest = true;
    const zuDeclRenderBinding* diffuseMap = FindParseBinding(*parseScratch, "diffuseMap");
    const zuDeclRenderBinding* map = FindParseBinding(*parseScratch, "map");
    const zuDeclRenderBinding* diffuseMatrixS = FindParseBinding(*parseScratch, "diffuseMatrix_s");
    for (int i = 0; i < numStages; i++) {
      const materialStage& tested = s.parseStages[i];
      if (!tested.hasAlphaTest) {
        continue;
      }
      stage->alphaTestRegister = tested.alphaTestRegister;
      kyImage* image = nullptr;
      for (int t = 0; t < tested.numTextures && !image; t++) {
        const zuDeclRenderBinding* b = tested.textures[t].binding;
        if (b && (b == diffuseMap || b == map)) image = tested.textures[t].image;
      }
      if (!image) {
        // A data set without bindings has no images to test alpha with; the stage tests nothing.
        if (!diffuseMap && !map) break;
        common->Warning("material '%s' has an alpha test stage with missing 'diffuseMap' or 'map'", GetName());
        return false;
      }
      lists.textures[lists.numTextures++] = {image, diffuseMap};
      for (int m = 0; m < tested.numTextureMatrices; m++) {
        const stageTextureMatrix& matrix = tested.textureMatrices[m];
        if (diffuseMatrixS && matrix.bindingS == diffuseMatrixS) {
          lists.textureMatrices[lists.numTextureMatrices++] = matrix;
          break;
        }
      }
      break;
    }
  }
  AddDefaultBindings(stage, lists, matrixDefaults, 2);
  if (materialFlags & MF_PARSEFAILED) {
    return false;
  }
  FinishStage(stage, lists);
  return true;
}

// ---- drawing

namespace {

// Written for every stage drawn: found through the start-up table rather than by name.
const kyBindingRef colorModulate("colorModulate");
const kyBindingRef colorAdd("colorAdd");
const kyBindingRef diffuseMatrixS("diffuseMatrix_s");
const kyBindingRef diffuseMatrixT("diffuseMatrix_t");
const kyBindingRef alphaThresh("alphaThresh");

}  // namespace

void RB_SetupStageBindings(const materialStage* stage, const float* r, float scale) {
  static const float vertexColorPairs[4][2][4] = {
      {{0, 0, 0, 0}, {1, 1, 1, 1}},
      {{1, 1, 1, 1}, {0, 0, 0, 0}},
      {{0, 0, 0, 1}, {1, 1, 1, 0}},
      {{-1, -1, -1, -1}, {1, 1, 1, 1}},
  };
  const int mode = stage->vertexColor >= 0 && stage->vertexColor < 4 ? stage->vertexColor : 0;
  const float(*pair)[4] = vertexColorPairs[mode];
  SetVector(colorModulate.Get(), pair[0][0], pair[0][1], pair[0][2], pair[0][3]);
  SetVector(colorAdd.Get(), pair[1][0], pair[1][1], pair[1][2], pair[1][3]);
  for (int i = 0; i < stage->numVectors; i++) {
    const stageVector& v = stage->vectors[i];
    SetVector(v.binding, r[v.registers[0]], r[v.registers[1]], r[v.registers[2]], r[v.registers[3]]);
  }
  for (int i = 0; i < stage->numTextures; i++) {
    if (const zuDeclRenderBinding* binding = stage->textures[i].binding) {
      const_cast<zuDeclRenderBinding*>(binding)->currentValue.texture.image = stage->textures[i].image;
    }
  }
  for (int i = 0; i < stage->numTextureMatrices; i++) {
    const stageTextureMatrix& m = stage->textureMatrices[i];
    float rows[2][4];
    RB_ComputeStageTextureMatrix(&m, r, rows);
    SetVector(m.bindingS, scale * rows[0][0], scale * rows[0][1], scale * rows[0][2], rows[0][3]);
    SetVector(m.bindingT, scale * rows[1][0], scale * rows[1][1], scale * rows[1][2], rows[1][3]);
  }
  if (stage->numTextureMatrices == 0) {
    SetVector(diffuseMatrixS.Get(), scale, 0, 0, 0);
    SetVector(diffuseMatrixT.Get(), 0, scale, 0, 0);
  }
  // The terrain texture follows the view being drawn: its windows move towards the eye and its
  // level images and window offsets become the current bindings.
  const viewDef_t* view = rbState.drawnView;
  if (stage->vonoTexture && view) {
    stage->vonoTexture->SetRenderWorld(view->renderWorld);
    const float* eye = view->renderView.origin;
    stage->vonoTexture->UpdateForView(kyVec3(eye[0], eye[1], eye[2]), view->renderView.time);
  }
  if (stage->imageSequence) {
    stage->imageSequence->BindFrames();
  }
  if (stage->hasAlphaTest) {
    const float v = r[stage->alphaTestRegister];
    SetVector(alphaThresh.Get(), v, v, v, v);
  }
}
