// The client walking a box through the sample map "cm_room", whose collision files the pack's
// maker compiled from its source: slides along walls, stops at the pillar, crosses open floor.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "tests/support/ZektProcess.h"

namespace {

struct slide_t {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  int bumps = -1;
};

// Sends the slide and reads back its line.
slide_t Slide(ZektProcess& p, const std::string& args) {
  const size_t from = p.output.size();
  p.Send("sampleGameSlide " + args + "\n");
  slide_t s;
  if (!p.WaitFor("slide: end ", 60000, from)) return s;
  const size_t at = p.output.find("slide: end ", from);
  if (!p.WaitFor("\n", 60000, at)) return s;
  std::sscanf(p.output.c_str() + at, "slide: end %f %f %f bumps %d", &s.x, &s.y, &s.z, &s.bumps);
  return s;
}

TEST(ClientCollision, TheBoxSlidesAlongTheRoomsWallsAndStopsAtThePillar) {
  const std::string home = MakeTempDir();
  ZektProcess p({"+set", "fs_basepath", SamplePackBase(), "+set", "r_fullscreen", "0", "+set", "r_mode", "3", "+set",
                 "s_alsa_pcm", "null", "+devmap", "cm_room"},
                home, true);
  ASSERT_TRUE(p.WaitFor("samplegame: map loaded\n")) << p.output;
  EXPECT_NE(p.output.find("collision data:\n"), std::string::npos) << p.output;

  // Into the east wall at 45 degrees: stopped 16.5 short of its face, then along it up to the step.
  const slide_t wall = Slide(p, "400 0 1 200 200 0");
  EXPECT_NEAR(wall.x, 495.5f, 0.1f) << p.output;
  EXPECT_GE(wall.y, 180.0f) << p.output;
  EXPECT_GE(wall.bumps, 1) << p.output;
  // Straight at the pillar's face at x = -288.
  const slide_t pillar = Slide(p, "-400 -256 1 200 0 0");
  EXPECT_NEAR(pillar.x, -304.5f, 0.1f) << p.output;
  EXPECT_NEAR(pillar.y, -256.0f, 0.1f) << p.output;
  // Open floor.
  const slide_t open = Slide(p, "0 0 1 100 0 0");
  EXPECT_NEAR(open.x, 100.0f, 0.01f) << p.output;
  EXPECT_NEAR(open.y, 0.0f, 0.01f) << p.output;
  EXPECT_NEAR(open.z, 1.0f, 0.01f) << p.output;
  EXPECT_EQ(open.bumps, 0) << p.output;
  p.Send("quit\n");
  EXPECT_EQ(p.Wait(), 0) << p.output;
}

// The effects the sample game placed so far, from its statistics line.
int EffectsPlaced(ZektProcess& p) {
  const size_t from = p.output.size();
  p.Send("sampleGameStats\n");
  if (!p.WaitFor(" debris\n", 60000, from)) return -1;
  const size_t at = p.output.find("samplegame: effects: ", from);
  int shakes = 0, tunnels = 0, placed = -1;
  if (at != std::string::npos) {
    std::sscanf(p.output.c_str() + at, "samplegame: effects: %d shakes, %d tunnels, %d placed", &shakes, &tunnels,
                &placed);
  }
  return placed;
}

class ClientSpark : public ::testing::TestWithParam<int> {};

// A spark falling onto the room's floor traces through the sample game, which queries the map's
// collision model only from a thread registered with the collision manager (its main thread): the
// impact places the spark's child effect there whether or not the renderer runs on its own thread,
// since an effect with an impact block is serviced on the main thread.
TEST_P(ClientSpark, AFallingSparkHitsTheFloorAndPlacesItsImpactEffect) {
  const std::string home = MakeTempDir();
  const std::string threaded = std::to_string(GetParam());
  ZektProcess p({"+set", "fs_basepath", SamplePackBase(), "+set", "r_fullscreen", "0", "+set", "r_mode", "3", "+set",
                 "s_alsa_pcm", "null", "+set", "r_useThreadedRenderer", threaded, "+devmap", "cm_room"},
                home, true);
  ASSERT_TRUE(p.WaitFor("samplegame: map loaded\n")) << p.output;
  const int before = EffectsPlaced(p);
  ASSERT_GE(before, 0) << p.output;
  p.Send("sampleGamePlayEffect test/fallingSpark 0 0 60\n");
  ASSERT_TRUE(p.WaitFor("samplegame: playing effect test/fallingSpark at (0 0 60)\n")) << p.output;
  // The spark reaches the floor after 0.3 s of game time; its impact is placed at the next tic.
  int placed = before;
  for (int tries = 0; tries < 40 && placed == before; tries++) {
    usleep(100 * 1000);
    placed = EffectsPlaced(p);
  }
  EXPECT_EQ(placed, before + 1) << p.output;
  p.Send("quit\n");
  EXPECT_EQ(p.Wait(), 0) << p.output;
}

INSTANTIATE_TEST_SUITE_P(RendererThreads, ClientSpark, ::testing::Values(0, 2));

}  // namespace
