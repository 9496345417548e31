// Fuzz entry for the ticket of a connect request, read against a service that verifies with a key
// of its own: no input may read outside the message, and a ticket that does not verify leaves
// the name "Player" and both identifiers 0.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "corelib/data/BitMsg.h"
#include "corelib/host/Common.h"
#include "corelib/text/Str.h"
#include "tests/support/TestDoubles.h"
#include "tests/zunet/KitSigner.h"
#include "zunet/NetService.h"

namespace {

struct VerifyingService : zuNetService {
  void Init() override {}
  void Shutdown() override {}
  void RunFrame() override {}
  bool VerifyAuthTicket(const uint8_t* data, int size, zuNetAuthTicket& out) override {
    static const uint8_t anyIp[4] = {};
    kitTicket_t t;
    if (!verifier.Verify(data, size, 1800000000, anyIp, 0, t)) {
      return false;
    }
    out.accountId = t.accountId;
    out.machineId = t.machineId;
    std::memcpy(out.name, t.name, sizeof(out.name));
    return true;
  }
  zuKitTicketVerifier verifier;
};

VerifyingService* Service() {
  static VerifyingService* service = [] {
    kyTestEnv::BindLibrary();
    common = &kyTestEnv::common;
    static kyKitSigner signer;
    auto* s = new VerifyingService;
    s->verifier.SetPublicKey(signer.publicKey);
    return s;
  }();
  return service;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VerifyingService* service = Service();
  kyTestEnv::Reset();
  std::vector<uint8_t> bytes(data, data + size);
  kyBitMsg msg;
  msg.InitRead(bytes.data(), static_cast<int>(bytes.size()));
  msg.SetSize(static_cast<int>(bytes.size()));
  msg.BeginReading();
  uint64_t machine = 5, user = 5;
  kyStr name;
  bool valid;
  try {
    valid = zuNetService::ReadAuthTicket(service, msg, machine, user, name);
    char password[32];
    msg.ReadString(password, sizeof(password));
  } catch (...) {
    std::abort();
  }
  // No input can carry a signature of the service's key.
  if (valid || machine != 0 || user != 0 || name != "Player") {
    std::abort();
  }
  return 0;
}
