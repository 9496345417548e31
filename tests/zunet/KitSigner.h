// An Ed25519 key pair made for one test, signing tickets as the kit's service does.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "zunet/DemonWare/kit/KitTicket.h"

// Makes a fresh key pair on construction and signs encoded tickets with its private half, while
// publicKey holds the raw half a verifier needs. KitTicket fills the plain ticket that Sign turns
// into wire bytes.
class kyKitSigner {
public:
  kyKitSigner() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    size_t length = KIT_PUBLIC_KEY;
    EVP_PKEY_get_raw_public_key(key, publicKey, &length);
  }
  ~kyKitSigner() { EVP_PKEY_free(key); }
  // The object owns key and frees it once; a copy would free it again.
  kyKitSigner(const kyKitSigner&) = delete;
  kyKitSigner& operator=(const kyKitSigner&) = delete;

  // The ticket's bytes, signed.
  std::vector<uint8_t> Sign(const kitTicket_t& ticket) const {
    kitTicketWire_t wire;
    // Encoding comes first, because the signature is made over the encoded bytes.
    KitTicket_Encode(ticket, wire);
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    size_t length = KIT_TICKET_SIGNATURE;
    // No digest is named, since Ed25519 does its own hashing and signs the whole message in one
    // call.
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(ctx, wire.signature, &length, reinterpret_cast<const uint8_t*>(&wire), KIT_TICKET_SIGNED_BYTES);
    EVP_MD_CTX_free(ctx);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&wire);
    return std::vector<uint8_t>(bytes, bytes + sizeof(wire));
  }

  uint8_t publicKey[KIT_PUBLIC_KEY] = {};

private:
  EVP_PKEY* key = nullptr;
};

inline kitTicket_t KitTicket(const char* name, uint64_t account, uint64_t machine, int64_t issued, int64_t expires) {
  kitTicket_t t;
  t.accountId = account;
  t.machineId = machine;
  t.issueTime = issued;
  t.expiryTime = expires;
  std::strncpy(t.name, name, KIT_TICKET_MAX_NAME);
  return t;
}
