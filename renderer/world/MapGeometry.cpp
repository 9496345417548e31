// The map part of the render world: its default state, the point-in-area walk and freeing.
#include "renderer/world/MapGeometry.h"

#include "corelib/geometry/Winding.h"
#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "renderer/ModelManager.h"
#include "renderer/model/RenderModel.h"
#include "renderer/trisurf/TriSurface.h"

void R_FreeEnvVolume(envVolume_t* volume) {
  for (int i = 0; i < volume->numSubVolumes; i++) delete[] volume->subVolumes[i].planes;
  delete[] volume->subVolumes;
  delete volume;
}

namespace {

// Frees the list up to (not including) stop.
void FreeEnvVolumes(envVolume_t* list, const envVolume_t* stop) {
  while (list && list != stop) {
    envVolume_t* next = list->next;
    R_FreeEnvVolume(list);
    list = next;
  }
}

void FreePortalSurface(modelSurface_t*& surface) {
  if (!surface) return;
  R_FreeStaticTriSurf(surface->geometry);
  delete surface;
  surface = nullptr;
}

}  // namespace

kyRenderWorldMap::kyRenderWorldMap() : localModels(16), atmosLightProjections(16) { ClearVonoTextureInfo(); }

kyRenderWorldMap::~kyRenderWorldMap() { FreeMapGeometry(); }

int kyRenderWorldMap::AddPortalOcclusionTest(const kyBounds&) { return -1; }

int kyRenderWorldMap::PointInArea(const kyVec3& point) const {
  if (!areaNodes || numAreaNodes <= 0) return -1;
  // Children point only to later nodes (the readers check), so the walk ends.
  int nodeNum = 0;
  while (true) {
    const areaNode_t& node = areaNodes[nodeNum];
    const int child = node.children[node.plane.Distance(point) > 0.0f ? 0 : 1];
    if (child == 0) return -1;
    if (child < 0) {
      const int area = -1 - child;
      if (area >= numPortalAreas) common->Error("kyRenderWorld::PointInArea: area out of range");
      return area;
    }
    if (child >= numAreaNodes) common->Error("kyRenderWorld::PointInArea: node out of range");
    nodeNum = child;
  }
}

void kyRenderWorldMap::SetupDefaultWorld() {
  FreeAreasAndPortals();
  delete[] areaNodes;
  numPortalAreas = 1;
  portalAreas = new worldArea_t[1]();
  areaScreenRect = new kyScreenRect[1]();
  // The single area sees every volume that lies outside all areas.
  portalAreas[0].envVolumes = outsideEnvVolumes;
  connectedAreaNum = 0;
  numAreaNodes = 1;
  areaNodes = new areaNode_t[1]();
  areaNodes[0].plane = kyPlane(0.0f, 0.0f, 0.0f, 1.0f);
  areaNodes[0].children[0] = -1;
  areaNodes[0].children[1] = -1;
}

int kyRenderWorldMap::SetNodeCommonAreas_r(areaNode_t* node) {
  int common[2];
  for (int i = 0; i < 2; i++) {
    const int child = node->children[i];
    common[i] = child <= 0 ? -1 - child : SetNodeCommonAreas_r(&areaNodes[child]);
  }
  if (common[0] == -1) common[0] = common[1];
  if (common[1] == -1) common[1] = common[0];
  node->commonChildrenArea = common[0] == common[1] ? common[0] : -2;
  return node->commonChildrenArea;
}

void kyRenderWorldMap::ClearVonoTextureInfo() {
  Mem_FreeAligned(vonoTextureInfo.points);
  vonoTextureInfo.points = nullptr;
  vonoTextureInfo.bounds = kyBounds(kyVec3(-16385.0f, -16385.0f, -16385.0f), kyVec3(16385.0f, 16385.0f, 16385.0f));
  vonoTextureInfo.numColumns = 0;
  vonoTextureInfo.numRows = 0;
}

void kyRenderWorldMap::FreeAreasAndPortals() {
  for (int i = 0; i < numPortalAreas; i++) {
    worldArea_t& area = portalAreas[i];
    for (areaPortal_t* p = area.portals; p;) {
      areaPortal_t* next = p->next;
      delete p->w;
      delete p;
      p = next;
    }
    // An area's list may end in the outside list, which is freed on its own.
    FreeEnvVolumes(area.envVolumes, outsideEnvVolumes);
  }
  delete[] portalAreas;
  portalAreas = nullptr;
  delete[] areaScreenRect;
  areaScreenRect = nullptr;
  numPortalAreas = 0;
  delete[] doublePortals;
  doublePortals = nullptr;
  numInterAreaPortals = 0;
  delete[] portalFades;
  portalFades = nullptr;
  FreePortalSurface(culledPortalSurface);
  FreePortalSurface(fadedPortalSurface);
}

void kyRenderWorldMap::FreeMapGeometry() {
  FreeAreasAndPortals();
  FreeEnvVolumes(outsideEnvVolumes, nullptr);
  outsideEnvVolumes = nullptr;
  delete[] areaNodes;
  areaNodes = nullptr;
  numAreaNodes = 0;
  delete[] cullSectors;
  cullSectors = nullptr;
  numCullSectors = 0;
  ClearVonoTextureInfo();
  for (kyRenderModel* model : localModels) {
    if (renderModelManager) renderModelManager->RemoveModel(model);
    delete model;
  }
  localModels.Clear();
  for (atmosLightProjection_t* projection : atmosLightProjections) {
    delete[] projection->samples;
    delete projection;
  }
  atmosLightProjections.Clear();
}
