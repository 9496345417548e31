// Fuzz entry for material declarations: the bytes are the body of one material; a text that does
// not parse is replaced by the default material. The body is read twice: alone, and among render
// bindings, programs and tables, so that stage bindings, colours, texture matrices and images are
// read for real. Every parsed material is checked for stage, register and binding counts its
// arrays can hold, and its stages are set up as the back end would before drawing them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "framework/decls/manager/DeclLocal.h"
#include "renderer/Material.h"
#include "renderer/Image.h"
#include "tests/support/DeclMemoryFiles.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

kyMemoryFileSystem files;

const char* const declarations =
    "renderBinding map { texture { _default } }\n"
    "renderBinding diffuseMap { texture { diffuse _default } }\n"
    "renderBinding bumpMap { texture { local _flat } }\n"
    "renderBinding specularMap { texture { specular _black } }\n"
    "renderBinding bumpDetailMap { texture { _default } }\n"
    "renderBinding diffuseColor { vector { 1 } }\n"
    "renderBinding specularColor { vector { 1 } }\n"
    "renderBinding diffuseMatrix_s { vector { 1 0 0 0 } }\n"
    "renderBinding diffuseMatrix_t { vector { 0 1 0 0 } }\n"
    "renderBinding warp_s { vector { 1 0 0 0 } }\n"
    "renderBinding warp_t { vector { 0 1 0 0 } }\n"
    "renderBinding colorModulate { vector { 0 } }\n"
    "renderBinding colorAdd { vector { 0 } }\n"
    "renderBinding alphaThresh { vector { 0 } }\n"
    "renderBinding v { vector { 0 } }\n"
    "renderBinding a { attrib 1 }\n"
    "renderProgram trivialWithTextureMatrix { }\n"
    "renderProgram interaction/basic { interaction }\n"
    "renderProgram interaction/basic_alphatest { interaction }\n"
    "renderProgram depthOnly { }\n"
    "renderProgram depthAlpha { }\n"
    "renderProgram amb { ambientVersion depthOnly }\n";
const char* const tables = "table sinTable { { 0, 1, 0, -1 } }\ntable cosTable { { 1, 0, -1, 0 } }\n";

void Check(const kyMaterial& m, bool drawn = false) {
  if (m.numStages < 0 || m.numStages > MAX_MATERIAL_STAGES || (m.numStages > 0) != (m.stages != nullptr) ||
      m.numRegisters < 0 || m.numRegisters > MAX_EXPRESSION_REGISTERS || m.parseScratch != nullptr) {
    std::abort();
  }
  for (int i = 0; i < m.numStages; i++) {
    const materialStage& stage = m.stages[i];
    if (stage.conditionRegister < 0 || stage.conditionRegister >= m.numRegisters || stage.cullFace < 0 ||
        stage.cullFace > 2) {
      std::abort();
    }
  }
  m.GetFirstImageWidth();
  if (!drawn || m.GetState() != DS_PARSED) {
    return;
  }
  std::vector<float> registers(static_cast<size_t>(m.GetNumRegisters()));
  R_EvaluateExpression(&m, registers.data(), nullptr, 1.0f, nullptr, nullptr, 0);
  for (int i = 0; i < m.numStages; i++) {
    const materialStage& stage = m.stages[i];
    if (stage.numTextures > MAX_STAGE_TEXTURES || stage.numVectors > MAX_STAGE_VECTORS ||
        stage.numTextureMatrices > MAX_STAGE_TEXTUREMATRICES) {
      std::abort();
    }
    RB_SetupStageBindings(&stage, registers.data(), 1.0f);
  }
}

// The body among declared bindings, programs and tables.
void ParseDeclared(const std::string& body) {
  static kyDeclMemoryFiles declared;
  declared.Clear();
  kyFileSystem* const libraryFiles = kyLib::fileSystem;
  kyDeclMemoryFiles::Restart(declared, false);
  declared.AddFile("renderprogs/fuzz.rprog", declarations);
  declared.AddFile("materials/fuzz.mtr", std::string(tables) + "material fuzz " + body + "\n");
  declared.LoadAndParse("renderprogs/fuzz.rprog");
  declared.LoadAndParse("materials/fuzz.mtr");
  declared.Guard([&] {
    auto* m = dynamic_cast<kyMaterial*>(
        declManager->FindType(declManager->GetDeclTypeHandles().material, "fuzz", false));
    if (m) Check(*m, true);
  });
  declared.Stop();
  imageManager->Shutdown();
  kyLib::fileSystem = libraryFiles;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce(&files);
  kyTestEnv::Reset();
  std::string body(reinterpret_cast<const char*>(data), size);
  body = body.substr(0, body.find('\0'));
  const std::string text = "material fuzz " + body;
  kyDeclLocal record;
  record.name = "fuzz";
  kyMaterial* material = new kyMaterial();
  material->base = &record;
  record.self = material;
  record.SetText(text.c_str());
  try {
    record.ParseLocal();
    Check(*material);
    // A second parse starts from the reset state and frees the first one's arrays.
    record.ParseLocal();
    Check(*material);
  } catch (const kyException&) {
  }
  ParseDeclared(body);
  return 0;
}
