// A client zekt connecting to a dedicated zekt on 127.0.0.1, and the server's answers to connect
// requests written by hand.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/NetRig.h"

namespace {

// Joins two bytes low byte first, so 0x29 0x00 reads as 41. A position that would run past the end
// reads as 0, so a reply that is too short fails its comparison instead of being read out of
// bounds.
uint16_t ShortAt(const std::vector<uint8_t>& b, size_t at) {
  return at + 2 <= b.size() ? static_cast<uint16_t>(b[at] | (b[at + 1] << 8)) : 0;
}

// The first reply within the time, empty when none.
std::vector<uint8_t> NextReply(kyUdpPeer& peer, int timeoutMs = 1500) {
  std::vector<uint8_t> reply;
  // A time-out and an empty reply both come back as an empty vector. The tests rely on this when
  // they expect silence: they compare the command of that empty reply with "".
  return peer.Receive(reply, timeoutMs) ? reply : std::vector<uint8_t>{};
}

// Builds a connect request field by field in the order the server reads it; a field moved or given
// another width would shift the ones after it. The caller chooses just the values that the
// server's checks are tried with, the rest stay the same for each request. In protocol the high
// half is the major number and the low half the minor one, so 0x000C0013 is 12.19.
std::vector<uint8_t> Connect(uint32_t protocol, uint32_t checksum, uint32_t challenge, uint16_t gameId,
                             uint16_t voiceId) {
  kyRequestBytes r("connect");
  r.Long(protocol).Short(2).Long(checksum).Long(challenge).Short(gameId).Short(voiceId).Long(16000);
  r.Byte(0).Byte(0);  // no ticket (one bit), then the empty password's end seven bits on
  return r.bytes;
}

// Works on its own copy, so the request that was passed in keeps its length.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

}  // namespace

TEST(ClientProcess, ConnectsToASpawnedServerThroughStatusChallengeAndConnect) {
  const std::string base = SamplePackBase();
  const int port = FreeUdpPort();
  auto server = StartDedicatedServer(base, port, {"+spawnServer", "test"});
  ASSERT_TRUE(server->WaitFor("samplegame: map loaded\n")) << server->output;

  const std::string target = "127.0.0.1:" + std::to_string(port);
  // The processes print the loopback address as "localhost", so expected output uses this form
  // while the command line takes the numeric one.
  const std::string shown = "localhost:" + std::to_string(port);
  ZektProcess client({"+set", "fs_basepath", base, "+set", "com_skipRenderer", "1", "+set", "s_noSound", "1", "+set",
                      "net_verbose", "1", "+connect", target},
                     MakeTempDir(), true);
  // Waiting for the last step of the handshake first means that the earlier lines are already in
  // the output when their order is checked below.
  ASSERT_TRUE(client.WaitFor("received connect response from " + shown + "\n", 20000)) << client.output;
  ExpectInOrder(client.output, {"\"" + target + "\" resolved to " + shown + "\n", "sending getinfo to " + shown + "\n",
                                "unranked server " + shown + " - protocol 12.19 - ", "interested clients\n",
                                "sending challenge to " + shown + "\n", "received challenge response 0x",
                                "sending connect to " + shown + " with challenge 0x",
                                "received connect response from " + shown + "\n"});
  // The server is a process of its own whose output arrives separately, so its line needs its own
  // wait before the searches below read it.
  ASSERT_TRUE(server->WaitFor("sending connect response to localhost:")) << server->output;

  // The one challenge value travels from the server's reply into the client's connect request.
  std::smatch sent;
  std::smatch received;
  std::smatch echoed;
  // The matches point into the two output strings instead of copying from them. Nothing may wait
  // for or read more output until the captured values have been compared, since a growing string
  // could move its characters.
  ASSERT_TRUE(std::regex_search(server->output, sent, std::regex("sending challenge (0x[0-9a-f]+) to localhost:")));
  ASSERT_TRUE(std::regex_search(client.output, received, std::regex("received challenge response (0x[0-9a-f]+) from")));
  ASSERT_TRUE(std::regex_search(client.output, echoed, std::regex("with challenge (0x[0-9a-f]+)\n")));
  EXPECT_EQ(sent[1], received[1]);
  EXPECT_EQ(sent[1], echoed[1]);
  // The third text spans a line break, so the response must be logged directly after the line that
  // ends in " ping".
  ExpectInOrder(server->output, {"challenge from localhost:", " (guid: localhost) connecting with ",
                                 " ping\nsending connect response to localhost:", " (guid: localhost)\n"});
  // Looks for a second response by starting one character after the first. The first is known to
  // exist from the wait above; otherwise the position would wrap round to 0.
  EXPECT_EQ(client.output.find("received connect response", client.output.find("received connect response") + 1),
            std::string::npos)
      << "the connect request stops once the response is in";

  client.Signal(SIGTERM);
  client.Wait();
  server->Signal(SIGTERM);
  // The wait comes before the search for errors so that messages printed during shutdown are
  // searched too.
  EXPECT_EQ(server->Wait(), 0) << server->output;
  EXPECT_EQ(server->output.find("ERROR:"), std::string::npos) << server->output;
  EXPECT_EQ(client.output.find("ERROR:"), std::string::npos) << client.output;
}

TEST(ClientProcess, TheServerAnswersConnectRequestsByTheirChecks) {
  const std::string base = SamplePackBase();
  const int port = FreeUdpPort();
  // With net_checkSync at 0 the requests below can carry 0 as their checksum and the last of them
  // still connects.
  auto server = StartDedicatedServer(base, port, {"+set", "net_checkSync", "0", "+spawnServer", "test"});
  ASSERT_TRUE(server->WaitFor("samplegame: map loaded\n")) << server->output;
  kyUdpPeer peer;
  // The challenge is asked for under the identifiers 41 and 42. It counts for that pair alone,
  // which the request with 43 below shows.
  peer.Send(port, kyRequestBytes("challenge").Short(41).Short(42).Byte(0).bytes);
  const std::vector<uint8_t> challengeReply = NextReply(peer);
  ASSERT_EQ(ReplyCommand(challengeReply), "challengeResponse") << server->output;
  // The value follows 2 leading bytes and the 17 letters of "challengeResponse" with their end
  // byte, so it starts at byte 20.
  const uint32_t challenge = LongAt(challengeReply, 2 + 18);

  // Both offsets skip the 2 leading bytes, the command name and its end byte: 2 + 13 + 1 = 16 here
  // and 2 + 5 + 1 = 8 for "print".
  const size_t failedAt = 2 + std::string("connectFailed").size() + 1;
  const size_t printAt = 2 + std::string("print").size() + 1;
  struct Case {
    const char* what;
    std::vector<uint8_t> request;
    std::string reply;  // empty: none
    uint32_t code;      // connectFailed reason or print code
  };
  // The requests differ from the accepted one in one respect each, so the answer can be put down
  // to that difference. Flipping the lowest bit of the challenge gives a value that is certain to
  // differ from the real one.
  const Case cases[] = {
      {"another protocol", Connect(0x000C0012, 0, challenge, 41, 42), "connectFailed", 11},
      {"a challenge never handed out", Connect(0x000C0013, 0, challenge ^ 1, 41, 42), "print", 2},
      {"the challenge with another voice channel", Connect(0x000C0013, 0, challenge, 41, 43), "", 0},
      {"a request cut short", Cut(Connect(0x000C0013, 0, challenge, 41, 42), 20), "", 0},
  };
  for (const Case& c : cases) {
    peer.Send(port, c.request);
    // Expected silence can only be shown by waiting, so those cases wait 400 ms, while an expected
    // answer gets up to 1500 ms.
    const std::vector<uint8_t> reply = NextReply(peer, c.reply.empty() ? 400 : 1500);
    EXPECT_EQ(ReplyCommand(reply), c.reply) << c.what;
    if (c.reply == "connectFailed") {
      EXPECT_EQ(LongAt(reply, failedAt), c.code) << c.what;
    } else if (c.reply == "print") {
      EXPECT_EQ(LongAt(reply, printAt), c.code) << c.what;
    }
  }

  // A refused request keeps the challenge, so the same one still connects, as record 0 with the
  // client's identifiers echoed.
  peer.Send(port, Connect(0x000C0013, 0, challenge, 41, 42));
  const std::vector<uint8_t> reply = NextReply(peer);
  ASSERT_EQ(ReplyCommand(reply), "connectResponse") << server->output;
  // The fields start at 2 + 15 + 1 = 18: the two identifiers at 18 and 20, then the record number
  // at 22.
  const size_t at = 2 + std::string("connectResponse").size() + 1;
  EXPECT_EQ(ShortAt(reply, at), 41);
  EXPECT_EQ(ShortAt(reply, at + 2), 42);
  EXPECT_EQ(LongAt(reply, at + 4), 0u);
  // The same request again inside two seconds takes nothing from the connected record.
  peer.Send(port, Connect(0x000C0013, 0, challenge, 41, 42));
  EXPECT_EQ(ReplyCommand(NextReply(peer, 400)), "");
  // Silence alone could also mean a lost datagram. The log line shows that the request arrived and
  // was turned down.
  EXPECT_TRUE(server->WaitFor("reconnect rejected : too soon\n", 3000)) << server->output;

  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(), 0) << server->output;
  EXPECT_EQ(server->output.find("ERROR:"), std::string::npos) << server->output;
}

// "rcon" from a client that is not connected goes to net_clientRemoteConsoleAddress, and the
// server's answer, a print from that address, is shown.
TEST(ClientProcess, RemoteConsoleRequestsReachTheServerAndItsAnswerIsShown) {
  const std::string base = SamplePackBase();
  const int port = FreeUdpPort();
  auto server = StartDedicatedServer(base, port, {"+spawnServer", "test"});
  ASSERT_TRUE(server->WaitFor("samplegame: map loaded\n")) << server->output;
  ZektProcess client({"+set", "fs_basepath", base, "+set", "com_skipRenderer", "1", "+set", "s_noSound", "1", "+set",
                      "net_clientRemoteConsoleAddress", "127.0.0.1:" + std::to_string(port), "+rcon", "status"},
                     MakeTempDir(), true);
  // The server was started without any remote console setting, so its answer is this refusal
  // instead of the status. Seeing it in the client's output still proves both directions, the
  // request going out and the print coming back.
  EXPECT_TRUE(client.WaitFor("No rcon available.\n", 20000)) << client.output;
  client.Signal(SIGTERM);
  client.Wait();
  server->Signal(SIGTERM);
  server->Wait();
}
