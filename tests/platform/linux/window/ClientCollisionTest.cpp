// The client walking a box through the sample map "cm_room", whose collision files the pack's
// maker compiled from its source: slides along walls, stops at the pillar, crosses open floor.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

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

}  // namespace
