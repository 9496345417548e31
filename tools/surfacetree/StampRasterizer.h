// zuStampRasterizer: draws a list of stamps on the graphics card into a square render target of the
// host, one over the other, leaving a diffuse (colour) and a local (normal map) result image. A
// fragment program cannot read the buffer it writes, so three colour buffers take turns: each stamp
// reads the result so far from one and writes the new result into the free one. Main thread only,
// with the GL context current.
#pragma once

#include "corelib/containers/List.h"
#include "tools/surfacetree/VonoStamp.h"

class kyImage;
class zuDeclRenderProgram;
class zuRenderTarget;

namespace zuSurfaceTree {

enum {
  STAMP_MODE_DIFFUSE_LOCAL = 1,  // a diffuse and a local pass
  STAMP_MODE_SURFACE_TYPE = 4,   // the surface-type mask
  STAMP_MODE_DETAIL_MASK = 5,    // one detail texture's mask
};

// Filled by the caller.
struct zuStampRenderJob {
  kyImage* baseDiffuse = nullptr;  // what the diffuse result starts from
  kyImage* baseLocal = nullptr;    // what the local result starts from
  stampArea_t area = {0.0f, 0.0f, 1.0f, 1.0f};  // the ground the target covers
  bool useRect = false;            // redraw only the rectangle
  int rect[4] = {0, 0, 0, 0};      // x0, y0, x1, y1 in target pixels; clamped in place
  float globalScale = 1.0f;        // becomes stampGlobalScale
  int mode = STAMP_MODE_DIFFUSE_LOCAL;
  // Mode 5: bit 4, 8, 16 or 32 picks detail texture 0 to 3; without those the value is the index.
  int detailChannel = 0;
};

class zuStampRasterizer {
public:
  zuStampRasterizer() = default;
  ~zuStampRasterizer() { Shutdown(); }
  zuStampRasterizer(const zuStampRasterizer&) = delete;
  zuStampRasterizer& operator=(const zuStampRasterizer&) = delete;

  // Acquires the host's target "_vonostamp_renderer" (three colour buffers of size²) and finds the
  // programs: the full set for the compiler, the stamp editor's two otherwise. False while a target
  // is held, or when the host gives none.
  bool Init(int size, bool fullSet);
  // Gives the target back; nothing without one.
  void Shutdown();
  bool IsInitialized() const { return target != nullptr; }
  int GetSize() const { return size; }

  // Draws the job's base images and every stamp over them; false without a target. Afterwards the
  // diffuse result is target image 0 and, in mode 1, the local result image 1.
  bool RenderStamps(zuStampRenderJob& job, const kyList<zuVonoStamp*>& stamps);
  // Draws one more stamp over the current results without resetting them.
  bool RenderStamp(zuStampRenderJob& job, const zuVonoStamp& stamp);
  // Redraws the diffuse and local buffers from the job's base images.
  void ResetBuffers(zuStampRenderJob& job, bool generateMipmaps);

  // The target's images at the diffuse and local buffer indices; null without a target.
  kyImage* GetDiffuseResult() const;
  kyImage* GetLocalResult() const;
  zuRenderTarget* GetTarget() const { return target; }
  int GetFreeBuffer() const { return freeBuffer; }
  int GetDiffuseBuffer() const { return diffuseBuffer; }
  int GetLocalBuffer() const { return localBuffer; }
  const int* GetRenderRect() const { return renderRect; }

  // Draws every stamp as a quad over the whole target and moves the result to the buffer drawn,
  // as the reference form does; off, a stamp's fragments are drawn only where its cover reaches
  // and copied back into the result buffer there. Both give the same pixels.
  bool fullTargetQuads = false;

  // The steps the operations share: GL state, rectangle, viewport, scissor and projection; one
  // stamp into the free buffer.
  // The GL state, the target bound and the job's setup; false without a target.
  bool BeginRender(zuStampRenderJob& job);
  void SetupRender(zuStampRenderJob& job);
  void DrawStamp(const zuStampRenderJob& job, const zuVonoStamp& stamp, bool diffusePass);

private:
  // Binds the target and draws the base images into the diffuse and local buffers.
  void DrawBaseImages(const zuStampRenderJob& job, int passes);
  // Brings the diffuse result to buffer 0 and, in mode 1, the local result to buffer 1, then
  // builds their mipmaps.
  void FinishRender(const zuStampRenderJob& job);
  void ExchangeImages(int a, int b);
  // The pixel rectangle inside the render rectangle outside which the stamp's cover is nothing;
  // false when it cannot be told (the whole target is drawn then).
  // f: the texture coordinates an area unit spans.
  bool CoverRegion(const zuStampRenderJob& job, const zuVonoStamp& stamp, float f, int region[4]) const;
  void SetScissor(const int rect[4]);

  int size = 0;
  int freeBuffer = 0;
  int diffuseBuffer = 1;
  int localBuffer = 2;
  int renderRect[4] = {0, 0, 0, 0};
  const zuDeclRenderProgram* stampProgram = nullptr;
  const zuDeclRenderProgram* normalsProgram = nullptr;
  const zuDeclRenderProgram* surfaceTypeProgram = nullptr;
  const zuDeclRenderProgram* detailMaskProgram = nullptr;
  zuRenderTarget* target = nullptr;
};

}  // namespace zuSurfaceTree
