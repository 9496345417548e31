// Fuzz entry for the model file readers: byte 0 picks the form, the rest is the file. Any file may
// fail, but only with a warning and the default box; whatever loads must index only its own
// vertexes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/host/Common.h"
#include "framework/decls/DeclManager.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/support/MapReaderDoubles.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestMaterial.h"

namespace {

kyMemoryFileSystem files;
kyNamedMaterialDecls decls;

// Model names by form; the first byte of the input picks one.
const char* const names[] = {"models/fuzz.modelb", "models/fuzz.obj",     "models/fuzz.model",
                             "models/fuzz.surface", "models/fuzz.flt", "models/fuzz.proc"};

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
  const char* name = names[data[0] % (sizeof(names) / sizeof(names[0]))];
  files.Clear();
  files.AddFile(name, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  kyRenderModelStatic model;
  try {
    model.InitFromFile(name);
  } catch (const kyException&) {
    // Bad indexes are engine errors; the model is left as the default box.
  }
  for (int s = 0; s < model.NumSurfaces(); s++) {
    const triSurface_t* tri = model.Surface(s)->geometry;
    for (int j = 0; j < tri->numIndexes; j++) {
      if (tri->indexes[j] >= tri->numVerts) __builtin_trap();
    }
  }
  model.PurgeModel();
  return 0;
}
