// Render demos on a virtual X server: a demo recorded by a client without drawing is played by one
// that draws, in fixed steps, writing the frames of a stretch of demo time as images; a capture
// that cannot be written stops the demo.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/network/NetDemoFile.h"
#include "tests/network/NetDemoRig.h"

namespace {

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The distinct colours of an uncompressed true-colour TGA, 0 when it is not one.
size_t Colours(const std::string& path) {
  const std::vector<uint8_t> b = ReadWholeFile(path);
  if (b.size() < 18 || b[2] != 2) return 0;
  const size_t pixels = static_cast<size_t>(b[12] | (b[13] << 8)) * static_cast<size_t>(b[14] | (b[15] << 8));
  const size_t bytes = b[16] / 8;
  std::set<uint32_t> seen;
  for (size_t i = 0; i < pixels && 18 + b[0] + (i + 1) * bytes <= b.size(); i++) {
    const uint8_t* p = &b[18 + b[0] + i * bytes];
    seen.insert(static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)));
  }
  return seen.size();
}

}  // namespace

TEST(NetDemoRender, FramesOfTheStretchAreWrittenInFixedStepsAndAFailedCaptureStops) {
  const std::string base = SamplePackBase();
  const std::string home = MakeTempDir();
  {
    const int port = FreeUdpPort();
    auto server = StartDedicatedServer(base, port, {"+spawnServer", "test"});
    ASSERT_TRUE(server->WaitFor("samplegame: map loaded\n")) << server->output;
    ZektProcess client({"+set", "fs_basepath", base, "+set", "com_skipRenderer", "1", "+set", "s_noSound", "1", "+set",
                        "net_verbose", "1", "+set", "sg_walk", "1", "+connect", "127.0.0.1:" + std::to_string(port)},
                       home, true);
    ASSERT_TRUE(client.WaitFor("received first snapshot, gameInitId = ", 30000)) << client.output;
    client.Send("recordNetDemo r\n");
    ASSERT_TRUE(client.WaitFor("start recording client side network demo to 'demos/r.ndm'\n", 10000));
    usleep(6000 * 1000);
    client.Send("stopNetDemo\n");
    ASSERT_TRUE(client.WaitFor("Stopped demo recording of 'r'.", 10000)) << client.output;
    StopProcess(client);
    StopProcess(*server);
  }
  // A folder that cannot be made: a file holds its name.
  WriteWholeFile(DemoDir(home) + "f.ndm", ReadWholeFile(DemoDir(home) + "r.ndm"));
  WriteWholeFile(DemoDir(home) + "f", {'x'});

  ZektProcess player({"+set", "fs_basepath", base, "+set", "s_noSound", "1", "+renderNetDemo", "none", "+sampleGameDemo",
                      "+renderNetDemo", "r", "25", "1000", "5000", "+sampleGameDemo"},
                     home, true);
  ASSERT_TRUE(player.WaitFor("Start network demo playback from 'demos/r.ndm'\n", 60000)) << player.output;
  // A demo that does not open leaves no render demo behind, and the sound as it was.
  ExpectInOrder(player.output, {"failed to open 'demos/none.ndm'\n", "samplegame: demo state -1 msec 0 name ''",
                                " muted 0\n"});
  ASSERT_TRUE(player.WaitFor("samplegame: demo state 1 msec 40 name 'r'", 20000)) << "1000 / 25 a frame\n" << player.output;
  ASSERT_TRUE(player.WaitFor("\n", 5000, player.output.find("samplegame: demo state 1 msec 40 name 'r'")));
  EXPECT_NE(player.output.find(" muted 1\n", player.output.find("samplegame: demo state 1 msec 40")), std::string::npos)
      << "a render demo plays muted";
  ASSERT_TRUE(player.WaitFor("Stopped demo playback of 'r'.\n", 120000)) << player.output;
  ASSERT_TRUE(player.WaitFor(" fps for r.\n", 5000));
  std::smatch played;
  ASSERT_TRUE(std::regex_search(player.output, played, std::regex("captured (\\d+) frames at 25 fps for r\\.\n")));
  // 40 ms steps over a 6 s demo: about 150 frames, of which only those of 1000 to 5000 ms are kept.
  EXPECT_GT(std::stoi(played[1].str()), 130);

  const std::vector<std::string> frames = FilesIn(DemoDir(home) + "r");
  ASSERT_GT(frames.size(), 90u);
  std::vector<int> numbers;
  for (const std::string& f : frames) {
    ASSERT_TRUE(std::regex_match(f, std::regex("r_\\d{6}\\.tga"))) << f;
    numbers.push_back(std::stoi(f.substr(2, 6)));
  }
  EXPECT_EQ(numbers.back() - numbers.front() + 1, static_cast<int>(numbers.size())) << "one file a frame";
  EXPECT_GE(numbers.front(), 20);
  EXPECT_LE(numbers.front(), 30);
  EXPECT_GE(numbers.back(), 118);
  EXPECT_LE(numbers.back(), 130);
  EXPECT_GT(Colours(DemoDir(home) + "r/" + frames[frames.size() / 2]), 20u) << "a drawn frame, not a blank one";

  const size_t from = player.output.size();
  player.Send("renderNetDemo f\n");
  ASSERT_TRUE(player.WaitFor("Stopped demo playback of 'f'.\n", 60000, from)) << player.output.substr(from);
  EXPECT_TRUE(player.WaitFor("zuDemo::CaptureRenderDemoFrame : Capture failed, out of disk space?", 5000, from))
      << player.output.substr(from);
  player.Send("sampleGameDemo\n");
  EXPECT_TRUE(player.WaitFor("samplegame: demo state -1", 10000, from));
  EXPECT_TRUE(player.WaitFor(" muted 0\n", 10000, from)) << "unmuted when it stopped";
  StopProcess(player);
}
