// Loading a map into the render world and freeing it: the geometry file, the default world, the
// area entities and the cull-sector grid.
#include <cstdio>

#include "corelib/host/Common.h"
#include "corelib/host/FileSystem.h"
#include "framework/session/Session.h"
#include "renderer/ModelManager.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/model/ImposterGeometry.h"
#include "renderer/model/RenderModel.h"
#include "renderer/model/RenderModelCheapDecal.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/MapGeometryFile.h"
#include "renderer/world/RenderDemo.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// The file's length, with its time stamp (-1 when the file system gives none); -1 when missing.
int FileStamp(const kyStr& fileName, int& timeStamp) {
  unsigned int stamp = 0xFFFFFFFFu;
  // The buffer is null because only the length and the time stamp are wanted.
  const int length = fileSystem ? fileSystem->ReadFile(fileName.c_str(), nullptr, &stamp) : -1;
  timeStamp = static_cast<int>(stamp);
  return length;
}

}  // namespace

// Loads a map, or keeps the loaded one if its file is unchanged. An empty name and a failed load
// both end in the default world, and only the return value, true or false, tells them apart.
bool kyRenderWorldLocal::InitFromMap(const char* name) {
  if (!name || !name[0]) {
    FreeWorld();
    // Must follow FreeWorld, which leaves "<FREED>" as the map's name.
    mapName.Clear();
    SetupDefaultWorld();
    return true;
  }
  kyStr fileName = name;
  // The binary file is tried first, the text one only if it is missing. A binary file that exists
  // but cannot be read does not fall back to the text.
  fileName.SetFileExtension("procb");
  int timeStamp = -1;
  bool text = false;
  bool found = FileStamp(fileName, timeStamp) >= 0;
  if (!found) {
    fileName.SetFileExtension("proc");
    text = true;
    found = FileStamp(fileName, timeStamp) >= 0;
  }
  if (found) {
    if (mapName == name) {
      // An unknown stamp, -1, never counts as unchanged, so a map without a time stamp is loaded
      // anew each time.
      if (timeStamp != -1 && timeStamp == mapTimeStamp) {
        common->Printf("kyRenderWorldLocal::InitFromMap: retaining existing map\n");
        // This frees the area entities along with the rest, which is why CreateAreaEntities runs
        // again below although the geometry is kept.
        FreeAllDefs();
        for (int i = 0; i < localModels.Num(); i++) {
          if (renderModelManager) {
            // The manager may now hold another object under the same name, so the pointer is
            // refreshed; if the name is unknown the old pointer stays.
            if (kyRenderModel* model = renderModelManager->CheckModel(localModels[i]->Name())) localModels[i] = model;
          }
        }
        CreateAreaEntities();
        ResetPortalConnectivity();
        return true;
      }
      common->Printf("kyRenderWorldLocal::InitFromMap: timestamp has changed, reloading.\n");
    }
    FreeWorld();
    // Set after FreeWorld for the same reason as above, and after the comparison with the previous
    // name.
    mapName = name;
    mapTimeStamp = timeStamp;
    if (kyDemoFile* demo = RD_RecordingDemo(); demo && gameSession->GameRenderWorld() == this) {
      RD_WriteLoadMap(demo, name);
    }
    const bool read = text ? ParseProcFile(fileName.c_str()) : R_ParseProcFile_Binary(this, fileName.c_str());
    if (read) {
      // A file without areas still gets a usable world, and the steps below then run on the
      // default one.
      if (numPortalAreas == 0) SetupDefaultWorld();
      if (numAreaNodes > 0) SetNodeCommonAreas_r(&areaNodes[0]);
      CreateAreaEntities();
      // CreateAreaEntities must come first, since it computes the bounds the grid is cut from. If
      // the default world was set up just above, its 64 sectors exist already and are kept.
      if (numCullSectors == 0) BuildCullSectors(true);
      ResetPortalConnectivity();
      return true;
    }
  }
  common->Printf("kyRenderWorldLocal::InitFromMap: %s not found\n", fileName.c_str());
  FreeWorld();
  SetupDefaultWorld();
  return false;
}

void kyRenderWorldLocal::SetupDefaultWorld() {
  FreeCullSectors();
  kyRenderWorldMap::SetupDefaultWorld();
  // The box is 262144 units a side, so each of the eight cells along an axis is 32768 wide.
  bounds = kyBounds(kyVec3(-131072.0f, -131072.0f, -131072.0f), kyVec3(131072.0f, 131072.0f, 131072.0f));
  // The default world's sectors stay unlinked until AddAreaToAllGridCells links its area.
  BuildCullSectors(false);
}

// Gives each area an entity that draws its model, and recomputes the world's bounds from those
// models.
void kyRenderWorldLocal::CreateAreaEntities() {
  // The box begins as the point at the origin, so the origin stays inside the bounds wherever the
  // areas lie.
  bounds.Zero();
  for (int i = 0; i < numPortalAreas; i++) {
    char modelName[32];
    std::snprintf(modelName, sizeof(modelName), "_area%i", i);
    kyRenderModel* model = renderModelManager ? renderModelManager->FindModel(modelName) : nullptr;
    if (!model || model->IsDefaultModel() || !model->IsAreaModel()) {
      // The lookup registered a default model under the area's name; left there it would outlive
      // this map and answer the lookups of later ones.
      if (model && model->IsDefaultModel() && model != renderModelManager->DefaultModel()) {
        renderModelManager->RemoveModel(model);
        renderModelManager->FreeModel(model);
      }
      common->Error("kyRenderWorldLocal::InitFromMap: bad area model lookup '%i'", i);
    }
    // Takes the first free slot and grows the list only when there is none, so area entities do
    // not always have handles equal to their area numbers.
    int handle = 0;
    while (handle < entityDefs.Num() && entityDefs[handle]) handle++;
    if (handle == entityDefs.Num()) entityDefs.Append(nullptr);
    CoverEntityHandle(handle);
    kyRenderEntityLocal* def = new kyRenderEntityLocal;
    entityDefs[handle] = def;
    def->index = handle;
    def->world = this;
    renderEntity_t& record = def->record;
    record.model = model;
    // As a signed number this is -65536, so neither the -1 of "every entity" nor a non-negative
    // entity number can match it in ProjectIntoAreas.
    record.entityNumber = static_cast<int32_t>(0xFFFF0000u);
    for (int a = 0; a < 3; a++) record.axis[a][a] = 1.0f;
    for (int p = 0; p < 4; p++) record.shaderParms[p] = 1.0f;
    // Copied once the record is complete, so that the pending record starts out equal to it.
    def->pendingRecord = record;
    // The model's own bounds serve as world bounds because the entity has an identity axis and no
    // offset.
    def->areaBounds = model->Bounds();
    bounds.AddBounds(def->areaBounds);
    R_AxisToModelMatrix(kyMat3(kyVec3(1, 0, 0), kyVec3(0, 1, 0), kyVec3(0, 0, 1)), kyVec3(0.0f, 0.0f, 0.0f),
                        def->localToWorld);
    // Linked to its own area directly, not by its bounds, which might reach into neighbours. The
    // link comes before the environment is selected.
    AddEntityRefToArea(def, &portalAreas[i]);
    SelectEntityEnvironment(def);
  }
}

void kyRenderWorldLocal::FreeCullSectors() {
  for (int i = 0; i < numCullSectors; i++) {
    // References are dropped before the array goes, as they point into it. Freeing an effect's
    // references removes them from every sector, so the loop below shortens its list on each pass
    // and ends.
    RemoveCullSectorRefs(i);
    // An effect placed here is placed again by its next push.
    while (cullSectorRef_t* ref = cullSectors[i].effectRefs) FreeSectorRefs(ref->effect->sectorRefs);
  }
  delete[] cullSectors;
  cullSectors = nullptr;
  numCullSectors = 0;
}

void kyRenderWorldLocal::BuildCullSectors(bool linkAreas) {
  FreeCullSectors();
  const kyVec3 size = bounds[1] - bounds[0];
  // The inverse of the cell size: a width of 4096 gives cells of 512 and a scale of 8 / 4096 = 1 /
  // 512. A flat axis gets 0 instead of a division by zero.
  for (int a = 0; a < 3; a++) cullSectorScale[a] = size[a] > 0.0f ? 8.0f / size[a] : 0.0f;
  cullSectorOrigin = bounds[0];
  const kyVec3 cell = size * (1.0f / 8.0f);
  numCullSectors = 64;
  cullSectors = new cullSector_t[64]();
  for (int r = 0; r < 8; r++) {
    for (int c = 0; c < 8; c++) {
      // Rows run along y and columns along x, so row 2, column 3 is sector 19. Height is not
      // divided: each sector is a column with the same fixed z range.
      cullSector_t& sector = cullSectors[r * 8 + c];
      sector.bounds[0] = kyVec3(cullSectorOrigin.x + c * cell.x, cullSectorOrigin.y + r * cell.y, -32768.0f);
      sector.bounds[1] =
          kyVec3(cullSectorOrigin.x + (c + 1) * cell.x, cullSectorOrigin.y + (r + 1) * cell.y, 32768.0f);
      if (!linkAreas) continue;
      int areas[256];
      const int n = BoundsInAreas(sector.bounds, areas, 256);
      for (int i = 0; i < n; i++) AddAreaToCullSector(r * 8 + c, areas[i]);
    }
  }
}

// Frees the lights, entities, effects and occlusion tests of this world but keeps the map, so
// InitFromMap can use it for a map it retains as well as on the way to FreeWorld.
void kyRenderWorldLocal::FreeAllDefs() {
  FreeInteractionTable();
  generateAllInteractionsCalled = false;
  for (int i = 0; i < lightDefs.Num(); i++) {
    if (lightDefs[i] && lightDefs[i]->world == this) FreeLightDef(i);
  }
  for (int i = 0; i < entityDefs.Num(); i++) {
    if (entityDefs[i] && entityDefs[i]->world == this) FreeEntityDef(i);
  }
  for (int i = 0; i < effectDefs.Num(); i++) {
    if (effectDefs[i]) FreeEffectDef(i);
  }
  // The portals' tests belong to the map and stay while its portals do.
  for (int i = 0; i < occlusionTestDefs.Num(); i++) {
    if (occlusionTestDefs[i] && mapOcclusionTests.FindIndex(i) < 0) FreeOcclusionTestDef(i);
  }
  renderSystemLocal.FlushPendingUpdates();
}

void kyRenderWorldLocal::FreeWorld() {
  FreeAllDefs();
  // The world's own cheap decals belong to no entity, so FreeAllDefs leaves them, and they also
  // survive when a map is retained.
  if (cheapDecals) {
    cheapDecals->Release();
    cheapDecals = nullptr;
  }
  for (zuImposterGeometry* geometry : imposterGeometries) {
    delete geometry;
  }
  imposterGeometries.Clear();
  for (kyRenderModel* model : demoModels) {
    // Taken out of the manager before being deleted, so that no lookup can return a dead model.
    renderModelManager->RemoveModel(model);
    delete model;
  }
  demoModels.Clear();
  FreeDemoJoints(true);
  // Every def of this world has just been freed with its references. Anything still linked is a
  // leak of some other path: reported and released, since this also runs in the destructor.
  for (int i = 0; i < numPortalAreas; i++) {
    worldArea_t& area = portalAreas[i];
    if (!area.lightRefs.RingEmpty()) {
      common->Warning("FreeWorld: unexpected remaining lightRefs");
      while (!area.lightRefs.RingEmpty()) FreeAreaRefs(area.lightRefs.inAreaNext->light->areaRefs);
    }
    if (!area.entityRefs.RingEmpty()) {
      common->Warning("FreeWorld: unexpected remaining entityRefs");
      while (!area.entityRefs.RingEmpty()) FreeAreaRefs(area.entityRefs.inAreaNext->entity->areaRefs);
    }
    if (!area.effectRefs.RingEmpty()) {
      common->Warning("FreeWorld: unexpected remaining effectRefs");
      while (!area.effectRefs.RingEmpty()) FreeAreaRefs(area.effectRefs.inAreaNext->effect->areaRefs);
    }
  }
  // These are the tests FreeAllDefs skipped. The handle is checked again because its slot may be
  // empty by now.
  for (int handle : mapOcclusionTests) {
    if (handle >= 0 && handle < occlusionTestDefs.Num() && occlusionTestDefs[handle]) FreeOcclusionTestDef(handle);
  }
  mapOcclusionTests.Clear();
  FreeCullSectors();
  FreeMapGeometry();
  // The allocators go last, after the steps that give references back to them.
  areaReferenceAllocator.Shutdown();
  areaNumRefAllocator.Shutdown();
  mapName = "<FREED>";
}
