// Fuzz entry for the trace-model file form: no input may make the reader, or the queries run on
// what it accepted, read or write outside the model's arrays. Accepted models are written back and
// read again.
#include <cstddef>
#include <cstdint>

#include "corelib/Lib.h"
#include "corelib/geometry/TraceModel.h"
#include "corelib/host/File.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"

namespace {

kyMemoryFileSystem files;

const kyMaterial* FindMaterial(const char* name) { return name[0] ? reinterpret_cast<const kyMaterial*>(1) : nullptr; }
const char* MaterialName(const kyMaterial*) { return "material"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kyTestEnv::BindLibraryOnce(&files);
  kyTestEnv::Reset();
  kyFile_Memory in("fuzz.trm", reinterpret_cast<const char*>(data), static_cast<int>(size));
  kyTraceModel trm;
  if (!trm.Read(&in, FindMaterial)) {
    return 0;
  }
  int sil[MAX_TRACEMODEL_EDGES];
  trm.GetSilhouetteEdgesForDirection(kyVec3(1, 0.5f, 0.25f), sil);
  trm.GetSilhouetteEdgesFromOrigin(kyVec3(0, 0, 0), sil);
  trm.IsClosedSurface();
  trm.ArePolygonsPlanar();
  for (int i = -1; i <= trm.numPolys; i++) {
    trm.GetPolygonArea(i);
  }
  float mass;
  kyVec3 center;
  kyMat3 inertia;
  trm.GetMassProperties(1.0f, mass, center, inertia);
  trm.GenerateEdgeNormals();
  trm.TestConvexity();
  trm.Rotate(kyMat3(0, 1, 0, -1, 0, 0, 0, 0, 1));
  trm.Shrink(0.1f);
  trm.ClearUnused();

  kyFile_Memory out("again.trm");
  trm.Write(&out, MaterialName);
  kyFile_Memory again("again.trm", out.GetDataPtr(), out.Length());
  kyTraceModel back;
  if (!back.Read(&again, FindMaterial)) {
    kyLib::Error("a written trace model did not read back");
  }
  return 0;
}
