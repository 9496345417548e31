// Decals, overlays and cheap decals on the entities of the world, found through the areas; and
// the ambient cube maps of areas and the sun. The geometry is the decal and overlay models'; this
// file decides who receives a mark, in which space, and on which thread.
#include <cstring>

#include "corelib/geometry/Winding.h"
#include "corelib/host/Common.h"
#include "corelib/math/JointTransform.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclAmbientCubeMap.h"
#include "framework/decls/types/DeclDecal.h"
#include "renderer/Image.h"
#include "renderer/Material.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/model/RenderModel.h"
#include "renderer/model/RenderModelCheapDecal.h"
#include "renderer/model/RenderModelDecal.h"
#include "renderer/model/RenderModelOverlay.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderDemo.h"
#include "renderer/world/RenderWorldLocal.h"

namespace {

// Both counts are divided by 4 where the models are built, so an entity's cheap decal model is
// created with 64 / 4 = 16 and the world's with 1024 / 4 = 256.
constexpr int ENTITY_CHEAP_DECAL_VERTS = 64;
constexpr int WORLD_CHEAP_DECAL_VERTS = 1024;

// The game names materials and decals by their declaration index; -1 is none.
const kyDecl* DeclOfIndex(int type, int index) {
  // A negative index or an absent manager gives null, and callers pass that null on as "no
  // material" or "no decal" rather than failing.
  if (index < 0 || !declManager) return nullptr;
  return declManager->DeclByIndex(type, index, true);
}

// The manager is tested here as well as in DeclOfIndex, because the type handle is fetched from it
// while the arguments are evaluated, before DeclOfIndex can look.
const kyMaterial* MaterialOfIndex(int index) {
  return declManager ? static_cast<const kyMaterial*>(DeclOfIndex(declManager->GetDeclTypeHandles().material, index))
                     : nullptr;
}

// Copies the bits and converts nothing: the word 0x3F800000 gives 1.0f, where a cast would give
// 1065353216.0f.
float WordAsFloat(int32_t word) {
  float f;
  std::memcpy(&f, &word, sizeof(f));
  return f;
}

kyVec3 Origin(const renderEntity_t& r) { return kyVec3(r.origin[0], r.origin[1], r.origin[2]); }

// Touching counts as overlap.
bool Overlap(const kyBounds& a, const kyBounds& b) {
  // A gap on one axis is enough to reject. The comparisons are strict, so a box ending at x = 8
  // still overlaps one that begins at x = 8.
  for (int i = 0; i < 3; i++) {
    if (a[1][i] < b[0][i] || a[0][i] > b[1][i]) return false;
  }
  return true;
}

// The cheap decal parameters as the game packs them: position, direction, joint, decal index.
struct cheapDecalWords_t {
  // Eight words of four bytes, 12 + 12 + 4 + 4 = 32. AddCheapDecal copies the caller's record over
  // this struct in one piece, so the order and width of the fields are the format itself.
  float position[3];
  float direction[3];
  int32_t joint;
  int32_t decal;
};
// AddCheapDecal copies sizeof(cheapDecalWords_t) bytes out of an overlayProjectionInfo_t; were the
// sizes to differ, the copy would overrun the source or lose its tail.
static_assert(sizeof(cheapDecalWords_t) == sizeof(overlayProjectionInfo_t), "the cheap decal record is 32 bytes");

}  // namespace

// Decides whether an entity can receive a projected decal at all. The comparison is made in world
// space, so callers must pass the world projection and convert it with LocalProjection only
// afterwards.
bool kyRenderWorldLocal::TakesProjectedDecals(const kyRenderEntityLocal* def, const decalProjection_t& info) const {
  const renderEntity_t& r = def->record;
  // Only entities with a static model and no callback qualify. Entities whose model is DM_CACHED
  // are marked through ProjectOverlay instead.
  if (r.callback || !r.model || r.model->IsDynamicModel() != DM_STATIC) return false;
  // A replacement material answers for the whole entity. Without one, the materials of the single
  // surfaces are not consulted here.
  if (r.replacementMaterial && !r.replacementMaterial->allowOverlays) return false;
  kyBounds placed;
  // The result is an axis-aligned box around the placed model, so a rotated entity can pass
  // although the projection misses its triangles. This is a coarse filter, not proof of a hit.
  placed.FromTransformedBounds(r.model->Bounds(&r), Origin(r), kyMat3(r.axis));
  return Overlap(placed, info.bounds);
}

// Restates a world projection in the entity's own space, where its model's vertices are. The start
// time is a parameter because ProjectIntoAreas passes 0 when it fills a separate decal model.
void kyRenderWorldLocal::LocalProjection(const kyRenderEntityLocal* def, const decalProjection_t& info, int startTime,
                                         decalProjection_t& local) const {
  const renderEntity_t& r = def->record;
  kyRenderModelDecal::GlobalProjectionInfoToLocal(local, info, Origin(r), kyMat3(r.axis));
  // These three are set after the conversion, so they hold whatever it wrote into them. The force
  // flag follows from the entity having a replacement material.
  local.purgeTime = info.purgeTime;
  local.force = r.replacementMaterial != nullptr;
  local.startTime = startTime;
}

// Walks the entities of each area the projection touches and works in two ways. With a decalModel,
// the triangles of all receivers are gathered into that one model with the given colour and
// materials. Without one, each receiver gets the decal on its own chain, and color, materials and
// numMaterials are not read.
void kyRenderWorldLocal::ProjectIntoAreas(const decalProjection_t& info, int startTime, int entityNumber,
                                          zuRenderModelDecal* decalModel, const float color[4],
                                          const kyMaterial* const* materials, int numMaterials) {
  // The walk covers at most ten areas, the room BoundsInAreas is given here.
  int areas[10];
  const int numAreas = BoundsInAreas(info.bounds, areas, 10);
  // An entity in several of the areas is met once per area; the stamp lets it take one decal.
  const int32_t stamp = ++decalProjections;
  for (int a = 0; a < numAreas; a++) {
    worldArea_t& area = portalAreas[areas[a]];
    for (areaLink* ref = area.entityRefs.inAreaNext; ref != &area.entityRefs; ref = ref->inAreaNext) {
      kyRenderEntityLocal* def = ref->entity;
      if (def->decalProjectionStamp == stamp) continue;
      // The number compared is the record's entityNumber, not an index into entityDefs. -1 lets
      // every entity through, and the filter applies only when a decal model is being filled.
      if (decalModel && entityNumber != -1 && def->record.entityNumber != entityNumber) continue;
      if (!TakesProjectedDecals(def, info)) continue;
      // Stamped only once accepted. A refused entity that is met again in another area is tested
      // again, with the same answer.
      def->decalProjectionStamp = stamp;
      decalProjection_t local;
      LocalProjection(def, info, decalModel ? 0 : startTime, local);
      if (decalModel) {
        decalModel->AddProjectedDecal(def->record.model, local, color, materials, numMaterials);
      } else {
        // The chain is made on the first decal and belongs to the entity; FreeEntityDecals
        // releases it.
        if (!def->decals) def->decals = kyRenderModelDecal::Alloc();
        kyRenderModelDecal::CreateDecal(def->decals, def->record.model, local);
        // A projection that passed the bounds test may still have produced no triangles. The
        // address of the head is passed so that the head itself can be dropped, which may leave
        // the entity with no chain again.
        kyRenderModelDecal::FreeEmptyDecals(&def->decals);
      }
    }
  }
}

zuRenderModelDecal* kyRenderWorldLocal::CreateDecalModel() { return new zuRenderModelDecal; }

// A null pointer and a model of another class both come out of the cast as null, so both are
// warned about and callers need only test the result.
zuRenderModelDecal* kyRenderWorldLocal::CheckDecalModel(kyRenderModel* model) {
  zuRenderModelDecal* decalModel = dynamic_cast<zuRenderModelDecal*>(model);
  if (!decalModel) common->Warning("kyRenderWorldLocal::ResetDecalModel Invalid Model");
  return decalModel;
}

void kyRenderWorldLocal::ResetDecalModel(kyRenderModel* decalModel) {
  // When the call must be deferred it is recorded and nothing else happens here. The counter and
  // the check of the model's class come after this test, so they belong to the direct path only.
  if (renderSystemLocal.MustDefer()) {
    renderSystemLocal.CommandStream().RecordResetDecalModel(this, decalModel);
    return;
  }
  decalOps[1]++;
  if (zuRenderModelDecal* model = CheckDecalModel(decalModel)) model->Reset();
}

// info carries the colour of the triangles; words name the materials of the surfaces that take
// them (none: every surface).
void kyRenderWorldLocal::AddToProjectedDecal(const kyWinding& winding, const kyVec3& origin, bool parallel,
                                             const decalProjectionInfo_t& info, kyRenderModel* decalModel,
                                             int entityHandle, const int32_t* words, int numWords) {
  if (renderSystemLocal.MustDefer()) {
    renderSystemLocal.CommandStream().RecordAddToProjectedDecal(this, winding, origin, parallel, info, decalModel,
                                                                entityHandle, words, numWords);
    return;
  }
  decalOps[0]++;
  // Taken before the model is checked, so the count and the number of points are updated even for
  // a call that is then refused.
  lastDecalPoints = winding.GetNumPoints();
  zuRenderModelDecal* model = dynamic_cast<zuRenderModelDecal*>(decalModel);
  if (!model) {
    common->Warning("kyRenderWorldLocal::AddToProjectedDecal Invalid Model");
    return;
  }
  // The decal model draws its triangles without a fade, so the projection's fade depth is never
  // read here; it only has to be one the projection accepts (it refuses 0).
  decalProjection_t projection;
  // No material and no times are given, since the colour and the materials go to the decal model
  // separately. A refused winding returns before FinishSurfaces and leaves the model as it was.
  if (!kyRenderModelDecal::CreateProjectionInfo(projection, winding, origin, parallel, 1.0f, nullptr, 0, 0)) return;
  float color[4];
  // Takes the first four floats, 16 bytes, of the record as the colour.
  std::memcpy(color, info.words, sizeof(color));
  kyList<const kyMaterial*> materials{16};
  // An index of -1 appends null instead of being skipped, so the list has exactly numWords entries
  // and the count passed below stays right.
  for (int i = 0; words && i < numWords; i++) materials.Append(MaterialOfIndex(words[i]));
  // A null words is passed on as a count of -1, which is distinct from an empty list with a count
  // of 0.
  ProjectIntoAreas(projection, 0, entityHandle, model, color, words ? materials.Ptr() : nullptr,
                   words ? numWords : -1);
  // Called once, after all areas have added their triangles.
  model->FinishSurfaces(true, true, false);
}

// words: the fade depth (a float's bits), the material's index, the purge time and the start time.
void kyRenderWorldLocal::ProjectDecalOntoWorld(const kyWinding& winding, const kyVec3& origin, bool parallel,
                                               const int32_t words[4]) {
  if (renderSystemLocal.MustDefer()) {
    renderSystemLocal.CommandStream().RecordProjectDecalOntoWorld(this, winding, origin, parallel, words);
    return;
  }
  decalOps[2]++;
  lastDecalPoints = winding.GetNumPoints();
  decalProjection_t projection;
  // The order changes here: the start time, words[3], goes before the purge time, words[2].
  // Swapping them would still compile, as both are plain integers.
  if (!kyRenderModelDecal::CreateProjectionInfo(projection, winding, origin, parallel, WordAsFloat(words[0]),
                                                MaterialOfIndex(words[1]), words[3], words[2])) {
    return;
  }
  // With no decal model and no entity filter, each entity that qualifies gets its own copy of the
  // mark, moved into its own space.
  ProjectIntoAreas(projection, words[3], -1, nullptr, nullptr, nullptr, 0);
}

void kyRenderWorldLocal::ProjectDecal(int entityHandle, const kyWinding& winding, const kyVec3& origin, bool parallel,
                                      const int32_t words[4]) {
  // Only where the models are drawn from: a call from the main thread while the render thread
  // runs would race it, so it is dropped.
  if (renderSystemLocal.MustDefer()) return;
  if (entityHandle < 0 || entityHandle >= entityDefs.Num()) {
    // The handle is used as an index right after this check, so the code relies on Error not
    // returning.
    common->Error("kyRenderWorld::ProjectOverlay: index = %i", entityHandle);
  }
  kyRenderEntityLocal* def = entityDefs[entityHandle];
  if (!def) return;
  decalProjection_t projection;
  if (!kyRenderModelDecal::CreateProjectionInfo(projection, winding, origin, parallel, WordAsFloat(words[0]),
                                                MaterialOfIndex(words[1]), words[3], words[2])) {
    return;
  }
  // Naming the entity does not force the mark on it: it has to pass the same test as the entities
  // found through the areas.
  if (!TakesProjectedDecals(def, projection)) return;
  decalProjection_t local;
  LocalProjection(def, projection, words[3], local);
  if (!def->decals) def->decals = kyRenderModelDecal::Alloc();
  kyRenderModelDecal::CreateDecal(def->decals, def->record.model, local);
  kyRenderModelDecal::FreeEmptyDecals(&def->decals);
}

// info: the two texture planes in world space (s, then t); word: the material's index.
void kyRenderWorldLocal::ProjectOverlay(int entityHandle, const overlayProjectionInfo_t& info, int32_t word) {
  if (renderSystemLocal.MustDefer()) {
    renderSystemLocal.CommandStream().RecordProjectOverlay(this, entityHandle, info, word);
    return;
  }
  decalOps[4]++;
  if (entityHandle < 0 || entityHandle >= entityDefs.Num()) {
    common->Error("kyRenderWorld::ProjectOverlay: index = %i", entityHandle);
  }
  kyRenderEntityLocal* def = entityDefs[entityHandle];
  // The counterpart of TakesProjectedDecals, which takes only DM_STATIC models. Other kinds, free
  // slots and entities without a model are ignored silently.
  if (!def || !def->record.model || def->record.model->IsDynamicModel() != DM_CACHED) return;
  // The overlay is made on the entity's current instance, not on the model in its record, so that
  // instance has to exist first.
  kyRenderModel* model = R_EntityDefDynamicModel(def);
  if (!model) return;
  float planes[8];
  std::memcpy(planes, info.words, sizeof(planes));
  // The planes move into the model's space: normals by the transposed axis, distances by the origin.
  const renderEntity_t& r = def->record;
  const kyMat3 axis(r.axis);
  const kyVec3 origin = Origin(r);
  kyPlane local[2];
  for (int i = 0; i < 2; i++) {
    const kyVec3 n(planes[i * 4], planes[i * 4 + 1], planes[i * 4 + 2]);
    const kyVec3 ln(n * axis[0], n * axis[1], n * axis[2]);
    // A world point is the rotated local point plus the origin, so n * origin is added to the
    // distance. With an identity axis, the plane (1, 0, 0, -10) and an entity at x = 8 give a
    // local distance of -2: world x = 10 is local x = 2, and both lie on the plane.
    local[i] = kyPlane(ln.x, ln.y, ln.z, planes[i * 4 + 3] + n * origin);
  }
  if (!def->overlay) def->overlay = kyRenderModelOverlay::Alloc();
  def->overlay->CreateOverlay(def, model, local, MaterialOfIndex(word));
  // Comes after the overlay has been updated, so whatever reacts to the change finds the new
  // state. RemoveDecals keeps the same order.
  def->OverlayChanged();
}

void kyRenderWorldLocal::RemoveDecals(int entityHandle) {
  if (renderSystemLocal.MustDefer()) {
    renderSystemLocal.CommandStream().RecordRemoveDecals(this, entityHandle);
    return;
  }
  decalOps[3]++;
  if (entityHandle < 0 || entityHandle >= entityDefs.Num()) {
    common->Error("kyRenderWorld::ProjectOverlay: index = %i", entityHandle);
  }
  kyRenderEntityLocal* def = entityDefs[entityHandle];
  if (!def) return;
  FreeEntityDecals(def);
  // FreeEntityDecals does not touch overlays, so the overlay goes here. The entity is notified
  // only if it had one, and only after its pointer has been cleared.
  if (def->overlay) {
    kyRenderModelOverlay::Free(def->overlay);
    def->overlay = nullptr;
    def->OverlayChanged();
  }
}

// Frees the projected decals and the cheap decals of one entity and leaves its overlay alone. The
// pointers end up null, so the next mark starts with a fresh allocation.
void kyRenderWorldLocal::FreeEntityDecals(kyRenderEntityLocal* def) {
  while (kyRenderModelDecal* decal = def->decals) {
    // The head moves on before the decal is freed, because next cannot be read afterwards.
    def->decals = decal->next;
    kyRenderModelDecal::Free(decal);
  }
  if (def->cheapDecals) {
    def->cheapDecals->Release();
    def->cheapDecals = nullptr;
  }
}

// Clears the decals of the entities only: their overlays and the world's own cheapDecals model
// stay.
void kyRenderWorldLocal::RemoveAllDecals() {
  for (kyRenderEntityLocal* def : entityDefs) {
    if (def) FreeEntityDecals(def);
  }
}

// info: position, direction, joint (-1 for none) and the decal's index; value: the time in
// milliseconds.
void kyRenderWorldLocal::AddCheapDecal(int entityHandle, const overlayProjectionInfo_t& info, float value) {
  if (renderSystemLocal.MustDefer()) {
    renderSystemLocal.CommandStream().RecordAddCheapDecal(this, entityHandle, info, value);
    return;
  }
  decalOps[5]++;
  cheapDecalWords_t words;
  // The record arrives under the type of an overlay's two planes; copying it into the matching
  // struct gives the words their real types without an aliasing cast.
  std::memcpy(&words, &info, sizeof(words));
  cheapDecalParms_t parms;
  parms.origin = kyVec3(words.position[0], words.position[1], words.position[2]);
  parms.normal = kyVec3(words.direction[0], words.direction[1], words.direction[2]);
  parms.joint = words.joint;
  parms.decal = declManager ? static_cast<const zuDeclDecal*>(
                                  DeclOfIndex(declManager->GetDeclTypeHandles().decal, words.decal))
                            : nullptr;
  const int time = static_cast<int>(value);
  // Unlike in the other calls, a handle out of range is no error here: it means the world itself.
  // The position and direction then stay in world space, and no entity or joint is involved.
  if (entityHandle < 0 || entityHandle >= entityDefs.Num()) {
    if (!cheapDecals) cheapDecals = new zuRenderModelCheapDecal(WORLD_CHEAP_DECAL_VERTS / 4, false);
    cheapDecals->AddDecal(nullptr, parms, time);
    return;
  }
  kyRenderEntityLocal* def = entityDefs[entityHandle];
  if (!def) return;
  const renderEntity_t& r = def->record;
  if (r.numJoints > 0) {
    // A joint the entity does not have would move the mark by nothing the caller meant.
    if (parms.joint == -1) parms.joint = 0;
    if (parms.joint < 0 || parms.joint >= r.numJoints || !r.joints) {
      common->Warning("kyRenderWorld::AddCheapDecal: joint %i outside the entity's %i joints", words.joint,
                      r.numJoints);
      return;
    }
  }
  // Whether the model is jointed is settled when it is created, from the entity's joint count at
  // that moment.
  if (!def->cheapDecals) def->cheapDecals = new zuRenderModelCheapDecal(ENTITY_CHEAP_DECAL_VERTS / 4, r.numJoints > 0);
  // Into the entity's space: less the origin, then the transposed axis.
  const kyMat3 axis(r.axis);
  const kyVec3 p = parms.origin - Origin(r);
  // Each dot product with an axis row gives one local coordinate, which undoes the rotation as
  // long as the axis is orthonormal. The normal is a direction, so it is rotated but not shifted
  // by the origin.
  parms.origin = kyVec3(p * axis[0], p * axis[1], p * axis[2]);
  parms.normal = kyVec3(parms.normal * axis[0], parms.normal * axis[1], parms.normal * axis[2]);
  if (r.numJoints > 0) {
    const kyJointMat& joint = r.joints[parms.joint];
    const kyMat3 jointAxis = joint.ToMat3();
    // The same inverse step again, now from the entity's space into the joint's, using the pose
    // the joint has now. It must follow the step above, because the joint's matrix is relative to
    // the entity.
    const kyVec3 q = parms.origin - joint.ToVec3();
    parms.origin = kyVec3(q * jointAxis[0], q * jointAxis[1], q * jointAxis[2]);
    parms.normal = kyVec3(parms.normal * jointAxis[0], parms.normal * jointAxis[1], parms.normal * jointAxis[2]);
  }
  def->cheapDecals->AddDecal(def, parms, time);
}

int kyRenderWorldLocal::AddAmbientCubeMapVolume(const kyVec3& origin, const kyVec3& extents, const char* imageName) {
  const int areaNum = PointInArea(origin);
  // An origin in no area hands the negative number back before anything is allocated, so callers
  // can tell failure by the sign.
  if (areaNum < 0) return areaNum;
  envVolume_t* volume = new envVolume_t();
  // The extents are half sizes: extents of 64 give a box 128 units wide.
  volume->bounds = kyBounds(origin - extents, origin + extents);
  if (imageManager && imageName) {
    imageParms_t parms;
    parms.filter = TF_LINEAR;
    parms.repeat = TR_CLAMP;
    parms.depth = TD_DEFAULT;
    parms.cubeFiles = CF_NATIVE;
    volume->image = imageManager->ImageFromFile(imageName, parms);
  }
  worldArea_t& area = portalAreas[areaNum];
  // Pushed at the head, so the newest volume comes first. It is linked only to the area holding
  // its origin, even if its box reaches into others.
  volume->next = area.envVolumes;
  area.envVolumes = volume;
  return areaNum;
}

void kyRenderWorldLocal::SetAreaAmbientCubeMap(int areaNum, const zuDeclAmbientCubeMap* cubeMap) {
  if (areaNum < 0 || areaNum >= numPortalAreas) {
    common->Error("kyRenderWorld::SetAreaAmbientCubeMap: bad areanum %i", areaNum);
  }
  worldArea_t& area = portalAreas[areaNum];
  area.ambientCubeMap = cubeMap;
  // Entities already linked to the area chose their environment under the previous cube map, so
  // each one chooses again. The assignment above must come first.
  for (const areaLink* ref = area.entityRefs.inAreaNext; ref != &area.entityRefs; ref = ref->inAreaNext) {
    SelectEntityEnvironment(ref->entity);
  }
  // The demo gets the declaration's name, as a pointer would mean nothing on playback.
  if (kyDemoFile* demo = RD_RecordingDemo()) RD_WriteAreaAmbientCubeMap(demo, areaNum, cubeMap ? cubeMap->GetName() : "");
}

const zuDeclAmbientCubeMap* kyRenderWorldLocal::GetAreaAmbientCubeMap(int areaNum) {
  if (areaNum < 0 || areaNum >= numPortalAreas) {
    common->Error("kyRenderWorld::GetAreaAmbientCubeMap: bad areanum %i", areaNum);
  }
  return portalAreas[areaNum].ambientCubeMap;
}

void kyRenderWorldLocal::SetSunAmbientCubeMap(const zuDeclAmbientCubeMap* cubeMap, const kyVec3& direction,
                                              const kyVec3& colour) {
  sunAmbientCubeMap = cubeMap;
  // The direction and colour are written into the declaration itself, so everything that uses this
  // cube map shares them; that is why const is cast away. With a null cube map both are ignored.
  if (cubeMap) const_cast<zuDeclAmbientCubeMap*>(cubeMap)->SetSunParameters(direction.ToFloatPtr(), colour.ToFloatPtr());
}
