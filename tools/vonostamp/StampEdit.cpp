// The stamp editor's editing state: the map's document and terrain trace, the edit area's meshes
// and terrain texture, the stamp file's stamps drawn over it and the overlay that shows them.
#include "tools/vonostamp/StampEdit.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/geometry/Sphere.h"
#include "corelib/geometry/TriHash.h"
#include "corelib/host/CVar.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/math/Angles.h"
#include "corelib/math/Random.h"
#include "corelib/parse/CmdArgs.h"
#include "corelib/simd/SIMD.h"
#include "framework/commands/CmdSystem.h"
#include "framework/decls/DeclManager.h"
#include "renderer/Material.h"
#include "renderer/ModelManager.h"
#include "renderer/model/RenderModel.h"
#include "renderer/terraintexture/VonoTexture.h"
#include "tools/common/ToolLib.h"
#include "tools/surfacetree/StampMaterial.h"
#include "tools/surfacetree/SurfaceTreeManager.h"
#include "tools/vonostamp/EditMesh.h"
#include "tools/vonostamp/VonoTextureExtractor.h"

using namespace zuSurfaceTree;
using namespace zuStampEditMesh;

// NewStamp reads both variables when it makes a stamp, so a change shows on the cursor in the next
// frame it is rebuilt and leaves stamps already placed as they were.
kyCVar vs_stampScale("vs_stampScale", "1", CVF_FLOAT | CVF_TOOL | CVF_STATIC, "scale of active vonoStamp");
kyCVar vs_stampAngle("vs_stampAngle", "0", CVF_FLOAT | CVF_TOOL | CVF_STATIC, "angle of active vonoStamp", 0.0f,
                     359.0f);

namespace {

constexpr const char* SNAPSHOT_MODEL = "_VonoStampEdit_Snapshot_";
// How far from the eye TraceView looks for terrain; ground beyond this distance counts as a miss.
constexpr float TRACE_LENGTH = 262144.0f;
constexpr int TRACE_HASH_SIZE = 128;
constexpr int RENDERENTITY_FLAG_OVERLAY = 0x20;
constexpr int MAIN_FRAME_SAVE = 57603;

void RespotEditArea_f(const kyCmdArgs&) { zuVonoStampEdit::Get().RespotEditArea(); }
void StampApply_f(const kyCmdArgs& args) {
  // Argc counts the command's own name, so 2 means one argument, the stamp's flags; with none, or
  // with text that is no number, the flags are 0.
  zuVonoStampEdit::Get().ApplyStamp(args.Argc() == 2 ? std::atoi(args.Argv(1)) : 0);
}
void StampRandomAngle_f(const kyCmdArgs&) {
  // Sixteen bits of the shared generator's fifteen-bit draws.
  const int r = ((kyRandom::shared.NextInt() << 15) ^ kyRandom::shared.NextInt()) & 0xFFFF;
  // Maps the 65536 possible draws evenly onto a full turn: 16384 becomes 90 degrees and 65535
  // stays just under 360.
  vs_stampAngle.SetFloat(static_cast<float>(r) * 360.0f / 65536.0f);
}
void StampUndo_f(const kyCmdArgs&) { zuVonoStampEdit::Get().UndoStamp(); }
void StampRedo_f(const kyCmdArgs&) { zuVonoStampEdit::Get().RedoStamp(); }
void StampSave_f(const kyCmdArgs&);

// Init registers this table and Shutdown removes it by name, so a command added here needs no
// change in either.
const struct {
  const char* name;
  cmdFunction_t function;
  const char* description;
} commands[] = {
    {"respotEditArea", RespotEditArea_f, "set current edit area to apply stamps to"},
    {"stampApply", StampApply_f, "applies a vono stamp"},
    {"stampRandomAngle", StampRandomAngle_f, "randomizes stamp angle"},
    {"stampUndo", StampUndo_f, "removes the most recent stamp"},
    {"stampRedo", StampRedo_f, "redo the most recently undone stamp"},
    {"stampSave", StampSave_f, "save the current stamp file"},
};

// A set handler takes over saving completely; without one the file saves itself, and with no file
// the command does nothing.
void StampSave_f(const kyCmdArgs&) {
  zuVonoStampEdit& edit = zuVonoStampEdit::Get();
  if (edit.saveHandler) {
    edit.saveHandler();
  } else if (edit.GetStampFile()) {
    edit.GetStampFile()->Save();
  }
}

// The placeholder of the two preview images: a 16 x 16 picture whose first texel is
// (16, 32, 48, 96) and every other one transparent black.
void PreviewPlaceholder(kyImage* image) {
  uint8_t pixels[16 * 16 * 4] = {};
  pixels[0] = 16;
  pixels[1] = 32;
  pixels[2] = 48;
  pixels[3] = 96;
  image->R_CreateImage(pixels, 16, 16, 3, false, 0, 4, 0, -1);
}
// The images keep a pointer to this generator, so it has to be a global that outlives the calls;
// Clear takes the pointer out of them again.
kyImageGeneratorFunctorGlobal previewPlaceholder(PreviewPlaceholder);

// Returns null when there is no declaration manager, nothing is found or the result is of another
// type.
const kyMaterial* FindMaterial(const char* name) {
  kyDeclManager* decls = zuToolLib::import.declManager;
  if (!decls) {
    return nullptr;
  }
  const int type = decls->GetDeclTypeHandles().material;
  kyDecl* decl = decls->FindType(type, name, true);
  // The type check must come before the cast, which itself verifies nothing.
  return decl && decl->GetType() == type ? static_cast<const kyMaterial*>(decl) : nullptr;
}

// The caller passes a mesh with at least one vertex; an empty one has no bounds to give.
void MeshBounds(const zuTerrainMesh& mesh, kyVec3& mins, kyVec3& maxs) {
  // The SIMD processor may not have been chosen yet in this library, so the first use sets it up.
  if (!kySIMD::activeProcessor) {
    kySIMD::Init();
  }
  kySIMD::activeProcessor->MinMax(mins, maxs, mesh.verts.Ptr(), mesh.verts.Num());
}

}  // namespace

zuVonoStampEdit& zuVonoStampEdit::Get() {
  // A function-local static is made once, under the compiler's own lock.
  static zuVonoStampEdit* instance = zuUtility::OwnedByLibrary(new zuVonoStampEdit);
  return *instance;
}

// The generator is bound to this object, so when the engine asks for the base image's contents it
// lands in EmptyBaseImage with the current extractor at hand.
zuVonoStampEdit::zuVonoStampEdit() : baseImageGenerator(this, &zuVonoStampEdit::EmptyBaseImage), redoList(16) {}

zuVonoStampEdit::~zuVonoStampEdit() {
  delete cursorStamp;
  delete stampFile;
  DeleteRedoList();
}

// Prepares what lasts across maps: the surface library, the commands, the overlay's entity and
// model, and the rasterizer. The map's own data waits for Frame, which calls LoadMap.
void zuVonoStampEdit::Init(const kyCmdArgs&) {
  zuSurfaceTreeManager& library = zuSurfaceTreeManager::GetInstance();
  library.Init(false);
  library.stampEditor = true;
  if (zuToolLib::import.cmdSystem) {
    for (const auto& c : commands) {
      zuToolLib::import.cmdSystem->AddCommand(c.name, c.function, CMDF_TOOL, c.description);
    }
  }
  overlayEntity = renderEntity_t{};
  kyRenderModelManager* models = zuToolLib::import.renderModelManager;
  kyRenderModel* model = models ? models->AllocModel() : nullptr;
  if (model) {
    model->InitEmpty(SNAPSHOT_MODEL);
    model->SetLevelLoadReferenced(true);
  }
  overlayEntity.model = model;
  overlayEntity.flags |= RENDERENTITY_FLAG_OVERLAY;
  overlayEntity.callback = OverlayCallback;
  overlayEntity.callbackArg = this;
  // Minimum above maximum marks the bounds as not yet known, which Frame tests for. The zero
  // origin and identity axis let the terrain's vertices go into the overlay model unchanged.
  for (int i = 0; i < 3; i++) {
    overlayEntity.bounds[0][i] = 1e30f;
    overlayEntity.bounds[1][i] = -1e30f;
    overlayEntity.origin[i] = 0.0f;
    for (int j = 0; j < 3; j++) {
      overlayEntity.axis[i][j] = i == j ? 1.0f : 0.0f;
    }
  }
  // -1 means the entity isn't in a render world; Frame adds it once there is a world and a
  // document.
  overlayHandle = -1;
  rasterizer.Init(EDIT_SIZE, false);
}

void zuVonoStampEdit::Shutdown() {
  zuGameView* view = zuToolLib::import.gameView;
  // Fetched anew, because the world remembered from the last frame may have been replaced since.
  renderWorld = view ? view->GetRenderWorld() : nullptr;
  // The entity's definition is released before the model it points to.
  if (overlayHandle != -1 && renderWorld) {
    renderWorld->FreeEntityDef(overlayHandle);
  }
  overlayHandle = -1;
  if (overlayEntity.model && zuToolLib::import.renderModelManager) {
    zuToolLib::import.renderModelManager->FreeModel(overlayEntity.model);
  }
  overlayEntity.model = nullptr;
  // Clear detaches the plug-in's image generators: the engine must not call back into a plug-in
  // that is going away.
  Clear();
  rasterizer.Shutdown();
  if (zuToolLib::import.cmdSystem) {
    for (const auto& c : commands) {
      zuToolLib::import.cmdSystem->RemoveCommand(c.name);
    }
  }
  // Comes after Clear, which still uses the manager to give up the current document.
  zuSurfaceTreeManager::GetInstance().Shutdown();
  mapName.Clear();
  renderWorld = nullptr;
}

// Traces from the eye straight ahead, so the target is the centre of the view. The hit's texture
// coordinates are the terrain-wide ones in which the edit area and the stamps are given.
bool zuVonoStampEdit::TraceView(kyDrawVert& hit) const {
  zuGameView* view = zuToolLib::import.gameView;
  if (!terrainTrace || !view) {
    return false;
  }
  kyVec3 origin;
  kyAngles angles;
  view->GetViewOrigin(origin);
  view->GetViewAngles(angles);
  const kyVec3 end = origin + angles.ForwardVector() * TRACE_LENGTH;
  return terrainTrace->TraceSegment(origin, end, hit);
}

// The edges count as inside. The emptied area that Clear leaves, with minimum 1e30 and maximum
// -1e30, contains no point.
bool zuVonoStampEdit::InsideEditArea(float s, float t) const {
  return editArea.minX <= s && s <= editArea.maxX && editArea.minY <= t && t <= editArea.maxY;
}

void zuVonoStampEdit::DrawRedSphere(const kyVec3& at) const {
  if (renderWorld) {
    renderWorld->DebugSphere(kyVec4(1.0f, 0.0f, 0.0f, 1.0f), kySphere(at, 4.0f), 0, false);
  }
}

// The caller owns the result until it goes into the stamp file or is kept as the cursor. The
// material is only pointed to.
zuVonoStamp* zuVonoStampEdit::NewStamp(float s, float t, int flags) const {
  zuVonoStamp* stamp = new zuVonoStamp;
  stamp->origin = kyVec2(s, t);
  stamp->color = kyVec4(1.0f, 1.0f, 1.0f, 1.0f);
  stamp->angle = vs_stampAngle.GetFloat();
  stamp->scale = vs_stampScale.GetFloat();
  stamp->material = stampMaterial;
  stamp->flags = flags;
  return stamp;
}

// Run once per frame: follows the host's map, moves the cursor stamp to where the view points and
// keeps the overlay entity in the world. The overlay's surfaces are built later, when the renderer
// calls OverlayCallback.
void zuVonoStampEdit::Frame() {
  zuGameView* view = zuToolLib::import.gameView;
  renderWorld = view ? view->GetRenderWorld() : nullptr;
  if (!renderWorld) {
    return;
  }
  const char* hostMap = view->GetMapName();
  // LoadMap records the name before it loads, so a map without a readable terrain file is tried
  // once and not again in every frame.
  if (mapName.CompareNoCase(hostMap ? hostMap : "") != 0) {
    LoadMap();
  }
  if (!document) {
    return;
  }
  // OverlayCallback compares this with its own counter to rebuild the overlay at most once per
  // frame.
  frameCounter++;
  kyDrawVert hit;
  if (TraceView(hit)) {
    const float s = hit.GetTexCoordS(), t = hit.GetTexCoordT();
    // Without an edit area the sphere shows the point around which a respot would place one.
    if (!editMesh) {
      DrawRedSphere(hit.position);
    } else if (InsideEditArea(s, t) && stampMaterial) {
      // Made anew each time so that it follows the view as well as the scale, angle and material
      // in use.
      delete cursorStamp;
      cursorStamp = NewStamp(s, t, 0);
      // The images are requested on first need and filled at once; later material changes refill
      // them through SetStampMaterial.
      if (!cursorImages[0] && zuToolLib::import.imageManager) {
        cursorImages[0] =
            zuToolLib::import.imageManager->ImageFromParameters("_vonostamp_stamp_diffuse", 16, 16, GL_RGBA8, 1, 3, 2);
        cursorImages[1] =
            zuToolLib::import.imageManager->ImageFromParameters("_vonostamp_stamp_local", 16, 16, GL_RGBA8, 1, 3, 2);
        FillCursorImages();
      }
    } else {
      delete cursorStamp;
      cursorStamp = nullptr;
      DrawRedSphere(hit.position);
    }
  }
  // True just while the bounds are still inverted, so the pass over the terrain's vertices happens
  // once per loaded map.
  if (overlayEntity.bounds[1][0] < overlayEntity.bounds[0][0] && document->GetTerrainMesh().verts.Num() > 0) {
    kyVec3 mins, maxs;
    MeshBounds(document->GetTerrainMesh(), mins, maxs);
    for (int i = 0; i < 3; i++) {
      overlayEntity.bounds[0][i] = mins[i];
      overlayEntity.bounds[1][i] = maxs[i];
    }
  }
  if (overlayHandle == -1) {
    overlayHandle = renderWorld->AddEntityDef(&overlayEntity);
  } else {
    renderWorld->UpdateEntityDef(overlayHandle, &overlayEntity);
  }
}

// Replaces the document with the one for the host's map. An empty host name changes nothing, so
// the present document stays.
void zuVonoStampEdit::LoadMap() {
  zuGameView* view = zuToolLib::import.gameView;
  const char* hostMap = view ? view->GetMapName() : nullptr;
  if (!hostMap || !hostMap[0]) {
    return;
  }
  mapName = hostMap;
  if (document) {
    Clear();
  }
  zuUtility::zuClass* object = zuUtility::CreateClassByName("zuRootNode");
  // The class is made by name and comes back as the general base type, so its type is checked
  // before the cast; an object of another type is deleted.
  document = object && object->IsType(zuRootNode::Type) ? static_cast<zuRootNode*>(object) : nullptr;
  if (!document) {
    delete object;
    return;
  }
  kyStr path = mapName;
  path.SetFileExtension(".sft");
  // A failed load goes through Clear, which deletes the half-made document and leaves the null
  // pointer that Frame and RespotEditArea test.
  if (!document->LoadTree(path.c_str(), 0)) {
    Clear();
    return;
  }
  zuSurfaceTreeManager::GetInstance().currentDocument = document;
  const zuTerrainMesh& mesh = document->GetTerrainMesh();
  terrainTrace = new kyTriHash(mesh.verts.Ptr(), mesh.verts.Num(), mesh.indexes.Ptr(), mesh.indexes.Num(),
                               TRACE_HASH_SIZE);
  // Each map starts with a new stamp file, so ApplyStamp has somewhere to put stamps before the
  // user opens or names one.
  stampFile = new zuVonoStampFile("unnamed.vonostamp");
  if (titleHandler) {
    titleHandler();
  }
}

// Drops everything that belongs to one map. The pointers are set to null because other methods use
// them to tell what exists; the overlay model, rasterizer and commands stay.
void zuVonoStampEdit::Clear() {
  // The trace was built from the document's mesh arrays, so it goes before the document.
  delete terrainTrace;
  terrainTrace = nullptr;
  zuSurfaceTreeManager& library = zuSurfaceTreeManager::GetInstance();
  // The manager's pointer is taken back only if it still names this document, so one set by
  // someone else survives.
  if (library.currentDocument == document) {
    library.currentDocument = nullptr;
  }
  delete document;
  document = nullptr;
  // Inverted again, so that Frame measures the next map's terrain.
  for (int i = 0; i < 3; i++) {
    overlayEntity.bounds[0][i] = 1e30f;
    overlayEntity.bounds[1][i] = -1e30f;
  }
  // The definition belonged to the previous map's world.
  overlayHandle = -1;
  delete extractor;
  extractor = nullptr;
  // The images stay with the engine's manager; their generators are this plug-in's, so they are
  // detached as the images are forgotten (a respot attaches them again).
  for (kyImage* image : {baseImage, previewImages[0], previewImages[1]}) {
    if (image) {
      image->generator = nullptr;
    }
  }
  baseImage = nullptr;
  delete editMesh;
  editMesh = nullptr;
  delete flatEditMesh;
  flatEditMesh = nullptr;
  editArea = {1e30f, 1e30f, -1e30f, -1e30f};
  delete cursorStamp;
  cursorStamp = nullptr;
  cursorImages[0] = cursorImages[1] = nullptr;
  stampMaterial = nullptr;
  delete stampFile;
  stampFile = nullptr;
  DeleteRedoList();
  previewImages[0] = previewImages[1] = nullptr;
  // The frame's title named the file just deleted.
  if (titleHandler) {
    titleHandler();
  }
}

// The list owns its stamps: an undone stamp has left the file, so deleting it here can't free one
// that the file still holds.
void zuVonoStampEdit::DeleteRedoList() {
  for (int i = 0; i < redoList.Num(); i++) {
    delete redoList[i];
  }
  redoList.Clear();
}

void zuVonoStampEdit::FillCursorImages() {
  if (!stampMaterial) {
    return;
  }
  if (cursorImages[0]) {
    // The diffuse and the local picture are asked for separately, with null for the one not
    // wanted, so either image may be missing.
    stampMaterial->GeneratePreviewImages(cursorImages[0], nullptr);
  }
  if (cursorImages[1]) {
    stampMaterial->GeneratePreviewImages(nullptr, cursorImages[1]);
  }
}

// With a null material the images keep their old contents; Frame then removes the cursor stamp, so
// they aren't shown.
void zuVonoStampEdit::SetStampMaterial(const zuDeclStampMaterial* material) {
  if (material == stampMaterial) {
    return;
  }
  stampMaterial = material;
  FillCursorImages();
}

// Takes ownership of the file and deletes the previous one. The early return matters: without it,
// passing the current file would delete the object being kept. Nothing is redrawn here and the
// title handler isn't called.
void zuVonoStampEdit::SetStampFile(zuVonoStampFile* file) {
  if (file == stampFile) {
    return;
  }
  delete stampFile;
  stampFile = file;
  // Undone stamps of the previous file must not be redone into this one.
  DeleteRedoList();
}

// Needs a stamp file; ApplyStamp, UndoStamp and RedoStamp check for one before they get here.
void zuVonoStampEdit::StampFileChanged() {
  stampFile->modified = true;
  if (titleHandler) {
    titleHandler();
  }
}

// Describes a drawing over the whole edit area with the present base image. UndoStamp narrows it
// to a rectangle through useRect and rect.
zuStampRenderJob zuVonoStampEdit::Job() const {
  zuStampRenderJob job;
  job.baseDiffuse = baseImage;
  job.baseLocal = zuToolLib::import.imageManager ? zuToolLib::import.imageManager->flatNormalMap : nullptr;
  job.area = editArea;
  job.useRect = false;
  job.globalScale = 1.0f;
  job.mode = STAMP_MODE_DIFFUSE_LOCAL;
  job.detailChannel = 0;
  return job;
}

// Moves the edit area to where the view points: opens the terrain's texture on first use, snaps
// the area to tiles, collects its meshes, loads its tiles and draws the file's stamps again.
void zuVonoStampEdit::RespotEditArea() {
  zuGameView* view = zuToolLib::import.gameView;
  if (!document || !view || !view->IsGameViewActive()) {
    return;
  }
  if (!extractor) {
    const kyMaterial* material = document->GetTerrainMaterial();
    const char* textureName = nullptr;
    // Takes the first stage that has a vonoTexture; a terrain material without one can't be
    // edited, so the respot ends.
    for (int i = 0; material && i < material->GetNumStages(); i++) {
      const materialStage* stage = material->GetStage(i);
      if (stage && stage->vonoTexture) {
        textureName = stage->vonoTexture->name.c_str();
        break;
      }
    }
    if (!textureName) {
      return;
    }
    extractor = new zuVonoTextureExtractor;
    if (!extractor->Load(textureName)) {
      // A later respot tries again.
      delete extractor;
      extractor = nullptr;
      return;
    }
    if (zuToolLib::import.imageManager) {
      baseImage = zuToolLib::import.imageManager->ImageFromFunction("_vonostamp_base", &baseImageGenerator);
      // The manager hands back an image made earlier as it stands: one made for another texture or
      // setting would refuse the tiles, so it is made again in this texture's format.
      if (baseImage && baseImage->internalFormat != extractor->GetUploadFormat()) {
        EmptyBaseImage(baseImage);
      }
    }
  }
  kyDrawVert hit;
  if (!TraceView(hit)) {
    return;
  }
  // The hit snapped to the nearest tile corner; the area spans 16 x 16 tiles around it.
  const float n = static_cast<float>(extractor->GetTilesPerSide());
  const float texels = 128.0f * n;
  areaCentre[0] = std::floor(texels * hit.GetTexCoordS() / 128.0f + 0.5f) / n;
  areaCentre[1] = std::floor(texels * hit.GetTexCoordT() / 128.0f + 0.5f) / n;
  const float size = static_cast<float>(EDIT_SIZE) / texels;
  editArea = {areaCentre[0] - size * 0.5f, areaCentre[1] - size * 0.5f, areaCentre[0] + size * 0.5f,
              areaCentre[1] + size * 0.5f};

  zuTerrainMesh* edit = new zuTerrainMesh;
  zuTerrainMesh* flat = new zuTerrainMesh;
  delete editMesh;
  delete flatEditMesh;
  // Both meshes are kept or neither is, so testing editMesh is enough elsewhere; with no mesh in
  // the area the overlay shows no edit surface.
  if (CollectEditMeshes(document->GetTerrainMesh(), editArea, *edit, *flat)) {
    editMesh = edit;
    flatEditMesh = flat;
  } else {
    delete edit;
    delete flat;
    editMesh = flatEditMesh = nullptr;
  }

  // The tiles must be in the base image before the stamps are rendered, because the job uses it as
  // the diffuse base.
  if (baseImage) {
    extractor->ExtractArea(baseImage, areaCentre);
  }
  if (!previewImages[0] && zuToolLib::import.imageManager) {
    previewImages[0] = zuToolLib::import.imageManager->ImageFromFunction("_stampedit_previewdiffuse", &previewPlaceholder);
    previewImages[1] = zuToolLib::import.imageManager->ImageFromFunction("_stampedit_previewlocal", &previewPlaceholder);
  }
  zuStampRenderJob job = Job();
  if (stampFile) {
    // The stamps are stored in terrain coordinates, so the whole list can be drawn again for any
    // area.
    rasterizer.RenderStamps(job, stampFile->stamps);
  }
}

// Places a stamp where the view points, provided that point is inside the edit area; otherwise
// nothing changes, not even the redo list.
void zuVonoStampEdit::ApplyStamp(int flags) {
  zuGameView* view = zuToolLib::import.gameView;
  if (!view || !view->IsGameViewActive() || !stampMaterial || !stampFile) {
    return;
  }
  kyDrawVert hit;
  if (!TraceView(hit) || !InsideEditArea(hit.GetTexCoordS(), hit.GetTexCoordT())) {
    return;
  }
  // A new stamp starts another course of edits, so the undone ones can no longer be put back in
  // their old order.
  DeleteRedoList();
  zuVonoStamp* stamp = NewStamp(hit.GetTexCoordS(), hit.GetTexCoordT(), flags);
  stampFile->stamps.Append(stamp);
  StampFileChanged();
  zuStampRenderJob job = Job();
  // The new stamp is the topmost, so drawing it over what is already in the buffers is enough and
  // the earlier ones needn't be repeated.
  rasterizer.RenderStamp(job, *stamp);
}

// Gives minimum x and y, then maximum x and y, in pixels, widened by a pixel beyond rounding so
// that blended edges are covered: bounds 10.4, 20.7, 30.2, 40.9 become 9, 19, 32, 42.
void zuVonoStampEdit::UndoRectangle(const zuVonoStamp& stamp, const stampArea_t& area, int size, int out[4]) {
  float bounds[4];
  stamp.GetPixelBounds(area, size, bounds);
  // Beyond the target the rasterizer clamps; a stamp without finite bounds redraws everything.
  const float limit = static_cast<float>(size) + 2.0f;
  for (int i = 0; i < 4; i++) {
    const float widened = i < 2 ? std::floor(bounds[i]) - 1.0f : std::ceil(bounds[i]) + 1.0f;
    const float fallback = i < 2 ? -1.0f : limit;
    // The limits are applied before the conversion, because converting a float that doesn't fit
    // into an int is undefined. A value that isn't finite takes the outer limit of its side: -1
    // for a minimum, size + 2 for a maximum.
    out[i] = static_cast<int>(std::isfinite(widened) ? std::fmax(-1.0f, std::fmin(widened, limit)) : fallback);
  }
}

// Moves the last stamp from the file to the redo list, so it has one owner at any time.
void zuVonoStampEdit::UndoStamp() {
  if (!stampFile || stampFile->stamps.Num() == 0) {
    kyLib::Printf("No stamps to undo.\n");
    return;
  }
  zuVonoStamp* stamp = stampFile->stamps[stampFile->stamps.Num() - 1];
  stampFile->stamps.RemoveIndex(stampFile->stamps.Num() - 1);
  StampFileChanged();
  redoList.Append(stamp);
  zuStampRenderJob job = Job();
  job.useRect = true;
  UndoRectangle(*stamp, editArea, EDIT_SIZE, job.rect);
  // A stamp can't be subtracted from the picture, so its rectangle is reset to the base and the
  // remaining stamps are drawn there in file order, which restores whatever lay beneath it.
  rasterizer.ResetBuffers(job, false);
  rasterizer.RenderStamps(job, stampFile->stamps);
}

void zuVonoStampEdit::RedoStamp() {
  if (redoList.Num() == 0) {
    kyLib::Printf("Nothing to redo.\n");
    return;
  }
  // The last undone comes back first: after undoing B and then A, redo returns A and then B, which
  // is their former order in the file.
  zuVonoStamp* stamp = redoList[redoList.Num() - 1];
  redoList.RemoveIndex(redoList.Num() - 1);
  if (!stampFile) {
    // Already off the redo list and with no file to take it, the stamp would have no owner left.
    delete stamp;
    return;
  }
  stampFile->stamps.Append(stamp);
  StampFileChanged();
  zuStampRenderJob job = Job();
  rasterizer.RenderStamp(job, *stamp);
}

// Makes the base image in the needed size and format, filled with opaque red that shows wherever
// no tile has been loaded. It serves as the generator's callback and is called directly when an
// existing image has the wrong format.
void zuVonoStampEdit::EmptyBaseImage(kyImage* image) {
  std::vector<uint8_t> pixels(static_cast<size_t>(EDIT_SIZE) * EDIT_SIZE * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    pixels[i + 0] = 255;
    pixels[i + 1] = 0;
    pixels[i + 2] = 0;
    pixels[i + 3] = 255;
  }
  // The format the extractor uploads in (a DXT1 terrain's tiles go up as DXT1); before a texture is
  // open, the one the setting asks for.
  kyCVarSystem* cvars = zuToolLib::import.cvarSystem;
  const bool compressionOn = cvars && cvars->GetCVarBool("r_useVonoTextureImageCompression");
  const int format = extractor ? extractor->GetUploadFormat()
                               : (compressionOn ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_RGBA8);
  // Compressed formats store blocks of 4 x 4 texels, so their chain ends at 4 instead of 1.
  // Counting starts at the tile's 128, not at the image's size: that gives 8 levels for GL_RGBA8
  // and 6 for a compressed format.
  const int smallest = format == GL_RGBA8 ? 1 : 4;
  int levels = 1;
  for (int size = 128; size > smallest; size >>= 1) {
    levels++;
  }
  image->R_CreateImage(pixels.data(), EDIT_SIZE, EDIT_SIZE, 3, false, 0, 2, format, levels);
  // Tiles are uploaded in exactly this format, so an image that came out in another one is
  // reported here and not at the first tile.
  if (image->internalFormat != format) {
    kyLib::Error("zuVonoStampEdit::EmptyBaseImage : generated image has an incorrect internal format (0x%x expected 0x%x)",
                 image->internalFormat, format);
  }
}

// A static function because the entity stores a plain pointer; the editor comes back through
// callbackArg. The result says whether the model was rebuilt.
bool zuVonoStampEdit::OverlayCallback(renderEntity_t* entity, const renderView_t* view) {
  if (!view || !entity) {
    return false;
  }
  zuVonoStampEdit* edit = static_cast<zuVonoStampEdit*>(entity->callbackArg);
  // Several views may ask in the same frame; the first rebuilds the model and the others use it as
  // it is.
  if (!edit || edit->overlayCounter == edit->frameCounter) {
    return false;
  }
  edit->overlayCounter = edit->frameCounter;
  return edit->UpdateOverlay();
}

bool zuVonoStampEdit::UpdateOverlay() {
  kyRenderModel* model = overlayEntity.model;
  if (!model || !document) {
    return false;
  }
  // Empties the model, so the surfaces below are built from nothing and none from the last frame
  // remains.
  model->InitEmpty(SNAPSHOT_MODEL);
  const stampArea_t area = editArea;
  const bool haveEditMesh = editMesh != nullptr;
  AddOverlaySurfaces(model, 0, FindMaterial("vonostamp/mesh"), document->GetTerrainMesh(), 1.0f,
                     [&](const kyDrawVert& v, float st[2]) {
                       if (haveEditMesh) {
                         // Turns terrain coordinates into coordinates relative to the edit area.
                         // Without an edit mesh every vertex gets -1, -1 instead, which is outside
                         // the 0 to 1 range.
                         AreaRelative(area, v.GetTexCoordS(), v.GetTexCoordT(), st);
                       } else {
                         st[0] = st[1] = -1.0f;
                       }
                     });
  // With no stamps in the file the second surface is left out.
  if (editMesh && stampFile && stampFile->stamps.Num() > 0) {
    AddOverlaySurfaces(model, 1, FindMaterial("vonostamp/editarea"), *editMesh, 2.0f, nullptr);
  }
  if (editMesh && cursorStamp) {
    float m[2][4];
    // The matrix takes terrain coordinates straight to the stamp's picture. Its third column is
    // left out below because a vertex has just s and t, and the fourth is the offset: a row 4, 0,
    // 0, -1 takes s = 0.5 to 1.
    cursorStamp->GetTextureMatrix(area, EDIT_SIZE, m);
    AddOverlaySurfaces(model, 2, FindMaterial("vonostamp/cursor"), *editMesh, 3.0f,
                       [&](const kyDrawVert& v, float st[2]) {
                         const float s = v.GetTexCoordS(), t = v.GetTexCoordT();
                         st[0] = m[0][0] * s + m[0][1] * t + m[0][3];
                         st[1] = m[1][0] * s + m[1][1] * t + m[1][3];
                       });
  }
  // Comes after the last surface has been added, since it completes those the model holds at that
  // moment.
  model->FinishSurfaces(true, true, false);
  return true;
}
