// Address texts and comparisons, the local-network test, the interface list, reverse lookup of
// the loopback address and the proxy setting.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "corelib/host/CVar.h"
#include "corelib/host/Common.h"
#include "corelib/text/Str.h"
#include "platform/linux/Net.h"
#include "platform/linux/SysLocal.h"
#include "tests/support/TestDoubles.h"

namespace {

// Exercises the address helpers by direct calls, with the common services replaced by a test
// double that is reset before each test, so checks on printed text see only that test's output.
// The local interface list lives outside the fixture and outlasts a test: those that fill it empty
// it again with a null list of length 0, so the order of tests does not matter.
class NetAdr : public ::testing::Test {
protected:
  void SetUp() override {
    common = &kyTestEnv::common;
    kyTestEnv::Reset();
  }
};

// The casts narrow without a range check, so 256 would become 0 in an address byte. The port is
// the plain number, as it appears in the texts.
netadr_t Adr(int type, int a, int b, int c, int d, int port) {
  netadr_t adr;
  adr.type = type;
  adr.ip[0] = static_cast<uint8_t>(a);
  adr.ip[1] = static_cast<uint8_t>(b);
  adr.ip[2] = static_cast<uint8_t>(c);
  adr.ip[3] = static_cast<uint8_t>(d);
  adr.port = static_cast<uint16_t>(port);
  return adr;
}

}  // namespace

TEST_F(NetAdr, NumericTextsParseOrFailWithoutResolving) {
  struct Case {
    const char* text;
    bool ok;
    int type;
    uint8_t ip[4];
    int port;
  };
  // Rows that expect failure leave type, ip and port as fillers, since those are compared only
  // after a successful parse.
  const Case cases[] = {
      {"192.168.0.5:27733", true, NA_IP, {192, 168, 0, 5}, 27733},
      {"192.168.0.5", true, NA_IP, {192, 168, 0, 5}, 0},
      {"127.0.0.1:27666", true, NA_LOOPBACK, {127, 0, 0, 1}, 27666},
      {"10.0.0.1:0", true, NA_IP, {10, 0, 0, 1}, 0},
      {"10.0.0.1:65535", true, NA_IP, {10, 0, 0, 1}, 65535},
      {"somehost.example", true, NA_IP, {0, 0, 0, 0}, 0},  // names are not looked up
      {"", true, NA_IP, {0, 0, 0, 0}, 0},
      {"10.0.0.1:65536", false, 0, {}, 0},  // would wrap to port 0
      {"10.0.0.1:70000", false, 0, {}, 0},
      {"10.0.0.1:4294967296", false, 0, {}, 0},
      {"10.0.0.1:", false, 0, {}, 0},
      {"10.0.0.1:-1", false, 0, {}, 0},
      {"10.0.0.1:80x", false, 0, {}, 0},
      {"10.0.0.1:80:81", false, 0, {}, 0},
      {"10.0.0", false, 0, {}, 0},
      {"256.0.0.1", false, 0, {}, 0},
      {"1.2.3.4x", false, 0, {}, 0},
      {"1x:80", false, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts from values no row expects, so a parse that succeeds but leaves a field unwritten
    // fails the comparison.
    netadr_t adr = Adr(NA_BROADCAST, 9, 9, 9, 9, 9);
    ASSERT_EQ(Sys_StringToNetAdr(c.text, &adr, false), c.ok);
    if (c.ok) {
      EXPECT_EQ(adr.type, c.type);
      EXPECT_EQ(memcmp(adr.ip, c.ip, 4), 0);
      EXPECT_EQ(adr.port, c.port);
    }
  }
  netadr_t adr;
  // A null text is refused even with name lookup on.
  EXPECT_FALSE(Sys_StringToNetAdr(nullptr, &adr, true));
}

TEST_F(NetAdr, OverlongTextsAreRefusedWhole) {
  // A dotted address followed by a port after more than 255 host characters.
  std::string text = "1" + std::string(300, '0') + ":80";
  netadr_t adr;
  EXPECT_FALSE(Sys_StringToNetAdr(text.c_str(), &adr, false));
  std::string name = std::string(300, 'a') + ":80";
  // The length limit holds with lookup on as well, here for a name of 300 letters.
  EXPECT_FALSE(Sys_StringToNetAdr(name.c_str(), &adr, true));
}

TEST_F(NetAdr, LocalhostResolvesToLoopback) {
  netadr_t adr;
  ASSERT_TRUE(Sys_StringToNetAdr("localhost", &adr, true));
  EXPECT_EQ(adr.type, NA_LOOPBACK);
  EXPECT_EQ(adr.port, 0);
  EXPECT_STREQ(Sys_NetAdrToString(adr), "localhost");

  ASSERT_TRUE(Sys_StringToNetAdr("LocalHost:27015", &adr, true));
  EXPECT_EQ(adr.type, NA_LOOPBACK);
  EXPECT_EQ(adr.port, 27015);
  // A bad port is ignored when the name itself resolves.
  ASSERT_TRUE(Sys_StringToNetAdr("localhost:99999", &adr, true));
  // Neither 27015 left over from the previous parse nor 99999 wrapped to 34463.
  EXPECT_EQ(adr.port, 0);
  EXPECT_TRUE(Sys_StringToNetAdr("127.0.0.1:80", &adr, true));
}

TEST_F(NetAdr, AddressTexts) {
  struct Case {
    netadr_t adr;
    const char* text;
  };
  // A loopback address drops a port of 0 from its text, while an ordinary one prints it as ":0".
  const Case cases[] = {
      {Adr(NA_LOOPBACK, 127, 0, 0, 1, 0), "localhost"},
      {Adr(NA_LOOPBACK, 127, 0, 0, 1, 27666), "localhost:27666"},
      {Adr(NA_IP, 192, 168, 0, 5, 27733), "192.168.0.5:27733"},
      {Adr(NA_IP, 255, 0, 10, 1, 0), "255.0.10.1:0"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(Sys_NetAdrToString(c.adr), c.text);
  }
}

TEST_F(NetAdr, SystemServicesForwardTheHelpers) {
  netadr_t adr;
  ASSERT_TRUE(sysLocal.StringToNetAdr("10.1.2.3:5", &adr, false));
  EXPECT_STREQ(sysLocal.NetAdrToString(adr), "10.1.2.3:5");
  const uint32_t ip = 0x0A010007, mask = 0xFFFF0000;
  Sys_SetLocalInterfaces(&ip, &mask, 1);
  EXPECT_TRUE(sysLocal.IsLANAddress(adr));
  Sys_SetLocalInterfaces(nullptr, nullptr, 0);
  uint8_t mac[6];
  const int n = sysLocal.GetMACAddress(mac, sizeof(mac));
  // A machine may have no hardware address to report, so 0 passes too; otherwise all six bytes
  // must come.
  EXPECT_TRUE(n == 0 || n == 6);
}

TEST_F(NetAdr, CompareIgnoresThePortOnly) {
  struct Case {
    netadr_t a, b;
    bool equal;
  };
  // Loopback addresses match whatever their bytes, different types differ even with equal bytes,
  // and a bad address does not equal even itself.
  const Case cases[] = {
      {Adr(NA_IP, 10, 0, 0, 1, 1), Adr(NA_IP, 10, 0, 0, 1, 2), true},
      {Adr(NA_IP, 10, 0, 0, 1, 1), Adr(NA_IP, 10, 0, 0, 2, 1), false},
      {Adr(NA_LOOPBACK, 127, 0, 0, 1, 1), Adr(NA_LOOPBACK, 0, 0, 0, 0, 7), true},
      {Adr(NA_LOOPBACK, 127, 0, 0, 1, 1), Adr(NA_IP, 127, 0, 0, 1, 1), false},
      {Adr(NA_BAD, 0, 0, 0, 0, 0), Adr(NA_BAD, 0, 0, 0, 0, 0), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sys_CompareNetAdrBase(c.a, c.b), c.equal);
  }
  // Checked before the broadcast comparison, because printed text accumulates: the NA_BAD pair
  // must fail silently, while an unsupported type is reported.
  EXPECT_EQ(kyTestEnv::common.printed, "");
  EXPECT_FALSE(Sys_CompareNetAdrBase(Adr(NA_BROADCAST, 0, 0, 0, 0, 1), Adr(NA_BROADCAST, 0, 0, 0, 0, 1)));
  EXPECT_EQ(kyTestEnv::common.printed, "Sys_CompareNetAdrBase: bad address type 2, 2\n");
}

TEST_F(NetAdr, LANAddressesAreThoseOnAnInterfaceNetwork) {
  const uint32_t ips[] = {0x0A010007, 0xC0A80102};    // 10.1.0.7, 192.168.1.2
  const uint32_t masks[] = {0xFFFF0000, 0xFFFFFF00};  // /16, /24
  Sys_SetLocalInterfaces(ips, masks, 2);
  struct Case {
    netadr_t adr;
    bool lan;
  };
  const Case cases[] = {
      {Adr(NA_IP, 10, 1, 2, 3, 0), true},
      {Adr(NA_IP, 10, 2, 0, 1, 0), false},
      {Adr(NA_IP, 192, 168, 1, 200, 0), true},
      {Adr(NA_IP, 192, 168, 2, 1, 0), false},
      {Adr(NA_LOOPBACK, 127, 0, 0, 1, 0), true},
      {Adr(NA_BROADCAST, 10, 1, 2, 3, 0), false},
      {Adr(NA_BAD, 10, 1, 2, 3, 0), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Sys_IsLANAddress(c.adr), c.lan) << Sys_NetAdrToString(c.adr);
  }
  EXPECT_STREQ(Sys_GetLocalAddressString(1), "192.168.1.2:0");
  // Indexes run from 0, so with two interfaces both 2 and -1 are out of range and give an empty
  // text.
  EXPECT_STREQ(Sys_GetLocalAddressString(2), "");
  EXPECT_STREQ(Sys_GetLocalAddressString(-1), "");
  Sys_SetLocalInterfaces(nullptr, nullptr, 0);
  EXPECT_FALSE(Sys_IsLANAddress(Adr(NA_IP, 10, 1, 2, 3, 0)));
}

TEST_F(NetAdr, InterfaceListHoldsTheLoopbackInterface) {
  Sys_InitNetworking();
  ASSERT_GE(Sys_NumLocalInterfaces(), 1);
  bool loopback = false;
  // Searches the whole list, since the position of the loopback interface depends on the machine.
  for (int i = 0; i < Sys_NumLocalInterfaces(); i++) {
    loopback |= strcmp(Sys_GetLocalAddressString(i), "127.0.0.1:0") == 0;
  }
  EXPECT_TRUE(loopback);
  EXPECT_NE(kyTestEnv::common.printed.find(" - loopback\n"), std::string::npos) << kyTestEnv::common.printed;
  // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
  // test.
  EXPECT_EQ(kyTestEnv::common.printed.rfind("found interface ", 0), 0u);
  Sys_SetLocalInterfaces(nullptr, nullptr, 0);
}

TEST_F(NetAdr, ReverseLookupOfLoopback) {
  kyStr name;
  ASSERT_TRUE(Sys_NetAdrToHostName(Adr(NA_LOOPBACK, 127, 0, 0, 1, 0), name));
  EXPECT_STREQ(name.c_str(), "localhost");
}

TEST_F(NetAdr, MACAddressCopiesNoMoreThanAsked) {
  uint8_t buffer[8];
  // The fill value exposes any write past the two bytes asked for.
  memset(buffer, 0xEE, sizeof(buffer));
  const int n = Sys_GetMACAddress(buffer, 2);
  EXPECT_TRUE(n == 0 || n == 2);
  for (int i = 2; i < 8; i++) {
    EXPECT_EQ(buffer[i], 0xEE);
  }
  EXPECT_EQ(Sys_GetMACAddress(buffer, -4), 0);
}

TEST_F(NetAdr, HTTPProxyFromTheEnvironment) {
  char buffer[128];
  memset(buffer, 'x', sizeof(buffer));
  // The variable may be set in the environment the tests run in.
  unsetenv("http_proxy");
  EXPECT_FALSE(Sys_GetHTTPProxy(buffer));
  // A failed call leaves the buffer as it was.
  EXPECT_EQ(buffer[0], 'x');
  setenv("http_proxy", "http://127.0.0.1:3128/", 1);
  ASSERT_TRUE(Sys_GetHTTPProxy(buffer));
  EXPECT_STREQ(buffer, "http://127.0.0.1:3128/");
  setenv("http_proxy", std::string(300, 'p').c_str(), 1);
  ASSERT_TRUE(Sys_GetHTTPProxy(buffer));
  // The 300 characters are cut to 127, leaving room for the terminator in the 128-byte buffer.
  EXPECT_EQ(std::string(buffer), std::string(127, 'p'));
  // The environment belongs to the whole process, so a value left here would reach later tests.
  unsetenv("http_proxy");
}
