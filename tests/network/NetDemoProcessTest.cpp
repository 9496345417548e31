// Network demos over real processes on 127.0.0.1: a client records what a dedicated server sends
// it, and a fresh client plays the file back in real time, as a time demo, from key frames, from a
// jump-start file and cut down; the server records on its own slot, and a listen server records
// its player's commands.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "tests/network/NetDemoFile.h"
#include "tests/network/NetDemoRig.h"

namespace {

// The sample game's applied-snapshot lines of a stretch of output, without the sequence (a server
// records its own slot's sequences) when asked.
std::vector<std::string> SnapshotLines(const std::string& text, bool withSequence = true) {
  std::vector<std::string> lines;
  const std::regex line("samplegame: snapshot (\\d+) (frame \\d+ time \\d+) prediction (-?\\d+)( [0-9: ]*)?\n");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
    lines.push_back((withSequence ? (*it)[1].str() + " " : std::string()) + (*it)[2].str() + (*it)[4].str());
  }
  return lines;
}

std::string Between(const std::string& text, const std::string& from, const std::string& to) {
  const size_t a = text.find(from);
  if (a == std::string::npos) return "";
  const size_t b = text.find(to, a);
  return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

// A dedicated server with the map loaded and a walking client in game, both in homes of their own.
struct kyRecordingRig {
  kyRecordingRig() : base(SamplePackBase()), port(FreeUdpPort()), clientHome(MakeTempDir()), serverHome(MakeTempDir()) {
    server = std::make_unique<ZektProcess>(
        std::vector<std::string>{"+set", "net_serverDedicated", "1", "+set", "net_ip", "127.0.0.1", "+set",
                                 "fs_basepath", base, "+set", "net_port", std::to_string(port), "+set",
                                 "sg_logSnapshots", "1", "+spawnServer", "test"},
        serverHome, true);
    EXPECT_TRUE(server->WaitFor("samplegame: map loaded\n")) << server->output;
    client = StartPlayer(base, clientHome,
                         {"+set", "net_verbose", "1", "+set", "sg_walk", "1", "+connect", "127.0.0.1:" + std::to_string(port)});
    inGame = client->WaitFor("received first snapshot, gameInitId = ", 30000);
    EXPECT_TRUE(inGame) << client->output;
  }
  ~kyRecordingRig() {
    if (client) StopProcess(*client);
    if (server) StopProcess(*server);
  }
  // Records on the process for about the time, then stops; the output of the recording.
  std::string Record(ZektProcess& p, const std::string& name, int msec, const std::string& shownName) {
    const size_t from = p.output.size();
    p.Send("recordNetDemo " + name + "\n");
    EXPECT_TRUE(p.WaitFor("network demo to 'demos/" + shownName + ".ndm'\n", 10000, from)) << p.output.substr(from);
    usleep(static_cast<useconds_t>(msec) * 1000);
    p.Send("stopNetDemo\n");
    EXPECT_TRUE(p.WaitFor("Stopped demo recording of '" + shownName + "'. (Size: ", 10000, from)) << p.output.substr(from);
    EXPECT_TRUE(p.WaitFor(")\n", 5000, p.output.find("Stopped demo recording", from)));
    return p.output.substr(from);
  }
  std::string base;
  int port;
  std::string clientHome;
  std::string serverHome;
  std::unique_ptr<ZektProcess> server;
  std::unique_ptr<ZektProcess> client;
  bool inGame = false;
};

// Plays a demo in a fresh client of the home to its end; its output.
std::string PlayToEnd(const std::string& base, const std::string& home, const std::vector<std::string>& commands,
                      const std::string& endText) {
  auto player = StartPlayer(base, home, commands);
  EXPECT_TRUE(player->WaitFor(endText, 60000)) << player->output;
  usleep(200 * 1000);
  StopProcess(*player);
  return player->output;
}

}  // namespace

TEST(NetDemoProcess, AClientRecordsItsGameAndAFreshClientPlaysTheSameSnapshotsBack) {
  kyRecordingRig rig;
  ASSERT_TRUE(rig.inGame);
  const std::string recorded = rig.Record(*rig.client, "x", 2500, "x");
  EXPECT_NE(recorded.find("start recording client side network demo to 'demos/x.ndm'\n"), std::string::npos);
  EXPECT_FALSE(Exists(DemoDir(rig.clientHome) + "x.ucmd")) << "the command stream is folded into the demo";
  // Names already taken get a number.
  rig.Record(*rig.client, "x", 100, "x_00000");
  rig.Record(*rig.client, "x.ndm", 100, "x_00001");

  const kyNdmFile file = WalkNdm(DemoDir(rig.clientHome) + "x.ndm");
  ASSERT_EQ(file.error, "") << file.size;
  EXPECT_EQ(file.clientNum, 0);
  EXPECT_EQ(file.serverPort, rig.port);
  ASSERT_GT(file.records.size(), 20u);
  for (size_t i = 1; i < file.records.size(); i++) {
    EXPECT_GE(file.records[i].time, file.records[i - 1].time) << i;
    EXPECT_GT(file.records[i].prediction, 0) << "a client records its prediction";
  }
  ASSERT_GT(file.commands.size(), 40u);
  for (size_t i = 1; i < file.commands.size(); i++) {
    EXPECT_GT(file.commands[i].frame, file.commands[i - 1].frame) << i;  // a snapshot may move the clock on
  }
  EXPECT_EQ(file.commands.back().forward, 127) << "the walking player's own commands";
  ASSERT_EQ(file.players.size(), 1u);
  EXPECT_EQ(file.dicts[32].empty(), false) << "the server information";
  StopProcess(*rig.client);
  const std::vector<std::string> live =
      SnapshotLines(Between(rig.client->output, "start recording client side", "Stopped demo recording of 'x'."));
  ASSERT_GT(live.size(), 20u);

  // A fresh client plays the recording through, then runs and empties the finishing command.
  const std::string played =
      PlayToEnd(rig.base, rig.clientHome,
                {"+set", "demo_finishCmd", "echo demo finished; demo_finishCmd", "+playNetDemo", "x"},
                "demo_finishCmd\" is:\"\"");
  ExpectInOrder(played, {"Start network demo playback from 'demos/x.ndm'\n",
                         "samplegame: game state read 0:" + std::to_string(file.players[0].second) + "\n",
                         "Stopped demo playback of 'x'.\n", "demo finished"});
  EXPECT_EQ(SnapshotLines(played), live) << played;
  EXPECT_EQ(played.find("WARNING"), played.find("WARNING: SDL_Init")) << played;

  // As fast as it goes: the frame-rate report; both key-frame steps refused in a time demo.
  const std::string timed = PlayToEnd(rig.base, rig.clientHome, {"+timeNetDemo", "x", "+keyFrameNext", "+keyFramePrev"},
                                      "VonoTexture tiles\n");
  ExpectInOrder(timed, {"Can't step through a time demo.\n", "Can't step through a time demo.\n",
                        "Stopped demo playback of 'x'.\n"});
  EXPECT_TRUE(std::regex_search(timed, std::regex("\n\\d+ frames in \\d+\\.\\d seconds = \\d+\\.\\d fps\n"
                                                  "processed 0 VonoTexture tiles\n")))
      << timed;
  EXPECT_EQ(SnapshotLines(timed), live);
}

TEST(NetDemoProcess, PauseStopsTheDemoClockAndTheCommandsAnswerOutsidePlayback) {
  kyRecordingRig rig;
  ASSERT_TRUE(rig.inGame);
  rig.Record(*rig.client, "p", 3000, "p");
  StopProcess(*rig.client);
  rig.client.reset();

  auto player = StartPlayer(rig.base, rig.clientHome, {"+pauseNetDemo", "+sampleGameDemo", "p", "+sampleGameDemo", "q"});
  ASSERT_TRUE(player->WaitFor("samplegame: demo q valid 0\n", 30000)) << player->output;
  ExpectInOrder(player->output, {"Not playing a demo.\n", "samplegame: demo state -1 msec ", "samplegame: demo p valid 1\n",
                                 "failed to open 'demos/q.ndm'\n", "samplegame: demo q valid 0\n"});
  player->Send("playNetDemo p\n");
  ASSERT_TRUE(player->WaitFor("samplegame: snapshot ", 20000)) << player->output;
  player->Send("pauseNetDemo\nsampleGameDemo\n");
  ASSERT_TRUE(player->WaitFor("samplegame: demo state 2 msec 0 name 'p'", 10000)) << player->output;
  EXPECT_TRUE(player->WaitFor("Paused demo.\n", 1000));
  // Nothing is applied while paused.
  const size_t paused = player->output.size();
  usleep(800 * 1000);
  player->Send("sampleGameDemo\n");
  ASSERT_TRUE(player->WaitFor("samplegame: demo state 2", 5000, paused));
  EXPECT_EQ(SnapshotLines(player->output.substr(paused)).size(), 0u) << player->output.substr(paused);
  player->Send("pauseNetDemo\n");
  EXPECT_TRUE(player->WaitFor("Unpaused demo.\n", 5000, paused));
  EXPECT_TRUE(player->WaitFor("Stopped demo playback of 'p'.\n", 30000, paused)) << player->output;
  StopProcess(*player);
}

TEST(NetDemoProcess, ADedicatedServerRecordsItsOwnSlotAndItPlaysWithTheDemoPrediction) {
  kyRecordingRig rig;
  ASSERT_TRUE(rig.inGame);
  const std::string recorded = rig.Record(*rig.server, "s", 2500, "s");
  EXPECT_NE(recorded.find("start recording server side network demo to 'demos/s.ndm'\n"), std::string::npos);
  StopProcess(*rig.client);
  const std::string live = Between(rig.client->output, "samplegame: snapshot", "\n\n\n");

  // The block is the one a client of this server on slot 32 would hold.
  const kyNdmFile file = WalkNdm(DemoDir(rig.serverHome) + "s.ndm");
  ASSERT_EQ(file.error, "");
  EXPECT_EQ(file.clientNum, 32);
  EXPECT_EQ(file.gameChannelId, 0);
  EXPECT_EQ(file.clientPrediction, 0);
  EXPECT_EQ(file.serverPort, 28004);
  ASSERT_GT(file.records.size(), 20u);
  for (const kyNdmRecord& r : file.records) {
    EXPECT_EQ(r.prediction, 0) << "no prediction on a server";
  }
  EXPECT_TRUE(file.commands.empty()) << "a dedicated server has no player of its own";

  const std::string playHome = MakeTempDir();
  mkdir((playHome + "/.zektcl").c_str(), 0755);
  mkdir((playHome + "/.zektcl/base").c_str(), 0755);
  mkdir(DemoDir(playHome).c_str(), 0755);
  ASSERT_EQ(std::system(("cp " + DemoDir(rig.serverHome) + "s.ndm " + DemoDir(playHome)).c_str()), 0);
  auto player = StartPlayer(rig.base, playHome, {"+set", "demo_prediction", "40", "+playNetDemo", "s"});
  ASSERT_TRUE(player->WaitFor("samplegame: snapshot ", 30000)) << player->output;
  usleep(300 * 1000);
  player->Send("sampleGameDemo\n");
  EXPECT_TRUE(player->WaitFor("samplegame: demo state 1 msec 33 name 's'", 10000)) << player->output;
  EXPECT_TRUE(player->WaitFor(" prediction 40 muted ", 10000)) << "a server demo plays with demo_prediction";
  ASSERT_TRUE(player->WaitFor("Stopped demo playback of 's'.\n", 30000)) << player->output;
  StopProcess(*player);
  const std::string played = player->output;
  ASSERT_GT(SnapshotLines(played).size(), 20u) << played;
  // The frames the client saw live while the server recorded are in the demo with the same
  // positions (the demo holds every frame, the client got every third).
  const std::vector<std::string> demoLines = SnapshotLines(played, false);
  const auto frameOf = [](const std::string& line) { return std::atoi(line.c_str() + 6); };
  const int first = frameOf(demoLines.front());
  const int last = frameOf(demoLines.back());
  int matched = 0;
  for (const std::string& line : SnapshotLines(live, false)) {
    if (frameOf(line) < first || frameOf(line) > last) continue;
    EXPECT_NE(std::find(demoLines.begin(), demoLines.end(), line), demoLines.end()) << line;
    matched++;
  }
  EXPECT_GT(matched, 10);
}

TEST(NetDemoProcess, AListenServerRecordsItsPlayersCommands) {
  const std::string base = SamplePackBase();
  const std::string home = MakeTempDir();
  auto host = StartPlayer(base, home,
                          {"+set", "net_serverDedicated", "0", "+set", "net_ip", "127.0.0.1", "+set", "net_port",
                           std::to_string(FreeUdpPort()), "+set", "sg_walk", "1", "+spawnServer", "test"});
  ASSERT_TRUE(host->WaitFor("samplegame: map loaded\n", 30000)) << host->output;
  usleep(500 * 1000);
  const size_t from = host->output.size();
  host->Send("recordNetDemo l\n");
  ASSERT_TRUE(host->WaitFor("start recording server side network demo to 'demos/l.ndm'\n", 10000, from))
      << host->output.substr(from);
  usleep(1500 * 1000);
  host->Send("stopNetDemo\n");
  ASSERT_TRUE(host->WaitFor("Stopped demo recording of 'l'.", 10000, from)) << host->output.substr(from);
  StopProcess(*host);
  const kyNdmFile file = WalkNdm(DemoDir(home) + "l.ndm");
  ASSERT_EQ(file.error, "");
  EXPECT_EQ(file.clientNum, 0) << "the local player's slot";
  ASSERT_GT(file.commands.size(), 20u);
  for (size_t i = 1; i < file.commands.size(); i++) {
    // An extra frame between game frames samples the command of its frame again.
    EXPECT_GE(file.commands[i].frame, file.commands[i - 1].frame);
    EXPECT_EQ(file.commands[i].forward, 127);
  }
  EXPECT_GT(file.commands.back().frame - file.commands.front().frame, 20);
  EXPECT_GT(file.records.size(), 20u);
}
