// Area references and the area queries: defs and cull sectors linked into the areas they touch,
// the volume push through the area tree, the portals of an area as the game reads them, and the
// light-by-entity interaction table.
#include <cstring>

#include "corelib/geometry/Box.h"
#include "corelib/geometry/Winding.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/memory/Heap.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/Culling.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/model/RenderModel.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"

// Ties entities, lights, effects and cull sectors to the areas they touch, and uses those ties to
// pair lights with entities. Each areaLink sits on its owner's chain and in a ring of its area, so
// it can be reached from either side. PushVolumeThroughAreas walks the area tree, stamps reached
// areas through viewCount and makes the links; FreeAreaRefs takes an owner's links away again.
// GenerateAllInteractions goes from each light over its areas to their entities, so the links must
// exist before it runs. The interaction table has a column for each entity handle and a row for
// each light handle.
int c_lightReferences = 0;
int c_volumePushes = 0;

extern kyCVar r_generateInteractions;

int R_CountAreaRefs(const areaLink* chain) {
  int n = 0;
  for (; chain; chain = chain->ownerChain) n++;
  return n;
}

namespace {

areaLink* NewLink(kyBlockAlloc<areaLink, 1024, true>& pool, worldArea_t* area) {
  areaLink* ref = pool.Alloc();
  std::memset(ref, 0, sizeof(*ref));
  // The zeroed pointers do not form a ring. A ring of one member points at itself in both
  // directions, so both rings start that way.
  ref->idle = ref->active = areaLink::ringLinks_t{ref, ref};
  ref->area = area;
  return ref;
}

}  // namespace

int kyRenderWorldLocal::NumPortalsInArea(int areaNum) {
  if (areaNum < 0 || areaNum >= numPortalAreas) {
    // The number indexes portalAreas right after this, so the check counts on Error not returning.
    common->Error("kyRenderWorld::NumPortalsInArea: bad areanum %i", areaNum);
  }
  int count = 0;
  for (const areaPortal_t* p = portalAreas[areaNum].portals; p; p = p->next) count++;
  return count;
}

portalInfo_t kyRenderWorldLocal::GetPortal(int areaNum, int portalNum) {
  portalInfo_t info;
  std::memset(&info, 0, sizeof(info));
  if (areaNum < 0 || areaNum >= numPortalAreas) {
    common->Error("kyRenderWorld::GetPortal: areaNum > numAreas");
  }
  const areaPortal_t* portal = portalAreas[areaNum].portals;
  // Portals are counted from 0 in list order. A number past the end runs the walk to null; a
  // negative number would stop at the first portal, which is why it is tested separately below.
  for (int i = 0; portal && i < portalNum; i++) portal = portal->next;
  if (!portal || portalNum < 0) {
    common->Error("kyRenderWorld::GetPortal: portalNum > numPortals");
  }
  info.areas[0] = areaNum;
  info.areas[1] = portal->intoArea;
  info.w = portal->w;
  for (int i = 0; i < 4; i++) info.plane[i] = portal->plane[i];
  const interAreaPortal_t* dp = portal->doublePortal;
  for (int i = 0; i < 3; i++) info.center[i] = dp->center[i];
  info.blockingBits = dp->blockingBits;
  // The position in doublePortals plus one: the entry at index 4 is reported as 5, and no portal
  // is numbered 0.
  info.portalNumber = static_cast<int32_t>(dp - doublePortals) + 1;
  info.portalFlags = dp->flags;
  return info;
}

// Replaces the whole word. Links that already exist are not revised: the outside bit takes effect
// when a light is linked or the outside areas are walked.
void kyRenderWorldLocal::SetAreaPortalFlags(int areaNum, int flags) {
  if (areaNum < 0 || areaNum >= numPortalAreas) {
    common->Error("kyRenderWorld::SetAreaPortalFlags: bad areanum %i", areaNum);
  }
  portalAreas[areaNum].areaPortalFlags = flags;
}

int kyRenderWorldLocal::GetAreaPortalFlags(int areaNum) {
  if (areaNum < 0 || areaNum >= numPortalAreas) {
    common->Error("kyRenderWorld::GetAreaPortalFlags: bad areanum %i", areaNum);
  }
  return portalAreas[areaNum].areaPortalFlags;
}

void kyRenderWorldLocal::SetAreaEntitiesUnlit(int areaNum, bool unlit) {
  if (areaNum < 0 || areaNum >= numPortalAreas) {
    common->Error("kyRenderWorldLocal::SetAreaEntitiesUnlit: bad areanum %i", areaNum);
  }
  portalAreas[areaNum].entitiesUnlit = unlit ? 1 : 0;
}

void kyRenderWorldLocal::AddEntityRefToArea(kyRenderEntityLocal* def, worldArea_t* area) {
  if (!def) {
    common->Error("kyRenderWorldLocal::AddEntityRefToArea: NULL def");
  }
  areaLink* ref = NewLink(areaReferenceAllocator, area);
  c_entityReferences++;
  ref->entity = def;
  ref->ownerChain = def->areaRefs;
  def->areaRefs = ref;
  // Inserting after the ring's last member keeps entities in the order they were added. Lights go
  // in right after the head instead, so the newest light comes first.
  ref->InsertAfter(area->entityRefs.inAreaPrev);
  ref->JoinRingBefore(&areaLink::active, &area->entityRefs);
  def->lastUpdateFrame = renderSystemLocal.GetFrameCount();
  // The area's lights have not met the entity here yet: their next link walks their areas.
  for (areaLink* light = area->lightRefs.inAreaNext; light != &area->lightRefs; light = light->inAreaNext) {
    light->light->interactionsLinkedFrame = -1;
  }
}

// Bit 1 of areaPortalFlags marks an outside area. A light may refuse areas by its flags, and one
// with both flags set is linked nowhere. PushVolumeThroughAreas stamps the area before calling
// this, so a refused area is not tried again in that push.
void kyRenderWorldLocal::LinkLightIntoArea(kyRenderLightLocal* def, worldArea_t* area) {
  const bool outsideArea = (area->areaPortalFlags & (1 << 1)) != 0;
  if ((def->record.flags & LIGHTFLAG_OUTSIDE_AREAS_ONLY) && !outsideArea) return;
  if ((def->record.flags & LIGHTFLAG_INSIDE_AREAS_ONLY) && outsideArea) return;
  areaLink* ref = NewLink(areaReferenceAllocator, area);
  c_lightReferences++;
  ref->light = def;
  ref->ownerChain = def->areaRefs;
  def->areaRefs = ref;
  ref->InsertAfter(&area->lightRefs);
  // Value 1 stands for lights; PushVolumeThroughAreas sets 2 for effects.
  area->mayHoldRefs |= 1;
}

// Neither checks nor sets viewCount, so an area the def is already linked to would get a second
// link. AddRefsToConnectedAreas works the same way.
void kyRenderWorldLocal::AddRefsToOutsideAreas(kyRenderEntityLocal* def, kyRenderLightLocal* light) {
  for (int i = 0; i < numPortalAreas; i++) {
    worldArea_t* area = &portalAreas[i];
    if (!(area->areaPortalFlags & (1 << 1))) continue;
    if (def) AddEntityRefToArea(def, area);
    if (light) LinkLightIntoArea(light, area);
  }
}

void kyRenderWorldLocal::AddRefsToConnectedAreas(const kyVec3& point, kyRenderEntityLocal* def,
                                                 kyRenderLightLocal* light) {
  const int start = PointInArea(point);
  // A point outside the areas links nothing. Otherwise its own area is taken without asking for a
  // connection, and the others must be connected to it.
  if (start < 0) return;
  for (int i = 0; i < numPortalAreas; i++) {
    if (i != start && !AreasAreConnected(start, i, PORTALFLAG_OUTSIDE)) continue;
    if (def) AddEntityRefToArea(def, &portalAreas[i]);
    if (light) LinkLightIntoArea(light, &portalAreas[i]);
  }
}

void kyRenderWorldLocal::PushVolumeThroughAreas(kyRenderEntityLocal* def, kyRenderLightLocal* light,
                                                woRenderEffectLocal* effect, const kyBox& box,
                                                const kyVec3* points, int numPoints) {
  if (!areaNodes || numAreaNodes <= 0) return;
  // The caller advanced the counter once for the def: every push of one def shares the mark, so
  // an area two of its boxes reach is referenced once.
  const int mark = renderSystemLocal.viewCount;
  const bool useCommon = r_useNodeCommonChildren.GetBool();
  // The back child of a straddled plane is walked before the front one; pending front children
  // wait on an explicit stack so a deep tree cannot exhaust the thread's stack.
  int pending[64];
  int numPending = 0;
  kyList<int> deeper;
  // The list takes over once 64 children wait in the array, and goes on taking them until it is
  // empty again. Since the list is emptied first, the child deferred last is still the one resumed
  // first.
  auto defer = [&](int child) {
    if (numPending < 64 && deeper.Num() == 0) {
      pending[numPending++] = child;
    } else {
      deeper.Append(child);
    }
  };
  int child = 0;
  bool atRoot = true;
  while (true) {
    // Child numbers above 0 are nodes, negative ones are areas, with -1 for area 0 and -4 for area
    // 3, and 0 leads nowhere. The root is node 0 itself, so it needs its own flag to be let in.
    if (atRoot || (child > 0 && child < numAreaNodes)) {
      const areaNode_t& node = areaNodes[atRoot ? 0 : child];
      atRoot = false;
      const int common = node.commonChildrenArea;
      if (useCommon && common >= 0 && common < numPortalAreas && portalAreas[common].viewCount == mark) {
        child = 0;  // everything below leads to an area already referenced
      } else {
        const kyVec3 n = node.plane.Normal();
        const float d = node.plane.Distance(box.center);
        const kyVec3& e = box.extents;
        const kyMat3& ax = box.axis;
        // Half the box's extent along the plane normal. An upright box with extents 16, 16, 8 and
        // a plane facing up gives r = 8: at d = 10 the box lies in front, since 10 - 8 is 2, while
        // at d = 5 the range from -3 to 13 straddles the plane.
        const float r = kyMath::Fabs(n * ax[0]) * e[0] + kyMath::Fabs(n * ax[1]) * e[1] + kyMath::Fabs(n * ax[2]) * e[2];
        if (d - r >= 0.0f) {
          child = node.children[0];
        } else if (d + r <= 0.0f) {
          child = node.children[1];
        } else {
          // The box may straddle a plane that the volume itself does not, so the points decide
          // when there are any. Points exactly on the plane count for neither side, and if all lie
          // on it the back child is taken. Without points both children are walked.
          bool front = false, back = false;
          for (int i = 0; i < numPoints; i++) {
            const float pd = node.plane.Distance(points[i]);
            front |= pd > 0.0f;
            back |= pd < 0.0f;
          }
          if (numPoints == 0 || (front && back)) {
            defer(node.children[0]);
            child = node.children[1];
          } else {
            child = node.children[front ? 0 : 1];
          }
        }
        // Goes straight on with the chosen child; pending children are resumed after a path ends.
        continue;
      }
    }
    if (child < 0 && -1 - child < numPortalAreas) {
      worldArea_t* area = &portalAreas[-1 - child];
      // The stamp is set before linking, so other leaves of the tree that lead to the same area
      // add nothing.
      if (area->viewCount != mark) {
        area->viewCount = mark;
        if (def) AddEntityRefToArea(def, area);
        if (light) LinkLightIntoArea(light, area);
        if (effect) {
          areaLink* ref = NewLink(areaReferenceAllocator, area);
          ref->effect = effect;
          ref->ownerChain = effect->areaRefs;
          effect->areaRefs = ref;
          ref->InsertAfter(&area->effectRefs);
          area->mayHoldRefs |= 2;
        }
      }
    }
    if (deeper.Num() > 0) {
      child = deeper[deeper.Num() - 1];
      deeper.RemoveIndex(deeper.Num() - 1);
    } else if (numPending > 0) {
      child = pending[--numPending];
    } else {
      break;
    }
  }
  c_volumePushes++;
}

// The chain is taken by reference and ends null, so the owner keeps no pointer to a freed link.
// The next link is read before its holder is freed.
void kyRenderWorldLocal::FreeAreaRefs(areaLink*& chain) {
  while (areaLink* ref = chain) {
    chain = ref->ownerChain;
    ref->Unlink();
    areaReferenceAllocator.Free(ref);
  }
}

void kyRenderWorldLocal::AddAreaToCullSector(int sector, int areaNum) {
  cullSector_t& cell = cullSectors[sector];
  worldArea_t* area = &portalAreas[areaNum];
  areaLink* ref = NewLink(areaReferenceAllocator, area);
  ref->cullSector = &cell;
  ref->ownerChain = cell.areaLinks;
  cell.areaLinks = ref;
  ref->InsertAfter(area->cullSectorLinks.inAreaPrev);
  // The mask has room for 64 sectors; later ones are recorded by their links alone. The one is 64
  // bits wide because shifting an int would fail for the higher sectors.
  if (sector < 64) area->cullSectorBits |= uint64_t{1} << sector;
}

void kyRenderWorldLocal::RemoveCullSectorRefs(int sector) {
  areaLink*& chain = cullSectors[sector].areaLinks;
  // Every link of the sector goes: none of its areas keeps its bit.
  if (sector < 64) {
    // Runs before the links are freed, since the chain is the one record here of which areas the
    // sector touched.
    for (const areaLink* ref = chain; ref; ref = ref->ownerChain) ref->area->cullSectorBits &= ~(uint64_t{1} << sector);
  }
  FreeAreaRefs(chain);
}

void kyRenderWorldLocal::AddAreaToAllGridCells(int areaNum) {
  for (int i = 0; i < numCullSectors; i++) AddAreaToCullSector(i, areaNum);
}

void kyRenderWorldLocal::FreeInteractionTable() {
  Mem_FreeAligned(interactionTable);
  interactionTable = nullptr;
  interactionTableWidth = interactionTableHeight = 0;
}

// Starts from an empty table: the old one is freed and its entries are not carried over, unlike in
// ResizeInteractionTable. Cleared memory makes each entry null.
void kyRenderWorldLocal::BuildInteractionTable(int width, int height, bool fill) {
  FreeInteractionTable();
  const size_t bytes = static_cast<size_t>(width) * height * sizeof(kyInteraction*);
  interactionTable = static_cast<kyInteraction**>(Mem_ClearedAllocAligned(static_cast<int>(bytes), 16));
  interactionTableWidth = width;
  interactionTableHeight = height;
  common->Printf("interactionTable size: %i bytes\n", static_cast<int>(bytes));
  if (fill) {
    // Interactions are entered here once the world makes them; none exist yet.
    const int count = 0;
    common->Printf("%i interaction take %i bytes\n", count, count * 124);
  }
}

void kyRenderWorldLocal::ResizeInteractionTable(int width, int height) {
  if (width > interactionTableWidth) {
    common->Warning(
        "kyRenderWorldLocal::ResizeInteractionTable: overflowed interactionTableWidth (entities), reallocating");
  } else {
    common->Warning(
        "kyRenderWorldLocal::ResizeInteractionTable: overflowed interactionTableHeight (lights), reallocating");
  }
  const size_t bytes = static_cast<size_t>(width) * height * sizeof(kyInteraction*);
  kyInteraction** table = static_cast<kyInteraction**>(Mem_ClearedAllocAligned(static_cast<int>(bytes), 16));
  // Entries sit at row * width + column, so a new width moves every row but the first and the copy
  // must go row by row. Growing from 300 to 400 columns moves light 2, entity 5 from 605 to 805.
  // Neither size may shrink, or the old rows would not fit.
  for (int row = 0; row < interactionTableHeight; row++) {
    std::memcpy(table + static_cast<size_t>(row) * width, interactionTable + static_cast<size_t>(row) * interactionTableWidth,
                interactionTableWidth * sizeof(kyInteraction*));
  }
  Mem_FreeAligned(interactionTable);
  interactionTable = table;
  interactionTableWidth = width;
  interactionTableHeight = height;
}

namespace {

// The size past `size` that covers `handle`, in whole hundreds.
int CoveringSize(int size, int handle) { return size + (handle - size) / 100 * 100 + 100; }

}  // namespace

// Without a table there is nothing to grow. With 300 columns, handle 300 gives 400 and handle 450
// gives 500, so the handle always falls inside the new width.
void kyRenderWorldLocal::CoverEntityHandle(int handle) {
  if (interactionTable && handle >= interactionTableWidth) {
    ResizeInteractionTable(CoveringSize(interactionTableWidth, handle), interactionTableHeight);
  }
}

void kyRenderWorldLocal::CoverLightHandle(int handle) {
  if (interactionTable && handle >= interactionTableHeight) {
    ResizeInteractionTable(interactionTableWidth, CoveringSize(interactionTableHeight, handle));
  }
}

void kyRenderWorldLocal::CreateLightDefInteractions(kyRenderLightLocal* light) {
  if (!light->lightMaterial) return;
  for (const areaLink* ref = light->areaRefs; ref; ref = ref->ownerChain) {
    const worldArea_t* area = ref->area;
    for (const areaLink* e = area->entityRefs.inAreaNext; e != &area->entityRefs; e = e->inAreaNext) {
      kyRenderEntityLocal* entity = e->entity;
      // A callback asks the game for a model the view needs: with no view, the first view that
      // meets the pair builds it.
      kyRenderModel* model = entity->record.model;
      if (!model || entity->record.callback) continue;
      // A pair that shares several areas is met once in each of them; after the first meeting the
      // interaction is found here and not made twice.
      if (R_FindInteraction(entity, light)) continue;
      // Sharing an area does not mean the light reaches the entity, so bounds outside the light's
      // six frustum planes are skipped before any model is built.
      if (R_CullLocalBox(entity->areaBounds, entity->localToWorld, 6, light->frustumPlanes)) continue;
      // A dynamic model is built from this frame's instance, stamped as a view would stamp it, so
      // that a later frame's instance builds the pair again.
      if (model->IsDynamicModel() != DM_STATIC) model = R_EntityDefDynamicModel(entity);
      if (!model) continue;
      kyInteraction* inter = kyInteraction::AllocAndLink(entity, light);
      inter->CreateInteraction(model);
      inter->dynamicModelFrameCount = entity->dynamicModelCache[R_FrameDataSet()].frameCount;
    }
  }
}

void kyRenderWorldLocal::GenerateAllInteractions() {
  // Leaves before generateAllInteractionsCalled is touched, so a call without a running renderer
  // does not count as done.
  if (!renderSystemLocal.IsOpenGLRunning()) return;
  if (r_generateInteractions.GetBool()) {
    const int start = sys->Milliseconds();
    // False while the pairs are being made and true at the end, which is also reached when
    // r_generateInteractions is off.
    generateAllInteractionsCalled = false;
    renderSystemLocal.staticAllocCount = 0;
    // No view: every light triangle waits for the first view that sees its surface.
    R_SetCurrentView(nullptr);
    for (kyRenderLightLocal* light : lightDefs) {
      if (light) CreateLightDefInteractions(light);
    }
    memoryStats_t stats;
    Mem_GetStats(stats);
    common->Printf("kyRenderWorld::GenerateAllInteractions, msec = %i, staticAllocCount = %i.\n",
                   sys->Milliseconds() - start, stats.num);
  }
  if (r_useInteractionTable.GetBool()) {
    // The 200 spare rows and columns let that many new handles appear before CoverEntityHandle or
    // CoverLightHandle has to reallocate the table.
    BuildInteractionTable(entityDefs.Num() + 200, lightDefs.Num() + 200, true);
  }
  generateAllInteractionsCalled = true;
}
