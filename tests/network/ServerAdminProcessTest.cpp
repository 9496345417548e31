// A dedicated server run as a process and administered from afar: remote-console requests from a
// UDP socket on 127.0.0.1 with their print replies and the server's own log, the bad-password
// hold-off, game frames going on meanwhile; and a timed server run with bots.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/NetRig.h"

namespace {

// Drives a dedicated server process by two ways in at once: its console input, through Type and
// ServerFrames, and a UDP socket, through Rcon and Prints. Rcon lays out a request as the command
// word, the password and the command, the last two zero-ended, and Prints turns the replies into
// "code:text" strings that a test compares whole. The console side waits for what the server
// prints back, so a setting is known to be in force before the next datagram leaves.
std::vector<uint8_t> Rcon(const std::string& password, const std::string& command) {
  kyRequestBytes r("rcon");
  r.bytes.insert(r.bytes.end(), password.begin(), password.end());
  r.bytes.push_back(0);
  r.bytes.insert(r.bytes.end(), command.begin(), command.end());
  r.bytes.push_back(0);
  return r.bytes;
}

// The print replies that arrive within the time, "code:text" each.
std::vector<std::string> Prints(kyUdpPeer& peer, int timeoutMs) {
  std::vector<std::string> out;
  std::vector<uint8_t> reply;
  while (peer.Receive(reply, timeoutMs)) {
    // The size check covers the four code bytes read at offset 8; a reply of exactly 12 bytes
    // gives an empty text. A skipped datagram leaves the wait as it is.
    if (ReplyCommand(reply) != "print" || reply.size() < 12) continue;
    // Two marker bytes, "print" with its zero, then the four-byte code: the text starts at 12.
    const size_t text = 2 + 6 + 4;
    std::string s;
    for (size_t i = text; i < reply.size() && reply[i]; i++) s += static_cast<char>(reply[i]);
    out.push_back(std::to_string(LongAt(reply, 8)) + ":" + s);
    // The first reply gets the caller's full wait; after it, 300 ms of silence ends the
    // collection.
    timeoutMs = 300;
  }
  return out;
}

// The game frames the sample game has run.
int ServerFrames(ZektProcess& server) {
  const size_t from = server.output.size();
  server.Send("sampleGameStats\n");
  const std::string mark = " server frames\n";
  if (!server.WaitFor(mark, 5000, from)) return -1;
  const size_t end = server.output.find(mark, from);
  // The search runs backwards from the mark to the nearest "samplegame: ", 12 characters long, so
  // atoi starts at the number: "samplegame: 57 server frames" gives 57.
  return std::atoi(server.output.c_str() + server.output.rfind("samplegame: ", end) + 12);
}

// A console command typed into the server has run once what it prints after it shows.
void Type(ZektProcess& server, const std::string& command) {
  // Searching from the old end of the output keeps the echo of an earlier call from matching.
  const size_t from = server.output.size();
  server.Send(command + "\necho typed\n");
  EXPECT_TRUE(server.WaitFor("typed", 5000, from)) << server.output;
}

}  // namespace

TEST(ServerAdminProcess, RemoteConsoleAnswersByPasswordAndHoldsOffGuessers) {
  const std::string base = SamplePackBase();
  const int port = FreeUdpPort();
  auto server = StartDedicatedServer(base, port, {"+spawnServer", "test"});
  ASSERT_TRUE(server->WaitFor("samplegame: map loaded\n")) << server->output;
  kyUdpPeer peer;
  peer.Send(port, Rcon("x", "serverInfo"));
  EXPECT_EQ(Prints(peer, 3000), std::vector<std::string>{"0:No rcon available.\n"});

  Type(*server, "set net_serverRemoteConsolePassword Hush");
  peer.Send(port, Rcon("nope", "serverInfo"));
  EXPECT_EQ(Prints(peer, 3000), std::vector<std::string>{"0:Bad rcon password.\n"});
  const int before = ServerFrames(*server);
  peer.Send(port, Rcon("Hush", "serverInfo"));
  const std::vector<std::string> info = Prints(peer, 3000);
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(info[0].rfind("1:unranked server '", 0), 0u) << info[0];
  EXPECT_TRUE(server->WaitFor("rcon from localhost:", 3000)) << server->output;
  EXPECT_TRUE(server->WaitFor(": serverInfo\n", 3000)) << server->output;
  peer.Send(port, Rcon("Hush", "set rconProcessValue 1"));
  EXPECT_EQ(Prints(peer, 3000), std::vector<std::string>{"1:rcon command successful.\n"});

  // Bad passwords two and three, after "nope"; the two accepted requests in between have not reset
  // the count, so the right password below goes unanswered.
  peer.Send(port, Rcon("hush", "serverInfo"));
  EXPECT_EQ(Prints(peer, 3000), std::vector<std::string>{"0:Bad rcon password.\n"}) << "letter case counts";
  peer.Send(port, Rcon("HUSH", "serverInfo"));
  EXPECT_EQ(Prints(peer, 3000), std::vector<std::string>{"0:Bad rcon password.\n"});
  peer.Send(port, Rcon("Hush", "serverInfo"));
  EXPECT_TRUE(Prints(peer, 1000).empty()) << "after three bad passwords the address is ignored";
  EXPECT_TRUE(server->WaitFor("rcon: too many bad passwords from localhost:", 3000)) << server->output;
  EXPECT_GT(ServerFrames(*server), before) << "game frames run on during rcon traffic";

  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(), 0) << server->output;
}

TEST(ServerAdminProcess, ATimedRunPlaysItsFramesPrintsItsFiguresAndDisconnects) {
  const std::string base = SamplePackBase();
  const int port = FreeUdpPort();
  auto server = StartDedicatedServer(base, port, {"+timeServer", "test", "100", "4"});
  ASSERT_TRUE(server->WaitFor("=====================\n", 60000)) << server->output;
  EXPECT_TRUE(server->WaitFor("seconds, (average FPS = ", 5000)) << server->output;
  const size_t shown = server->output.find("=====================\n");
  EXPECT_LT(server->output.find("samplegame: map loaded\n"), shown) << server->output;
  int bots = 0;
  // A find that fails gives npos, which is not below shown, so the loop ends there; it counts just
  // the players who began before the figures were printed.
  for (size_t at = server->output.find(" begins\n"); at < shown; at = server->output.find(" begins\n", at + 1)) bots++;
  EXPECT_EQ(bots, 4) << "bot_minClients bots joined the timed run\n" << server->output;
  server->Signal(SIGTERM);
  EXPECT_EQ(server->Wait(), 0) << server->output;
  EXPECT_EQ(server->output.find("ERROR:"), std::string::npos) << server->output;
}
