// Fuzz entry for the surface-tree readers: byte 0 picks the reader (0 blend, 1 stamp material,
// 2 road template, 3 one expression, 4 stamp file, 5 Targa source, 6 surface-tree document), the
// rest is its text or file.
// The Targa source reads its header and pages random windows of a picture with a small maximum
// image size; a stamp file or document read is written back. No input may read outside its buffer or hang.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "corelib/Lib.h"
#include "corelib/parse/Lexer.h"
#include "framework/decls/manager/DeclLocal.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"
#include "tools/common/Class.h"
#include "tools/surfacetree/Blend.h"
#include "tools/surfacetree/ExpressionParser.h"
#include "tools/surfacetree/Nodes.h"
#include "tools/surfacetree/StampMaterial.h"
#include "tools/surfacetree/SurfaceTreeManager.h"
#include "tools/surfacetree/TextureTGA.h"
#include "tools/surfacetree/VonoStamp.h"

using namespace zuSurfaceTree;

namespace {

// Pictures are read through the file objects, as members of a pack are.
class kyPackedMemoryFileSystem : public kyMemoryFileSystem {
public:
  bool FileIsInPAK(const char*) override { return true; }
};

kyPackedMemoryFileSystem files;

void ParseDecl(kyDecl* decl, const char* type, const std::string& body) {
  kyDeclLocal record;
  record.name = "fuzz";
  decl->base = &record;
  record.self = decl;
  record.SetText((std::string(type) + " fuzz " + body).c_str());
  try {
    record.ParseLocal();
  } catch (const kyException&) {
  }
}

int16_t Word(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce(&files);
  kyTestEnv::Reset();
  static const bool ended = (zuUtility::zuTypeRegistry::Global().EndStaticRegistration(), true);
  (void)ended;
  if (size == 0) {
    return 0;
  }
  const int kind = data[0] % 7;
  const std::string raw(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string text = raw.substr(0, raw.find('\0'));
  switch (kind) {
    case 0: ParseDecl(new zuDeclBlend, "blend", text); break;
    case 1: ParseDecl(new zuDeclStampMaterial, "stampMaterial", text); break;
    case 2: ParseDecl(new zuRoadTemplate, "roadTemplate", text); break;
    case 3: {
      static const char* const names[4] = {"parm0", "parm1", "parm2", "parm3"};
      zuExpressionParser& parser = zuExpressionParser::GetInstance();
      parser.Reset(names, 4);
      kyLexer src(text.c_str(), static_cast<int>(text.size()), "fuzz", LEXER_SOFT_ERRORS);
      const int result = parser.ParseExpressionPriority(src, 4);
      expProgram_t program;
      parser.CopyProgram(program);
      static const float globals[4] = {1.0f, -2.0f, 0.5f, 1e30f};
      program.globals = globals;
      float* values = new float[static_cast<size_t>(program.numRegisters) + 1];
      zuExpressionParser::EvaluateRegisters(values, program);
      (void)values[result];
      delete[] values;
      program.Free();
      break;
    }
    case 4: {
      files.AddFile("fuzz.vonostamp", text);
      zuVonoStampFile file("fuzz.vonostamp");
      file.Save();
      break;
    }
    case 6: {
      files.AddFile("fuzz.sft", text);
      zuRootNode root;
      root.RunPostCreate();
      root.LoadTree("fuzz.sft", 0);
      root.SaveTree("fuzz.sft");
      break;
    }
    default: {
      if (raw.size() < 16) {
        return 0;
      }
      files.AddFile("fuzz.tga", raw.substr(16));
      zuSurfaceTreeManager::GetInstance().SetMaxImageSize(16);
      zuTextureTGA source("fuzz.tga", 0);
      source.Prepare();
      const uint8_t* r = data + 1;
      for (int i = 0; i < 2; i++, r += 8) {
        source.PageInRect(Word(r), Word(r + 2), Word(r + 4), Word(r + 6), 0, 0);
      }
      const float window[4] = {Word(data + 1) / 4096.0f, Word(data + 3) / 4096.0f, Word(data + 5) / 1024.0f,
                               Word(data + 7) / 1024.0f};
      source.PageInWindow(window, 0, 0);
      zuSurfaceTreeManager::GetInstance().SetMaxImageSize(2048);
    }
  }
  return 0;
}
