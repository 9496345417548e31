// The clutter model and its surfaces: types and models, the instance encoding, the copies for
// further model surfaces and lower-detail types, and the per-view update and instantiation.
#include "renderer/model/ModelStuff.h"

#include <cmath>
#include <cstring>

#include "corelib/geometry/PackedUnit.h"
#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/memory/Heap.h"
#include "framework/decls/DeclManager.h"
#include "framework/decls/types/DeclSurfaceType.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/backend/DrawView.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/model/StuffCache.h"
#include "renderer/system/FrameSettings.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/world/RenderWorldLocal.h"

kyCVar r_useQuadTree("r_useQuadTree", "1", CVF_RENDERER | CVF_STATIC | CVF_BOOL, "Use a quad tree for the cluster models\n");
kyCVar r_stuffFadeStart("r_stuffFadeStart", "1500", CVF_RENDERER | CVF_STATIC | CVF_FLOAT | CVF_ARCHIVE,
                        "Distance at which stuff starts fading\n");
kyCVar r_stuffFadeEnd("r_stuffFadeEnd", "2500", CVF_RENDERER | CVF_STATIC | CVF_FLOAT | CVF_ARCHIVE,
                      "Max vis distance for the stuff models\n");
kyCVar r_stuffLod("r_stuffLod", "100000", CVF_RENDERER | CVF_STATIC | CVF_FLOAT,
                  "Where lod models stop drawing (they start at r_stuffFadeEnd)\n");
kyCVar r_skipStuff("r_skipStuff", "0", CVF_RENDERER | CVF_STATIC | CVF_BOOL | CVF_ARCHIVE, "Don't draw stuff models\n");
kyCVar r_sortStuff("r_sortStuff", "1", CVF_RENDERER | CVF_STATIC | CVF_BOOL, "Depth sort enable/disable\n");
kyCVar r_showStuffCache("r_showStuffCache", "0", CVF_RENDERER | CVF_STATIC | CVF_BOOL, "Show allocation events of the stuff cache\n");
kyCVar r_stuffCacheMegs("r_stuffCacheMegs", "6", CVF_RENDERER | CVF_STATIC | CVF_INTEGER | CVF_ARCHIVE,
                        "Size of the stuff cache in MB (1 to 1024)\n");
// Works together with r_stuffUpdateAngle: DynamicModelNeedsUpdate keeps a cached instance on
// account of the camera only while it stays within both limits, so exceeding either one causes a
// rebuild.
kyCVar r_stuffUpdateDistance("r_stuffUpdateDistance", "100", CVF_RENDERER,
                             "Camera needs to move more than X units for stuff models to update\n");
kyCVar r_stuffUpdateAngle("r_stuffUpdateAngle", "10", CVF_RENDERER,
                          "Camera needs to rotate more than X degrees for stuff models to update\n");

// The finite check comes first because fmod of an infinity or a NaN is NaN, which neither
// comparison below would catch. For a finite angle, -90 becomes 270 and scales to 191.25 before it
// is turned into a byte.
uint8_t R_StuffAngleByte(float degrees) {
  if (!std::isfinite(degrees)) {
    common->Warning("zuStuffSurface: angle %f is not finite, 0 used", degrees);
    return 0;
  }
  // The add-and-subtract loops end on a value in [0, 360] with 360 kept for positive multiples.
  float a = std::fmod(degrees, 360.0f);
  // fmod keeps the sign of its argument: -450 leaves -90, which becomes 270 here.
  if (a < 0.0f) a += 360.0f;
  // 360 and 720 both leave 0 and are raised to 360, which is stored as 255, while 0 and -360 are
  // stored as 0.
  if (a == 0.0f && degrees > 0.0f) a = 360.0f;
  return kyPackedUnit::TruncClamp<uint8_t>(a / 360.0f * 255.0f, 0.0f, 255.0f);
}

// The clamp acts after scaling: 1.5 gives 382.5 and is stored as 255, and a negative channel is
// stored as 0.
uint8_t R_StuffColorByte(float channel) { return kyPackedUnit::TruncClamp<uint8_t>(255.0f * channel, 0.0f, 255.0f); }

//
// zuStuffSurface
//

zuStuffSurface::zuStuffSurface() {
  models.SetGranularity(16);
  bounds.Clear();
}

// A copy made by CopySharingInstances leaves the instance array to its source, but firstVertex
// belongs to each surface and is freed in every case.
zuStuffSurface::~zuStuffSurface() {
  delete quadTree;
  quadTree = nullptr;
  Mem_FreeAligned(firstVertex);
  if (ownsInstances) Mem_FreeAligned(instances);
  models.Clear();
}

// Drops the arrays held so far and takes ownership of the new ones; an array borrowed from another
// surface is let go without being freed. A count of zero or less leaves both pointers null.
// numInstances is not touched, so the caller has to set it to match.
void zuStuffSurface::AllocInstances(int count) {
  if (ownsInstances) Mem_FreeAligned(instances);
  Mem_FreeAligned(firstVertex);
  instances = nullptr;
  firstVertex = nullptr;
  ownsInstances = true;
  if (count <= 0) return;
  instances = static_cast<stuffInstance_t*>(Mem_AllocAligned(count * static_cast<int>(sizeof(stuffInstance_t)), 16));
  firstVertex = static_cast<int16_t*>(Mem_AllocAligned(count * static_cast<int>(sizeof(int16_t)), 16));
  // Zeroed, so that an instance the file never gives is a defined one the finish then refuses.
  memset(instances, 0, static_cast<size_t>(count) * sizeof(stuffInstance_t));
  // Zero is a valid vertex number, so the starts are filled with -1 instead of being zeroed like
  // the instances.
  for (int i = 0; i < count; i++) firstVertex[i] = -1;
}

// A missing decl manager, or a decl that is not a stuff type, leaves stuffType null without a
// message here; Finish reports it. A defaulted type only warns and is still used.
void zuStuffSurface::FindType(const char* name) {
  if (!declManager) return;
  kyDecl* decl = declManager->FindType(declManager->GetDeclTypeHandles().stuffType, name, true);
  const zuDeclStuffType* type = dynamic_cast<const zuDeclStuffType*>(decl);
  if (!type) return;
  if (type->GetState() == DS_DEFAULTED) common->Warning("stuffType '%s' is defaulted", name);
  stuffType = type;
  SetupStuffType(type);
}

// Names the manager finds no model for are skipped, so positions in models can be lower than in
// the type: with three names and the second not found, the third becomes model 1. Default models
// stay in the list with a warning. stuffType is not changed; FindType sets it itself.
void zuStuffSurface::SetupStuffType(const zuDeclStuffType* type) {
  models.Clear();
  if (!type || !renderModelManager) return;
  for (int i = 0; i < type->GetNumModels(); i++) {
    kyRenderModel* model = renderModelManager->FindModel(type->GetModel(i));
    if (!model) continue;
    models.Append(model);
    if (model->IsDefaultModel()) {
      common->Warning("zuStuffSurface::SetupStuffType, '%s' using default model", type->GetModel(i));
    }
  }
}

// The models must be set up before this is called: with none, the instance gets model 0 and the
// bounds do not grow.
void zuStuffSurface::StoreInstance(int index, const float origin[3], const float angles[3], const float color[3],
                                   uint32_t& seed) {
  stuffInstance_t& instance = instances[index];
  for (int k = 0; k < 3; k++) instance.origin[k] = origin[k];
  instance.pitch = R_StuffAngleByte(angles[0]);
  instance.yaw = R_StuffAngleByte(angles[1]);
  instance.roll = R_StuffAngleByte(angles[2]);
  instance.red = R_StuffColorByte(color[0]);
  instance.green = R_StuffColorByte(color[1]);
  instance.blue = R_StuffColorByte(color[2]);
  // The caller keeps the seed between calls, so the same starting seed and order of instances pick
  // the same models again. Starting from 0 with three models, the seed becomes 1 and picks model
  // 1, then 69070, whose low 15 bits are 3534, and picks model 0.
  seed = seed * 69069u + 1u;
  instance.modelIndex = static_cast<uint8_t>(models.Num() > 0 ? static_cast<int>(seed & 0x7FFF) % models.Num() : 0);
  firstVertex[index] = -1;
  // InstanceBounds reads the origin and model index back from the array, so this has to follow
  // their storing.
  if (instance.modelIndex < models.Num()) bounds.AddBounds(InstanceBounds(index));
}

// An instance with no usable model, or whose model has cleared bounds, gives a box of no size at
// its origin, so it still has a place. Otherwise a model box from (-1, -1, 0) to (1, 1, 4) at
// origin (10, 20, 0) gives (9, 19, 0) to (11, 21, 4).
kyBounds zuStuffSurface::InstanceBounds(int instance) const {
  const stuffInstance_t& i = instances[instance];
  const kyVec3 origin(i.origin[0], i.origin[1], i.origin[2]);
  if (i.modelIndex >= models.Num()) return kyBounds(origin, origin);
  const kyBounds b = models[i.modelIndex]->Bounds();
  if (b.IsCleared()) return kyBounds(origin, origin);
  return kyBounds(b[0] + origin, b[1] + origin);
}

// The models of one surface may differ in their number of surfaces: when surfaceIndex is 1, an
// instance whose model has a single surface gives null.
const triSurface_t* zuStuffSurface::DrawnSurface(int instance) const {
  if (instance < 0 || instance >= numInstances) return nullptr;
  const int m = instances[instance].modelIndex;
  if (m >= models.Num()) return nullptr;
  const kyRenderModel* model = models[m];
  if (surfaceIndex < 0 || surfaceIndex >= model->NumSurfaces()) return nullptr;
  return model->Surface(surfaceIndex)->geometry;
}

// This goes through the same checks as DrawnSurface, so callers must be ready for null here too.
const triSurface_t* zuStuffSurface::DrawnSurfaceUnchecked(int instance) const { return DrawnSurface(instance); }

// Bounds, models and surfaceIndex must be final before this call, since the node is given the
// bounds and this surface to work from. The node takes over the list, so it is not freed here.
void zuStuffSurface::BuildTree() {
  delete quadTree;
  quadTree = nullptr;
  // numInstances starts at -1, so a surface that was never filled also ends up without a tree.
  if (numInstances <= 0) return;
  auto* list = new kyList<int32_t>(16);
  list->Resize(numInstances);
  for (int i = 0; i < numInstances; i++) list->Append(i);
  quadTree = new zuStuffQuadTreeNode(list, bounds, this);
}

// The steps rely on Error not returning: the material is read from models[0], which exists only
// once the second check has passed.
void zuStuffSurface::Finish() {
  if (!stuffType) common->Error("No stuff type specified in file");
  if (models.Num() == 0) common->Error("No models specified in file");
  for (int i = 0; i < numInstances; i++) {
    if (instances[i].modelIndex >= models.Num()) {
      common->Error("zuStuffSurface: instance %d uses model %d of %d", i, instances[i].modelIndex, models.Num());
    }
  }
  BuildTree();
  // One material stands for the whole surface, whichever model an instance uses: that of the first
  // model's first surface.
  material = models[0]->NumSurfaces() > 0 ? models[0]->Surface(0)->material : nullptr;
}

// A surface over source's instances (which stay source's), with its own per-instance vertex starts.
zuStuffSurface* zuStuffSurface::CopySharingInstances(const zuStuffSurface& source) {
  // The source has to outlive any use of the copy's instances. Models, material, surfaceIndex and
  // the tree are left for the two callers to fill in.
  auto* copy = new zuStuffSurface;
  copy->instances = source.instances;
  copy->ownsInstances = false;
  copy->numInstances = source.numInstances;
  copy->bounds = source.bounds;
  copy->distanceScale = source.distanceScale;
  copy->stuffType = source.stuffType;
  // The starts are not shared because the copy draws other geometry, so the same instance begins
  // at a different vertex in it.
  if (copy->numInstances > 0) {
    copy->firstVertex = static_cast<int16_t*>(Mem_AllocAligned(copy->numInstances * 2, 16));
  }
  return copy;
}

zuStuffSurface* zuStuffSurface::CopyForSurfaceIndex(const zuStuffSurface& source, int n) {
  zuStuffSurface* copy = CopySharingInstances(source);
  copy->models = source.models;
  copy->isLodSurface = false;
  // This has to be set before BuildTree, because DrawnSurface uses it to choose the geometry.
  copy->surfaceIndex = n;
  const kyRenderModel* first = copy->models.Num() > 0 ? copy->models[0] : nullptr;
  copy->material = first && n < first->NumSurfaces() ? first->Surface(n)->material : nullptr;
  copy->BuildTree();
  return copy;
}

// Instances keep the model index chosen for the source's models. Where the lower-detail type has
// fewer models, an index past its list makes DrawnSurface return null.
zuStuffSurface* zuStuffSurface::CopyForLodType(const zuStuffSurface& source, const zuDeclStuffType* lodType) {
  zuStuffSurface* copy = CopySharingInstances(source);
  copy->surfaceIndex = source.surfaceIndex;
  copy->isLodSurface = true;
  copy->SetupStuffType(lodType);
  copy->BuildTree();
  const kyRenderModel* first = copy->models.Num() > 0 ? copy->models[0] : nullptr;
  copy->material = first && first->NumSurfaces() > 0 ? first->Surface(0)->material : nullptr;
  return copy;
}

// The lookups are made by name and their results dropped, so the pointers held here do not change.
void zuStuffSurface::TouchData() {
  if (renderModelManager) {
    for (kyRenderModel* model : models) renderModelManager->FindModel(model->Name());
  }
  if (material) R_FindMaterial(material->GetName(), true);
}

//
// zuRenderModelStuff
//

zuRenderModelStuff::~zuRenderModelStuff() { DeleteSurfaces(); }

void zuRenderModelStuff::DeleteSurfaces() {
  // The copies share the instances of the surface they were made from: all go together.
  for (zuStuffSurface* surface : surfaces) delete surface;
  surfaces.Clear();
}

void zuRenderModelStuff::PurgeModel() {
  DeleteSurfaces();
  purged = true;
}

void zuRenderModelStuff::TouchData() {
  kyRenderModelStatic::TouchData();
  for (zuStuffSurface* surface : surfaces) surface->TouchData();
}

// Refills the model in the cache slot of the current frame data set, creating it when needed.
// Without a view, or for a default model, the slot stays as it is, except that a model is deleted
// first when caching is off.
void zuRenderModelStuff::InstantiateDynamicModel(kyRenderEntityLocal* entityDef, const viewDef_t* view, int) {
  kyRenderEntityLocal::dynamicModelCache_t& cache = entityDef->dynamicModelCache[R_FrameDataSet()];
  if (cache.model && !r_useCachedDynamicModels.GetBool()) {
    delete cache.model;
    cache.model = nullptr;
  }
  if (!view || IsDefaultModel()) return;
  if (r_skipStuff.GetBool()) {
    delete cache.model;
    // With the slot empty, DynamicModelNeedsUpdate cannot take its early exits and keeps answering
    // true while stuff is skipped.
    cache.model = nullptr;
    return;
  }
  const renderEntity_t& e = entityDef->record;
  const kyMat3 axis(kyVec3(e.axis[0][0], e.axis[0][1], e.axis[0][2]), kyVec3(e.axis[1][0], e.axis[1][1], e.axis[1][2]),
                    kyVec3(e.axis[2][0], e.axis[2][1], e.axis[2][2]));
  float modelMatrix[16];
  R_AxisToModelMatrix(axis, kyVec3(e.origin[0], e.origin[1], e.origin[2]), modelMatrix);
  // The cast gives null both for an empty slot and for a model of another kind; either way a new
  // instance replaces what was there.
  auto* instance = dynamic_cast<zuRenderModelStuffInstance*>(cache.model);
  if (!instance) {
    delete cache.model;
    instance = new zuRenderModelStuffInstance;
    instance->InitEmpty("<purgeable>");
    cache.model = instance;
  }
  // AddToModel adds to the list, so the surfaces of the previous view must go first.
  instance->SurfaceList().Clear();
  for (zuStuffSurface* surface : surfaces) surface->AddToModel(instance->SurfaceList(), modelMatrix, view);
  // These are the bounds of the whole model, not only of the leaves visible in this view.
  instance->SetBounds(bounds);
}

// Although const, this records the camera when it asks for a rebuild. The record belongs to the
// model, not to the entity.
bool zuRenderModelStuff::DynamicModelNeedsUpdate(kyRenderEntityLocal* entityDef, const viewDef_t* view, int) const {
  if (!view) return false;
  if (!R_StuffCacheHead()) return true;
  const kyVec3 origin(view->renderView.origin[0], view->renderView.origin[1], view->renderView.origin[2]);
  const kyVec3 forward(view->renderView.axis[0][0], view->renderView.axis[0][1], view->renderView.axis[0][2]);
  // A change of r_skipStuff rebuilds every cached instance in the next frame drawn; the main thread
  // consumed its changed mark when it handed that frame over.
  if (entityDef->dynamicModelCache[R_FrameDataSet()].model && !R_FrameSettings().stuffSkipChanged) {
    if (view->keepDynamicModels) return false;
    const float d2 = (lastUpdateOrigin - origin).LengthSqr();
    const float D = r_stuffUpdateDistance.GetFloat();
    // A turn counts by the angle between the two forward axes: a half turn is the largest one.
    const float c = std::cos(r_stuffUpdateAngle.GetFloat() * 3.14159265f / 180.0f);
    // With the default limits, a move of (60, 80, 0) gives 10000 on both sides and keeps the
    // instance. A turn of 8 degrees has cosine 0.990 against the limit's 0.985 and keeps it too;
    // 12 degrees gives 0.978 and rebuilds.
    if (D * D >= d2 && lastUpdateForward * forward >= c) return false;
  }
  // Stored only when a rebuild is due, so small moves add up: in steps of 30 units along a line,
  // 30, 60 and 90 are kept and 120 rebuilds.
  lastUpdateOrigin = origin;
  lastUpdateForward = forward;
  return true;
}

//
// zuRenderModelStuffInstance
//

zuRenderModelStuffInstance::~zuRenderModelStuffInstance() { PurgeModel(); }

// The destructor calls this as well, so the list is already empty when the base class part is
// destroyed.
void zuRenderModelStuffInstance::PurgeModel() {
  // The geometry belongs to the stuff cache.
  surfaces.Clear();
  purged = true;
}
