// zuSurfaceTreeManager: the surface-tree library's start-up and shutdown (its declaration types
// and folders, the maximum image size) and the state its parts share: the options, the current
// document and the scratch render target.
#pragma once

class zuRenderTarget;

#include <memory>

namespace zuSurfaceTree {

class zuRootNode;
class zuStampRasterizer;

class zuSurfaceTreeManager {
public:
  // Made on first use; a plug-in's unload (the tool library's shutdown signal) frees it.
  static zuSurfaceTreeManager& GetInstance();
  zuSurfaceTreeManager();
  ~zuSurfaceTreeManager();

  // Registers the "roadTemplate", "blend" and "stampMaterial" types with their folders and reads
  // "st_maxImageSize" (2048 or 4096; anything else warns and counts as 2048). The argument has no
  // meaning yet: false is the only value any caller passes.
  void Init(bool unused);
  // Unregisters the types and folders (the declaration manager frees their declarations), purges
  // the cache's textures, releases the scratch target.
  void Shutdown();
  bool IsInitialized() const { return initialized; }

  // The smaller of "st_maxImageSize" and GL_MAX_TEXTURE_SIZE, read at Init.
  int GetMaxImageSize() const { return maxImageSize; }
  void SetMaxImageSize(int size) { maxImageSize = size; }
  int GetStampMaterialType() const;
  int GetBlendType() const;
  int GetRoadTemplateType() const;
  // The scratch target, acquired from the host's allocator on first use; null without one.
  zuRenderTarget* GetScratchTarget();
  // The compiler's stamp rasterizer; its stamp layers start and stop it for every pass.
  zuStampRasterizer& GetStampRasterizer();

  bool noTextures = false;        // sources page checkerboards instead of reading files
  bool compressTextures = false;  // source textures upload as DXT5
  bool stampEditor = false;
  zuRootNode* currentDocument = nullptr;

private:
  bool initialized = false;
  int maxImageSize = 2048;
  zuRenderTarget* scratchTarget = nullptr;
  std::unique_ptr<zuStampRasterizer> stampRasterizer;
};

}  // namespace zuSurfaceTree
