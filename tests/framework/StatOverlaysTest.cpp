// The frame-rate overlay over known frame times, its histogram as showFPSBandings reports it, and
// the terrain-streaming lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/sys/SysLock.h"
#include "framework/console/StatOverlays.h"
#include "network/AsyncNetwork.h"
#include "sound/SoundSystem.h"
#include "renderer/RenderSystem.h"
#include "tests/framework/FrameworkTestEnv.h"
#include "tests/support/DrawnText.h"

// Checks the on-screen statistics by comparing recorded draw calls with exact text, position and
// size. The fixture points the renderer's draw log at its own vector and clears the frame-rate
// state. Tests then call the drawing functions with chosen times, or switch on one setting and
// call Con_DrawStatisticOverlays, and kyDrawnText picks the text out of the log. Sound and server
// figures come from small doubles that sit in the global pointers for a single draw call.
extern kyCVar com_showTPS;
extern kyCVar com_showSoundDecoders;
extern kyCVar net_showAsyncStats;

namespace {

class StatOverlays : public ::testing::Test {
protected:
  StatOverlays() {
    // The frame history and the band counts outlive a test. Without clearing both, the first
    // sample and the percentages would depend on which tests ran before.
    Con_ResetFPS();
    memset(commonLocal.fpsBands, 0, sizeof(commonLocal.fpsBands));
    R_SetDrawLog(&log);
  }
  // The renderer holds the address of a member, so it must let go before the vector is destroyed.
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
  // The result is the y for the next overlay, 20 below the one passed in. The last four steps
  // total 100 ms, and 4 * 1000 / 100 = 40. Text is right-aligned to x 635: five characters of 16
  // units start at 635 - 80 = 555.
  EXPECT_EQ(Con_DrawFPS(0, 1100, nullptr), 20);
  EXPECT_EQ(kyDrawnText(log), (std::vector<std::string>{"555 2 16 16 \"40fps\" (null)"}));
  // Four frames of 0 ms read as 4000 fps.
  log.clear();
  for (int i = 0; i < 4; i++) {
    // It takes four calls to push the 25 ms steps out of the average, so only the last line drawn
    // is compared.
    Con_DrawFPS(20, 1100, nullptr);
  }
  EXPECT_EQ(kyDrawnText(log).back(), "523 22 16 16 \"4000fps\" (null)");
}

TEST_F(StatOverlays, BandingsCountFramesPerFourFramesPerSecond) {
  cmdSystem->AddCommand("showFPSBandings", kyCommonLocal::ShowFPSBandings_f, CMDF_SYSTEM, "");
  env.Run("showFPSBandings\n");
  EXPECT_EQ(env.Take(), "insufficient data - com_showFPS needs to be enabled\n");
  // The band is the rate divided by 4: 10 fps gives 10 / 4 = 2, while 40 / 4 = 10 is held to the
  // last band, 9. The 0 ms frame lands there too, hence 2 of 4 samples, 50%.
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
  const std::vector<std::string> text = kyDrawnText(log);
  // Seven figures come first, then levels 4 down to 0. Line n is drawn at y = 2 + 20 * n, so
  // text[7] is at 142.
  ASSERT_EQ(text.size(), 12u);
  EXPECT_EQ(text[0], "555 2 16 16 \"0 tps\" (null)");
  EXPECT_EQ(text[1], "507 22 16 16 \"0.0 MP/s\" (null)");
  EXPECT_EQ(text[6], "395 122 16 16 \"0.00 tiles/seek\" (null)");
  EXPECT_EQ(text[7], "427 142 16 16 \"level 4:   0%\" (null)");
  EXPECT_EQ(text[11], "427 222 16 16 \"level 0:   0%\" (null)");
}

TEST(SoundPercentPlayed, LoopingSoundsWrapAndFinishedOnesShowAll) {
  struct Case {
    // The sample count covers all channels together: 2000 samples in 2 channels last 1000
    // positions, so position 250 is 25%. A looping sound at 2500 of 1000 wraps to 500, or 50%.
    // With no samples or no channels there is no length to divide by, and the answer is 100.
    int channels, samples, position;
    bool looping;
    int percent;
  } cases[] = {
      {2, 2000, 250, false, 25}, {1, 1000, 1000, false, 100}, {1, 1000, 2500, true, 50},
      {1, 1000, 2500, false, 100}, {2, 0, 10, true, 100},      {0, 1000, 10, false, 100},
  };
  for (const Case& c : cases) {
    soundDecoderInfo_t info = {};
    info.numChannels = c.channels;
    info.num44kHzSamples = c.samples;
    info.samplePosition = c.position;
    info.looping = c.looping;
    EXPECT_EQ(Con_SoundPercentPlayed(info), c.percent) << c.samples << " " << c.position;
  }
}

struct TwoDecoders : kySoundSystem {
  void Init() override {}
  bool InitHW() override { return false; }
  void Shutdown() override {}
  void ClearBuffer() override {}
  zuSysMutex& GetMutex() override { return mutex; }
  zuSysMutex mutex;
  int AsyncUpdate(int) override { return 0; }
  kySoundWorld* GetPlayingSoundWorld() override { return nullptr; }
  // Works as a cursor: a negative index asks for the first decoder, and each result is the index
  // to pass next. From -1 the calls return 0, then 1, then -1, which ends the listing after two
  // entries.
  int GetSoundDecoderInfo(int index, soundDecoderInfo_t& info) override {
    if (index >= 1) {
      return -1;
    }
    info = {};
    info.name = index < 0 ? "sound/a.ogg" : "sound/b.wav";
    info.format = index < 0 ? "OGG" : "WAV";
    info.numChannels = 1;
    info.num44kHzSamples = 100;
    info.samplePosition = 50;
    info.numBytes = 4096;
    info.lastVolume = 0.5f;
    return index + 1;
  }
};

TEST_F(StatOverlays, SoundDecodersAreListedDownTheLeftEdge) {
  env.Use(com_showSoundDecoders);
  com_showSoundDecoders.SetBool(true);
  TwoDecoders decoders;
  kySoundSystem* previous = soundSystem;
  soundSystem = &decoders;
  Con_DrawStatisticOverlays(nullptr);
  // Restored before the checks, so the global never outlives the local double it points to.
  soundSystem = previous;
  // "  0:  50% ..." from x 0: its two leading blanks draw nothing.
  EXPECT_EQ(kyDrawnText(log), (std::vector<std::string>{"16 2 8 16 \"0:  50% (0.50) OGG: sound/a.ogg (4kB)\" (null)",
                                                        "16 22 8 16 \"1:  50% (0.50) WAV: sound/b.wav (4kB)\" (null)"}));
}

struct RunningServer : kyAsyncNetwork {
  void Init() override {}
  void RunFrame() override {}
  void Shutdown() override {}
  void InitServerPort() override {}
  void KillServer() override {}
  bool IsServerActive() const override { return true; }
  void ShutdownClient() override {}
  bool IsClientActive() const override { return false; }
  bool GetServerStats(asyncServerStats_t& stats) const override {
    stats = {};
    stats.delayMsec = 12;
    stats.outgoingRate = 4096;
    stats.incomingRate = 2048;
    // A rate of -1 marks a slot without a client. Only slot 3 gets real rates, so the overlay
    // should print one client line.
    for (int i = 0; i < asyncServerStats_t::MAX_CLIENTS; i++) {
      stats.clientOutgoingRate[i] = stats.clientIncomingRate[i] = -1;
    }
    stats.clientOutgoingRate[3] = 1500;
    stats.clientIncomingRate[3] = 300;
    stats.clientOutgoingCompression[3] = 42.5f;
    stats.clientIncomingCompression[3] = 10.0f;
    return true;
  }
};

TEST_F(StatOverlays, ServerRatesListTheClientsInUse) {
  env.Use(net_showAsyncStats);
  net_showAsyncStats.SetBool(true);
  RunningServer server;
  kyAsyncNetwork* previous = asyncNetwork;
  asyncNetwork = &server;
  Con_DrawStatisticOverlays(nullptr);
  asyncNetwork = previous;
  const std::vector<std::string> text = kyDrawnText(log);
  // Five summary lines plus the line for client 3; a line for an unused slot would raise the
  // count. Totals are shown in KB/s (4096 / 1024 = 4), client rates in plain B/s.
  ASSERT_EQ(text.size(), 6u);
  EXPECT_NE(text[0].find("\"server delay = 12 msec\""), std::string::npos) << text[0];
  EXPECT_NE(text[1].find("\"total outgoing rate = 4 KB/s\""), std::string::npos) << text[1];
  EXPECT_NE(text[5].find("\"client 3: out rate = 1500 B/s ( 42.5%), in rate = 300 B/s ( 10.0%)\""),
            std::string::npos)
      << text[5];
}

}  // namespace
