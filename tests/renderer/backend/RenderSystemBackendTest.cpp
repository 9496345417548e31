// The back end's crop stack: mapping virtual rectangles into crops, pushes, pops and r_screenFraction.
#include <gtest/gtest.h>

#include "renderer/backend/RenderSystemBackend.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/TestDoubles.h"

extern kyCVar r_screenFraction;

namespace {

// Each test starts from ResetRenderCrop, which puts the window at index 0, and then works on the
// same crops object through pushes and pops.
class CropStack : public ::testing::Test {
protected:
  void SetUp() override { env.Use(r_screenFraction); }
  kyFrameworkTestEnv env;
  zuRenderSystemBackend crops;
};

// The virtual screen is 640 by 480. In a 1280 by 960 window 320 units become 320 * 1280 / 640 =
// 640 pixels. With pow2 set, each side drops to a power of two, so 640 by 480 becomes 512 by 256.
TEST_F(CropStack, CropsMapVirtualUnitsIntoPixelsAnchoredAtTheLowerLeft) {
  struct Case {
    int windowW, windowH, w, h;
    bool pow2;
    int expectW, expectH;
  } cases[] = {
      {1280, 960, 320, 240, false, 640, 480},
      {1280, 960, 320, 240, true, 512, 256},
      {800, 600, 820, 480, false, 512, 600},  // 1025 pixels halve to 512
  };
  for (const Case& c : cases) {
    // The reset empties the stack, so that no case is measured on top of the crop pushed by the
    // case before.
    crops.ResetRenderCrop(c.windowW, c.windowH);
    crops.CropRenderSize(c.w, c.h, c.pow2);
    const renderCrop_t& r = crops.GetCurrentCrop();
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, c.expectW) << c.w << "x" << c.h;
    EXPECT_EQ(r.height, c.expectH) << c.w << "x" << c.h;
  }
  // The virtual rectangle's top maps to the higher pixel rows.
  crops.ResetRenderCrop(1280, 960);
  renderView_t view = {};
  view.width = 320;
  view.height = 240;
  kyScreenRect s{};
  // The rectangle covers virtual rows 0 to 239, which are 480 pixels high. Rows are counted from
  // the bottom, so it starts at 960 - 480 = 480, and both ends are inclusive: 959, not 960.
  crops.ViewportForRenderView(view, s);
  EXPECT_EQ(s.x1, 0);
  EXPECT_EQ(s.x2, 639);
  EXPECT_EQ(s.y1, 480);
  EXPECT_EQ(s.y2, 959);
}

TEST_F(CropStack, ScreenFractionAddsACropAtEveryReset) {
  env.Run("set r_screenFraction 50");
  crops.ResetRenderCrop(1024, 768);
  EXPECT_EQ(crops.GetCurrentCropIndex(), 1);
  EXPECT_EQ(crops.GetCurrentCrop().width, 512);
  EXPECT_EQ(crops.GetCurrentCrop().height, 384);
  env.Run("set r_screenFraction 100");
  crops.ResetRenderCrop(1024, 768);
  EXPECT_EQ(crops.GetCurrentCropIndex(), 0);
}

// Index 0 is the window itself and can't be popped. Seven pushes lead to index 7, the last one
// there is.
TEST_F(CropStack, AnEighthPushOrAPopOfTheWindowWarnsAndChangesNothing) {
  crops.ResetRenderCrop(640, 480);
  crops.UnCrop();
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "zuRenderSystemBackend::UnCrop: currentRenderCrop < 1");
  for (int i = 0; i < 7; i++) crops.CropRenderSize(320, 240, false);
  EXPECT_EQ(crops.GetCurrentCropIndex(), 7);
  // The count is still one, so none of the seven pushes warned and the next warning belongs to the
  // eighth.
  EXPECT_EQ(kyTestEnv::common.warnings.size(), 1u);
  crops.CropRenderSize(320, 240, false);
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 2u);
  EXPECT_EQ(kyTestEnv::common.warnings[1], "zuRenderSystemBackend::CropRenderSize: currentRenderCrop == MAX_RENDER_CROPS");
  EXPECT_EQ(crops.GetCurrentCropIndex(), 7);
  crops.UnCrop();
  EXPECT_EQ(crops.GetCurrentCropIndex(), 6);
}

}  // namespace
