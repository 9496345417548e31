// The one render system: the frame from BeginFrame to EndFrame, back-end commands queued into the
// current half of the frame data, the render worlds, the pointer-handle table, and, through its
// thread-process base, the body of the optional render thread that replays the command stream and
// runs the back end while the main thread computes the next frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "corelib/containers/HashIndex.h"
#include "corelib/containers/List.h"
#include "corelib/sys/SysLock.h"
#include "corelib/sys/Thread.h"
#include "corelib/text/Str.h"
#include "renderer/RenderSystem.h"
#include "renderer/RenderWorld.h"
#include "renderer/system/RenderCommandStream.h"
#include "renderer/system/RenderSystemUtilities.h"
#include "renderer/world/PendingList.h"

class kyDemoFile;
class kyImage;
class kyRenderEntityLocal;
class kyRenderLightLocal;
class kyRenderWorldLocal;
class woRenderEffectLocal;
class zuGuiModel;
struct viewDef_t;

// 1 while the threaded mode is 1 or 2, else 0: the thread index the render thread takes for each
// of its frames. Every thread's own index is renderSideMarker (0 on the main thread).
extern int renderThreadIndex;

// An auto-reset signal whose wait returns only once it was set: the system signal's wait may also
// return on a spurious wake-up, which would break the frame hand-over.
class zuRenderSignal {
public:
  void Set() {
    state.store(true);
    signal.Set();
  }
  void Wait() {
    while (!state.exchange(false)) {
      signal.Wait();
    }
  }
  // Forgets a set nobody waited for (a stopped thread's last hand-over).
  void Clear() {
    state.store(false);
    signal.Clear();
  }

private:
  std::atomic<bool> state{false};
  zuSysSignal signal;
};

class kyRenderSystemLocal final : public kyRenderSystem, public zuThreadProcess, private zuRenderCommandReplay {
public:
  static constexpr int MAX_PTRS = 1024;
  // Serials wrap before the value a 32-bit handle can no longer carry (the lookup compares
  // handle >> 10), so a live handle always resolves.
  static constexpr int MAX_PTR_SERIAL = 0x1fffff;

  kyRenderSystemLocal();
  ~kyRenderSystemLocal() override;

  void Init() override;
  void Shutdown() override;
  void ShutdownOpenGL() override;
  bool IsOpenGLRunning() const override;
  // The size of the last BeginFrame; on the drawing side while a render thread is in use, the size
  // of the frame being drawn (the main thread may have begun the next one).
  int GetScreenWidth() const override;
  int GetScreenHeight() const override;
  kyRenderWorld* AllocRenderWorld() override;
  void FreeRenderWorld(kyRenderWorld* world) override;
  void BeginLevelLoad() override;
  void EndLevelLoad() override;
  void ResetVonoTextures() override;
  // Uploads RGBA pixels into the image of that name (made by the image manager, not here); false
  // while GL does not run or without such an image. Off the render thread while it runs the upload
  // is deferred, with copyPixels on a copy the caller need not keep.
  bool DeferVertexCacheAlloc(const void* data, int size, vertCache_t** handle, bool isIndexBuffer,
                             int usage) override;
  zuRenderSystemUtilities* GetUtilities() override { return renderSystemUtilities; }
  bool UploadImage(const char* name, const uint8_t* pixels, int width, int height, bool makeMipmaps,
                   bool copyPixels) override;
  // Binds a GL texture name on the active unit through the back end's texture state (type 1 2D,
  // 2 3D, 3 cube map, 4 rectangle).
  void BindTexture(int type, unsigned int glName) override;
  void GL_State(uint32_t stateBits) override;
  void GL_TexEnv(int mode) override;
  void GL_SelectTexture(int unit) override;
  void GL_SetDefaultState() override;
  void SetGL2D() override;
  void GL_Cull(int cullType) override;
  void LoadImage(const char* name, unsigned char** pic, int* width, int* height, unsigned int* timestamp,
                 bool makePowerOf2) override;
  kyImage* ImageFromFile(const char* name, imageParms_t parms) override;
  // Builds a temporary entity def from the record and returns what the model's instantiation stored
  // in the calling thread's dynamic-model slot.
  kyRenderModel* InstantiateEntityModel(kyRenderModel* model, const renderEntity_t& entity) override;
  bool ContextHookA(int width, int height) override;
  int ContextHookB() override;
  const char* ContextHookC(int value, int& out) override;
  bool ContextHookD(int value) override;

  void DrawSmallChar(int x, int y, int c, const kyMaterial* material) override;
  void DrawChar(int width, int height, int x, int y, int c, const kyMaterial* material) override;
  void DrawBigChar(int x, int y, int c, const kyMaterial* material) override;
  void DrawStringExt(int width, int height, int x, int y, const char* text, const kyVec4& colour, bool forceColor,
                     const kyMaterial* material) override;
  void DrawSmallStringExt(int x, int y, const char* text, const kyVec4& colour, bool forceColor,
                          const kyMaterial* material) override;
  void DrawBigStringExt(int x, int y, const char* text, const kyVec4& colour, bool forceColor,
                        const kyMaterial* material) override;
  void WriteGuiModelToDemo() override;
  // The screenshot tools' capture (renderer/capture/Screenshot.cpp).
  bool TakeScreenshot(int width, int height, const char* fileName, int blends, renderView_t* view, bool useOffscreen,
                      bool mirror) override;

  void BeginFrame(int width, int height) override;
  void EndFrame(bool swapBuffers) override;
  void SetDefaultFrameBuffer(zuFrameBuffer* frameBuffer) override { defaultFrameBuffer = frameBuffer; }
  zuFrameBuffer* GetDefaultFrameBuffer() const override { return defaultFrameBuffer; }
  void CropRenderSize(int width, int height, bool powerOfTwo) override;
  void CaptureRenderToImage(const char* imageName, int cubeFace, bool copyKind) override;
  void SetFrameBuffer(zuFrameBuffer* frameBuffer) override;
  void UnCrop() override;
  FILE* GetGLLogFile() const override { return glLogFile; }
  void SetGLLogFile(FILE* file) override { glLogFile = file; }
  const glDriverConfig_t* GetConfig() const override;
  void FlushPendingUpdates() override;
  bool AcquireGLContext() override;
  void ReleaseGLContext() override;
  void StopRenderThread() override;
  void UpdateRenderThreadState() override;
  int GetThreadedMode() const override { return threadedMode; }
  int GetRenderThreadMarker() const override { return renderThreadIndex; }
  int GetFrameDataIndex() const override;
  int GetPendingUpdateGeneration() const override { return pendingGeneration; }
  bool IsRenderThreadActive() const override { return threadedMode != 0; }
  // Deletes the back end's query objects; where the GL context is held.
  void FreeOcclusionQueries() override;
  int RegisterPtr(void* pointer) override;
  void UnregisterPtr(int handle) override;
  void* GetRegisteredPtr(int handle) const override;

  // The render thread's loop; returns 0 when asked to stop.
  int Run(void* parms) override;
  // Creates the render thread, idle until its first frame; an error when it cannot start.
  void StartRenderThread();
  // Asks the idle thread to end and joins it; nothing without a thread.
  void EndRenderThread();
  // Applies the game's def updates of this frame; waits for an idle render thread first.
  void ProcessPendingUpdates();

  // Links a def into the pending list of its kind, once a generation, under that list's lock.
  void QueueEntityDef(kyRenderEntityLocal* def);
  void QueueLightDef(kyRenderLightLocal* def);
  void QueueEffectDef(woRenderEffectLocal* def);
  // True when the caller is off the render thread while it is in use: the operation must record
  // itself into the command stream.
  bool MustDefer() const;
  // Prints "SMP warning <file>:<line>" and the call stack when a caller that must hold GL runs on
  // the main thread while the render thread draws unlocked from game frames (mode 2) and the main
  // thread has not taken the context.
  void CheckRenderThread(const char* file, int line) const;
  zuRenderCommandStream& CommandStream() { return commandStream; }

  // The screenshot tools' frame size (0 x 0: none).
  void SetSizeOverride(int width, int height) {
    sizeOverride[0] = width;
    sizeOverride[1] = height;
  }
  // Puts back the frame size a screenshot's frames replaced.
  void RestoreFrameSize(int width, int height) {
    frameWidth = width;
    frameHeight = height;
  }
  // The world the session recorded when the frame being drawn was handed over (null when none):
  // the render thread's views write their definitions into the recording only for it.
  const kyRenderWorld* GetRecordedWorld() const { return recordedWorld; }
  // On the render thread, the frame it draws (the main thread may have begun the next one).
  int GetFrameCount() const { return renderSideMarker != 0 ? renderThreadFrameCount : frameCount.load(); }
  float GetFrameTimeSeconds() const { return frameTimeSeconds; }
  int NumWorlds() const { return worlds.Num(); }
  kyRenderWorld* GetWorld(int index) const { return worlds[index]; }
  kyRenderWorldLocal* GetLastSceneWorld() const { return lastSceneWorld.load(std::memory_order_relaxed); }
  // Copies out the primary view of the last frame (its first 3D scene); false, view untouched, when
  // no scene was drawn. The render thread may be drawing the next scene meanwhile.
  bool GetLastSceneView(renderView_t& view) const {
    zuScopedLock lock(lastSceneLock);
    if (!lastSceneWorld.load(std::memory_order_relaxed)) return false;
    view = lastSceneView;
    return true;
  }
  void SetLastScene(kyRenderWorldLocal* world, const renderView_t& view) {
    zuScopedLock lock(lastSceneLock);
    lastSceneWorld.store(world, std::memory_order_relaxed);
    lastSceneView = view;
  }
  // Copies a render view into the primary one: bits 0 to 3 of its flags from the record, bits 4 to
  // 7 kept.
  void SetPrimaryRenderView(const renderView_t& view) {
    zuScopedLock lock(lastSceneLock);
    const uint8_t kept = lastSceneView.flags & ~RENDERVIEW_FLAG_BITS;
    lastSceneView = view;
    lastSceneView.flags = static_cast<uint8_t>((view.flags & RENDERVIEW_FLAG_BITS) | kept);
  }
  // A rendered scene: its world and view definition become primary (the definition until the
  // frame's memory is rewound).
  void SetPrimaryScene(kyRenderWorldLocal* world, viewDef_t* view) {
    lastSceneWorld.store(world, std::memory_order_relaxed);
    primaryView = view;
  }
  viewDef_t* GetPrimaryView() const { return primaryView; }
  void ForgetPrimaryView(const viewDef_t* view) {
    if (primaryView == view) primaryView = nullptr;
  }
  zuGuiModel* GetGuiModel() const { return guiModel; }
  // Nested crops queued this frame above the base (the front end's copy of the back end's stack).
  int GetCropDepth() const { return cropDepth; }

  // Effect use counts by declaration name, in first-use order (filled while bse_effectsStats is set).
  void CountEffectUse(const char* name);
  int NumEffectUses() const { return effectNames.Num(); }
  const char* EffectUseName(int i) const { return effectNames[i].c_str(); }
  int EffectUseCount(int i) const { return effectCounts[i]; }
  void PrintEffectUsage() const;
  void ClearEffectUsage();

  // Millisecond stamps of the game's frames (begin and end) and of the back end's frames (start and
  // end), 1024 a ring, for r_showFrameTimings; each counter counts the stamps written.
  struct frameTimingRing_t {
    int32_t stamps[1024] = {};
    std::atomic<int32_t> counter{0};
    void Stamp(int32_t msec) {
      const int32_t n = counter.load();
      stamps[n & 1023] = msec;
      counter.store(n + 1);
    }
  };
  frameTimingRing_t gameTimings;
  frameTimingRing_t renderTimings;

  // The per-frame statistics lines asked for by the r_show* variables.
  void PrintFrameStatistics();
  int frontEndCounters[27] = {};
  // Stamps per-view work (and the visit marks of area walks): an item stamped with the current
  // value was handled in this view or walk.
  int viewCount = 0;
  // Static allocations made for the render system since the count was last reset.
  int staticAllocCount = 0;

private:
  void Clear();
  // The back end's frame on whichever thread holds GL; replaying the stream is the caller's part.
  void RunBackEndFrame();
  void CheckGammaChange();
  void ServiceEffect(woRenderEffectLocal* def, bool changed);
  void UploadToImage(kyImage* image, const uint8_t* pixels, int width, int height, bool makeMipmaps);
  void DestroyEntityDef(kyRenderEntityLocal* def);

  // Replays of the command stream.
  void AddToProjectedDecal(kyRenderWorldLocal* world, const kyWinding& winding, const kyVec3& origin, bool parallel,
                           const decalProjectionInfo_t& info, kyRenderModel* decalModel, int entityHandle,
                           const int32_t* words, int numWords) override;
  void ResetDecalModel(kyRenderWorldLocal* world, kyRenderModel* decalModel) override;
  void ProjectDecalOntoWorld(kyRenderWorldLocal* world, const kyWinding& winding, const kyVec3& origin, bool parallel,
                             const int32_t words[4]) override;
  void RemoveDecals(kyRenderWorldLocal* world, int entityHandle) override;
  void ProjectOverlay(kyRenderWorldLocal* world, int entityHandle, const overlayProjectionInfo_t& info,
                      int32_t word) override;
  void AddCheapDecal(kyRenderWorldLocal* world, int entityHandle, const overlayProjectionInfo_t& info,
                     float value) override;
  void FreeModel(kyRenderModelManager* manager, kyRenderModel* model) override;
  void FreeModelVertexCache(kyRenderModel* model) override;
  void PushEntityDef(kyRenderEntityLocal* def) override;
  void PushLightDef(kyRenderLightLocal* def) override;
  void ServiceEffectDef(woRenderEffectLocal* def, bool changed) override;
  void DeleteEntityDef(kyRenderEntityLocal* def) override;
  void DeleteLightDef(kyRenderLightLocal* def) override;
  void DeleteEffectDef(woRenderEffectLocal* def) override;
  void UploadImage(kyImage* image, const uint8_t* pixels, int width, int height, bool makeMipmaps,
                   bool freePixels) override;
  void VertexCacheAlloc(const void* data, int size, vertCache_t** handle, bool flag, int32_t word) override;
  void SetSunAmbientCubeMap(kyRenderWorldLocal* world, const zuDeclAmbientCubeMap* decl, const kyVec3& first,
                            const kyVec3& second) override;

  bool glContextHeld = false;
  const kyRenderWorld* recordedWorld = nullptr;
  zuThread* renderThread = nullptr;
  zuRenderSignal frameReady;
  zuRenderSignal renderDone;
  zuSysMutex pendingEntityLock;
  zuPendingNode<kyRenderEntityLocal> pendingEntityDefs;
  zuSysMutex pendingLightLock;
  zuPendingNode<kyRenderLightLocal> pendingLightDefs;
  zuSysMutex pendingEffectLock;
  zuPendingNode<woRenderEffectLocal> pendingEffectDefs;
  int pendingGeneration = 0;
  int frameParity = 0;
  // Read where the back end runs too (area references stamp it).
  std::atomic<int> frameCount{0};
  int renderThreadFrameCount = 0;
  float frameTimeSeconds = 0.0f;
  int sizeOverride[2] = {};
  kyList<kyRenderWorld*> worlds;
  // Set where scenes are rendered (the render thread in mode 2), read by the main thread's
  // commands too: the view is copied in and out under the lock.
  std::atomic<kyRenderWorldLocal*> lastSceneWorld{nullptr};
  mutable zuSysMutex lastSceneLock;
  renderView_t lastSceneView = {};
  viewDef_t* primaryView = nullptr;
  int frameWidth = 0;
  int frameHeight = 0;
  FILE* glLogFile = nullptr;
  zuGuiModel* guiModel = nullptr;
  int threadedMode = 0;
  zuRenderCommandStream commandStream;
  struct ptrEntry_t {
    void* pointer;
    int32_t serial;
  };
  ptrEntry_t ptrTable[MAX_PTRS];
  int numPtrs = 0;
  int firstFreePtr = 0;

  zuFrameBuffer* defaultFrameBuffer = nullptr;
  int cropDepth = 0;
  int lastSwapMsec = 0;

  kyHashIndex effectHash;
  kyList<kyStr> effectNames;
  kyList<int> effectCounts;
};

extern kyRenderSystemLocal renderSystemLocal;

// Queue the scene-rendering and GUI-model commands of this frame.
void R_AddRenderSceneCommand(kyRenderWorld* world, const renderView_t& view);
void R_AddGuiModelCommand(zuGuiModel* guiModel);
void R_AddDrawViewCommand(viewDef_t* view);
