// The render system's interface as the engine framework calls it, reached through one global pointer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class kyMaterial;
class kyRenderWorld;
class kyVec4;
class zuFrameBuffer;

class kyRenderSystem {
public:
  virtual ~kyRenderSystem() = default;

  virtual void Init() = 0;
  virtual void Shutdown() = 0;
  // False on a dedicated server.
  virtual bool IsOpenGLRunning() const = 0;
  virtual void FlushPendingUpdates() = 0;
  // Non-zero when the back end may run on a render thread of its own; with 2 the main thread
  // hands frames over without taking the GL context back.
  virtual int GetThreadedMode() const = 0;
  // 1 while a render thread exists, else 0.
  virtual int GetRenderThreadMarker() const = 0;

  // One 8 x 16 character: glyph (c & 15, c >> 4 & 15) of the material's 16 x 16 sheet; nothing
  // for a space or when y < -16.
  virtual void DrawSmallChar(int x, int y, int c, const kyMaterial* material) {
    (void)x, (void)y, (void)c, (void)material;
  }
  // One character of the material's 16 x 16 sheet at the given size.
  virtual void DrawChar(int width, int height, int x, int y, int c, const kyMaterial* material) {
    (void)width, (void)height, (void)x, (void)y, (void)c, (void)material;
  }
  // 8 x 16 characters; colour escapes change the colour unless forceColor is set.
  virtual void DrawSmallStringExt(int x, int y, const char* text, const kyVec4& colour, bool forceColor,
                                  const kyMaterial* material) {
    (void)x, (void)y, (void)text, (void)colour, (void)forceColor, (void)material;
  }
  // The same with 16 x 16 characters.
  virtual void DrawBigStringExt(int x, int y, const char* text, const kyVec4& colour, bool forceColor,
                                const kyMaterial* material) {
    (void)x, (void)y, (void)text, (void)colour, (void)forceColor, (void)material;
  }

  // The operations below do nothing in a render system that lacks them.
  // A new world owned by the render system until FreeRenderWorld; null when none can be made.
  virtual kyRenderWorld* AllocRenderWorld() { return nullptr; }
  virtual void FreeRenderWorld(kyRenderWorld* world) { (void)world; }
  // Bracket a map load: models and images not touched in between are freed at the end.
  virtual void BeginLevelLoad() {}
  virtual void EndLevelLoad() {}
  // Forgets the streamed terrain textures of the last map.
  virtual void ResetVonoTextures() {}
  virtual void BeginFrame(int width, int height) { (void)width, (void)height; }
  // With swapBuffers the finished frame is shown.
  virtual void EndFrame(bool swapBuffers) { (void)swapBuffers; }
  // The frame buffer frames are drawn into; null is the window's.
  virtual zuFrameBuffer* GetDefaultFrameBuffer() const { return nullptr; }
  virtual void SetFrameBuffer(zuFrameBuffer* frameBuffer) { (void)frameBuffer; }
  // Renders into a width x height corner of the frame until UnCrop.
  virtual void CropRenderSize(int width, int height, bool powerOfTwo) { (void)width, (void)height, (void)powerOfTwo; }
  virtual void CaptureRenderToImage(const char* imageName, int cubeFace, bool copyKind) {
    (void)imageName, (void)cubeFace, (void)copyKind;
  }
  virtual void UnCrop() {}
  // Waits for the render thread and stops it; it starts again when next needed.
  virtual void StopRenderThread() {}
  // Starts or stops the render thread as its settings ask.
  virtual void UpdateRenderThreadState() {}
  // Writes the frame's 2D drawing into the render demo being recorded.
  virtual void WriteGuiModelToDemo() {}
  virtual void FreeOcclusionQueries() {}
};

extern kyRenderSystem* renderSystem;

// What the renderer knows of the GL drawable; the window writes the pixel format it obtained
// after every mode set (colour bits: the red channel's size alone).
struct glconfig_t {
  int32_t colorBits;
  int32_t depthBits;
  int32_t stencilBits;
  int32_t multiSamples;
};
extern glconfig_t glConfig;

// Extension entry points the renderer resolves through the window's procedure look-up; the
// window clears them when the context goes away.
extern void (*glDeleteFramebuffersEXT)(int count, const unsigned int* framebuffers);
extern void (*glDeleteProgramsARB)(int count, const unsigned int* programs);

// Set to the render-thread marker on the render thread (and on the main thread while it runs the
// back end itself), 0 otherwise; printing is dropped on that side.
extern thread_local int32_t renderSideMarker;

// Frees the frame's deferred surfaces and rewinds the frame memory.
void R_ResetFrameData();
// The declaration callback of "renderBinding" declarations; after the declaration manager starts.
void R_InitEnvRenderBindings();
void R_ShutdownEnvRenderBindings();

// Until the renderer draws, its 2D calls can be written as text lines into a log (null: none), one
// line a call, so what the console and the overlays draw can be read back.
void R_SetDrawLog(std::vector<std::string>* log);
