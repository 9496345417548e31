// Fuzz entry for the map geometry readers: byte 0 picks the form (even text, odd binary), the rest
// is the file. Any file may fail, but only with the lexer's soft errors or a recoverable error, and
// whatever was read must be walkable and freed without a leak.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "corelib/Lib.h"
#include "corelib/geometry/Winding.h"
#include "corelib/host/Common.h"
#include "framework/decls/DeclManager.h"
#include "network/NetworkSystem.h"
#include "renderer/Image.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/model/RenderModel.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/MapGeometry.h"
#include "renderer/world/MapGeometryFile.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestMaterial.h"

namespace {

class FuzzDecls : public kyDeclManager {
public:
  void Init() override {}
  void Shutdown() override {}
  kyDecl* FindType(int, const char* name, bool) override {
    std::unique_ptr<kyTestMaterial>& m = materials[name];
    if (!m) m = std::make_unique<kyTestMaterial>(name);
    return m.get();
  }
  std::map<std::string, std::unique_ptr<kyTestMaterial>> materials;
};

// Hands out headers without touching GL.
class FuzzCache : public kyVertexCache {
public:
  void AllocTagged(const void*, int, vertCache_t** handle, const char*, int, bool, int) override {
    *handle = &block;
  }
  void UnbindVertex() override {}
  vertCache_t block = {};
};

class FuzzNetwork : public kyNetworkSystem {
public:
  bool IsDedicated() const override { return false; }
};

kyMemoryFileSystem files;
FuzzDecls decls;
FuzzCache cache;
FuzzNetwork network;

// Touches everything the readers built, so a bad pointer shows here rather than in a later frame.
void Walk(const kyRenderWorldMap& map) {
  for (int i = 0; i < map.numPortalAreas; i++) {
    for (const areaPortal_t* p = map.portalAreas[i].portals; p; p = p->next) {
      if (p->intoArea < 0 || p->intoArea >= map.numPortalAreas || p->w->GetNumPoints() < 3) __builtin_trap();
    }
  }
  for (const kyRenderModel* model : map.localModels) {
    for (int s = 0; s < model->NumSurfaces(); s++) {
      const triSurface_t* tri = model->Surface(s)->geometry;
      for (int j = 0; j < tri->numIndexes; j++) {
        if (tri->indexes[j] >= tri->numVerts) __builtin_trap();
      }
    }
  }
  try {
    for (int i = 0; i < map.numAreaNodes; i++) map.PointInArea(map.areaNodes[i].plane.Normal());
  } catch (const kyException&) {
    // A tree leading to an area the map does not have.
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
  vertexCache = &cache;
  networkSystem = &network;
  imageManager = nullptr;
  const bool binary = (data[0] & 1) != 0;
  const char* name = binary ? "maps/fuzz.procb" : "maps/fuzz.proc";
  files.Clear();
  files.AddFile(name, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  kyRenderWorldMap map;
  try {
    if (binary) {
      R_ParseProcFile_Binary(&map, name);
    } else {
      map.ParseProcFile(name);
    }
  } catch (const kyException&) {
    // A bad file ends its load here; what was read stays with the map until it is freed.
  }
  Walk(map);
  return 0;
}
