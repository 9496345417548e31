// The render thread: modes, the hand-over of frames and of the GL context, the pending-update pass
// and what is deferred through the command stream while the thread runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "corelib/Lib.h"
#include "corelib/memory/Heap.h"
#include "effects/BSE.h"
#include "effects/DeclEffect.h"
#include "renderer/Image.h"
#include "renderer/ModelManager.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/RenderEffect.h"
#include "renderer/backend/GLState.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/RenderTestEnv.h"
#include "tests/renderer/world/AreaMaps.h"
#include "tests/support/DeclMemoryFiles.h"
#include "tests/support/TestMaterial.h"

extern kyCVar net_serverDedicated;
extern kyCVar image_anisotropy;
extern kyCVar r_skipStuff;
extern kyCVar r_flushPurgeableModels;
extern kyCVar bse_singleEffect;

// Under ThreadSanitizer: the software rasteriser's own worker threads tear down a fence's lock
// while one of them still signals it when the context moves between threads. That is inside the
// uninstrumented driver and has nothing of the engine on its stacks.
extern "C" const char* __tsan_default_suppressions() { return "race:swrast_dri.so\n"; }

namespace {

// What the back end saw at its begin-frame command, and a gate that can hold it there.
struct BackEndProbe {
  std::atomic<int> frames{0};
  std::atomic<int> threadIndex{-1};
  std::atomic<bool> contextCurrent{false};
  std::atomic<bool> otherThread{false};
  std::atomic<int> screenWidth{0};  // what the back end read after being held
  std::thread::id mainThread;
  std::mutex lock;
  std::condition_variable changed;
  bool holding = false;
  bool held = false;
};
BackEndProbe probe;

void ProbeBeginFrame(const renderCommand_t& command) {
  if (command.commandId != BECMD_SET_BUFFER) return;
  probe.threadIndex = renderSideMarker;
  probe.contextCurrent = glActiveTable.glGetString(0x1F02) != nullptr;  // null without a current context
  probe.otherThread = std::this_thread::get_id() != probe.mainThread;
  std::unique_lock<std::mutex> guard(probe.lock);
  probe.held = true;
  probe.changed.notify_all();
  probe.changed.wait(guard, [] { return !probe.holding; });
  probe.held = false;
  probe.screenWidth = renderSystem->GetScreenWidth();
  probe.frames++;
}

class RenderThread : public RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    env.Use(net_serverDedicated);
    probe.frames = 0;
    probe.threadIndex = -1;
    probe.mainThread = std::this_thread::get_id();
    probe.holding = false;
  }
  void TearDown() override {
    Release();
    renderSystem->StopRenderThread();
    env.Run("set r_useThreadedRenderer 0");
    RenderTest::TearDown();
  }
  void StartInMode(int mode) {
    renderSystemLocal.Init();
    RB_SetCommandObserver(ProbeBeginFrame);
    env.Run(mode == 1 ? "set r_useThreadedRenderer 1" : "set r_useThreadedRenderer 2");
    renderSystem->UpdateRenderThreadState();
    ASSERT_EQ(renderSystem->GetThreadedMode(), mode);
  }
  void Hold() {
    std::lock_guard<std::mutex> guard(probe.lock);
    probe.holding = true;
  }
  void WaitUntilHeld() {
    std::unique_lock<std::mutex> guard(probe.lock);
    probe.changed.wait(guard, [] { return probe.held; });
  }
  void Release() {
    std::lock_guard<std::mutex> guard(probe.lock);
    probe.holding = false;
    probe.changed.notify_all();
  }
  void Frame() {
    renderSystem->BeginFrame(64, 48);
    renderSystem->EndFrame(true);
  }
};

bool NoModelChange(renderEntity_t*, const renderView_t*) { return false; }

renderEntity_t Entity(float x) {
  renderEntity_t e = {};
  e.callback = NoModelChange;
  e.origin[0] = x;
  return e;
}

// Effect declarations parsed from memory, with the effect manager started for them.
class kyThreadEffects {
public:
  explicit kyThreadEffects(const char* text) {
    kyDeclMemoryFiles::Restart(decls, false);
    kyLib::fileSystem = &decls;
    decls.AddFile("effects/thread.effect", text);
    decls.LoadAndParse("effects/thread.effect");
    fileSystem = savedFiles;  // the renderer finds its shader runtime through the test's files
    bseManager->Init();
  }
  ~kyThreadEffects() {
    bseManager->Shutdown();
    decls.Stop();
    kyLib::fileSystem = savedLibFiles;
  }
  const woDeclEffect* Find(const char* name) {
    const int type = declManager->GetDeclTypeHandles().effect;
    return static_cast<const woDeclEffect*>(declManager->FindType(type, name, false));
  }

private:
  kyDeclMemoryFiles decls;
  kyFileSystem* savedLibFiles = kyLib::fileSystem;
  kyFileSystem* savedFiles = fileSystem;
};

}  // namespace

TEST_F(RenderThread, ModeOneDrawsOnTheRenderThreadWithTheContextAndWaitsForIt) {
  StartInMode(1);
  Frame();
  EXPECT_EQ(probe.frames, 1);  // mode 1 returns only after the frame is drawn
  EXPECT_EQ(probe.threadIndex, 1);
  EXPECT_TRUE(probe.contextCurrent);
  EXPECT_TRUE(probe.otherThread);
  EXPECT_EQ(window.swaps, 1);
  // The main thread holds GL between mode-1 frames.
  EXPECT_NE(glActiveTable.glGetString(0x1F02), nullptr);
  Frame();
  EXPECT_EQ(probe.frames, 2);
}

TEST_F(RenderThread, ModeTwoReturnsBeforeTheFrameIsDrawnAndTheNextFrameWaits) {
  StartInMode(2);
  Hold();
  Frame();
  WaitUntilHeld();  // the render thread is inside the back end of frame 1 ...
  EXPECT_EQ(probe.frames, 0);  // ... while the main thread already runs on
  renderSystem->BeginFrame(64, 48);
  // The second EndFrame cannot pass the first frame's back end: it returns only after the release.
  std::atomic<bool> released{false};
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    released = true;
    Release();
  });
  renderSystem->EndFrame(true);
  EXPECT_TRUE(released);
  releaser.join();
  EXPECT_GE(probe.frames, 1);
  renderSystem->FlushPendingUpdates();  // waits for an idle render thread
  EXPECT_EQ(probe.frames, 2);
  EXPECT_EQ(probe.threadIndex, 1);
}

TEST_F(RenderThread, StopInModeTwoReplaysBothBuffersOnTheMainThreadOnce) {
  StartInMode(2);
  kyRenderWorldLocal* world = static_cast<kyRenderWorldLocal*>(renderSystem->AllocRenderWorld());
  renderEntity_t marked = {};
  marked.callback = [](renderEntity_t*, const renderView_t*) { return false; };
  const int handle = world->AddEntityDef(&marked);
  world->RemoveDecals(handle);  // deferred: the main thread is off the render thread
  EXPECT_EQ(world->decalOps[3], 0);
  renderSystem->FlushPendingUpdates();  // what was recorded becomes the read buffer
  world->ResetDecalModel(nullptr);      // recorded into the new write buffer
  EXPECT_GT(renderSystemLocal.CommandStream().ReadBuffer().used, 0);
  EXPECT_GT(renderSystemLocal.CommandStream().WriteBuffer().used, 0);

  renderSystem->StopRenderThread();
  EXPECT_EQ(renderSystem->GetThreadedMode(), 0);
  EXPECT_EQ(world->decalOps[3], 1);
  EXPECT_EQ(world->decalOps[1], 1);
  EXPECT_NE(glActiveTable.glGetString(0x1F02), nullptr);  // GL is back on the main thread

  renderSystem->StopRenderThread();  // nothing left to do
  EXPECT_EQ(world->decalOps[3], 1);
  world->RemoveDecals(handle);  // mode 0: at once
  EXPECT_EQ(world->decalOps[3], 2);
  // Threading resumes with the next state update.
  renderSystem->UpdateRenderThreadState();
  EXPECT_EQ(renderSystem->GetThreadedMode(), 2);
  renderSystem->FreeRenderWorld(world);
}

TEST_F(RenderThread, ContextCanBeTakenBackWhileThreadedAndTheModeIsClamped) {
  StartInMode(2);
  Frame();
  EXPECT_FALSE(renderSystem->AcquireGLContext());  // taken now
  EXPECT_NE(glActiveTable.glGetString(0x1F02), nullptr);
  EXPECT_TRUE(renderSystem->AcquireGLContext());  // held already: no second wait
  renderSystem->ReleaseGLContext();
  EXPECT_FALSE(renderSystem->AcquireGLContext());
  renderSystem->ReleaseGLContext();
  Frame();
  renderSystem->FlushPendingUpdates();
  EXPECT_EQ(probe.frames, 2);

  env.Run("set r_useThreadedRenderer 7");
  renderSystem->UpdateRenderThreadState();
  EXPECT_EQ(renderSystem->GetThreadedMode(), 2);
  env.Run("set r_useThreadedRenderer -3");
  renderSystem->UpdateRenderThreadState();
  EXPECT_EQ(renderSystem->GetThreadedMode(), 0);
  EXPECT_NE(glActiveTable.glGetString(0x1F02), nullptr);  // a clamped 0 stops the thread as 0 does
}

TEST_F(RenderThread, TheBackEndDrawsAtItsFramesSizeAndModeChangesWaitForIt) {
  StartInMode(2);
  Hold();
  renderSystem->BeginFrame(64, 48);
  renderSystem->EndFrame(true);
  WaitUntilHeld();
  renderSystem->BeginFrame(32, 24);  // the next frame begins while the first is drawn
  EXPECT_EQ(renderSystem->GetScreenWidth(), 32);
  // A mode change waits until the frame being drawn is done.
  std::atomic<bool> released{false};
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    released = true;
    Release();
  });
  env.Run("set r_useThreadedRenderer 1");
  renderSystem->UpdateRenderThreadState();
  EXPECT_TRUE(released);
  releaser.join();
  EXPECT_EQ(renderSystem->GetThreadedMode(), 1);
  EXPECT_EQ(probe.screenWidth, 64);
  renderSystem->EndFrame(true);
  EXPECT_EQ(probe.screenWidth, 32);
}

TEST_F(RenderThread, ADedicatedServerNeverThreads) {
  net_serverDedicated.SetInteger(1);  // write protected: only a forced set changes it now
  env.Run("set r_useThreadedRenderer 1");
  renderSystemLocal.Init();
  EXPECT_FALSE(renderSystem->IsOpenGLRunning());
  renderSystem->UpdateRenderThreadState();
  EXPECT_EQ(renderSystem->GetThreadedMode(), 0);
  Frame();
  EXPECT_EQ(probe.frames, 0);
  net_serverDedicated.SetInteger(0);
}

TEST_F(RenderThread, APendingDefIsPushedOnceAFrameAndADeleteWaitsForTheRenderFrame) {
  StartInMode(2);
  kyRenderWorldLocal* world = static_cast<kyRenderWorldLocal*>(renderSystem->AllocRenderWorld());
  int generation = renderSystem->GetPendingUpdateGeneration();
  const renderEntity_t first = Entity(1), second = Entity(2), third = Entity(3);
  const int handle = world->AddEntityDef(&first);
  world->UpdateEntityDef(handle, &second);
  world->UpdateEntityDef(handle, &third);
  kyRenderEntityLocal* def = world->EntityDef(handle);
  ASSERT_NE(def, nullptr);
  Frame();
  renderSystem->FlushPendingUpdates();
  EXPECT_EQ(def->pushes, 1);  // pushed by the render thread's replay
  EXPECT_EQ(def->record.origin[0], 3.0f);
  EXPECT_EQ(renderSystem->GetPendingUpdateGeneration(), generation + 6);  // two passes, three lists each

  int destroyed = kyRenderEntityLocal::destroyed;
  world->FreeEntityDef(handle);
  EXPECT_EQ(world->EntityDef(handle), nullptr);
  renderSystem->FlushPendingUpdates();  // the pass records the delete ...
  EXPECT_EQ(kyRenderEntityLocal::destroyed, destroyed);
  Frame();  // ... and the next render frame replays it
  renderSystem->FlushPendingUpdates();
  EXPECT_EQ(kyRenderEntityLocal::destroyed, destroyed + 1);
  renderSystem->FreeRenderWorld(world);
}

// The render thread services the effects and draws views with the cvars the console sets
// meanwhile, and the main thread's commands read the view it made primary.
TEST_F(RenderThread, ScenesRenderOnTheRenderThreadWhileTheMainThreadChangesTheDefs) {
  kyThreadEffects effects("effect brief\n{\nspawner a { count 4, 4 sprite { duration 0.3, 0.3 } }\n}\n");
  const woDeclEffect* brief = effects.Find("brief");
  ASSERT_NE(brief, nullptr);
  env.Use(r_skipStuff);
  env.Use(r_flushPurgeableModels);
  env.Use(bse_singleEffect);
  StartInMode(2);
  env.Run("set r_showTris 1");  // the wireframe display reads its colour
  kyRenderWorldLocal* world = static_cast<kyRenderWorldLocal*>(renderSystem->AllocRenderWorld());
  world->SetupDefaultWorld();
  renderView_t view = {};
  view.width = 640;
  view.height = 480;
  view.fovX = view.fovY = 90.0f;
  view.axis[0][0] = view.axis[1][1] = view.axis[2][2] = 1.0f;
  std::vector<int> entities;
  int light = -1;
  kyTestMaterial lightMaterial("lights/plain");  // a view light needs a material
  renderEffectParms_t parms = {};
  parms.axis[0][0] = parms.axis[1][1] = parms.axis[2][2] = 1.0f;
  parms.origin[0] = 32.0f;
  parms.values[REFV_ATTENUATION_SCALE] = 1.0f;
  parms.effect = brief;
  int effect = -1;
  bool restarted = false;
  int finishes = 0;
  bool viewSeen = false;
  for (int frame = 0; frame < 40; frame++) {
    renderSystem->BeginFrame(64, 48);
    // Each effect runs a few frames and finishes on the render thread; a finished one is restarted
    // once, then freed and placed again.
    const int time = frame * 100;
    if (effect < 0) {
      effect = world->AddEffectDef(&parms, time);
    } else if (world->UpdateEffectDef(effect, &parms, time) != 0) {
      finishes++;
      if (!restarted) {
        world->RestartEffectDef(effect);
      } else {
        world->FreeEffectDef(effect);
        effect = -1;
      }
      restarted = !restarted;
    }
    // Read by every view, the frame's clear, the wireframe and ambient-light displays and the
    // effects' services; the frame's hand-over takes them with the material override and
    // r_skipStuff's changed mark, and the scene resets the purge request.
    env.Run(frame % 2 ? "set r_znear 4; set r_clear \"0 0 1\"; set r_trisColor 0x00ff00ff; set r_showAmbientLights day; "
                        "set r_materialOverride textures/override; set bse_singleEffect brief; set r_skipStuff 1; "
                        "set r_flushPurgeableModels 1"
                      : "set r_znear 3; set r_clear 2; set r_trisColor \"1 0 0 1\"; set r_showAmbientLights \"\"; "
                        "set r_materialOverride \"\"; set bse_singleEffect bri; set r_skipStuff 0; "
                        "set r_flushPurgeableModels 1");
    renderView_t primary = {};
    if (renderSystemLocal.GetLastSceneView(primary)) viewSeen = primary.width == view.width;
    renderEntity_t e = Entity(static_cast<float>(frame));
    e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1.0f;
    e.model = renderModelManager->FindModel("_default");
    e.bounds[0][0] = e.bounds[0][1] = e.bounds[0][2] = -8.0f;
    e.bounds[1][0] = e.bounds[1][1] = e.bounds[1][2] = 8.0f;
    if (frame % 3 == 2) {
      world->FreeEntityDef(entities.back());
      entities.pop_back();
    } else {
      entities.push_back(world->AddEntityDef(&e));
    }
    for (int handle : entities) world->UpdateEntityDef(handle, &e);
    if (light >= 0 && frame % 4 == 3) {
      world->FreeLightDef(light);
      light = -1;
    } else {
      renderLight_t l = {};
      l.axis[0][0] = l.axis[1][1] = l.axis[2][2] = 1.0f;
      l.origin[0] = static_cast<float>(frame);
      l.radius[0] = l.radius[1] = l.radius[2] = 100.0f;
      l.flags = LIGHTFLAG_POINT;
      l.material = &lightMaterial;
      if (light < 0) {
        light = world->AddLightDef(&l);
      } else {
        world->UpdateLightDef(light, &l);
      }
    }
    world->QueueRenderScene(view);
    renderSystem->EndFrame(true);
  }
  renderSystem->StopRenderThread();
  EXPECT_EQ(renderSystemLocal.GetLastSceneWorld(), world) << "the render thread rendered its scenes";
  EXPECT_TRUE(viewSeen);
  EXPECT_GE(finishes, 2) << "a run and its restart finished";
  EXPECT_FALSE(r_flushPurgeableModels.GetBool()) << "a scene answers the purge request";
  EXPECT_EQ(kyTestEnv::common.errors.size(), 0u);
  renderSystem->FreeRenderWorld(world);
}

TEST_F(RenderThread, ThePassRunsInlineWithoutAThreadAndCountsEffectUses) {
  renderSystemLocal.Init();
  kyRenderWorldLocal* world = static_cast<kyRenderWorldLocal*>(renderSystem->AllocRenderWorld());
  renderLight_t light = {};
  world->UpdateLightDef(2, &light);
  world->UpdateLightDef(2, &light);
  Frame();
  EXPECT_EQ(world->LightDef(2)->pushes, 1);  // never pushed before
  Frame();
  EXPECT_EQ(world->LightDef(2)->pushes, 1);  // untouched: not queued again
  light.radius[0] = 5;
  world->UpdateLightDef(2, &light);
  Frame();
  EXPECT_EQ(world->LightDef(2)->pushes, 2);

  env.Run("set bse_effectsStats 1");
  renderEffectParms_t effect = {};
  world->UpdateEffectDef(0, &effect, 100);
  world->UpdateEffectDef(1, &effect, 100);
  Frame();
  EXPECT_EQ(world->effectPushes, 2);  // started effects count as changed
  ASSERT_EQ(renderSystemLocal.NumEffectUses(), 1);
  EXPECT_EQ(renderSystemLocal.EffectUseCount(0), 2);
  // A finished effect (the manager reports none running) is not queued by later updates.
  EXPECT_TRUE(world->EffectDef(0)->finished);
  world->UpdateEffectDef(0, &effect, 200);
  EXPECT_FALSE(world->EffectDef(0)->pendingLink.InList());
  EXPECT_EQ(world->EffectDef(0)->pendingTime, 200);
  world->FreeEffectDef(0);
  world->FreeEffectDef(1);
  world->FreeLightDef(2);
  Frame();
  env.Run("set bse_effectsStats 0");
  renderSystem->FreeRenderWorld(world);
}

TEST(RenderEffectUsage, NamesCountInFirstUseOrder) {
  kyRecordingCommon recording;
  kyCommon* saved = common;
  common = &recording;
  renderSystemLocal.ClearEffectUsage();
  const char* uses[] = {"fx/smoke", "fx/spark", "fx/smoke", "fx/Smoke", "fx/smoke"};
  for (const char* name : uses) {
    renderSystemLocal.CountEffectUse(name);
  }
  renderSystemLocal.PrintEffectUsage();
  EXPECT_EQ(recording.printed, "'fx/smoke' 3\n'fx/spark' 1\n'fx/Smoke' 1\n");
  renderSystemLocal.ClearEffectUsage();
  common = saved;
}

TEST(RenderEffectRecord, DestroyingAQueuedDefLeavesTheListConsistent) {
  zuPendingNode<woRenderEffectLocal> list;
  woRenderEffectLocal* a = new woRenderEffectLocal;
  woRenderEffectLocal b, c;
  EXPECT_EQ(a->GetIndex(), -1);
  a->pendingLink.AddToEnd(list);
  b.pendingLink.AddToEnd(list);
  c.pendingLink.AddToEnd(list);
  delete a;
  EXPECT_EQ(list.First(), &b);
  EXPECT_EQ(b.pendingLink.NextOwner(), &c);
  EXPECT_EQ(c.pendingLink.NextOwner(), nullptr);  // back at the head
  list.Clear();
  EXPECT_FALSE(b.pendingLink.InList());
}

TEST_F(RenderThread, ImageUploadsRunAtOnceOrDeferredOnACopy) {
  renderSystemLocal.Init();
  ASSERT_NE(imageManager->GetImage("_white"), nullptr);
  uint8_t pixels[4 * 4 * 4];
  auto Fill = [&](uint8_t value) { memset(pixels, value, sizeof(pixels)); };
  auto Texel = [&](int* width) {
    unsigned char* data = nullptr;
    int height = 0;
    imageManager->GetImage("_white")->Download(&data, width, &height);
    int first = data ? data[0] : -1;
    Mem_Free(data);
    return first;
  };
  EXPECT_FALSE(renderSystem->UploadImage("no such image", pixels, 4, 4, false, false));
  Fill(40);
  ASSERT_TRUE(renderSystem->UploadImage("_white", pixels, 4, 4, false, false));
  int width = 0;
  EXPECT_EQ(Texel(&width), 40);
  EXPECT_EQ(width, 4);

  env.Run("set r_useThreadedRenderer 2");
  renderSystem->UpdateRenderThreadState();
  Frame();
  Fill(90);
  ASSERT_TRUE(renderSystem->UploadImage("_white", pixels, 4, 4, false, true));
  Fill(7);  // the caller reuses its buffer at once
  Frame();  // the next render frame uploads the copy
  renderSystem->StopRenderThread();
  EXPECT_EQ(Texel(&width), 90);

  glConfig.initialized = false;
  EXPECT_FALSE(renderSystem->UploadImage("_white", pixels, 4, 4, false, false));
  glConfig.initialized = true;
}

TEST_F(RenderThread, AFilterChangeInModeTwoStopsTheThreadInsteadOfWaitingForEver) {
  env.Use(image_anisotropy);
  StartInMode(2);
  Frame();
  env.Run("set image_anisotropy 4");
  Frame();  // the filters are re-applied on the main thread, which takes GL back from the thread
  EXPECT_EQ(renderSystem->GetThreadedMode(), 0);
  EXPECT_FALSE(image_anisotropy.IsModified());
  renderSystem->UpdateRenderThreadState();
  EXPECT_EQ(renderSystem->GetThreadedMode(), 2);
  Frame();
  renderSystem->FlushPendingUpdates();
  EXPECT_EQ(probe.frames, 3);
  env.Run("set image_anisotropy 1");
}

TEST_F(RenderThread, GLCallsOffTheRenderThreadInModeTwoWarnUnlessTheContextIsTaken) {
  StartInMode(2);
  Frame();
  renderSystem->FlushPendingUpdates();  // the thread is idle: the cache may be read here
  Printed();
  // The same culling as cached makes no GL call, so only the check runs.
  renderSystem->GL_Cull(rbState.cachedCullType);
  const std::string warned = Printed();
  EXPECT_EQ(warned.rfind("SMP warning ", 0), 0u) << warned;
  EXPECT_NE(warned.find("RenderSystemLocal.cpp:"), std::string::npos) << warned;
  ASSERT_FALSE(renderSystem->AcquireGLContext());
  renderSystem->GL_Cull(rbState.cachedCullType);
  EXPECT_EQ(Printed(), "");
  renderSystem->ReleaseGLContext();
}

TEST_F(RenderThread, AFiveThousandAreaCorridorFlowsInASceneOnTheRenderThread) {
  StartInMode(2);
  kyRenderWorldLocal* world = static_cast<kyRenderWorldLocal*>(renderSystem->AllocRenderWorld());
  {
    // The map from files in memory, for the load only.
    kyStampedFiles files;
    files.Put("maps/corridor.procb", kySlabMap(std::vector<int>(4999, 0), 10.0f).bin, 1);
    kyFileSystem* const savedLib = kyLib::fileSystem;
    kyFileSystem* const saved = fileSystem;
    kyLib::fileSystem = fileSystem = &files;
    const bool loaded = world->InitFromMap("maps/corridor");
    kyLib::fileSystem = savedLib;
    fileSystem = saved;
    ASSERT_TRUE(loaded);
  }
  renderView_t view = {};
  view.width = 640;
  view.height = 480;
  view.fovX = view.fovY = 90.0f;
  view.origin[0] = 5;
  view.origin[1] = view.origin[2] = 50;
  view.axis[0][0] = view.axis[1][1] = view.axis[2][2] = 1.0f;
  renderSystem->BeginFrame(64, 48);
  world->QueueRenderScene(view);
  renderSystem->EndFrame(true);
  renderSystem->FlushPendingUpdates();  // waits for the render thread to finish the frame
  EXPECT_EQ(probe.threadIndex, 1) << "drawn on the render thread";
  EXPECT_EQ(world->flowEntries, 5000) << "every area once";
  renderSystem->FreeRenderWorld(world);
}

// In mode 2 effects are serviced on the render thread, except those whose particles trace the world
// (an impact block): the game's collision world may only be asked from the main thread, so the
// pending pass services them at once.
TEST_F(RenderThread, ModeTwoServicesTracingEffectsOnTheMainThread) {
  kyThreadEffects effects(
      "effect traced\n{\nspawner a { count 1, 1 sprite { duration 5, 5 impact { remove 1 } } }\n}\n"
      "effect untraced\n{\nspawner a { count 1, 1 sprite { duration 5, 5 } }\n}\n");
  const woDeclEffect* traced = effects.Find("traced");
  const woDeclEffect* untraced = effects.Find("untraced");
  ASSERT_TRUE(traced && untraced);
  ASSERT_TRUE(traced->flags & EFLAG_HAS_IMPACT);
  ASSERT_FALSE(untraced->flags & EFLAG_HAS_IMPACT);
  StartInMode(2);
  kyRenderWorldLocal* world = static_cast<kyRenderWorldLocal*>(renderSystem->AllocRenderWorld());
  renderEffectParms_t parms = {};
  parms.axis[0][0] = parms.axis[1][1] = parms.axis[2][2] = 1.0f;
  parms.values[REFV_ATTENUATION_SCALE] = 1.0f;
  parms.effect = traced;
  world->UpdateEffectDef(0, &parms, 100);
  parms.effect = untraced;
  world->UpdateEffectDef(1, &parms, 100);
  renderSystem->FlushPendingUpdates();
  // The traced effect was serviced (and pushed) by the pass itself; the other waits in the stream
  // for the render thread's next frame.
  EXPECT_EQ(world->effectPushes, 1);
  ASSERT_NE(world->EffectDef(0)->instance, nullptr);
  EXPECT_EQ(world->EffectDef(0)->instance->GetSegment(0).NumActive(), 1);
  Frame();
  renderSystem->FlushPendingUpdates();
  EXPECT_EQ(world->effectPushes, 2);
  world->FreeEffectDef(0);
  world->FreeEffectDef(1);
  Frame();
  renderSystem->StopRenderThread();
  renderSystem->FreeRenderWorld(world);
}

namespace {

// A model that notes the thread that deletes it.
class kyWatchedModel : public kyRenderModelStatic {
public:
  explicit kyWatchedModel(std::thread::id* deletedOn) : deletedOn(deletedOn) {}
  ~kyWatchedModel() override { *deletedOn = std::this_thread::get_id(); }
  std::thread::id* deletedOn;
};

}  // namespace

TEST_F(RenderThread, AModelFreedOffTheRenderThreadIsFreedThereAfterTheFrame) {
  StartInMode(2);
  Frame();
  renderSystem->FlushPendingUpdates();
  std::thread::id deletedOn;
  auto* model = new kyWatchedModel(&deletedOn);
  renderModelManager->FreeModel(model);  // recorded: the back end may still be drawing it
  EXPECT_EQ(deletedOn, std::thread::id());
  Frame();  // the render thread replays the free with the frame's commands
  renderSystem->FlushPendingUpdates();
  EXPECT_NE(deletedOn, std::thread::id());
  EXPECT_NE(deletedOn, std::this_thread::get_id());

  renderSystem->StopRenderThread();
  auto* direct = new kyWatchedModel(&deletedOn);
  renderModelManager->FreeModel(direct);  // no render thread: at once, here
  EXPECT_EQ(deletedOn, std::this_thread::get_id());
}
