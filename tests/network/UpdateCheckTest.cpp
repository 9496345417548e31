// The update check against an update server of the test's own on 127.0.0.2: the question's bytes,
// the answers, the installer fetched from a local HTTP server with its digest and signature, and an
// installer started only when its signature verifies against the configured key.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/hashing/MD5.h"
#include "network/client/AsyncClient.h"
#include "network/front/NetCVars.h"
#include "network/update/UpdateCheck.h"
#include "network/AsyncNetwork.h"
#include "network/server/AsyncServer.h"
#include "tests/framework/filesystem/FileSystemFixture.h"
#include "tests/network/ServerFixture.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestDoubles.h"

// Runs the update check through its states against real local sockets but with a clock the tests
// move by hand, so hours pass in one call. A test lets the check ask, takes the datagram at the
// fake server, answers it, and then steps frames while it watches the state, the printed text, the
// HTTP requests and the talkBack events. The question has to be taken before an answer is sent,
// since that is how the fake server learns where to reply. The globals sys and updateCheck point
// at the test's own objects meanwhile and are put back before those are destroyed.
extern kyCVar developer;
extern kyCVar fs_downloadMaxSize;
extern kyCVar fs_downloadStallTime;

namespace {

// Parses dotted IPv4 addresses, and records what would be started or opened; nothing is.
struct kySpySys : kyFakeSys {
  // Paths handed to StartProcess, in call order; a test that expects no installer to run checks
  // that this stays empty.
  std::vector<std::string> started;
  bool StringToNetAdr(const char* text, netadr_t* address, bool) override {
    in_addr a{};
    // inet_pton takes plain dotted IPv4 alone, so a host name or a text with a port fails here
    // without a name lookup.
    if (inet_pton(AF_INET, text, &a) != 1) return false;
    *address = netadr_t{};
    address->type = NA_IP;
    // s_addr is in network byte order, so the copy puts the first number of the dotted text into
    // ip[0] whatever the host's byte order; the port stays 0.
    std::memcpy(address->ip, &a.s_addr, 4);
    return true;
  }
  void StartProcess(const char* path, bool) override { started.push_back(path); }
};

// Time stands still unless a test adds to clock, so resends and time-outs come at exact
// milliseconds however slowly the machine runs.
struct kyClockedUpdateCheck : kyUpdateCheck {
  int clock = 1000;
  int Milliseconds() const override { return clock; }
};

// The update server: one UDP socket on 127.0.0.2:27733.
struct kyFakeUpdateServer {
  int fd = -1;
  // The sender of the datagram read last, which is where Reply sends. It is all zero until Take
  // has received something.
  sockaddr_in last{};
  kyFakeUpdateServer() {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kyUpdateCheck::UPDATE_PORT);
    inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
    // A constructor cannot use ASSERT, so a port already taken is left as fd -1 for the fixture or
    // the test to check.
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
      close(fd);
      fd = -1;
    }
  }
  ~kyFakeUpdateServer() {
    if (fd >= 0) close(fd);
  }
  // The datagrams waiting, each read within wait ms.
  std::vector<std::vector<uint8_t>> Take(int waitMsec = 200) {
    std::vector<std::vector<uint8_t>> got;
    pollfd p{fd, POLLIN, 0};
    // The first datagram may take waitMsec, later ones 50 ms more, so a call that gets one packet
    // ends 50 ms after it. With fd -1 poll ignores the entry and times out, which gives an empty
    // list.
    while (poll(&p, 1, got.empty() ? waitMsec : 50) > 0) {
      uint8_t buffer[65536];
      // recvfrom overwrites the length with the size of the address it stored, so it is set again
      // for each datagram.
      socklen_t length = sizeof(last);
      const ssize_t n = recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&last), &length);
      if (n <= 0) break;
      got.emplace_back(buffer, buffer + n);
    }
    return got;
  }
  void Reply(const std::vector<uint8_t>& bytes) {
    sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&last), sizeof(last));
  }
};

// Checks the -1 that opens a packet sent outside a channel and returns the command name. msg is
// left just behind the name, so the caller goes on with the fields.
std::string Command(const std::vector<uint8_t>& packet, kyBitMsg& msg) {
  msg.InitRead(packet.data(), static_cast<int>(packet.size()));
  msg.SetSize(static_cast<int>(packet.size()));
  msg.BeginReading();
  EXPECT_EQ(msg.ReadShort(), -1);
  char command[64];
  msg.ReadString(command, sizeof(command));
  return command;
}

// The talkBack events among the packets.
std::vector<int> Events(const std::vector<std::vector<uint8_t>>& packets) {
  std::vector<int> events;
  for (const auto& p : packets) {
    kyBitMsg msg;
    // Other commands, such as a repeated versionCheck, may be waiting on the same socket and are
    // passed over.
    if (Command(p, msg) != "talkBack") continue;
    EXPECT_EQ(msg.ReadLong(), kyUpdateCheck::PROTOCOL);
    // UpdReply hands out 77 as the identifier and the check sends it back with its events.
    EXPECT_EQ(msg.ReadLong(), 77) << "the update identifier";
    // Only the event byte is read; what follows it, like the digest behind event 6, is left for
    // the test that needs it.
    events.push_back(msg.ReadByte());
  }
  return events;
}

std::vector<uint8_t> Md5(const std::string& bytes) {
  MD5_CTX c;
  MD5_InitContext(c);
  MD5_UpdateContext(c, bytes.data(), static_cast<unsigned int>(bytes.size()));
  std::vector<uint8_t> d(16);
  MD5_FinalContext(c, d.data());
  return d;
}

// Two lowercase digits a byte, small ones with their leading 0.
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t b : bytes) {
    const char* digits = "0123456789abcdef";
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// Builds the server's answer. Kinds up to 2 end after the kind byte, so url and digest matter from
// kind 3 on; digest must then hold 16 bytes, because that many are copied from it.
std::vector<uint8_t> UpdReply(int kind, const std::string& url = "", const std::vector<uint8_t>& digest = {}) {
  std::vector<uint8_t> data(4096);
  kyBitMsg msg;
  msg.Init(data.data(), static_cast<int>(data.size()));
  msg.WriteShort(-1);
  msg.WriteString("upd");
  msg.WriteByte(kind);
  if (kind > 2) {
    msg.WriteString("Release 2 is out");
    msg.WriteString(url.c_str());
    msg.WriteData(digest.data(), 16);
    msg.WriteString("http://127.0.0.1/notes");
    msg.WriteLong(77);
    msg.WriteString("fetching release 2");
  }
  data.resize(static_cast<size_t>(msg.GetSize()));
  return data;
}

// An Ed25519 key pair of the test: the public half written as PEM, the signing half kept.
struct kySigningKey {
  // Made by EVP_PKEY_keygen and owned by this object, which frees it in its destructor.
  EVP_PKEY* key = nullptr;
  kySigningKey() {
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(c);
    EVP_PKEY_keygen(c, &key);
    EVP_PKEY_CTX_free(c);
  }
  ~kySigningKey() { EVP_PKEY_free(key); }
  void WritePublic(const std::string& path) const {
    FILE* f = std::fopen(path.c_str(), "wb");
    PEM_write_PUBKEY(f, key);
    std::fclose(f);
  }
  std::string Sign(const std::string& bytes) const {
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    // No digest is named because Ed25519 hashes the message itself; OpenSSL signs with it in the
    // single EVP_DigestSign call below, not piece by piece.
    EVP_DigestSignInit(c, nullptr, nullptr, nullptr, key);
    // Goes in as the room in sig and comes out as the length written; an Ed25519 signature is 64
    // bytes.
    size_t length = 64;
    std::string sig(64, '\0');
    EVP_DigestSign(c, reinterpret_cast<unsigned char*>(&sig[0]), &length,
                   reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    EVP_MD_CTX_free(c);
    sig.resize(length);
    return sig;
  }
};

// Fixture with a dedicated server's settings, a key file on disk and both fake servers running.
// Tests of a client or of other settings change the cvars after SetUp.
class UpdateCheck : public FileSystemTest {
protected:
  void SetUp() override {
    FileSystemTest::SetUp();
    for (kyCVar* c : {&developer, &net_serverDedicated, &net_updateServer, &net_updateServerIP, &net_updatePage,
                      &net_updatePublicKey, &net_updateAutoDownload, &net_updateAutoExecute, &net_httpProxyMode, &fs_downloadMaxSize, &fs_downloadStallTime}) {
      env.Use(*c);
    }
    developer.SetBool(true);
    net_serverDedicated.SetInteger(1);
    net_updateServer.SetString("127.0.0.2");
    net_updatePage.SetString("http://127.0.0.1/page");
    net_updatePublicKey.SetString(dir.Path("update.pem").c_str());
    key.WritePublic(dir.Path("update.pem"));
    sys = &spySys;
    updateCheck = check.get();
    // The check refuses to run while this variable is set, so one from the developer's own shell
    // would fail the tests.
    unsetenv("SteamUser");
    Start();
    ASSERT_GE(updateServer.fd, 0) << "127.0.0.2:27733 is taken";
    ASSERT_NE(http.Port(), 0);
  }
  void TearDown() override {
    check->ClearDownloads();
    asyncClient->ClosePort();
    // check and spySys are members and go with the fixture, so the globals must stop pointing at
    // them first.
    updateCheck = savedCheck;
    sys = savedSys;
    unsetenv("SteamUser");
    FileSystemTest::TearDown();
  }
  void Frame(int msec = 16) {
    // The clock moves before the frame runs, so the frame already sees the new time: Frame(4000)
    // is a frame 4000 ms after the last one.
    check->clock += msec;
    check->RunFrame();
  }
  // The server's replies read from the client's port as a frame does.
  void Deliver() {
    // Waits in real time, some 200 ms at the least, while the check's clock stands still, so no
    // resend or time-out can fall in between. It gives up silently; the caller checks the state.
    for (int i = 0; i < 100 && check->GetState() == UPDATE_WAITING; i++) {
      asyncClient->ReadConnectionlessPackets();
      if (check->GetState() == UPDATE_WAITING) usleep(2000);
    }
  }
  // The installer served with its signature; the reply's digest is of digestOf.
  void Offer(const std::string& installer, const std::string& signature, const std::string& digestOf,
             const std::string& folder = "") {
    const std::string path = folder + "/zekt-update.run";
    http.Serve(path, installer);
    if (!signature.empty()) http.Serve(path + ".sig", signature);
    // The check has to be waiting before the answer comes, as it ignores replies in other states.
    check->SendVersionCheck();
    sent = updateServer.Take();
    ASSERT_FALSE(sent.empty());
    // When digestOf differs from installer, the file is served as it is but the promised digest
    // does not match it.
    updateServer.Reply(UpdReply(5, http.Url(path), Md5(digestOf)));
    Deliver();
    ASSERT_EQ(check->GetState(), UPDATE_RECEIVED) << env.Take();
  }
  // Frames until the download and its signature are in (or a few seconds passed).
  void RunDownload() {
    // The three states are those before the download has an outcome. The 3000 turns move the
    // check's clock by at most 48 seconds; running out of them is no failure here, so the caller
    // tests the state.
    for (int i = 0; i < 3000 && (check->GetState() == UPDATE_RECEIVED || check->GetState() == UPDATE_INITIATE_DOWNLOAD ||
                                 check->GetState() == UPDATE_DOWNLOADING);
         i++) {
      Frame();
      usleep(1000);
    }
  }

  kySpySys spySys;
  // Read when the fixture is constructed, before SetUp replaces the global; savedCheck works the
  // same way.
  kySys* savedSys = sys;
  std::unique_ptr<kyClockedUpdateCheck> check = std::make_unique<kyClockedUpdateCheck>();
  kyUpdateCheck* savedCheck = updateCheck;
  kyFakeUpdateServer updateServer;
  kyLocalHttpServer http;
  kySigningKey key;
  std::vector<std::vector<uint8_t>> sent;
};

}  // namespace

TEST_F(UpdateCheck, ADedicatedServerAsksInItsFirstFrameWithTheFieldsInOrder) {
  Frame();
  EXPECT_NE(env.Take().find("checking for new release..\n"), std::string::npos);
  const auto packets = updateServer.Take();
  ASSERT_EQ(packets.size(), 1u);
  kyBitMsg msg;
  ASSERT_EQ(Command(packets[0], msg), "versionCheck");
  EXPECT_EQ(msg.ReadLong(), 0x000C0013);
  EXPECT_EQ(msg.ReadShort(), 2);
  EXPECT_EQ(msg.ReadByte(), 1) << "dedicated";
  char text[256];
  msg.ReadString(text, sizeof(text));
  EXPECT_STREQ(text, cvarSystem->GetCVarString("sys_lang"));
  msg.ReadString(text, sizeof(text));
  EXPECT_STREQ(text, cvarSystem->GetCVarString("si_version"));
  EXPECT_EQ(msg.ReadLong(), 5037);
  EXPECT_EQ(msg.ReadByte(), 0) << "no game applied";
  EXPECT_EQ(msg.GetRemainingData(), 0);
  EXPECT_EQ(check->GetState(), UPDATE_WAITING);

  // Kind 0: up to date, and idle until two hours after the check->
  updateServer.Reply(UpdReply(0));
  Deliver();
  EXPECT_EQ(check->GetState(), UPDATE_IDLE);
  EXPECT_NE(env.Take().find("Game is up to date\n"), std::string::npos);
  // The question went out at clock 1016. This frame runs at 7200916, 100 ms short of two hours
  // later; the next one runs at 7201116, 100 ms past it.
  Frame(7200000 - 100);
  EXPECT_TRUE(updateServer.Take(50).empty());
  Frame(200);
  EXPECT_EQ(updateServer.Take().size(), 1u) << "the next check two hours later";
}

TEST_F(UpdateCheck, AnUnreachableServerIsAskedAgainEveryFourSecondsAndGivenUpAfterFifteen) {
  check->SendVersionCheck();
  EXPECT_EQ(updateServer.Take().size(), 1u);
  // The question went out at clock 1000, so this frame sees exactly 4000 ms and stays quiet; the
  // resend needs more than that and comes at 5001.
  Frame(4000);
  EXPECT_TRUE(updateServer.Take(50).empty());
  Frame(1);
  EXPECT_EQ(updateServer.Take().size(), 1u) << "resent after 4 s";
  check->SendVersionCheck();  // a second command keeps the first deadline
  updateServer.Take();
  env.Take();
  // The clock goes from 5001 to 16000, exactly 15 seconds after the first question and still
  // waiting; one more millisecond ends it. Counted from the second command, the deadline would be
  // 4001 ms later.
  Frame(15000 - 4001);
  EXPECT_EQ(check->GetState(), UPDATE_WAITING);
  Frame(1);
  EXPECT_EQ(check->GetState(), UPDATE_IDLE);
  // No reply came; giving up sets the kind to 1 by itself.
  EXPECT_EQ(check->GetReplyKind(), 1);
  EXPECT_NE(env.Take().find("The update server could not be reached.\nYou can check for updates at: "
                            "http://127.0.0.1/page\n"),
            std::string::npos);
  // A late reply is ignored.
  updateServer.Reply(UpdReply(0));
  // The state is already idle and cannot show the reply's arrival, so the port is read a fixed 20
  // times.
  for (int i = 0; i < 20; i++) asyncClient->ReadConnectionlessPackets(), usleep(2000);
  EXPECT_NE(env.Take().find("not UPDATE_WAITING. ignored"), std::string::npos);
}

TEST_F(UpdateCheck, NothingIsSentWithoutAServerOrWithASteamUser) {
  struct Case {
    const char* server;
    bool steam;
    const char* said;
  } cases[] = {{"", false, "no update server set"}, {"127.0.0.2", true, "Steam is active, aborting update check..\n"}};
  for (const Case& c : cases) {
    net_updateServer.SetString(c.server);
    if (c.steam) setenv("SteamUser", "someone", 1);
    env.Take();
    // Two hours on, the check of its own accord would be due, and the next line asks by command;
    // neither may send a packet.
    Frame(7200000);
    check->SendVersionCheck();
    EXPECT_NE(env.Take().find(c.said), std::string::npos) << c.said;
    EXPECT_TRUE(updateServer.Take(50).empty()) << c.said;
    EXPECT_EQ(check->GetState(), UPDATE_IDLE);
    unsetenv("SteamUser");
  }
}

TEST_F(UpdateCheck, RepliesFromAnotherAddressAreIgnored) {
  check->SendVersionCheck();
  updateServer.Take();
  netadr_t other{};
  other.type = NA_IP;
  other.ip[0] = 127, other.ip[3] = 3;
  const std::vector<uint8_t> reply = UpdReply(0);
  kyBitMsg msg;
  // ProcessReply expects the message just behind the command name, where Command leaves it.
  Command(reply, msg);
  // Called directly, because the fake server's socket can send from its own address alone.
  check->ProcessReply(other, msg);
  EXPECT_EQ(check->GetState(), UPDATE_WAITING);
  EXPECT_NE(env.Take().find("update message from a bad source"), std::string::npos);
}

// The installer downloaded on a dedicated server, and what the signature allows.
TEST_F(UpdateCheck, AnInstallerRunsOnlyWithAVerifiedSignatureAndAutoExecuteTwo) {
  const std::string installer = "#!/bin/sh\necho installing release 2\n";
  // The rows serve the same installer with a matching digest; what differs is the signature, the
  // key or the auto execute setting, so a refusal comes from one of those.
  struct Case {
    const char* name;
    std::string signature;
    bool keySet;
    int autoExecute;
    bool runs;
  } cases[] = {
      {"good signature", key.Sign(installer), true, 2, true},
      {"good signature, no auto execute", key.Sign(installer), true, 1, false},
      {"signature of other bytes", key.Sign("something else"), true, 2, false},
      {"no signature served", "", true, 2, false},
      {"no key set", key.Sign(installer), false, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    spySys.started.clear();
    net_updatePublicKey.SetString(c.keySet ? dir.Path("update.pem").c_str() : "");
    net_updateAutoExecute.SetInteger(c.autoExecute);
    // c is a reference into cases, so the subtraction gives the row's index. It goes into the URL
    // as a folder, so a signature served for an earlier row is not found by the row that serves
    // none.
    Offer(installer, c.signature, installer, "/" + std::to_string(&c - cases));
    RunDownload();
    Frame();  // UPDATE_DOWNLOADED
    Frame();  // executed or notified
    const std::string printed = env.Take();
    // Holds for the refused rows too: the digest says the download is whole, the signature decides
    // whether it may run.
    EXPECT_NE(printed.find("checksum correct, download successful\n"), std::string::npos) << printed;
    const std::string path = std::string(check->GetDownloadPath());
    EXPECT_EQ(FileText(path), installer);
    if (c.runs) {
      ASSERT_EQ(spySys.started.size(), 1u) << printed;
      EXPECT_EQ(spySys.started[0], path);
      EXPECT_EQ(check->GetState(), UPDATE_IDLE);
      // The events in the order they were sent for an installer that was fetched and started; one
      // already on disk and not started sends 3 alone.
      EXPECT_EQ(Events(updateServer.Take()), (std::vector<int>{2, 3, 9}));
    } else {
      EXPECT_TRUE(spySys.started.empty());
      EXPECT_EQ(check->GetState(), UPDATE_NOTIFY_DOWNLOADED);
      EXPECT_NE(printed.find("Download complete. Update file saved to:\n" + path + "\n"), std::string::npos) << printed;
      // The notice comes again every ten minutes.
      Frame(600000 - 32);
      EXPECT_EQ(env.Take().find("Download complete."), std::string::npos);
      // The frame before ran 599968 ms after the last one without a notice; these 32 ms make it
      // 600000.
      Frame(32);
      EXPECT_NE(env.Take().find("Download complete."), std::string::npos);
      EXPECT_TRUE(spySys.started.empty());
      check->ClearDownloads();
    }
    // A fresh check, and no installer left, for the next case.
    std::remove(path.c_str());
    std::remove((path + ".sig").c_str());
    check = std::make_unique<kyClockedUpdateCheck>();
    // The assignment above destroyed the old check, so the global has to follow to the new one,
    // whose clock starts at 1000 again.
    updateCheck = check.get();
  }
}

TEST_F(UpdateCheck, ABadDigestFailsTheDownloadAndReportsTheComputedOne) {
  const std::string installer = "the real bytes";
  // The signature fits the installer, so the digest is the one thing that can fail the download.
  Offer(installer, key.Sign(installer), "other bytes");
  updateServer.Take(20);
  RunDownload();
  EXPECT_EQ(check->GetState(), UPDATE_DOWNLOAD_FAILED);
  Frame();
  EXPECT_EQ(check->GetState(), UPDATE_IDLE);
  const std::string printed = env.Take();
  EXPECT_NE(printed.find("invalid md5 checksum\nexpected " + Hex(Md5("other bytes")) + ", downloaded file is " +
                         Hex(Md5(installer)) + "\n"),
            std::string::npos)
      << printed;
  EXPECT_NE(printed.find("Download failed. Go to the website for manual update:\n"), std::string::npos);
  EXPECT_TRUE(spySys.started.empty());
  bool found = false;
  for (const auto& p : updateServer.Take()) {
    kyBitMsg msg;
    // Other events may come along with the failure report, so the packets are searched for event 6
    // instead of expecting a fixed list.
    if (Command(p, msg) != "talkBack") continue;
    msg.ReadLong(), msg.ReadLong();
    if (msg.ReadByte() != 6) continue;
    std::vector<uint8_t> digest(16);
    msg.ReadData(digest.data(), 16);
    // The report carries the digest of the bytes that arrived, not the one the server promised.
    EXPECT_EQ(digest, Md5(installer));
    found = true;
  }
  EXPECT_TRUE(found) << "talkBack 6";
}

TEST(UpdateSignature, OnlyAnEd25519SignatureOfTheSameBytesVerifies) {
  kyScratchDir dir;
  kySigningKey key, otherKey;
  key.WritePublic(dir.Path("k.pem"));
  dir.Write("f", "installer");
  // One good row, then a signature by another key, one over other bytes, one of the wrong length,
  // a key file that does not exist and one that is no PEM key, namely the installer itself.
  struct Case {
    std::string signature;
    const char* keyFile;
    bool good;
  } cases[] = {{key.Sign("installer"), "k.pem", true},
               {otherKey.Sign("installer"), "k.pem", false},
               {key.Sign("installe"), "k.pem", false},
               {"short", "k.pem", false},
               {key.Sign("installer"), "missing.pem", false},
               {key.Sign("installer"), "f", false}};
  for (const Case& c : cases) {
    dir.Write("f.sig", c.signature);
    EXPECT_EQ(kyUpdateCheck::VerifySignature(dir.Path("f").c_str(), dir.Path("f.sig").c_str(), dir.Path(c.keyFile).c_str()),
              c.good);
  }
  EXPECT_FALSE(kyUpdateCheck::VerifySignature(dir.Path("f").c_str(), dir.Path("f.sig").c_str(), ""));
}

TEST_F(UpdateCheck, AClientIsPromptedAndDownloadsNothingUntilItAnswers) {
  net_serverDedicated.SetInteger(0);
  // Even with automatic download on, a client stops at the prompt, unlike the dedicated server of
  // the other tests.
  net_updateAutoDownload.SetInteger(1);
  Offer("bytes", "", "bytes");
  Frame();
  Frame();
  EXPECT_EQ(check->GetState(), UPDATE_PROMPT_WAIT);
  EXPECT_NE(env.Take().find("Release 2 is out\nDownload Now - Go to website - Later\n"), std::string::npos);
  for (int i = 0; i < 5; i++) Frame();
  EXPECT_EQ(check->GetState(), UPDATE_PROMPT_WAIT);
  // Not even the signature is asked for before the user answers.
  EXPECT_TRUE(http.Requests().empty());
}

TEST_F(UpdateCheck, AnInstallerAlreadyThereWithItsDigestIsNotFetchedAgain) {
  const std::string installer = "already here";
  net_updateAutoExecute.SetInteger(1);
  // Placed under the name and folder the check would save to, with the digest the reply promises,
  // so the check finds it there.
  dir.Write("s/zekt-update.run", installer);
  Offer(installer, key.Sign(installer), installer);
  RunDownload();
  Frame();
  Frame();
  const std::string printed = env.Take();
  EXPECT_NE(printed.find("update file already downloaded\nmatching md5 checksum: "), std::string::npos) << printed;
  // The installer itself is not requested, but its signature is still fetched anew.
  EXPECT_EQ(http.Requests(), (std::vector<std::string>{"/zekt-update.run.sig"}));
  EXPECT_EQ(check->GetState(), UPDATE_NOTIFY_DOWNLOADED);
  EXPECT_TRUE(spySys.started.empty()) << "a server runs one only with net_updateAutoExecute 2";
  EXPECT_EQ(Events(updateServer.Take()), (std::vector<int>{3}));
}

// A dedicated server's own check goes out through the client's port; the reply must still be read
// there while the server runs.
struct UpdateOnRunningServer : ::testing::Test, kyServerFixture {
  // Bases are constructed before members, so the server exists here and savedSys, savedServer and
  // savedCheck already hold the globals replaced below.
  UpdateOnRunningServer() {
    for (kyCVar* c : {&developer, &net_updateServer, &net_updateServerIP}) env.Use(*c);
    developer.SetBool(true);
    net_updateServer.SetString("127.0.0.2");
    kyAsyncNetwork::CreateCompressors();
    asyncServer = server.get();
    server->Spawn("test");
    sys = &spySys;
    updateCheck = &check;
  }
  // Runs before the members and then the bases are destroyed, so the globals are restored while
  // check, spySys and the server still exist.
  ~UpdateOnRunningServer() override {
    asyncClient->ClosePort();
    updateCheck = savedCheck;
    sys = savedSys;
    asyncServer = savedServer;
    kyAsyncNetwork::FreeCompressors();
  }
  kySpySys spySys;
  kySys* savedSys = sys;
  kyAsyncServer* savedServer = asyncServer;
  kyClockedUpdateCheck check;
  kyUpdateCheck* savedCheck = updateCheck;
  kyFakeUpdateServer updateServer;
};

TEST_F(UpdateOnRunningServer, TheClientFrameReadsTheReplyWhileTheServerRuns) {
  ASSERT_TRUE(server->IsActive());
  ASSERT_GE(updateServer.fd, 0);
  check.SendVersionCheck();
  ASSERT_EQ(updateServer.Take().size(), 1u);
  updateServer.Reply(UpdReply(0));
  for (int i = 0; i < 100 && check.GetState() == UPDATE_WAITING; i++) {
    // RunFrame is called here, where the other tests read the port directly, to show that the
    // client's own frame reads it. The check's clock stays at 1000, so it cannot become idle by
    // timing out.
    asyncClient->RunFrame();
    usleep(2000);
  }
  EXPECT_EQ(check.GetState(), UPDATE_IDLE);
  EXPECT_NE(env.Take().find("Game is up to date\n"), std::string::npos);
}
