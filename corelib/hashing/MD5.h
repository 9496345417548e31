// MD5 message digest (RFC 1321) over a caller-held context, and its 32-bit folded checksum.
#pragma once

#include <cstdint>

struct MD5_CTX {
  uint32_t state[4];
  uint32_t bits[2];  // bits fed so far, low word first
  unsigned char input[64];
};
static_assert(sizeof(MD5_CTX) == 88, "MD5_CTX layout");

void MD5_InitContext(MD5_CTX& context);
void MD5_UpdateContext(MD5_CTX& context, const void* data, unsigned int length);
// After either final operation the context must be initialised again before reuse.
void MD5_FinalContext(MD5_CTX& context, unsigned char digest[16]);
// Finishes into digest and returns the XOR of its four little-endian words.
uint32_t MD5_FinalChecksum(MD5_CTX& context, unsigned char digest[16]);
uint32_t MD5_FinalChecksum(MD5_CTX& context);
uint32_t MD5_BlockChecksum(const void* data, int length);
