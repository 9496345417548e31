// The render thread, its hand-over with the main thread, the pending-update pass and the replay of
// the deferred operations.
#include <cstring>

#include "corelib/host/3DContext.h"
#include "corelib/host/Common.h"
#include "corelib/host/Sys.h"
#include "corelib/host/GLTable.h"
#include "corelib/memory/Heap.h"
#include "effects/BSEManager.h"
#include "effects/DeclEffect.h"
#include "network/NetworkSystem.h"
#include "framework/demo/DemoFile.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/backend/VertexCache.h"
#include "renderer/frontend/FrameMemory.h"
#include "renderer/frontend/RenderMatrix.h"
#include "renderer/model/RenderModel.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderInit.h"
#include "renderer/system/RenderLog.h"
#include "renderer/ModelManager.h"
#include "renderer/model/StuffCache.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/LightDefData.h"
#include "renderer/world/RenderDemo.h"
#include "renderer/world/RenderWorldLocal.h"

// An effect whose particles trace (its declaration has an impact block) is serviced at once even in
// mode 2.
static bool ServicedOnMainThread(const woDeclEffect* decl) { return decl && (decl->flags & EFLAG_HAS_IMPACT) != 0; }

// With the mode at 0 nothing is deferred. Otherwise the caller defers unless its marker equals
// renderThreadIndex, which Run sets before it replays, so that a replayed operation executes
// instead of being recorded again.
bool kyRenderSystemLocal::MustDefer() const { return threadedMode != 0 && renderSideMarker != renderThreadIndex; }

// In mode 1 the main thread runs only while the render thread waits and holds GL between frames, so
// only mode 2 without a taken context is a misuse.
void kyRenderSystemLocal::CheckRenderThread(const char* file, int line) const {
  if (threadedMode == 2 && renderSideMarker != renderThreadIndex && !glContextHeld) {
    common->Printf("SMP warning %s:%d\n", file, line);
    common->Printf("%s\n", Sys_GetCallStackString(16));
  }
}

// Does nothing when a thread exists already. On failure the object is deleted and the pointer
// cleared before the error is raised, so that the other functions see no render thread and a later
// call can try again.
void kyRenderSystemLocal::StartRenderThread() {
  if (renderThread) {
    return;
  }
  // Both events are cleared before the start because the new thread's first act is to set
  // renderDone. Clearing afterwards could wipe out that signal and leave the next wait for it
  // blocked.
  frameReady.Clear();
  renderDone.Clear();
  renderThread = new zuThread(this, 2, 0);
  renderThread->SetName("RenderThread");
  if (!renderThread->Start()) {
    zuThread::Delete(renderThread);
    renderThread = nullptr;
    common->Error("kyRenderSystemLocal::StartRenderThread : failed to start thread");
  }
}

void kyRenderSystemLocal::EndRenderThread() {
  if (!renderThread) {
    return;
  }
  // The stop request must come before the wake-up. Run checks it right after frameReady; woken
  // without the request, it would draw a frame and wait again, and Join would not return.
  renderThread->Stop();
  frameReady.Set();
  renderThread->Join();
  zuThread::Delete(renderThread);
  renderThread = nullptr;
}

// One frame of back-end work, run after the command stream has been replayed. The first and last
// lines stamp the time, so the stamps enclose everything in between.
void kyRenderSystemLocal::RunBackEndFrame() {
  renderTimings.Stamp(Sys_Milliseconds());
  lastSwapMsec = RB_LastSwapMsec();
  R_LogFrame();
  vertexCache->UploadPending();
  int half = R_BackEndHalf();
  // No frame data, an empty command half or r_skipBackEnd leaves out the drawing alone. The reset
  // of the frame data and the end of the vertex cache frame below still take place.
  if (frameData && frameData->numCommands[half] > 0 && !r_skipBackEnd.GetBool()) {
    RB_ExecuteBackEndCommands();
  }
  // This rewinds the frame memory, so it has to follow the execution of the commands recorded for
  // the frame.
  R_ResetFrameData();
  if (vertexCache->IsInitialized()) {
    vertexCache->EndFrame();
  }
  PrintFrameStatistics();
  renderTimings.Stamp(Sys_Milliseconds());
}

// One rebuild serves both variables. Their modified flags are cleared together, so changing gamma
// and brightness at once does not build the mappings twice.
void kyRenderSystemLocal::CheckGammaChange() {
  if (r_gamma.IsModified() || r_brightness.IsModified()) {
    r_gamma.ClearModified();
    r_brightness.ClearModified();
    R_SetColorMappings();
  }
}

// The thread's loop: report idle, wait for a frame, take GL, replay, draw, give GL back. The
// argument is not used, and the result is 0 on both ways out.
int kyRenderSystemLocal::Run(void*) {
  while (true) {
    // Set at the top of the loop, this reports the thread idle before its first frame and again
    // after each one. By then the context has been released, so a main thread waiting on it can
    // make the context current.
    renderDone.Set();
    if (StopRequested()) {
      return 0;
    }
    frameReady.Wait();
    // EndRenderThread wakes the thread with the same event as a new frame does, so the request is
    // checked again before GL is touched.
    if (StopRequested()) {
      return 0;
    }
    // Renewed every frame, because UpdateRenderThreadState can change the index while this thread
    // is idle.
    renderSideMarker = renderThreadIndex;
    context3D->MakeContextCurrent(context3D->GetGLContext());
    // Deferred operations are replayed before the frame is drawn, so that pushes, uploads and
    // vertex cache allocations are in place when the back end runs.
    commandStream.Execute(*this);
    RunBackEndFrame();
    context3D->ReleaseContext(context3D->GetGLContext());
  }
}

// Brings the running mode in line with r_useThreadedRenderer. A nonzero marker means the caller is
// on the render side, which must not change the mode under itself.
void kyRenderSystemLocal::UpdateRenderThreadState() {
  if (renderSideMarker != 0) {
    return;
  }
  int mode = 0;
  // No render thread, no wait: without one (a dedicated server, GL not running) the mode stays 0.
  if (renderThread && IsOpenGLRunning() && !(networkSystem && networkSystem->IsDedicated())) {
    mode = r_useThreadedRenderer.GetInteger();
    // Values outside the range are clamped: 5 becomes 2 and -1 becomes 0.
    mode = mode < 0 ? 0 : mode > 2 ? 2 : mode;
  }
  // Leaving the threaded modes, whatever the reason (a value clamped to 0 too), replays what was
  // deferred and brings GL back to this thread.
  if (threadedMode != 0 && mode == 0) {
    StopRenderThread();
    return;
  }
  if (mode == threadedMode) {
    return;
  }
  // The render thread reads the mode and its index while it draws (mode 2 draws while this thread
  // runs the next frame): both change only while it is idle, and the next hand-over publishes them.
  const bool threadInUse = threadedMode != 0;
  // Changing between modes 1 and 2 takes the idle signal here and gives it back at the end of the
  // function, so that the next wait for renderDone does not block. From mode 0 there is no such
  // wait to balance.
  if (threadInUse) {
    renderDone.Wait();
  }
  R_ClearStuffCache();
  static const char* const modeNames[3] = {"off", "locked to game frames", "unlocked from game frames"};
  common->Printf("Render thread: %s\n", modeNames[mode]);
  threadedMode = mode;
  // Any index other than 0 tells the render thread apart from the main thread, whose marker is 0.
  renderThreadIndex = 1;
  // The main thread holds the context between mode-1 frames and gives it up at each hand-over.
  glContextHeld = false;
  if (threadInUse) {
    renderDone.Set();
  }
}

// Moves the work back to the main thread without ending the render thread, which goes on waiting
// on frameReady until EndRenderThread is called.
void kyRenderSystemLocal::StopRenderThread() {
  if (renderSideMarker != 0) {
    return;
  }
  if (threadedMode != 0) {
    renderDone.Wait();
    // Cleared once the thread is idle and before the replay below. MustDefer then returns false,
    // so operations started by the replay are executed here and not recorded once more.
    threadedMode = 0;
    if (glActiveTable.glFinish) {
      glActiveTable.glFinish();
    }
    context3D->MakeContextCurrent(context3D->GetGLContext());
    renderThreadIndex = 0;
    // What the thread has not replayed yet, then what this frame recorded, on this thread.
    commandStream.Execute(*this);
    // The swap brings the operations recorded this frame to the side that Execute replays.
    // Replaying the older side first keeps the order of recording, and the second swap restores
    // the two sides to their places.
    commandStream.Swap();
    commandStream.Execute(*this);
    commandStream.Swap();
    // The thread is still idle, so the signal taken by the wait above is put back. A later switch
    // from mode 0 does not wait itself, and the first update pass after it relies on finding the
    // signal set.
    renderDone.Set();
    glContextHeld = false;
    common->Printf("Render thread: off\n");
    // The cache belongs to the front end's thread; a change of threads starts it afresh.
    R_ClearStuffCache();
  }
  threadedMode = 0;
}

// Returns whether the main thread held the context before the call: in mode 2 a first call takes
// it and returns false, a second one returns true. With no threading, or on the render thread,
// nothing is taken.
bool kyRenderSystemLocal::AcquireGLContext() {
  if (threadedMode == 0 || glContextHeld || renderSideMarker == renderThreadIndex) {
    return glContextHeld;
  }
  // GL allows a context to be current on one thread at a time. Run releases it before it signals
  // renderDone, so after this wait it can be made current here.
  renderDone.Wait();
  if (glActiveTable.glFinish) {
    glActiveTable.glFinish();
  }
  context3D->MakeContextCurrent(context3D->GetGLContext());
  glContextHeld = true;
  return false;
}

// Acquisitions are not counted, so one release ends the hold however often AcquireGLContext was
// called.
void kyRenderSystemLocal::ReleaseGLContext() {
  if (threadedMode == 0 || renderSideMarker == renderThreadIndex) {
    return;
  }
  if (glActiveTable.glFinish) {
    glActiveTable.glFinish();
  }
  context3D->ReleaseContext(context3D->GetGLContext());
  // Signalled after the context is released, so that whoever waits on renderDone finds it free.
  renderDone.Set();
  glContextHeld = false;
}

// Runs the update pass without handing over a frame. As the render thread is not woken and will
// not signal again, the renderDone taken by the pass is set here; otherwise the next wait would
// block.
void kyRenderSystemLocal::FlushPendingUpdates() {
  ProcessPendingUpdates();
  if (threadedMode != 0) {
    renderDone.Set();
  }
}

// Queues a def at most once per generation. With the generation at 7 the first call stamps the def
// 7 and links it, and a second call finds 7 and leaves the list alone. The lock covers both the
// stamp and the list.
void kyRenderSystemLocal::QueueEntityDef(kyRenderEntityLocal* def) {
  zuScopedLock lock(pendingEntityLock);
  if (def->pendingStamp != pendingGeneration) {
    def->pendingStamp = pendingGeneration;
    def->pendingLink.AddToEnd(pendingEntityDefs);
  }
}

void kyRenderSystemLocal::QueueLightDef(kyRenderLightLocal* def) {
  zuScopedLock lock(pendingLightLock);
  if (def->pendingStamp != pendingGeneration) {
    def->pendingStamp = pendingGeneration;
    def->pendingLink.AddToEnd(pendingLightDefs);
  }
}

void kyRenderSystemLocal::QueueEffectDef(woRenderEffectLocal* def) {
  zuScopedLock lock(pendingEffectLock);
  if (def->pendingStamp != pendingGeneration) {
    def->pendingStamp = pendingGeneration;
    def->pendingLink.AddToEnd(pendingEffectDefs);
  }
}

// The joints are released while the def still exists. The update pass and the replay of a deferred
// deletion share this path.
void kyRenderSystemLocal::DestroyEntityDef(kyRenderEntityLocal* def) {
  R_FreeEntityDefJoints(def);
  delete def;
}

// Advances a running effect and pushes it into its world when the caller or the effect manager
// reports a change. The manager takes seconds, so a time of 1500 is passed as 1.5. A finished
// effect is no longer serviced but is still pushed when changed is set.
void kyRenderSystemLocal::ServiceEffect(woRenderEffectLocal* def, bool changed) {
  if (!def->finished.load(std::memory_order_relaxed) && bseManager) {
    bool update = false;
    if (bseManager->ServiceEffect(def, def->time * 0.001f, update)) {
      def->finished.store(true, std::memory_order_relaxed);
    }
    if (update) {
      changed = true;
    }
  }
  if (changed && def->world) {
    def->world->PushEffectDef(def);
  }
}

// Applies the queued entity, light and effect updates in that order. The calling thread syncs the
// records and frees derived data; pushes, deletions and effect servicing are recorded in mode 2
// and done at once in the other modes. When recording is refused, the work is also done at once.
void kyRenderSystemLocal::ProcessPendingUpdates() {
  if (threadedMode != 0) {
    renderDone.Wait();
  }
  // In mode 1 the render thread waits while this pass runs, so the worlds can be changed directly.
  // In mode 2 it may be drawing the previous frame once this pass is over.
  bool deferred = threadedMode == 2;

  for (zuPendingNode<kyRenderEntityLocal>* node = pendingEntityDefs.Next(); node != &pendingEntityDefs;) {
    kyRenderEntityLocal* def = node->Owner();
    // The next node is fetched before the def is unlinked, since the link lives inside the def and
    // the def may be deleted below.
    node = node->Next();
    def->pendingLink.Remove();
    if (def->deleted) {
      R_FreeEntityDefDerivedData(def, ENTITY_CHANGE_FREE_ALL);
      // Recording the deletion places it behind the operations already recorded for the same def,
      // so those are replayed while it still exists.
      if (!deferred || !commandStream.RecordDeleteEntityDef(def)) {
        DestroyEntityDef(def);
      }
      continue;
    }
    // Changes found by comparing the records are joined with those forced from elsewhere. The
    // forced ones are cleared at the end of the loop body, so they count for one pass.
    const int flags = R_SyncRenderEntity(def, deferred) | def->forcedChanges;
    R_FreeEntityDefDerivedData(def, flags);
    if (flags & ENTITY_CHANGE_UPDATE_MODELS) {
      def->dynamicModelCache[0].needsUpdate = def->dynamicModelCache[1].needsUpdate = true;
      def->dynamicModelCache[0].poseChanged = def->dynamicModelCache[1].poseChanged = true;
    }
    if (flags & ENTITY_CHANGE_IMPOSTER) {
      def->imposterGeometry = R_FindImposterGeometry(def->world, def->record.imposter);
    }
    // Rebuilt from the record on every pass, even when no change flag is set.
    R_AxisToModelMatrix(kyMat3(def->record.axis), kyVec3(def->record.origin[0], def->record.origin[1], def->record.origin[2]),
                        def->localToWorld);
    def->lastUpdateFrame = frameCount;
    if (kyDemoFile* demo = RD_RecordingDemo(); demo && def->inDemo && flags != 0) {
      // Archived again by the demo writer with the new record.
      RD_WriteDelete(demo, DC_DELETE_ENTITYDEF, def->index);
      def->inDemo = false;
    }
    // With r_useEntityCallbacks off, the callback runs here at each update with null as its second
    // argument, which it has to accept.
    if (!r_useEntityCallbacks.GetBool() && def->record.callback) {
      def->record.callback(&def->record, nullptr);
    }
    if (flags & ENTITY_CHANGE_PUSH) {
      if (!deferred || !commandStream.RecordPushEntityDef(def)) {
        def->world->PushEntityDef(def);
      }
    }
    def->forcedChanges = 0;
  }
  // Makes the stamps of the served defs stale, so they can be queued again. With the stamp left
  // equal to the generation, the queue functions would ignore them.
  pendingGeneration++;

  for (zuPendingNode<kyRenderLightLocal>* node = pendingLightDefs.Next(); node != &pendingLightDefs;) {
    kyRenderLightLocal* def = node->Owner();
    node = node->Next();
    def->pendingLink.Remove();
    if (def->deleted) {
      R_FreeLightDefDerivedData(def);
      if (!deferred || !commandStream.RecordDeleteLightDef(def)) {
        delete def;
      }
      continue;
    }
    const bool changed = R_SyncRenderLight(def) != 0;
    if (changed) {
      def->needsRederive = true;
      R_FreeLightDefDerivedData(def);
      def->record.resetWord = 0;
    }
    def->lastUpdateFrame = frameCount;
    if (kyDemoFile* demo = RD_RecordingDemo(); demo && def->inDemo && changed) {
      RD_WriteDelete(demo, DC_DELETE_LIGHTDEF, def->index);
      def->inDemo = false;
    }
    // A light is pushed the first time it is served even if the sync found no difference; after
    // that, a change is needed.
    if (!def->pushedOnce || changed) {
      if (!deferred || !commandStream.RecordPushLightDef(def)) {
        def->world->PushLightDef(def);
      }
    }
    def->pushedOnce = true;
  }
  pendingGeneration++;

  for (zuPendingNode<woRenderEffectLocal>* node = pendingEffectDefs.Next(); node != &pendingEffectDefs;) {
    woRenderEffectLocal* def = node->Owner();
    node = node->Next();
    def->pendingLink.Remove();
    if (def->deleted) {
      if (bseManager) {
        bseManager->FreeEffect(def);
      }
      R_FreeEffectDefDerivedData(def);
      if (!deferred || !commandStream.RecordDeleteEffectDef(def)) {
        delete def;
      }
      continue;
    }
    // Starting from isNew makes sure a new or restarted effect is pushed even when its record did
    // not change.
    bool changed = def->isNew;
    if (R_SyncRenderEffect(def) != 0) {
      changed = true;
    }
    // Taken with the record, so the render thread services the update it was handed while the
    // game goes on updating.
    def->time = def->pendingTime;
    // A changed effect is written into the recording again when next drawn.
    if (changed) def->inDemo = false;
    if (bse_effectsStats.GetBool()) {
      CountEffectUse(def->record.effect ? def->record.effect->GetName() : "");
    }
    if (def->isNew && bseManager) {
      // A restart plays the effect from its beginning: the one running and its model go first.
      if (def->instance) {
        bseManager->FreeEffect(def);
        delete def->effectModel;
        def->effectModel = nullptr;
        def->modelFrame = -1;
      }
      // The run the render thread was servicing may have ended after the restart was asked.
      def->finished.store(false, std::memory_order_relaxed);
      bseManager->PlayEffect(def, def->time * 0.001f);
    }
    // Handled after the start, so an effect both started and stopped since the last pass is played
    // first and then stopped.
    if (def->stopRequested && bseManager) {
      bseManager->StopEffect(def);
    }
    def->stopRequested = false;
    // In mode 2 an effect without an impact block is recorded and serviced during the replay. One
    // with an impact block is serviced here in every mode.
    if (!deferred || ServicedOnMainThread(def->record.effect) ||
        !commandStream.RecordServiceEffectDef(def, changed)) {
      ServiceEffect(def, changed);
    }
    def->isNew = false;
  }
  pendingGeneration++;

  // Hands what was recorded up to this point to the next Execute. It follows the three loops so
  // that their operations go along, and the wait at the top ensures no replay is reading the
  // stream.
  commandStream.Swap();
}

// Replays of the command stream, on the thread that holds GL.
void kyRenderSystemLocal::AddToProjectedDecal(kyRenderWorldLocal* world, const kyWinding& winding,
                                              const kyVec3& origin, bool parallel, const decalProjectionInfo_t& info,
                                              kyRenderModel* decalModel, int entityHandle, const int32_t* words,
                                              int numWords) {
  world->AddToProjectedDecal(winding, origin, parallel, info, decalModel, entityHandle, words, numWords);
}
void kyRenderSystemLocal::ResetDecalModel(kyRenderWorldLocal* world, kyRenderModel* decalModel) {
  world->ResetDecalModel(decalModel);
}
void kyRenderSystemLocal::ProjectDecalOntoWorld(kyRenderWorldLocal* world, const kyWinding& winding,
                                                const kyVec3& origin, bool parallel, const int32_t words[4]) {
  world->ProjectDecalOntoWorld(winding, origin, parallel, words);
}
void kyRenderSystemLocal::RemoveDecals(kyRenderWorldLocal* world, int entityHandle) {
  world->RemoveDecals(entityHandle);
}
void kyRenderSystemLocal::ProjectOverlay(kyRenderWorldLocal* world, int entityHandle,
                                         const overlayProjectionInfo_t& info, int32_t word) {
  world->ProjectOverlay(entityHandle, info, word);
}
void kyRenderSystemLocal::AddCheapDecal(kyRenderWorldLocal* world, int entityHandle,
                                        const overlayProjectionInfo_t& info, float value) {
  world->AddCheapDecal(entityHandle, info, value);
}
// A null manager makes the replay do nothing.
void kyRenderSystemLocal::FreeModel(kyRenderModelManager* manager, kyRenderModel* model) {
  if (manager) manager->FreeModel(model);
}
void kyRenderSystemLocal::FreeModelVertexCache(kyRenderModel* model) {
  if (model) {
    model->FreeVertexCache();
  }
}
void kyRenderSystemLocal::PushEntityDef(kyRenderEntityLocal* def) { def->world->PushEntityDef(def); }
void kyRenderSystemLocal::PushLightDef(kyRenderLightLocal* def) { def->world->PushLightDef(def); }
// The second half of the servicing recorded by ProcessPendingUpdates, using the same function as
// the direct path.
void kyRenderSystemLocal::ServiceEffectDef(woRenderEffectLocal* def, bool changed) { ServiceEffect(def, changed); }
// The derived data was freed before the deletion was recorded, so only the joints and the def
// itself are left to release.
void kyRenderSystemLocal::DeleteEntityDef(kyRenderEntityLocal* def) { DestroyEntityDef(def); }
void kyRenderSystemLocal::DeleteLightDef(kyRenderLightLocal* def) { delete def; }
void kyRenderSystemLocal::DeleteEffectDef(woRenderEffectLocal* def) { delete def; }
// With freePixels set the call owns the pixels and releases them even when there is no image to
// fill. They must then come from the aligned heap.
void kyRenderSystemLocal::UploadImage(kyImage* image, const uint8_t* pixels, int width, int height, bool makeMipmaps,
                                      bool freePixels) {
  if (image) {
    UploadToImage(image, pixels, width, height, makeMipmaps);
  }
  if (freePixels) {
    Mem_FreeAligned(const_cast<uint8_t*>(pixels));
  }
}
void kyRenderSystemLocal::VertexCacheAlloc(const void* data, int size, vertCache_t** handle, bool flag,
                                           int32_t word) {
  vertexCache->Alloc(data, size, handle, flag, word);
}
// False means nothing was recorded and the caller has to allocate directly; true means the
// allocation will happen during the replay.
bool kyRenderSystemLocal::DeferVertexCacheAlloc(const void* data, int size, vertCache_t** handle, bool isIndexBuffer,
                                                int usage) {
  if (!MustDefer()) {
    return false;
  }
  *handle = nullptr;
  // The handle stays null until the replay fills it through this same address, so the variable it
  // points to has to outlive the replay.
  commandStream.RecordVertexCacheAlloc(data, size, handle, isIndexBuffer, usage);
  return true;
}
void kyRenderSystemLocal::SetSunAmbientCubeMap(kyRenderWorldLocal*, const zuDeclAmbientCubeMap*, const kyVec3&,
                                               const kyVec3&) {}
