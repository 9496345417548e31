// The kit's ticket layout and its Ed25519 check, through OpenSSL's libcrypto.
#include "zunet/DemonWare/kit/KitTicket.h"

#include <openssl/evp.h>

#include <cstring>

namespace {

// Converts tickets between their fields and the fixed byte layout, and decides whether a received
// ticket is accepted. Numbers pass through Put and Get one byte at a time, so the result does not
// depend on the machine's byte order. Verify decodes first, then checks the signature over the raw
// bytes, then the times and the audience. It accepts nothing until SetPublicKey has succeeded.
void Put(uint8_t* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; i++) {
    out[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

uint64_t Get(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; i++) {
    value |= static_cast<uint64_t>(in[i]) << (8 * i);
  }
  return value;
}

}  // namespace

void KitTicket_Encode(const kitTicket_t& ticket, kitTicketWire_t& wire) {
  // Must come before the fields are written: it also supplies the zero padding after the name that
  // KitTicket_Decode insists on.
  std::memset(&wire, 0, sizeof(wire));
  wire.version = KIT_TICKET_VERSION;
  Put(wire.accountId, ticket.accountId, 8);
  Put(wire.machineId, ticket.machineId, 8);
  Put(wire.issueTime, static_cast<uint64_t>(ticket.issueTime), 8);
  Put(wire.expiryTime, static_cast<uint64_t>(ticket.expiryTime), 8);
  std::memcpy(wire.audienceIp, ticket.audienceIp, 4);
  Put(wire.audiencePort, ticket.audiencePort, 2);
  // The wire field was zeroed above, so a name of the full length keeps its terminator.
  std::memcpy(wire.name, ticket.name, strnlen(ticket.name, KIT_TICKET_MAX_NAME));
}

bool KitTicket_Decode(const uint8_t* data, int size, kitTicket_t& ticket) {
  if (!data || size != static_cast<int>(sizeof(kitTicketWire_t))) {
    return false;
  }
  kitTicketWire_t wire;
  std::memcpy(&wire, data, sizeof(wire));
  if (wire.version != KIT_TICKET_VERSION) {
    return false;
  }
  // The name must end inside its field, with nothing but padding after it.
  int length = 0;
  // The bound keeps the index inside the 32-byte field. If no zero byte turns up, length reaches
  // 32 and the check below refuses the ticket.
  while (length <= KIT_TICKET_MAX_NAME && wire.name[length] != '\0') {
    const unsigned char c = static_cast<unsigned char>(wire.name[length]);
    if (c < 0x20 || c > 0x7E) {
      return false;
    }
    length++;
  }
  if (length == 0 || length > KIT_TICKET_MAX_NAME) {
    return false;
  }
  for (int i = length; i <= KIT_TICKET_MAX_NAME; i++) {
    if (wire.name[i] != '\0') {
      return false;
    }
  }
  // The caller's ticket is written only from here on, so a refused one leaves it untouched.
  ticket.accountId = Get(wire.accountId, 8);
  ticket.machineId = Get(wire.machineId, 8);
  ticket.issueTime = static_cast<int64_t>(Get(wire.issueTime, 8));
  ticket.expiryTime = static_cast<int64_t>(Get(wire.expiryTime, 8));
  std::memcpy(ticket.audienceIp, wire.audienceIp, 4);
  ticket.audiencePort = static_cast<uint16_t>(Get(wire.audiencePort, 2));
  std::memcpy(ticket.name, wire.name, sizeof(ticket.name));
  return true;
}

zuKitTicketVerifier::~zuKitTicketVerifier() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key)); }

bool zuKitTicketVerifier::SetPublicKey(const uint8_t publicKey[KIT_PUBLIC_KEY]) {
  // The former key goes first, so a failed call leaves none and Verify then refuses everything.
  // Freeing null is allowed.
  EVP_PKEY_free(static_cast<EVP_PKEY*>(key));
  key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey, KIT_PUBLIC_KEY);
  return key != nullptr;
}

bool zuKitTicketVerifier::Verify(const uint8_t* data, int size, int64_t now, const uint8_t serverIp[4],
                                 uint16_t serverPort, kitTicket_t& ticket) const {
  kitTicket_t read;
  if (!key || !KitTicket_Decode(data, size, read)) {
    return false;
  }
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  // Ed25519 takes the whole message in one call and no separate digest, hence the null arguments.
  // The signature starts at byte 71, which is 135 less 64; the exact size check in
  // KitTicket_Decode is what makes these reads stay in bounds. Comparing with 1 matters because
  // errors may also come back as negative values.
  bool signedByKey = ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key)) == 1 &&
                     EVP_DigestVerify(ctx, data + KIT_TICKET_SIGNED_BYTES, KIT_TICKET_SIGNATURE, data,
                                      KIT_TICKET_SIGNED_BYTES) == 1;
  EVP_MD_CTX_free(ctx);
  // The issue second counts and the expiry second does not: a ticket issued at 1000 and expiring
  // at 1060 holds from 1000 to 1059.
  if (!signedByKey || read.issueTime > now || read.expiryTime <= now) {
    return false;
  }
  static const uint8_t anyIp[4] = {};
  // Address and port must both be zero; a zero address with a port set does not mean any server.
  const bool forAny = std::memcmp(read.audienceIp, anyIp, 4) == 0 && read.audiencePort == 0;
  const bool forThis = std::memcmp(read.audienceIp, serverIp, 4) == 0 && read.audiencePort == serverPort;
  if (!forAny && !forThis) {
    return false;
  }
  ticket = read;
  return true;
}
