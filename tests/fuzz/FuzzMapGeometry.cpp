// Fuzz entry for the map geometry readers: byte 0 picks the form (even text, odd binary), the rest
// is the file. Any file may fail, but only with the lexer's soft errors or a recoverable error, and
// whatever was read must be walkable and freed without a leak; the world then numbers its areas'
// connections and flows one view through its portals.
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
#include "renderer/RenderSystem.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/model/RenderModel.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/trisurf/TriSurface.h"
#include "renderer/world/MapGeometry.h"
#include "renderer/world/MapGeometryFile.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/frontend/FrontEndTestEnv.h"
#include "tests/support/MapReaderDoubles.h"
#include "tests/support/MemoryFileSystem.h"
#include "tests/support/ModelReaderFuzzHost.h"
#include "tests/support/TestDoubles.h"
#include "tests/support/TestMaterial.h"

namespace {

kyModelReaderFuzzHost host;
kyHeaderVertexCache cache;
kyClientNetworkSystem network;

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

// A view from the origin along +x, 90 degrees each way, through the world's portals.
void FlowOneView(kyRenderWorldLocal& world) {
  static kyFrontEndTestEnv env{{&r_usePortals, &r_singleArea, &r_singleEntity, &r_singleLight, &r_useEntityCulling,
                                &r_useLightCulling, &r_skipSuppress}};
  common = &kyTestEnv::common;
  if (!frameData) R_InitFrameData();
  viewDef_t view;
  view.renderView.fovX = view.renderView.fovY = 90.0f;
  view.renderWorld = &world;
  const kyVec3 origin(0.0f, 0.0f, 0.0f);
  view.viewOrigin = view.initialViewAreaOrigin = origin;
  R_BuildViewMatrix(mat3_identity, origin, view.worldEntity.modelViewMatrix);
  R_MakePerspectiveMatrix(-1, 1, -1, 1, 1, 100000, view.projectionMatrix);
  const float r = 0.70710678f;
  const kyVec3 normals[5] = {{-r, r, 0}, {-r, -r, 0}, {-r, 0, r}, {-r, 0, -r}, {-1, 0, 0}};
  for (int i = 0; i < 5; i++) {
    view.frustum[i].SetNormal(normals[i]);
    view.frustum[i].FitThroughPoint(origin);
  }
  view.numFrustumPlanes = 5;
  view.viewport = kyScreenRect{0, 0, 479, 479, 0.0f, 1.0f};
  view.scissor = view.viewport;
  R_SetCurrentView(&view);
  try {
    world.ResetPortalConnectivity();
    world.GatherViewRefs();
  } catch (const kyException&) {
    // A tree leading to an area the map does not have.
  }
  R_SetCurrentView(nullptr);
  R_ResetFrameData();
}

// A few segments through the tree, and the areas of boxes around them: every walk must end
// inside the nodes the map has.
void TraceThrough(kyRenderWorldLocal& world) {
  const kyVec3 points[5] = {kyVec3(0, 0, 0), kyVec3(1000, 10, -20), kyVec3(-500, 300, 40), kyVec3(20, -800, 900),
                            kyVec3(1e6f, -1e6f, 1e6f)};
  for (int i = 0; i < 5; i++) {
    const kyVec3& a = points[i];
    const kyVec3& b = points[(i + 2) % 5];
    renderTrace_t trace;
    world.FastWorldTrace(trace, a, b);
    if (!(trace.fraction >= 0.0f && trace.fraction <= 1.0f)) __builtin_trap();
    kyBounds box;
    box.Clear();
    box.AddPoint(a);
    box.AddPoint(b);
    int areas[16];
    try {
      const int n = world.BoundsInAreas(box, areas, 16);
      if (n < 0 || n > 16) __builtin_trap();
    } catch (const kyException&) {
      // A tree leading to an area the map does not have.
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || !host.Begin(size)) return 0;
  vertexCache = &cache;
  networkSystem = &network;
  imageManager = nullptr;
  const bool binary = (data[0] & 1) != 0;
  const char* name = binary ? "maps/fuzz.procb" : "maps/fuzz.proc";
  host.files.Clear();
  host.files.AddFile(name, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  kyRenderWorldLocal map;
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
  TraceThrough(map);
  FlowOneView(map);
  return 0;
}
