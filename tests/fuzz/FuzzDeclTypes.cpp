// Fuzz entry for the declaration types' parsers (the sheet editor's "preferences" string maps too):
// byte 0 picks the type, the rest is the text of one declaration. Figures, atmospheres and ambient cube maps are also written and their output
// parsed again (figures evaluated first); tables are looked up, surface-type maps asked for points.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/File.h"
#include "framework/decls/manager/DeclLocal.h"
#include "framework/decls/types/DeclAF.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "framework/decls/types/DeclAtmosphere.h"
#include "framework/decls/types/DeclDecal.h"
#include "framework/decls/types/DeclEntityDef.h"
#include "framework/decls/types/DeclImposter.h"
#include "framework/decls/types/DeclModelExport.h"
#include "framework/decls/types/DeclSkin.h"
#include "framework/decls/types/DeclSurfaceType.h"
#include "framework/decls/types/DeclSurfaceTypeMap.h"
#include "framework/decls/types/DeclTable.h"
#include "tests/support/MemoryFileSystem.h"
#include "tools/sheetkit/DeclStringMap.h"
#include "tests/support/TestDoubles.h"

namespace {

// Turns one input into the text of a declaration, parses it as the type picked by the first byte,
// then calls whatever further operations that type has. ParseOne builds the declaration and hands
// it to a check only when parsing raised nothing. For types that can be written out, the check
// passes the output to ParseOne again with an empty check, so the recursion stops after one round
// trip.
kyMemoryFileSystem files;

kyDecl* NewDecl(int kind) {
  switch (kind) {
    case 0: return new kyDeclTable();
    case 1: return new kyDeclSkin();
    case 2: return new kyDeclEntityDef();
    case 3: return new kyDeclAF();
    case 4: return new zuDeclStuffType();
    case 5: return new zuDeclDecal();
    case 6: return new zuDeclSurfaceType();
    case 7: return new zuDeclImposter();
    case 8: return new zuDeclImposterGenerator();
    case 9: return new zuDeclModelExport();
    case 10: return new zuDeclSurfaceTypeMap();
    case 11: return new zuDeclAtmosphere();
    case 12: return new zuDeclAmbientCubeMap();
    default: return new zuDeclStringMap();
  }
}

// Stands in for a model's joints when a figure is evaluated. The first character of the name
// becomes the x origin, so "arm" gives (97, 1, -2); names starting with 'x' report failure,
// although origin and axis are set by then.
bool JointOf(void*, const kyJointMat*, const char* name, kyVec3& origin, kyMat3& axis) {
  origin.Set(static_cast<float>(name[0]), 1.0f, -2.0f);
  axis.Identity();
  return name[0] != 'x';
}

// Parses text into a fresh declaration of that kind; errors of the text end the parse.
template <class Check>
void ParseOne(int kind, const std::string& text, Check check) {
  kyDeclLocal record;
  record.name = "fuzz";
  kyDecl* decl = NewDecl(kind);
  // Record and declaration must point at each other before the text is set and parsed.
  decl->base = &record;
  record.self = decl;
  record.SetText(text.c_str());
  // The check runs inside the try as well, so a kyException raised while evaluating or writing
  // ends this declaration quietly too; other exception types escape.
  try {
    record.ParseLocal();
    check(decl);
  } catch (const kyException&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce(&files);
  kyTestEnv::Reset();
  if (size == 0) {
    return 0;
  }
  // Must match NewDecl: 0 to 12 have their own case and 13 falls to its default. A first byte of
  // 27 gives 13, the string map.
  const int kind = data[0] % 14;
  std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  // SetText gets a C string, so the body ends at its first NUL; without one, find returns npos and
  // substr keeps everything.
  body = body.substr(0, body.find('\0'));
  ParseOne(kind, "decl fuzz " + body, [kind](kyDecl* decl) {
    if (auto* table = dynamic_cast<kyDeclTable*>(decl)) {
      for (float index : {-3.5f, 0.0f, 0.3f, 1.0f, 1e9f}) {
        table->TableLookup(index);
      }
    }
    if (auto* af = dynamic_cast<kyDeclAF*>(decl)) {
      af->EvaluateVectors(JointOf, nullptr, nullptr);
      if (af->WriteText()) {
        // One byte more than the reported length leaves room for a terminator, which the resize
        // drops before the text is parsed again.
        std::string written(static_cast<size_t>(af->GetTextLength()) + 1, '\0');
        af->GetText(&written[0]);
        written.resize(written.size() - 1);
        ParseOne(kind, written, [](kyDecl*) {});
      }
    }
    if (auto* map = dynamic_cast<zuDeclSurfaceTypeMap*>(decl)) {
      float colour[3];
      // The points run from (-1, 2) through (0.5, 0.5) to (2, -1), so lookups fall inside and
      // outside the unit square.
      for (float s : {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f}) {
        const float point[2] = {s, 1.0f - s};
        map->GetSurfaceType(point, colour);
      }
    }
    if (auto* atmosphere = dynamic_cast<zuDeclAtmosphere*>(decl)) {
      kyFile_Memory out("fuzz");
      atmosphere->Write(&out);
      // An empty literal replaces a null data pointer, from which std::string must not be built.
      ParseOne(kind, std::string(out.GetDataPtr() ? out.GetDataPtr() : "", out.Length()), [](kyDecl*) {});
    }
    if (auto* cubeMap = dynamic_cast<zuDeclAmbientCubeMap*>(decl)) {
      kyFile_Memory out("fuzz");
      cubeMap->WriteText(&out);
      unsigned char strip[zuDeclAmbientCubeMap::GRADIENT_SIZE * 4];
      cubeMap->ComputeGradient(strip);
      ParseOne(kind, std::string(out.GetDataPtr() ? out.GetDataPtr() : "", out.Length()), [](kyDecl*) {});
    }
  });
  return 0;
}
