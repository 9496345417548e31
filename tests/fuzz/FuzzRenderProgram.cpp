// Fuzz entry for render-program text: byte 0 picks what the rest is. Bit 0 clear: the text of one
// program stage, preprocessed against a fixed set of render bindings and include files (bit 1
// asks for "#line" markers, bit 2 makes the text also the include file "renderprogs/self.inc").
// Bit 0 set: a declaration file of render bindings and render programs (parsed without GL), every
// declaration parsed and listed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "renderer/Image.h"
#include "renderer/programs/DeclRenderBinding.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "renderer/programs/RenderProgramParser.h"
#include "renderer/programs/RenderShader.h"
#include "tests/support/DeclMemoryFiles.h"

namespace {

const char* const bindings =
    "renderProgram prog { }\n"
    "renderBinding color { vector { 1 2 } }\n"
    "renderBinding light { infrequent vector { - 1 } }\n"
    "renderBinding normal { attrib 2 }\n"
    "renderBinding bump { texture { textures/bump } }\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  kyDeclMemoryFiles& files = kyDeclMemoryFiles::Start();
  const int mode = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (mode & 1) {
    files.AddFile("renderprogs/fuzz.rprog", text);
    files.LoadAndParse("renderprogs/fuzz.rprog");
    for (int type : {declManager->GetDeclTypeHandles().renderBinding, declManager->GetDeclTypeHandles().renderProgram}) {
      for (int i = 0; i < declManager->GetNumDecls(type); i++) {
        files.Guard([&] {
          kyDecl* decl = declManager->DeclByIndex(type, i, true);
          decl->List();
          decl->PrintDot();
        });
      }
    }
  } else {
    files.AddFile("renderprogs/bindings.rprog", bindings);
    files.AddFile("renderprogs/common.inc", "$if r_fuzz\n$color\n$else\n$bump $include inner\n$endif\n");
    files.AddFile("renderprogs/inner", "$normal $light");
    files.AddFile("templates/pair.template", "template pair { parameters < a, b > text { a b } }\n");
    files.AddFile("renderprogs/tmpl.inc", "useTemplate pair < $color, 2 >");
    if (mode & 4) {
      files.AddFile("renderprogs/self.inc", text);
    }
    files.LoadAndParse("templates/pair.template");
    files.LoadAndParse("renderprogs/bindings.rprog");
    kyTestEnv::cvars.SetCVarString("r_fuzz", "1");
    kyTestEnv::cvars.SetCVarString("r_level", "3");
    auto* decl = dynamic_cast<zuDeclRenderProgram*>(
        declManager->FindType(declManager->GetDeclTypeHandles().renderProgram, "prog", false));
    zuRenderShaderARB shader;
    zuRenderProgramParser parser;
    kyStr stage(text.c_str());
    files.Guard([&] { parser.Preprocess(decl, &shader, stage, RPP_WARNINGS | (mode & RPP_LINE_MARKERS), 3, "fuzz"); });
  }
  files.Stop();
  imageManager->Shutdown();
  return 0;
}
