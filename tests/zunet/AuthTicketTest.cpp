// The ticket of a connect request: only a ticket the service verifies gives its identifiers and
// name; every ticket is consumed whole, so the password behind it reads right.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/text/Str.h"
#include "tests/zunet/KitSigner.h"
#include "zunet/NetService.h"

namespace {

constexpr int64_t NOW = 1800000000;
const uint8_t SERVER_IP[4] = {127, 0, 0, 1};
constexpr uint16_t SERVER_PORT = 27733;

// A service that vouches for tickets through the kit's verifier.
struct VerifyingService : zuNetService {
  void Init() override {}
  void Shutdown() override {}
  void RunFrame() override {}
  bool VerifyAuthTicket(const uint8_t* data, int size, zuNetAuthTicket& out) override {
    kitTicket_t t;
    if (!verifier.Verify(data, size, NOW, SERVER_IP, SERVER_PORT, t)) {
      return false;
    }
    out.accountId = t.accountId;
    out.machineId = t.machineId;
    std::memcpy(out.name, t.name, sizeof(out.name));
    return true;
  }
  zuKitTicketVerifier verifier;
};

struct Result {
  bool valid;
  uint64_t machine, user;
  std::string name, password;
};

// A connect request's tail: the ticket bit, the length and bytes when present, then the password.
Result Read(zuNetService* service, const std::vector<uint8_t>* ticket, int declaredLength = -1) {
  std::vector<uint8_t> data(2048);
  kyBitMsg msg;
  msg.Init(data.data(), static_cast<int>(data.size()));
  msg.WriteBits(ticket ? 1 : 0, 1);
  if (ticket) {
    msg.WriteUShort(declaredLength >= 0 ? declaredLength : static_cast<int>(ticket->size()));
    if (!ticket->empty()) {
      msg.WriteData(ticket->data(), static_cast<int>(ticket->size()));
    }
  }
  msg.WriteString("hunter2");
  msg.BeginReading();
  Result r;
  kyStr name = "left over";
  r.machine = r.user = 99;
  r.valid = zuNetService::ReadAuthTicket(service, msg, r.machine, r.user, name);
  r.name = name.c_str();
  char password[32];
  msg.ReadString(password, sizeof(password));
  r.password = password;
  return r;
}

}  // namespace

TEST(AuthTicket, OnlyAVerifiedTicketGivesItsIdentityAndThePasswordAlwaysReadsRight) {
  kyKitSigner signer;
  kyKitSigner stranger;
  VerifyingService service;
  ASSERT_TRUE(service.verifier.SetPublicKey(signer.publicKey));

  const std::vector<uint8_t> good = signer.Sign(KitTicket("Ann Lee", 41, 7, NOW - 10, NOW + 600));
  const Result ok = Read(&service, &good);
  EXPECT_TRUE(ok.valid);
  EXPECT_EQ(ok.name, "Ann Lee");
  EXPECT_EQ(ok.user, 41u);
  EXPECT_EQ(ok.machine, 7u);
  EXPECT_EQ(ok.password, "hunter2");

  kitTicket_t forThisServer = KitTicket("Bo", 5, 6, NOW - 10, NOW + 600);
  std::memcpy(forThisServer.audienceIp, SERVER_IP, 4);
  forThisServer.audiencePort = SERVER_PORT;
  const std::vector<uint8_t> aimed = signer.Sign(forThisServer);
  EXPECT_TRUE(Read(&service, &aimed).valid);

  kitTicket_t foreign = forThisServer;
  foreign.audiencePort = SERVER_PORT + 1;
  std::vector<uint8_t> forged = good;
  forged[1] ^= 1;  // the account identifier, under the signature
  std::vector<uint8_t> badName = signer.Sign(KitTicket("Ann\nLee", 41, 7, NOW - 10, NOW + 600));
  const std::vector<uint8_t> truncated(good.begin(), good.begin() + 100);
  const std::vector<uint8_t> oversized(600, 0);
  struct Case {
    const char* what;
    zuNetService* service;
    std::vector<uint8_t> ticket;
    bool present;
  } cases[] = {
      {"no ticket", &service, {}, false},
      {"no service", nullptr, good, true},
      {"forged", &service, forged, true},
      {"signed by another key", &service, stranger.Sign(KitTicket("Ann Lee", 41, 7, NOW - 10, NOW + 600)), true},
      {"expired", &service, signer.Sign(KitTicket("Ann Lee", 41, 7, NOW - 600, NOW)), true},
      {"not yet issued", &service, signer.Sign(KitTicket("Ann Lee", 41, 7, NOW + 60, NOW + 600)), true},
      {"foreign audience", &service, signer.Sign(foreign), true},
      {"control character in the name", &service, badName, true},
      {"truncated", &service, truncated, true},
      {"over 512 bytes", &service, oversized, true},
      {"empty", &service, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result r = Read(c.service, c.present ? &c.ticket : nullptr);
    EXPECT_FALSE(r.valid);
    EXPECT_EQ(r.name, "Player");
    EXPECT_EQ(r.user, 0u);
    EXPECT_EQ(r.machine, 0u);
    EXPECT_EQ(r.password, "hunter2");
  }
}

TEST(AuthTicket, ALengthPastTheMessageStopsAtItsEnd) {
  kyKitSigner signer;
  VerifyingService service;
  service.verifier.SetPublicKey(signer.publicKey);
  const std::vector<uint8_t> good = signer.Sign(KitTicket("Ann", 1, 2, NOW - 1, NOW + 1));
  // The declared length covers the ticket, the password and more than the message holds.
  const Result r = Read(&service, &good, 400);
  EXPECT_FALSE(r.valid);
  EXPECT_EQ(r.name, "Player");
  EXPECT_EQ(r.password, "");
}

namespace {

// A user holding whatever ticket the test gives it.
struct TicketUser : zuNetUser {
  void Save(int32_t) override {}
  const char* GetUsername() const override { return "Ann Lee"; }
  const char* GetRawName() const override { return "ann"; }
  void Activate() override {}
  void Deactivate() override {}
  int GetAuthTicket(const uint8_t*& data) const override {
    data = ticket.data();
    return static_cast<int>(ticket.size());
  }
  std::vector<uint8_t> ticket;
};

}  // namespace

// What the client writes into its connect request is what the server reads: the user's ticket,
// or the bit that says there is none; the password after it reads right either way.
TEST(AuthTicket, TheClientsTicketReadsBackOnTheServer) {
  kyKitSigner signer;
  VerifyingService service;
  service.verifier.SetPublicKey(signer.publicKey);
  TicketUser user;
  user.ticket = signer.Sign(KitTicket("Ann Lee", 41, 7, NOW - 10, NOW + 600));
  TicketUser without;
  TicketUser oversized;
  oversized.ticket.assign(zuNetService::MAX_AUTH_TICKET + 1, 1);
  const struct {
    const char* what;
    const zuNetUser* user;
    bool valid;
  } cases[] = {{"signed in", &user, true}, {"no user", nullptr, false}, {"no ticket", &without, false},
               {"a ticket too long to send", &oversized, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t data[1024];
    kyBitMsg msg;
    msg.Init(data, sizeof(data));
    zuNetService::WriteAuthTicket(msg, c.user);
    msg.WriteString("hunter2");
    msg.BeginReading();
    uint64_t machine = 9, account = 9;
    kyStr name;
    EXPECT_EQ(zuNetService::ReadAuthTicket(&service, msg, machine, account, name), c.valid);
    EXPECT_EQ(account, c.valid ? 41u : 0u);
    EXPECT_STREQ(name.c_str(), c.valid ? "Ann Lee" : "Player");
    char password[32];
    msg.ReadString(password, sizeof(password));
    EXPECT_STREQ(password, "hunter2");
    if (!c.valid && c.user != &oversized) {
      EXPECT_EQ(msg.GetSize(), 1 + 8);  // one bit, then the password's bytes
    }
  }
}
