// The server's remote console: the password (exact, letter case included), the command's printing
// returned as print replies, the line the server logs, and the hold-off after bad passwords.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corelib/host/Common.h"
#include "framework/commands/CmdSystem.h"
#include "network/front/NetCVars.h"
#include "tests/network/ServerFixture.h"

namespace {

kyRequest Rcon(const char* password, const char* command) {
  kyRequest r("rcon");
  r.msg.WriteString(password);
  r.msg.WriteString(command);
  return r;
}

struct RconFixture : kyServerFixture {
  RconFixture() { env.Use(net_serverRemoteConsolePassword); }
  // The print replies' codes and texts, one "code:text" each.
  std::vector<std::string> Ask(const char* password, const char* command, const netadr_t& from) {
    std::vector<std::string> out;
    for (const kyPipePacket& p : Send(Rcon(password, command), from)) {
      kyReply r(p);
      EXPECT_EQ(r.command, "print");
      const int code = r.msg.ReadLong();
      out.push_back(std::to_string(code) + ":" + r.String());
    }
    return out;
  }
};

using Replies = std::vector<std::string>;

}  // namespace

TEST(RemoteConsole, ThePasswordDecidesAndTheCommandsPrintingComesBack) {
  RconFixture f;
  const netadr_t from = kyLoopback(6100);
  struct Case {
    const char* serverPassword;
    const char* password;
    const char* command;
    Replies replies;
  } cases[] = {
      {"", "anything", "echo hi", {"0:No rcon available.\n"}},
      {"Secret", "wrong", "echo hi", {"0:Bad rcon password.\n"}},
      {"Secret", "secret", "echo hi", {"0:Bad rcon password.\n"}},
      {"Secret", "Secret2", "echo hi", {"0:Bad rcon password.\n"}},
      {"Secret", "Secret", "echo hi", {"1:hi \n"}},
      {"Secret", "Secret", "set rconTestValue 1", {"1:rcon command successful.\n"}},
  };
  uint8_t sender = 1;
  for (const Case& c : cases) {
    net_serverRemoteConsolePassword.SetString(c.serverPassword);
    // Each from an address of its own: bad passwords of one address add up.
    EXPECT_EQ(f.Ask(c.password, c.command, kyLoopback(static_cast<uint16_t>(from.port), sender++)), c.replies)
        << c.serverPassword << " / " << c.password;
  }
  const std::string log = f.env.Take();
  EXPECT_NE(log.find("rcon from 127.0.0.5:6100: echo hi\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Secret"), std::string::npos) << "the password is never printed";
}

// Printing that fills the whole redirect buffer goes back in replies a datagram holds.
TEST(RemoteConsole, LongPrintingComesBackInPartsThatFitADatagram) {
  RconFixture f;
  net_serverRemoteConsolePassword.SetString("pw");
  cmdSystem->AddCommand("rconTestFlood", [](const kyCmdArgs&) {
    // Eight lines fill the buffer to 32760 bytes, more than a reply's room beside its header.
    const std::string line(4094, 'w');
    for (int i = 0; i < 10; i++) common->Printf("%s\n", line.c_str());
  }, CMDF_SYSTEM, "prints 40950 bytes");
  size_t text = 0;
  const std::vector<kyPipePacket> replies = f.Send(Rcon("pw", "rconTestFlood"), kyLoopback(6102));
  for (const kyPipePacket& p : replies) {
    EXPECT_LE(p.bytes.size(), 16384u + 64u);
    kyReply r(p);
    EXPECT_EQ(r.msg.ReadLong(), SERVER_PRINT_RCON);
    text += r.String().size();
  }
  EXPECT_EQ(text, 40950u);
  cmdSystem->RemoveCommand("rconTestFlood");
}

TEST(RemoteConsole, TheLoggedCommandShowsControlCharactersEscaped) {
  RconFixture f;
  net_serverRemoteConsolePassword.SetString("pw");
  f.Ask("pw", "echo a\rrcon from evil\x1b[2J", kyLoopback(6101));
  const std::string log = f.env.Take();
  EXPECT_NE(log.find("rcon from 127.0.0.1:6101: echo a\\x0drcon from evil\\x1b[2J\n"), std::string::npos) << log;
}

// Three bad passwords from one address within ten seconds shut that address out for ten
// seconds, logged once; another address is still answered.
TEST(RemoteConsole, ThreeBadPasswordsShutTheAddressOutAndLogItOnce) {
  RconFixture f;
  net_serverRemoteConsolePassword.SetString("pw");
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(f.Ask("guess", "echo x", kyLoopback(static_cast<uint16_t>(6200 + i), 9)), Replies{"0:Bad rcon password.\n"});
  }
  EXPECT_TRUE(f.Ask("pw", "echo x", kyLoopback(6203, 9)).empty()) << "not even the right password, from any port";
  EXPECT_TRUE(f.Ask("guess", "echo x", kyLoopback(6204, 9)).empty());
  EXPECT_EQ(f.Ask("pw", "echo y", kyLoopback(6205, 10)), Replies{"1:y \n"}) << "another address";
  const std::string log = f.env.Take();
  const std::string notice = "rcon: too many bad passwords from 127.0.0.9:6202, ignored for 10 seconds\n";
  ASSERT_NE(log.find(notice), std::string::npos) << log;
  EXPECT_EQ(log.find(notice, log.find(notice) + 1), std::string::npos);
}
