// The UDP port over loopback: binding, datagrams between two ports, refused and oversize
// datagrams, waiting with a timeout.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "framework/commands/CVarSystemLocal.h"
#include "platform/linux/Net.h"
#include "corelib/host/Port.h"
#include "tests/support/TestDoubles.h"

namespace {

class Port : public ::testing::Test {
protected:
  void SetUp() override {
    common = &kyTestEnv::common;
    kyTestEnv::Reset();
    // A live record, so the tests can point the port at the loopback address.
    static bool registered = (cvarSystemLocal.Register(&net_ip), true);
    (void)registered;
    net_ip.SetString("127.0.0.1");
  }
  void TearDown() override { net_ip.SetString("localhost"); }

  // Waits up to five seconds for a datagram on the port.
  static bool Receive(kyPort& port, netadr_t& from, std::vector<uint8_t>& buffer, int& size) {
    return port.GetPacketBlocking(from, buffer.data(), size, static_cast<int>(buffer.size()), 5000);
  }
};

}  // namespace

TEST_F(Port, AnyPortBindsOneTheSystemChose) {
  kyPort port;
  ASSERT_TRUE(IPSocket(port, -1));
  EXPECT_EQ(kyTestEnv::common.printed, "Opening IP socket: 127.0.0.1:-1\n");
  EXPECT_NE(port.GetSocket(), 0);
  EXPECT_EQ(port.GetAdr().type, NA_LOOPBACK);
  EXPECT_NE(port.GetAdr().port, 0);

  port.Close();
  EXPECT_EQ(port.GetSocket(), 0);
  EXPECT_EQ(port.GetAdr().type, NA_BAD);
  EXPECT_EQ(port.GetAdr().port, 0);
}

TEST_F(Port, BindFailuresLeaveNoSocket) {
  kyPort first, second;
  ASSERT_TRUE(IPSocket(first, -1));
  kyTestEnv::Reset();
  EXPECT_FALSE(IPSocket(second, first.GetAdr().port));
  EXPECT_EQ(kyTestEnv::common.printed, "Opening IP socket: 127.0.0.1:" + std::to_string(first.GetAdr().port) +
                                           "\nERROR: IPSocket: bind: Address already in use\n");
  EXPECT_EQ(second.GetSocket(), 0);
  EXPECT_EQ(second.GetAdr().type, NA_BAD);

  // Port numbers past 16 bits are refused, not cut down to another port.
  kyTestEnv::Reset();
  EXPECT_FALSE(IPSocket(second, 65536));
  EXPECT_EQ(kyTestEnv::common.printed, "Opening IP socket: 127.0.0.1:65536\nERROR: IPSocket: bad port 65536\n");
  EXPECT_FALSE(IPSocket(second, 105659));
  EXPECT_FALSE(IPSocket(second, -2));
  EXPECT_EQ(second.GetSocket(), 0);

  // A net_ip that does not resolve fails the bind instead of binding every interface; "localhost"
  // and an empty value still mean any address. (A malformed dotted address fails without asking a
  // name server.)
  for (const char* bad : {"127.0.0.300", "1.2.3.4.5"}) {
    net_ip.SetString(bad);
    kyTestEnv::Reset();
    EXPECT_FALSE(IPSocket(second, -1)) << bad;
    EXPECT_EQ(kyTestEnv::common.printed,
              std::string("Opening IP socket: ") + bad + ":-1\nERROR: IPSocket: net_ip '" + bad + "' does not resolve\n");
    EXPECT_EQ(second.GetSocket(), 0);
  }
  for (const char* any : {"", "LocalHost"}) {
    net_ip.SetString(any);
    EXPECT_TRUE(IPSocket(second, -1)) << any;
    EXPECT_EQ(second.GetAdr().type, NA_IP) << any;
    second.Close();
  }

  // An address of another machine.
  net_ip.SetString("192.0.2.1");
  kyTestEnv::Reset();
  EXPECT_FALSE(IPSocket(second, -1));
  EXPECT_NE(kyTestEnv::common.printed.find("ERROR: IPSocket: bind: Cannot assign requested address\n"),
            std::string::npos);
  EXPECT_EQ(second.GetSocket(), 0);
}

TEST_F(Port, DatagramsTravelBetweenTwoPorts) {
  kyPort a, b;
  ASSERT_TRUE(IPSocket(a, -1));
  ASSERT_TRUE(IPSocket(b, -1));
  const char payload[] = "connect \"zekt\"";
  a.SendPacket(b.GetAdr(), payload, sizeof(payload));

  std::vector<uint8_t> buffer(1400);
  netadr_t from = {};
  int size = 0;
  ASSERT_TRUE(Receive(b, from, buffer, size));
  ASSERT_EQ(size, static_cast<int>(sizeof(payload)));
  EXPECT_EQ(memcmp(buffer.data(), payload, sizeof(payload)), 0);
  EXPECT_EQ(from.type, NA_LOOPBACK);
  EXPECT_EQ(from.port, a.GetAdr().port);
  EXPECT_TRUE(Sys_CompareNetAdrBase(from, a.GetAdr()));

  // Nothing more waiting: both forms return false without a message.
  kyTestEnv::Reset();
  EXPECT_FALSE(b.GetPacket(from, buffer.data(), size, static_cast<int>(buffer.size())));
  EXPECT_FALSE(b.GetPacketBlocking(from, buffer.data(), size, static_cast<int>(buffer.size()), 0));
  EXPECT_FALSE(b.GetPacketBlocking(from, buffer.data(), size, static_cast<int>(buffer.size()), 20));
  EXPECT_FALSE(b.GetPacketBlocking(from, buffer.data(), size, static_cast<int>(buffer.size()), -1));
  EXPECT_EQ(kyTestEnv::common.printed, "");

  // An empty datagram is a packet of size 0.
  a.SendPacket(b.GetAdr(), payload, 0);
  size = -1;
  ASSERT_TRUE(Receive(b, from, buffer, size));
  EXPECT_EQ(size, 0);
}

TEST_F(Port, BadAddressesAndMissingSocketsSendNothing) {
  kyPort a, b, closed;
  ASSERT_TRUE(IPSocket(a, -1));
  ASSERT_TRUE(IPSocket(b, -1));
  netadr_t bad = b.GetAdr();
  bad.type = NA_BAD;
  a.SendPacket(bad, "x", 1);
  ASSERT_EQ(kyTestEnv::common.warnings.size(), 1u);
  EXPECT_EQ(kyTestEnv::common.warnings[0], "kyPort::SendPacket: bad address type NA_BAD - ignored");

  kyTestEnv::Reset();
  closed.SendPacket(b.GetAdr(), "x", 1);
  EXPECT_EQ(kyTestEnv::common.printed, "");
  std::vector<uint8_t> buffer(16);
  netadr_t from;
  int size = 0;
  EXPECT_FALSE(closed.GetPacket(from, buffer.data(), size, 16));
  EXPECT_FALSE(closed.GetPacketBlocking(from, buffer.data(), size, 16, 10));
  EXPECT_FALSE(b.GetPacketBlocking(from, buffer.data(), size, 16, 0));
}

TEST_F(Port, OversizeDatagrams) {
  kyPort a, b;
  ASSERT_TRUE(IPSocket(a, -1));
  ASSERT_TRUE(IPSocket(b, -1));
  // Larger than any UDP datagram: the send fails with the system's text.
  std::vector<uint8_t> huge(70000, 0x5A);
  a.SendPacket(b.GetAdr(), huge.data(), static_cast<int>(huge.size()));
  EXPECT_NE(kyTestEnv::common.printed.find("kyPort::SendPacket ERROR: to localhost:" +
                                           std::to_string(b.GetAdr().port) + ": Message too long\n"),
            std::string::npos)
      << kyTestEnv::common.printed;

  // Larger than the reader's buffer: dropped whole, never handed on cut; the next one arrives.
  std::vector<uint8_t> big(100, 0x11);
  a.SendPacket(b.GetAdr(), big.data(), static_cast<int>(big.size()));
  a.SendPacket(b.GetAdr(), "ok", 2);
  std::vector<uint8_t> buffer(64, 0);
  netadr_t from;
  int size = -1;
  EXPECT_FALSE(Receive(b, from, buffer, size));
  EXPECT_EQ(size, -1);
  ASSERT_TRUE(Receive(b, from, buffer, size));
  EXPECT_EQ(size, 2);
  EXPECT_EQ(memcmp(buffer.data(), "ok", 2), 0);
}
