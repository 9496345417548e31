// Fuzz entry for ASE text: the bytes parsed as an ASE file and converted into a static model. A bad
// text may only raise an engine error (the model is then the default box); whatever converts must
// index only its own vertexes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/host/Common.h"
#include "framework/decls/DeclManager.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/model/ase/ASEModel.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/support/MapReaderDoubles.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/ModelReaderFuzzHost.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestMaterial.h"

namespace {

kyModelReaderFuzzHost host;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!host.Begin(size)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  kyRenderModelStatic model;
  model.InitEmpty("models/fuzz.ase");
  aseFile_t* ase = nullptr;
  try {
    ase = ASE_ParseText(text.c_str(), static_cast<int>(text.size()), false);
    model.ConvertASEToModelSurfaces(ase);
    model.FinishSurfaces(true, true, true);
  } catch (const kyException&) {
    // Malformed text and bad indexes are engine errors.
  }
  ASE_FreeFile(ase);
  for (int s = 0; s < model.NumSurfaces(); s++) {
    const triSurface_t* tri = model.Surface(s)->geometry;
    for (int j = 0; tri && j < tri->numIndexes; j++) {
      if (tri->indexes[j] >= tri->numVerts) __builtin_trap();
    }
  }
  model.PurgeModel();
  return 0;
}
