// A pure server and a connecting client: the pack list sent in place of the connect, the client's
// list compared with it, and the download request of a client that lacks packs.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "corelib/host/FileSystem.h"
#include "framework/decls/DeclManager.h"
#include "framework/commands/CmdSystemLocal.h"
#include "network/download/DownloadServer.h"
#include "network/front/NetCVars.h"
#include "tests/network/ClientFixture.h"
#include "tests/network/ServerFixture.h"

namespace {

// The server's pure list and the packs it may offer, by checksum.
struct kyPureFiles : kyFileSystem {
  // 0x1111 has no entry in downloadable, so the server can demand this pack but has nothing to
  // offer for it.
  std::vector<int> pure = {0x1111, 0x2222, 0x3333};
  int gameCode = 0x7777;
  struct pak_t {
    std::string name;
    int size;
    bool binary;
  };
  // The game code pack is in the same map and differs only by its binary flag, which
  // ValidateDownloadPak compares with the kind asked for.
  std::map<int, pak_t> downloadable = {{0x2222, {"base/zmaps.pk4", 5000, false}},
                                       {0x3333, {"base/ztex.pk4", 7000, false}},
                                       {0x7777, {"zgame/zcode.pk4", 900, true}}};
  // Writes at most MAX_PURE_PAKS - 1 checksums and then a 0, so the end mark stays inside the
  // array even when pure holds more. The three default packs give 0x1111, 0x2222, 0x3333, 0. The
  // game code goes out separately, and only if the caller passes a place for it.
  void GetPureServerChecksums(int checksums[MAX_PURE_PAKS], int, int* code) override {
    size_t i = 0;
    for (; i < pure.size() && i < MAX_PURE_PAKS - 1; i++) checksums[i] = pure[i];
    checksums[i] = 0;
    if (code) *code = gameCode;
  }
  bool UpdateGamePakChecksums() override { return true; }
  // A size of 0 with an empty path means there is nothing to offer. That is the answer for an
  // unknown checksum such as 0x9999, and also for a known one asked for as the wrong kind, such as
  // 0x7777 with isBinary false.
  int ValidateDownloadPak(int checksum, char pathOut[1024], bool isBinary) override {
    pathOut[0] = '\0';
    auto it = downloadable.find(checksum);
    if (it == downloadable.end() || it->second.binary != isBinary) return 0;
    std::snprintf(pathOut, 1024, "%s", it->second.name.c_str());
    return it->second.size;
  }
};

// A game with a scripted answer: the test sets offers and offer before a request, and afterwards
// reads from asked which pack names the server passed in.
struct kyOfferingGame : kyRecordingServerGame {
  bool offers = true;
  std::string offer;
  std::string asked;
  bool OfferDownloads(const char*, const char*, const char* paks, kyStr& text) override {
    asked = paks;
    text = offer.c_str();
    return offers;
  }
};

// Both ids are written as 16 bits and followed by a single bit, so the fields have to be written
// in exactly this order and width.
kyRequest Challenge(int gameId, int voiceId) {
  kyRequest r("challenge");
  r.msg.WriteBits(gameId, 16);
  r.msg.WriteBits(voiceId, 16);
  r.msg.WriteBits(0, 1);
  return r;
}

// A running pure server with one challenge already issued to the address in from. The file system,
// the game and si_pure are put in place before Spawn, so the server starts with them; the
// challenge comes last because only a running server can answer the request.
struct PureFixture : kyServerFixture {
  PureFixture() {
    kyAsyncNetwork::CreateCompressors();
    files.pure.reserve(200);
    fileSystem = &files;
    offering.trace = &trace;
    commonLocal.SetGame(&offering);
    session.serverInfo.Set("si_pure", "1");
    server->Spawn("test");
    challenge = ChallengeFor(from);
  }
  // The body runs before the members files and offering are destroyed, so neither global is left
  // pointing at an object of this fixture.
  ~PureFixture() {
    commonLocal.SetGame(&game);
    fileSystem = savedFiles;
    kyAsyncNetwork::FreeCompressors();
  }
  // Returns 0 unless there is exactly one reply and it is a challengeResponse. A test that depends
  // on the challenge can therefore check it against 0 first.
  uint32_t ChallengeFor(const netadr_t& address) {
    std::vector<kyPipePacket> replies = Send(Challenge(GAME_ID, VOICE_ID), address);
    if (replies.size() != 1) return 0;
    kyReply r(replies[0]);
    return r.command == "challengeResponse" ? static_cast<uint32_t>(r.msg.ReadLong()) : 0;
  }
  // Sends the same connect each time, with the challenge and both ids used to obtain it. What
  // comes back depends on the state of the challenge: the pack list while the client has not
  // passed, a connectResponse after that.
  std::vector<kyPipePacket> Connect() {
    kyRequest r("connect");
    r.msg.WriteLong(0x000C0013);
    r.msg.WriteShort(2);
    r.msg.WriteLong(declManager ? declManager->GetChecksum() : 0);
    r.msg.WriteLong(static_cast<int>(challenge));
    r.msg.WriteShort(GAME_ID);
    r.msg.WriteShort(VOICE_ID);
    r.msg.WriteLong(16000);
    r.msg.WriteBits(0, 1);  // no ticket
    r.msg.WriteString("");
    return Send(r, from);
  }
  // The 0 after the list ends it and the game code follows, the same layout as the pureServer
  // message. A checksum of 0 inside list would end it early.
  std::vector<kyPipePacket> PureClient(const std::vector<int>& list, int code) {
    kyRequest r("pureClient");
    r.msg.WriteLong(static_cast<int>(challenge));
    r.msg.WriteShort(GAME_ID);
    for (int c : list) r.msg.WriteLong(c);
    r.msg.WriteLong(0);
    r.msg.WriteLong(code);
    return Send(r, from);
  }
  // Here the game code stands before the list, unlike in pureClient, and the 0 comes last. A code
  // of 0 asks for no game code pack; requestId comes back in the reply.
  std::vector<kyPipePacket> DownloadRequest(int requestId, int code, const std::vector<int>& paks) {
    kyRequest r("downloadRequest");
    r.msg.WriteLong(static_cast<int>(challenge));
    r.msg.WriteShort(GAME_ID);
    r.msg.WriteLong(requestId);
    r.msg.WriteLong(code);
    for (int c : paks) r.msg.WriteLong(c);
    r.msg.WriteLong(0);
    return Send(r, from);
  }
  // Looks for the challenge by its number and the port of from, and gives CDK_FREE when no entry
  // matches, so a lost challenge shows up as a wrong state in the test.
  challengeState_t State() const {
    for (int i = 0; i < MAX_CHALLENGES; i++) {
      const challenge_t& c = server->GetChallenge(i);
      if (c.challenge == challenge && c.address.port == from.port) return c.authState;
    }
    return CDK_FREE;
  }
  // The print reply's code and text; "" for anything else.
  static std::string Print(const std::vector<kyPipePacket>& replies) {
    // Any other number of replies is returned as text, such as "0 replies", and a command other
    // than print as its name. A failed comparison then shows what arrived, and a test can also
    // expect silence.
    if (replies.size() != 1) return std::to_string(replies.size()) + " replies";
    kyReply r(replies[0]);
    if (r.command != "print") return r.command;
    const int code = r.msg.ReadLong();
    return std::to_string(code) + ":" + r.String();
  }

  // The connect repeats both ids of the challenge request; pureClient and downloadRequest carry
  // the game id only.
  static constexpr int GAME_ID = 40;
  static constexpr int VOICE_ID = 41;
  kyPureFiles files;
  // This initializer runs before the constructor body replaces fileSystem, so it holds the
  // previous file system for the destructor to put back.
  kyFileSystem* savedFiles = fileSystem;
  kyOfferingGame offering;
  netadr_t from = kyLoopback(6100);
  uint32_t challenge = 0;
};

}  // namespace

// Walks the challenge through its states: two connects leave it in CDK_PUREWAIT, the matching list
// moves it to CDK_PUREPASSED, and a third connect is let in.
TEST(ServerPure, AConnectingClientGetsTheListInPlaceOfTheConnectAndPassesWithTheSameOne) {
  PureFixture f;
  ASSERT_NE(f.challenge, 0u);
  for (int attempt = 0; attempt < 2; attempt++) {
    std::vector<kyPipePacket> replies = f.Connect();
    ASSERT_EQ(replies.size(), 1u);
    kyReply r(replies[0]);
    ASSERT_EQ(r.command, "pureServer") << "sent again while the answer is awaited";
    // The message holds the three checksums, the 0 that ends them and then the game code, five
    // longs in all.
    for (int c : {0x1111, 0x2222, 0x3333, 0, 0x7777}) EXPECT_EQ(r.msg.ReadLong(), c);
    EXPECT_FALSE(r.msg.IsReadOverflowed());
    EXPECT_EQ(f.State(), CDK_PUREWAIT);
  }
  EXPECT_TRUE(f.PureClient({0x1111, 0x2222, 0x3333}, 0x7777).empty()) << "a pass is not answered";
  EXPECT_EQ(f.State(), CDK_PUREPASSED);
  // Passing sends nothing to the client, so it has to repeat its connect to be admitted.
  std::vector<kyPipePacket> replies = f.Connect();
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(kyReply(replies[0]).command, "connectResponse");
}

// A refused list leaves the challenge in CDK_PUREWAIT, so one fixture can run all the cases in
// turn and still pass at the end.
TEST(ServerPure, ListsThatDifferGetTheirReasonAsAPrintReply) {
  // The reply is in the form Print builds, code and text joined by a colon. The cases leave out
  // the middle pack, leave out the last one, add a fourth, and finally change only the game code.
  struct Case {
    std::vector<int> list;
    int code;
    const char* reply;
  } cases[] = {
      {{0x1111, 0x3333}, 0x7777, "0:pak missing ( 0x2222 )\n"},
      {{0x1111, 0x2222}, 0x7777, "0:pak missing ( 0x3333 )\n"},
      {{0x1111, 0x2222, 0x3333, 0x4444}, 0x7777, "0:extra pak file referenced ( 0x4444 )\n"},
      {{0x1111, 0x2222, 0x3333}, 0x7778, "0:Invalid game code pak.\n"},
  };
  PureFixture f;
  f.Connect();
  for (const Case& c : cases) {
    EXPECT_EQ(PureFixture::Print(f.PureClient(c.list, c.code)), c.reply);
    EXPECT_EQ(f.State(), CDK_PUREWAIT);
  }
  // Empties the captured output, so the search below sees only what the long lists cause.
  f.env.Take();
  // 127 checksums are one too many; 126 are a list.
  for (int count : {127, 126}) {
    // 127 goes first because a refusal keeps the challenge waiting, while the 126 that follow pass
    // and end the wait.
    SCOPED_TRACE(count);
    std::vector<int> list;
    // The values run from 0x100 to 0x17E for 127 entries: all different, and none of them the 0
    // that would end the list.
    for (int i = 0; i < count; i++) list.push_back(0x100 + i);
    // The server gets the very list the client sends, so only its length can decide the outcome.
    f.files.pure = list;
    const std::string reply = PureFixture::Print(f.PureClient(list, 0x7777));
    if (count == 126) {
      EXPECT_EQ(reply, "0 replies");
      EXPECT_EQ(f.State(), CDK_PUREPASSED);
    } else {
      EXPECT_EQ(reply, "0:MAX_PURE_PAKS exceeded.\n");
      EXPECT_NE(f.env.Take().find("MAX_PURE_PAKS ( 128 ) exceeded in kyAsyncServer::ProcessPureMessage"),
                std::string::npos);
    }
  }
}

TEST(ServerPure, ADownloadRequestIsAnsweredWithWhatTheGameOffersAndAdmitsTheClient) {
  PureFixture f;
  // The download server is shared beyond this fixture, so the test compares with the count found
  // at the start and not with 0.
  const int pending = downloadServer->NumPending();
  // Outside the pure wait it is not answered.
  EXPECT_TRUE(f.DownloadRequest(77, 0, {0x2222}).empty());
  EXPECT_EQ(downloadServer->NumPending(), pending);

  // The connect puts the challenge into the pure wait, the state in which a download request is
  // answered.
  f.Connect();
  // The offer starts with its kind, 2 for a list, followed by one field per entry: an empty one
  // for the game code and then the two URLs. It ends there, with no field for the unknown pack.
  f.offering.offer = "2;;http://localhost:27733/base/zmaps.pk4;http://localhost:27733/base/ztex.pk4";
  std::vector<kyPipePacket> replies = f.DownloadRequest(77, 0, {0x2222, 0x3333, 0x9999});
  // The four entries are joined by semicolons: no game code, the two known packs, and nothing for
  // 0x9999. The empty fields keep each name at the position of its request.
  EXPECT_EQ(f.offering.asked, ";base/zmaps.pk4;base/ztex.pk4;") << "the game-code entry first, unknown ones empty";
  ASSERT_EQ(replies.size(), 1u);
  kyReply r(replies[0]);
  EXPECT_EQ(r.command, "downloadInfo");
  EXPECT_EQ(r.msg.ReadLong(), 77);
  EXPECT_EQ(r.msg.ReadByte(), SERVER_DL_LIST);
  EXPECT_EQ(r.msg.ReadByte(), 0) << "no game code asked for";
  EXPECT_EQ(r.String(), "");
  const char* names[] = {"base/zmaps.pk4", "base/ztex.pk4"};
  const int sizes[] = {5000, 7000};
  // Each entry starts with a flag byte. After a 1 come name, URL and size; after a 0 only an empty
  // string, as for the game code above and the unknown pack below.
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(r.msg.ReadByte(), 1);
    EXPECT_EQ(r.String(), names[i]);
    EXPECT_EQ(r.String(), std::string("http://localhost:27733/") + names[i]);
    EXPECT_EQ(r.msg.ReadLong(), sizes[i]);
  }
  EXPECT_EQ(r.msg.ReadByte(), 0) << "the unknown pack";
  EXPECT_EQ(r.String(), "");
  // A 2 where the next flag would stand closes the list.
  EXPECT_EQ(r.msg.ReadByte(), 2);
  EXPECT_FALSE(r.msg.IsReadOverflowed());
  EXPECT_EQ(downloadServer->NumPending(), pending + 1) << "admitted to the built-in server";
  const std::string printed = f.env.Take();
  // The 12000 bytes are 5000 + 7000; the unknown pack adds neither to the count nor to the size.
  EXPECT_NE(printed.find("download request: download 2 paks, 12000 bytes\n"), std::string::npos) << printed;

  // A kind of -1 stands for no reply at all, and a null url for a reply whose text is not checked.
  struct Case {
    bool offers;
    const char* offer;
    int kind;
    const char* url;
  } cases[] = {
      {false, "", SERVER_DL_NONE, nullptr},
      {true, "1;https://example.invalid/packs", SERVER_DL_REDIRECT, "https://example.invalid/packs"},
      {true, "9;x", -1, nullptr},
  };
  // The same challenge goes on being answered after the list was sent, so these cases need no new
  // connect.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offer);
    f.offering.offers = c.offers;
    f.offering.offer = c.offer;
    replies = f.DownloadRequest(78, 0, {0x2222});
    if (c.kind < 0) {
      EXPECT_TRUE(replies.empty());
      continue;
    }
    ASSERT_EQ(replies.size(), 1u);
    kyReply reply(replies[0]);
    EXPECT_EQ(reply.msg.ReadLong(), 78);
    EXPECT_EQ(reply.msg.ReadByte(), c.kind);
    if (c.url) {
      EXPECT_EQ(reply.String(), c.url);
    }
  }
  EXPECT_EQ(downloadServer->NumPending(), pending + 1) << "only a list from the built-in server admits";
}

namespace {

// Records 0 to n-1 in game with these image checksums, on the pure server of the fixture.
void InGameWithImages(PureFixture& f, const std::vector<uint32_t>& images) {
  // Each record gets its own port and ids, derived from its index, so no two of them look like the
  // same client.
  for (size_t i = 0; i < images.size(); i++) {
    kyServerClient& cl = f.server->GetClient(static_cast<int>(i));
    f.server->InitClientChannels(cl, kyLoopback(static_cast<uint16_t>(7100 + i)));
    cl.Init(100 + static_cast<int>(i), "guid", 200 + static_cast<int>(i), "name", 0, 0, f.server->GetServerTime(), 0,
            false);
    // State and checksum are set after Init because Init itself leaves a record in SCS_CONNECTED.
    cl.state = SCS_INGAME;
    cl.imageChecksum = images[i];
  }
}

// A dropped client is recognised by SCS_ZOMBIE. The indexes come out in ascending order, so they
// can be compared directly with an expected list.
std::vector<int> Dropped(PureFixture& f, size_t n) {
  std::vector<int> out;
  for (size_t i = 0; i < n; i++) {
    if (f.server->GetClient(static_cast<int>(i)).state == SCS_ZOMBIE) out.push_back(static_cast<int>(i));
  }
  return out;
}

// The reliable message of the client's answer: game init, list, 0, game code, image checksum.
std::vector<uint8_t> ReliablePure(int initId, const std::vector<int>& list, int code, uint32_t image) {
  return MessageBytes([&](kyBitMsg& msg) {
    msg.WriteLong(initId);
    for (int c : list) msg.WriteLong(c);
    msg.WriteLong(0);
    msg.WriteLong(code);
    msg.WriteLong(static_cast<int>(image));
  });
}

// Each call returns a message positioned at the start, so the same bytes can be processed more
// than once. The vector is taken by non-const reference, which keeps a temporary from being passed
// in.
kyBitMsg Reader(std::vector<uint8_t>& bytes) {
  kyBitMsg msg;
  msg.InitRead(bytes.data(), static_cast<int>(bytes.size()));
  msg.SetSize(static_cast<int>(bytes.size()));
  msg.BeginReading();
  return msg;
}

}  // namespace

TEST(ServerPure, ImageChecksumsAreComparedAmongFourOrMoreAndTheOddOneGoes) {
  // checked is the index of the client under test, stays the expected result for it, and dropped
  // the records that are zombies afterwards. With A, A, B, B no value has a majority and nobody
  // goes, whereas a checksum of 0 costs the client its place even among three.
  struct Case {
    std::vector<uint32_t> images;
    int checked;
    bool stays;
    std::vector<int> dropped;
  } cases[] = {
      {{0xA, 0xA, 0xB}, 2, true, {}},                    // three players: not compared
      {{0xA, 0xA, 0xA, 0xB}, 3, false, {3}},             // the odd one of four
      {{0xA, 0xB, 0xA, 0xA}, 1, false, {1}},
      {{0xA, 0xA, 0xB, 0xB}, 3, true, {}},               // two against two
      {{0xA, 0xA, 0xA, 0xA, 0xB, 0xB}, 0, true, {}},     // one of the majority
      {{0xA, 0xA, 0}, 2, false, {2}},                    // no checksum at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.checked);
    // Every case starts with a new server, since zombies from an earlier case would otherwise be
    // counted again.
    PureFixture f;
    InGameWithImages(f, c.images);
    EXPECT_EQ(f.server->CheckClientImagePure(c.checked), c.stays);
    EXPECT_EQ(Dropped(f, c.images.size()), c.dropped);
  }
}

TEST(ServerPure, TheReliableAnswerAfterAMapChangeConnectsTheClientOrDropsIt) {
  PureFixture f;
  InGameWithImages(f, {0xA});
  kyServerClient& cl = f.server->GetClient(0);
  f.server->ChangeMap("next");
  ASSERT_EQ(cl.state, SCS_PUREWAIT);
  EXPECT_GT(cl.gameChannel.GetReliableSendUsedBytes(), 0) << "the game init and the pack list are queued";
  // Read after the map change, so it is the id that the waiting client has to answer with.
  const int initId = f.server->GetGameInitId();

  // List, game code and image are all correct here, so the wrong id alone accounts for the answer
  // being ignored.
  std::vector<uint8_t> old = ReliablePure(initId + 1, {0x1111, 0x2222, 0x3333}, 0x7777, 0xA);
  f.server->ProcessReliablePure(0, Reader(old));
  EXPECT_EQ(cl.state, SCS_PUREWAIT) << "an answer to another game init is ignored";
  std::vector<uint8_t> good = ReliablePure(initId, {0x1111, 0x2222, 0x3333}, 0x7777, 0xA);
  f.server->ProcessReliablePure(0, Reader(good));
  EXPECT_EQ(cl.state, SCS_CONNECTED);
  EXPECT_EQ(cl.imageChecksum, 0xAu);

  // Out of the pure wait the client is told to reload.
  const int queued = cl.gameChannel.GetReliableSendUsedBytes();
  f.server->ProcessReliablePure(0, Reader(good));
  EXPECT_EQ(cl.state, SCS_CONNECTED);
  EXPECT_GT(cl.gameChannel.GetReliableSendUsedBytes(), queued) << "the reload message";

  // Set back by hand: outside the pure wait the bad list would only draw the reload message, as
  // just seen, and would not be compared.
  cl.state = SCS_PUREWAIT;
  std::vector<uint8_t> bad = ReliablePure(initId, {0x1111, 0x3333}, 0x7777, 0xA);
  f.server->ProcessReliablePure(0, Reader(bad));
  EXPECT_EQ(cl.state, SCS_ZOMBIE) << "dropped with the reason";
}

TEST(ServerPure, AFullReloadSendsTheClientsAReloadAndSpawnsAgain) {
  PureFixture f;
  f.env.Use(net_serverReloadEngine);
  net_serverReloadEngine.SetInteger(1);
  InGameWithImages(f, {0xA, 0xB});
  // Drops the output so far, so that reloadEngine can only be found below if the map change
  // printed it.
  f.env.Take();
  f.server->ChangeMap("next");
  EXPECT_EQ(Dropped(f, 2), (std::vector<int>{0, 1}));
  EXPECT_GT(f.server->GetClient(0).gameChannel.GetReliableSendUsedBytes(), 0);
  // The spawn after the reload names the map again: "spawnServer" alone starts nothing.
  static std::string spawned;
  // The lambda below captures nothing, so it needs a static to write to. A static keeps its value
  // when the test is repeated in one process, hence the reset.
  spawned = "(not run)";
  // The map change has only queued its commands. Registering spawnServer now and then executing
  // the buffer catches the queued call with its arguments, without starting a map.
  cmdSystemLocal.AddCommand("spawnServer", [](const kyCmdArgs& args) { spawned = args.JoinArgs(); }, CMDF_SYSTEM, "");
  cmdSystemLocal.ExecuteCommandBuffer(false);
  cmdSystemLocal.RemoveCommand("spawnServer");
  EXPECT_EQ(spawned, "next");
  const std::string printed = f.env.Take();
  EXPECT_NE(printed.find("reloadEngine"), std::string::npos) << printed;
  // The spawn after the reload is a normal map start.
  f.server->ChangeMap("next");
  // The test does not touch net_serverReloadEngine between the two changes, so a single setting of
  // 1 causes a single reload.
  EXPECT_EQ(f.env.Take().find("reloadEngine"), std::string::npos);
}
