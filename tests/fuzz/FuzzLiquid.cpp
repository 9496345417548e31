// Fuzz entry for the liquid parameter file: any text may be refused with a warning and the default
// model; whatever loads must step and build its grid at any view time with indexes inside it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/host/Common.h"
#include "renderer/backend/DrawView.h"
#include "renderer/model/RenderModelLiquid.h"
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
  if (!host.Begin(size, size_t{1} << 16)) return 0;
  host.files.Clear();
  host.files.AddFile("models/fuzz.liquid", std::string(reinterpret_cast<const char*>(data), size));
  R_InitTriSurfData();
  {
    kyRenderModelLiquid liquid;
    try {
      liquid.InitFromFile("models/fuzz.liquid");
    } catch (const kyException&) {
      // The parser's own errors end the load.
    }
    kyRenderEntityLocal def;
    viewDef_t view;
    for (int time : {0, 100, 5000, -70, 2000000000}) {
      view.renderView.time = time;
      liquid.InstantiateDynamicModel(&def, &view, 0);
      if (const kyRenderModel* instance = def.dynamicModelCache[0].model) {
        const triSurface_t* tri = instance->Surface(0)->geometry;
        for (int j = 0; j < tri->numIndexes; j++) {
          if (tri->indexes[j] >= tri->numVerts) __builtin_trap();
        }
      }
    }
    delete def.dynamicModelCache[0].model;
    liquid.PurgeModel();
  }
  R_ShutdownTriSurfData();
  return 0;
}
