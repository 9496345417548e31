// A connected client taking what a server sends it: the connect response and its map, snapshots,
// the reliable messages that name client slots or console variables, and a server's mod.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/host/CVarSystem.h"
#include "corelib/host/Sys.h"
#include "network/AsyncNetwork.h"
#include "network/demo/Demo.h"
#include "network/voice/VoIPManager.h"
#include "renderer/Image.h"
#include "zunet/NetService.h"
#include "tests/network/ClientFixture.h"

// Feeds hand-built packets to a client and checks what it does with them through its state, the
// calls in the fixture's trace, the session's dictionaries and the printed text. A test reaches
// its starting state through the fixture's Connect or by setting it directly through the test
// peer. Receive then delivers a connectionless packet, while ReceiveFromServer takes a list of
// reliable messages and one further message for the client's channel. Calling env.Take just before
// a step throws away earlier output, so that the next Take holds what the step printed. Global
// managers such as netService are swapped for local doubles and have to be put back before those
// go out of scope.
extern kyCVar fs_game;
extern kyCVar fs_game_base;

namespace {

// The flags are what matter in these three: the server may set the first through its synced
// variables and the second through the client's own user information, and it may not set the third
// by either way.
kyCVar test_synced("test_synced", "0", CVF_SYSTEM | CVF_NETWORKSYNC, "a variable the server keeps in step");
kyCVar test_user("test_user", "", CVF_SYSTEM | CVF_USERINFO, "a user-information variable");
kyCVar test_plain("test_plain", "safe", CVF_SYSTEM, "a variable no server may set");

// Compares the whole recorded string, so the arguments of a call have to match as well as its
// name.
bool Traced(const kyServerTrace& trace, const std::string& call) {
  return std::find(trace.calls.begin(), trace.calls.end(), call) != trace.calls.end();
}

}  // namespace

TEST(ClientMessages, TheConnectResponseStartsTheServersMapAndTheFirstSnapshotPutsTheClientInGame) {
  kyClientFixture f;
  f.Connect();
  ASSERT_EQ(f.client->GetState(), CS_CONNECTED) << f.env.Take();
  EXPECT_EQ(f.client->GetClientNum(), 3);
  EXPECT_TRUE(Traced(f.trace, "session.ExecuteMapChange maps/test.world 3300 110")) << f.env.Take();
  EXPECT_EQ(f.session.serverInfo.GetString("si_map"), std::string("maps/test.world"));

  // The connect response alone leaves the client in CS_CONNECTED; applying a snapshot is what
  // moves it to CS_INGAME. The frame and time given to CommandBlock agree at 33 ms a frame: 103 *
  // 33 = 3399.
  f.ReceiveFromServer({}, Snapshot(5, {0}, CommandBlock(1, 103, 3399)));
  EXPECT_EQ(f.clientGame.applied, 1);
  EXPECT_EQ(f.client->GetState(), CS_INGAME);
  EXPECT_EQ(f.client->GetSnapshotGameFrame(), 103);

  // A snapshot of another game init is not applied.
  f.ReceiveFromServer({}, Snapshot(6, {0}, CommandBlock(2, 106, 3498)));
  EXPECT_EQ(f.clientGame.applied, 1);
}

TEST(ClientMessages, AServerMapOutsideTheGameFolderEndsTheGameInsteadOfLoading) {
  // One path climbs out with "..", one is absolute, and one holds a quote and a semicolon,
  // characters that could end a quoted console argument and begin another command.
  for (const char* map : {"../../outside.world", "/abs/map.world", "maps/a\";quit.world"}) {
    kyClientFixture f;
    // The handshake is skipped: the client is put straight into CS_CONNECTING with the server's
    // address, so the response below is the first packet it handles.
    kyAsyncClientTestPeer::SetState(*f.client, CS_CONNECTING, kyClientFixture::ServerAddress());
    kyDict info;
    info.Set("si_map", map);
    kyRequest r("connectResponse");
    r.msg.WriteShort(11);
    r.msg.WriteShort(12);
    r.msg.WriteLong(0);
    r.msg.WriteByte(1);
    r.msg.WriteLong(0);
    r.msg.WriteLong(0);
    r.msg.WriteBits(0, 1);
    r.msg.WriteDeltaDict(info, nullptr);
    f.Receive(r.Bytes());
    EXPECT_TRUE(Traced(f.trace, "session.Stop")) << map;
    // rfind with position 0 can match only at the start of the string, so a map change is counted
    // whatever map and times follow the name.
    EXPECT_EQ(std::count_if(f.trace.calls.begin(), f.trace.calls.end(),
                            [](const std::string& c) { return c.rfind("session.ExecuteMapChange", 0) == 0; }),
              0)
        << map;
  }
}

TEST(ClientMessages, SnapshotBlocksOfNegativeLengthOrPastTheMessageAreDropped) {
  struct Case {
    const char* what;
    int length;  // the entity block's stored plain length (0x10000: its own)
    int offset;  // the entity block's offset (-1: its own)
    size_t cut;  // bytes taken off the end
    // Searched for as a part of the output, so the last case accepts any message that contains "in
    // snapshot".
    const char* printed;
  } cases[] = {
      {"a negative plain length", -5, -1, 0, "bad entities block offset in snapshot. ignored\n"},
      {"an offset past the end", 0x10000, 30000, 0, "bad entities block offset in snapshot. ignored\n"},
      {"a plain length past the coded bytes", 30000, -1, 0, "entities data in snapshot cut short. ignored\n"},
      {"a command block cut off", 0x10000, -1, 6, "in snapshot"},
  };
  for (const Case& c : cases) {
    kyClientFixture f;
    f.Connect();
    // The values 0x10000 and -1 leave the block's own length and offset in place, so each case
    // damages one thing. The first three alter the header or offset of the entity block, and the
    // last takes 6 bytes off the end of an otherwise whole snapshot.
    std::vector<uint8_t> snapshot = Snapshot(5, {1, 2, 3}, CommandBlock(1, 103, 3399), c.length, c.offset);
    snapshot.resize(snapshot.size() - c.cut);
    f.env.Take();
    f.ReceiveFromServer({}, snapshot);
    const std::string printed = f.env.Take();
    EXPECT_NE(printed.find(c.printed), std::string::npos) << c.what << "\n" << printed;
    // A rejected snapshot must have no effect at all: the game module is not given it, and the
    // client does not go in game as it would after a good one.
    EXPECT_EQ(f.clientGame.applied, 0) << c.what;
    EXPECT_EQ(f.client->GetState(), CS_CONNECTED) << c.what;
  }
}

TEST(ClientMessages, ReliableMessagesNamingSlotsOutsideTheSessionsDictionariesAreSkipped) {
  kyClientFixture f;
  f.Connect();
  kyDict info;
  info.Set("ui_name", "other");
  // The slot travels as one byte here, so 200 is the way to name a slot past the dictionaries. The
  // dropped message below carries a 32-bit slot and can therefore also hold -1.
  const auto userInfo = [&](int slot) {
    return MessageBytes([&](kyBitMsg& m) {
      m.WriteByte(2);
      m.WriteByte(slot);
      m.WriteDeltaDict(info, nullptr);
    });
  };
  const auto dropped = [](int slot) {
    return MessageBytes([&](kyBitMsg& m) {
      m.WriteByte(6);
      m.WriteLong(slot);
      m.WriteBits(0, 1);
      m.WriteString("gone");
    });
  };
  f.env.Take();
  // The valid message comes last on purpose: it is read correctly only if the three before it are
  // stepped over without ending the reading of the reliable messages.
  f.ReceiveFromServer({userInfo(200), dropped(40), dropped(-1), userInfo(4)}, {5, 0});
  const std::string printed = f.env.Take();
  size_t warnings = 0;
  // Each search starts one character after the last hit, so every occurrence is counted. Slots
  // 200, 40 and -1 should give one each, which makes 3.
  for (size_t at = printed.find("Invalid Reliable Message"); at != std::string::npos;
       at = printed.find("Invalid Reliable Message", at + 1)) {
    warnings++;
  }
  EXPECT_EQ(warnings, 3u) << printed;
  EXPECT_EQ(f.session.userInfo[4].GetString("ui_name"), std::string("other")) << "the valid one after them is read";
  EXPECT_EQ(f.client->GetState(), CS_CONNECTED);
}

TEST(ClientMessages, AServerSetsOnlyNetworkSyncedAndTheOwnUserInformationVariables) {
  kyClientFixture f;
  for (kyCVar* v : {&test_synced, &test_user, &test_plain}) {
    f.env.Use(*v);
  }
  f.Connect();
  kyDict synced;
  // Both dictionaries name all three variables, so which ones change depends on the variable's
  // flags and on the kind of message, not on what was sent.
  synced.Set("test_synced", "7");
  synced.Set("test_plain", "from the server");
  synced.Set("test_user", "from the server");
  kyDict user;
  user.Set("test_user", "mine");
  user.Set("test_plain", "from the server");
  // This 8 arrives after the 7 of the synced message. The final value of 7 therefore shows that
  // user information does not write a variable that is merely synced.
  user.Set("test_synced", "8");
  f.ReceiveFromServer({MessageBytes([&](kyBitMsg& m) {
                         m.WriteByte(4);
                         m.WriteDeltaDict(synced, nullptr);
                       }),
                       MessageBytes([&](kyBitMsg& m) {
                         m.WriteByte(2);
                         // Slot 3 is the client's own number, as the connect response gave it, so
                         // this user information is about the client itself.
                         m.WriteByte(3);
                         m.WriteDeltaDict(user, nullptr);
                       })},
                      {5, 0});
  EXPECT_EQ(test_synced.GetInteger(), 7);
  EXPECT_EQ(test_user.GetString(), std::string("mine"));
  EXPECT_EQ(test_plain.GetString(), std::string("safe"));
}

// Either name may be empty while the other is set. A refused name is one that goes up a folder,
// holds a separator, is absolute or has a drive-like colon.
TEST(ClientMessages, AServersModIsFollowedOnlyWhenItNamesFolders) {
  struct Case {
    const char* base;
    const char* game;
    bool followed;
  } cases[] = {{"", "mymod", true}, {"basemod", "", true}, {"", "../outside", false},
               {"a/b", "", false},  {"", "/abs", false},   {"", "c:mod", false}};
  for (const Case& c : cases) {
    kyClientFixture f;
    f.env.Use(fs_game);
    f.env.Use(fs_game_base);
    kyAsyncClientTestPeer::SetState(*f.client, CS_CHALLENGING, kyClientFixture::ServerAddress());
    kyRequest r("challengeResponse");
    r.msg.WriteLong(77);
    r.msg.WriteShort(21);
    r.msg.WriteShort(22);
    r.msg.WriteLong(0);
    r.msg.WriteLong(0);
    r.msg.WriteString(c.base);
    r.msg.WriteString(c.game);
    f.env.Take();
    f.Receive(r.Bytes());
    const std::string printed = f.env.Take();
    // Both sides are truth values, so a refused mod must not print the restart line just as an
    // accepted one must.
    EXPECT_EQ(printed.find("Restarting..\n") != std::string::npos, c.followed) << c.game << printed;
    EXPECT_EQ(std::string(fs_game.GetString()), c.followed ? c.game : "") << c.base << "-" << c.game;
    EXPECT_EQ(std::string(fs_game_base.GetString()), c.followed ? c.base : "") << c.base << "-" << c.game;
    // An accepted mod leaves the client challenging across the restart. A refused one drops the
    // connection, and the two checks above show that neither variable keeps the server's name.
    EXPECT_EQ(f.client->GetState(), c.followed ? CS_CHALLENGING : CS_DISCONNECTED) << c.base << "-" << c.game;
  }
}

namespace {

// Hands out a pointer to its own dictionary and saves nothing, so the test can read in profile
// exactly what the client wrote there.
struct kyProfileUser : zuNetUser {
  kyDict profile;
  void Save(int32_t) override {}
  const char* GetUsername() const override { return "tester"; }
  const char* GetRawName() const override { return "tester"; }
  void Activate() override {}
  void Deactivate() override {}
  kyDict* GetProfileProperties() override { return &profile; }
};

struct kyProfileService : zuNetService {
  kyProfileUser user;
  void Init() override {}
  void Shutdown() override {}
  void RunFrame() override {}
  zuNetUser* GetActiveUser() override { return &user; }
};

}  // namespace

// With a signed-in user the server joined goes to the front of the ten-entry history.
TEST(ClientMessages, TheFirstSnapshotPutsTheServerAtTheFrontOfTheUsersHistory) {
  struct Case {
    // Worked through: with a:1, b:2, the server and c:3, the server moves from the third place to
    // the first and a:1 and b:2 each go down one, so it is not listed twice. With ten others
    // already there, all go down one and j:10 falls off the end.
    const char* what;
    std::vector<std::string> before;  // "*" for the server itself
    std::vector<std::string> after;
  };
  const std::vector<std::string> ten = {"a:1", "b:2", "c:3", "d:4", "e:5", "f:6", "g:7", "h:8", "i:9", "j:10"};
  const Case cases[] = {
      {"a first save", {}, {"*", "", "", "", "", "", "", "", "", ""}},
      {"already listed", {"a:1", "b:2", "*", "c:3"}, {"*", "a:1", "b:2", "c:3", "", "", "", "", "", ""}},
      {"an eleventh", ten, {"*", "a:1", "b:2", "c:3", "d:4", "e:5", "f:6", "g:7", "h:8", "i:9"}},
  };
  for (const Case& c : cases) {
    kyClientFixture f;
    kyProfileService service;
    zuNetService* saved = netService;
    netService = &service;
    // Formatted by the same call for the stored entry and for the comparison, so the two texts can
    // match exactly.
    const std::string self = sys->NetAdrToString(kyClientFixture::ServerAddress());
    for (size_t i = 0; i < c.before.size(); i++) {
      service.user.profile.Set(("serverHistory" + std::to_string(i)).c_str(),
                               c.before[i] == "*" ? self.c_str() : c.before[i].c_str());
    }
    f.Connect();
    f.ReceiveFromServer({}, Snapshot(5, {0}, CommandBlock(1, 103, 3399)));
    // Put back before the first ASSERT, which returns from the test when it fails and would leave
    // the global pointing at a destroyed local.
    netService = saved;
    ASSERT_EQ(f.client->GetState(), CS_INGAME) << c.what;
    std::vector<std::string> got;
    for (int i = 0; i < 10; i++) {
      // The "(none)" default tells a missing key from an empty one: unused places must be stored
      // as empty strings.
      const char* value = service.user.profile.GetString(("serverHistory" + std::to_string(i)).c_str(), "(none)");
      got.push_back(value == self ? std::string("*") : std::string(value));
    }
    EXPECT_EQ(got, c.after) << c.what;
    // Ten keys exactly, so the entry pushed out has not lived on under an eleventh key.
    EXPECT_EQ(service.user.profile.GetNumKeyVals(), 10) << c.what;
  }
}

TEST(ClientMessages, AnIncompressibleEntityBlockOfSixThousandBytesArrivesWholeThroughFragments) {
  kyClientFixture f;
  f.Connect();
  std::vector<uint8_t> entities(6000);
  // A fixed starting value gives the same bytes on every run. The unsigned product wraps at 32
  // bits, and the top byte is taken because the low bits of such a generator repeat after short
  // periods. The first step gives 99 * 1664525 + 1013904223 = 1178692198, whose top byte is 70.
  uint32_t s = 99;
  for (uint8_t& b : entities) {
    s = s * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(s >> 24);
  }
  f.ReceiveFromServer({}, Snapshot(5, entities, CommandBlock(1, 103, 3399)));
  EXPECT_EQ(f.clientGame.applied, 1);
  EXPECT_EQ(f.clientGame.entityBytes, entities);
}

namespace {

// Ready for a connection from its third question on.
struct kySlowService : zuNetService {
  int asked = 0;
  void Init() override {}
  void Shutdown() override {}
  void RunFrame() override {}
  // The counter goes up before the comparison, so the first two questions get false and the third
  // gets true.
  bool IsReadyForConnect() override { return ++asked >= 3; }
};

}  // namespace

TEST(ClientMessages, WaitingForTheServiceAsksOnceASecondAndChallengesInTheStepItTurnsReady) {
  kyClientFixture f;
  kySlowService service;
  zuNetService* saved = netService;
  netService = &service;
  kyPacketPipe pipe;
  f.client->SetPort(&pipe);
  kyAsyncClientTestPeer::SetState(*f.client, CS_WAITINGFORSERVICE, kyClientFixture::ServerAddress());
  // Eleven steps of 250 ms, of which those at 0, 1000 and 2000 should ask. The third answer is
  // yes, so the challenge goes out at 2000; the steps at 2250 and 2500 must neither ask again nor
  // send a second one.
  for (int t = 0; t <= 2500; t += 250) {
    kyAsyncClientTestPeer::SetupConnection(*f.client, t);
  }
  netService = saved;
  EXPECT_EQ(service.asked, 3) << "at 0, 1000 and 2000 ms";
  EXPECT_EQ(f.client->GetState(), CS_CHALLENGING);
  ASSERT_EQ(pipe.sent.size(), 1u);
  kyReply challenge(pipe.sent[0]);
  EXPECT_EQ(challenge.command, "challenge");
}

namespace {

// The reliable messages the client's channel carried to the server, in order.
std::vector<std::vector<uint8_t>> ReliableMessagesSent(const kyPacketPipe& pipe) {
  std::vector<std::vector<uint8_t>> out;
  std::vector<uint8_t> reliable(kyMsgChannel::MAX_MESSAGE_SIZE);
  kyClientFixture::ForEachChannelMessage(pipe, [&](kyMsgChannel& reader, kyBitMsg&) {
    kyBitMsg r;
    r.Init(reliable.data(), static_cast<int>(reliable.size()));
    // One packet can carry several reliable messages, so they are drained until none is left. Each
    // is copied out because they share one buffer.
    while (reader.TakeReliableMessage(r)) {
      out.emplace_back(r.GetData(), r.GetData() + r.GetSize());
    }
  });
  return out;
}

}  // namespace

// A pure server hears the client's terrain texture checksum with the game init it belongs to; the
// game-init flag of every map start is the session's, where the game module reads it.
TEST(ClientMessages, APureServerGetsTheTerrainChecksumAndTheSessionKeepsTheGameInitFlag) {
  kyClientFixture f;
  kyPacketPipe pipe;
  f.client->SetPort(&pipe);
  kyDict info;
  info.Set("si_pure", "1");
  f.Connect(7, info, true);
  ASSERT_EQ(f.client->GetState(), CS_CONNECTED) << f.env.Take();
  EXPECT_TRUE(f.session.gameInitFlag);

  // The expected value is worked out as the client should do it, starting from the game init's
  // number 7, and VonoTextureChecksum updates it in place.
  uint32_t expected = 7;
  imageManager->VonoTextureChecksum(expected);
  f.client->DisconnectFromServer();  // its empty messages carry the queued reliable ones
  const std::vector<std::vector<uint8_t>> sent = ReliableMessagesSent(pipe);
  // Exactly two messages, in the order they were queued: the checksum first, then the disconnect.
  // An extra or repeated one fails here before the contents are read.
  ASSERT_EQ(sent.size(), 2u);
  kyBitMsg pure;
  pure.InitRead(sent[0].data(), static_cast<int>(sent[0].size()));
  pure.SetSize(static_cast<int>(sent[0].size()));
  EXPECT_EQ(pure.ReadByte(), 1);
  EXPECT_EQ(pure.ReadLong(), 7) << "the game init";
  EXPECT_EQ(static_cast<uint32_t>(pure.ReadLong()), expected);
  EXPECT_NE(expected, 0u) << "0 is the server's 'no checksum yet'";
  EXPECT_EQ(sent[1][0], 3) << "then the disconnect";

  // The next map start clears it again.
  f.Reset();
  // Connecting with the flag set again makes sure the false at the end comes from the map start
  // that follows and not from the reset.
  f.Connect(8, kyDict(), true);
  kyDict next;
  next.Set("si_map", "maps/test.world");
  f.ReceiveFromServer({}, MessageBytes([&](kyBitMsg& m) {
                        m.WriteByte(9);
                        m.WriteByte(2);
                        m.WriteLong(200);
                        m.WriteLong(6600);
                        m.WriteBits(0, 1);
                        m.WriteDeltaDict(next, nullptr);
                      }));
  EXPECT_FALSE(f.session.gameInitFlag);
}

// Being sent away by the server stops the game, tells the player and frees the splash screen's
// images; another slot's leave does none of it.
TEST(ClientMessages, BeingDisconnectedByTheServerShowsWhyAndPurgesTheSplashScreen) {
  const auto dropped = [](int slot) {
    return MessageBytes([&](kyBitMsg& m) {
      m.WriteByte(6);
      m.WriteLong(slot);
      m.WriteBits(0, 1);
      m.WriteString("kicked");
    });
  };
  struct Case {
    const char* what;
    std::function<void(kyClientFixture&)> send;
    std::vector<std::string> calls;  // after the connect
  } cases[] = {
      {"the connectionless disconnect",
       [](kyClientFixture& f) { f.Receive(kyRequest("disconnect").Bytes()); },
       {"session.Stop", "session.ShowLocalizedMessage 0 game/errors/error", "session.PurgeSplashScreen"}},
      {"reliable message 6 for the own slot", [&](kyClientFixture& f) { f.ReceiveFromServer({dropped(3)}, {5, 0}); },
       {"session.Stop", "session.ShowLocalizedMessage 0 game/errors/disconnectedfromserver",
        "session.PurgeSplashScreen"}},
      {"reliable message 6 for another slot", [&](kyClientFixture& f) { f.ReceiveFromServer({dropped(4)}, {5, 0}); },
       {}},
  };
  for (const Case& c : cases) {
    kyClientFixture f;
    f.Connect();
    // Drops the calls that connecting itself made, so that the lists in the cases hold only what
    // the disconnect caused.
    f.trace.calls.clear();
    c.send(f);
    std::vector<std::string> calls;
    for (const std::string& call : f.trace.calls) {
      // The trace also records calls that are not the session's; these are left out so that the
      // rest can be compared in exact order: stop, message, purge.
      if (call.rfind("session.", 0) == 0) {
        calls.push_back(call);
      }
    }
    EXPECT_EQ(calls, c.calls) << c.what;
  }
}

namespace {

// Passes each message to the real manager and notes its result, so the counts come from the real
// reading code.
struct kyCountingVoice : zuVoIPManager {
  std::vector<int> read;  // whole packets of each voice message
  int ReadVoice(const kyBitMsg& msg) override {
    read.push_back(zuVoIPManager::ReadVoice(msg));
    return read.back();
  }
};

struct kyRecordingDemo : zuDemo {
  std::vector<std::vector<uint8_t>> packets;
  bool IsRecording() const override { return true; }
  // Copies the bytes, since the packet only refers to a buffer that belongs to the caller.
  void WriteMessage(int, const kyBitMsg& packet, int) override {
    packets.emplace_back(packet.GetReadData(), packet.GetReadData() + packet.GetSize());
  }
};

}  // namespace

// The voice channel's setup reaches the voice manager with the packets relayed after it, read
// only as far as each message holds; while a demo records, it gets every datagram whole first.
TEST(ClientMessages, VoiceMessagesReachTheVoiceManagerAndARecordingDemoGetsEveryDatagram) {
  kyClientFixture f;
  f.Connect();
  kyCountingVoice voice;
  kyRecordingDemo demo;
  zuVoIPManager* savedVoice = voipManager;
  zuDemo* savedDemo = netDemo;
  voipManager = &voice;
  netDemo = &demo;

  // One channel object sends all the messages, because its sequence has to run on from one to the
  // next. The reliable setup queued on it travels with the first relay.
  kyMsgChannel serverVoice;
  serverVoice.Setup(kyClientFixture::ClientAddress(), 22);
  ::QueueReliable(serverVoice, {0, 3});
  // count is what the message claims and whole is how many packets it really holds. The last relay
  // claims 3, holds 1 and then ends in a size of 200 with 2 bytes behind it, so the manager must
  // report 1.
  const auto relay = [](int count, int whole, bool cut) {
    return MessageBytes([&](kyBitMsg& m) {
      m.WriteLong(count);
      for (int i = 0; i < whole; i++) {
        m.WriteByte(3);
        m.WriteData("abc", 3);
        m.WriteBits(i, 6);
      }
      if (cut) {
        m.WriteByte(200);  // a size past the message
        m.WriteData("xy", 2);
      }
    });
  };
  std::vector<std::vector<uint8_t>> datagrams;
  for (const std::vector<uint8_t>& message : {relay(2, 2, false), relay(0, 0, false), relay(3, 1, true)}) {
    for (const kyPipePacket& p : SendThrough(serverVoice, message)) {
      // Kept in the order of delivery, as the demo's list is compared with this one byte for byte.
      datagrams.push_back(p.bytes);
      f.Receive(p.bytes);
    }
  }
  voipManager = savedVoice;
  netDemo = savedDemo;
  EXPECT_EQ(voice.GetQuality(), 3.0f) << "the setup came first";
  EXPECT_EQ(voice.read, (std::vector<int>{2, 0, 1}));
  EXPECT_EQ(demo.packets, datagrams);
}

// The status query carries the two request tags a server echoes; whatever tags come back, the
// server's own reply of the right protocol moves the connection on, read only as far as the reply
// holds whatever its length field says.
TEST(ClientMessages, TheStatusQueryCarriesItsTagsAndTheServersReplyMovesTheClientOn) {
  kyClientFixture f;
  kyPacketPipe pipe;
  f.client->SetPort(&pipe);
  kyAsyncClientTestPeer::SetState(*f.client, CS_QUERYING, kyClientFixture::ServerAddress());
  kyAsyncClientTestPeer::SetupConnection(*f.client, 1000);
  ASSERT_EQ(pipe.sent.size(), 1u);
  std::vector<uint8_t> expected = {0xFF, 0xFF};
  // The loop stops at the terminating zero without adding it, so the line after it begins with
  // that zero. The eight 0xFF bytes that follow are the two tags, each a 32-bit -1.
  for (const char* c = "getStatus"; *c; c++) {
    expected.push_back(static_cast<uint8_t>(*c));
  }
  expected.insert(expected.end(), {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(pipe.sent[0].bytes, expected);

  f.session.serverInfo.Set("si_name", "the box");
  f.session.serverInfo.Set("si_version", "zekt 12.19");
  struct Case {
    const char* what;
    const char* command;
    int kind;
    // The major number is in the upper 16 bits and the minor in the lower: 0x000C0013 is 12 and
    // 19, printed as 12.19, and 0x000C0012 is 12.18.
    int protocol;
    int lengthChange;  // added to the body's length field
    uint8_t fromHost;  // the last number of 127.0.0.x
    const char* before;  // the print's words before the source's address, and after it
    const char* printed;
    clientState_t state;
  } cases[] = {
      {"a status reply", "statusResponse", zuNetSessionManager::SERVERINFO_STATUS, 0x000C0013, 0, 1,
       "unranked server ",
       " - protocol 12.19 - the box\n0 interested clients\n", CS_WAITINGFORSERVICE},
      {"an information reply", "infoResponse", zuNetSessionManager::SERVERINFO_INFO, 0x000C0013, 0, 1,
       "unranked server ",
       " - protocol 12.19 - the box\n0 interested clients\n", CS_WAITINGFORSERVICE},
      {"a length past the reply", "statusResponse", zuNetSessionManager::SERVERINFO_STATUS, 0x000C0013, 100000, 1,
       "unranked server ",
       " - protocol 12.19 - the box\n0 interested clients\n", CS_WAITINGFORSERVICE},
      {"another protocol", "statusResponse", zuNetSessionManager::SERVERINFO_STATUS, 0x000C0012, 0, 1, "server ",
       " ignored - protocol 12.18, expected 12.19\n", CS_QUERYING},
      {"another server", "statusResponse", zuNetSessionManager::SERVERINFO_STATUS, 0x000C0013, 0, 2, "unranked server ",
       " - protocol 12.19 - the box\n0 interested clients\n", CS_QUERYING},
  };
  for (const Case& c : cases) {
    // Set anew for each case, because an accepted reply has moved the same client on to
    // CS_WAITINGFORSERVICE.
    kyAsyncClientTestPeer::SetState(*f.client, CS_QUERYING, kyClientFixture::ServerAddress());
    uint8_t bodyData[8192];
    kyBitMsg body;
    body.Init(bodyData, sizeof(bodyData));
    zuNetSessionManager::WriteServerInfo(body, c.kind);
    kyRequest reply(c.command);
    // These tags differ from the -1 pair the query sent, and the reply must be accepted all the
    // same.
    reply.msg.WriteLong(7);
    reply.msg.WriteLong(-9);
    reply.msg.WriteLong(c.protocol);
    // With 100000 added the field claims far more than was written, yet the case expects the same
    // text and state as an honest reply.
    reply.msg.WriteLong(body.GetSize() + c.lengthChange);
    reply.msg.WriteData(bodyData, body.GetSize());
    f.env.Take();
    // Another port of the server's host (ports are not compared), or another host.
    const netadr_t from = kyLoopback(kyClientFixture::SERVER_PORT + 1, c.fromHost);
    f.Receive(reply.Bytes(), from);
    const std::string printed = f.env.Take();
    const std::string source = sys->NetAdrToString(from);
    EXPECT_NE(printed.find(c.before + source + c.printed), std::string::npos) << c.what << "\n" << printed;
    // A reply from another host is still printed, but it must leave the client querying. The
    // sender's address decides that, not the contents.
    EXPECT_EQ(f.client->GetState(), c.state) << c.what;
  }
}

namespace {

// A client whose clock reads what the test sets.
struct kySetClockClient : kyAsyncClient {
  int now = 0;
  int Milliseconds() const override { return now; }
};

}  // namespace

// A request made before the client's first frame, after a start-up of 25 seconds: the answers
// from its target are shown for ten seconds from the request, and dropped after.
TEST(ClientMessages, RemoteConsoleAnswersAreTakenForTenSecondsFromTheRequest) {
  struct Case {
    // The limit is inclusive: an answer exactly 10000 ms after the request is shown, and one a
    // millisecond later is not.
    int answeredAfter;
    bool shown;
  } cases[] = {{0, true}, {10000, true}, {10001, false}};
  for (const Case& c : cases) {
    kyClientFixture f;
    f.env.Use(net_clientRemoteConsoleAddress);
    net_clientRemoteConsoleAddress.SetString("127.0.0.1:27999");
    netadr_t target{};
    ASSERT_TRUE(sys->StringToNetAdr("127.0.0.1:27999", &target, true));
    auto client = std::make_unique<kySetClockClient>();
    // The clock stands at 25000 before any frame has run. A ten-second limit counted from 0 would
    // already be over, so even the immediate answer would be lost; counted from the request it
    // ends at 35000.
    client->now = 25000;
    // Taken before the move, since the fixture owns the client afterwards and the local pointer is
    // empty. The object itself stays where it is, so the reference remains valid.
    kySetClockClient& clocked = *client;
    f.client = std::move(client);
    f.client->RemoteConsole("status");
    clocked.now += c.answeredAfter;
    // No frame runs in this test, so the client's frame time is brought up to the clock by hand.
    kyAsyncClientTestPeer::SetRealTime(*f.client, clocked.now);
    kyRequest print("print");
    print.msg.WriteLong(0);
    print.msg.WriteString("No rcon available.\n");
    f.env.Take();
    f.Receive(print.Bytes(), target);
    EXPECT_EQ(f.env.Take().find("No rcon available.\n") != std::string::npos, c.shown) << c.answeredAfter;
  }
}
