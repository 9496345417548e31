// The surface-tree library's start-up and shutdown.
#include "tools/surfacetree/SurfaceTreeManager.h"

#include <GL/gl.h>

#include "corelib/Lib.h"
#include "corelib/host/CVar.h"
#include "framework/decls/DeclManager.h"
#include "tools/common/Class.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolAPI.h"
#include "tools/common/ToolLib.h"
#include "tools/surfacetree/DeclTypes.h"
#include "tools/surfacetree/ImageManager.h"
#include "tools/surfacetree/StampRasterizer.h"

// Holds the state the surface-tree parts share in one manager made on first use. Init registers
// the declaration types and settles the image size limit, and Shutdown undoes this and gives back
// textures and render targets, after which Init may run again. The stamp rasterizer lives as long
// as the manager, but its target does not.
extern kyCVar st_maxImageSize;

namespace zuSurfaceTree {

namespace {

zuSurfaceTreeManager* instance = nullptr;

void FreeInstance() {
  delete instance;
  // Cleared so that a later GetInstance makes a new manager instead of returning the freed one.
  instance = nullptr;
}

}  // namespace

zuSurfaceTreeManager& zuSurfaceTreeManager::GetInstance() {
  if (!instance) {
    instance = new zuSurfaceTreeManager;
    // A plug-in's unload fires the tool library's shutdown signal: the manager goes with the
    // module instead of being left behind in the host's heap.
    zuUtility::zuClass::GetLibraryShutdownSignal().connect(&FreeInstance);
  }
  return *instance;
}

zuSurfaceTreeManager::zuSurfaceTreeManager() : stampRasterizer(new zuStampRasterizer) {}

// Defined here, where zuStampRasterizer is a complete type; the header only declares it, and
// unique_ptr cannot delete an incomplete type.
zuSurfaceTreeManager::~zuSurfaceTreeManager() = default;

zuStampRasterizer& zuSurfaceTreeManager::GetStampRasterizer() { return *stampRasterizer; }

void zuSurfaceTreeManager::Init(bool) {
  // A changed st_maxImageSize therefore takes effect only after Shutdown and another Init.
  if (initialized) {
    return;
  }
  if (kyDeclManager* decls = zuToolLib::import.declManager) {
    RegisterDeclTypes(*decls);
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
  // glMax stays 0 when GL cannot be asked, and then the setting stands. A setting of 4096 on a
  // card limited to 2048 gives 2048.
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
  if (kyDeclManager* decls = zuToolLib::import.declManager) {
    UnregisterDeclTypes(*decls);
  }
  // The document is forgotten, not deleted: the manager does not own it.
  currentDocument = nullptr;
  stampEditor = false;
  initialized = false;
}

int zuSurfaceTreeManager::GetStampMaterialType() const { return GetDeclType(DECL_STAMP_MATERIAL).GetTypeHandle(); }
int zuSurfaceTreeManager::GetBlendType() const { return GetDeclType(DECL_BLEND).GetTypeHandle(); }
int zuSurfaceTreeManager::GetRoadTemplateType() const { return GetDeclType(DECL_ROAD_TEMPLATE).GetTypeHandle(); }

zuRenderTarget* zuSurfaceTreeManager::GetScratchTarget() {
  // A failed acquisition leaves the pointer null, so the next call tries again.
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
