// On the GL test context: every pixel an entity's surfaces draw lies inside the screen rectangle
// the front end gives the entity, and a scene of the default box draws it over the middle.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "renderer/Material.h"
#include "renderer/backend/DrawView.h"
#include "renderer/backend/RenderSystemBackend.h"
#include "renderer/frontend/EntitySurfaces.h"
#include "renderer/model/RenderModelStatic.h"
#include "renderer/system/RenderCVars.h"
#include "renderer/system/RenderSystemLocal.h"
#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/backend/DrawTestEnv.h"
#include "tests/renderer/gui/GuiTestSupport.h"

extern kyCVar r_debugEntityRefs;

namespace {

class EntityScissor : public DrawTest {
protected:
  void SetUp() override {
    DrawTest::SetUp();
    env.Use(r_useEntityScissors);
    env.Use(r_debugEntityRefs);  // unregistered it reads 0 and outlines area 0's entities
    LoadMaterials("material box { { map _white } }\n");
    world = renderSystem->AllocRenderWorld();
    static_cast<kyRenderWorldLocal*>(world)->SetupDefaultWorld();  // one area holding all space
    box = std::make_unique<kyDefaultBox>(Material("box"));
    renderSystemBackend.ResetRenderCrop(64, 64);
    view.width = 640;
    view.height = 480;
    view.fovX = view.fovY = 90.0f;
    view.axis[0][0] = view.axis[1][1] = view.axis[2][2] = 1.0f;
  }
  void TearDown() override {
    renderSystem->FreeRenderWorld(world);
    box.reset();
    DrawTest::TearDown();
  }
  void Place(const kyVec3& origin) {
    const renderEntity_t e = box->Entity(origin);
    world->AddEntityDef(&e);
    renderSystemLocal.FlushPendingUpdates();
  }
  // The scene drawn over black; the drawn pixels (rows from the bottom) and the entity's rectangle.
  std::vector<uint8_t> Draw(kyScreenRect& entityRect) {
    glActiveTable.glClearColor(0, 0, 0, 0);
    glActiveTable.glClear(GL_COLOR_BUFFER_BIT);
    kyCapturedViews captured;
    world->RenderScene(view);
    std::vector<uint8_t> pixels(64 * 64 * 4);
    glActiveTable.glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    entityRect.Clear();
    for (const viewDef_t& v : captured.views()) {
      if (!v.is2DGui && v.surfCount > 0) entityRect = v.surfList[0]->space->scissorRect;
    }
    return pixels;
  }
  std::unique_ptr<kyDefaultBox> box;
  kyRenderWorld* world = nullptr;
  renderView_t view = {};
};

}  // namespace

TEST_F(EntityScissor, EveryDrawnPixelLiesInsideTheEntitysRectangle) {
  ASSERT_TRUE(box->IsDefaultModel());
  ASSERT_NE(Material("box"), nullptr) << kyTestEnv::common.TakeWarnings() << Printed();
  ASSERT_GT(Material("box")->GetNumStages(), 0) << kyTestEnv::common.TakeWarnings() << Printed();
  r_useEntityScissors.SetBool(true);
  struct Case {
    kyVec3 origin;
  };
  const Case cases[] = {{kyVec3(40, 0, 0)}, {kyVec3(40, 25, 10)}, {kyVec3(60, -30, -20)}};
  for (const Case& c : cases) {
    world->FreeEntityDef(0);
    renderSystemLocal.FlushPendingUpdates();
    Place(c.origin);
    kyScreenRect rect;
    const std::vector<uint8_t> pixels = Draw(rect);
    ASSERT_FALSE(rect.IsEmpty()) << c.origin.y;
    int drawn = 0;
    for (int y = 0; y < 64; y++) {
      for (int x = 0; x < 64; x++) {
        if (pixels[(y * 64 + x) * 4] < 128) continue;
        drawn++;
        EXPECT_TRUE(x >= rect.x1 - 1 && x <= rect.x2 + 1 && y >= rect.y1 - 1 && y <= rect.y2 + 1)
            << "pixel " << x << "," << y << " outside " << rect.x1 << "," << rect.y1 << " " << rect.x2 << "," << rect.y2;
      }
    }
    EXPECT_GT(drawn, 0) << c.origin.y;
  }
  // Straight ahead the box covers the middle and leaves the corners.
  world->FreeEntityDef(0);
  renderSystemLocal.FlushPendingUpdates();
  Place(kyVec3(40, 0, 0));
  kyScreenRect rect;
  const std::vector<uint8_t> pixels = Draw(rect);
  EXPECT_GE(pixels[(32 * 64 + 32) * 4], 128);
  EXPECT_LT(pixels[0], 128);
  EXPECT_LT(pixels[(63 * 64 + 63) * 4], 128);
}
