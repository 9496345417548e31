// A client joining a pure server: the pure list applied, the download request for what it lacks,
// the server's download answer and the question it leads to, and the transfers that end in a
// reconnect, with game code and addresses other than web ones never taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/host/File.h"
#include "corelib/host/FileSystem.h"
#include "framework/commands/CmdSystemLocal.h"
#include "tests/network/ClientFixture.h"
#include "tests/support/TestDoubles.h"

namespace {

// The pure answer the file system gives and the pack downloads it is asked for.
struct kyDownloadFiles : kyFileSystem {
  // Each test sets these answers before the client receives a message; the vectors below them
  // record what the client asked for.
  int reply = PURE_REPLY_MISSING;
  std::vector<int> missing = {0x2222, 0x3333};
  int missingGameCode = 0;
  std::vector<int> serverList;
  int serverGameCode = 0;
  bool transferSucceeds = true;
  bool checksumMatches = true;
  std::vector<std::string> opened;
  std::vector<std::string> urls;
  std::vector<std::pair<std::string, unsigned int>> finished;

  // Records the server's list up to its zero, then hands back the configured missing packs with a
  // zero after them. That terminator needs a slot as well, so missing must stay shorter than
  // MAX_PURE_PAKS.
  int SetPureServerChecksums(const int checksums[MAX_PURE_PAKS], int gameCode, int missingOut[MAX_PURE_PAKS],
                             int* missingGame, const char*) override {
    serverList.clear();
    for (int i = 0; i < MAX_PURE_PAKS && checksums[i]; i++) serverList.push_back(checksums[i]);
    serverGameCode = gameCode;
    size_t i = 0;
    for (; i < missing.size(); i++) missingOut[i] = missing[i];
    missingOut[i] = 0;
    *missingGame = missingGameCode;
    return reply;
  }
  // The client's own list is one pack and the terminating zero, with the game code returned apart
  // from it. The pureClient answer is checked against exactly these values.
  void GetPureServerChecksums(int checksums[MAX_PURE_PAKS], int, int* gameCode) override {
    checksums[0] = 0x1111;
    checksums[1] = 0;
    if (gameCode) *gameCode = 0x7777;
  }
  // The file made here is deleted in FinishPackDownload, so the pointer is dead once the client
  // has handed it back.
  kyFile* OpenPackDownload(const char* name) override {
    opened.push_back(name);
    return new kyFile;
  }
  // Returns the checksum for a good pack and 0 for a bad one. A checksum of 0 therefore counts as
  // a failure even while checksumMatches is set.
  int FinishPackDownload(kyFile* file, const char* name, unsigned int checksum) override {
    delete file;
    finished.push_back({name, checksum});
    return checksum != 0 && checksumMatches ? static_cast<int>(checksum) : 0;
  }
  // The transfer ends inside the call, with no thread behind it, so a test can step through
  // downloads by calling Frame. A failed transfer is marked completed as well; only its state
  // tells the two apart.
  void BackgroundDownload(downloadRequest_t* request) override {
    urls.push_back(request->url.c_str());
    request->state = transferSucceeds ? DOWNLOAD_FINISHED : DOWNLOAD_FAILED;
    request->completed = true;
  }
};

// Records the address handed to the browser, and nothing is opened.
struct kyBrowserSpy : kyFakeSys {
  std::string opened;
  bool exit = false;
  void OpenURL(const char* url, bool doExit) override {
    opened = url;
    exit = doExit;
  }
};

// The checksums end with a zero and the game code follows it, so a zero within list would cut the
// list short for the reader.
std::vector<uint8_t> PureServer(const std::vector<int>& list, int gameCode) {
  kyRequest r("pureServer");
  for (int c : list) r.msg.WriteLong(c);
  r.msg.WriteLong(0);
  r.msg.WriteLong(gameCode);
  return r.Bytes();
}

struct offer_t {
  int code;  // 1 offered, 0 not
  const char* name;
  const char* url;
  int size;
};

// Type 1 carries a redirect address, type 2 a list of offers. The offers answer the request by
// position: the first stands for the game code and the following ones for the missing packs in the
// order asked, which is why most lists here start with an entry of code 0.
std::vector<uint8_t> DownloadInfo(int id, int type, const std::vector<offer_t>& offers, const char* redirect = "") {
  kyRequest r("downloadInfo");
  r.msg.WriteLong(id);
  r.msg.WriteByte(type);
  if (type == 1) r.msg.WriteString(redirect);
  for (const offer_t& o : offers) {
    r.msg.WriteByte(o.code);
    r.msg.WriteString(o.name);
    // An entry that is not offered ends after its name, so the address and size must be left out
    // for the next entry to be read from the right place.
    if (o.code == 1) {
      r.msg.WriteString(o.url);
      r.msg.WriteLong(o.size);
    }
  }
  // Stands where the next entry's code would be and closes the list.
  if (type == 2) r.msg.WriteByte(2);
  return r.Bytes();
}

struct DownloadsFixture : kyClientFixture {
  DownloadsFixture() {
    env.Use(net_clientDownload);
    // The global now points into this fixture. The previous pointer is already kept, because
    // savedFiles gets its initial value before the constructor body runs.
    fileSystem = &files;
    client->SetPort(&pipe);
    kyAsyncClientTestPeer::SetState(*client, CS_CONNECTING, ServerAddress());
  }
  ~DownloadsFixture() {
    // The client goes while the fake file system is still in place, so nothing it does on
    // destruction reaches the restored one.
    client.reset();
    fileSystem = savedFiles;
  }
  // The pure list arrives; the download request the client answers with, its identifier in id.
  kyReply* Request(int& id) {
    pipe.sent.clear();
    Receive(PureServer({0x1111, 0x2222, 0x3333}, 0x7777));
    if (pipe.sent.size() != 1) return nullptr;
    reply = std::make_unique<kyReply>(pipe.sent[0]);
    if (reply->command != "downloadRequest") return reply.get();
    EXPECT_EQ(reply->msg.ReadLong(), 0x1234) << "the server's challenge";
    EXPECT_EQ(reply->msg.ReadShort(), 11) << "the game channel";
    id = reply->msg.ReadLong();
    return reply.get();
  }
  void Frame() { kyAsyncClientTestPeer::HandleDownloads(*client); }
  // Keeps all the output taken so far, so several texts from one step can be looked for in turn. A
  // match may therefore come from an earlier step of the same test.
  bool Printed(const std::string& text) {
    printed += env.Take();
    return printed.find(text) != std::string::npos;
  }

  kyDownloadFiles files;
  kyFileSystem* savedFiles = fileSystem;
  std::unique_ptr<kyReply> reply;
  std::string printed;
};

}  // namespace

TEST(ClientDownloads, AMatchingPureListIsAnsweredWithTheClientsOwn) {
  DownloadsFixture f;
  f.files.reply = PURE_REPLY_OK;
  f.Receive(PureServer({0x1111, 0x2222}, 0x7777));
  EXPECT_EQ(f.files.serverList, (std::vector<int>{0x1111, 0x2222}));
  EXPECT_EQ(f.files.serverGameCode, 0x7777);
  ASSERT_EQ(f.pipe.sent.size(), 1u);
  kyReply r(f.pipe.sent[0]);
  EXPECT_EQ(r.command, "pureClient");
  EXPECT_EQ(r.msg.ReadLong(), 0x1234);
  EXPECT_EQ(r.msg.ReadShort(), 11);
  for (int c : {0x1111, 0, 0x7777}) EXPECT_EQ(r.msg.ReadLong(), c);

  // 126 checksums are a list; 127 are refused before the file system sees them.
  for (int count : {126, 127}) {
    SCOPED_TRACE(count);
    f.files.serverList.clear();
    f.pipe.sent.clear();
    std::vector<int> list;
    // Starts at 0x100 so that no checksum is zero, which would end the list early.
    for (int i = 0; i < count; i++) list.push_back(0x100 + i);
    f.Receive(PureServer(list, 0x7777));
    EXPECT_EQ(f.files.serverList.size(), count == 126 ? 126u : 0u);
    EXPECT_EQ(f.pipe.sent.size(), count == 126 ? 1u : 0u);
  }
  EXPECT_TRUE(f.Printed("MAX_PURE_PAKS ( 128 ) exceeded in kyAsyncClient::ProcessPureMessage"));
  // Outside the connect step the list is not applied.
  kyAsyncClientTestPeer::SetState(*f.client, CS_CHALLENGING, DownloadsFixture::ServerAddress());
  f.pipe.sent.clear();
  f.Receive(PureServer({0x1111}, 0x7777));
  EXPECT_TRUE(f.pipe.sent.empty());
  EXPECT_TRUE(f.Printed("clientState != CS_CONNECTING, pure msg ignored\n"));
}

TEST(ClientDownloads, MissingPacksAreAskedForAndAFullOfferPendsUntilTheAnswer) {
  DownloadsFixture f;
  int id = -1;
  kyReply* r = f.Request(id);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->command, "downloadRequest");
  // Request has read up to the identifier, so these are the game code slot, the two packs and the
  // terminating zero.
  for (int c : {0, 0x2222, 0x3333, 0}) EXPECT_EQ(r->msg.ReadLong(), c) << "no game code, then the missing packs";
  int again = -1;
  // Plays the same pure list a second time, before any answer has arrived for the first request.
  f.Request(again);
  EXPECT_EQ(again, id) << "the same missing list keeps its identifier";

  // The placeholder host of the built-in server becomes the server's own address.
  f.Receive(DownloadInfo(id, 2,
                         {{0, "", "", 0},
                          {1, "base/zmaps.pk4", "http://0.0.0.0:27733/base/zmaps.pk4", 5000},
                          {1, "base/ztex.pk4", "https://packs.invalid/ztex.pk4", 7000}}));
  // Just the host changes; port and path stay as offered. The checksum is 0x2222 because the pack
  // is the second entry, matching the first missing pack after the game code slot.
  EXPECT_TRUE(f.Printed("download base/zmaps.pk4 from http://127.0.0.1:27733/base/zmaps.pk4 ( 0x2222 )\n"))
      << f.printed;
  EXPECT_TRUE(f.Printed(
      "full pak list download request pending, use acceptDownload or denyDownload to continue\n"));
  EXPECT_TRUE(f.client->IsDownloadPending());
  // Three entries arrived, but the one with code 0 for the game code is not listed.
  EXPECT_EQ(f.client->NumDownloadsListed(), 2);
  f.Frame();
  EXPECT_TRUE(f.files.urls.empty()) << "nothing starts before the answer";

  // The identifier is spent: the same answer again is refused.
  f.Receive(DownloadInfo(id, 2, {{1, "base/zmaps.pk4", "http://a.invalid/z.pk4", 5000}}));
  EXPECT_TRUE(f.Printed("bad download id from server, ignored")) << f.printed;

  f.client->DenyDownload();
  EXPECT_FALSE(f.client->IsDownloadPending());
  EXPECT_EQ(f.client->NumDownloadsListed(), 0);
}

TEST(ClientDownloads, AcceptedPacksAreFetchedOneAFrameCheckedAndTheClientReconnects) {
  DownloadsFixture f;
  int id = -1;
  f.Request(id);
  f.Receive(DownloadInfo(id, 2,
                         {{0, "", "", 0},
                          {1, "base/zmaps.pk4", "http://localhost:27733/base/zmaps.pk4", 5000},
                          {1, "base/ztex.pk4", "http://localhost:27733/base/ztex.pk4", 7000}}));
  // The setting leaves the offer pending, so the frames below fetch nothing without this call.
  // Three frames are enough for two packs because the fake completes each transfer at once.
  f.client->AcceptDownload();
  f.Frame();
  f.Frame();
  f.Frame();
  EXPECT_EQ(f.files.opened, (std::vector<std::string>{"base/zmaps.pk4", "base/ztex.pk4"}));
  EXPECT_EQ(f.files.urls, (std::vector<std::string>{"http://localhost:27733/base/zmaps.pk4",
                                                    "http://localhost:27733/base/ztex.pk4"}));
  ASSERT_EQ(f.files.finished.size(), 2u);
  EXPECT_EQ(f.files.finished[0].second, 0x2222u) << "checked against the checksum asked for";
  EXPECT_EQ(f.files.finished[1].second, 0x3333u);
  EXPECT_TRUE(f.Printed("file downloaded\n"));
  EXPECT_EQ(f.client->NumDownloadsListed(), 0);
  // Runs the commands queued during the frames; the reconnect is one of them.
  cmdSystemLocal.ExecuteCommandBuffer(false);
  EXPECT_TRUE(f.Printed("reconnect")) << "reconnect runs once the list is done\n" << f.printed;
}

TEST(ClientDownloads, WithDownloadsAlwaysAllowedTheListStartsWithoutAQuestionAndAMismatchEndsIt) {
  DownloadsFixture f;
  net_clientDownload.SetInteger(2);
  // Makes FinishPackDownload return 0 although the transfer itself succeeds.
  f.files.checksumMatches = false;
  int id = -1;
  f.Request(id);
  f.Receive(DownloadInfo(id, 2, {{0, "", "", 0}, {1, "base/zmaps.pk4", "http://localhost:27733/base/zmaps.pk4", 5000},
                                 {1, "base/ztex.pk4", "http://localhost:27733/base/ztex.pk4", 7000}}));
  EXPECT_FALSE(f.client->IsDownloadPending());
  f.Frame();
  // A second frame would open base/ztex.pk4 if the list had survived the first pack's mismatch.
  f.Frame();
  EXPECT_EQ(f.files.opened.size(), 1u);
  EXPECT_EQ(f.client->NumDownloadsListed(), 0) << "the rest of the list is dropped";
  EXPECT_TRUE(f.trace.calls.end() != std::find(f.trace.calls.begin(), f.trace.calls.end(),
                                               "session.ShowLocalizedMessage 0 game/errors/error"));
}

TEST(ClientDownloads, GameCodeAndAddressesOtherThanWebOnesAreNeverTaken) {
  DownloadsFixture f;
  net_clientDownload.SetInteger(2);
  // A missing game-code pack is no download request, whatever the setting.
  f.files.missingGameCode = 0x7777;
  int id = -1;
  // Null here means that no single packet went out, so the client did not ask for the other
  // missing packs either.
  EXPECT_EQ(f.Request(id), nullptr);
  EXPECT_TRUE(f.Printed("Missing game code pak file: 0x7777\n")) << f.printed;
  f.files.missingGameCode = 0;
  f.files.reply = PURE_REPLY_NO_GAME_CODE;
  EXPECT_EQ(f.Request(id), nullptr);
  EXPECT_TRUE(f.Printed("didn't provide a reference to executable code\n"));

  // An offered game-code pack, a pack not asked for and an address that is not a web one.
  kyAsyncClientTestPeer::SetState(*f.client, CS_CONNECTING, DownloadsFixture::ServerAddress());
  f.files.reply = PURE_REPLY_MISSING;
  // With one missing pack the request has two slots. Of the offers below, the first falls on the
  // game code slot, the second on 0x2222 with a file address, and the third on no slot at all, so
  // each is refused for a reason of its own.
  f.files.missing = {0x2222};
  f.Request(id);
  f.Receive(DownloadInfo(id, 2,
                         {{1, "zgame/zcode.pk4", "http://localhost:27733/zgame/zcode.pk4", 900},
                          {1, "base/zmaps.pk4", "file:///etc/passwd", 5000},
                          {1, "base/extra.pk4", "http://localhost:27733/base/extra.pk4", 100}}));
  EXPECT_EQ(f.client->NumDownloadsListed(), 0);
  EXPECT_FALSE(f.client->IsDownloadPending());
  f.Frame();
  EXPECT_TRUE(f.files.opened.empty());

  // A redirect pends; accepting it hands only a web address to the browser.
  struct Case {
    const char* address;
    bool pends;
  } cases[] = {{"https://packs.invalid/missing.html", true}, {"file:///etc/passwd", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    kyAsyncClientTestPeer::SetState(*f.client, CS_CONNECTING, DownloadsFixture::ServerAddress());
    // Each redirect needs a request before it, since an answer spends the identifier it carries.
    f.Request(id);
    f.Receive(DownloadInfo(id, 1, {}, c.address));
    EXPECT_EQ(f.client->IsDownloadPending(), c.pends);
    kyBrowserSpy spy;
    kySys* saved = sys;
    // The spy lives for one pass of the loop, so the global is put back before the spy goes out of
    // scope.
    sys = &spy;
    // Called even when nothing pends, to show that a refused address cannot reach the browser
    // through a later accept.
    f.client->AcceptDownload();
    sys = saved;
    EXPECT_EQ(spy.opened, c.pends ? c.address : "");
  }
}
