// The debug tables across threads: lines and texts added on the main thread while the render thread
// (r_useThreadedRenderer 2) draws them at the end of each scene of the default box. Under
// ThreadSanitizer (scripts/tsan.sh) this must report nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "renderer/Material.h"
#include "renderer/backend/DebugDisplays.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/backend/DrawTestEnv.h"

// Runs thirty frames in which the main thread refills a world's debug lines and texts while the
// render thread draws queued scenes. An observer called with a table's name counts the line table
// in an atomic, since drawing and checking happen on different threads. The fixture puts the
// threading variable and the observer back afterwards.
extern kyCVar r_debugEntityRefs;

namespace {

std::atomic<int> tablesDrawn{0};
void CountTables(const char* name) {
  if (std::string(name) == "debugLines") tablesDrawn++;
}


class DebugTablesThread : public DrawTest {
protected:
  void TearDown() override {
    // The thread stops first; otherwise it could still call the observer, or use what the base
    // TearDown releases.
    renderSystem->StopRenderThread();
    env.Run("set r_useThreadedRenderer 0");
    RB_SetDebugDisplayObserver(nullptr);
    DrawTest::TearDown();
  }
};

TEST_F(DebugTablesThread, LinesAndTextsAreAddedWhileTheRenderThreadDrawsThem) {
  env.Use(r_debugEntityRefs);
  LoadMaterials("material box { { map _white } }\n");
  kyDefaultBox box(Material("box"));
  kyRenderWorldLocal* world = static_cast<kyRenderWorldLocal*>(renderSystem->AllocRenderWorld());
  world->SetupDefaultWorld();
  const renderEntity_t e = box.Entity(kyVec3(40, 0, 0));
  world->AddEntityDef(&e);
  renderView_t view = {};
  view.width = 640;
  view.height = 480;
  view.fovX = view.fovY = 90.0f;
  view.axis[0][0] = view.axis[1][1] = view.axis[2][2] = 1.0f;

  tablesDrawn = 0;
  RB_SetDebugDisplayObserver(CountTables);
  env.Run("set r_useThreadedRenderer 2");
  renderSystem->UpdateRenderThreadState();
  // Without this check the test could pass on a single thread and prove nothing about sharing.
  ASSERT_EQ(renderSystem->GetThreadedMode(), 2);
  const kyMat3 axis(1, 0, 0, 0, 1, 0, 0, 0, 1);
  for (int frame = 0; frame < 30; frame++) {
    renderSystem->BeginFrame(64, 64);
    world->DebugClearLines(frame * 10);
    for (int i = 0; i < 50; i++) {
      world->DebugLine(kyVec4(1, 1, 1, 1), kyVec3(40, static_cast<float>(i), 0), kyVec3(40, 0, static_cast<float>(i)),
                       i % 3 * 10);
      world->DrawText("text\nlines", kyVec3(40, 0, static_cast<float>(i)), 0.1f, kyVec4(1, 0, 0, 1), axis, i % 3, 5);
    }
    world->QueueRenderScene(view);
    renderSystem->EndFrame(true);
  }
  // After this no scene is being drawn any more, so the count and the error list are final when
  // they are read.
  renderSystem->StopRenderThread();
  EXPECT_GT(tablesDrawn.load(), 0) << "the scenes' debug-tool passes drew the tables";
  EXPECT_EQ(kyTestEnv::common.errors.size(), 0u);
  renderSystem->FreeRenderWorld(world);
}

}  // namespace
