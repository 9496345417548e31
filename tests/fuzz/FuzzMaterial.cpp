// Fuzz entry for material declarations: the bytes are the body of one material; a text that does
// not parse is replaced by the default material. Every parsed material is checked for stage and
// register counts its arrays can hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "corelib/Lib.h"
#include "framework/decls/manager/DeclLocal.h"
#include "renderer/Material.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

kyMemoryFileSystem files;

void Check(const kyMaterial& m) {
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
  return 0;
}
