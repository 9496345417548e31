// Fuzz entry for the vertex-animated model reader: any file may fail with a warning or an engine
// error; whatever loads must instantiate at any frame numbers with indexes inside its vertexes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/host/Common.h"
#include "renderer/model/RenderModelMD3.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/support/MapReaderDoubles.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/ModelReaderFuzzHost.h"
#include "tests/support/TestDoubles.h"

namespace {

kyModelReaderFuzzHost host;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!host.Begin(size)) return 0;
  host.files.Clear();
  host.files.AddFile("models/fuzz.md3", std::string(reinterpret_cast<const char*>(data), size));
  kyRenderModelMD3 model;
  try {
    model.InitFromFile("models/fuzz.md3");
  } catch (const kyException&) {
    // Too many vertexes or triangles on a surface is an engine error.
  }
  kyRenderEntityLocal def;
  for (float frame : {0.0f, 1.5f, -3.0f, 1e9f}) {
    def.record.shaderParms[8] = frame;
    def.record.shaderParms[9] = 7.0f - frame;
    def.record.shaderParms[10] = 0.5f;
    model.InstantiateDynamicModel(&def, nullptr, 0);
    const kyRenderModel* instance = def.dynamicModelCache[0].model;
    for (int s = 0; s < instance->NumSurfaces(); s++) {
      const triSurface_t* tri = instance->Surface(s)->geometry;
      for (int j = 0; j < tri->numIndexes; j++) {
        if (tri->indexes[j] >= tri->numVerts) __builtin_trap();
      }
    }
  }
  (void)model.Bounds(&def.record);
  delete def.dynamicModelCache[0].model;
  model.PurgeModel();
  return 0;
}
