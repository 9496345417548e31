// The stamp rasterizer: full-target quads through the stamp programs, three buffers in turn.
#include "tools/surfacetree/StampRasterizer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <utility>

#include "framework/decls/DeclManager.h"
#include "renderer/Image.h"
#include "renderer/RenderSystem.h"
#include "renderer/programs/DeclRenderProgram.h"
#include "renderer/programs/RenderShader.h"
#include "tools/common/QGL.h"
#include "tools/common/ToolAPI.h"
#include "tools/common/ToolLib.h"
#include "tools/surfacetree/ImageSource.h"
#include "tools/surfacetree/Nodes.h"
#include "tools/surfacetree/StampMaterial.h"
#include "tools/surfacetree/SurfaceTreeManager.h"

namespace zuSurfaceTree {

namespace {

// Draws stamps into a square target of three colour buffers by reading the result so far as a
// texture and writing the combined picture into the buffer that holds no result. Init takes the
// target and programs; RenderStamps and RenderStamp go through BeginRender, DrawStamp for each
// pass and FinishRender, while ResetBuffers lays down the base images alone. The shared state is
// the three buffer indices, a permutation of 0, 1 and 2, and renderRect, which SetupRender must
// fill before a stamp is drawn. DrawStamp either swaps indices or copies its region back, and
// FinishRender brings the results to fixed places.
constexpr int NUM_BUFFERS = 3;
// Depth function always, no blending.
constexpr uint32_t STATE_REPLACE = 0x10000;
constexpr int CULL_TWO_SIDED = 2;
// How the cache binds what a stamp pages in: the cover clamped, the pictures repeated.
constexpr int COVER_REPEAT = 2;
constexpr int PICTURE_REPEAT = 0;
constexpr int STAMP_CACHE_TAG = 4;

// Null when there is no declaration manager, the type handle is negative or the lookup fails. The
// type is compared before the cast because FindType returns the base class.
const zuDeclRenderProgram* FindProgram(const char* name) {
  kyDeclManager* decls = zuToolLib::import.declManager;
  if (!decls) {
    return nullptr;
  }
  const int type = decls->GetDeclTypeHandles().renderProgram;
  kyDecl* decl = type >= 0 ? decls->FindType(type, name, true) : nullptr;
  return decl && decl->GetType() == type ? static_cast<const zuDeclRenderProgram*>(decl) : nullptr;
}

// Goes through the render system when there is one, so that the engine's idea of the current unit
// stays right; raw GL is the fallback.
void SelectUnit(int unit) {
  if (zuToolLib::import.renderSystem) {
    zuToolLib::import.renderSystem->GL_SelectTexture(unit);
  } else if (qgl.ext.glActiveTextureARB) {
    qgl.ext.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
  }
}

void UnbindUnit() {
  if (zuToolLib::import.imageManager) {
    zuToolLib::import.imageManager->UnbindCurrentUnit();
  }
}

void BindImage(int unit, kyImage* image) {
  SelectUnit(unit);
  if (image) {
    image->Bind();
  } else {
    UnbindUnit();
  }
}

// The corners in area-normalised coordinates, each as texture coordinate and position.
void DrawFullTargetQuad() {
  // Position and texture coordinate are the same pair, which fits the 0 to 1 projection of
  // SetupRender: the quad fills the target and texel (x, y) of a buffer lands on pixel (x, y).
  static const float corners[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
  qgl.gl.glBegin(GL_QUADS);
  for (const float* c : corners) {
    qgl.gl.glTexCoord2f(c[0], c[1]);
    qgl.gl.glVertex2f(c[0], c[1]);
  }
  qgl.gl.glEnd();
}

// The whole picture of a material's image paged in and bound on the unit; nothing when it has none.
void PageInWhole(int unit, const zuImage* image, int repeat) {
  SelectUnit(unit);
  zuImageSource* source = image ? image->GetSource() : nullptr;
  // A successful PageInRect leaves the picture bound on the unit selected above. On failure the
  // unit is emptied, so the draw cannot sample what an earlier stamp left there.
  if (!source || !source->PageInRect(0, 0, source->GetWidth(), source->GetHeight(), repeat, STAMP_CACHE_TAG)) {
    UnbindUnit();
  }
}

void SetLocal(GLenum target, int index, float x, float y, float z, float w) {
  if (qgl.ext.glProgramLocalParameter4fARB) {
    qgl.ext.glProgramLocalParameter4fARB(target, static_cast<GLuint>(index), x, y, z, w);
  }
}

void EnablePrograms(bool enable) {
  if (enable) {
    qgl.gl.glEnable(GL_VERTEX_PROGRAM_ARB);
    qgl.gl.glEnable(GL_FRAGMENT_PROGRAM_ARB);
  } else {
    qgl.gl.glDisable(GL_VERTEX_PROGRAM_ARB);
    qgl.gl.glDisable(GL_FRAGMENT_PROGRAM_ARB);
  }
}

}  // namespace

bool zuStampRasterizer::Init(int newSize, bool fullSet) {
  // A held target must go back through Shutdown first, otherwise its pointer would be overwritten
  // and the target never released.
  if (target || !zuToolLib::import.renderTargets || newSize <= 0) {
    return false;
  }
  renderTargetParms_t parms = {};
  parms.width = newSize;
  parms.height = newSize;
  parms.numColorBuffers = NUM_BUFFERS;
  parms.filter = 1;
  target = zuToolLib::import.renderTargets->AcquireRenderTarget("_vonostamp_renderer", parms);
  // A host whose buffers are no engine images cannot hand results over.
  if (target && !target->GetImage(NUM_BUFFERS - 1)) {
    zuToolLib::import.renderTargets->ReleaseRenderTarget(target);
    target = nullptr;
  }
  if (!target) {
    return false;
  }
  size = newSize;
  // The starting roles: buffer 0 is free, 1 holds the diffuse result and 2 the local one. Later
  // code relies on the three indices staying different from each other.
  freeBuffer = 0;
  diffuseBuffer = 1;
  localBuffer = 2;
  stampProgram = FindProgram("tools/vonoStamp/rasterizeStamp");
  if (fullSet) {
    normalsProgram = FindProgram("tools/vonoGen/rasterizeStampAddNormals");
    surfaceTypeProgram = FindProgram("tools/vonoGen/rasterizeStampSurfaceType");
    detailMaskProgram = FindProgram("tools/vonoGen/rasterizeStampDetailTextureMask");
  } else {
    normalsProgram = FindProgram("tools/vonoStamp/rasterizeStampAddNormals");
    surfaceTypeProgram = nullptr;
    detailMaskProgram = nullptr;
  }
  return true;
}

void zuStampRasterizer::Shutdown() {
  if (!target) {
    return;
  }
  if (zuToolLib::import.renderTargets) {
    zuToolLib::import.renderTargets->ReleaseRenderTarget(target);
  }
  target = nullptr;
}

kyImage* zuStampRasterizer::GetDiffuseResult() const { return target ? target->GetImage(diffuseBuffer) : nullptr; }

kyImage* zuStampRasterizer::GetLocalResult() const { return target ? target->GetImage(localBuffer) : nullptr; }

// The projection maps 0 to 1 over the whole target even when a rectangle is given; only the
// scissor narrows the drawing, so stamps keep their place in a partial redraw.
void zuStampRasterizer::SetupRender(zuStampRenderJob& job) {
  if (kyRenderSystem* rs = zuToolLib::import.renderSystem) {
    rs->GL_State(STATE_REPLACE);
    rs->GL_Cull(CULL_TWO_SIDED);
  }
  if (job.useRect) {
    for (int& v : job.rect) {
      // With size 2048, a rectangle of -5, 10, 3000, 200 becomes 0, 10, 2048, 200, and the caller
      // sees the clamped values in its job.
      v = v < 0 ? 0 : v > size ? size : v;
    }
    for (int i = 0; i < 4; i++) {
      renderRect[i] = job.rect[i];
    }
  } else {
    renderRect[0] = renderRect[1] = 0;
    renderRect[2] = renderRect[3] = size;
  }
  qgl.gl.glViewport(0, 0, size, size);
  qgl.gl.glEnable(GL_SCISSOR_TEST);
  SetScissor(renderRect);
  qgl.gl.glMatrixMode(GL_PROJECTION);
  qgl.gl.glLoadIdentity();
  qgl.gl.glOrtho(0.0, 1.0, 0.0, 1.0, -1.0, 1.0);
  qgl.gl.glMatrixMode(GL_MODELVIEW);
  qgl.gl.glLoadIdentity();
  qgl.gl.glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
}

// Pass 0 fills the diffuse buffer and pass 1 the local one. Both the quad and the clear obey the
// scissor, so with a rectangle the pixels outside it keep their contents.
void zuStampRasterizer::DrawBaseImages(const zuStampRenderJob& job, int passes) {
  for (int pass = 0; pass < passes; pass++) {
    kyImage* base = pass == 0 ? job.baseDiffuse : job.baseLocal;
    target->SelectBuffer(pass == 0 ? diffuseBuffer : localBuffer);
    BindImage(0, base);
    if (base) {
      DrawFullTargetQuad();
    } else {
      // Without a base image the result starts from nothing.
      qgl.gl.glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
      qgl.gl.glClear(GL_COLOR_BUFFER_BIT);
    }
  }
  UnbindUnit();
}

bool zuStampRasterizer::BeginRender(zuStampRenderJob& job) {
  if (!target) {
    return false;
  }
  // Written before a stamp is asked for its bounds or texture matrix in this render.
  stampGlobalScale = job.globalScale;
  if (zuToolLib::import.renderSystem) {
    zuToolLib::import.renderSystem->GL_SetDefaultState();
  }
  target->Bind();
  SetupRender(job);
  return true;
}

bool zuStampRasterizer::RenderStamps(zuStampRenderJob& job, const kyList<zuVonoStamp*>& stamps) {
  if (!BeginRender(job)) {
    return false;
  }
  const int passes = job.mode == STAMP_MODE_DIFFUSE_LOCAL ? 2 : 1;
  // With a rectangle the base images are not drawn and the buffers keep their roles and contents,
  // so the stamps go over what is already there. ResetBuffers with the same job puts the base back
  // inside the rectangle first.
  if (!job.useRect) {
    freeBuffer = 0;
    diffuseBuffer = 1;
    localBuffer = 2;
    DrawBaseImages(job, passes);
  }
  // List order is drawing order: a later stamp reads a result that already contains the earlier
  // ones. Null entries are skipped.
  for (int i = 0; i < stamps.Num(); i++) {
    if (!stamps[i]) {
      continue;
    }
    for (int pass = 0; pass < passes; pass++) {
      DrawStamp(job, *stamps[i], pass == 0);
    }
  }
  FinishRender(job);
  return true;
}

bool zuStampRasterizer::RenderStamp(zuStampRenderJob& job, const zuVonoStamp& stamp) {
  if (!BeginRender(job)) {
    return false;
  }
  DrawStamp(job, stamp, true);
  if (job.mode == STAMP_MODE_DIFFUSE_LOCAL) {
    DrawStamp(job, stamp, false);
  }
  FinishRender(job);
  return true;
}

// Draws both base images whatever the job's mode is, and leaves the buffer indices as they are, so
// the getters still find the results.
void zuStampRasterizer::ResetBuffers(zuStampRenderJob& job, bool generateMipmaps) {
  if (!target) {
    return;
  }
  if (zuToolLib::import.renderSystem) {
    zuToolLib::import.renderSystem->GL_SetDefaultState();
  }
  target->Bind();
  SetupRender(job);
  DrawBaseImages(job, 2);
  zuToolLib::import.renderTargets->EndRenderTargets();
  if (generateMipmaps) {
    GetDiffuseResult()->GenerateMipmaps();
    GetLocalResult()->GenerateMipmaps();
  }
}

// Swaps the GL texture names of two target images, so the pictures change places without a pixel
// being copied. The caller must swap the matching indices as well.
void zuStampRasterizer::ExchangeImages(int a, int b) {
  kyImage* first = target->GetImage(a);
  kyImage* second = target->GetImage(b);
  std::swap(first->texnum, second->texnum);
  // The engine's record of what each unit holds may name either texture under the other image.
  for (int unit = 3; unit >= 0; unit--) {
    SelectUnit(unit);
    if (zuToolLib::import.renderSystem) {
      zuToolLib::import.renderSystem->BindTexture(TT_2D, 0);
    }
    UnbindUnit();
  }
}

void zuStampRasterizer::FinishRender(const zuStampRenderJob& job) {
  qgl.gl.glDisable(GL_SCISSOR_TEST);
  zuToolLib::import.renderTargets->EndRenderTargets();
  // The indices are a permutation, so if diffuse is not at 0, either the free or the local buffer
  // is. Two full-target stamps in mode 1 end with diffuse 2, local 0, free 1: the first exchange
  // gives diffuse 0, local 2, and the second gives local 1, free 2.
  if (diffuseBuffer != 0) {
    const bool freeIsZero = freeBuffer == 0;
    const int p = freeIsZero ? freeBuffer : localBuffer;
    ExchangeImages(diffuseBuffer, p);
    if (freeIsZero) {
      std::swap(diffuseBuffer, freeBuffer);
    } else {
      std::swap(diffuseBuffer, localBuffer);
    }
  }
  // Diffuse is at 0 by now, so a local result that is not at 1 must be at 2 with the free buffer
  // at 1. This step therefore has to follow the diffuse one.
  if (job.mode == STAMP_MODE_DIFFUSE_LOCAL && localBuffer != 1) {
    ExchangeImages(freeBuffer, localBuffer);
    std::swap(freeBuffer, localBuffer);
  }
  // Mipmaps come after the exchanges, because the getters look up the images through the indices
  // just settled.
  GetDiffuseResult()->GenerateMipmaps();
  if (job.mode == STAMP_MODE_DIFFUSE_LOCAL) {
    GetLocalResult()->GenerateMipmaps();
  }
}

void zuStampRasterizer::DrawStamp(const zuStampRenderJob& job, const zuVonoStamp& stamp, bool diffusePass) {
  if (!target) {
    return;
  }
  int bounds[4];
  stamp.GetBounds(job.area, size, bounds);
  // Edges that merely touch count as overlapping, so this rejects just the stamps lying wholly
  // outside the render rectangle.
  if (bounds[2] < renderRect[0] || bounds[3] < renderRect[1] || renderRect[2] < bounds[0] ||
      renderRect[3] < bounds[1]) {
    return;
  }
  const int skipBit = diffusePass ? STAMP_SKIP_DIFFUSE : STAMP_SKIP_LOCAL;
  const zuDeclStampMaterial* material = stamp.material;
  // A stamp without a material has no picture and leaves below, so the material can be used
  // without a check from there on.
  const zuImage* picture = material ? (diffusePass ? material->GetDiffuse() : material->GetLocal()) : nullptr;
  if ((stamp.flags & skipBit) || !picture) {
    return;
  }
  const zuRootNode* document = zuSurfaceTreeManager::GetInstance().currentDocument;
  int detailIndex = -1;
  if (job.mode == STAMP_MODE_DETAIL_MASK) {
    detailIndex = document ? document->FindDetailTextureIndex(material->GetDetailTexture().c_str()) : -1;
    if (detailIndex < 0) {
      return;
    }
  }
  float T[2][4];
  stamp.GetTextureMatrix(job.area, size, T);
  // The length of the first row is the number of texture coordinates that one area unit spans.
  // Zero means a stamp without extent, for which the division in CoverRegion would have no
  // meaning.
  const float f = std::sqrt(T[0][0] * T[0][0] + T[0][1] * T[0][1]);
  if (f == 0.0f) {
    return;
  }
  float R[2][4];
  InvertTextureMatrix(T, R);
  // Multiplying the inverse by f takes the size out and leaves the turn. A plain scale of 4 has f
  // = 4 and inverse entries of 0.25, which become 1.
  R[0][0] *= f;
  R[0][1] *= f;
  R[1][0] *= f;
  R[1][1] *= f;

  // A reference, so the swap at the end changes the member index itself.
  int& result = diffusePass ? diffuseBuffer : localBuffer;
  int region[4];
  const bool bounded = !fullTargetQuads && CoverRegion(job, stamp, f, region);
  // Nothing has been bound or selected yet, so leaving here needs no clean-up, and the old result
  // stays valid.
  if (bounded && (region[2] <= region[0] || region[3] <= region[1])) {
    return;
  }
  target->SelectBuffer(freeBuffer);
  kyImage* resultImage = target->GetImage(result);
  BindImage(0, resultImage);
  if (bounded) {
    // Only the fragments the cover can reach; the free buffer holds the new result there alone.
    SetScissor(region);
  } else if (job.useRect) {
    // Outside the rectangle the free buffer must hold the result so far too.
    const int whole[4] = {0, 0, size, size};
    SetScissor(whole);
    // This copy relies on the programs still being off: the fixed pipeline draws the result
    // texture unchanged. Without it, the swap at the end would expose older pixels outside the
    // rectangle.
    DrawFullTargetQuad();
    SetScissor(renderRect);
  }

  EnablePrograms(true);
  const zuDeclRenderProgram* program = normalsProgram;
  // The local pass uses the normals program in any mode; the diffuse pass chooses by mode.
  if (diffusePass) {
    program = job.mode == STAMP_MODE_SURFACE_TYPE ? surfaceTypeProgram
              : job.mode == STAMP_MODE_DETAIL_MASK ? detailMaskProgram
                                                   : stampProgram;
  }
  if (program && program->program) {
    program->program->Bind();
    program->program->UploadParameters();
  }

  PageInWhole(1, material->GetCover(), COVER_REPEAT);
  if (job.mode == STAMP_MODE_DIFFUSE_LOCAL) {
    PageInWhole(diffusePass ? 2 : 3, picture, PICTURE_REPEAT);
  }
  // A restoring stamp brings the base image back under its cover. The base replaces the picture on
  // its unit, and since it already lies in target orientation, the turn becomes the identity.
  const bool restore = (stamp.flags & STAMP_RESTORE) != 0;
  if (restore) {
    const bool localRestore = job.mode == STAMP_MODE_DIFFUSE_LOCAL && !diffusePass;
    BindImage(localRestore ? 3 : 2, localRestore ? job.baseLocal : job.baseDiffuse);
    R[0][0] = R[1][1] = 1.0f;
    R[0][1] = R[1][0] = 0.0f;
  }

  SelectUnit(0);
  // Local parameters belong to the program bound on the target, so they are set after the
  // program's Bind and again for each stamp.
  SetLocal(GL_VERTEX_PROGRAM_ARB, 0, T[0][0], T[0][1], T[0][2], T[0][3]);
  SetLocal(GL_VERTEX_PROGRAM_ARB, 1, T[1][0], T[1][1], T[1][2], T[1][3]);
  SetLocal(GL_FRAGMENT_PROGRAM_ARB, 0, R[0][0], R[0][1], 0.0f, 0.0f);
  SetLocal(GL_FRAGMENT_PROGRAM_ARB, 1, R[1][0], R[1][1], 0.0f, 0.0f);
  SetLocal(GL_FRAGMENT_PROGRAM_ARB, 2, restore ? -1.0f : 1.0f, 0.0f, 0.0f, 0.0f);
  if (job.mode == STAMP_MODE_SURFACE_TYPE) {
    const int index = document ? document->FindSurfaceTypeIndex(material->GetSurfaceType().c_str()) : -1;
    // The index is scaled so that 255 becomes 1.0; index 51, for example, is passed as 0.2.
    SetLocal(GL_FRAGMENT_PROGRAM_ARB, 3, material->GetSurfaceTypeThreshold(), static_cast<float>(index) / 255.0f,
             0.0f, 0.0f);
  } else if (job.mode == STAMP_MODE_DETAIL_MASK) {
    const float match = DetailChannelMatch(detailIndex, job.detailChannel);
    SetLocal(GL_FRAGMENT_PROGRAM_ARB, 3, match, 0.0f, 0.0f, 0.0f);
  }
  DrawFullTargetQuad();

  // The result texture must not stay bound when a later stamp makes its buffer the one drawn to.
  // Unit 0 is selected again because the bind below goes to the current unit.
  for (int unit = 0; unit < 4; unit++) {
    SelectUnit(unit);
    UnbindUnit();
  }
  SelectUnit(0);
  EnablePrograms(false);
  if (bounded) {
    // The region goes back into the result buffer, which stays the result.
    resultImage->Bind();
    // Source and destination offsets are equal: region 100, 50, 164, 114 copies 64 by 64 pixels to
    // (100, 50). The indices stay as they are, and the free buffer is scratch space again.
    qgl.gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, region[0], region[1], region[0], region[1], region[2] - region[0],
                               region[3] - region[1]);
    UnbindUnit();
    SetScissor(renderRect);
    return;
  }
  // The buffer just drawn becomes the result, and the old result is the next one to be
  // overwritten.
  std::swap(freeBuffer, result);
}

void zuStampRasterizer::SetScissor(const int rect[4]) {
  // Rectangles are kept as two corners, while GL wants a corner with width and height.
  qgl.gl.glScissor(rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
}

bool zuStampRasterizer::CoverRegion(const zuStampRenderJob& job, const zuVonoStamp& stamp, float f,
                                    int region[4]) const {
  const zuImage* cover = stamp.material ? stamp.material->GetCover() : nullptr;
  const zuImageSource* source = cover ? cover->GetSource() : nullptr;
  const int coverWidth = source ? source->GetWidth() : 0;
  const int coverHeight = source ? source->GetHeight() : 0;
  // A surface-type mask below a negative threshold writes where the cover is nothing too.
  if (coverWidth <= 0 || coverHeight <= 0 ||
      (job.mode == STAMP_MODE_SURFACE_TYPE && stamp.material->GetSurfaceTypeThreshold() < 0.0f)) {
    return false;
  }
  // Outside the unit square the clamped cover reads its transparent border, and the filter
  // reaches half a texel into it; a texel spans size / (width * f) pixels.
  const float texel = static_cast<float>(size) / (static_cast<float>(coverWidth < coverHeight ? coverWidth : coverHeight) * f);
  const float margin = texel + 2.0f;
  float bounds[4];
  stamp.GetPixelBounds(job.area, size, bounds);
  bounds[0] -= margin;
  bounds[1] -= margin;
  bounds[2] += margin;
  bounds[3] += margin;
  for (int i = 0; i < 4; i++) {
    const float limit = static_cast<float>(renderRect[i]);
    // The lower edges take the larger value and the upper edges the smaller, which clips to the
    // render rectangle. For a NaN bound fmax and fmin return the limit; an infinity that survives
    // makes the region unknown. A stamp outside yields an upper edge at or below the lower one,
    // which DrawStamp treats as nothing to draw.
    const float v = i < 2 ? std::fmax(bounds[i], limit) : std::fmin(bounds[i], limit);
    if (!std::isfinite(v)) {
      return false;
    }
    // Rounds outward, so 10.3 to 20.1 becomes 10 to 21 and no partly covered pixel is lost.
    region[i] = static_cast<int>(i < 2 ? std::floor(v) : std::ceil(v));
  }
  return true;
}

}  // namespace zuSurfaceTree
