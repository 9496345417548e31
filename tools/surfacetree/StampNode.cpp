// The stamp layer's file and its render pass through the compiler's stamp rasterizer.
#include <GL/gl.h>

#include <new>

#include "corelib/Lib.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolAPI.h"
#include "tools/common/ToolLib.h"
#include "tools/surfacetree/Nodes.h"
#include "tools/surfacetree/RenderPass.h"
#include "tools/surfacetree/StampRasterizer.h"
#include "tools/surfacetree/SurfaceTreeManager.h"

namespace zuSurfaceTree {

zuStampNode::~zuStampNode() { delete stampFile; }

// Drops the old stamp file and opens one for the new name, with the extension forced. "hills.txt"
// is first set to "hills.vonostamp", and the nested call, where the name no longer changes,
// creates the file.
void zuStampNode::OnStampFileNameChanged(const kyStr&, const kyStr& newValue) {
  delete stampFile;
  // Must be null before the name is set again, because the nested call deletes stampFile too.
  stampFile = nullptr;
  if (newValue.Length() == 0) {
    return;
  }
  kyStr name = newValue;
  name.SetFileExtension(".vonostamp");
  if (name != newValue) {
    // Runs this callback once more with the name it settles on.
    stampFileName.Set(name);
    return;
  }
  stampFile = new zuVonoStampFile(name.c_str());
}

namespace {

// Copies what the rasterizer left in one of its buffers into an image of the same size or larger.
void CopyResult(zuStampRasterizer& rasterizer, int buffer, kyImage* into, int size) {
  if (!into) {
    return;
  }
  zuRenderTarget* source = rasterizer.GetTarget();
  // The copy reads from the bound target's selected buffer, so both are set first. Texture unit 0
  // is then made current before the receiving image is bound.
  source->Bind();
  source->SelectBuffer(buffer);
  if (zuToolLib::import.renderSystem) {
    zuToolLib::import.renderSystem->GL_SelectTexture(0);
  }
  into->Bind();
  qgl.gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, size, size);
}

}  // namespace

bool zuStampNode::RenderPass(const zuRenderPass& pass) {
  // Having nothing to draw counts as success, and the target keeps the results of the layers
  // before.
  if (pass.kind == PASS_KIND_NONE || pass.kind == PASS_KIND_NO_STAMPS || !pass.target || !stampFile) {
    return true;
  }
  zuStampRasterizer& rasterizer = zuSurfaceTreeManager::GetInstance().GetStampRasterizer();
  const char* name = owner ? owner->GetName().c_str() : "<UNKNOWN NODE>";
  try {
    if (!rasterizer.Init(pass.resolution, true)) {
      kyLib::Warning("Error rendering %s", name);
      return false;
    }
    zuStampRenderJob job;
    // The target's images serve twice: the stamps are drawn over their content, and the results
    // are copied back into them afterwards.
    job.baseDiffuse = pass.target->GetImage(0);
    job.baseLocal = pass.target->GetImage(1);
    job.area = pass.area;
    job.useRect = false;
    job.globalScale = pass.stampScale;
    job.mode = pass.kind;
    job.detailChannel = pass.channelBits;
    rasterizer.RenderStamps(job, stampFile->stamps);
    // Limits the copy to what the target can hold: resolution 2048 with a 1024 by 512 target
    // copies 512 by 512.
    int size = pass.resolution;
    size = size < pass.target->GetWidth() ? size : pass.target->GetWidth();
    size = size < pass.target->GetHeight() ? size : pass.target->GetHeight();
    CopyResult(rasterizer, 0, job.baseDiffuse, size);
    // The mask kinds deliver their result in image 0 alone, so image 1 is left as it was.
    if (pass.kind == PASS_KIND_DIFFUSE_LOCAL) {
      CopyResult(rasterizer, 1, job.baseLocal, size);
    }
    zuToolLib::import.renderTargets->EndRenderTargets();
    rasterizer.Shutdown();
  } catch (const std::bad_alloc&) {
    rasterizer.Shutdown();
    kyLib::Warning("Error rendering %s", name);
    return false;
  }
  return true;
}

}  // namespace zuSurfaceTree
