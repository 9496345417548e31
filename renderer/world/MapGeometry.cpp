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

int kyRenderWorldMap::BoundsInAreas(const kyBounds& inBounds, int* areas, int maxAreas) const {
  kyBounds bounds = inBounds;
  // A huge box would reach every leaf; only its middle is searched in x and y.
  for (int axis = 0; axis < 2; axis++) {
    if (bounds[1][axis] - bounds[0][axis] >= 10000.0f) {
      const float centre = (bounds[0][axis] + bounds[1][axis]) * 0.5f;
      bounds[0][axis] = centre - 10000.0f;
      bounds[1][axis] = centre + 10000.0f;
    }
  }
  if (!areaNodes || numAreaNodes <= 0 || maxAreas <= 0) return 0;
  // Depth first, the back child of a crossed plane before its front child: the front children
  // wait on a stack, inline while shallow (children name later nodes, so it stays bounded).
  int pending[64];
  int numPending = 0;
  kyList<int> deeper;
  // The child to go on with from a node.
  auto step = [&](int nodeNum) {
    const areaNode_t& node = areaNodes[nodeNum];
    const int side = bounds.PlaneSide(node.plane, 0.1f);
    if (side == kyPlane::SIDE_FRONT) return node.children[0];
    if (side == kyPlane::SIDE_BACK) return node.children[1];
    if (numPending < 64 && deeper.Num() == 0) {
      pending[numPending++] = node.children[0];
    } else {
      deeper.Append(node.children[0]);
    }
    return node.children[1];
  };
  int count = 0;
  int child = step(0);
  while (true) {
    if (child > 0 && child < numAreaNodes) {
      child = step(child);
      continue;
    }
    if (child < 0 && -1 - child < numPortalAreas) {
      const int area = -1 - child;
      int i = 0;
      while (i < count && areas[i] != area) i++;
      if (i == count) {
        areas[count++] = area;
        if (count == maxAreas) return count;
      }
    }
    // A leaf or a solid child ends the branch; go on with the latest front child waiting.
    if (deeper.Num() > 0) {
      child = deeper[deeper.Num() - 1];
      deeper.RemoveIndex(deeper.Num() - 1);
    } else if (numPending > 0) {
      child = pending[--numPending];
    } else {
      return count;
    }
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
  areaExits.clear();
  areaExitStart.clear();
}

void kyRenderWorldMap::BuildAreaExits() {
  areaExits.clear();
  areaExitStart.assign(static_cast<size_t>(numPortalAreas) + 1, 0);
  for (int i = 0; i < numPortalAreas; i++) {
    areaExitStart[i] = static_cast<int32_t>(areaExits.size());
    for (const areaPortal_t* p = portalAreas[i].portals; p; p = p->next) {
      areaExits.push_back(
          areaExit_t{p->plane, p, p->intoArea, static_cast<int32_t>(p->doublePortal - doublePortals)});
    }
  }
  areaExitStart[numPortalAreas] = static_cast<int32_t>(areaExits.size());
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
