// The frame-rate overlay over known frame times, its histogram as showFPSBandings reports it, and
// the terrain-streaming lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/console/StatOverlays.h"
#include "renderer/RenderSystem.h"
#include "tests/framework/FrameworkTestEnv.h"

extern kyCVar com_showTPS;

namespace {

class StatOverlays : public ::testing::Test {
protected:
  StatOverlays() {
    Con_ResetFPS();
    memset(commonLocal.fpsBands, 0, sizeof(commonLocal.fpsBands));
    R_SetDrawLog(&log);
  }
  ~StatOverlays() override { R_SetDrawLog(nullptr); }
  kyFrameworkTestEnv env;
  std::vector<std::string> log;
};

TEST_F(StatOverlays, FrameRateShowsFromTheFifthSample) {
  // The first call and three more draw nothing; the fourth 25 ms step shows 40 fps.
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(Con_DrawFPS(0, 1000 + 25 * i, nullptr), 0);
  }
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Con_DrawFPS(0, 1100, nullptr), 20);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "bigstring 555 2 \"40fps\" 1 1 1 1 forced (null)");
  // Four frames of 0 ms read as 4000 fps.
  log.clear();
  for (int i = 0; i < 4; i++) {
    Con_DrawFPS(20, 1100, nullptr);
  }
  EXPECT_EQ(log.back(), "bigstring 523 22 \"4000fps\" 1 1 1 1 forced (null)");
}

TEST_F(StatOverlays, BandingsCountFramesPerFourFramesPerSecond) {
  cmdSystem->AddCommand("showFPSBandings", kyCommonLocal::ShowFPSBandings_f, CMDF_SYSTEM, "");
  env.Run("showFPSBandings\n");
  EXPECT_EQ(env.Take(), "insufficient data - com_showFPS needs to be enabled\n");
  Con_DrawFPS(0, 1000, nullptr);  // 1000 ms: band 0
  Con_DrawFPS(0, 1000, nullptr);  // 0 ms: band 9
  Con_DrawFPS(0, 1100, nullptr);  // 10 fps: band 2
  Con_DrawFPS(0, 1125, nullptr);  // 40 fps: band 9 (clamped)
  env.Run("showFPSBandings\n");
  std::string out = env.Take();
  EXPECT_NE(out.find("0) minFPS 0 masFPS 4 : samples 1(25%)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("2) minFPS 8 masFPS 12 : samples 1(25%)\n"), std::string::npos) << out;
  EXPECT_NE(out.find("9) minFPS 36 masFPS 40 : samples 2(50%)\n"), std::string::npos) << out;
  // The report empties the histogram.
  env.Run("showFPSBandings\n");
  EXPECT_EQ(env.Take(), "insufficient data - com_showFPS needs to be enabled\n");
}

TEST_F(StatOverlays, TerrainStreamingLinesStackDownTheRightEdge) {
  env.Use(com_showTPS);
  com_showTPS.SetBool(true);
  Con_DrawStatisticOverlays(nullptr);
  ASSERT_EQ(log.size(), 12u);
  EXPECT_EQ(log[0], "bigstring 555 2 \"0 tps\" 1 1 1 1 forced (null)");
  EXPECT_EQ(log[1], "bigstring 507 22 \"0.0 MP/s\" 1 1 1 1 forced (null)");
  EXPECT_EQ(log[6], "bigstring 395 122 \"0.00 tiles/seek\" 1 1 1 1 forced (null)");
  EXPECT_EQ(log[7], "bigstring 427 142 \"level 4:   0%\" 1 1 1 1 forced (null)");
  EXPECT_EQ(log[11], "bigstring 427 222 \"level 0:   0%\" 1 1 1 1 forced (null)");
}

}  // namespace
