// The surface-tree library's start-up and shutdown.
#include "tools/surfacetree/SurfaceTreeManager.h"

#include <GL/gl.h>

#include "corelib/Lib.h"
#include "corelib/host/CVar.h"
#include "framework/decls/DeclType.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolAPI.h"
#include "tools/common/ToolLib.h"
#include "tools/surfacetree/Blend.h"
#include "tools/surfacetree/ImageManager.h"
#include "tools/surfacetree/StampMaterial.h"
#include "tools/surfacetree/StampRasterizer.h"

extern kyCVar st_maxImageSize;
extern zuDeclInfo declRoadTemplateInfo;
extern zuDeclInfo declBlendInfo;
extern zuDeclInfo declStampMaterialInfo;

namespace zuSurfaceTree {

namespace {

kyDeclTypeTemplate<zuRoadTemplate, &declRoadTemplateInfo> roadTemplateType;
kyDeclTypeTemplate<zuDeclBlend, &declBlendInfo> blendType;
kyDeclTypeTemplate<zuDeclStampMaterial, &declStampMaterialInfo> stampMaterialType;

struct declFolder_t {
  kyDeclTypeInterface* type;
  const char* folder;
  const char* extension;
};
// Blends first: stamp materials and road templates name them.
const declFolder_t declFolders[] = {{&blendType, "vonogen/blends", ".blend"},
                                    {&stampMaterialType, "vonogen/stamps", ".stamp"},
                                    {&roadTemplateType, "vonogen/roadtemplates", ".rtl"}};

}  // namespace

zuSurfaceTreeManager& zuSurfaceTreeManager::GetInstance() {
  static zuSurfaceTreeManager* manager = new zuSurfaceTreeManager;
  return *manager;
}

zuSurfaceTreeManager::zuSurfaceTreeManager() : stampRasterizer(new zuStampRasterizer) {}

zuSurfaceTreeManager::~zuSurfaceTreeManager() = default;

zuStampRasterizer& zuSurfaceTreeManager::GetStampRasterizer() { return *stampRasterizer; }

void zuSurfaceTreeManager::Init(bool) {
  if (initialized) {
    return;
  }
  kyDeclManager* decls = zuToolLib::import.declManager;
  if (decls) {
    for (const declFolder_t& f : declFolders) {
      decls->RegisterDeclType(f.type);
    }
    for (const declFolder_t& f : declFolders) {
      decls->RegisterDeclFolder(f.folder, f.extension);
    }
  }
  int size = st_maxImageSize.GetInteger();
  if (size != 2048 && size != 4096) {
    kyLib::Warning("st_maxImageSize must be 2048 or 4096, not %d: using 2048", size);
    size = 2048;
  }
  GLint glMax = 0;
  if (qgl.gl.glGetIntegerv) {
    qgl.gl.glGetIntegerv(GL_MAX_TEXTURE_SIZE, &glMax);
  }
  maxImageSize = glMax > 0 && glMax < size ? glMax : size;
  initialized = true;
}

void zuSurfaceTreeManager::Shutdown() {
  if (!initialized) {
    return;
  }
  stampRasterizer->Shutdown();
  zuImageManager::GetInstance().PurgeTextures();
  zuImageManager::GetInstance().Clear();
  if (scratchTarget && zuToolLib::import.renderTargets) {
    zuToolLib::import.renderTargets->ReleaseRenderTarget(scratchTarget);
  }
  scratchTarget = nullptr;
  kyDeclManager* decls = zuToolLib::import.declManager;
  if (decls) {
    for (const declFolder_t& f : declFolders) {
      decls->UnregisterDeclFolder(f.folder, f.extension);
    }
    for (int i = 2; i >= 0; i--) {
      decls->UnregisterDeclType(declFolders[i].type);
    }
  }
  currentDocument = nullptr;
  stampEditor = false;
  initialized = false;
}

int zuSurfaceTreeManager::GetStampMaterialType() const { return stampMaterialType.GetTypeHandle(); }
int zuSurfaceTreeManager::GetBlendType() const { return blendType.GetTypeHandle(); }
int zuSurfaceTreeManager::GetRoadTemplateType() const { return roadTemplateType.GetTypeHandle(); }

zuRenderTarget* zuSurfaceTreeManager::GetScratchTarget() {
  if (!scratchTarget && zuToolLib::import.renderTargets) {
    renderTargetParms_t parms = {};
    parms.width = 1024;
    parms.height = 1024;
    parms.numColorBuffers = 1;
    scratchTarget = zuToolLib::import.renderTargets->AcquireRenderTarget("_stl_scratch", parms);
  }
  return scratchTarget;
}

}  // namespace zuSurfaceTree
