// Network demos played other ways than straight through, over real processes: key-frame files and
// the steps they allow, jump-start files, cutting, and demo files from strangers that must not
// reach what they name.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "tests/network/NetDemoFile.h"
#include "tests/network/NetDemoRig.h"

namespace {

// Holds what the tests compare between two playbacks of the same demo. The pattern in Snapshots
// also matches the time and prediction of a line, but they are dropped here.
struct kySnapshotLine {
  int sequence;
  int frame;
  // Keeps its leading space and is empty when the line lists no players, so it can be appended
  // straight after "samplegame: game state read" to build the matching state line.
  std::string players;  // " 0:123"
};

// Collects the snapshot lines in printed order and skips all other output. The pattern needs the
// closing newline, so a line cut off at the end of the captured text is left out rather than half
// read. For example "samplegame: snapshot 12 frame 40 time 1320 prediction -5 0:123\n" becomes
// {12, 40, " 0:123"}.
std::vector<kySnapshotLine> Snapshots(const std::string& text) {
  std::vector<kySnapshotLine> out;
  // The repeated player group is non-capturing inside group 3. A repeated capturing group would
  // keep just its last match, and the other players would be lost.
  const std::regex line("samplegame: snapshot (\\d+) frame (\\d+) time \\d+ prediction -?\\d+((?: \\d+:-?\\d+)*)\n");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
    out.push_back({std::stoi((*it)[1].str()), std::stoi((*it)[2].str()), (*it)[3].str()});
  }
  return out;
}

// A dedicated server and a walking client that records "k" for about the time; the base and the
// client's home with the demo.
struct kyRecordedDemo {
  // Runs the whole recording before it returns, so a test then works on finished files. Failures
  // here are non-fatal, because gtest's ASSERT macros cannot be used in a constructor; a test
  // therefore has to check recorded before it reads the demo.
  explicit kyRecordedDemo(int msec, bool removeCommandsMidway = false) : base(SamplePackBase()), home(MakeTempDir()) {
    const int port = FreeUdpPort();
    auto server = StartDedicatedServer(base, port, {"+spawnServer", "test"});
    EXPECT_TRUE(server->WaitFor("samplegame: map loaded\n")) << server->output;
    auto client = StartPlayer(base, home, {"+set", "net_verbose", "1", "+set", "sg_walk", "1", "+connect",
                                           "127.0.0.1:" + std::to_string(port)});
    EXPECT_TRUE(client->WaitFor("received first snapshot, gameInitId = ", 30000)) << client->output;
    client->Send("recordNetDemo k\n");
    EXPECT_TRUE(client->WaitFor("start recording client side network demo to 'demos/k.ndm'\n", 10000));
    // The length is wall-clock time, so the number of packets differs from run to run. That is why
    // the tests compare files and playbacks with each other, not with fixed counts.
    usleep(static_cast<useconds_t>(msec) * 1000);
    if (removeCommandsMidway) {
      // While recording, the user commands lie in a file of their own. Removing it before the stop
      // command leaves the recorder nothing to read back, and the result of 0 also proves that the
      // file was there.
      EXPECT_EQ(std::remove((DemoDir(home) + "k.ucmd").c_str()), 0);
    }
    client->Send("stopNetDemo\n");
    recorded = client->WaitFor("Stopped demo recording of 'k'. (Size: ", 10000);
    EXPECT_TRUE(recorded) << client->output;
    usleep(200 * 1000);
    StopProcess(*client);
    StopProcess(*server);
    // Copied after the process has been stopped, since the client object ends with this
    // constructor.
    output = client->output;
  }
  std::string base;
  std::string home;
  std::string output;
  bool recorded = false;
};

// Runs one playback in a fresh process that shares the demo's home, so files its commands write,
// such as k.kff, are there for the test afterwards. A missing end text fails the test after 60
// seconds without ending it, and the output gathered so far is still returned.
std::string PlayToEnd(const kyRecordedDemo& demo, const std::vector<std::string>& commands, const std::string& endText) {
  auto player = StartPlayer(demo.base, demo.home, commands);
  EXPECT_TRUE(player->WaitFor(endText, 60000)) << player->output;
  usleep(200 * 1000);
  StopProcess(*player);
  return player->output;
}

}  // namespace

TEST(NetDemoSeekProcess, KeyFramesAreWrittenEveryThreeSecondsAndPlaybackStepsByThem) {
  kyRecordedDemo demo(7500);
  ASSERT_TRUE(demo.recorded);
  const kyNdmFile ndm = WalkNdm(DemoDir(demo.home) + "k.ndm");
  ASSERT_EQ(ndm.error, "");

  // A demo that does not open starts nothing, and makes no key-frame file.
  const std::string generated =
      PlayToEnd(demo, {"+generateNetDemoKeyFrames", "none", "+generateNetDemoKeyFrames", "k"},
                "Stopped demo playback of 'k'.\n");
  EXPECT_NE(generated.find("failed to open 'demos/none.ndm'\n"), std::string::npos);
  EXPECT_FALSE(Exists(DemoDir(demo.home) + "none.kff"));

  std::string error;
  size_t size = 0;
  const std::vector<kyKffRecord> keys = WalkKff(DemoDir(demo.home) + "k.kff", error, size);
  ASSERT_EQ(error, "");
  // With steps of at least three seconds, 7.5 seconds of recording have room for key frames near
  // 0, 3 and 6 seconds. The stepping below needs the first two.
  ASSERT_GE(keys.size(), 3u);
  // The first record follows directly on the 8 bytes at the start of the file.
  EXPECT_EQ(keys[0].offset, 8u);
  EXPECT_EQ(static_cast<size_t>(keys.back().next), size) << "the last record points at the file's end";
  for (size_t i = 0; i < keys.size(); i++) {
    if (i > 0) {
      // Just the lower bound is checked; a longer gap between two key frames passes.
      EXPECT_GE(keys[i].time - keys[i - 1].time, 3000) << i;
    }
    const size_t at = static_cast<size_t>(keys[i].demoPosition);
    // Three positions are allowed: the end of the state block, the start of a packet record, or
    // the end of the last one. That end is the record's offset plus 12 bytes plus its data, so a
    // record at 5000 with 300 bytes ends at 5312. Anywhere else, playback would resume in the
    // middle of a record.
    EXPECT_TRUE(at == ndm.stateEnd || std::count(ndm.recordOffsets.begin(), ndm.recordOffsets.end(), at) == 1 ||
                at == ndm.recordOffsets.back() + 12 + ndm.records.back().bytes.size())
        << "key frame " << i << " points at a packet record";
    ASSERT_EQ(keys[i].state.players.size(), 1u);
  }

  // Played in real time: a step back past the last key frame goes two back, clamped to the first;
  // one on goes to the next; both put the key frame's state back and play on from its record.
  auto player = StartPlayer(demo.base, demo.home, {"+playNetDemo", "k"});
  ASSERT_TRUE(player->WaitFor("samplegame: game state read 0:", 20000)) << player->output;
  usleep(4200 * 1000);  // past the second key frame
  // Marks the output seen so far. The waits that follow start here, so a line printed before the
  // command cannot satisfy them.
  size_t from = player->output.size();
  // About 4.2 seconds in, playback is past the second key frame but not the third, which lies at
  // least 6 seconds after the first. Two back from there is the first one.
  player->Send("keyFramePrev\n");
  // The "(seek)" mark tells this state from the one read when playback started. With a stored
  // value of 57 the line ends in "(seek) 0:57".
  const std::string first = "samplegame: game state read (seek) 0:" + std::to_string(keys[0].state.players[0].second) + "\n";
  ASSERT_TRUE(player->WaitFor(first, 10000, from)) << player->output.substr(from);
  // Waits for a snapshot after the seek line; otherwise the second half of the split below could
  // still be empty.
  ASSERT_TRUE(player->WaitFor("samplegame: snapshot ", 10000, player->output.find(first, from)));
  // The output is split at the seek line, which separates the snapshots played before the step
  // from those played after it.
  const std::vector<kySnapshotLine> before = Snapshots(player->output.substr(0, player->output.find(first, from)));
  const std::vector<kySnapshotLine> after = Snapshots(player->output.substr(player->output.find(first, from)));
  ASSERT_FALSE(before.empty());
  ASSERT_FALSE(after.empty());
  EXPECT_LT(after[0].frame, before.back().frame) << "played again from the first key frame";
  from = player->output.size();
  player->Send("keyFrameNext\n");
  const std::string second = "samplegame: game state read (seek) 0:" + std::to_string(keys[1].state.players[0].second) + "\n";
  // The step back landed on the first key frame, so one step forward has to restore the state of
  // the second.
  EXPECT_TRUE(player->WaitFor(second, 10000, from)) << player->output.substr(from);
  EXPECT_TRUE(player->WaitFor("Stopped demo playback of 'k'.\n", 30000, from)) << player->output.substr(from);
  StopProcess(*player);

  // Each pair gives a number and a recorded file: 0 goes with the demo, 1 with the key-frame file
  // and, in the next test, 2 with the jump-start file.
  const std::string fuzzed = FuzzRecordedFiles(demo.home, {{0, "k.ndm"}, {1, "k.kff"}});
  EXPECT_NE(fuzzed.find("2 inputs run\nexit=0\n"), std::string::npos) << fuzzed;
}

TEST(NetDemoSeekProcess, AJumpStartFileStartsALaterPlaybackAtItsPacket) {
  kyRecordedDemo demo(3500);
  ASSERT_TRUE(demo.recorded);
  auto player = StartPlayer(demo.base, demo.home, {"+playNetDemo", "k"});
  ASSERT_TRUE(player->WaitFor("samplegame: snapshot ", 20000)) << player->output;
  // Leaves part of the demo on both sides of the jump point. The comparison below needs a snapshot
  // before it as well as a rest to play.
  usleep(1200 * 1000);
  const size_t written = player->output.size();
  // The second command is sent for its printed line, which gives the test something to wait for
  // after the jump-start command.
  player->Send("writeJumpStartDemo j\nsampleGamePlayers\n");
  ASSERT_TRUE(player->WaitFor("samplegame: player 0 at ", 10000, written)) << player->output;
  // This playback has to reach the end, because its snapshots are the reference for the jumped
  // one.
  ASSERT_TRUE(player->WaitFor("Stopped demo playback of 'k'.\n", 30000)) << player->output;
  StopProcess(*player);
  const std::vector<kySnapshotLine> whole = Snapshots(player->output);
  ASSERT_TRUE(Exists(DemoDir(demo.home) + "j.jsd"));

  // No key-frame file is made in this test, so the +keyFrameNext here has to leave the playback
  // running to its end without skipping anything.
  const std::string jumped =
      PlayToEnd(demo, {"+playJumpStartDemo", "j", "+keyFrameNext"}, "Stopped demo playback of 'k'.\n");
  ExpectInOrder(jumped, {"Start network demo playback from 'demos/k.ndm'\n", "samplegame: game state read 0:"});
  const std::vector<kySnapshotLine> tail = Snapshots(jumped);
  ASSERT_FALSE(tail.empty()) << jumped;
  // The playback goes on from the record that was next when the file was written: the rest of
  // the whole playback, and the state is the one of the snapshot just before.
  const auto at = std::find_if(whole.begin(), whole.end(), [&](const kySnapshotLine& l) { return l.sequence == tail[0].sequence; });
  ASSERT_NE(at, whole.end());
  // The state check below reads the snapshot before this one, so the jump must not have landed on
  // the very first.
  ASSERT_NE(at, whole.begin());
  // Nothing may be lost or played twice: if the whole playback has 100 snapshots and the jump
  // lands on index 35, the tail must hold exactly 65.
  ASSERT_EQ(static_cast<size_t>(whole.end() - at), tail.size());
  for (size_t i = 0; i < tail.size(); i++) {
    EXPECT_EQ(tail[i].players, at[static_cast<long>(i)].players) << i;
  }
  // The players text brings its own space, so " 0:57" gives "samplegame: game state read 0:57".
  const std::string state = "samplegame: game state read" + (at - 1)->players + "\n";
  EXPECT_NE(jumped.find(state), std::string::npos) << state << jumped;
  EXPECT_EQ(jumped.find("names no demo"), std::string::npos);

  // The recorded files seed the readers' fuzz entry.
  const std::string fuzzed = FuzzRecordedFiles(demo.home, {{0, "k.ndm"}, {2, "j.jsd"}});
  EXPECT_NE(fuzzed.find("2 inputs run\nexit=0\n"), std::string::npos) << fuzzed;
}

TEST(NetDemoSeekProcess, ACutDemoHoldsTheStretchBetweenItsMarkers) {
  kyRecordedDemo demo(4000);
  ASSERT_TRUE(demo.recorded);
  const kyNdmFile source = WalkNdm(DemoDir(demo.home) + "k.ndm");
  ASSERT_EQ(source.error, "");
  // A file too short for any marker.
  std::vector<uint8_t> tiny = ReadWholeFile(DemoDir(demo.home) + "k.ndm");
  tiny.resize(100);
  WriteWholeFile(DemoDir(demo.home) + "tiny.ndm", tiny);

  auto player = StartPlayer(demo.base, demo.home, {"+cutNetDemo", "k", "c", "+playNetDemo", "k"});
  ASSERT_TRUE(player->WaitFor("samplegame: snapshot ", 20000)) << player->output;
  // The cut was asked for before playback started, when no marker could have been placed, and it
  // must not keep the next command from running.
  EXPECT_NE(player->output.find("No cut markers set.\n"), std::string::npos);
  usleep(1000 * 1000);
  player->Send("placeDemoCutStartMarker\n");
  usleep(1200 * 1000);
  const size_t from = player->output.size();
  player->Send("placeDemoCutEndMarker\nsampleGameDemo\n");
  ASSERT_TRUE(player->WaitFor("samplegame: demo state 1 ", 10000, from)) << player->output.substr(from);
  std::smatch cut;
  // Kept in a named string because the match results hold iterators into it; they would dangle if
  // the text were a temporary.
  const std::string report = player->output.substr(from);
  // Reads the two markers as byte offsets into the source demo: " cut 2000 9000 " gives a start of
  // 2000 and an end of 9000.
  ASSERT_TRUE(std::regex_search(report, cut, std::regex(" cut (\\d+) (\\d+) ")));
  const size_t cutStart = std::stoul(cut[1].str());
  const size_t cutEnd = std::stoul(cut[2].str());
  ASSERT_LT(cutStart, cutEnd);
  // One send covers two refusals and a real cut. The markers lie beyond the end of the 100-byte
  // tiny.ndm, and k cannot be cut onto itself because the target exists. The third cut shows
  // itself by playing k again from a new start line.
  player->Send("cutNetDemo tiny c\ncutNetDemo k k\ncutNetDemo k c\n");
  ASSERT_TRUE(player->WaitFor("Cut target file already exists.\n", 30000, from)) << player->output.substr(from);
  const size_t cutFrom = player->output.find("Cut target file already exists.\n", from);
  ASSERT_TRUE(player->WaitFor("Start network demo playback from 'demos/k.ndm'\n", 30000, cutFrom));
  // Looks for the stop line only after the new start line, so that the playback already running
  // when the cut began cannot end the wait with its own.
  ASSERT_TRUE(player->WaitFor("Stopped demo playback of 'k'.\n", 30000,
                              player->output.find("Start network demo playback from 'demos/k.ndm'\n", cutFrom)))
      << player->output.substr(from);
  ExpectInOrder(player->output.substr(from), {"Bad cut marker set.\n", "Cut target file already exists.\n",
                                              "Start network demo playback from 'demos/k.ndm'\n"});
  usleep(300 * 1000);
  StopProcess(*player);

  const kyNdmFile c = WalkNdm(DemoDir(demo.home) + "c.ndm");
  ASSERT_EQ(c.error, "");
  std::vector<const kyNdmRecord*> expected;
  for (size_t i = 0; i < source.records.size(); i++) {
    // The range is half open. With markers 2000 and 9000, records at 2000 and 8800 belong to the
    // cut, while one at 9000 does not.
    if (source.recordOffsets[i] >= cutStart && source.recordOffsets[i] < cutEnd) expected.push_back(&source.records[i]);
  }
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(c.records.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    // Records keep the times of the source demo; the cut does not start again from zero.
    EXPECT_EQ(c.records[i].time, expected[i]->time);
    EXPECT_EQ(c.records[i].bytes, expected[i]->bytes) << i;
  }
  ASSERT_EQ(c.commands.size(), source.commands.size()) << "the whole command stream";
  EXPECT_EQ(c.commands.back().frame, source.commands.back().frame);
  ASSERT_EQ(c.players.size(), 1u);
  // The client walks throughout the recording, so its stored value is expected to be larger at the
  // start marker than in the source demo's opening state.
  EXPECT_GT(c.players[0].second, source.players[0].second) << "the state at the start marker";

  // The cut plays as a demo of its own.
  const std::string played = PlayToEnd(demo, {"+playNetDemo", "c"}, "Stopped demo playback of 'c'.\n");
  const size_t snapshots = Snapshots(played).size();
  EXPECT_GT(snapshots, 0u) << played;
  // An upper bound only, since a packet record need not print a snapshot.
  EXPECT_LE(snapshots, expected.size()) << "no more snapshots than records";
}

TEST(NetDemoSeekProcess, StrangersFilesAreRefusedBeforeTheyReachWhatTheyName) {
  kyRecordedDemo demo(1500, true);
  ASSERT_TRUE(demo.recorded);
  // The command stream vanished while recording: the demo is kept without it.
  EXPECT_NE(demo.output.find("zuDemo::Stop : could not read back 'demos/k.ucmd'; the demo keeps no user commands"),
            std::string::npos)
      << demo.output;
  const std::string dir = DemoDir(demo.home);
  {
    std::vector<uint8_t> bytes = ReadWholeFile(dir + "k.ndm");
    int32_t offset = -1;
    // Bytes 12 to 15 of the demo hold the offset of the user commands. Zero marks a demo without
    // them, and playback reports that value below.
    std::memcpy(&offset, bytes.data() + 12, 4);
    EXPECT_EQ(offset, 0);
  }
  // Synced variables that are not network-synced stay as they were: a command to run at the end,
  // a library to load.
  WriteWholeFile(dir + "synced.ndm", WithDictionary(dir + "k.ndm", 33,
                                                     {{"demo_finishCmd", "echo pwned"},
                                                      {"s_alsa_lib", "/tmp/evil.so"},
                                                      {"timescale", "2"}}));
  // A client number no connection has.
  std::vector<uint8_t> badClient = ReadWholeFile(dir + "k.ndm");
  const int32_t client = 33;
  // The client number is a 32-bit value at byte 28, which is 16 + 12. Everything else in the copy
  // stays valid, so the refusal can come from this number alone.
  std::memcpy(badClient.data() + 16 + 12, &client, 4);
  WriteWholeFile(dir + "client33.ndm", badClient);
  // Jump starts that name files outside the demos folder, or another kind of file.
  const auto jump = [&](const std::string& name, const std::string& path) {
    std::vector<uint8_t> j = {'J', 'S', 'D', 'O', 1, 0, 0, 0};
    // The path follows its 32-bit length without a terminating zero. "demos/../k.ndm" has 14
    // characters, which makes a file of 8 + 4 + 14 = 26 bytes.
    const int32_t n = static_cast<int32_t>(path.size());
    j.insert(j.end(), reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n) + 4);
    j.insert(j.end(), path.begin(), path.end());
    WriteWholeFile(dir + name, j);
  };
  // This path starts with the demos folder and ends like a demo, yet climbs out again, so looking
  // at its two ends is not enough to refuse it.
  jump("up.jsd", "demos/../k.ndm");
  jump("cfg.jsd", "demos/autoexec.cfg");

  // All the files go through one process, which also shows that a refused file does not keep the
  // next from being tried. The finish command set here differs from the one in synced.ndm, so the
  // output tells which of them ran.
  const std::string out = PlayToEnd(
      demo,
      {"+set", "demo_finishCmd", "echo finished", "+playJumpStartDemo", "up",
       "+playJumpStartDemo", "cfg", "+playNetDemo", "client33", "+playNetDemo", "../k", "+playNetDemo", "synced"},
      "Stopped demo playback of 'synced'.\n");
  EXPECT_NE(out.find("zuDemo::ReadHeader Usercmd Offset was 0"), std::string::npos);
  ExpectInOrder(out, {"zuDemo::PlayJumpStart : demos/up.jsd names no demo of the demos folder",
                      "zuDemo::PlayJumpStart : demos/cfg.jsd names no demo of the demos folder",
                      "zuDemo::ReadState : refused the state block of 'demos/client33.ndm': client number out of range",
                      "Stopped demo playback of 'client33'.\n", "zuDemo::Play : '../k' is not a demo name",
                      "Start network demo playback from 'demos/synced.ndm'\n", "Stopped demo playback of 'synced'.\n",
                      "finished"});
  EXPECT_EQ(out.find("pwned"), std::string::npos) << out;
  // A second process without the +set, so that demo_finishCmd has its own empty value and anything
  // taken over from the file would show.
  auto check = StartPlayer(demo.base, demo.home, {"+playNetDemo", "synced"});
  ASSERT_TRUE(check->WaitFor("samplegame: game state read", 20000)) << check->output;
  const size_t from = check->output.size();
  // A variable's name entered alone prints its value. timescale has to show the file's value, the
  // other two must not.
  check->Send("timescale\ns_alsa_lib\ndemo_finishCmd\n");
  EXPECT_TRUE(check->WaitFor("\"timescale\" is:\"2\"", 10000, from)) << "a network-synced variable is set";
  EXPECT_TRUE(check->WaitFor("\"demo_finishCmd\" is:\"\"", 10000, from)) << check->output.substr(from);
  EXPECT_EQ(check->output.substr(from).find("is:\"/tmp/evil.so\""), std::string::npos) << check->output.substr(from);
  StopProcess(*check);
}
