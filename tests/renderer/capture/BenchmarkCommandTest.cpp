// The benchmark commands over the last frame's primary view: about twelve seconds of frames.
#include <gtest/gtest.h>

#include <sstream>

#include "renderer/world/RenderWorldLocal.h"
#include "tests/renderer/capture/CaptureTestEnv.h"

namespace {

using BenchmarkCommand = CaptureTest;

// The command is first run with no scene recorded, where it only prints its refusal. A scene is
// then recorded by hand through SetLastScene, so the second run has a view to repeat.
TEST_F(BenchmarkCommand, PrintsTenFractionsAndTheTwoStrippedModes) {
  env.Run("benchmark");
  EXPECT_NE(Printed().find("No primaryView for benchmarking\n"), std::string::npos);
  // The stub session draws a 64 x 64 frame, and the kpix figures below follow that size, not the
  // 640 x 480 of the view.
  session.UpdateScreen(false);
  kyRenderWorld* world = renderSystem->AllocRenderWorld();
  renderView_t view = {};
  view.width = 640;
  view.height = 480;
  view.fovX = view.fovY = 90.0f;  // a scene without a field of view is refused
  renderSystemLocal.SetLastScene(static_cast<kyRenderWorldLocal*>(world), view);
  env.Run("benchmark");
  std::istringstream out(Printed());
  std::vector<int> kpix;
  int stripped = 0;
  for (std::string line; std::getline(out, line);) {
    int k = 0;
    float msec = 0, fps = 0;
    // Three conversions succeed only on a line for a screen fraction. The two stripped modes start
    // with other words and are counted below by prefix.
    if (sscanf(line.c_str(), "kpix: %d  msec:%f fps:%f", &k, &msec, &fps) == 3) {
      kpix.push_back(k);
      EXPECT_GT(fps, 0.0f) << line;
    }
    stripped += line.rfind("single tri  msec:", 0) == 0 || line.rfind("no context  msec:", 0) == 0;
  }
  // 64 x 64 pixels: trunc(f^2 x 4096 / 1000) for f = 1.0 ... 0.1.
  EXPECT_EQ(kpix, (std::vector<int>{4, 3, 2, 2, 1, 1, 0, 0, 0, 0}));
  EXPECT_EQ(stripped, 2);
  // The run steps the fraction down to 0.1, so the variable must be back at full size afterwards.
  EXPECT_EQ(r_screenFraction.GetInteger(), 100);
  env.Run("benchview 5");
  const std::string lines = Printed();
  EXPECT_NE(lines.find("msec:"), std::string::npos);
  EXPECT_NE(lines.find("stddev:"), std::string::npos);
  env.Run("benchview");
  EXPECT_NE(Printed().find("benchview [numframes]\n"), std::string::npos);
  renderSystem->FreeRenderWorld(world);
}

}  // namespace
