// MD4 message digest (RFC 1320) over a caller-held context, and its 32-bit folded checksum.
#pragma once

#include <cstdint>

struct MD4_CTX {
  uint32_t state[4];
  uint32_t count[2];  // bits fed so far, low word first
  unsigned char buffer[64];
};
static_assert(sizeof(MD4_CTX) == 88, "MD4_CTX layout");

void MD4_InitContext(MD4_CTX& context);
void MD4_UpdateContext(MD4_CTX& context, const void* data, unsigned int length);
// Writes the digest and zeroes the whole context; initialise again before reuse.
void MD4_FinalContext(MD4_CTX& context, unsigned char digest[16]);
// The XOR of the digest's four little-endian words.
uint32_t MD4_BlockChecksum(const void* data, int length);
