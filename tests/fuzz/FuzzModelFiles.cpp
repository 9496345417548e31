// Fuzz entry for the model file readers, the surface-type maps and the model records of render
// demos: byte 0 picks the form, the rest is the file. Any file may fail, but only with a warning
// and the default box (or a failed map); whatever loads must index only its own vertexes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "corelib/host/Common.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclSurfaceType.h"
#include "framework/demo/DemoFile.h"
#include "renderer/SurfaceTypeMapManager.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/support/MapReaderDoubles.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestMaterial.h"

namespace {

// Surface types for the names a map's seeds use; every other name is a material.
struct fuzzSurfaceType : zuDeclSurfaceType {
  fuzzSurfaceType() { base = &record; }
  kyDeclLocal record;
};

class fuzzDecls : public kyNamedMaterialDecls {
public:
  kyDecl* FindType(int type, const char* name, bool makeDefault) override {
    if (strcmp(name, "metal") == 0) return &metal;
    if (strcmp(name, "grass") == 0) return &grass;
    return kyNamedMaterialDecls::FindType(type, name, makeDefault);
  }
  fuzzSurfaceType metal, grass;
};

kyMemoryFileSystem files;
fuzzDecls decls;

// File names by form; the first byte of the input picks one.
const char* const names[] = {"models/fuzz.modelb", "models/fuzz.obj",  "models/fuzz.model", "models/fuzz.surface",
                             "models/fuzz.flt",    "models/fuzz.proc", "textures/fuzz.stm", "demos/fuzz.demo"};

void CheckIndexes(const kyRenderModelStatic& model) {
  for (int s = 0; s < model.NumSurfaces(); s++) {
    const triSurface_t* tri = model.Surface(s)->geometry;
    for (int j = 0; j < tri->numIndexes; j++) {
      if (tri->indexes[j] >= tri->numVerts) __builtin_trap();
    }
  }
}

// Every lookup of a loaded map must name one of its types.
void FuzzSurfaceTypeMap() {
  zuSurfaceTypeMap* map = surfaceTypeMapManager->FindSurfaceTypeMap("textures/fuzz", false);
  if (map) {
    for (float s : {-1e-9f, 0.0f, 0.5f, 0.999f, 3.25f}) {
      const float st[2] = {s, 1.0f - s};
      float colour[3];
      const zuDeclSurfaceType* type = map->GetSurfaceType(st, colour);
      if (map->cells && type != &decls.metal && type != &decls.grass) __builtin_trap();
    }
  }
  surfaceTypeMapManager->PurgeAll();
}

// A demo holding one model record, read past its channel and command numbers.
void FuzzDemoModel(kyRenderModelStatic& model) {
  kyDemoFile demo;
  if (!demo.OpenForReading(names[7])) return;
  int channel = 0, command = 0;
  try {
    demo.ReadInt(channel);
    demo.ReadInt(command);
    model.ReadFromDemoFile(&demo);
  } catch (const kyException&) {
    // The demo's own read errors end its playback.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce(&files);
  kyTestEnv::Reset();
  if (size < 1 || size > (1 << 20)) {
    return 0;
  }
  common = &kyTestEnv::common;
  fileSystem = &files;
  declManager = &decls;
  const int form = data[0] % static_cast<int>(sizeof(names) / sizeof(names[0]));
  files.Clear();
  files.AddFile(names[form], std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  if (form == 6) {
    FuzzSurfaceTypeMap();
    return 0;
  }
  kyRenderModelStatic model;
  if (form == 7) {
    FuzzDemoModel(model);
  } else {
    try {
      model.InitFromFile(names[form]);
    } catch (const kyException&) {
      // Bad indexes are engine errors; the model is left as the default box.
    }
  }
  CheckIndexes(model);
  model.PurgeModel();
  return 0;
}
