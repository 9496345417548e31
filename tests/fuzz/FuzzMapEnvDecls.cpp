// Fuzz entry for the map-environment declarations: byte 0 picks surface-type map, atmosphere or
// ambient cube map, the rest is the text of one declaration. Atmospheres and ambient cube maps are
// also written out and the output parsed again; maps are asked for the surface type of a few points.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/Lib.h"
#include "corelib/host/File.h"
#include "framework/decls/manager/DeclLocal.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "framework/decls/types/DeclAtmosphere.h"
#include "framework/decls/types/DeclSurfaceTypeMap.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

kyMemoryFileSystem files;

kyDecl* NewDecl(int kind) {
  switch (kind) {
    case 0: return new zuDeclSurfaceTypeMap();
    case 1: return new zuDeclAtmosphere();
    default: return new zuDeclAmbientCubeMap();
  }
}

// Parses text into a fresh declaration of that kind; errors of the text end the parse.
template <class Check>
void ParseOne(int kind, const std::string& text, Check check) {
  kyDeclLocal record;
  record.name = "fuzz";
  kyDecl* decl = NewDecl(kind);
  decl->base = &record;
  record.self = decl;
  record.SetText(text.c_str());
  try {
    record.ParseLocal();
    check(decl);
  } catch (const kyException&) {
  }
}

std::string Written(kyFile_Memory& f) { return std::string(f.GetDataPtr() ? f.GetDataPtr() : "", f.Length()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce(&files);
  kyTestEnv::Reset();
  if (size == 0) {
    return 0;
  }
  const int kind = data[0] % 3;
  std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  body = body.substr(0, body.find('\0'));
  ParseOne(kind, "decl fuzz " + body, [kind](kyDecl* decl) {
    if (auto* map = dynamic_cast<zuDeclSurfaceTypeMap*>(decl)) {
      float colour[3];
      for (float s : {-1.0f, 0.0f, 0.5f, 1.0f, 2.0f}) {
        const float point[2] = {s, 1.0f - s};
        map->GetSurfaceType(point, colour);
      }
    }
    if (auto* atmosphere = dynamic_cast<zuDeclAtmosphere*>(decl)) {
      kyFile_Memory out("fuzz");
      atmosphere->Write(&out);
      ParseOne(kind, Written(out), [](kyDecl*) {});
    }
    if (auto* cubeMap = dynamic_cast<zuDeclAmbientCubeMap*>(decl)) {
      kyFile_Memory out("fuzz");
      cubeMap->WriteText(&out);
      unsigned char strip[zuDeclAmbientCubeMap::GRADIENT_SIZE * 4];
      cubeMap->ComputeGradient(strip);
      ParseOne(kind, Written(out), [](kyDecl*) {});
    }
    (void)kind;
  });
  return 0;
}
