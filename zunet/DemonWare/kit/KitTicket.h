// The kit's sign-in ticket: the fixed little-endian layout the service signs, and the verifier a
// game server holds the service's public key in. Tickets stay in memory: nothing here prints them.
#pragma once

#include <cstdint>

constexpr int KIT_TICKET_VERSION = 1;
constexpr int KIT_TICKET_MAX_NAME = 31;
constexpr int KIT_TICKET_SIGNATURE = 64;
constexpr int KIT_PUBLIC_KEY = 32;
// The most a ticket may take in a connect request.
constexpr int KIT_TICKET_MAX_SIZE = 512;

// The bytes as they travel; the signature covers everything before it.
struct kitTicketWire_t {
  uint8_t version;
  uint8_t accountId[8];
  uint8_t machineId[8];
  uint8_t issueTime[8];   // seconds since 1970
  uint8_t expiryTime[8];  // seconds since 1970
  uint8_t audienceIp[4];  // the server the ticket is for; all zero for any
  uint8_t audiencePort[2];
  char name[KIT_TICKET_MAX_NAME + 1];  // zero-padded
  uint8_t signature[KIT_TICKET_SIGNATURE];
};
static_assert(sizeof(kitTicketWire_t) == 135, "the ticket layout");
constexpr int KIT_TICKET_SIGNED_BYTES = static_cast<int>(sizeof(kitTicketWire_t)) - KIT_TICKET_SIGNATURE;

struct kitTicket_t {
  uint64_t accountId = 0;
  uint64_t machineId = 0;
  int64_t issueTime = 0;
  int64_t expiryTime = 0;
  uint8_t audienceIp[4] = {};
  uint16_t audiencePort = 0;
  char name[KIT_TICKET_MAX_NAME + 1] = {};
};

// Lays the fields out with the current version; the signature is left zero.
void KitTicket_Encode(const kitTicket_t& ticket, kitTicketWire_t& wire);
// Reads the fields of a ticket of exactly the layout's size and version whose name is 1 to 31
// printable 7-bit characters; false otherwise. The signature is not checked here.
bool KitTicket_Decode(const uint8_t* data, int size, kitTicket_t& ticket);

class zuKitTicketVerifier {
public:
  zuKitTicketVerifier() = default;
  ~zuKitTicketVerifier();
  zuKitTicketVerifier(const zuKitTicketVerifier&) = delete;
  zuKitTicketVerifier& operator=(const zuKitTicketVerifier&) = delete;

  // The service's Ed25519 public key; false (and no key) when it is not one.
  bool SetPublicKey(const uint8_t key[KIT_PUBLIC_KEY]);
  // True for a well-formed ticket signed by the key, issued no later than now, not yet expired,
  // and meant for any server or for the one at serverIp:serverPort.
  bool Verify(const uint8_t* data, int size, int64_t now, const uint8_t serverIp[4], uint16_t serverPort,
              kitTicket_t& ticket) const;

private:
  void* key = nullptr;  // the library's key object
};
