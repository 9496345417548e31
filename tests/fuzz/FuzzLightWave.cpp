// Fuzz entry for LightWave objects: the bytes as a ".lwo" file read by lwGetObject (LWO2 or LWOB by
// the form's type), every envelope evaluated, then loaded as a static model in both conversions.
// A bad file may only fail the read; whatever loads must index only its own vertexes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "corelib/host/Common.h"
#include "framework/decls/DeclManager.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/model/lwo/LWOModel.h"
#include "renderer/trisurf/TriSurface.h"
#include "tests/support/MapReaderDoubles.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/ModelReaderFuzzHost.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestMaterial.h"

namespace {

kyModelReaderFuzzHost host;

void CheckIndexes(const kyRenderModelStatic& model) {
  for (int s = 0; s < model.NumSurfaces(); s++) {
    const triSurface_t* tri = model.Surface(s)->geometry;
    for (int j = 0; j < tri->numIndexes; j++) {
      if (tri->indexes[j] >= tri->numVerts) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!host.Begin(size)) return 0;
  const char* name = "models/fuzz.lwo";
  host.files.Clear();
  host.files.AddFile(name, std::string(reinterpret_cast<const char*>(data), size));
  uint32_t failID = 0;
  int failPos = 0;
  if (lwoModel_t* obj = lwGetObject(name, 0.5f, &failID, &failPos)) {
    for (const lwoEnvelope_t* env = obj->env; env; env = env->next) {
      for (float t : {-1e9f, -2.5f, 0.0f, 0.75f, 3.0f, 1e7f}) lwEnvelopeValueAt(env, t);
    }
    lwReleaseObject(obj);
  }
  for (bool fast : {false, true}) {
    kyRenderModelStatic model;
    if (fast) {
      model.InitFromFileFast(name);
    } else {
      model.InitFromFile(name);
    }
    CheckIndexes(model);
    model.PurgeModel();
  }
  return 0;
}
