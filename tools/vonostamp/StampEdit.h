// zuVonoStampEdit: the stamp editor's editing state on the running map. It follows the host's map,
// loads the map's surface-tree document, traces the view against its terrain, keeps an edit area
// of 2048 x 2048 texels of the terrain texture, shows it with the stamps and a cursor stamp through
// an overlay model, and applies, undoes and redoes stamps through console commands. One instance,
// made on first use; main thread only.
#pragma once

#include <functional>

#include "corelib/containers/List.h"
#include "corelib/text/Str.h"
#include "renderer/Image.h"
#include "renderer/RenderWorld.h"
#include "tools/surfacetree/Nodes.h"
#include "tools/surfacetree/StampRasterizer.h"
#include "tools/surfacetree/VonoStamp.h"
#include "tools/vonostamp/StampMaterialSelection.h"

class kyCmdArgs;
class kyRenderModel;
class kyTriHash;
class zuVonoTextureExtractor;

namespace zuSurfaceTree {
class zuDeclStampMaterial;
}

class zuVonoStampEdit final : public zuStampMaterialSelection {
public:
  static constexpr int EDIT_SIZE = 2048;

  // The instance, made on the first call under a lock; a plug-in frees it at its unload.
  static zuVonoStampEdit& Get();
  // Frees the members only: the tool's Shutdown has given back what the engine lent.
  ~zuVonoStampEdit();

  // The tool's start, end and frame: the surface-tree library, the six commands, the overlay's
  // model and the rasterizer.
  void Init(const kyCmdArgs& args);
  void Shutdown();
  void Frame();

  // The commands "respotEditArea", "stampApply", "stampUndo" and "stampRedo".
  void RespotEditArea();
  void ApplyStamp(int flags);
  void UndoStamp();
  void RedoStamp();

  // The material new stamps take; the cursor pictures show its previews.
  void SetStampMaterial(const zuSurfaceTree::zuDeclStampMaterial* material) override;
  const zuSurfaceTree::zuDeclStampMaterial* GetStampMaterial() const override { return stampMaterial; }
  // Takes the file (the previous one is deleted unsaved); the redo list, which belonged to the
  // previous file, is emptied.
  void SetStampFile(zuSurfaceTree::zuVonoStampFile* file);
  zuSurfaceTree::zuVonoStampFile* GetStampFile() const { return stampFile; }

  // The generator of "_vonostamp_base": a red 2048 x 2048 picture in the format the extractor
  // uploads (DXT1 or DXT5 with 6 levels, RGBA8 with 8); an error when the image gets another.
  void EmptyBaseImage(kyImage* image);

  // What the main frame does for "stampSave" and after every change of the stamp file; without
  // a frame the save writes the file itself.
  std::function<void()> saveHandler;
  std::function<void()> titleHandler;

  // For the editor's windows and tests.
  const zuSurfaceTree::zuRootNode* GetDocument() const { return document; }
  const zuSurfaceTree::stampArea_t& GetEditArea() const { return editArea; }
  const float* GetAreaCentre() const { return areaCentre; }
  const zuSurfaceTree::zuTerrainMesh* GetEditMesh() const { return editMesh; }
  const zuSurfaceTree::zuTerrainMesh* GetFlatEditMesh() const { return flatEditMesh; }
  const zuSurfaceTree::zuVonoStamp* GetCursorStamp() const { return cursorStamp; }
  const kyList<zuSurfaceTree::zuVonoStamp*>& GetRedoList() const { return redoList; }
  kyRenderModel* GetOverlayModel() const { return overlayEntity.model; }
  const renderEntity_t& GetOverlayEntity() const { return overlayEntity; }
  int GetOverlayHandle() const { return overlayHandle; }
  kyImage* GetBaseImage() const { return baseImage; }
  zuSurfaceTree::zuStampRasterizer& GetRasterizer() { return rasterizer; }
  // The pixel rectangle an undo of the stamp redraws: its bounds widened to whole pixels and one
  // more on every side, so no edge of it stays behind.
  static void UndoRectangle(const zuSurfaceTree::zuVonoStamp& stamp, const zuSurfaceTree::stampArea_t& area,
                            int size, int out[4]);
  // Rebuilds the overlay model now, as the renderer's callback does when the frame changed.
  bool UpdateOverlay();

private:
  zuVonoStampEdit();
  void LoadMap();
  void Clear();
  // The view ray against the terrain; true on a hit, with the hit's vertex.
  bool TraceView(kyDrawVert& hit) const;
  bool InsideEditArea(float s, float t) const;
  void DrawRedSphere(const kyVec3& at) const;
  zuSurfaceTree::zuStampRenderJob Job() const;
  zuSurfaceTree::zuVonoStamp* NewStamp(float s, float t, int flags) const;
  void StampFileChanged();
  void FillCursorImages();
  void DeleteRedoList();
  static bool OverlayCallback(renderEntity_t* entity, const renderView_t* view);

  kyImageGeneratorFunctor<zuVonoStampEdit> baseImageGenerator;
  kyRenderWorld* renderWorld = nullptr;
  kyStr mapName;
  zuSurfaceTree::zuRootNode* document = nullptr;
  kyTriHash* terrainTrace = nullptr;
  int frameCounter = 0;
  int overlayCounter = -1;
  renderEntity_t overlayEntity = {};
  int overlayHandle = -1;
  zuVonoTextureExtractor* extractor = nullptr;
  kyImage* baseImage = nullptr;
  zuSurfaceTree::zuTerrainMesh* editMesh = nullptr;
  zuSurfaceTree::zuTerrainMesh* flatEditMesh = nullptr;
  float areaCentre[2] = {0.0f, 0.0f};
  zuSurfaceTree::stampArea_t editArea = {1e30f, 1e30f, -1e30f, -1e30f};
  zuSurfaceTree::zuVonoStamp* cursorStamp = nullptr;
  kyImage* cursorImages[2] = {};
  const zuSurfaceTree::zuDeclStampMaterial* stampMaterial = nullptr;
  zuSurfaceTree::zuVonoStampFile* stampFile = nullptr;
  kyList<zuSurfaceTree::zuVonoStamp*> redoList;
  kyImage* previewImages[2] = {};
  zuSurfaceTree::zuStampRasterizer rasterizer;
};
