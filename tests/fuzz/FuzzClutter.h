// The host both clutter-file fuzz entries run a file through: the test common, a memory file system
// holding the two models the clutter type names, and a declaration double giving that type for
// every clutter-type name and a test material for every material. Whatever loads is drawn once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "framework/decls/manager/DeclLocal.h"
#include "framework/decls/types/DeclSurfaceType.h"
#include "renderer/ModelManager.h"
#include "renderer/backend/DrawView.h"
#include "renderer/model/ModelStuff.h"
#include "renderer/model/StuffCache.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/support/ModelReaderFuzzHost.h"

class kyClutterFuzzDecls : public kyNamedMaterialDecls {
public:
  kyClutterFuzzDecls() {
    handles = kyNamedMaterialDecls::GetDeclTypeHandles();
    handles.material = 1;
    handles.stuffType = 9;
    record.name = "fuzz";
    type = new zuDeclStuffType;  // the record owns it
    type->base = &record;
    record.self = type;
    record.SetText("stuffType fuzz { model models/a.obj model models/b.obj }");
    record.ParseLocal();
  }
  const declTypeHandles_t& GetDeclTypeHandles() override { return handles; }
  kyDecl* FindType(int handle, const char* name, bool makeDefault) override {
    if (handle == handles.stuffType) return type;
    return kyNamedMaterialDecls::FindType(handle, name, makeDefault);
  }
  declTypeHandles_t handles;
  kyDeclLocal record;
  zuDeclStuffType* type = nullptr;
};

struct kyClutterFuzzHost {
  kyModelReaderFuzzHost host;
  std::unique_ptr<kyClutterFuzzDecls> stuffDecls;

  // Loads the file under that name and draws what it holds from one view.
  void Run(const char* name, const uint8_t* data, size_t size) {
    if (!host.Begin(size)) return;
    static bool started = false;
    if (!started) {
      R_InitTriSurfData();
      R_InitStuffCache();
      started = true;
    }
    if (!stuffDecls) stuffDecls = std::make_unique<kyClutterFuzzDecls>();
    declManager = stuffDecls.get();
    host.files.Clear();
    const char* triangle = "usemtl rock\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    host.files.AddFile("models/a.obj", triangle);
    host.files.AddFile("models/b.obj", triangle);
    host.files.AddFile(name, std::string(reinterpret_cast<const char*>(data), size));
    zuRenderModelStuff model;
    try {
      model.InitFromFile("maps/fuzz.clust");
    } catch (const kyException&) {
      // damaged files are engine errors
    }
    viewDef_t view;
    view.renderView.axis[0][0] = view.renderView.axis[1][1] = view.renderView.axis[2][2] = 1.0f;
    for (int i = 0; i < 4; i++) view.frustum[i] = kyPlane(0, 0, 1, -1e9f);
    view.frustum[4] = kyPlane(-1, 0, 0, 0);
    kyRenderEntityLocal def;
    for (int i = 0; i < 3; i++) def.record.axis[i][i] = 1.0f;
    model.InstantiateDynamicModel(&def, &view, 0);
    if (const kyRenderModel* instance = def.dynamicModelCache[0].model) {
      for (int s = 0; s < instance->NumSurfaces(); s++) {
        const triSurface_t* tri = instance->Surface(s)->geometry;
        for (int j = 0; j < tri->numIndexes; j++) {
          if (tri->indexes[j] >= tri->numVerts) __builtin_trap();
        }
      }
    }
    delete def.dynamicModelCache[0].model;
    model.PurgeModel();
    renderModelManager->Shutdown();
  }
};
