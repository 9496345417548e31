// Render demos recorded while the render thread draws on its own: each frame of the recording holds
// the definitions its own view drew, as a recording made without the thread does.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "corelib/Lib.h"
#include "framework/demo/DemoFile.h"
#include "renderer/ModelManager.h"
#include "renderer/frontend/FrontEndCVars.h"
#include "renderer/model/RenderModel.h"
#include "renderer/world/RenderDemo.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/RenderTestEnv.h"
#include "tests/renderer/world/AreaMaps.h"
#include "tests/support/SessionStub.h"
#include "tests/support/TestMaterial.h"

extern kyCVar net_serverDedicated;

namespace {

std::string Vec(const float* v) {
  char text[64];
  snprintf(text, sizeof(text), "(%g %g %g)", v[0], v[1], v[2]);
  return text;
}

class RenderDemoThreads : public RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    env.Use(net_serverDedicated);
    // Unregistered it would read 0, locking every view numbered 0 to the first one drawn.
    env.Use(r_lockedView);
    renderSystemLocal.Init();
    savedSession = gameSession;
    gameSession = &session;
    // The map and the demos live in memory from here on; the start-up above needed the real files.
    savedLibFiles = kyLib::fileSystem;
    kyLib::fileSystem = fileSystem = &mapFiles;
    kyTestEnv::cvars.SetCVarBool("com_compressDemos", false);
    kyTestEnv::cvars.SetCVarBool("com_preloadDemos", false);
    // Areas 0, 1 and 2 along x, from 0 to 300, joined by open portals.
    mapFiles.Put("maps/row.procb", kySlabMap({0, 0}).bin, 1);
  }
  void TearDown() override {
    renderSystem->StopRenderThread();
    env.Run("set r_useThreadedRenderer 0");
    gameSession = savedSession;
    kyLib::fileSystem = savedLibFiles;
    fileSystem = &files;
    RenderTest::TearDown();
  }

  void SetMode(int mode) {
    env.Run(("set r_useThreadedRenderer " + std::to_string(mode)).c_str());
    renderSystem->UpdateRenderThreadState();
    ASSERT_EQ(renderSystem->GetThreadedMode(), mode);
  }

  static renderEntity_t Entity(int number, float x) {
    renderEntity_t e = {};
    e.entityNumber = number;
    e.model = renderModelManager->FindModel("_default");
    e.origin[0] = x;
    e.origin[1] = e.origin[2] = 50.0f;
    e.axis[0][0] = e.axis[1][1] = e.axis[2][2] = 1.0f;
    for (int i = 0; i < 3; i++) e.bounds[0][i] = -8.0f, e.bounds[1][i] = 8.0f;
    return e;
  }

  // Draws `frames` frames of one scene from x = 50 looking down +x: an entity that never changes,
  // one moving every third frame, one behind the eye until frame 5, one that lives from frame 4 to
  // frame 8, and a light moved at frame 6. The session records frames [first, last).
  void DrawScene(kyRenderWorldLocal* world, kyDemoFile* demo, int frames, int first, int last) {
    kyTestLightMaterial lightMaterial("lights/plain", 1.0f, kyVec3(1, 1, 1));
    const renderEntity_t fixed = Entity(1, 150);
    world->AddEntityDef(&fixed);
    const int moving = world->AddEntityDef(&fixed);
    const int hidden = world->AddEntityDef(&fixed);
    int brief = -1;
    renderLight_t light = {};
    light.axis[0][0] = light.axis[1][1] = light.axis[2][2] = 1.0f;
    light.origin[0] = 150;
    light.origin[1] = light.origin[2] = 50;
    light.radius[0] = light.radius[1] = light.radius[2] = 60.0f;
    light.flags = LIGHTFLAG_POINT;
    light.material = &lightMaterial;
    const int lightHandle = world->AddLightDef(&light);
    for (int frame = 0; frame < frames; frame++) {
      if (frame == first) {
        session.demo = demo;
        session.world = world;
        world->StartWritingDemo(demo);
      }
      if (frame == last) session.demo = nullptr;
      renderSystem->BeginFrame(64, 48);
      const renderEntity_t m = Entity(2, 120.0f + static_cast<float>(frame / 3) * 10.0f);
      world->UpdateEntityDef(moving, &m);
      const renderEntity_t h = Entity(3, frame < 5 ? 20.0f : 250.0f);
      world->UpdateEntityDef(hidden, &h);
      if (frame == 4) {
        const renderEntity_t b = Entity(4, 160);
        brief = world->AddEntityDef(&b);
      }
      if (frame == 8) world->FreeEntityDef(brief);
      if (frame == 6) {
        light.origin[0] = 180;
        world->UpdateLightDef(lightHandle, &light);
      }
      renderView_t view = {};
      view.width = 640;
      view.height = 480;
      view.fovX = view.fovY = 90.0f;
      view.time = frame * 16;
      view.origin[0] = 50.0f + static_cast<float>(frame);
      view.origin[1] = view.origin[2] = 50.0f;
      view.axis[0][0] = view.axis[1][1] = view.axis[2][2] = 1.0f;
      world->QueueRenderScene(view);
      renderSystem->EndFrame(true);
    }
    renderSystem->FlushPendingUpdates();
  }

  // Records the scene in a mode and plays the recording into a fresh world: at each frame end the
  // view, and every definition with its handle, number, origin and model (lights by origin).
  std::vector<std::string> RecordAndPlay(int mode) {
    SetMode(mode);
    kyRenderWorldLocal* world = static_cast<kyRenderWorldLocal*>(renderSystem->AllocRenderWorld());
    EXPECT_TRUE(world->InitFromMap("maps/row"));
    const std::string name = "demos/mode" + std::to_string(mode) + ".demo";
    {
      kyDemoFile demo;
      EXPECT_TRUE(demo.OpenForWriting(name.c_str()));
      // Two frames before the recording, so the thread is still drawing when it starts, and one
      // after it.
      DrawScene(world, &demo, 13, 2, 12);
      demo.Close();
    }
    session.world = nullptr;
    renderSystem->StopRenderThread();
    SetMode(0);
    renderSystem->FreeRenderWorld(world);
    renderSystem->FlushPendingUpdates();

    std::vector<std::string> frames;
    kyRenderWorldLocal* into = static_cast<kyRenderWorldLocal*>(renderSystem->AllocRenderWorld());
    kyDemoFile in;
    EXPECT_TRUE(in.OpenForReading(name.c_str()));
    renderView_t view = {};
    for (int token = DEMO_END; in.ReadInt(token) && token == DEMO_RENDER;) {
      if (!into->ProcessDemoCommand(&in, &view, nullptr)) continue;
      renderSystem->FlushPendingUpdates();
      std::string frame = "view " + std::to_string(view.time) + " " + Vec(view.origin);
      for (const kyRenderEntityLocal* def : into->EntityDefs()) {
        if (!def) continue;
        frame += " | entity " + std::to_string(def->index) + " #" + std::to_string(def->record.entityNumber) + " " +
                 Vec(def->record.origin) + " " + (def->record.model ? def->record.model->Name() : "-");
      }
      for (const kyRenderLightLocal* def : into->LightDefs()) {
        if (def) frame += " | light " + std::to_string(def->index) + " " + Vec(def->record.origin);
      }
      frames.push_back(frame);
    }
    renderSystem->FreeRenderWorld(into);
    renderSystem->FlushPendingUpdates();
    return frames;
  }

  kyRecordingSessionStub session;
  kySession* savedSession = nullptr;
  kyStampedFiles mapFiles;
  kyFileSystem* savedLibFiles = nullptr;
};

}  // namespace

TEST_F(RenderDemoThreads, ARecordingMadeWhileTheThreadDrawsOnItsOwnPlaysBackAsOneMadeWithoutIt) {
  const std::vector<std::string> unthreaded = RecordAndPlay(0);
  const std::vector<std::string> threaded = RecordAndPlay(2);
  ASSERT_EQ(unthreaded.size(), 10u) << "one frame for each frame recorded";
  // The recording without the thread is the reference only if it holds what each view drew.
  EXPECT_EQ(unthreaded[2].find("#3"), std::string::npos) << "behind the eye: " << unthreaded[2];
  EXPECT_NE(unthreaded[3].find("#3 (250 50 50)"), std::string::npos) << unthreaded[3];
  EXPECT_NE(unthreaded[2].find("#4 (160 50 50)"), std::string::npos) << unthreaded[2];
  EXPECT_EQ(unthreaded[6].find("#4"), std::string::npos) << unthreaded[6];
  EXPECT_NE(unthreaded[4].find("light 0 (180 50 50)"), std::string::npos) << unthreaded[4];
  EXPECT_NE(unthreaded[9].find("#2 (150 50 50)"), std::string::npos) << unthreaded[9];
  for (size_t f = 0; f < unthreaded.size() && f < threaded.size(); f++) {
    EXPECT_EQ(threaded[f], unthreaded[f]) << "frame " << f;
  }
  EXPECT_EQ(threaded.size(), unthreaded.size());
  EXPECT_TRUE(kyTestEnv::common.errors.empty()) << kyTestEnv::common.errors[0];
}
